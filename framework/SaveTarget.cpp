#include "framework/SaveTarget.h"

#include <utility>

// The savers' rules: a read-only picture stays, a link leads to the picture it names, and a
// new picture gets the permissions any file the user creates gets.
CqvSaveTarget::CqvSaveTarget(std::string path)
    : m_file(std::move(path),
             platform::AtomicFileOptions{
                 .mode = 0666, .exactMode = false, .replaceReadOnly = false, .followLinks = true})
{
}
