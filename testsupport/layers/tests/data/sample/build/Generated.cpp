#include "main/app/App.h"
