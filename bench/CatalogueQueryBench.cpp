// The catalogue with 100,000 rows: the fast search's query of one folder (under BeginExecSql,
// with IsUpToDate per row) against a LIKE scan of the same folder (the old pattern's cost), and
// the exact-prefix folder operations (offline contents, rename of a folder there and back).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/FileUtils.h"
#include "main/catalogue/CatalogueSql.h"
#include "main/catalogue/ThumbnailDatabase.h"

namespace {

constexpr int kFolders = 200;
constexpr int kPerFolder = 500;  // 100,000 rows

// Picture folders by day on the disk, and card folders under volume keys.
std::string FolderName(int folder)
{
    char name[96];
    if (folder % 4 == 3)
        std::snprintf(name, sizeof name, "3735928559:EOS_DIGITAL:/DCIM/%03d_CANON", 100 + folder);
    else
        std::snprintf(name, sizeof name, "/home/me/Pictures/%04d/%04d-%02d-%02d",
                      2001 + folder / 60, 2001 + folder / 60, 1 + folder / 5 % 12, 1 + folder % 28);
    return name;
}

struct Catalogue
{
    std::string folder;
    std::unique_ptr<CThumbnailDatabase> db;

    Catalogue() : folder(CreateTempFolder()), db(std::make_unique<CThumbnailDatabase>())
    {
        db->Open(folder + "/lumbra.db");
        std::vector<uint8_t> thumb(1600);  // a small JPEG thumbnail's size
        for (size_t i = 0; i < thumb.size(); ++i) thumb[i] = uint8_t(i * 37 + i / 7);
        CThumbnailInfo info;
        info.valid = true;
        info.format = "JPEG";
        info.width = 2272;
        info.height = 1704;
        info.capture = OleDate::FromParts(2004, 5, 6, 7, 8, 9);
        info.modification = info.capture;
        info.fnumber = "F2.8";
        db->SetAutoCommit(false);
        for (int f = 0; f < kFolders; ++f) {
            for (int i = 0; i < kPerFolder; ++i) {
                char name[32];
                std::snprintf(name, sizeof name, "/IMG_%04d.JPG", (f * kPerFolder + i) % 10000);
                db->AddFileData(FolderName(f) + name, 1500000 + i, thumb.data(), thumb.size(),
                                &info);
            }
        }
        db->SetAutoCommit(true);
    }
    ~Catalogue()
    {
        db.reset();
        (void)DeleteFolderTree(folder);
    }
};

Catalogue& Shared()
{
    static Catalogue catalogue;
    return catalogue;
}

int RunSearch(CThumbnailDatabase& db, const std::string& condition)
{
    int found = 0;
    db.BeginExecSql();
    CppSQLiteQuery query =
        db.Query("select name, size, modification from images where " + condition + ";");
    for (; !query.eof(); query.nextRow()) {
        const std::string name = query.fieldValue(0);
        if (db.IsUpToDate(name, query, 1, 2)) ++found;
    }
    query.finalize();
    db.EndExecSql();
    return found;
}

void BM_SearchFolderExactPrefix(benchmark::State& state)
{
    Catalogue& catalogue = Shared();
    int folder = 0;
    for (auto _ : state) {
        const std::string prefix = FolderName(folder++ % kFolders) + "/";
        benchmark::DoNotOptimize(RunSearch(*catalogue.db, catalogue_sql::PrefixCondition(prefix)));
    }
    state.counters["rows"] = double(catalogue.db->GetNumEntries());
}
BENCHMARK(BM_SearchFolderExactPrefix)->Unit(benchmark::kMillisecond);

// Reference: the LIKE pattern the folder operations used before (no index, every row tested).
void BM_SearchFolderLikeReference(benchmark::State& state)
{
    Catalogue& catalogue = Shared();
    int folder = 0;
    for (auto _ : state) {
        const std::string prefix = FolderName(folder++ % kFolders) + "/";
        benchmark::DoNotOptimize(
            RunSearch(*catalogue.db, SqlFormat("name LIKE '%q%%'", prefix.c_str())));
    }
}
BENCHMARK(BM_SearchFolderLikeReference)->Unit(benchmark::kMillisecond);

// The fast search's text query: name or comment containing a text, a scan of every row.
void BM_SearchFastText(benchmark::State& state)
{
    Catalogue& catalogue = Shared();
    for (auto _ : state)
        benchmark::DoNotOptimize(RunSearch(
            *catalogue.db,
            "name LIKE '%IMG\\_12%' ESCAPE '\\' or comment LIKE '%IMG\\_12%' ESCAPE '\\'"));
}
BENCHMARK(BM_SearchFastText)->Unit(benchmark::kMillisecond);

void BM_OfflineContentsOfFolder(benchmark::State& state)
{
    Catalogue& catalogue = Shared();
    for (auto _ : state) {
        std::set<std::string> names;
        catalogue.db->GetOfflineContents(FolderName(3), names);
        benchmark::DoNotOptimize(names.size());
    }
}
BENCHMARK(BM_OfflineContentsOfFolder)->Unit(benchmark::kMillisecond);

// One folder of 500 rows renamed and renamed back (two RenameDir calls, 1,000 row renames).
void BM_RenameDirThereAndBack(benchmark::State& state)
{
    Catalogue& catalogue = Shared();
    const std::string folder = FolderName(10);
    for (auto _ : state) {
        catalogue.db->RenameDir(folder, folder + " renamed");
        catalogue.db->RenameDir(folder + " renamed", folder);
    }
}
BENCHMARK(BM_RenameDirThereAndBack)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
