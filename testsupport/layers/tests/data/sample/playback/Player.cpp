#include "playback/Player.h"
#include "main/core/Links.h"
