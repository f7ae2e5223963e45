// The pictures of a show: decoding an item as a JPEG, the caption its EXIF user comment gives,
// and fitting a picture to the player's window (and padding it to the size of a transition).
#pragma once

#include <memory>
#include <string>
#include <string_view>

class CqvImage;

namespace players {

// The item's bytes decoded at full size as a 24-bit colour picture; null when they are not a
// JPEG the decoder accepts (the player then takes the item for a movie).
[[nodiscard]] std::unique_ptr<CqvImage> DecodeShowPicture(std::string_view bytes);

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
