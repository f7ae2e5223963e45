#include "main/core/ui/Button.h"
#include "main/browser/Browser.h"
#include <vector>
#include "not/in/the/tree.h"
