// Builders and readers for the lossless JPEG tests: test-made JPEGs of any size and sampling,
// decoded pixels and raw coefficients through libjpeg, and runs of Debian's jpegtran.
#pragma once

#include <jpeglib.h>

#include <QProcess>
#include <QStringList>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/FileUtils.h"
#include "imaging/formats/JpegErrorTrap.h"
#include "platform/ByteReader.h"
#include "testsupport/TestEnvironment.h"

namespace jpegtest {

using Bytes = std::vector<uint8_t>;

enum class Sampling
{
    Grey,
    S444,
    S422,
    S420,
};

inline const char* SamplingName(Sampling s)
{
    switch (s) {
        case Sampling::Grey:
            return "grey";
        case Sampling::S444:
            return "444";
        case Sampling::S422:
            return "422";
        default:
            return "420";
    }
}

// A codec with its error trap, kept outside the function that calls setjmp so that nothing with
// a destructor lives in that function's frame; the codec is released whichever way it ends.
struct CompressSession
{
    JpegErrorTrap trap{};
    jpeg_compress_struct c{};
    unsigned char* out = nullptr;
    unsigned long size = 0;
    bool created = false;
    bool finished = false;
    ~CompressSession()
    {
        if (created) jpeg_destroy_compress(&c);
        // libjpeg hands the grown buffer back only when the compression finishes; after a
        // failure `out` may name a buffer it has already freed, so it is left alone then.
        if (finished) free(out);
    }
};

struct DecompressSession
{
    JpegErrorTrap trap{};
    jpeg_decompress_struct d{};
    bool created = false;
    ~DecompressSession()
    {
        if (created) jpeg_destroy_decompress(&d);
    }
};

inline bool Compress(CompressSession& s, int w, int h, Sampling sampling, int quality,
                     const std::vector<std::pair<int, Bytes>>& markers,
                     const std::vector<uint8_t>& pixels)
{
    jpeg_compress_struct& c = s.c;
    c.err = InstallJpegErrorTrap(s.trap);
    if (setjmp(s.trap.jump)) return false;
    const bool grey = sampling == Sampling::Grey;
    const int n = grey ? 1 : 3;
    s.created = true;
    jpeg_create_compress(&c);
    jpeg_mem_dest(&c, &s.out, &s.size);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = n;
    c.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    if (!grey) {
        c.comp_info[0].h_samp_factor = sampling == Sampling::S444 ? 1 : 2;
        c.comp_info[0].v_samp_factor = sampling == Sampling::S420 ? 2 : 1;
    }
    // An EXIF block given first must stay first, as cameras write it.
    if (!markers.empty() && markers.front().first == JPEG_APP0 + 1) c.write_JFIF_header = FALSE;
    jpeg_start_compress(&c, TRUE);
    for (const auto& [marker, data] : markers)
        jpeg_write_marker(&c, marker, data.data(), unsigned(data.size()));
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data()) + size_t(c.next_scanline) * w * n;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    s.finished = true;
    return true;
}

// A picture with detail in every block (so that a misplaced or mis-signed block shows), encoded
// with the given sampling and quality; markers are written right after the header.
inline Bytes Encode(int w, int h, Sampling sampling, int quality,
                    const std::vector<std::pair<int, Bytes>>& markers = {}, int seed = 0)
{
    const bool grey = sampling == Sampling::Grey;
    const int n = grey ? 1 : 3;
    std::vector<uint8_t> pixels(size_t(w) * h * n);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < n; ++k)
                pixels[(size_t(y) * w + x) * n + k] =
                    uint8_t((x * (7 + k) + y * (3 + 2 * k) + (x * y + seed) % (11 + k) * 9) & 255);

    CompressSession session;
    if (!Compress(session, w, h, sampling, quality, markers, pixels)) return {};
    return Bytes(session.out, session.out + session.size);
}

struct Decoded
{
    int width = 0, height = 0, components = 0;
    std::vector<uint8_t> pixels;
    bool ok() const { return width > 0; }
    bool operator==(const Decoded&) const = default;
};

inline bool DecodeInto(DecompressSession& s, const Bytes& data, Decoded& result)
{
    jpeg_decompress_struct& d = s.d;
    d.err = InstallJpegErrorTrap(s.trap);
    if (setjmp(s.trap.jump)) return false;
    s.created = true;
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&d, TRUE);
    jpeg_start_decompress(&d);
    result.width = int(d.output_width);
    result.height = int(d.output_height);
    result.components = d.output_components;
    result.pixels.resize(size_t(result.width) * result.height * result.components);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row =
            result.pixels.data() + size_t(d.output_scanline) * result.width * result.components;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    return true;
}

