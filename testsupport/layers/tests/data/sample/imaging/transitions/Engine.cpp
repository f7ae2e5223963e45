#include "framework/Paths.h"
#include "playback/Player.h"
