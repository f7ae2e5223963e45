// The IPTC field record the IPTC sheet edits: reading a picture's datasets, writing back only
// what changed, and several pictures merged into one edit and applied back to each. Files are
// written through CIptcData::Save and checked with exiftool and jpegtran.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "main/metadata/iptc/IptcData.h"
#include "main/metadata/iptc/IptcFields.h"
#include "testsupport/Fixtures.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/ToolOutput.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Texts = std::vector<std::string>;
using testsupport::FixturePath;
using testsupport::ReadWholeFile;
using testsupport::RunTool;

// Every single field with its dataset number, as the record's users name them.
const std::vector<std::pair<std::string IptcFields::*, int>> kMembers = {
    {&IptcFields::objectName, 5},
    {&IptcFields::editStatus, 7},
    {&IptcFields::urgency, 10},
    {&IptcFields::category, 15},
    {&IptcFields::fixtureIdentifier, 22},
    {&IptcFields::releaseDate, 30},
    {&IptcFields::releaseTime, 35},
    {&IptcFields::specialInstructions, 40},
    {&IptcFields::dateCreated, 55},
    {&IptcFields::timeCreated, 60},
    {&IptcFields::originatingProgram, 65},
    {&IptcFields::objectCycle, 75},
    {&IptcFields::byLine, 80},
    {&IptcFields::byLineTitle, 85},
    {&IptcFields::city, 90},
    {&IptcFields::subLocation, 92},
    {&IptcFields::provinceState, 95},
    {&IptcFields::countryCode, 100},
    {&IptcFields::countryName, 101},
    {&IptcFields::transmissionReference, 103},
    {&IptcFields::headline, 105},
    {&IptcFields::credit, 110},
    {&IptcFields::source, 115},
    {&IptcFields::copyrightNotice, 116},
    {&IptcFields::caption, 120},
    {&IptcFields::captionWriter, 122},
};

// The datasets in list order, each as its number and its bytes.
std::vector<std::pair<int, std::string>> Dump(const CIptcData& iptc)
{
    // The string is built from pointer and length, not from a terminated C string, so zero bytes
    // survive. Dataset 0 with the bytes 00 02 comes out as a two-byte string; without the length
    // it would read as empty.
    std::vector<std::pair<int, std::string>> out;
    for (const auto& tag : iptc.datasets)
        out.emplace_back(tag->dataset, std::string(reinterpret_cast<const char*>(tag->data.get()),
                                                   static_cast<size_t>(tag->length)));
    return out;
}

// Replaces whatever the object held by the given list, in the given order. The tests pass numbers
// that repeat, such as 105 and 25 twice each, and expect to see both again through Dump, so each
// call has to add a dataset and not overwrite the earlier one of that number.
void Fill(CIptcData& iptc, const std::vector<std::pair<int, std::string>>& datasets)
{
    iptc.Clear();
    for (const auto& [dataset, text] : datasets)
        iptc.SetDataset(dataset, text.data(), static_cast<int32_t>(text.size()), true);
}

// A writable copy of a camera fixture in a folder of its own.
std::string CopyFieldsFixture(const std::string& name)
{
    // The counter gives each call its own folder, fields1, fields2 and so on, so two tests that
    // copy the same fixture name never write to the same file.
    static int counter = 0;
    const fs::path folder =
        fs::path(testsupport::PrivateHome()) / ("fields" + std::to_string(++counter));
    fs::create_directories(folder);
    const std::string target = (folder / name).string();
    fs::copy_file(FixturePath(name), target, fs::copy_options::overwrite_existing);
    // Copying a file takes its permissions along, so a read-only fixture would give a read-only
    // copy. Owner read and write are set outright because Save and exiftool both have to write to
    // the copy.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    return target;
}

// Runs exiftool on one file and returns its tags as one object. With -j the output is an array
// with one object per file, so the first element is the whole answer. Output that is empty or
// doesn't parse gives an empty object, and the callers then see missing tags.
QJsonObject ExiftoolJson(const QStringList& args, const std::string& path)
{
    const QJsonArray array =
        QJsonDocument::fromJson(
            QByteArray::fromStdString(
                RunTool("exiftool", QStringList(args) << "-j" << QString::fromStdString(path))))
            .array();
    return array.isEmpty() ? QJsonObject() : array.first().toObject();
}

// exiftool's raw reading of the IPTC of a file by tag name; a list is joined with "|".
std::map<std::string, std::string> ExiftoolIptc(const std::string& path)
{
    // -n prints values without turning them into words, so an object cycle of "a" stays "a", and
    // -a keeps tags that occur more than once.
    const QJsonObject object = ExiftoolJson({"-n", "-a", "-IPTC:all"}, path);
    std::map<std::string, std::string> out;
    for (auto it = object.begin(); it != object.end(); ++it) {
        // SourceFile is the path that -j adds to each object, not a tag of the picture.
        if (it.key() == "SourceFile") continue;
        QStringList parts;
        // A dataset that repeats arrives as an array, one that occurs once as a plain value. Going
        // through QVariant matters because exiftool writes values that look like numbers without
        // quotes: an urgency of "3" arrives as the number 3, for which QJsonValue::toString would
        // return an empty string.
        if (it.value().isArray()) {
            for (const QJsonValue& v : it.value().toArray()) parts << v.toVariant().toString();
        } else {
            parts << it.value().toVariant().toString();
        }
        out[it.key().toStdString()] = parts.join('|').toStdString();
    }
    return out;
}

