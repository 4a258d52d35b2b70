// kirjuri's variant of the kit's title screen. (Its colour mode flag is
// always 1: there is no detection.)
#pragma once

#include "kit/screens/title.h"

namespace kirjuri {

// Row 5 reads "- tulostus -"; the lower rule is on row 21.
const kit::TitleVariant& title();

}  // namespace kirjuri
