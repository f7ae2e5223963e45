// A web gallery of camera pictures (4000 x 3000 JPEGs with EXIF): thumbnails of 100 pixels and
// pictures of 800, with their index and picture pages, against vipsthumbnail making the same
// two sets of files (one call per size over all files) in the same run. Ours decodes each JPEG
// at the smallest DCT scale that still covers the wanted size, on up to four threads, as
// vipsthumbnail works on several.
//
//   GalleryBench            (500 pictures; LUMBRA_BENCH_GALLERY_COUNT=n for another count; the
//                            card is made once and kept in bench-cache/catalogue-<n> beside the
//                            build's bin folder)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchGoal.h"
#include "bench/BenchThumbnails.h"
#include "imaging/formats/QvImageLoader.h"
#include "main/publishing/WebGalleryGenerator.h"

namespace {

using Clock = std::chrono::steady_clock;

// vipsthumbnail at that size over all files in one process, into out; the seconds.
double RunVipsAtSize(const std::vector<std::string>& files, const std::string& out, int size)
{
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    std::vector<std::string> arguments = {"vipsthumbnail", "-s", std::to_string(size), "-o",
                                          out + "/%s.jpg"};
    arguments.insert(arguments.end(), files.begin(), files.end());
    const Clock::time_point start = Clock::now();
    bench::RunOrExit(std::move(arguments), "vipsthumbnail -s " + std::to_string(size));
    return bench::Seconds(Clock::now() - start);
}

}  // namespace

int main()
{
    const char* wanted = std::getenv("LUMBRA_BENCH_GALLERY_COUNT");
    const int count = wanted && *wanted ? std::atoi(wanted) : 500;
    if (count <= 0) return 2;
    const std::string base = bench::CacheFolder();
    const std::string work = base + "/gallery-work";
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work);
    bench::UsePrivateHome(work);

    const std::vector<std::string> files = bench::CachedCameraCard(base, count);
    bench::WarmUp(files);

    WebGallerySettings settings;
    settings.targetFolder = work + "/ours/";
    settings.thumbnailSize = 100;
    settings.pictureSize = 800;
    CUnattendedGalleryPrompts prompts;
    CWebGalleryGenerator generator(settings, files, prompts);
    const Clock::time_point start = Clock::now();
    const bool generated = generator.Generate(true, true, true, true);
    const double ours = bench::Seconds(Clock::now() - start);
    const CqvImageHeader picture = CqvImageLoader().ReadHeader(generator.GetImagePath(0, false));
    if (!generated || int(generator.Files().size()) != count || picture.width < 800) {
        std::fprintf(stderr, "the gallery was not made (%s), its first picture %d x %d\n",
                     generator.Error().c_str(), picture.width, picture.height);
        return 1;
    }

    const double thumbnails = RunVipsAtSize(files, work + "/vips-thumbs", 100);
    const double pictures = RunVipsAtSize(files, work + "/vips-pictures", 800);
    const double reference = thumbnails + pictures;

    std::printf("\na gallery of %d pictures of 4000 x 3000 (thumbnails 100, pictures 800):\n",
                count);
    std::printf("  gallery generator: %.2f s (%.1f ms per picture)\n", ours, ours * 1e3 / count);
    std::printf("  vipsthumbnail -s 100 and -s 800: %.2f s (%.2f + %.2f; %.1f ms per picture)\n",
                reference, thumbnails, pictures, reference * 1e3 / count);
    std::printf("  ratio %.2f (goal <= 1)\n", ours / reference);
    std::filesystem::remove_all(work);
    bench::Goals goals;
    goals.Check(ours <= reference, "the gallery generator slower than vipsthumbnail");
    return goals.ExitStatus();
}
