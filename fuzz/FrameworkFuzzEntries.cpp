/*
 * Runs one temporary file through two readers in turn: the compound-file reader, whose streams are
 * read at both ends, then the thumbnail archive, whose entries are looked up, extracted and
 * fetched as data. Results are not compared, so a run fails only when a reader does.
 */
#include "fuzz/FrameworkFuzzEntries.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "framework/CompoundFile.h"
#include "framework/QvArchiveFile.h"
#include "testsupport/BytesAsFile.h"

int FuzzCompoundFile(const uint8_t* data, size_t size)
{
    testsupport::WithBytesAsFile(data, size, ".db", [](const std::string& path) {
        CCompoundFile file;
        if (file.Open(path) == CompoundFileError::None) {
            for (const std::string& name : file.StreamNames()) {
                CCompoundStream stream;
                if (file.OpenStream(name, stream) != CompoundFileError::None) continue;
                // The size is checked against the file; a bounded read still covers the
                // sector walk of the beginning and the end.
                std::vector<uint8_t> bytes(size_t(std::min<uint64_t>(stream.size, 1 << 20)));
                (void)file.ReadStream(stream, 0, bytes);
                (void)file.ReadStream(stream, stream.size - bytes.size(), bytes);
            }
        }

        // Tried even when the compound file did not open, so the archive meets such files too.
        CqvArchiveFile archive("lumbra archive 1.0");
        if (!archive.Open(path)) return;
        (void)archive.ForceOpen();
        std::set<std::string> names;
        archive.GetEntryNames(names);
        for (const std::string& name : names) {
            archive.FindEntry(name);
            const std::string extracted = archive.GetFile(name);
            // Extraction leaves a file behind; without the removal, repeated runs would fill the
            // disk.
            if (!extracted.empty()) std::remove(extracted.c_str());
            archive.GetData(name);
        }
        archive.Close();
    });
    return 0;
}
