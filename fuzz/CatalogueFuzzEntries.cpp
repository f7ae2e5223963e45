#include "fuzz/CatalogueFuzzEntries.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "main/catalogue/BinaryCodec.h"

int FuzzCatalogueDecode(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> decoded;
    (void)sqlite_decode_binary(std::string_view(reinterpret_cast<const char*>(data), size),
                               decoded);

    // The encoding has no zero byte and no quote, and always decodes to what it was made of.
    const std::string encoded = sqlite_encode_binary(data, size);
    if (encoded.find('\0') != std::string::npos || encoded.find('\'') != std::string::npos)
        std::abort();
    if (!sqlite_decode_binary(encoded, decoded) ||
        decoded != std::vector<uint8_t>(data, data + size))
        std::abort();
    return 0;
}
