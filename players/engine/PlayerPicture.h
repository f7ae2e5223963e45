// The pictures of a show: decoding an item as a JPEG, the caption its EXIF user comment gives,
// and fitting a picture to the player's window (and padding it to the size of a transition).
#pragma once

#include <memory>
#include <string>
#include <string_view>

class CqvImage;

namespace players {

// The item's bytes decoded as a 24-bit colour picture; null when they are not a JPEG the
// decoder accepts (the player then takes the item for a movie). Given the window's size, a
// picture larger than the window is decoded smaller, by the decoder's own halving, but never
// below the size it is shown at (a camera picture then costs a quarter of the time and
// memory); else at full size.
[[nodiscard]] std::unique_ptr<CqvImage> DecodeShowPicture(std::string_view bytes,
                                                          int windowWidth = 0,
                                                          int windowHeight = 0);

// The EXIF user comment of a JPEG, trimmed; empty when the file has none or the comment is
// blank. Every offset is checked against the bytes, so a damaged block gives no caption.
std::string ReadJpegUserComment(std::string_view jpeg);

// A new picture for a window of windowWidth x windowHeight: scaled down (bilinear, aspect kept)
// when it is wider or taller than the window, and then, when padWidth and padHeight are both
// above 1 and differ from its size, centred on a black canvas of that size.
[[nodiscard]] std::unique_ptr<CqvImage> FitPicture(const CqvImage& picture, double windowWidth,
                                                   double windowHeight, int padWidth = 0,
                                                   int padHeight = 0);

}  // namespace players
