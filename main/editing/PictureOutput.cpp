#include "main/editing/PictureOutput.h"

#include <utility>

#include "main/editing/MetadataKeeper.h"

CPictureOutput::CPictureOutput(std::string target, platform::Links links)
    : m_pixels(std::move(target), links)
{
}

bool CPictureOutput::Open() { return m_pixels.Open(); }

bool CPictureOutput::Commit(CMetadataKeeper* keeper, bool* metadataWritten)
{
    if (metadataWritten) *metadataWritten = true;
    if (keeper && keeper->KeepsAnything()) {
        // The pixels' target is already the file a followed link names; a change in place
        // stays one, so that the picture keeps its owner, group and second names.
        platform::AtomicFile whole(m_pixels.Target(), m_pixels.LinkRule());
        // The pixels' own stream is flushed by the encoder's save; the blocks are added on the
        // way into the file that replaces the target, and the pixels' file goes with this
        // object.
        if (whole.Open() && keeper->WriteInto(m_pixels.TemporaryPath(), whole) && whole.Commit())
            return true;
        whole.Discard();
        if (metadataWritten) *metadataWritten = false;
    }
    return m_pixels.Commit();
}

void RemoveStaleTemporariesOnce(const std::string& folder, std::set<std::string>& cleaned)
{
    if (cleaned.insert(folder).second) (void)platform::RemoveStaleTemporaries(folder);
}
