// Small services that talk to the operating system: rights, starting programs, writing a
// resource out, copying byte ranges, the file operations with their dialogs, and the program's
// one pseudo-random generator.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/Resources.h"

class QIODevice;
class QWidget;

// File operations, numbered as the system numbers them.
enum : unsigned
{
    FO_MOVE = 1,
    FO_COPY = 2,
    FO_DELETE = 3,
    FO_RENAME = 4
};

// File operation flags, with the system's values.
enum : unsigned
{
    FOF_MULTIDESTFILES = 0x1,
    FOF_SILENT = 0x4,
    FOF_RENAMEONCOLLISION = 0x8,
    FOF_NOCONFIRMATION = 0x10,
    FOF_WANTMAPPINGHANDLE = 0x20,
    FOF_ALLOWUNDO = 0x40,
    FOF_FILESONLY = 0x80,
    FOF_SIMPLEPROGRESS = 0x100,
    FOF_NOCONFIRMMKDIR = 0x200,
    FOF_NOERRORUI = 0x400,
};

// True when the process runs with full rights (effective root).
bool IsElevated();

// Starts a program (or opens a document or address) with the parameters split into words at
// blanks, double quotes grouping words with blanks; never through a shell. With wait, blocks
// until it ends. Hidden keeps it off the terminal. Always true: callers go on whether or not
// the program could be started.
bool RunProgram(const std::string& program, const std::string& parameters, bool wait, bool hidden);

// Runs a command line: the program is the text before the first blank, the parameters the
// text after it.
bool RunCommandLine(const std::string& commandLine, bool wait, bool hidden);

// The two halves of a command line split at its first blank (program, parameters).
std::pair<std::string, std::string> SplitCommandLine(const std::string& commandLine);
// Parameter words: separated by blanks and tabs; a double quote starts or ends a group in
// which blanks belong to the word and is itself dropped; "" makes an empty word.
std::vector<std::string> SplitParameters(const std::string& parameters);

// Writes a resource of the module to target through a temporary file and a rename; false
// (and no file) when the resource is missing or empty or the file cannot be written.
bool ExtractResourceToFile(const std::string& target, uint32_t number, const platform::ResId& type,
                           const platform::ResourceModule& module);

// Copy count bytes from the source's current position to the target's, in blocks of at most
// 4,096 bytes; false at the first short read or write (what was copied stays written).
bool CopyFileBytes(FILE* source, FILE* target, uint64_t count);
bool CopyFileToStream(FILE* source, QIODevice& target, uint64_t count);
bool CopyStreamToFile(QIODevice& source, FILE* target, uint64_t count);

// One file operation over sources with one target (see platform/FileOps.h for the rules).
// A progress dialog shows unless FOF_SILENT, questions and errors show as message boxes
// (errors unless FOF_NOERRORUI), all only on the user-interface thread of a widget
// application. The owner (or else the active window) is disabled meanwhile. When nameMap is
// given it receives, for each source whose target was renamed on a collision, source -> new
// target. True on success; false on cancel or error.
bool ShellFileOperation(unsigned operation, const std::vector<std::string>& sources,
                        const std::string& target, unsigned flags, QWidget* owner,
                        std::map<std::string, std::string>* nameMap = nullptr);

// The same over pairs source -> target in the map's order (targets unused for FO_DELETE).
bool ShellFileOperationPairs(unsigned operation, const std::map<std::string, std::string>& pairs,
                             unsigned flags, QWidget* owner);

// The next number 0 to 32,767 of the program's one linear congruential sequence, shared by
// every thread; seeded from a high-resolution counter on first use.
int RandomNumber();
// Sets the generator's state (tests and reproducible runs).
void SeedRandomNumber(uint32_t state);
