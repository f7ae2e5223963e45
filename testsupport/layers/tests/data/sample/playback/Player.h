#pragma once
#include "framework/Paths.h"
