// The JPEG stream steps of the IPTC code over bytes in memory: the IPTC read, then the stream
// copied with those datasets and without any. The tests of damaged streams and the IPTC fuzz
// entry both run their bytes through it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "main/metadata/iptc/IptcData.h"

inline void RunIptcJpegStreams(const uint8_t* data, size_t size)
{
    if (size == 0) return;
    std::unique_ptr<FILE, int (*)(FILE*)> in(fmemopen(const_cast<uint8_t*>(data), size, "r"),
                                             &std::fclose);
    if (!in) return;
    CIptcData iptc;
    (void)LoadIptcFromJpegStream(in.get(), iptc);
    for (const CIptcData* with :
         {static_cast<const CIptcData*>(&iptc), static_cast<const CIptcData*>(nullptr)}) {
        char* buffer = nullptr;
        size_t written = 0;
        FILE* out = open_memstream(&buffer, &written);
        if (!out) break;
        std::rewind(in.get());
        (void)CopyJpegStreamWithIptc(in.get(), out, with);
        std::fclose(out);
        std::free(buffer);
    }
}
