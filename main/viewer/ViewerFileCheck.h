// What the viewer may open without waiting. It reads its files on the window's thread and on
// prefetch threads the window joins, so it opens only regular files: opening a FIFO waits for a
// writer that may never come, and opening a device does what the device does.
#pragma once

#include <string>

// Whether path names a regular file (following links). Looks at the file, never opens it.
bool NamesRegularFile(const std::string& path);

// Why the viewer cannot open path, for the message that names it.
struct ViewerFileCheck
{
    // The path names a regular file (following links).
    bool regular = false;
    // The system's reason why the file cannot be looked at or opened for reading; 0 when it
    // can, and for a file that is no regular file (which is not opened to find out).
    int error = 0;
};

// Looks at path and, only when it is a regular file, opens it for reading without waiting.
ViewerFileCheck CheckViewerFile(const std::string& path);
