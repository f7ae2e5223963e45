#pragma once
#include "main/core/ui/Button.h"
