#include "kit/numbers.h"
