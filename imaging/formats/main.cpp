// lumbra-decode: decodes one picture, as a program of its own, and writes its pixels as a
// binary PNM, as djpeg does; for scripts and for timing a whole decode.
//
//   lumbra-decode [-outfile <file>] <picture>
//
// Without -outfile the PNM goes to standard output. The exit status is 0 on success, 1 when
// the picture could not be decoded or written, 2 for a wrong command line.
//
// This source builds two programs. lumbra-decode itself streams a JPEG into the output while it
// decodes, row by row, and links nothing but libjpeg: a whole decode then costs about what
// djpeg's does, without loading Qt or holding the picture in memory. Every other file (and a
// CMYK JPEG, which needs converting) it hands on, with the same command line, to
// lumbra-decode-any beside it (built with LUMBRA_DECODE_ANY), which decodes with the image
// library's registry of all formats into an 8-bit colour PPM.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef LUMBRA_DECODE_ANY
#include <memory>

#include "imaging/formats/QvImageLoader.h"
#include "imaging/image/QvImage.h"
#include "imaging/image/QvImageConvert.h"
#else
#include <climits>

#include "imaging/formats/JpegToPnm.h"
#endif

namespace {

constexpr char kProgram[] = "lumbra-decode";

struct CommandLine
{
    std::string output, input;
};

// False for a wrong command line, after the usage went to stderr.
bool ParseCommandLine(int argc, char** argv, CommandLine& line)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-outfile") == 0 && i + 1 < argc)
            line.output = argv[++i];
        else if (line.input.empty() && argv[i][0] != '-')
            line.input = argv[i];
        else
            line.input.clear(), i = argc;
    }
    if (!line.input.empty()) return true;
    std::fprintf(stderr, "usage: lumbra-decode [-outfile <file>] <picture>\n");
    return false;
}

int CannotWrite(const CommandLine& line, const std::string& reason)
{
    std::fprintf(stderr, "%s: cannot write %s: %s\n", kProgram,
                 line.output.empty() ? "the output" : line.output.c_str(), reason.c_str());
    return 1;
}

int CannotDecode(const CommandLine& line, const std::string& reason)
{
    std::fprintf(stderr, "%s: cannot decode %s%s%s\n", kProgram, line.input.c_str(),
                 reason.empty() ? "" : ": ", reason.c_str());
    return 1;
}

FILE* OpenOutput(const CommandLine& line)
{
    return line.output.empty() ? stdout : std::fopen(line.output.c_str(), "wb");
}

#ifdef LUMBRA_DECODE_ANY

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

int Decode(const CommandLine& line, char**)
{
    CqvImageLoader loader;
    std::unique_ptr<CqvImage> image = loader.Load(line.input);
    if (!image || !ConvertPixelFormat(&image, QV_PIXEL_COLOR8)) return CannotDecode(line, {});
    FILE* out = OpenOutput(line);
    if (!out || !WritePpm(*image, out)) return CannotWrite(line, std::strerror(errno));
    if (out != stdout && std::fclose(out) != 0) return CannotWrite(line, std::strerror(errno));
    return 0;
}

#else

// The decoder of every other format, beside this program, with the same command line; returns
// only when it could not be started.
int HandOn(const CommandLine& line, char** argv)
{
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return CannotDecode(line, std::strerror(errno));
    std::string path(self, size_t(length));
    path = path.substr(0, path.rfind('/') + 1) + "lumbra-decode-any";
    ::execv(path.c_str(), argv);
    return CannotDecode(line, path + ": " + std::strerror(errno));
}

bool IsJpeg(FILE* file)
{
    unsigned char sig[3] = {};
    const bool jpeg =
        std::fread(sig, 1, 3, file) == 3 && sig[0] == 0xFF && sig[1] == 0xD8 && sig[2] == 0xFF;
    std::rewind(file);
    return jpeg;
}

int Decode(const CommandLine& line, char** argv)
{
    FILE* in = std::fopen(line.input.c_str(), "rb");
    if (!in) return CannotDecode(line, std::strerror(errno));
    if (!IsJpeg(in)) {
        std::fclose(in);
        return HandOn(line, argv);
    }
    FILE* out = nullptr;
    std::string error;
    const JpegToPnmResult result = WriteJpegAsPnm(
        in,
        [&] {
            out = OpenOutput(line);
            return out;
        },
        error);
    std::fclose(in);
    if (result == JpegToPnmResult::NotHandled) return HandOn(line, argv);
    if (out && out != stdout && std::fclose(out) != 0 && result == JpegToPnmResult::Written) {
        error = std::strerror(errno);
        ::unlink(line.output.c_str());
        return CannotWrite(line, error);
    }
    if (result == JpegToPnmResult::Written) return 0;
    // A file left half written is no picture anyone should take for one.
    if (out && out != stdout) ::unlink(line.output.c_str());
    return CannotDecode(line, error);
}

#endif

}  // namespace

int main(int argc, char** argv)
{
    CommandLine line;
    if (!ParseCommandLine(argc, argv, line)) return 2;
    return Decode(line, argv);
}
