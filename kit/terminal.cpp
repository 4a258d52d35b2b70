#include "kit/terminal.h"
