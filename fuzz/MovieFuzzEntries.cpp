/*
 * Runs the movie code on files in a scratch folder that lives for one run. One entry opens the
 * bytes as a movie and copies two ranges of its frames; the other stores them as a thumbnail
 * companion, loads it and then writes a new picture. Aborts mark broken promises, such as a failed
 * copy that leaves a file behind.
 */
#include "fuzz/MovieFuzzEntries.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "framework/FileUtils.h"
#include "main/core/FileThumbnails.h"
#include "playback/VideoInfo.h"
#include "main/media/MovieThumbnail.h"
#include "main/media/QuickTime.h"

namespace {

// A private folder for one run's files, removed with everything in it at the end.
class ScratchFolder
{
public:
    ScratchFolder() : m_path(CreateTempFolder()) {}
    ~ScratchFolder()
    {
        if (!m_path.empty()) (void)DeleteFolderTree(m_path);
    }
    // Call only when IsValid: with an empty folder path the file would land in the root directory.
    std::string Write(const std::string& name, const uint8_t* data, size_t size) const
    {
        const std::string path = m_path + "/" + name;
        // The stream is a temporary, so it is flushed and closed before the path is returned to a
        // reader.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        return path;
    }
    bool IsValid() const { return !m_path.empty(); }
    std::string Path(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

}  // namespace

int FuzzMovieRange(const uint8_t* data, size_t size)
{
    // Declared before the movie object so that it is destroyed after it, when the files are no
    // longer in use.
    const ScratchFolder folder;
    if (!folder.IsValid()) return 0;
    const std::string movie = folder.Write("input.mov", data, size);
    CQuickTime quickTime;
    if (!quickTime.Open(movie)) return 0;
    const int frames = quickTime.CountFrames();
    if (frames <= 0) std::abort();
    struct Part
    {
        const char* name;
        int64_t first, last;
    };
    // The ranges overlap for odd counts and are never empty: 5 frames give 0 to 3 and 2 to 5, 1
    // frame gives 0 to 1 twice.
    for (const Part& part :
         {Part{"first.mov", 0, (frames + 1) / 2}, Part{"second.avi", frames / 2, frames}}) {
        quickTime.SetSelection(part.first, part.last);
        const std::string target = folder.Path(part.name);
        const CopyOutcome outcome = quickTime.SaveSelection(target);
        // Only a complete copy is left, and it reads as a movie again.
        if (outcome != CopyOutcome::Done && FileExists(target)) std::abort();
        if (outcome == CopyOutcome::Done) (void)CQuickTime::CountFramesInFile(target);
    }
    return 0;
}

int FuzzMovieThumbnail(const uint8_t* data, size_t size)
{
    const ScratchFolder folder;
    if (!folder.IsValid()) return 0;
    // The movie itself is not written; only its companion exists.
    const std::string movie = folder.Path("MVI_0001.AVI");
    (void)folder.Write("MVI_0001.THM", data, size);
    if (MovieThumbnailPath(movie) != folder.Path("MVI_0001.THM")) std::abort();
    (void)LoadThumbnail(movie, 160, true, 0);
    // Stored last, so that the load above still sees the input bytes.
    CqvImageColor8 picture(64, 48);
    (void)StoreMovieThumbnail(movie, picture);
    return 0;
}
