/*
 * Opens a system library on the first lookup and hands out the addresses of its functions. Find
 * goes through Handle, which makes the one attempt to open the library and keeps its outcome for
 * later lookups. The four accessors at the end each own one such object, which the generated entry
 * functions reach by the accessor's name. Nothing here closes a handle, so addresses that callers
 * have kept stay valid.
 */
#include "platform/ondemand/OnDemandLibrary.h"

#include <dlfcn.h>

#include <cstdio>

namespace platform {

void* COnDemandLibrary::Handle()
{
    // Threads that arrive during the first attempt wait for it, so m_handle can be read below
    // without a lock. A failed dlopen also returns normally from the lambda and thus counts as
    // done: it is neither retried nor reported again. RTLD_NOW makes an unresolved symbol fail
    // here rather than in the middle of a later call.
    std::call_once(m_once, [this] {
        // Local: its names never stand in for another library's, nor ours for its.
        m_handle = dlopen(m_soname, RTLD_NOW | RTLD_LOCAL);
        // m_loaded repeats what m_handle tells, but as an atomic, because IsLoaded reads it
        // without passing through call_once and must not open the library itself.
        if (m_handle)
            m_loaded = true;
        else
            std::fprintf(stderr, "lumbra: %s: %s\n", m_what, dlerror());
    });
    return m_handle;
}

void* COnDemandLibrary::Find(const char* name)
{
    void* handle = Handle();
    if (!handle) return nullptr;
    // Searching by this handle looks in the library and what it depends on, not in the program, so
    // the program's own function of the same name is not found and cannot end up calling itself.
    void* entry = dlsym(handle, name);
    if (!entry) std::fprintf(stderr, "lumbra: %s: %s has no %s\n", m_what, m_soname, name);
    return entry;
}

COnDemandLibrary& CameraLibrary()
{
    // Built on the first call, which is thread-safe for a local static; building it only stores
    // the two strings, and the library stays unopened until Find.
    static COnDemandLibrary library(LUMBRA_SONAME_GPHOTO2, "cameras cannot be reached");
    return library;
}

COnDemandLibrary& DatabaseLibrary()
{
    static COnDemandLibrary library(LUMBRA_SONAME_SQLITE3, "the catalogue cannot be opened");
    return library;
}

COnDemandLibrary& TransferLibrary()
{
    static COnDemandLibrary library(LUMBRA_SONAME_CURL,
                                    "uploads, mail and web transfers cannot be made");
    return library;
}

COnDemandLibrary& SecretLibrary()
{
    static COnDemandLibrary library(LUMBRA_SONAME_SECRET,
                                    "passwords cannot be kept in the keyring");
    return library;
}

}  // namespace platform
