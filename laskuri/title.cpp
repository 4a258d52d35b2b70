#include "laskuri/title.h"

#include "kit/channels/console.h"
#include "kit/model/colours.h"
#include "kit/model/cp437.h"
#include "kit/model/failure.h"

namespace laskuri {

const kit::TitleVariant& title() {
  static const kit::TitleVariant v{kit::cp437(" │   - viitteen generointi -    │"), 22};
  return v;
}

int detect_colours(kit::Console& console) {
  int flag = 1;
  // The handler of this one step: a refused colour request only turns the
  // flag to 0, and start-up carries on with the next step.
  try {
    console.set_colours(kit::kWhite, kit::kBlue);
  } catch (const kit::Failure&) {
    flag = 0;
  }
  if (flag == 1) console.set_colours(kit::kWhite, kit::kBlue);
  console.clear_viewport();
  return flag;
}

}  // namespace laskuri
