/*
 * Answers each payload call with an empty result, or false for the append, without reading the
 * arguments or setting the error text.
 */
#include "main/media/ShowPayload.h"

namespace media {

std::vector<PayloadMask> CollectPayloadMasks(const std::vector<PayloadMaskSource>&) { return {}; }
std::string EncodeSlideshowPayload(const SlideshowPayload&) { return {}; }
bool AppendSlideshowPayload(const std::string&, SlideshowPayload&, std::string*) { return false; }
PayloadReadResult ReadSlideshowPayload(std::span<const uint8_t>, uint64_t) { return {}; }
PayloadReadResult ReadSlideshowPayloadFile(const std::string&) { return {}; }

}  // namespace media
