// The bridge to the disc writer, a module of its own (liblumbra-disc.so over libburn and
// libisofs) that the program loads on the first burn: most starts never write a disc, and the
// disc libraries need not load with every one of them.
#pragma once

#include <cstdint>

namespace discmodule {

// What a burn or an erase tells its caller while it runs, on the thread that runs it.
class Listener
{
public:
    // The step under way: one of the Phase values below.
    virtual void Phase(int phase) = 0;
    // Done so far, 0 to 100.
    virtual void Percent(int percent) = 0;
    // The drive holds no disc: waiting is true until one comes (or the job is stopped).
    virtual void WaitingForDisc(bool waiting) = 0;
    // True once the user asked to stop; read several times a second.
    virtual bool Stopped() = 0;
    // The rewritable disc holds data and the burn does not add to it: true to blank it first.
    virtual bool AskEraseFirst() = 0;
    // The disc's last session already holds a file of this name (UTF-8): one of the Replace
    // values below.
    virtual int AskReplace(const char* name) = 0;

protected:
    ~Listener() = default;
};

enum Phase : int
{
    kPhaseOpening = 0,
    kPhaseReadingSession = 1,
    kPhaseWriting = 2,
    kPhaseClosing = 3,
    kPhaseErasing = 4,
};

// The answer to AskReplace.
enum Replace : int
{
    kReplaceFile = 0,
    // The disc's file stays and the new one is not burnt.
    kReplaceKeep = 1,
    // Nothing is burnt.
    kReplaceStop = 2,
};

// The outcome of a burn or an erase.
enum Result : int
{
    kResultDone = 0,
    kResultStopped = 1,
    kResultFailed = 2,
    // Nothing was written: the session needs more room than the medium (or, for an image file,
    // its file system) has; the job's neededBytes and availableBytes say how much.
    kResultNoSpace = 3,
};

// One drive found by the scan: its address for libburn ("/dev/sr0") and its maker and model.
struct DriveEntry
{
    char address[1024];
    char name[128];
};

struct BurnJob
{
    const char* driveAddress;
    // The files, each written under its name (UTF-8) at the top of the disc.
    const char* const* sources;
    const char* const* names;
    int count;
    const char* label;
    bool append;
    bool finalize;
    // Set by a burn that ends with kResultNoSpace: the bytes of the session and the room for it.
    long long neededBytes;
    long long availableBytes;
};

// The module's functions; each is safe on a worker thread and never throws. Error texts are
// written into error (at most errorSize bytes, terminated) when a function fails.
struct Api
{
    int version;
    // Writable drives of this machine; false when the scan itself failed. The callback gets
    // each drive in turn.
    bool (*scanDrives)(void (*found)(void* user, const DriveEntry* drive), void* user, char* error,
                       int errorSize);
    int (*burn)(BurnJob* job, Listener* listener, char* error, int errorSize);
    // Fast blanking of a rewritable disc.
    int (*erase)(const char* driveAddress, Listener* listener, char* error, int errorSize);
};

// Raised whenever Api changes, so that a module of another build is refused.
inline constexpr int kApiVersion = 2;

inline constexpr const char* kModuleName = "liblumbra-disc.so";
inline constexpr const char* kEntryName = "lumbra_disc_api";

}  // namespace discmodule
