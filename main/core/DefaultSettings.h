// Defaults of string settings that several windows bind to the same value, so every binding
// of one value starts from the same text.
#pragma once

#include <string>

inline const std::string DefaultHtmlCharset = "iso-8859-1";
inline const std::string DefaultMovieZoom = "1";
inline const std::string DefaultOsdFont = "Verdana";
inline const std::string DefaultSlideshowResolution = "640x480";
inline const std::string DefaultContactSheetNaming = "_index###";
inline const std::string DefaultContactSheetFont = "Verdana";
inline const std::string DefaultHeaderLeft = "";
inline const std::string DefaultHeaderCenter = "%{dir}";
inline const std::string DefaultHeaderRight = "";
inline const std::string DefaultFooterLeft = "";
inline const std::string DefaultFooterCenter = "%{page}/%{total}";
inline const std::string DefaultFooterRight = "";
inline const std::string DefaultFtpServer = "";
inline const std::string DefaultFtpUser = "";
inline const std::string DefaultFtpPassword = "";
inline const std::string DefaultFtpProxy = "";
inline const std::string DefaultFtpServerRoot = "/";
inline const std::string DefaultFtpMatchingUrl = "";
