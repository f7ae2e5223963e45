// The heap bytes the program holds at this moment, for tests that check that memory is given
// back. Under AddressSanitizer the sanitizer's allocator serves every allocation and the C
// library's counts stay near zero, so its own count is read instead.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define LUMBRA_HEAP_FROM_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMBRA_HEAP_FROM_SANITIZER 1
#endif
#endif

#ifdef LUMBRA_HEAP_FROM_SANITIZER
// The sanitizer runtime's own count; GCC installs no header for its allocator interface.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace testsupport {

inline size_t HeapInUse()
{
#ifdef LUMBRA_HEAP_FROM_SANITIZER
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

}  // namespace testsupport
