// Edits the resources of a program file on disk: open, add, replace or delete resources one by
// one, then commit. A 32-bit PE image has its ".rsrc" section rebuilt in place and its header
// patched; any other program (the ELF players) gets a pack and trailer at its end in place of
// any old one (docs/show-format.md). Failures are reported through the result and
// ResourceLastError(), with the numbers Windows' resource-update calls use.
#pragma once

#include "showformat/ResourcePack.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace media {

enum : uint32_t
{
    kErrorInvalidHandle = 6,
    kErrorOpenFailed = 110,
    kErrorResourceDataNotFound = 1812,
    // The ".rsrc" section would have to grow into or past another section.
    kErrorSectionCannotGrow = 0x20000001,
};

// This thread's code of the last updater failure (0 after a success).
uint32_t ResourceLastError();

class CResourceUpdater
{
public:
    ~CResourceUpdater();
    CResourceUpdater(const CResourceUpdater&) = delete;
    CResourceUpdater& operator=(const CResourceUpdater&) = delete;

    // Opens the file for update; startEmpty ignores its present resources. A file that begins
    // with "MZ" is taken as a PE image; any other as a program carrying a pack. Null with
    // kErrorOpenFailed when the file cannot be opened for reading and writing, with
    // kErrorResourceDataNotFound when a PE image has no usable ".rsrc" section or a pack is
    // damaged.
    static std::unique_ptr<CResourceUpdater> Open(const std::string& path, bool startEmpty);
    // Replaces (data given) or deletes (data null) the record of that type, name and
    // language, or appends a new one (data given). False with kErrorInvalidHandle for a null
    // handle.
    static bool Update(CResourceUpdater* handle, const ResourceKey& type, const ResourceKey& name,
                       uint16_t language, const void* data, uint32_t size);
    // Writes the resources (unless discard) and frees the handle. A program's pack goes where
    // the old one began (or at the program's end), and the file, replaced whole, ends with it:
    // a show payload after it is dropped, as the payload is always appended last. False with
    // kErrorInvalidHandle for a null handle, kErrorSectionCannotGrow when the section would
    // have to grow into another (the file unchanged), kErrorOpenFailed when writing fails.
    static bool Commit(std::unique_ptr<CResourceUpdater> handle, bool discard);

    bool IsPeImage() const { return m_pe; }
    const std::vector<ResourceRecord>& Records() const { return m_tree.records; }

private:
    CResourceUpdater() = default;
    bool CommitPe();
    bool CommitPack();

    std::string m_path;
    int m_fd = -1;
    bool m_pe = false;
    // PE: where the COFF header starts, the ".rsrc" header's offset and its 40 bytes, the
    // COFF header's 20 bytes.
    uint32_t m_coffOffset = 0;
    uint32_t m_sectionHeaderOffset = 0;
    uint8_t m_section[40] = {};
    uint8_t m_coff[20] = {};
    // Pack form: where the old pack (or the end of the program) starts.
    uint64_t m_packOffset = 0;
    ResourceTree m_tree;
};

// Makes a PE image's header sizes agree with the file as it lies on disk (SizeOfHeaders, the
// sections' virtual sizes, the last section's raw size and SizeOfImage). A program that is not
// PE carries no such sizes: a successful no-op. False when the file cannot be opened for
// reading and writing or a PE header is damaged.
bool FixPeImageSizes(const std::string& path);

}  // namespace media
