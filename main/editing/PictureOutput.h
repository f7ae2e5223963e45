// One output picture of a tool, built whole beside its target and put in place by one replace:
// the encoder writes the pixels into a temporary file beside the target, the kept EXIF, IPTC
// and thumbnail go in on the way into a second one, and only that one is renamed over the
// target. A process killed at any moment leaves the old picture (or none) under the target's
// name, never pixels without their metadata; its temporary files are removed by the next
// write in that folder (RemoveStaleTemporariesOnce).
#pragma once

#include <set>
#include <string>

#include "platform/AtomicFile.h"

class CMetadataKeeper;

class CPictureOutput
{
public:
    // links: what a symbolic link at target gives way to (platform::Links).
    CPictureOutput(std::string target, platform::Links links);

    // Makes the temporary file for the pixels; false (errno set) when the target may not be
    // replaced (read-only, not a regular file) or the folder cannot take the file.
    [[nodiscard]] bool Open();
    // The replacement the encoder writes the pixels into (CqvImageSaver::SaveInto).
    platform::AtomicFile& Pixels() { return m_pixels; }
    // Replaces the target with the pixels and, when keeper holds blocks (null: none), with
    // the blocks added. When the blocks cannot be written the target gets the pixels alone and
    // metadataWritten (when given) turns false. False (errno set) when the target was not
    // replaced at all; the target then stays as it was.
    [[nodiscard]] bool Commit(CMetadataKeeper* keeper, bool* metadataWritten = nullptr);
    // The file that is replaced (the picture a followed symbolic link names).
    const std::string& Target() const { return m_pixels.Target(); }
    // The system's reason why Open, a write into Pixels or Commit failed (an errno value); 0
    // when none of them failed, or when only the encoder did.
    int Error() const { return m_pixels.Error(); }

private:
    platform::AtomicFile m_pixels;
};

// Removes what killed saves left in folder (platform::RemoveStaleTemporaries) the first time a
// run writes there; cleaned holds the folders done so far.
void RemoveStaleTemporariesOnce(const std::string& folder, std::set<std::string>& cleaned);
