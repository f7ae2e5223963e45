#include "showformat/Pack.h"
#include "framework/Paths.h"
