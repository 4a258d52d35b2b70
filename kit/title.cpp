#include "kit/title.h"
