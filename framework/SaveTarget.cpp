#include "framework/SaveTarget.h"

#include <cerrno>
#include <utility>

// The savers' rules: a read-only picture stays, and a new picture gets the permissions any file
// the user creates gets.
CqvSaveTarget::CqvSaveTarget(std::string path, platform::Links links, platform::AtomicFile* into)
    : m_own(
          std::move(path), links,
          platform::AtomicFileOptions{.mode = 0666, .exactMode = false, .replaceReadOnly = false}),
      m_file(into ? into : &m_own)
{
}

bool CqvSaveTarget::Open()
{
    if (m_file == &m_own) return m_own.Open();
    if (m_file->Descriptor() >= 0) return true;
    errno = EBADF;
    return false;
}

bool CqvSaveTarget::Commit()
{
    if (m_file == &m_own) return m_own.Commit();
    // The owner reads the file by its path next: what the stream holds must be in it.
    FILE* stream = m_file->Descriptor() >= 0 ? m_file->Stream() : nullptr;
    return stream && std::fflush(stream) == 0 && !std::ferror(stream);
}
