// The picture search on realistic input:
// - BM_CatalogueFirstScreen / BM_CatalogueWholeSearch: a catalogue of 100,000 rows searched for
//   a date range (answered by the rows) and a camera model (not catalogued, so read from each
//   file in range); the time until the first screen of 40 results has arrived, and the whole
//   search (BM_CatalogueFirstScreenAfterOtherModels: a range that begins with days of other
//   models, so that the first screen waits for 1,750 files to be read). The rows name 100,000 real
//   files: 400 distinct small camera-like JPEG pictures (EXIF Make, Model and DateTimeOriginal
//   written by exiftool, one picture every 21 days from 2001 on, eight models in turn), each
//   hard-linked 250 times into a folder of its day.
// - BM_OpenAddsSearchIndexes: the first open of that catalogue as an older version left it,
//   without the search indexes, which Open then builds.
// - BM_FolderWalk against BM_ExiftoolReference: 10,000 real small JPEG pictures in 40 day
//   folders searched for one camera model by the folder walk, and by
//   exiftool -fast -if '$Model eq "..."' -filename -r over the same folder (with -T, one
//   line per match).
// The pictures and the catalogue are made once into bench-cache/ beside the build's bin folder.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchPhoto.h"
#include "bench/BenchThumbnails.h"
#include "main/catalogue/CatalogueDates.h"
#include "main/catalogue/SearchCriteria.h"
#include "main/catalogue/SearchEngine.h"
#include "main/catalogue/ThumbnailDatabase.h"

namespace fs = std::filesystem;

