// laskuri: makes runs of Finnish bank-transfer reference numbers.
#include "generator/dialogue.h"
#include "kit/terminal.h"

int main() {
  return kit::run_on_terminal("laskuri", [](kit::Console& console) {
    laskuri::Dialogue dialogue(console);
    dialogue.run();
  });
}
