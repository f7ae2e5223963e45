// Asking the maker's server whether a newer version of the program exists: its version page
// fetched over HTTPS and read. Runs on a worker: a fetch waits on the network.
#pragma once

#include <functional>
#include <string>

struct ProgramVersion
{
    int major = 0;
    int minor = 0;
    int third = 0;
};

enum class UpdateStatus
{
    Newer,
    NotNewer,
    // The page could not be fetched (no connection, an HTTP error, a time-out).
    Unreachable,
    // The server began its answer and stopped before the end of it (closed the connection or
    // fell silent).
    Interrupted,
    // The connection was made, but the server said nothing within the time-out.
    NoAnswer,
    // The connection was made, and the server closed it before saying anything.
    Closed,
    // The server's certificate was refused.
    CertificateRefused,
    // The page does not begin with the magic and a version.
    Malformed,
};

struct UpdateAnswer
{
    UpdateStatus status = UpdateStatus::Unreachable;
    ProgramVersion version;  // the page's version (Newer and NotNewer)
    std::string notes;       // the release notes after the first line, lines ending "\r\n"
};

// The version page and the download page on the server ("https://host").
std::string VersionPageUrl(const std::string& server);
std::string DownloadPageUrl(const std::string& server);

// Reads a version page: line 1 is "LUMBRA", one separator character, then "major minor third"
// or "major.minor.third" (numbers left out are 0; none at all is Malformed); every further line
// is release notes, cut to a length a window shows at once.
UpdateAnswer ParseVersionPage(const std::string& page, const ProgramVersion& own);

// Fetches the version page from the server (connect and transfer each limited to five
// seconds, at most 1 MB read) and reads it against own. cancelled, asked while the transfer
// runs, stops it soon.
UpdateAnswer FetchUpdateAnswer(const std::string& server, const ProgramVersion& own,
                               std::function<bool()> cancelled = {});

// The running program's version.
ProgramVersion OwnProgramVersion();
