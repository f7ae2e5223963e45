// The IPTC dataset container, the dataset block and Photoshop resource codecs, text encodings,
// and the parsers over damaged blocks.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "main/metadata/iptc/IptcData.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// One dataset as written: 1C, record, number, 16-bit length, data.
Bytes Dataset(uint8_t record, uint8_t number, const std::string& data)
{
    Bytes out = {0x1C, record, number, static_cast<uint8_t>(data.size() >> 8),
                 static_cast<uint8_t>(data.size())};
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// A Photoshop resource: "8BIM", id, name (length byte + text, padded to even), size, data
// padded to even.
Bytes Resource(uint16_t id, const std::string& name, const Bytes& data)
{
    Bytes out = ToBytes("8BIM");
    out.push_back(static_cast<uint8_t>(id >> 8));
    out.push_back(static_cast<uint8_t>(id));
    out.push_back(static_cast<uint8_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    if ((name.size() + 1) & 1) out.push_back(0);
    const auto n = static_cast<uint32_t>(data.size());
    out.insert(out.end(), {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                           static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() & 1) out.push_back(0);
    return out;
}

const Bytes kSunsetBlock = {0x1C, 0x02, 0x78, 0x00, 0x06, 'S', 'u', 'n', 's', 'e', 't', 0x00};

// Every parser of the dataset and resource layers over the bytes, and the replacement of the
// IPTC resource: whatever was read must write back as a block that reads back.
void ParseEverything(const uint8_t* data, size_t size)
{
    CIptcData iptc;
    (void)ParseIptcRecords(data, size, iptc);
    (void)ParseIptcResource(data, size, iptc);
    const Bytes resources = ReplaceIptcResource(iptc, data, size);
    CIptcData again;
    (void)ParseIptcResource(resources.data(), resources.size(), again);
}

}  // namespace

TEST(IptcData, SunsetCaptionGivesTheDocumentedBlockAndResource)
{
    CIptcData iptc;
    iptc.SetText(120, "Sunset");
    EXPECT_EQ(BuildIptcRecords(iptc), kSunsetBlock);
    const Bytes resource =
        Cat({{'8', 'B', 'I', 'M', 0x04, 0x04, 0, 0, 0, 0, 0, 0x0C}, kSunsetBlock});
    EXPECT_EQ(BuildIptcResource(iptc), resource);

    CIptcData empty;
    EXPECT_EQ(BuildIptcRecords(empty), (Bytes{0, 0}));
    // An odd dataset total still ends in at least one zero: 5 + 1 data byte + 1 zero + pad.
    CIptcData odd;
    odd.SetText(10, "5");
    EXPECT_EQ(BuildIptcRecords(odd), (Bytes{0x1C, 0x02, 10, 0, 1, '5', 0, 0}));
}

TEST(IptcData, SettersKeepOrderAndReplaceInPlace)
{
    CIptcData iptc;
    iptc.SetText(120, "first");
    iptc.SetAll(25, {"a", "b"});
    iptc.SetText(5, "title");
    iptc.SetText(120, "second");  // the existing caption changes where it stands
    ASSERT_EQ(iptc.datasets.size(), 4u);
    EXPECT_EQ(iptc.datasets[0]->dataset, 120);
    EXPECT_EQ(iptc.GetText(120), "second");
    EXPECT_EQ(iptc.GetAll(25), (std::vector<std::string>{"a", "b"}));

    // SetAll drops every old dataset of the number and appends the new ones at the end.
    iptc.SetAll(25, {"c"});
    ASSERT_EQ(iptc.datasets.size(), 3u);
    EXPECT_EQ(iptc.datasets[2]->dataset, 25);
    EXPECT_EQ(iptc.GetAll(25), (std::vector<std::string>{"c"}));

    // Repeatable appends another one; GetText reads the first.
    iptc.SetDataset(20, "x", 1, true);
    iptc.SetDataset(20, "y", 1, true);
    EXPECT_EQ(iptc.GetAll(20), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(iptc.GetText(20), "x");
    EXPECT_EQ(iptc.Find(99), nullptr);
    EXPECT_EQ(iptc.GetText(99), "");

    // An empty text makes a dataset of length 0.
    iptc.SetText(40, "");
    ASSERT_NE(iptc.Find(40), nullptr);
    EXPECT_EQ(iptc.Find(40)->length, 0);

    // The text stops at a zero byte inside the data.
    iptc.SetDataset(105, "ab\0cd", 5);
    EXPECT_EQ(iptc.Find(105)->length, 5);
    EXPECT_EQ(iptc.GetText(105), "ab");

    iptc.fileName = "/x.jpg";
    iptc.Clear();
    EXPECT_TRUE(iptc.datasets.empty());
    EXPECT_EQ(iptc.fileName, "/x.jpg");
    iptc.ClearAll();
    EXPECT_EQ(iptc.fileName, "");
}

TEST(IptcData, KeywordsRoundTripThroughTheBlockInOrder)
{
    CIptcData iptc;
    iptc.SetAll(25, {"a", "b"});
    iptc.SetText(120, "cap");
    const Bytes block = BuildIptcRecords(iptc);
    EXPECT_EQ(block,
              Cat({Dataset(2, 25, "a"), Dataset(2, 25, "b"), Dataset(2, 120, "cap"), {0, 0}}));
    CIptcData back;
    ASSERT_TRUE(ParseIptcRecords(block.data(), block.size(), back));
    EXPECT_EQ(back.GetAll(25), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(back.GetText(120), "cap");
}

TEST(IptcData, MaxLengthTable)
{
    const std::vector<std::pair<int, std::vector<int>>> table = {
        {1, {10, 75}},          {3, {15, 100}},
        {8, {30, 37, 55, 62}},  {10, {70}},
        {11, {35, 38, 60, 63}}, {32, {20, 22, 65, 80, 85, 90, 92, 95, 103, 110, 115, 122}},
        {64, {5, 7, 25, 101}},  {128, {116, 118}},
        {256, {40, 105}},       {2000, {120}},
    };
    int listed = 0;
    for (const auto& [length, numbers] : table) {
        for (int n : numbers) EXPECT_EQ(IptcMaxLength(n), length) << n;
        listed += static_cast<int>(numbers.size());
    }
    int nonZero = 0;
    for (int n = 0; n < 256; ++n) nonZero += IptcMaxLength(n) != 0;
    EXPECT_EQ(nonZero, listed);
}

TEST(IptcData, ReplaceResourceKeepsOtherResourcesInOrder)
{
    CIptcData iptc;
    iptc.SetText(120, "Sunset");
    const Bytes resolution = Resource(0x03ED, "", Bytes(16, 0x11));
    const Bytes print = Resource(0x03F3, "ab", Bytes(9, 0x22));  // odd data, padded
    const Bytes oldIptc = Resource(0x0404, "", Cat({Dataset(2, 120, "old caption"), {0}}));
    const Bytes newIptc = BuildIptcResource(iptc);

    const Bytes withIptc = Cat({resolution, oldIptc, print});
    EXPECT_EQ(ReplaceIptcResource(iptc, withIptc.data(), withIptc.size()),
              Cat({resolution, newIptc, print}));

    // Without an IPTC resource the new one goes in front of all the others.
    const Bytes without = Cat({resolution, print});
    EXPECT_EQ(ReplaceIptcResource(iptc, without.data(), without.size()),
              Cat({newIptc, resolution, print}));

    // An odd total is padded with one zero.
    const Bytes oddTail = Cat({oldIptc, {0x7A}});
    EXPECT_EQ(ReplaceIptcResource(iptc, oddTail.data(), oddTail.size()), Cat({newIptc, {0x7A, 0}}));

    // A damaged IPTC resource (size past the end) is replaced with everything behind it.
    Bytes damaged = Cat({resolution, oldIptc});
    damaged[resolution.size() + 11] = 0x7F;
    EXPECT_EQ(ReplaceIptcResource(iptc, damaged.data(), damaged.size()),
              Cat({resolution, newIptc}));

    // The resource parser finds the block behind other resources and a non-empty name.
    const Bytes named = Cat({resolution, Resource(0x0404, "IPTC", kSunsetBlock), print});
    CIptcData back;
    ASSERT_TRUE(ParseIptcResource(named.data(), named.size(), back));
    EXPECT_EQ(back.GetText(120), "Sunset");
    CIptcData none;
    EXPECT_FALSE(ParseIptcResource(without.data(), without.size(), none));
}

// Text written by this program is UTF-8; other programs only read it as such when the block
// announces it (1:90), and older blocks hold Latin-1 (Windows-1252) without announcement.
TEST(IptcData, TextEncodings)
{
    CIptcData ascii;
    ascii.SetText(120, "plain");
    EXPECT_EQ(BuildIptcRecords(ascii)[1], 2) << "no announcement for ASCII text";

    CIptcData utf8;
    utf8.SetText(120, "Caf\xC3\xA9");
    const Bytes block = BuildIptcRecords(utf8);
    const Bytes announced = Cat(
        {{0x1C, 0x01, 90, 0x00, 0x03, 0x1B, 0x25, 0x47}, Dataset(2, 120, "Caf\xC3\xA9"), {0, 0}});
    EXPECT_EQ(block, announced);
    CIptcData back;
    ASSERT_TRUE(ParseIptcRecords(block.data(), block.size(), back));
    ASSERT_EQ(back.datasets.size(), 1u);
    EXPECT_EQ(back.GetText(120), "Caf\xC3\xA9");

    // A binary dataset with high bytes needs no announcement and is never converted.
    CIptcData binary;
    binary.SetDataset(0, "\x00\xFF", 2);
    EXPECT_EQ(BuildIptcRecords(binary)[1], 2);

    struct Case
    {
        const char* name;
        Bytes block;
        uint8_t dataset;
        std::string expected;
    };
    const Case cases[] = {
        {"Latin-1 caption", Dataset(2, 120, "Caf\xE9"), 120, "Caf\xC3\xA9"},
        {"Windows-1252 quotes and euro",
         Dataset(2, 120,
                 "\x93"
                 "5\x80\x94"),
         120,
         "\xE2\x80\x9C"
         "5\xE2\x82\xAC\xE2\x80\x9D"},
        {"UTF-8 without announcement stays", Dataset(2, 120, "\xC3\xBC"), 120, "\xC3\xBC"},
        {"announced UTF-8", Cat({Dataset(1, 90, "\x1B%G"), Dataset(2, 25, "\xE2\x82\xAC")}), 25,
         "\xE2\x82\xAC"},
        {"record version is binary", Dataset(2, 0, std::string("\x00\x02", 2)), 0,
         std::string("\x00\x02", 2)},
        {"preview data is binary", Dataset(2, 202, "\xFF\xD8\xE9"), 202, "\xFF\xD8\xE9"},
    };
    for (const Case& c : cases) {
        CIptcData iptc;
        ASSERT_TRUE(ParseIptcRecords(c.block.data(), c.block.size(), iptc)) << c.name;
        const IptcTag* tag = iptc.Find(c.dataset);
        ASSERT_NE(tag, nullptr) << c.name;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(tag->data.get()), tag->length),
                  c.expected)
            << c.name;
    }
}

// Long data goes out in the extended-length form; a standard length field would set its top
// bit and be misread.
// The datasets of the other records come back byte for byte and in their places when a
// record-2 dataset is edited: the envelope in front (an extended length included), records 3
// and on behind, and whatever follows them. Text that is not ASCII brings the UTF-8
// announcement 1:90 into the envelope, in its number's place or over the envelope's own.
TEST(IptcData, OtherRecordsAreWrittenBackAsRead)
{
    const Bytes version = Dataset(1, 0, std::string("\x00\x04", 2));
    const Bytes destination = Dataset(1, 5, "NewsDesk");
    const Bytes product = {0x1C, 0x01, 50, 0x80, 0x02, 0x00, 0x03, 'P', '-', '1'};
    const Bytes uno = Dataset(1, 100, "UNO:1");
    const Bytes latin1 = Dataset(1, 90, "\x1B.A");
    const Bytes utf8 = Dataset(1, 90, "\x1B%G");
    const Bytes caption = Dataset(2, 120, "Old");
    const Bytes keyword = Dataset(2, 25, "kept");
    const Bytes newsPhoto = Dataset(3, 10, "x");
    const Bytes lateCaption = Dataset(2, 120, "after record 3");
    struct Case
    {
        const char* name;
        Bytes block;
        std::string newCaption;
        Bytes expected;
    };
    const Case cases[] = {
        {"ASCII edit",
         Cat({version, destination, product, uno, caption, keyword, newsPhoto, lateCaption}), "New",
         Cat({version, destination, product, uno, Dataset(2, 120, "New"), keyword, newsPhoto,
              lateCaption})},
        {"announcement goes in by its number",
         Cat({version, destination, product, uno, caption, keyword}), "Café",
         Cat({version, destination, product, utf8, uno, Dataset(2, 120, "Café"), keyword})},
        {"announcement goes at the envelope's end", Cat({version, destination, caption}), "Café",
         Cat({version, destination, utf8, Dataset(2, 120, "Café")})},
        {"announcement replaces the envelope's own", Cat({version, latin1, uno, caption}), "Café",
         Cat({version, utf8, uno, Dataset(2, 120, "Café")})},
        {"UTF-8 announced already", Cat({version, utf8, uno, caption}), "Café",
         Cat({version, utf8, uno, Dataset(2, 120, "Café")})},
        {"no record 2 yet", Cat({version, destination}), "New",
         Cat({version, destination, Dataset(2, 120, "New")})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CIptcData iptc;
        ASSERT_TRUE(ParseIptcRecords(c.block.data(), c.block.size(), iptc));
        EXPECT_FALSE(iptc.damaged);
        iptc.SetText(120, c.newCaption);
        Bytes expected = c.expected;
        expected.push_back(0);
        if (expected.size() & 1) expected.push_back(0);
        EXPECT_EQ(BuildIptcRecords(iptc), expected);
    }
}

TEST(IptcData, LongDatasetsUseExtendedLength)
{
    CIptcData iptc;
    const std::string longText(40000, 'x');
    iptc.SetText(202, longText);
    const Bytes block = BuildIptcRecords(iptc);
    ASSERT_GE(block.size(), 9u);
    EXPECT_EQ((Bytes(block.begin(), block.begin() + 9)),
              (Bytes{0x1C, 0x02, 202, 0x80, 0x04, 0x00, 0x00, 0x9C, 0x40}));
    CIptcData back;
    ASSERT_TRUE(ParseIptcRecords(block.data(), block.size(), back));
    EXPECT_EQ(back.GetText(202), longText);
}

// Damaged blocks: the parse keeps the datasets in front of the damage, never reads past the
// end, and marks the record damaged (so that nobody writes the part back as the whole); blocks
// that merely end (padding, a record that is not ours) are not damaged. Each row also goes
// through the fuzzing entry points.
TEST(IptcData, DamagedBlocks)
{
    const Bytes good = Dataset(2, 120, "Sunset");
    const Bytes keyword = Dataset(2, 25, "k");
    struct Case
    {
        const char* name;
        Bytes block;
        size_t datasets;
    };
    const std::vector<Case> cases = {
        {"empty", {}, 0},
        {"four bytes", {0x1C, 0x02, 0x78, 0x00}, 0},
        {"truncated head after a dataset", Cat({good, {0x1C, 0x02, 0x19}}), 1},
        {"truncated data", Bytes(good.begin(), good.end() - 1), 0},
        {"length past the end", Cat({keyword, {0x1C, 0x02, 0x78, 0x7F, 0xFF, 'a'}}), 1},
        {"length 0x7FFF with no data", {0x1C, 0x02, 0x78, 0x7F, 0xFF}, 0},
        {"marker other than 1C", Cat({keyword, {0x1D, 0x02, 0x78, 0, 1, 'a'}}), 1},
        {"record 3 ends the application record", Cat({keyword, Dataset(3, 10, "x"), good}), 1},
        {"record 1 after record 2 ends it", Cat({keyword, Dataset(1, 90, "x"), good}), 1},
        {"record 1 in front is skipped",
         Cat({Dataset(1, 0, "\x00\x04"), Dataset(1, 90, "\x1B%G"), good, keyword}), 2},
        {"truncated record 1 in front", {0x1C, 0x01, 90, 0x00, 0x09, 0x1B}, 0},
        {"extended length read", Cat({{0x1C, 0x02, 0x78, 0x80, 0x02, 0x00, 0x02, 'h', 'i'}, good}),
         2},
        {"extended length of 0 bytes", Cat({keyword, {0x1C, 0x02, 0x78, 0x80, 0x00, 'a', 'b'}}), 1},
        {"extended length of 5 bytes", {0x1C, 0x02, 0x78, 0x80, 0x05, 0, 0, 0, 0, 1, 'a'}, 0},
        {"extended length bytes cut off", {0x1C, 0x02, 0x78, 0x80, 0x04, 0x00, 0x00}, 0},
        {"extended length past the end",
         Cat({keyword, {0x1C, 0x02, 0x78, 0x80, 0x04, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}}), 1},
        {"zero padding ends the block", Cat({good, {0, 0, 0, 0, 0, 0}, keyword}), 1},
    };
    const std::set<std::string> intact = {"empty",
                                          "record 3 ends the application record",
                                          "record 1 after record 2 ends it",
                                          "record 1 in front is skipped",
                                          "extended length read",
                                          "zero padding ends the block"};
    for (const Case& c : cases) {
        CIptcData iptc;
        EXPECT_TRUE(ParseIptcRecords(c.block.data(), c.block.size(), iptc)) << c.name;
        EXPECT_EQ(iptc.datasets.size(), c.datasets) << c.name;
        const bool damaged = intact.count(c.name) == 0;
        EXPECT_EQ(iptc.damaged, damaged) << c.name;
        // The same block inside a resource, and the resource cut at every length.
        const Bytes resource = Resource(0x0404, "", c.block);
        for (size_t cut = 0; cut <= resource.size(); ++cut) {
            CIptcData r;
            const bool ok = ParseIptcResource(resource.data(), cut, r);
            // Only the whole resource (or one missing just its pad byte) reads.
            if (cut >= resource.size() - (c.block.size() & 1)) {
                EXPECT_TRUE(ok) << c.name;
                EXPECT_EQ(r.datasets.size(), c.datasets) << c.name;
                EXPECT_EQ(r.damaged, damaged) << c.name;
            } else {
                EXPECT_FALSE(ok) << c.name << " cut at " << cut;
                // A resource whose head is there but whose data is cut short is damaged.
                EXPECT_EQ(r.damaged, cut >= 6) << c.name << " cut at " << cut;
            }
            ParseEverything(resource.data(), cut);
        }
        ParseEverything(c.block.data(), c.block.size());
    }

    // Damaged resource heads: the name or the size field runs past the end.
    const std::vector<Bytes> heads = {
        {'8', 'B', 'I', 'M', 4, 4},
        {'8', 'B', 'I', 'M', 4, 4, 200, 'a', 'b'},
        {'8', 'B', 'I', 'M', 4, 4, 0, 0, 0, 0},
        {'8', 'B', 'I', 'M', 4, 4, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x1C},
        {'8', 'B', 'I', 'M', 4},
    };
    for (const Bytes& head : heads) {
        CIptcData iptc;
        EXPECT_FALSE(ParseIptcResource(head.data(), head.size(), iptc));
        ParseEverything(head.data(), head.size());
        // Replacing a damaged resource never keeps its broken bytes.
        CIptcData sunset;
        sunset.SetText(120, "Sunset");
        const Bytes replaced = ReplaceIptcResource(sunset, head.data(), head.size());
        const Bytes expected = BuildIptcResource(sunset);
        if (head.size() >= 6)
            EXPECT_EQ(replaced, expected);
        else
            EXPECT_EQ(replaced, Cat({expected, head, {0}}));
    }
    ParseEverything(nullptr, 0);
}
