// Keeps a process from being ended in the middle of writing a user's file. Every write of
// settings or data holds a SaveScope; the quit watchdog, before it ends a process that did
// not finish on its own, takes the guard exclusively, which waits for writes in progress and
// keeps new ones from starting.
#pragma once

namespace platform {

class SaveScope
{
public:
    SaveScope();
    ~SaveScope();
    SaveScope(const SaveScope&) = delete;
    SaveScope& operator=(const SaveScope&) = delete;
};

// Waits for every write in progress and blocks all later ones for the rest of the process.
void BlockSavesForever();

}  // namespace platform
