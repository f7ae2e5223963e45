#include "platform/Files.h"
#include "framework/Paths.h"
