#include "framework/Paths.h"
#include "main/core/ui/Button.h"
