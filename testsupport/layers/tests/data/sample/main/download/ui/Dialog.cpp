#include "main/download/Engine.h"
#include "main/download/ui/Dialog.h"
