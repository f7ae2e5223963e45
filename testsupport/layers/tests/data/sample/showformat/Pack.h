#pragma once
#include "platform/Files.h"
