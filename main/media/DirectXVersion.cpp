#include "main/media/DirectXVersion.h"

FileVersionProvider SystemFileVersions()
{
    return [](const std::string&) -> std::optional<uint64_t> { return std::nullopt; };
}

int GetDirectXVersion(uint32_t* version, char* text, size_t size,
                      const FileVersionProvider& provider)
{
    (void)provider;
    if (version) *version = 0;
    if (text && size > 0) text[0] = '\0';
    return 0;
}
