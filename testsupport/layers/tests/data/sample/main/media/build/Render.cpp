#include "main/download/Engine.h"
