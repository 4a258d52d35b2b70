#include "kit/textfile.h"
