// Defaults of string settings for the contact sheets and printed headers and footers, whose
// windows are still to come: each moves into its subsystem's options type (see
// docs/options.md) when the first window binds it.
#pragma once

#include <cstdint>
#include <string>

// The product's home page: opened by the web-page commands and the About box, and named in
// every web gallery page.
inline constexpr char kProductWebPage[] = "https://www.dravelux.com/lumbra";

// The longer side, in pixels, of a picture resized by one of the size choices the show builder
// and the mail offer: 0 = 1600, 1 = 1024, 2 = 640, any other = the size the user typed.
inline int32_t LongSideOfSizeChoice(int32_t choice, int32_t typed)
{
    switch (choice) {
        case 0:
            return 1600;
        case 1:
            return 1024;
        case 2:
            return 640;
        default:
            return typed;
    }
}

inline const std::string DefaultContactSheetNaming = "_index###";
inline const std::string DefaultContactSheetFont = "Verdana";
inline const std::string DefaultHeaderLeft = "";
inline const std::string DefaultHeaderCenter = "%{dir}";
inline const std::string DefaultHeaderRight = "";
inline const std::string DefaultFooterLeft = "";
inline const std::string DefaultFooterCenter = "%{page}/%{total}";
inline const std::string DefaultFooterRight = "";
