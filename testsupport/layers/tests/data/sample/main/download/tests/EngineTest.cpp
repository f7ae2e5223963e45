#include "main/download/ui/Dialog.h"