inline Decoded Decode(const Bytes& data)
{
    Decoded result;
    if (data.empty()) return result;
    DecompressSession session;
    if (!DecodeInto(session, data, result)) return Decoded{};
    return result;
}

// Every visible block of every component, with the component's quantisation table.
struct Coefficients
{
    struct Component
    {
        int cols = 0, rows = 0, h = 0, v = 0;
        std::vector<JCOEF> blocks;  // rows x cols x 64
        std::vector<int> quant;
        const JCOEF* Block(int x, int y) const { return &blocks[(size_t(y) * cols + x) * 64]; }
        bool operator==(const Component&) const = default;
    };
    int width = 0, height = 0;
    std::vector<Component> comps;
    bool operator==(const Coefficients&) const = default;
};

// Every component is filled in place in result: the jump may not skip a local's destructor.
inline bool ReadCoefficientsInto(DecompressSession& s, const Bytes& data, Coefficients& result)
{
    jpeg_decompress_struct& d = s.d;
    d.err = InstallJpegErrorTrap(s.trap);
    if (setjmp(s.trap.jump)) return false;
    s.created = true;
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&d, TRUE);
    jvirt_barray_ptr* arrays = jpeg_read_coefficients(&d);
    result.width = int(d.image_width);
    result.height = int(d.image_height);
    result.comps.reserve(size_t(d.num_components));
    for (int c = 0; c < d.num_components; ++c) {
        const jpeg_component_info& comp = d.comp_info[c];
        Coefficients::Component& out = result.comps.emplace_back();
        out.cols = int(comp.width_in_blocks);
        out.rows = int(comp.height_in_blocks);
        out.h = comp.h_samp_factor;
        out.v = comp.v_samp_factor;
        for (int k = 0; k < 64; ++k) out.quant.push_back(comp.quant_table->quantval[k]);
        for (int y = 0; y < out.rows; ++y) {
            JBLOCKARRAY row = (*d.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&d),
                                                           arrays[c], JDIMENSION(y), 1, FALSE);
            for (int x = 0; x < out.cols; ++x)
                out.blocks.insert(out.blocks.end(), row[0][x], row[0][x] + 64);
        }
    }
    jpeg_finish_decompress(&d);
    return true;
}

inline Coefficients ReadCoefficients(const Bytes& data)
{
    Coefficients result;
    DecompressSession session;
    if (!ReadCoefficientsInto(session, data, result)) return Coefficients{};
    return result;
}

// The marker segments between SOI and the first SOF/SOS, as (marker, payload).
inline std::vector<std::pair<int, Bytes>> Markers(const Bytes& data)
{
    std::vector<std::pair<int, Bytes>> out;
    size_t at = 2;
    while (at + 4 <= data.size() && data[at] == 0xFF) {
        const int marker = data[at + 1];
        if (marker == 0xDA || (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 &&
                               marker != 0xC8 && marker != 0xCC))
            break;
        const size_t length = platform::Load16(&data[at + 2], false);
        if (length < 2 || at + 2 + length > data.size()) break;
        if ((marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE)
            out.emplace_back(
                marker, Bytes(data.begin() + long(at) + 4, data.begin() + long(at + 2 + length)));
        at += 2 + length;
    }
    return out;
}

inline Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const Bytes& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

inline std::string TestPath(const std::string& name)
{
    return testsupport::PrivateHome() + "/" + name;
}

// jpegtran's output for the input and switches; empty when it fails.
inline Bytes Jpegtran(const Bytes& input, const QStringList& switches)
{
    static int counter = 0;
    const std::string in = TestPath("jpegtran-in-" + std::to_string(++counter) + ".jpg");
    const std::string out = in + ".out.jpg";
    WriteFile(in, input);
    QProcess process;
    process.start("jpegtran", QStringList(switches) << "-outfile" << QString::fromStdString(out)
                                                    << QString::fromStdString(in));
    const bool ok = process.waitForFinished(30000) &&
                    process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    Bytes result = ok ? ReadFile(out) : Bytes{};
    std::remove(in.c_str());
    std::remove(out.c_str());
    return result;
}

}  // namespace jpegtest
