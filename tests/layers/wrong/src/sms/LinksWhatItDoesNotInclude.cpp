#include "base/Errors.h"
