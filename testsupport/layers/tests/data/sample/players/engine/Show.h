#pragma once
#include "framework/Paths.h"
#include "main/core/Links.h"
#include "showformat/Pack.h"
#include "playback/Player.h"
