// Cataloguing a folder of camera pictures (12 MP JPEGs with EXIF thumbnails) the way the
// browser's thumbnail pass does it, against vipsthumbnail -s 256 over the same files in the same
// run: (1) from nothing, once with the EXIF thumbnails and once decoding every picture;
// (2) a second pass over an up-to-date catalogue, per picture.
//
//   CatalogueBench [files]      (default 1000; the pictures are made once and kept in
//                                bench-cache/catalogue-<files> beside the build's bin folder)
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchCard.h"
#include "framework/QvApp.h"
#include "main/catalogue/CatalogueAccess.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string ExecutableFolder()
{
    return std::filesystem::canonical("/proc/self/exe").parent_path().string();
}

// Every file of the tree, sorted.
std::vector<std::string> ListPictures(const std::string& folder)
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".JPG")
            files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// Reads every file once, so that both contenders start from a warm page cache.
void WarmUp(const std::vector<std::string>& files)
{
    std::vector<char> buffer(1 << 20);
    for (const std::string& file : files) {
        std::ifstream in(file, std::ios::binary);
        while (in.read(buffer.data(), std::streamsize(buffer.size()))) {
        }
    }
}

// vipsthumbnail -s 256 over all files in one process, writing its thumbnails into out.
double RunVips(const std::vector<std::string>& files, const std::string& out)
{
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    std::vector<std::string> arguments = {"vipsthumbnail", "-s", "256", "-o", out + "/%s.jpg"};
    arguments.insert(arguments.end(), files.begin(), files.end());
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const double seconds = bench::Seconds(Clock::now() - start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "vipsthumbnail failed (status %d)\n", status);
        std::exit(1);
    }
    return seconds;
}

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
    // The card maker keeps its paths short: work inside the cache folder with relative names.
    const std::string base = ExecutableFolder() + "/../bench-cache";
    std::filesystem::create_directories(base);
    std::filesystem::current_path(base);
    const std::string cache = "catalogue-" + std::to_string(count);
    const std::string work = std::filesystem::absolute("catalogue-work").string();
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work);
    bench::UsePrivateHome(work);

    if (!std::filesystem::exists(cache + "/complete")) {
        std::printf("making %d pictures of 4000 x 3000 in %s ...\n", count, cache.c_str());
        std::filesystem::remove_all(cache);
        const size_t bytes = bench::MakeCard(cache, count, 4000, 3000);
        std::ofstream(cache + "/complete") << bytes;
    }
    const std::vector<std::string> files = ListPictures(std::filesystem::absolute(cache).string());
    if (int(files.size()) != count) {
        std::fprintf(stderr, "expected %d pictures in %s\n", count, cache.c_str());
        return 1;
    }
    WarmUp(files);

    CqvApp app;
    app.SetAppName("lumbra");
    if (!app.InitApp("")) return 1;
    const std::string catalogue = work + "/lumbra.db";
    const double perVips = RunVips(files, work + "/vips") / count;

    struct Run
    {
        const char* what;
        bool exifThumbnails;
    };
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
    }
    std::filesystem::remove_all(work);
    return 0;
}