// Everything exiftool reads from the file apart from IPTC, the file system's data and the
// digest it computes over the IPTC block: EXIF, maker notes, thumbnails, XMP, ICC, Photoshop
// resources, with binary values included, by tag. Left out: composite values (some are built
// from IPTC dates) and a TIFF's strip offsets, which move when the IPTC tag grows.
std::map<std::string, std::string> ExiftoolAllButIptc(const std::string& path)
{
    // -G1 puts the group in front of each tag name, as in "File:CurrentIPTCDigest". The prefix
    // tests below depend on it, and it keeps tags of the same name in different groups apart.
    const QJsonObject object =
        ExiftoolJson({"-a", "-G1", "-b", "--IPTC:all", "--System:all"}, path);
    std::map<std::string, std::string> out;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString& key = it.key();
        if (key == "SourceFile" || key.startsWith("IPTC:") || key.startsWith("ExifTool:") ||
            key.startsWith("Composite:") || key == "File:CurrentIPTCDigest" ||
            key.endsWith(":StripOffsets"))
            continue;
        // A QJsonDocument holds only an array or an object, so a plain value is wrapped in an
        // array of one. The text form then also keeps types apart: the number 5 becomes [5], the
        // string "5" becomes ["5"].
        const QJsonDocument value = it.value().isArray()    ? QJsonDocument(it.value().toArray())
                                    : it.value().isObject() ? QJsonDocument(it.value().toObject())
                                                            : QJsonDocument(QJsonArray{it.value()});
        out[key.toStdString()] = value.toJson(QJsonDocument::Compact).toStdString();
    }
    return out;
}

// The picture data without any metadata: a JPEG's scan as jpegtran copies it, a TIFF's pixels
// by ImageMagick's signature.
std::string PictureData(const std::string& path)
{
    // The signature is computed over the decoded pixels, so it doesn't change when the file is
    // laid out differently around them. Width and height are added to the text that is compared.
    if (path.ends_with(".tif"))
        return RunTool("identify", {"-format", "%# %wx%h", QString::fromStdString(path)});
    return testsupport::JpegPictureData(path);
}

// The JPEG segments in front of the scan other than APP13, and everything from the scan on.
Bytes WithoutApp13(const Bytes& jpeg)
{
    // The first two bytes, the start-of-image marker, carry no length and are copied as they are.
    // The input must be at least two bytes long.
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    size_t pos = 2;
    // Four bytes must be left, two for the marker and two for the length. The walk ends at 0xDA,
    // the start of the scan, because the compressed data behind that header isn't divided into
    // segments with a length.
    while (pos + 4 <= jpeg.size() && jpeg[pos] == 0xFF && jpeg[pos + 1] != 0xDA) {
        // The length is big-endian and counts its own two bytes but not the two of the marker.
        // With length bytes 00 10 the segment ends at pos + 2 + 16, so pos moves on by 18. The 2
        // also means that pos always advances, even for a length of zero.
        const size_t end = pos + 2 + ((size_t{jpeg[pos + 2]} << 8) | jpeg[pos + 3]);
        // 0xED is APP13, the segment that carries the IPTC block and so may change, grow or
        // appear. A length that points past the end of the file is cut to the file's size before
        // copying.
        if (jpeg[pos + 1] != 0xED)
            out.insert(out.end(), jpeg.begin() + static_cast<long>(pos),
                       jpeg.begin() + static_cast<long>(std::min(end, jpeg.size())));
        pos = end;
    }
    if (pos < jpeg.size()) out.insert(out.end(), jpeg.begin() + static_cast<long>(pos), jpeg.end());
    return out;
}

}  // namespace

