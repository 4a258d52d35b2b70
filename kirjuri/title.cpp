/*
 * Builds the title variant once, on the first call, and returns that same object each time.
 */
#include "kirjuri/title.h"

#include "kit/model/cp437.h"

namespace kirjuri {

const kit::TitleVariant& title() {
  static const kit::TitleVariant v{kit::cp437(" │         - tulostus -         │"), 21};
  return v;
}

}  // namespace kirjuri
