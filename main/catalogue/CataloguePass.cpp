#include "main/catalogue/CataloguePass.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "main/catalogue/CatalogueAccess.h"
#include "main/catalogue/CatalogueOptions.h"
#include "main/core/FileHelpers.h"

namespace {

// The folder's files the way the browser lists them: "Image Browser"/"Show What" keeps only
// pictures (0), pictures and movies (1, the default) or every file (2).
void ListCatalogueFiles(const std::string& folder, std::deque<std::string>& queue)
{
    const int32_t showWhat = ReadOption(CatalogueOptions::kShowWhat);
    std::vector<std::string> files;
    ListFiles(folder, files, false, "*.*");
    for (const std::string& file : files)
        if (showWhat == CatalogueOptions::ShowAllFiles || IsImageFile(file) ||
            (showWhat == CatalogueOptions::ShowPicturesAndMovies && IsVideoFile(file)))
            queue.push_back(file);
}

// The catalogue's bulk bracket for the length of a pass, closed however the pass ends.
class CCatalogueBatch
{
public:
    CCatalogueBatch() { BeginCatalogueBatch(); }
    ~CCatalogueBatch()
    {
        if (m_open) (void)EndCatalogueBatch();  // a pass left early keeps what reached the file
    }
    CCatalogueBatch(const CCatalogueBatch&) = delete;
    CCatalogueBatch& operator=(const CCatalogueBatch&) = delete;

    // Commits the work so far and goes on in a new bracket.
    void Commit()
    {
        (void)EndCatalogueBatch();  // what it lost is counted through the lost writes
        BeginCatalogueBatch();
    }
    // Commits the work and closes the bracket.
    void End()
    {
        m_open = false;
        (void)EndCatalogueBatch();
    }

private:
    bool m_open = true;
};

// The pictures of a pass: those whose rows are committed, and those written since the last
// commit, which a lost transaction (a full disk undoes it whole) takes back.
class CPassCount
{
public:
    CPassCount() : m_lostSeen(GetCatalogue().GetLostWrites()) {}

    void Add(CatalogueFileResult result)
    {
        Settle();
        // Only a picture whose row is in the catalogue counts: one that is no picture, or
        // whose row could not be written, does not.
        if (result == CatalogueFileResult::FromCatalogue) ++m_committed;
        if (result == CatalogueFileResult::Built) ++m_pending;
    }
    // After a commit: what survived it is committed.
    void Committed()
    {
        Settle();
        m_committed += m_pending;
        m_pending = 0;
    }
    int Total() const { return m_committed + m_pending; }

private:
    void Settle()
    {
        const int64_t lost = GetCatalogue().GetLostWrites() - m_lostSeen;
        m_lostSeen += lost;
        m_pending = int(std::max<int64_t>(0, m_pending - lost));
    }

    int64_t m_lostSeen;
    int m_committed = 0;
    int m_pending = 0;
};

}  // namespace

int RunCataloguePass(const std::string& root, ICataloguePassProgress& progress)
{
    std::deque<std::string> folders = {root};
    std::deque<std::string> files;
    // Files handled, which sets the pace of previews and commits.
    int handled = 0;
    CPassCount count;
    std::optional<CCatalogueBatch> batch(std::in_place);
    while (!progress.IsCancelled()) {
        if (!files.empty()) {
            const std::string file = files.front();
            files.pop_front();
            // Every fifth picture is shown, which keeps the pass fast; the thumbnail is the one
            // the catalogue now holds for it.
            QImage thumbnail;
            const bool show = handled % 5 == 0;
            count.Add(CatalogueFile(file, show ? &thumbnail : nullptr, nullptr));
            // One commit per hundred pictures rather than one per picture.
            if (handled % 100 == 0) {
                batch->Commit();
                count.Committed();
            }
            ++handled;
            progress.ShowFile(file, thumbnail, count.Total());
        } else if (folders.empty()) {
            break;
        } else {
            std::string folder = folders.front();
            folders.pop_front();
            if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
            progress.ShowFolder(folder);
            std::vector<std::string> subfolders;
            ListSubfolders(folder, subfolders, false);
            folders.insert(folders.end(), subfolders.begin(), subfolders.end());
            ListCatalogueFiles(folder, files);
        }
    }
    // The bracket's end commits what the pass did.
    batch->End();
    count.Committed();
    return count.Total();
}
