// laskuri's title: its variant of the kit's title screen, and the colour
// detection at program start that gives the colour mode flag.
#pragma once

#include "kit/screens/title.h"

namespace kit {
class Console;
}

namespace laskuri {

// Row 5 reads "- viitteen generointi -"; the lower rule is on row 22.
const kit::TitleVariant& title();

// 1 when the console takes foreground 7 on background 1, else 0; then
// clears the print viewport.
int detect_colours(kit::Console& console);

}  // namespace laskuri