// The single fields and the two lists map to their datasets, and a record written into no
// datasets comes out in the template order: single fields by ascending number, then the
// keywords, then the supplemental categories.
TEST(IptcFields, MapsEveryFieldAndWritesInDatasetOrder)
{
    IptcFields record;
    std::vector<int> numbers;
    std::vector<std::pair<int, std::string>> expected;
    // kMembers is in ascending order, so the numbers collected here also serve as the expected
    // result of SingleDatasets. Each field gets a text of its own, "v5", "v7" and so on, so two
    // fields that trade places would show up in the dump.
    for (const auto& [member, dataset] : kMembers) {
        numbers.push_back(dataset);
        record.*member = "v" + std::to_string(dataset);
        // Comparing addresses shows that Field hands out the member itself, so a change made
        // through the pointer reaches the record.
        EXPECT_EQ(record.Field(dataset), &(record.*member)) << dataset;
        expected.emplace_back(dataset, record.*member);
    }
    EXPECT_EQ(IptcFields::SingleDatasets(), numbers);
    // 20 and 25 are the two lists and have no single string to point to; 91 lies between two
    // numbers in use. Callers have to expect a null pointer for such numbers.
    for (int other : {0, 20, 25, 90 + 1, 200}) EXPECT_EQ(record.Field(other), nullptr) << other;

    record.keywords = {"k1", "k2"};
    record.supplementalCategories = {"c1"};
    // The keywords, 25, come before the categories, 20, so the lists don't follow the ascending
    // order of the single fields.
    expected.insert(expected.end(), {{25, "k1"}, {25, "k2"}, {20, "c1"}});
    CIptcData iptc;
    record.WriteTo(iptc);
    EXPECT_EQ(Dump(iptc), expected);

    // Read back, it is the same record; read from nothing, it is all empty.
    IptcFields back;
    back.ReadFrom(iptc);
    EXPECT_TRUE(back.IsEqual(record));
    // The record is still full from the read above, so this also shows that ReadFrom clears fields
    // and lists for which there is no dataset.
    back.ReadFrom(CIptcData());
    EXPECT_TRUE(back.IsEqual(IptcFields()));
}

// WriteTo touches only what differs from the datasets; everything else, binary datasets and
// ones the record does not edit included, stays in place.
TEST(IptcFields, WriteToChangesOnlyWhatDiffers)
{
    using Datasets = std::vector<std::pair<int, std::string>>;
    // The length of 2 is needed because the text starts with a zero byte. 105 occurs twice, to
    // show which of the two is read and written, and the two keywords stand apart and out of
    // alphabetical order, so that neither sorting nor moving them goes unnoticed.
    const Datasets picture = {{0, std::string("\0\x02", 2)},
                              {105, "First headline"},
                              {25, "b"},
                              {120, "Caption"},
                              {105, "Second headline"},
                              {25, "a"},
                              {20, "cat"},
                              {200, "not ours"}};
    struct Case
    {
        const char* name;
        // Changes the record after it was read from the picture and before it is written back. As
        // a plain function pointer it takes only lambdas without captures.
        void (*edit)(IptcFields&);
        Datasets expected;
    };
    const Case cases[] = {
        {"unchanged", [](IptcFields&) {}, picture},
        {"empty field over an absent dataset adds nothing", [](IptcFields& r) { r.city.clear(); },
         picture},
        {"new field appended",
         [](IptcFields& r) { r.city = "Bern"; },
         {{0, std::string("\0\x02", 2)},
          {105, "First headline"},
          {25, "b"},
          {120, "Caption"},
          {105, "Second headline"},
          {25, "a"},
          {20, "cat"},
          {200, "not ours"},
          {90, "Bern"}}},
        {"cleared field keeps a dataset of no bytes",
         [](IptcFields& r) { r.caption.clear(); },
         {{0, std::string("\0\x02", 2)},
          {105, "First headline"},
          {25, "b"},
          {120, ""},
          {105, "Second headline"},
          {25, "a"},
          {20, "cat"},
          {200, "not ours"}}},
        {"changed headline replaces the first and keeps the second",
         [](IptcFields& r) { r.headline = "New"; },
         {{0, std::string("\0\x02", 2)},
          {105, "New"},
          {25, "b"},
          {120, "Caption"},
          {105, "Second headline"},
          {25, "a"},
          {20, "cat"},
          {200, "not ours"}}},
        {"reordered keywords rewrite all of them at the end",
         [](IptcFields& r) {
             // The list read from the picture is {"b", "a"}, so only the order differs, and that
             // is enough to count as a change. Both old entries go and the new ones land behind
             // 200, the last dataset that was there.
             r.keywords = {"a", "b"};
         },
         {{0, std::string("\0\x02", 2)},
          {105, "First headline"},
          {120, "Caption"},
          {105, "Second headline"},
          {20, "cat"},
          {200, "not ours"},
          {25, "a"},
          {25, "b"}}},
        {"changed categories alone leave the keywords",
         [](IptcFields& r) {
             // The two lists are compared separately. Only the dataset 20 is taken out and written
             // again at the end, while "b" and "a" keep their places among the other datasets.
             r.supplementalCategories = {"cat", "dog"};
         },
         {{0, std::string("\0\x02", 2)},
          {105, "First headline"},
          {25, "b"},
          {120, "Caption"},
          {105, "Second headline"},
          {25, "a"},
          {200, "not ours"},
          {20, "cat"},
          {20, "dog"}}},
        {"emptied list removes its datasets",
         [](IptcFields& r) { r.keywords.clear(); },
         {{0, std::string("\0\x02", 2)},
          {105, "First headline"},
          {120, "Caption"},
          {105, "Second headline"},
          {20, "cat"},
          {200, "not ours"}}},
    };
    for (const Case& c : cases) {
        CIptcData iptc;
        Fill(iptc, picture);
        IptcFields record;
        record.ReadFrom(iptc);
        // Of the two 105 datasets the first one fills the field, which is also the one that
        // WriteTo replaces.
        EXPECT_EQ(record.headline, "First headline") << c.name;
        EXPECT_EQ(record.keywords, (Texts{"b", "a"})) << c.name;
        c.edit(record);
        record.WriteTo(iptc);
        EXPECT_EQ(Dump(iptc), c.expected) << c.name;
    }
}

