// A program standing in for xdg-open, a browser or an editor in tests: it writes the arguments
// it was started with to a record file, each on a line of its own (or only the first, with no
// line end). The record is written whole and then renamed into place, so that a test waiting
// for the file never reads it half written.
#pragma once

#include <sys/stat.h>

#include <fstream>
#include <string>

namespace testsupport {

enum class RecordedArguments
{
    kAllOnLines,
    kFirstOnly,
};

inline void WriteRecordingProgram(const std::string& program, const std::string& record,
                                  RecordedArguments what = RecordedArguments::kAllOnLines)
{
    const char* print =
        what == RecordedArguments::kFirstOnly ? "printf '%s' \"$1\"" : "printf '%s\\n' \"$@\"";
    std::ofstream(program) << "#!/bin/sh\n"
                           << print << " > '" << record << ".part' && mv '" << record << ".part' '"
                           << record << "'\n";
    ::chmod(program.c_str(), 0755);
}

}  // namespace testsupport
