#include "kit/failure.h"
