// The picture search: a fast text or a list of criteria, over the catalogue, one folder tree or
// every fixed volume. It runs as a job of a worker (RunSearchJob): the matches and the counters
// reach the results receiver (the result window) in batches on its own thread, and the search
// polls the receiver's stop request and the job's cancel flag after every file and row.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "framework/Worker.h"
#include "main/catalogue/SearchCriteria.h"

class CThumbnailDatabase;
struct CThumbnailInfo;

// What a search reports to and asks of its result window.
class ISearchResults
{
public:
    virtual ~ISearchResults() = default;
    virtual void BeginSearch() = 0;
    // A match: a file path, or the catalogue key of a file on an offline volume.
    virtual void AddResult(const std::string& path) = 0;
    // n more files or catalogue rows were examined.
    virtual void AddExamined(int n) = 0;
    virtual void EndSearch() = 0;
    // The user asked to stop. Asked by the search's own thread: the answer is thread-safe.
    virtual bool IsStopRequested() const = 0;
};

// Where a search looks.
enum class SearchPlace
{
    Catalogue,    // every row of the catalogue
    Folder,       // the tree below a root folder (My Pictures, the current folder, a chosen one)
    FixedDrives,  // every mounted volume that is not removable, each walked from its mount point
};

class CImageSearch
{
public:
    CImageSearch() = default;
    virtual ~CImageSearch() = default;

    // What the search form sets before Run.
    bool m_bFastMode = true;
    std::string m_strFastText;
    bool m_bRecursive = true;
    bool m_bImagesOnly = false;
    std::vector<SearchCriterion> m_criteria;
    // The catalogue searched and asked for up-to-date rows (null: none; a catalogue search then
    // finds nothing and every file counts as not catalogued).
    CThumbnailDatabase* m_pDatabase = nullptr;

    // Runs one whole search on the calling thread: BeginSearch, the place, the remaining
    // examined count, EndSearch. root is the folder of SearchPlace::Folder.
    void Run(SearchPlace place, const std::string& root, ISearchResults& results);

    // The walk below root, breadth first: every candidate of a folder is tested before the next
    // folder is listed. True when it ended, false when stopped. Both counts by reference: the
    // examined count is pushed every `steps` files.
    virtual bool SearchFolder(const std::string& root, int& steps, int& examined);
    // Takes the first folder of the folder queue apart: its subfolders (when recursive) to the
    // folder queue, its picture files (and movies unless images only) to the file queue.
    virtual void ExpandFolder(std::deque<std::string>& files, std::deque<std::string>& folders);
    // Whether one file matches; a match goes to AddResult.
    virtual void TestFile(const std::string& path);
    virtual void AddResult(const std::string& path);

    // The mount points of the fixed volumes, in mount-point order: what the fixed-drives place
    // walks and the search form lists.
    static std::vector<std::string> FixedDriveRoots();
    // Test hook: replaces the list FixedDriveRoots gives (empty function: the real volumes).
    static void SetFixedDriveRootsForTest(std::function<std::vector<std::string>()> roots);

    // Test hook: counts the files the file pass opened for reading (header, EXIF or IPTC).
    int FilesOpenedForTest() const { return m_filesOpened; }

private:
    void SearchCatalogue(int& examined);
    bool TestCriteria(const std::string& path);
    // A picture, or a movie unless images only.
    bool IsCandidate(const std::string& path) const;
    // The catalogue pass: every catalogued criterion against the file's catalogue row.
    bool PassCatalogue(const std::string& path, const CThumbnailInfo& row) const;
    // The file pass: every criterion the row did not answer (all of them without a row).
    bool PassFile(const std::string& path, const CThumbnailInfo* row);
    // Whether a listed subfolder may be walked: no link to a folder (a link back up the tree
    // would never end), no folder seen before in this walk, and within the file system of the
    // walk's root when m_bSameVolumeOnly.
    bool MayEnterFolder(const std::string& folder);

    ISearchResults* m_results = nullptr;
    int m_filesOpened = 0;
    // The fixed-volumes search walks each mount point on its own, so a walk from one stays on
    // that volume (else "/" would walk every other volume again, and /proc).
    bool m_bSameVolumeOnly = false;
    uint64_t m_rootDevice = 0;
    bool m_hasRootDevice = false;
    // (device, inode) of every folder queued in the current walk.
    std::set<std::pair<uint64_t, uint64_t>> m_visitedFolders;
};

// Runs search inside a job whose receiver is results (a QObject, so that nothing reaches it once
// it is gone): the matches and examined counts go to results on the receiver's thread in
// batches, at most every kSearchBatchMs and at the end, followed by EndSearch. BeginSearch is the
// caller's, before it schedules the job. The search stops soon after the job is cancelled (then
// nothing more arrives) or results asks to stop (then what was found still arrives).
void RunSearchJob(CImageSearch& search, SearchPlace place, const std::string& root,
                  CWorker::CJobContext& context, ISearchResults& results);
inline constexpr int kSearchBatchMs = 100;

// The fast text as a LIKE pattern that matches it literally anywhere in a value: '%', '_' and
// the escape character '\' are escaped with '\' (the query uses "escape '\'").
std::string FastTextLikePattern(const std::string& text);
// The value of an IPTC date dataset (CCYYMMDD) as that day at midnight; invalid when the text is
// shorter than eight characters or no real date.
OleDate ParseIptcDate(const std::string& text);