// Comparison is by exact bytes and, for lists, by position. Each case changes one thing in a copy
// and must be seen as different whichever record is asked.
TEST(IptcFields, EqualityIsExactAndCopyMakesEqual)
{
    IptcFields a;
    a.headline = "Lake";
    a.keywords = {"x", "y"};
    a.supplementalCategories = {"c"};
    IptcFields b;
    b.CopyFrom(a);
    EXPECT_TRUE(b.IsEqual(a));
    EXPECT_FALSE(b.IsDifferent(a));

    struct Case
    {
        const char* name;
        void (*edit)(IptcFields&);
    };
    const Case cases[] = {
        {"letter case of a field", [](IptcFields& r) { r.headline = "lake"; }},
        {"trailing blank", [](IptcFields& r) { r.headline = "Lake "; }},
        {"another field set", [](IptcFields& r) { r.captionWriter = "me"; }},
        {"keyword order",
         [](IptcFields& r) {
             r.keywords = {"y", "x"};
         }},
        {"keyword letter case",
         [](IptcFields& r) {
             r.keywords = {"X", "y"};
         }},
        {"one keyword more", [](IptcFields& r) { r.keywords.push_back("z"); }},
        {"categories", [](IptcFields& r) { r.supplementalCategories.clear(); }},
    };
    for (const Case& c : cases) {
        IptcFields changed;
        changed.CopyFrom(a);
        c.edit(changed);
        EXPECT_TRUE(changed.IsDifferent(a)) << c.name;
        EXPECT_FALSE(a.IsEqual(changed)) << c.name;
        // CopyFrom overwrites every field, the ones empty in the source included.
        changed.CopyFrom(a);
        EXPECT_TRUE(changed.IsEqual(a)) << c.name;
    }
    // Copying a record onto itself must not empty its lists on the way. The check goes against b,
    // which still holds the values from before.
    a.CopyFrom(a);
    EXPECT_TRUE(a.IsEqual(b));
}

