// The summary of every shared camera file, line for line, against the summaries recorded in
// tests/data/fixture-summaries.txt: whatever the reader and formatter are changed for (speed
// above all), a user sees the same names, values and quick figures. The files are read both
// ways a caller asks: with unknown tags hidden, and listed with the exposure text as formatted.
// LUMBRA_RECORD_SUMMARIES=1 writes the file anew instead of comparing (only when a change of
// what the summary shows is intended).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "main/metadata/ExifInfo.h"
#include "testsupport/BuildPaths.h"
#include "testsupport/Fixtures.h"

namespace {

namespace fs = std::filesystem;

// Text with every byte outside printable ASCII, and the backslash, written as \xNN, so that
// one line of the record is one line of the file whatever a camera wrote.
std::string Escaped(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F || c == '\\') {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", byte);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

// Everything one load shows: whether it loaded, the flags and thumbnail its block reports, each
// line, and the line each quick pointer names.
std::string Describe(const std::string& path, bool keepExposureText, bool hideUnknownTags)
{
    CExifInfo info;
    const bool loaded = info.Load(path, keepExposureText, hideUnknownTags);
    const CExifFile& block = info.ExifFile();
    std::ostringstream out;
    out << "loaded " << loaded << " readOnly " << block.IsReadOnly() << " flashFired "
        << info.FlashFired() << " thumbnail " << block.thumbnailSize << " makerNoteKind "
        << block.makerNoteKind << " noteKept " << block.makerNoteOrigin.valid << " "
        << block.makerNoteOrigin.offset << " " << block.makerNoteOrigin.block.size() << " "
        << block.makerNoteOrigin.unclaimed.size() << "\n";
    const std::vector<ExifTagInfo>& lines = info.Lines();
    for (const ExifTagInfo& line : lines)
        out << line.ifd << " " << line.tag << " " << Escaped(line.name) << " = "
            << Escaped(line.value) << "\n";
    const std::pair<const char*, const ExifTagInfo*> pointers[] = {
        {"make", info.Make()},
        {"model", info.Model()},
        {"artist", info.Artist()},
        {"copyright", info.Copyright()},
        {"bits", info.CompressedBitsPerPixel()},
        {"thumbnail", info.ThumbnailOffset()},
        {"date", info.DateTimeOriginal()},
        {"iso", info.IsoSpeed()},
        {"flash", info.Flash()},
        {"exposure", info.ExposureTime()},
        {"bias", info.ExposureBias()},
        {"f", info.FNumber()},
        {"focal", info.FocalLength()},
        {"aperture", info.ApertureValue()},
        {"light", info.LightSource()},
    };
    out << "pointers";
    for (const auto& [name, line] : pointers)
        out << " " << name << "=" << (line ? std::to_string(line - lines.data()) : "-");
    out << "\n";
    return out.str();
}

// The record of every fixture file, in name order.
std::string DescribeFixtures(const std::vector<std::string>& names)
{
    std::string record;
    for (const std::string& name : names) {
        const std::string path = testsupport::FixturePath(name);
        record += "== " + name + " (unknown tags hidden)\n" + Describe(path, false, true);
        record += "== " + name + " (unknown tags listed, exposure as formatted)\n" +
                  Describe(path, true, false);
    }
    return record;
}

// The record split at each file's heading, so that a difference names its file.
std::vector<std::string> Sections(const std::string& record)
{
    std::vector<std::string> sections;
    std::istringstream in(record);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("== ", 0) == 0 || sections.empty()) sections.emplace_back();
        sections.back() += line + "\n";
    }
    return sections;
}

}  // namespace

TEST(FixtureSummary, EveryCameraFileSummarisedAsRecorded)
{
    const std::string folder = testsupport::FixturesFolder();
    REQUIRE_FIXTURE(folder);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() != ".md")
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    ASSERT_FALSE(names.empty());
    const std::string actual = DescribeFixtures(names);

    const std::string expectedPath = testsupport::TestDataDir() + "/fixture-summaries.txt";
    if (const char* record = std::getenv("LUMBRA_RECORD_SUMMARIES"); record && *record == '1') {
        std::ofstream(expectedPath, std::ios::binary) << actual;
        GTEST_SKIP() << "recorded " << expectedPath;
    }
    std::ifstream in(expectedPath, std::ios::binary);
    ASSERT_TRUE(in) << expectedPath;
    const std::string expected{std::istreambuf_iterator<char>(in), {}};

    const std::vector<std::string> want = Sections(expected);
    const std::vector<std::string> got = Sections(actual);
    for (size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
        const std::string a = i < want.size() ? want[i] : "<missing>";
        const std::string b = i < got.size() ? got[i] : "<missing>";
        EXPECT_EQ(b, a);
    }
}
