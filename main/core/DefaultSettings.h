// Defaults of string settings for the contact sheets and printed headers and footers, whose
// windows are still to come: each moves into its subsystem's options type (see
// docs/options.md) when the first window binds it.
#pragma once

#include <string>

// The product's home page: opened by the web-page commands and the About box, and named in
// every web gallery page.
inline constexpr char kProductWebPage[] = "https://www.dravelux.com/lumbra";

inline const std::string DefaultContactSheetNaming = "_index###";
inline const std::string DefaultContactSheetFont = "Verdana";
inline const std::string DefaultHeaderLeft = "";
inline const std::string DefaultHeaderCenter = "%{dir}";
inline const std::string DefaultHeaderRight = "";
inline const std::string DefaultFooterLeft = "";
inline const std::string DefaultFooterCenter = "%{page}/%{total}";
inline const std::string DefaultFooterRight = "";
