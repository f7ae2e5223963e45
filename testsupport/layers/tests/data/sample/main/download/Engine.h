#pragma once
#include "main/core/Links.h"
