// The one way every libjpeg user here leaves a failed compression, decompression or transform:
// the library's fatal error jumps back to the caller's setjmp, and no message reaches stderr.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <string>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

// libjpeg's error manager with the place to jump to. The codec's err pointer is the address of
// pub, so the callbacks find the jump buffer behind it.
//
// Use: install the trap into the codec, then call setjmp(trap.jump) in the function that drives
// the library, before the first call that may fail; a non-zero result is the failure. As with
// any setjmp, nothing with a destructor may live in that function's own frame across the call:
// keep the codec, buffers and results in an object owned by the caller.
struct JpegErrorTrap
{
    jpeg_error_mgr pub;
    jmp_buf jump;
};

[[noreturn]] inline void JpegErrorTrapExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<JpegErrorTrap*>(cinfo->err)->jump, 1);
}

// Warnings (a premature end of data, a bad Huffman code) are not failures, and stderr belongs
// to the user: the library's messages are kept for JpegErrorText only.
inline void JpegErrorTrapQuiet(j_common_ptr) {}

// Sets up the trap's error manager and returns it, for the codec's err field.
inline jpeg_error_mgr* InstallJpegErrorTrap(JpegErrorTrap& trap)
{
    jpeg_std_error(&trap.pub);
    trap.pub.error_exit = JpegErrorTrapExit;
    trap.pub.output_message = JpegErrorTrapQuiet;
    return &trap.pub;
}

// The library's text for the last message of a codec: after a jump, the error that failed it.
// Empty when the library has said nothing.
inline std::string JpegErrorText(j_common_ptr cinfo)
{
    if (!cinfo || !cinfo->err || cinfo->err->msg_code == 0) return {};
    char buffer[JMSG_LENGTH_MAX] = {};
    cinfo->err->format_message(cinfo, buffer);
    return buffer;
}
