// The finished picture that cameras embed in their raw files, read without developing the raw
// data: Canon CRW, Fuji RAF, Olympus ORF, Nikon NEF and Sigma X3F, chosen by extension.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "imaging/image/QvImage.h"

// The preview as a new 8-bit grey or colour picture owned by the caller; null for any other
// extension, when the file holds no preview or cannot be read. JPEG previews are decoded with
// the fast DCT at a scale chosen for a width of 256 pixels. Never throws.
[[nodiscard]] std::unique_ptr<CqvImage> LoadRawPreview(const std::string& path);
