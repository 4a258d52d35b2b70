#include "generator/reference.h"
