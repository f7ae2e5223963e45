// Opening a movie or sound file for the modules over the movie libraries (the program itself
// never includes this: it would pull the libraries in).
//
// The path is read as a local file and nothing else: the "file:" prefix keeps a name like
// "concat:a|b" or "http://x" from being taken as another protocol, and the protocol whitelist
// keeps a playlist inside the file from reaching out. The libraries' own complaints about
// broken files are silenced once per process; they would only reach the terminal.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
}

#include <mutex>
#include <string>

namespace media {

inline void QuietMediaLibraries()
{
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
}

// The opened container (the caller closes it with avformat_close_input), or null when path is
// empty or not a file the libraries can read. format forces a container type when not null.
inline AVFormatContext* OpenLocalMediaFile(const std::string& path,
                                           const AVInputFormat* format = nullptr)
{
    QuietMediaLibraries();
    if (path.empty()) return nullptr;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext* raw = nullptr;
    const std::string url = "file:" + path;
    const int opened = avformat_open_input(&raw, url.c_str(), format, &options);
    av_dict_free(&options);
    return opened < 0 ? nullptr : raw;
}

}  // namespace media