// Every field of the record written into real camera JPEGs (one without IPTC, two with) and a
// TIFF reads back the same through exiftool and through the record, non-ASCII text included;
// the picture and all other metadata stay as they were (a JPEG's other segments
// byte for byte).
TEST(IptcFields, RoundTripThroughRealPictures)
{
    REQUIRE_TOOL("exiftool");
    REQUIRE_TOOL("jpegtran");
    REQUIRE_TOOL("identify");
    struct Value
    {
        std::string IptcFields::*member;
        std::string text;
        std::string exiftoolTag;
        std::string exiftoolValue;  // "" when it reads as text
    };
    // Only the two dates and two times need a separate expected value, because exiftool adds
    // separators to them even with -n: "20240716" reads as "2024:07:16" and "083000+0200" as
    // "08:30:00+02:00".
    const std::vector<Value> values = {
        {&IptcFields::objectName, "\xC3\x89vian at dusk", "ObjectName", ""},
        {&IptcFields::editStatus, "Final", "EditStatus", ""},
        {&IptcFields::urgency, "3", "Urgency", ""},
        {&IptcFields::category, "SPO", "Category", ""},
        {&IptcFields::fixtureIdentifier, "Fixture-7", "FixtureIdentifier", ""},
        {&IptcFields::releaseDate, "20240716", "ReleaseDate", "2024:07:16"},
        {&IptcFields::releaseTime, "083000+0200", "ReleaseTime", "08:30:00+02:00"},
        {&IptcFields::specialInstructions, "Not before noon", "SpecialInstructions", ""},
        {&IptcFields::dateCreated, "20240715", "DateCreated", "2024:07:15"},
        {&IptcFields::timeCreated, "123045-0330", "TimeCreated", "12:30:45-03:30"},
        {&IptcFields::originatingProgram, "lumbra", "OriginatingProgram", ""},
        {&IptcFields::objectCycle, "a", "ObjectCycle", ""},
        {&IptcFields::byLine, "Ann Muster", "By-line", ""},
        {&IptcFields::byLineTitle, "Photographer", "By-lineTitle", ""},
        {&IptcFields::city, "Z\xC3\xBCrich", "City", ""},
        {&IptcFields::subLocation, "\xE6\x9D\xB1\xE4\xBA\xAC Shinjuku", "Sub-location", ""},
        {&IptcFields::provinceState, "ZH", "Province-State", ""},
        {&IptcFields::countryCode, "CHE", "Country-PrimaryLocationCode", ""},
        {&IptcFields::countryName, "Schweiz", "Country-PrimaryLocationName", ""},
        {&IptcFields::transmissionReference, "TR-0042", "OriginalTransmissionReference", ""},
        {&IptcFields::headline, "Lake at night", "Headline", ""},
        {&IptcFields::credit, "Ann Muster / lumbra", "Credit", ""},
        {&IptcFields::source, "Own work", "Source", ""},
        {&IptcFields::copyrightNotice, "\xC2\xA9 2024 Ann Muster", "CopyrightNotice", ""},
        {&IptcFields::caption, "The lake of Z\xC3\xBCrich seen from \xE6\x9D\xB1\xE4\xBA\xAC",
         "Caption-Abstract", ""},
        {&IptcFields::captionWriter, "Bo", "Writer-Editor", ""},
    };
    // Ties this table to kMembers, so that a field added there but not here stops the test.
    ASSERT_EQ(values.size(), kMembers.size());
    // "lake" and "Lake" differ only in case and both have to come back, so keywords must not be
    // folded together on the way to the file.
    const Texts keywords = {"Z\xC3\xBCrich", "\xE6\x9D\xB1\xE4\xBA\xAC", "lake", "Lake"};
    const Texts categories = {"travel", "\xE5\xA4\x9C\xE6\x99\xAF", "Europa"};

    for (const char* name : {"Canon.jpg", "IPTC.jpg", "ExifTool.jpg", "ExifTool.tif"}) {
        SCOPED_TRACE(name);
        REQUIRE_FIXTURE(FixturePath(name));
        const std::string path = CopyFieldsFixture(name);
        // All three readings have to be taken before Save, which rewrites this same file.
        const Bytes before = ReadWholeFile<Bytes>(path);
        const std::string pictureBefore = PictureData(path);
        const auto otherBefore = ExiftoolAllButIptc(path);
        // Two failed readings would both be empty and compare equal at the end. Requiring a result
        // here, and more than 20 tags below, keeps the later comparisons from passing on nothing.
        ASSERT_FALSE(pictureBefore.empty());
        ASSERT_GT(otherBefore.size(), 20u);

        CIptcData iptc;
        ASSERT_TRUE(iptc.Load(path));
        IptcFields loaded;
        loaded.ReadFrom(iptc);
        // Starts from an empty record and not from the loaded one. Since the table sets every
        // single field and both lists are assigned, nothing from the picture is left in it.
        IptcFields edited;
        for (const Value& v : values) edited.*v.member = v.text;
        edited.keywords = keywords;
        edited.supplementalCategories = categories;
        ASSERT_TRUE(edited.IsDifferent(loaded));
        // WriteTo changes only the datasets held in memory; the file changes with Save.
        edited.WriteTo(iptc);
        ASSERT_TRUE(iptc.Save());

        const auto tags = ExiftoolIptc(path);
        for (const Value& v : values) {
            const auto it = tags.find(v.exiftoolTag);
            // Must stop the test for a missing tag, because the next line reads through the
            // iterator.
            ASSERT_NE(it, tags.end()) << v.exiftoolTag;
            EXPECT_EQ(it->second, v.exiftoolValue.empty() ? v.text : v.exiftoolValue)
                << v.exiftoolTag;
        }
        EXPECT_EQ(tags.at("Keywords"), "Z\xC3\xBCrich|\xE6\x9D\xB1\xE4\xBA\xAC|lake|Lake");
        EXPECT_EQ(tags.at("SupplementalCategories"), "travel|\xE5\xA4\x9C\xE6\x99\xAF|Europa");

        // Loads into a new object, so that the comparison sees what is in the file and not what
        // was left in memory after saving.
        CIptcData again;
        ASSERT_TRUE(again.Load(path));
        IptcFields back;
        back.ReadFrom(again);
        EXPECT_TRUE(back.IsEqual(edited));

        const Bytes after = ReadWholeFile<Bytes>(path);
        EXPECT_EQ(PictureData(path), pictureBefore);
        // Only a JPEG has the segments that WithoutApp13 walks through. For the TIFF the pixel
        // signature and the exiftool comparison have to do.
        if (path.ends_with(".jpg")) {
            EXPECT_EQ(WithoutApp13(after), WithoutApp13(before));
        }
        EXPECT_EQ(ExiftoolAllButIptc(path), otherBefore);
    }
}

