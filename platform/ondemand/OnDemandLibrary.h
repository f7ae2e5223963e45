// A library of the system that the program opens on the first call into it rather than at its
// start: the camera library, the catalogue's database, the network transfers, the keyring. Every
// library linked to the program is loaded and relocated before main() runs, with all it needs in
// turn, and most starts need none of these. The functions of such a library that the program calls
// are defined here (see OnDemandEntry.h) and reach the real ones on first use; when the library
// cannot be loaded, each answers as the library itself answers a failure, and the reason is said
// once on standard error.
#pragma once

#include <atomic>
#include <mutex>

namespace platform {

class COnDemandLibrary
{
public:
    // soname: the file name the system loads (e.g. "libcurl.so.4"); what: what cannot be done
    // without it, for the message ("uploads and mail cannot be sent").
    constexpr COnDemandLibrary(const char* soname, const char* what)
        : m_soname(soname), m_what(what)
    {
    }
    COnDemandLibrary(const COnDemandLibrary&) = delete;
    COnDemandLibrary& operator=(const COnDemandLibrary&) = delete;

    // The address of the library's function, or null when the library or the function cannot
    // be loaded. Any thread; the library is opened once and stays for the process.
    void* Find(const char* name);
    // Whether the library has been opened (what was never opened holds nothing to release).
    bool IsLoaded() const { return m_loaded.load(); }
    const char* SoName() const { return m_soname; }

private:
    void* Handle();

    const char* m_soname;
    const char* m_what;
    std::once_flag m_once;
    void* m_handle = nullptr;
    std::atomic<bool> m_loaded{false};
};

// The libraries opened on demand, one object each for the process.
COnDemandLibrary& CameraLibrary();
COnDemandLibrary& DatabaseLibrary();
COnDemandLibrary& TransferLibrary();
COnDemandLibrary& SecretLibrary();

}  // namespace platform
