/*
 * Turns a failure code into a text and hands both to the session's error callback. A format given
 * by the caller wins; without one the table of the layer's own codes is asked, and a code it does
 * not know is taken as an errno value. The text is built in a local buffer, so anything beyond 511
 * characters is cut.
 */
#include "main/download/serial/EphIob.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// The texts of the layer's own codes; 10009 always comes with a text of its own.
const char* TableText(int code)
{
    switch (code) {
        case EPH_ERR_DATA_TOO_LONG:
            return "Data too long";
        case EPH_ERR_TIMEOUT:
            return "Timeout";
        case EPH_ERR_UNEXPECTED_AMOUNT:
            return "Unexpected amount of data read";
        case EPH_ERR_BAD_HEADER:
            return "Bad packet header received";
        case EPH_ERR_BAD_CRC:
            return "Bad CRC on packet";
        case EPH_ERR_BAD_SPEED:
            return "Bad speed value";
        case EPH_ERR_NO_MEMORY:
            return "No memory";
        case EPH_ERR_BAD_ARGUMENTS:
            return "Bad arguments";
        case EPH_ERR_EXCESSIVE_RETRIES:
            return "";
        default:
            return nullptr;
    }
}

}  // namespace

void eph_error(eph_iob* iob, int code, const char* format, ...)
{
    char text[512];
    if (format != nullptr) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
    } else if (const char* table = TableText(code)) {
        std::snprintf(text, sizeof text, "%s", table);
    } else {
        std::snprintf(text, sizeof text, "%s", std::strerror(code));
    }
    // A null session or an unset callback drops the report silently, so callers need not check
    // either before reporting.
    if (iob != nullptr && iob->errorcb) iob->errorcb(code, text);
}
