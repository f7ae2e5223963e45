// One-click corrections that measure a picture and remap its channels through tone tables:
// per-channel levels, hue-keeping contrast and colour-cast removal.
#pragma once

#include "imaging/image/QvImage.h"

// Stretches every channel (alpha included) between its own 0.5 % clip points.
void AutoLevels(CqvImage* image);
// Stretches the luminance between its 0.5 % clip points, scaling all channels of a pixel
// (alpha included) by the same gain so that hues stay.
void AutoContrast(CqvImage* image);
// Pulls the weaker colour-channel means towards the strongest one; alpha is never touched.
// Colour formats only; a picture with a colour channel that has no value between 5 and N - 5
// (nothing to measure) is left unchanged.
void AutoColorBalance(CqvImage* image);
