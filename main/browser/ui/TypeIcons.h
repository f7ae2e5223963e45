// The desktop's icons of file types for the browser's items, from the icon theme with the
// widget style's standard icons standing in, at the style's small and large icon sizes.
#pragma once

#include <QImage>
#include <string>

// The icon of a folder, or of a file by its lower-case extension (".jpg"); null when the
// desktop has none or no widget application runs. UI thread.
QImage MakeDesktopTypeIcon(bool folder, const std::string& ext, bool small, bool selected);
// Lets every browser item take its type's icon from MakeDesktopTypeIcon. The windows that draw
// items call it when they are made; calling it again changes nothing.
void UseDesktopTypeIcons();
