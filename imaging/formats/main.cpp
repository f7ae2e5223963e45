// lumbra-decode: decodes one picture with the image library, as a program of its own, and writes
// its pixels as a binary PPM, as djpeg does; for scripts and for timing a whole decode.
//
//   lumbra-decode [-outfile <file>] <picture>
//
// Without -outfile the PPM goes to standard output. The exit status is 0 on success, 1 when
// the picture could not be decoded or written, 2 for a wrong command line.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/formats/QvImageLoader.h"
#include "imaging/image/QvImage.h"
#include "imaging/image/QvImageConvert.h"

namespace {

// The picture as 8-bit colour rows of red, green and blue after a PPM header.
bool WritePpm(const CqvImage& image, FILE* out)
{
    if (std::fprintf(out, "P6\n%d %d\n255\n", image.width, image.height) < 0) return false;
    std::vector<unsigned char> row(static_cast<size_t>(image.width) * 3);
    for (int y = 0; y < image.height; ++y) {
        const unsigned char* in = image.Row(y);
        // Our pixels are blue, green, red.
        for (int x = 0; x < image.width; ++x) {
            row[size_t(x) * 3] = in[x * 3 + 2];
            row[size_t(x) * 3 + 1] = in[x * 3 + 1];
            row[size_t(x) * 3 + 2] = in[x * 3];
        }
        if (std::fwrite(row.data(), 1, row.size(), out) != row.size()) return false;
    }
    return std::fflush(out) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string output, input;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-outfile") == 0 && i + 1 < argc)
            output = argv[++i];
        else if (input.empty() && argv[i][0] != '-')
            input = argv[i];
        else
            input.clear(), i = argc;
    }
    if (input.empty()) {
        std::fprintf(stderr, "usage: lumbra-decode [-outfile <file>] <picture>\n");
        return 2;
    }
    CqvImageLoader loader;
    std::unique_ptr<CqvImage> image = loader.Load(input);
    if (!image || !ConvertPixelFormat(&image, QV_PIXEL_COLOR8)) {
        std::fprintf(stderr, "lumbra-decode: cannot decode %s\n", input.c_str());
        return 1;
    }
    FILE* out = output.empty() ? stdout : std::fopen(output.c_str(), "wb");
    if (!out || !WritePpm(*image, out)) {
        std::fprintf(stderr, "lumbra-decode: cannot write %s: %s\n",
                     output.empty() ? "the output" : output.c_str(), std::strerror(errno));
        return 1;
    }
    if (out != stdout && std::fclose(out) != 0) return 1;
    return 0;
}
