# Read by ctest in the sanitized build (LUMBRA_SANITIZE): the options every test program and
# every program a test starts run with, unless the caller set its own.
# - Leak checking is off: Qt, fontconfig and GStreamer keep memory until the process ends, and
#   a leak report at exit would fail programs that did nothing wrong.
# - An allocation larger than the sanitizer serves gives a null pointer, as the C library's does,
#   rather than ending the program: a picture header may announce any size.
# - Findings in third-party libraries that are not ours to fix are listed, each with its reason,
#   in cmake/ubsan-suppressions.txt.
if(NOT DEFINED ENV{ASAN_OPTIONS})
    set(ENV{ASAN_OPTIONS} "detect_leaks=0:allocator_may_return_null=1")
endif()
if(NOT DEFINED ENV{UBSAN_OPTIONS})
    set(ENV{UBSAN_OPTIONS}
        "print_stacktrace=1:halt_on_error=1:suppressions=@CMAKE_SOURCE_DIR@/cmake/ubsan-suppressions.txt")
endif()
