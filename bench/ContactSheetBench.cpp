// Contact sheets of camera pictures (4000 x 3000 JPEGs with EXIF), 6 rows of 4 per page of
// 1536 x 2048 with file-name captions, header and footer, written as JPEG files; against
// ImageMagick's montage making the same grid of labelled cells from the same pictures in the
// same run. Both decode at a reduced scale: ours through the JPEG decoder's DCT scaling, montage
// through its jpeg:size hint.
//
//   ContactSheetBench       (500 pictures; LUMBRA_BENCH_SHEET_COUNT=n for another count; the
//                            card is made once and kept in bench-cache/catalogue-<n> beside the
//                            build's bin folder)
#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchGoal.h"
#include "bench/BenchThumbnails.h"
#include "main/printing/ContactSheet.h"
#include "main/printing/ContactSheetFiles.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPageWidth = 1536;
constexpr int kPageHeight = 2048;
constexpr int kColumns = 4;
constexpr int kRows = 6;

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    const char* wanted = std::getenv("LUMBRA_BENCH_SHEET_COUNT");
    const int count = wanted && *wanted ? std::atoi(wanted) : 500;
    if (count <= 0) return 2;
    const std::string base = bench::CacheFolder();
    const std::string work = base + "/contact-sheet-work";
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work + "/ours");
    std::filesystem::create_directories(work + "/montage");
    bench::UsePrivateHome(work);

    const std::vector<std::string> files = bench::CachedCameraCard(base, count);
    bench::WarmUp(files);

    CContactSheetOptions options;  // file-name captions, folder header, page footer
    ContactSheetJob job;
    job.paths = files;
    job.folder = std::filesystem::path(files.front()).parent_path().string();
    job.pageWidth = kPageWidth;
    job.pageHeight = kPageHeight;
    job.columns = kColumns;
    job.rows = kRows;
    ContactSheetOutput output;
    output.folder = work + "/ours";
    CContactSheetFileWriter writer(output, {});
    const Clock::time_point start = Clock::now();
    const bool rendered = options.RenderPages(job, writer);
    const double ours = bench::Seconds(Clock::now() - start);
    std::printf("contact-sheet renderer: %.2f s\n", ours);
    const int pages = CContactSheetOptions::PageCount(count, kRows, kColumns);
    if (!rendered || int(writer.Written().size()) != pages) {
        std::fprintf(stderr, "the sheets were not written (%s): %zu of %d pages\n",
                     writer.Error().c_str(), writer.Written().size(), pages);
        return 1;
    }

    // The same cells for montage: the picture part of each cell, the gaps around it, a label.
    QFont font;
    const int line = options.MeasureLineHeight(job, font);
    const ContactSheetGeometry g = options.ComputeGeometry(job, line);
    const int pictureHeight = g.cellHeight - line - line / 2;
    const std::string cell = std::to_string(g.cellWidth) + "x" + std::to_string(pictureHeight);
    // montage holds every picture of a run in memory, so it makes one page per run, as one
    // would for hundreds of pictures.
    const int perPage = kColumns * kRows;
    const Clock::time_point referenceStart = Clock::now();
    for (int page = 0; page < pages; ++page) {
        std::vector<std::string> montage = {"montage", "-define",
                                            "jpeg:size=" + std::to_string(g.cellWidth * 2) + "x" +
                                                std::to_string(pictureHeight * 2)};
        const auto first = files.begin() + page * perPage;
        montage.insert(montage.end(), first,
                       first + std::min<ptrdiff_t>(perPage, files.end() - first));
        char name[64];
        std::snprintf(name, sizeof name, "/montage/sheet_%03d.jpg", page + 1);
        for (const std::string& word :
             {std::string("-tile"), std::to_string(kColumns) + "x" + std::to_string(kRows),
              std::string("-geometry"),
              cell + "+" + std::to_string(g.hGap / 2) + "+" + std::to_string(g.vGap / 2),
              std::string("-label"), std::string("%f"), std::string("-pointsize"),
              std::string("11"), std::string("-quality"), std::string("85"), work + name})
            montage.push_back(word);
        bench::RunOrExit(montage, "montage");
    }
    const double reference = bench::Seconds(Clock::now() - referenceStart);

    std::printf(
        "\ncontact sheets of %d pictures of 4000 x 3000, %d x %d per page (%d pages of "
        "%d x %d, captions on):\n",
        count, kColumns, kRows, pages, kPageWidth, kPageHeight);
    std::printf("  contact-sheet renderer: %.2f s (%.1f ms per picture)\n", ours,
                ours * 1e3 / count);
    std::printf("  montage (cells of %s): %.2f s (%.1f ms per picture)\n", cell.c_str(), reference,
                reference * 1e3 / count);
    std::printf("  ratio %.2f (goal <= 1)\n", ours / reference);
    std::filesystem::remove_all(work);
    bench::Goals goals;
    goals.Check(ours <= reference, "the contact-sheet renderer slower than montage");
    return goals.ExitStatus();
}
