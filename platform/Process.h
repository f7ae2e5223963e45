// Starting other programs: an argv vector handed straight to the kernel (never a shell), and
// documents or web addresses opened with the desktop's opener (xdg-open).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct SpawnResult
{
    // True when a process was started.
    bool started = false;
    // When waited for: the exit code, or 128 + the signal number for a process killed by a
    // signal. Empty when not waited for or not started.
    std::optional<int> exitStatus;
};

// Starts program with the arguments (argv[1] onwards). A program without a slash is looked up
// in PATH. When program names no executable but an existing file or folder, or a web address
// ("scheme:..."), it is opened with xdg-open and the arguments are ignored. Hidden runs the
// process with its standard input and outputs on /dev/null, so it neither talks to the
// terminal nor waits for input. With wait, returns when the process has ended; on the
// application's main thread the wait runs a local event loop that excludes user input (windows
// keep painting, timers and queued calls run), elsewhere it blocks. Without wait, the process is
// reaped in the background so it leaves no zombie.
SpawnResult SpawnProgram(const std::string& program, const std::vector<std::string>& arguments,
                         bool wait, bool hidden);
// SpawnProgram with the process started in workingFolder (empty: this process's folder). A
// working folder that cannot be entered means nothing is started.
SpawnResult SpawnProgramIn(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& workingFolder, bool wait, bool hidden);

// SpawnProgram waiting, from a worker (it blocks), until the program ends or stopped() answers
// true (asked every 50 ms); a program still running then goes on, reaped in the background, and
// exitStatus is empty.
SpawnResult SpawnProgramUntil(const std::string& program, const std::vector<std::string>& arguments,
                              bool hidden, const std::function<bool()>& stopped);

struct ProgramRun
{
    // True when a process was started.
    bool started = false;
    // The exit code (128 + the signal number for a process killed by a signal); empty while the
    // program still ran when the wait ended.
    std::optional<int> exitStatus;
    // What the program wrote on its error output until then (at most 64 KiB).
    std::string errorOutput;
};

// Runs program (looked up in PATH) with the arguments, its input and output on /dev/null and
// its error output captured, and waits at most timeoutMs for its end; a program still running
// then is left to run and reaped in the background. Blocks: call it from a worker.
ProgramRun RunProgramCapturingErrors(const std::string& program,
                                     const std::vector<std::string>& arguments, int timeoutMs);

// True for "scheme:rest" where scheme is a letter followed by letters, digits, '+', '-' or
// '.', at least two characters long (so a lone drive-like "c:" is not an address).
bool LooksLikeUrl(const std::string& text);

}  // namespace platform
