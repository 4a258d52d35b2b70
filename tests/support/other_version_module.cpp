// A print module of another version, which kirjuri must refuse before it
// calls anything of it.
#include "kirjuri/destinations/print_module.h"

namespace {

kirjuri_print_module other() {
  kirjuri_print_module table{};  // no calls at all
  table.interface = KIRJURI_PRINT_INTERFACE;
  table.version = "0.0.0";
  return table;
}

const kirjuri_print_module kOther = other();

}  // namespace

extern "C" const kirjuri_print_module* kirjuri_print_entry(void) { return &kOther; }
