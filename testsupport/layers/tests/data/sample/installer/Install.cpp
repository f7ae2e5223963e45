#include "framework/Paths.h"
#include "main/core/ui/Button.h"
#include "showformat/Pack.h"
