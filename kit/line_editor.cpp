#include "kit/line_editor.h"
