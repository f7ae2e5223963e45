// Cataloguing a folder of camera pictures (12 MP JPEGs with EXIF thumbnails) the way the
// browser's thumbnail pass does it, against vipsthumbnail -s 256 over the same files in the same
// run: (1) from nothing, once with the EXIF thumbnails and once decoding every picture;
// (2) a second pass over an up-to-date catalogue, per picture.
//
//   CatalogueBench [files]      (default 1000; the pictures are made once and kept in
//                                bench-cache/catalogue-<files> beside the build's bin folder)
#include <QImage>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchThumbnails.h"
#include "bench/BenchGoal.h"
#include "framework/QvApp.h"
#include "main/catalogue/CatalogueAccess.h"

namespace {

using Clock = std::chrono::steady_clock;

// One pass of CatalogueFile over the files in a batch; the seconds, and how many results
// were of the expected kind.
double RunCatalogue(const std::vector<std::string>& files, CatalogueFileResult expected,
                    int& matching)
{
    matching = 0;
    const Clock::time_point start = Clock::now();
    BeginCatalogueBatch();
    for (const std::string& file : files) {
        QImage thumbnail;
        CThumbnailInfo info;
        if (CatalogueFile(file, &thumbnail, &info) == expected && !thumbnail.isNull()) ++matching;
    }
    EndCatalogueBatch();
    return bench::Seconds(Clock::now() - start);
}

}  // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
    if (count <= 0) return 2;
    const std::string base = bench::CacheFolder();
    std::filesystem::current_path(base);
    const std::string work = std::filesystem::absolute("catalogue-work").string();
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work);
    bench::UsePrivateHome(work);

    const std::vector<std::string> files = bench::CachedCameraCard(base, count);
    bench::WarmUp(files);

    CqvApp app;
    app.SetAppName("lumbra");
    if (!app.InitApp("")) return 1;
    const std::string catalogue = work + "/lumbra.db";
    const double perVips = bench::RunVips(files, work + "/vips") / count;

    struct Run
    {
        const char* what;
        bool exifThumbnails;
    };
    bench::Goals goals;
    for (const Run run :
         {Run{"with EXIF thumbnails", true}, Run{"decoding every picture", false}}) {
        app.WriteProfileBool("Image Browser", "Use Exif Thumbnail", run.exifThumbnails);
        std::filesystem::remove(catalogue);
        CCatalogueImportHooks quiet;
        (void)OpenCatalogue(nullptr, &quiet, catalogue);
        int built = 0;
        const double first = RunCatalogue(files, CatalogueFileResult::Built, built) / count;
        int cached = 0;
        const double second =
            RunCatalogue(files, CatalogueFileResult::FromCatalogue, cached) / count;
        CloseCatalogue();
        std::printf("\n%d pictures 4000 x 3000, %s:\n", count, run.what);
        std::printf(
            "  (1) from nothing: %.2f ms per picture (%d built), vipsthumbnail -s 256: "
            "%.2f ms; ratio %.2f (goal <= 1)\n",
            first * 1e3, built, perVips * 1e3, first / perVips);
        std::printf(
            "  (2) up to date:   %.3f ms per picture (%d from the catalogue; goal < 1 ms)\n",
            second * 1e3, cached);
        goals.Check(first <= perVips, "cataloguing from nothing slower than vipsthumbnail");
        goals.Check(second < 1e-3, "an up-to-date picture takes 1 ms or more");
    }
    std::filesystem::remove_all(work);
    return goals.ExitStatus();
}