// Clearing a field of a real picture leaves its dataset with no bytes, as exiftool sees it,
// and a field that was absent stays absent.
TEST(IptcFields, ClearedFieldKeepsAnEmptyDatasetInTheFile)
{
    REQUIRE_TOOL("exiftool");
    REQUIRE_FIXTURE(FixturePath("IPTC.jpg"));
    const std::string path = CopyFieldsFixture("IPTC.jpg");
    CIptcData iptc;
    ASSERT_TRUE(iptc.Load(path));
    IptcFields record;
    record.ReadFrom(iptc);
    ASSERT_EQ(record.headline, "No headline");
    ASSERT_TRUE(record.subLocation.empty());
    record.headline.clear();
    // Counted between clearing the field and writing. An equal count afterwards means that the
    // headline's dataset was not removed and that none was added for the fields that are empty and
    // absent.
    const size_t count = iptc.datasets.size();
    record.WriteTo(iptc);
    EXPECT_EQ(iptc.datasets.size(), count);
    ASSERT_TRUE(iptc.Save());

    const auto tags = ExiftoolIptc(path);
    // Presence is checked apart from the value, because a dataset of no bytes and a missing
    // dataset are the two outcomes this test has to tell apart.
    ASSERT_TRUE(tags.count("Headline"));
    EXPECT_EQ(tags.at("Headline"), "");
    EXPECT_FALSE(tags.count("Sub-location"));
    EXPECT_EQ(tags.at("Caption-Abstract"), "A witty caption");
}

// The merge of several pictures' records: common values, mixed fields, the union of the
// lists with partial entries, and applying an edit back to each picture.
namespace {

// The part of a record that the merge tests vary: two single fields and the two lists. The case
// tables fill it by position, so the order of the members matters.
struct PictureValues
{
    std::string headline;
    std::string city;
    Texts keywords;
    Texts categories;
};

// Sets these four members and leaves the others alone, so a caption or by-line is set separately.
void Make(const PictureValues& values, IptcFields& record)
{
    record.headline = values.headline;
    record.city = values.city;
    record.keywords = values.keywords;
    record.supplementalCategories = values.categories;
}

}  // namespace

