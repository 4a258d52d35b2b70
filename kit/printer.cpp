#include "kit/printer.h"