namespace {

constexpr int kDistinct = 400;
constexpr int kLinksEach = 250;  // 100,000 catalogue rows
constexpr int kWalkFolders = 40;
constexpr int kWalkPerFolder = 250;  // 10,000 files
constexpr int kFirstScreen = 40;
const char* const kModels[] = {"Canon EOS 5D", "NIKON D70",     "E775",     "DMC-FZ8",
                               "DSC-W55",      "FinePix S5600", "C-5060WZ", "EX-Z750"};
const char* const kMakes[] = {"Canon", "NIKON",    "NIKON",   "Panasonic",
                              "SONY",  "FUJIFILM", "OLYMPUS", "CASIO"};
const char* const kSearchedModel = "Canon EOS 5D";

// The day of distinct picture i: every 21 days from 2001-01-01.
std::tm DayOf(int i)
{
    std::tm day{};
    day.tm_year = 101;
    day.tm_mon = 0;
    day.tm_mday = 1 + i * 21;
    day.tm_hour = 12;
    day.tm_isdst = -1;
    std::mktime(&day);  // normalises the day of month
    return day;
}

std::string Format(const std::tm& day, const char* format)
{
    char text[64];
    std::strftime(text, sizeof text, format, &day);
    return text;
}

// Runs exiftool with an argument file (one process for the whole batch).
bool RunExiftoolBatch(const std::string& argFile)
{
    const pid_t pid = fork();
    if (pid == 0) {
        execlp("exiftool", "exiftool", "-q", "-q", "-@", argFile.c_str(), (char*)nullptr);
        _exit(127);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

void Fail(const std::string& what)
{
    std::fprintf(stderr, "%s\n", what.c_str());
    std::exit(1);
}

// cache/search-catalogue: the 400 pictures, their 100,000 links and the catalogue over them.
struct CatalogueSet
{
    std::string folder;
    std::unique_ptr<CThumbnailDatabase> db;
};

CatalogueSet& SharedCatalogue()
{
    static CatalogueSet set = [] {
        CatalogueSet s;
        s.folder = bench::CacheFolder() + "/search-catalogue";
        const std::string done = s.folder + "/complete";
        if (!fs::exists(done)) {
            std::printf("making %d pictures, %d links and their catalogue in %s ...\n", kDistinct,
                        kDistinct * kLinksEach, s.folder.c_str());
            fs::remove_all(s.folder);
            fs::create_directories(s.folder + "/distinct");
            const std::string picture = bench::EncodeScene(320, 240, 90);
            const std::string thumbnail = bench::EncodeScene(160, 120, 90);
            std::ofstream args(s.folder + "/exiftool.args");
            for (int i = 0; i < kDistinct; ++i) {
                const std::string file = s.folder + "/distinct/" + std::to_string(i) + ".jpg";
                WriteBytes(file, picture);
                args << "-q\n-q\n-overwrite_original\n-Make=" << kMakes[i % 8]
                     << "\n-Model=" << kModels[i % 8]
                     << "\n-DateTimeOriginal=" << Format(DayOf(i), "%Y:%m:%d %H:%M:%S") << "\n"
                     << file << "\n-execute\n";
            }
            args.close();
            if (!RunExiftoolBatch(s.folder + "/exiftool.args")) Fail("exiftool failed");

            CThumbnailDatabase db;
            db.Open(s.folder + "/lumbra.db");
            db.SetAutoCommit(false);
            for (int i = 0; i < kDistinct; ++i) {
                const std::tm day = DayOf(i);
                const std::string target = s.folder + "/distinct/" + std::to_string(i) + ".jpg";
                const std::string dayFolder = s.folder + Format(day, "/%Y/%Y-%m-%d");
                fs::create_directories(dayFolder);
                struct stat st;
                if (::stat(target.c_str(), &st) != 0) Fail("missing " + target);
                CThumbnailInfo info;
                info.valid = true;
                info.format = "JPEG";
                info.width = 320;
                info.height = 240;
                info.creation = info.modification =
                    ParseCatalogueDate(FormatCatalogueFileTime(st.st_mtime));
                info.capture =
                    OleDate::FromParts(day.tm_year + 1900, day.tm_mon + 1, day.tm_mday, 12, 0, 0);
                info.fnumber = "f5.6";
                info.expotime = "1/125";
                info.iso = "100";
                for (int k = 0; k < kLinksEach; ++k) {
                    char name[32];
                    std::snprintf(name, sizeof name, "/IMG_%04d.JPG", (i * kLinksEach + k) % 10000);
                    const std::string link = dayFolder + name;
                    if (::link(target.c_str(), link.c_str()) != 0) Fail("cannot link " + link);
                    db.AddFileData(link, st.st_size,
                                   reinterpret_cast<const uint8_t*>(thumbnail.data()),
                                   thumbnail.size(), &info);
                }
            }
            db.SetAutoCommit(true);
            db.Close();
            WriteBytes(done, "");
        }
        s.db = std::make_unique<CThumbnailDatabase>();
        s.db->Open(s.folder + "/lumbra.db");
        if (s.db->GetNumEntries() != kDistinct * kLinksEach) Fail("incomplete catalogue");
        return s;
    }();
    return set;
}

// cache/search-walk: 10,000 pictures in 40 day folders, each folder one camera.
std::string SharedWalkFolder()
{
    static const std::string folder = [] {
        const std::string root = bench::CacheFolder() + "/search-walk";
        const std::string done = root + "/complete";
        if (!fs::exists(done)) {
            std::printf("making %d pictures in %s ...\n", kWalkFolders * kWalkPerFolder,
                        root.c_str());
            fs::remove_all(root);
            const std::string picture = bench::EncodeScene(320, 240, 90);
            std::ofstream args(root + ".args");
            for (int f = 0; f < kWalkFolders; ++f) {
                const std::tm day = DayOf(f * 10);
                const std::string dayFolder = root + "/pictures" + Format(day, "/%Y-%m-%d");
                fs::create_directories(dayFolder);
                for (int i = 0; i < kWalkPerFolder; ++i) {
                    char name[32];
                    std::snprintf(name, sizeof name, "/IMG_%04d.JPG", f * kWalkPerFolder + i);
                    WriteBytes(dayFolder + name, picture);
                }
                args << "-q\n-q\n-overwrite_original\n-Make=" << kMakes[f % 8]
                     << "\n-Model=" << kModels[f % 8]
                     << "\n-DateTimeOriginal=" << Format(day, "%Y:%m:%d %H:%M:%S") << "\n"
                     << dayFolder << "\n-execute\n";
            }
            args.close();
            if (!RunExiftoolBatch(root + ".args")) Fail("exiftool failed");
            WriteBytes(done, "");
        }
        return root + "/pictures";
    }();
    return folder;
}

// Stops the search once limit results have arrived (0: never).
class BenchResults : public ISearchResults
{
public:
    explicit BenchResults(int limit) : m_limit(limit) {}
    void BeginSearch() override {}
    void AddResult(const std::string&) override { ++results; }
    void AddExamined(int n) override { examined += n; }
    void EndSearch() override {}
    bool IsStopRequested() const override { return m_limit > 0 && results >= m_limit; }

    int results = 0;
    int examined = 0;

private:
    int m_limit;
};

SearchCriterion Row(int field)
{
    for (const SearchCriterion& c : GetSearchCriteriaTable())
        if (c.field == field) return c;
    Fail("no criterion " + std::to_string(field));
    return {};
}

// Pictures taken from the day of distinct picture `from` to the end of 2013 by the searched
// model. From 2012 on (picture 192, a day of the searched model) the first row in date order
// matches; from picture 193 on the rows of the seven other models' days come first (1,750
// files read before the first match).
std::vector<SearchCriterion> DateAndModel(int from = -1)
{
    SearchCriterion date = Row(18);
    date.op = 2;
    date.date1 = OleDate::FromParts(2012, 1, 1);
    if (from >= 0) {
        const std::tm day = DayOf(from);
        date.date1 = OleDate::FromParts(day.tm_year + 1900, day.tm_mon + 1, day.tm_mday);
    }
    date.date2 = OleDate::FromParts(2013, 12, 31);
    SearchCriterion model = Row(10);
    model.op = 2;
    model.text = kSearchedModel;
    return {date, model};
}

void CatalogueSearch(benchmark::State& state, int limit, int from = -1)
{
    CatalogueSet& set = SharedCatalogue();
    CImageSearch search;
    search.m_bFastMode = false;
    search.m_criteria = DateAndModel(from);
    search.m_pDatabase = set.db.get();
    int results = 0, examined = 0, opened = 0;
    for (auto _ : state) {
        BenchResults receiver(limit);
        search.Run(SearchPlace::Catalogue, "", receiver);
        results = receiver.results;
        examined = receiver.examined;
        opened = search.FilesOpenedForTest();
    }
    state.counters["results"] = results;
    state.counters["rows_examined"] = examined;
    state.counters["files_opened"] = opened;
}

void BM_CatalogueFirstScreen(benchmark::State& state) { CatalogueSearch(state, kFirstScreen); }
BENCHMARK(BM_CatalogueFirstScreen)->Unit(benchmark::kMillisecond);

void BM_CatalogueFirstScreenAfterOtherModels(benchmark::State& state)
{
    CatalogueSearch(state, kFirstScreen, 193);
}
BENCHMARK(BM_CatalogueFirstScreenAfterOtherModels)->Unit(benchmark::kMillisecond);

void BM_CatalogueWholeSearch(benchmark::State& state) { CatalogueSearch(state, 0); }
BENCHMARK(BM_CatalogueWholeSearch)->Unit(benchmark::kMillisecond);

// The first open of a catalogue made before the search indexes: Open builds them (four indexes,
// each one pass over the 100,000 rows; the file is in the page cache from the searches before).
void BM_OpenAddsSearchIndexes(benchmark::State& state)
{
    const std::string file = SharedCatalogue().folder + "/lumbra.db";
    for (auto _ : state) {
        state.PauseTiming();
        {
            CThumbnailDatabase older;
            older.Open(file);
            for (const char* index : {"im_idx2", "im_idx3", "im_idx4", "im_idx5"})
                older.execDML(SqlFormat("drop index if exists %s;", index));
            older.Close();
        }
        state.ResumeTiming();
        CThumbnailDatabase db;
        db.Open(file);
        state.PauseTiming();
        if (db.GetNumEntries() != kDistinct * kLinksEach) Fail("catalogue changed");
        db.Close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenAddsSearchIndexes)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FolderWalk(benchmark::State& state)
{
    const std::string folder = SharedWalkFolder();
    CImageSearch search;
    search.m_bFastMode = false;
    SearchCriterion model = Row(10);
    model.op = 2;
    model.text = kSearchedModel;
    search.m_criteria = {model};
    int results = 0, examined = 0;
    for (auto _ : state) {
        BenchResults receiver(0);
        search.Run(SearchPlace::Folder, folder, receiver);
        results = receiver.results;
        examined = receiver.examined;
    }
    state.counters["results"] = results;
    state.counters["files_examined"] = examined;
}
BENCHMARK(BM_FolderWalk)->Unit(benchmark::kMillisecond);

void BM_ExiftoolReference(benchmark::State& state)
{
    const std::string folder = SharedWalkFolder();
    const std::string condition = std::string("$Model eq \"") + kSearchedModel + "\"";
    int results = 0;
    for (auto _ : state) {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) Fail("pipe");
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(pipeFds[1], 1);
            close(pipeFds[0]);
            close(pipeFds[1]);
            execlp("exiftool", "exiftool", "-q", "-fast", "-if", condition.c_str(), "-T",
                   "-filename", "-r", folder.c_str(), (char*)nullptr);
            _exit(127);
        }
        close(pipeFds[1]);
        results = 0;
        char buffer[65536];
        ssize_t n;
        while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
            for (ssize_t i = 0; i < n; ++i) results += buffer[i] == '\n';
        close(pipeFds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
    }
    state.counters["results"] = results;
}
BENCHMARK(BM_ExiftoolReference)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
