#pragma once
#include "framework/Paths.h"
#include "main/app/App.h"
