// Key texts are header-only; this unit anchors the header in the kit.
#include "kit/keys.h"
