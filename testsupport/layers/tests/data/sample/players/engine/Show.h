#pragma once
#include "framework/Paths.h"
#include "main/core/Links.h"
