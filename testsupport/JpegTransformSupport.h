// Builders and readers for the lossless JPEG tests: test-made JPEGs of any size and sampling,
// decoded pixels and raw coefficients through libjpeg, and runs of Debian's jpegtran.
#pragma once

#include <jpeglib.h>

#include <QProcess>
#include <QStringList>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/FileUtils.h"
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

struct Jump
{
    jpeg_error_mgr pub;
    jmp_buf jump;
};

inline void JumpOut(j_common_ptr cinfo) { longjmp(reinterpret_cast<Jump*>(cinfo->err)->jump, 1); }

inline void Quiet(j_common_ptr) {}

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

    jpeg_compress_struct c{};
    Jump err{};
    unsigned char* out = nullptr;
    unsigned long size = 0;
    c.err = jpeg_std_error(&err.pub);
    jpeg_create_compress(&c);
    jpeg_mem_dest(&c, &out, &size);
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
        JSAMPROW row = pixels.data() + size_t(c.next_scanline) * w * n;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Bytes result(out, out + size);
    free(out);
    return result;
}

struct Decoded
{
    int width = 0, height = 0, components = 0;
    std::vector<uint8_t> pixels;
    bool ok() const { return width > 0; }
    bool operator==(const Decoded&) const = default;
};

inline Decoded Decode(const Bytes& data)
{
    Decoded result;
    if (data.empty()) return result;
    jpeg_decompress_struct d{};
    Jump err{};
    d.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = JumpOut;
    err.pub.output_message = Quiet;
    jpeg_create_decompress(&d);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&d);
        return Decoded{};
    }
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
    jpeg_destroy_decompress(&d);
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
    };
    int width = 0, height = 0;
    std::vector<Component> comps;
};

inline Coefficients ReadCoefficients(const Bytes& data)
{
    Coefficients result;
    jpeg_decompress_struct d{};
    Jump err{};
    d.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = JumpOut;
    err.pub.output_message = Quiet;
    jpeg_create_decompress(&d);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&d);
        return Coefficients{};
    }
    jpeg_mem_src(&d, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&d, TRUE);
    jvirt_barray_ptr* arrays = jpeg_read_coefficients(&d);
    result.width = int(d.image_width);
    result.height = int(d.image_height);
    for (int c = 0; c < d.num_components; ++c) {
        const jpeg_component_info& comp = d.comp_info[c];
        Coefficients::Component out;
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
        result.comps.push_back(std::move(out));
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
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
        const size_t length = size_t(data[at + 2]) << 8 | data[at + 3];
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

inline bool HaveJpegtran() { return FileExists("/usr/bin/jpegtran"); }

// jpegtran's output for the input and switches; empty when it fails.
inline Bytes Jpegtran(const Bytes& input, const QStringList& switches)
{
    static int counter = 0;
    const std::string in = TestPath("jpegtran-in-" + std::to_string(++counter) + ".jpg");
    const std::string out = in + ".out.jpg";
    WriteFile(in, input);
    QProcess process;
    process.start("/usr/bin/jpegtran", QStringList(switches)
                                           << "-outfile" << QString::fromStdString(out)
                                           << QString::fromStdString(in));
    const bool ok = process.waitForFinished(30000) &&
                    process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    Bytes result = ok ? ReadFile(out) : Bytes{};
    std::remove(in.c_str());
    std::remove(out.c_str());
    return result;
}

}  // namespace jpegtest
