// Gives the mask language the picture's own values: its size from the loader registry and its
// shooting data from the EXIF summary.
#pragma once

// Sets the mask language's picture readers; start-up calls it once.
void InstallMaskPictureReaders();
