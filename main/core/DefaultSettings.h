// Defaults of string settings for the contact sheets, printed headers and footers and the FTP
// upload, whose windows are still to come: each moves into its subsystem's options type (see
// docs/options.md) when the first window binds it.
#pragma once

#include <string>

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