// A single field is mixed as soon as two pictures differ in it, with empty counting as a value
// like any other, and the merged record then holds an empty text. A list entry is partial when at
// least one picture lacks it.
TEST(IptcFieldsMerge, MergesCommonValuesAndUnionOfLists)
{
    struct Case
    {
        const char* name;
        std::vector<PictureValues> pictures;
        std::string headline;  // merged
        // An empty merged text can mean that the field is empty in all pictures or that they
        // differ. Only this set tells the two apart.
        std::set<int> mixed;
        Texts keywords;  // merged, in first-seen order
        // In the case of three pictures "sky" is in all of them and so not partial, while "tree"
        // and "Tree" are in one each and count as two entries.
        std::set<std::string> partialKeywords;
        Texts categories;
    };
    const std::vector<Case> cases = {
        {"one picture", {{"H", "Bern", {"a", "b"}, {"c"}}}, "H", {}, {"a", "b"}, {}, {"c"}},
        {"equal pictures",
         {{"H", "Bern", {"a", "b"}, {"c"}}, {"H", "Bern", {"b", "a"}, {"c"}}},
         "H",
         {},
         {"a", "b"},
         {},
         {"c"}},
        {"headline differs",
         {{"H", "Bern", {}, {}}, {"h", "Bern", {}, {}}},
         "",
         {kIptcHeadline},
         {},
         {},
         {}},
        {"set in one, empty in another",
         {{"H", "", {}, {}}, {"H", "Bern", {}, {}}},
         "H",
         {kIptcCity},
         {},
         {},
         {}},
        {"third picture differs",
         {{"H", "Bern", {}, {}}, {"H", "Bern", {}, {}}, {"X", "Bern", {}, {}}},
         "",
         {kIptcHeadline},
         {},
         {},
         {}},
        {"mixed stays mixed when a later picture matches the first",
         {{"H", "", {}, {}}, {"X", "", {}, {}}, {"H", "", {}, {}}},
         "",
         {kIptcHeadline},
         {},
         {},
         {}},
        {"lists union, partial entries, exact letter case",
         {{"", "", {"tree", "sky"}, {"c1"}},
          {"", "", {"sky", "Tree", "sky"}, {"c1", "c2"}},
          {"", "", {"sky"}, {"c1"}}},
         "",
         {},
         {"tree", "sky", "Tree"},
         {"tree", "Tree"},
         {"c1", "c2"}},
        {"an entry twice in one picture is still partial",
         {{"", "", {"x", "x"}, {}}, {"", "", {}, {}}},
         "",
         {},
         {"x"},
         {"x"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IptcFieldsMerge merge;
        // The order of adding decides the order of the merged lists: {"a", "b"} followed by {"b",
        // "a"} gives {"a", "b"}.
        for (const PictureValues& values : c.pictures) {
            IptcFields record;
            Make(values, record);
            record.byLine = "Same for all";
            merge.Add(record);
        }
        EXPECT_EQ(merge.Count(), c.pictures.size());
        EXPECT_EQ(merge.Merged().headline, c.headline);
        EXPECT_EQ(merge.Merged().byLine, "Same for all");
        EXPECT_EQ(merge.Mixed(), c.mixed);
        for (int dataset : c.mixed) {
            EXPECT_TRUE(merge.IsMixed(dataset));
            EXPECT_EQ(*merge.Merged().Field(dataset), "") << dataset;
        }
        EXPECT_EQ(merge.Merged().keywords, c.keywords);
        EXPECT_EQ(merge.Merged().supplementalCategories, c.categories);
        // Partial entries have to be counted by picture, not by occurrence. In the last case "x"
        // occurs twice and there are two pictures, so a count of occurrences would take it for an
        // entry that all of them have.
        for (const std::string& k : c.keywords)
            EXPECT_EQ(merge.IsPartial(kIptcKeywords, k), c.partialKeywords.count(k) != 0) << k;
    }
    // Each list counts its own entries; single fields have none.
    IptcFieldsMerge merge;
    // "c1" is in both records and "c2" only in the second. The checks below ask for "c2" under the
    // keywords and the headline as well, where it must not be found.
    for (const Texts& categories : {Texts{"c1"}, Texts{"c1", "c2"}}) {
        IptcFields record;
        record.supplementalCategories = categories;
        merge.Add(record);
    }
    EXPECT_TRUE(merge.IsPartial(kIptcSupplementalCategory, "c2"));
    EXPECT_FALSE(merge.IsPartial(kIptcSupplementalCategory, "c1"));
    EXPECT_FALSE(merge.IsPartial(kIptcKeywords, "c2"));
    EXPECT_FALSE(merge.IsPartial(kIptcHeadline, "c2"));
}

// The edited record alone can't say what the user did with a mixed field: left alone or cleared on
// purpose, it is empty both times. The set of datasets that are still mixed decides. With the city
// in it each picture keeps its own, without it both cities become empty.
TEST(IptcFieldsMerge, ApplyToWritesOnlyWhatTheUserChanged)
{
    // Two pictures: the headline is shared, the city mixed; keywords partly shared.
    const PictureValues first = {"H", "Bern", {"sky", "tree", "dog"}, {"c1"}};
    const PictureValues second = {"H", "Genf", {"lake", "sky"}, {"c1", "c2"}};
    struct Case
    {
        const char* name;
        void (*edit)(IptcFields&);
        std::set<int> stillMixed;
        PictureValues firstAfter;
        PictureValues secondAfter;
    };
    const Case cases[] = {
        {"nothing changed", [](IptcFields&) {}, {kIptcCity}, first, second},
        {"shared field changed",
         [](IptcFields& r) { r.headline = "New"; },
         {kIptcCity},
         {"New", "Bern", {"sky", "tree", "dog"}, {"c1"}},
         {"New", "Genf", {"lake", "sky"}, {"c1", "c2"}}},
        {"mixed field typed into",
         [](IptcFields& r) { r.city = "Basel"; },
         {},
         {"H", "Basel", {"sky", "tree", "dog"}, {"c1"}},
         {"H", "Basel", {"lake", "sky"}, {"c1", "c2"}}},
        {"mixed field defined as empty",
         [](IptcFields& r) { r.city.clear(); },
         {},
         {"H", "", {"sky", "tree", "dog"}, {"c1"}},
         {"H", "", {"lake", "sky"}, {"c1", "c2"}}},
        {"keyword removed from the union",
         [](IptcFields& r) {
             // "sky" is missing from the edited union and so goes from both pictures. "lake" is
             // still there but was only in the second picture, and it isn't given to the first.
             r.keywords = {"tree", "dog", "lake"};
         },
         {kIptcCity},
         {"H", "Bern", {"tree", "dog"}, {"c1"}},
         {"H", "Genf", {"lake"}, {"c1", "c2"}}},
        {"keyword added: appended where missing, kept where present",
         [](IptcFields& r) {
             // "Sky" is new because letter case counts. It stands first in the edit but is put at
             // the end of each picture's own list, whose order otherwise stays as it was.
             r.keywords = {"Sky", "sky", "tree", "dog", "lake"};
         },
         {kIptcCity},
         {"H", "Bern", {"sky", "tree", "dog", "Sky"}, {"c1"}},
         {"H", "Genf", {"lake", "sky", "Sky"}, {"c1", "c2"}}},
        {"a kept partial entry stays partial, a new one goes to all",
         [](IptcFields& r) {
             // "lake" was partial before the edit and stays in the second picture only; "night"
             // was in no picture, so both get it.
             r.keywords = {"sky", "tree", "dog", "lake", "night"};
         },
         {kIptcCity},
         {"H", "Bern", {"sky", "tree", "dog", "night"}, {"c1"}},
         {"H", "Genf", {"lake", "sky", "night"}, {"c1", "c2"}}},
        {"category removed",
         [](IptcFields& r) { r.supplementalCategories = {"c2"}; },
         {kIptcCity},
         {"H", "Bern", {"sky", "tree", "dog"}, {}},
         {"H", "Genf", {"lake", "sky"}, {"c2"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IptcFields a, b;
        Make(first, a);
        Make(second, b);
        // The second picture has no caption, so the caption is mixed in every case and shows that
        // an untouched mixed field survives each of the edits.
        a.caption = "own caption A";
        IptcFieldsMerge merge;
        merge.Add(a);
        merge.Add(b);
        ASSERT_EQ(merge.Mixed(), (std::set<int>{kIptcCity, kIptcCaption}));
        IptcFields edited;
        // The edit has to start from the merged record, because ApplyTo finds removed and added
        // list entries by the difference between the two.
        edited.CopyFrom(merge.Merged());
        c.edit(edited);
        std::set<int> stillMixed = c.stillMixed;
        stillMixed.insert(kIptcCaption);  // never touched
        // The pairs hold pointers, so ApplyTo changes a and b themselves. Both were added to the
        // merge before, and the same merge serves for the two of them.
        for (auto [picture, expected] :
             {std::pair{&a, &c.firstAfter}, std::pair{&b, &c.secondAfter}}) {
            IptcFields want;
            Make(*expected, want);
            want.caption = picture == &a ? "own caption A" : "";
            merge.ApplyTo(edited, stillMixed, *picture);
            EXPECT_TRUE(picture->IsEqual(want))
                << picture->headline << " / " << picture->city << " / "
                << testing::PrintToString(picture->keywords) << " / "
                << testing::PrintToString(picture->supplementalCategories);
        }
    }
}

// The merge over real files: two pictures with different keywords and, after exiftool changed
// one city, a mixed city. The edit changes the headline and the keywords; each file then holds
// its own city, the new headline and its own keywords changed by the edit alone.
TEST(IptcFieldsMerge, EditsSeveralRealPicturesEachByItsOwnRecord)
{
    REQUIRE_TOOL("exiftool");
    REQUIRE_FIXTURE(FixturePath("IPTC.jpg"));
    REQUIRE_FIXTURE(FixturePath("ExifTool.jpg"));
    const std::vector<std::string> paths = {CopyFieldsFixture("IPTC.jpg"),
                                            CopyFieldsFixture("ExifTool.jpg")};
    RunTool("exiftool",
            {"-overwrite_original", "-IPTC:City=Ottawa", QString::fromStdString(paths[1])});
    // Makes sure that the change by exiftool took effect, since the mixed city below depends on
    // it. A missing tag gives an empty text here and fails as well.
    ASSERT_EQ(ExiftoolIptc(paths[1])["City"], "Ottawa");

    IptcFieldsMerge merge;
    // Each record ends with its pass of the loop, while the merge goes on being used until the
    // files are written.
    for (const std::string& path : paths) {
        CIptcData iptc;
        ASSERT_TRUE(iptc.Load(path));
        IptcFields record;
        record.ReadFrom(iptc);
        merge.Add(record);
    }
    EXPECT_EQ(merge.Mixed(), std::set<int>{kIptcCity});
    EXPECT_EQ(merge.Merged().keywords, (Texts{"ExifTool", "Test", "IPTC", "jambalaya"}));
    EXPECT_TRUE(merge.IsPartial(kIptcKeywords, "jambalaya"));
    EXPECT_FALSE(merge.IsPartial(kIptcSupplementalCategory, "image"));

    IptcFields edited;
    edited.CopyFrom(merge.Merged());
    edited.headline = "A shared headline";
    // Against the merged list this removes "Test" and adds "Kingston". The first file goes to
    // ExifTool, IPTC, Kingston, and the second keeps jambalaya and gets Kingston, without taking
    // over the other file's entries.
    edited.keywords = {"ExifTool", "IPTC", "jambalaya", "Kingston"};
    // Each file is read again to get its own record, since the merged one no longer knows which
    // picture a partial keyword came from. The order is fixed: ApplyTo changes the record, WriteTo
    // carries it into the datasets, Save into the file.
    for (const std::string& path : paths) {
        CIptcData iptc;
        ASSERT_TRUE(iptc.Load(path));
        IptcFields record;
        record.ReadFrom(iptc);
        // The city was not edited, so the merge's own set of mixed fields is passed on unchanged
        // and each file keeps its city.
        merge.ApplyTo(edited, merge.Mixed(), record);
        record.WriteTo(iptc);
        ASSERT_TRUE(iptc.Save());
    }
    // Not const, because the lookups below use the index operator, which adds an empty text for a
    // missing tag and so lets the comparison fail without an exception.
    auto first = ExiftoolIptc(paths[0]);
    auto second = ExiftoolIptc(paths[1]);
    EXPECT_EQ(first["Headline"], "A shared headline");
    EXPECT_EQ(second["Headline"], "A shared headline");
    EXPECT_EQ(first["City"], "Kingston");
    EXPECT_EQ(second["City"], "Ottawa");
    EXPECT_EQ(first["Keywords"], "ExifTool|IPTC|Kingston");
    EXPECT_EQ(second["Keywords"], "jambalaya|Kingston");
    EXPECT_EQ(first["SupplementalCategories"], "amazing|image|utilities");
    EXPECT_EQ(second["Caption-Abstract"], "A witty caption");
}
