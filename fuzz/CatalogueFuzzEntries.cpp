#include "fuzz/CatalogueFuzzEntries.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "main/catalogue/AlbumStore.h"
#include "main/catalogue/BinaryCodec.h"
#include "testsupport/BytesAsFile.h"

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

int FuzzAlbumFile(const uint8_t* data, size_t size)
{
    testsupport::WithBytesAsFile(data, size, ".albums", [](const std::string& path) {
        CAlbumStore first;
        if (!first.Load(path)) return;
        // The first writing may settle what cannot be kept (empty paths, which the file cannot
        // tell from none); from then on the file keeps everything.
        CAlbumStore second, third;
        if (!first.Save(path) || !second.Load(path)) std::abort();
        if (!second.Save(path) || !third.Load(path)) std::abort();
        if (third.Albums().size() != second.Albums().size()) std::abort();
        for (auto a = second.Albums().begin(), b = third.Albums().begin();
             a != second.Albums().end(); ++a, ++b) {
            if (a->first != b->first || a->second.size() != b->second.size()) std::abort();
            for (size_t i = 0; i < a->second.size(); ++i)
                if (a->second[i].path != b->second[i].path) std::abort();
        }
    });
    return 0;
}
