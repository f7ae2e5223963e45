/*
 * Tests the mask language, which turns tokens such as %Y or %{num:4} into parts of a file name,
 * together with its helpers and the OleDate type it takes dates from. The fixture installs two
 * picture readers that return fixed values and count their calls, so no picture file is needed and
 * a test can tell when one would have been read. Most mask tests go through Expand, which fills in
 * a default date, description, source and number, so that a case names only what it changes.
 */
#include <gtest/gtest.h>

#include <string>

#include "main/download/MaskLanguage.h"

namespace {

// Mixed case in both name and extension, so that the upper-case, lower-case and unchanged forms of
// a token all give different results.
const char* const kSource = "/media/card/DCIM/100CANON/Img_0001.Jpg";

// Fixed picture values for the tokens that read the picture, counting the reads.
class MaskLanguageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        shooting.isoSpeed = "Auto (200)";
        shooting.flash = "Flash fired, red-eye reduction mode";
        shooting.exposureTime = "1/125";
        shooting.exposureBias = "-0.7 EV";
        shooting.focalLength = "35mm";
        shooting.aperture = "f2.8";
        shooting.flashFired = true;
        // Both readers refer to the fixture's members, so a test can change shooting between two
        // expansions. TearDown must remove them before the fixture is gone.
        SetMaskPictureReaders(
            [this](const std::string& path, int32_t& width, int32_t& height) {
                ++sizeReads;
                lastPath = path;
                width = 3000;
                height = 2000;
                return true;
            },
            [this](const std::string& path, MaskShootingData& data) {
                ++shootingReads;
                lastPath = path;
                data = shooting;
                return true;
            });
    }
    void TearDown() override { SetMaskPictureReaders(nullptr, nullptr); }

    // Takes the mask by value because ExpandFileNameMask rewrites it in place. The default day,
    // month, minute and second have one digit each, which shows the padding with zeros.
    std::string Expand(std::string mask, const std::string& description = "Rome",
                       const std::string& source = kSource, int32_t number = 7,
                       OleDate date = OleDate::FromParts(2008, 3, 5, 14, 7, 9))
    {
        EXPECT_TRUE(ExpandFileNameMask(mask, date, description, source, number));
        return mask;
    }

    MaskShootingData shooting;
    int sizeReads = 0;
    int shootingReads = 0;
    std::string lastPath;
};

struct MaskCase
{
    const char* mask;
    const char* expected;
};

}  // namespace

TEST_F(MaskLanguageTest, EveryTokenExpands)
{
    // Several rows hold edge cases. A substr start past the end or below 0 counts as 0, and a
    // length of -1 takes the rest; a start that is no number leaves the token as typed, and the
    // valid substr after it too. A token without its closing brace still expands. A num width that
    // is 0 or not a number gives the plain number, and 999999 is capped. The exposure time 1/125
    // becomes 0.008, unknown tokens stay, and spaces around the whole result are cut off.
    const MaskCase cases[] = {
        {"%P", "Rome"},
        {"%p", "%p"},
        {"%d", "05"},
        {"%M", "March"},
        {"%m", "03"},
        {"%a", "Mar"},
        {"%Y", "2008"},
        {"%y", "08"},
        {"%h", "14"},
        {"%u", "07"},
        {"%s", "09"},
        {"%f", "Img_0001"},
        {"%{NAME}", "IMG_0001"},
        {"%{name}", "img_0001"},
        {"%F", "Img_0001.Jpg"},
        {"%e", "Jpg"},
        {"%{EXT}", "JPG"},
        {"%{ext}", "jpg"},
        {"%{substr:0:8}", "Img_0001"},
        {"%{substr:4:4}", "0001"},
        {"%{substr:4}", "0001.Jpg"},
        {"%{substr:20:3}", "Img"},
        {"%{substr:-1:3}", "Img"},
        {"%{substr:10:-1}", "pg"},
        {"%{substr:x}-%{substr:0:3}", "%{substr:x}-%{substr:0:3}"},
        {"%{substr:0:3", "Img"},
        {"x%{num", "x7"},
        {"%{num:3}", "007"},
        {"%{num}", "7"},
        {"%{num:0}", "7"},
        {"%{num:x}", "7"},
        {"%{num:12}", "000000000007"},
        {"%{num:a}", "7"},
        {"%{num:999999}", "00000000000000000000000000000007"},
        {"%{width:4}", "3000"},
        {"%{height:4}", "2000"},
        {"%{width:6}x%{height}", "003000x2000"},
        {"%{focal}", "35.0"},
        {"%{iso:3}", "200"},
        {"%{iso:4}", "0200"},
        {"%{expotime}", "0.008"},
        {"%{expobias}", "-0.7"},
        {"%{aperture}", "2.8"},
        {"%{flash}", "2"},
        {"DSCN%{num:4}.%{ext}", "DSCN0007.jpg"},
        {"[%Y-%m-%d] %P", "[2008-03-05] Rome"},
        {"  a %f b  ", "a Img_0001 b"},
        {"%x %{foo} %", "%x %{foo} %"},
        {"%Y/%m/%f", "2008/03/Img_0001"},
        {"%Y\\%m", "2008\\03"},
    };
    for (const MaskCase& c : cases) EXPECT_EQ(Expand(c.mask), c.expected) << c.mask;
    // Both readers store the path they get, so this holds the one from the last row that needed
    // the picture.
    EXPECT_EQ(lastPath, kSource);

    // Every entry of the token table is a token, "%p" aside (the engine fills it in later).
    ASSERT_EQ(FileNameMaskTokens.size(), 29u);
    EXPECT_EQ(FileNameMaskTokens.front(), "%P");
    // A new table entry that ExpandFileNameMask does not handle would come back unchanged and fail
    // here.
    for (const std::string_view token : FileNameMaskTokens) {
        if (token == "%p") continue;
        EXPECT_NE(Expand(std::string(token)), token) << token;
    }
}

TEST_F(MaskLanguageTest, ValuesAndOrderOfSteps)
{
    // The empty description leaves a space at the end, which is trimmed.
    EXPECT_EQ(Expand("[%Y-%m-%d] %P", ""), "[2008-03-05]");
    // A description is expanded by the later steps; a name is not expanded again.
    EXPECT_EQ(Expand("%P", "%Y %F"), "2008 Img_0001.Jpg");
    // The name contains "%f" itself, so expanding the result once more would change it.
    EXPECT_EQ(Expand("%f", "", "/card/100%fun.jpg"), "100%fun");
    // The minus sign counts towards the width: four characters in all, not four digits.
    EXPECT_EQ(Expand("%{num:4}", "", kSource, -7), "-007");
    // A name without a dot has an empty extension.
    EXPECT_EQ(Expand("%e|%{EXT}", "", "/card/README"), "|");

    // A null date leaves the date parts empty; an invalid one means now.
    EXPECT_EQ(Expand("%Y-%m-%d %a", "", kSource, 1, OleDate::NullDate()), "--");
    std::tm now{};
    ASSERT_TRUE(OleDate::CurrentLocalTime().ToParts(now));
    // Only the year is compared, since the clock moves on between the two readings.
    EXPECT_EQ(Expand("%Y", "", kSource, 1, OleDate{}), std::to_string(now.tm_year + 1900));

    // Missing lines and unreadable files give zeros.
    shooting = MaskShootingData{};
    EXPECT_EQ(Expand("%{focal} %{iso} %{flash} %{expotime}"), "0.0 0 0 0.0");
    // From here no reader is set, so the sizes count as 0, padded to "00" by the width of 2.
    SetMaskPictureReaders(nullptr, nullptr);
    EXPECT_EQ(Expand("%{width}x%{height:2}"), "0x00");
}

TEST_F(MaskLanguageTest, PictureIsReadOnlyForTokensThatNeedIt)
{
    // The name, number and date tokens work from the arguments alone and must not cause a read.
    Expand("DSCN%{num:4}.%{ext} %P %Y %{substr:0:3}");
    EXPECT_EQ(sizeReads, 0);
    EXPECT_EQ(shootingReads, 0);
    Expand("%{width}");
    EXPECT_EQ(sizeReads, 1);
    EXPECT_EQ(shootingReads, 0);
    Expand("%{iso:4}");
    // The counts add up over the whole test. Size and shooting data are read separately, so the
    // size count stays at 1 here.
    EXPECT_EQ(sizeReads, 1);
    EXPECT_EQ(shootingReads, 1);

    // "%{focal" without its brace does not count as needing the picture.
    const std::pair<const char*, bool> needs[] = {
        {"%{width:4}", true},  {"%{height}", true},
        {"%{iso:3}", true},    {"%{flash}", true},
        {"%{focal}", true},    {"%{aperture}", true},
        {"%{expotime}", true}, {"%{expobias}", true},
        {"%{focal", false},    {"DSCN%{num:4}.%{ext} %P %Y", false}};
    for (const auto& [mask, expected] : needs)
        EXPECT_EQ(MaskNeedsPictureData(mask), expected) << mask;
}

TEST(MaskLanguage, ShootingTextsAreReadLikeTheSummaryWritesThem)
{
    struct FlashCase
    {
        const char* text;
        bool fired;
        int expected;
    };
    // A text that says the flash did not fire gives 0 even when it mentions red-eye. Otherwise
    // either the flag or the text is enough for 1, and red-eye raises that to 2. Upper and lower
    // case make no difference.
    const FlashCase flashes[] = {
        {"", false, 0},
        {"Flash did not fire", false, 0},
        {"Flash did not fire, red-eye reduction mode", false, 0},
        {"Flash fired", true, 1},
        {"Flash fired, auto mode", false, 1},  // the line alone tells it too
        {"Flash fired, red-eye reduction mode", true, 2},
        {"Flash Fired; Red-Eye Reduction Supported;", false, 2},
        {"Flash Fired;", false, 1},
    };
    for (const FlashCase& c : flashes) {
        MaskShootingData data;
        data.flash = c.text;
        data.flashFired = c.fired;
        EXPECT_EQ(MaskFlashValue(data), c.expected) << c.text;
    }
}

TEST_F(MaskLanguageTest, ValuesFromTheCardNeverLeaveTheDestination)
{
    // Holds std::string instead of character pointers, as one of the values has a zero byte in the
    // middle.
    struct Hostile
    {
        std::string mask;
        std::string description;
        std::string source;
        std::string expected;
    };
    // The length is given because the literal would otherwise end at the zero byte and leave just
    // "a".
    const std::string nul("a\0b", 3);
    // Separators and control characters inside a value become underscores, so a description or
    // file name cannot add a folder level. A value that is just "." or ".." is replaced entirely,
    // each on its own: with "." as description, "%P%P" gives "__", where joining first would have
    // made "..". For "%P/%Y" with no description the slash left at the start is dropped, giving
    // "2008" and not "/2008".
    const Hostile cases[] = {
        {"%P", "../../etc", kSource, ".._.._etc"},
        {"x/%P/y", "..", kSource, "x/__/y"},
        {"%P/%f", "/abs", kSource, "_abs/Img_0001"},
        {"%P", "a/b", kSource, "a_b"},
        {"%P", "a\\b", kSource, "a_b"},
        {"%P", nul, kSource, "a_b"},
        {"%P", "tab\there\x01\x1f\x7f", kSource, "tab_here___"},
        {"%P%P/x", ".", kSource, "__/x"},
        {"%F", "", "/card/..", "__"},
        {"%F/x", "", "/card/.", "_/x"},
        {"%{substr:0:2}/x", "", "/card/..jpg", "__/x"},
        // An empty value at the start never makes the result absolute ...
        {"%P/%Y", "", kSource, "2008"},
        {" %P\\%Y", "", kSource, "2008"},
        // ... while what the user typed into the mask stays as typed.
        {"/home/me/%Y", "", kSource, "/home/me/2008"},
        {"../%Y", "", kSource, "../2008"},
        {"..%P", "", kSource, ".."},
    };
    for (const Hostile& c : cases) {
        EXPECT_EQ(Expand(c.mask, c.description, c.source), c.expected)
            << c.mask << " / " << c.description << " / " << c.source;
    }
    // The same replacement called directly. Three dots are an ordinary name and stay, and "../x"
    // loses only its slash.
    const std::pair<std::string, std::string> safe[] = {{"..", "__"},
                                                        {".", "_"},
                                                        {"...", "..."},
                                                        {"../x", ".._x"},
                                                        {"/abs", "_abs"},
                                                        {nul, "a_b"},
                                                        {"Rome 2008", "Rome 2008"}};
    for (const auto& [value, expected] : safe) EXPECT_EQ(MaskSafeValue(value), expected) << value;

    // Shooting-data texts only ever give numbers.
    shooting.focalLength = "../../x";
    shooting.isoSpeed = "/etc/passwd";
    EXPECT_EQ(Expand("%{focal}-%{iso}"), "0.0-0");
}

TEST(MaskLanguage, AutoNumberWidthFollowsTheLastNumber)
{
    struct Case
    {
        int32_t first, count;
        const char* expected;
    };
    // The width comes from first + count - 1: 991 and 10 end at 1000, so 4 digits. No files, or a
    // negative last number such as -48, give 1. In the last case first + count no longer fits in
    // 32 bits, yet the last number, 2147483647, must still give 10.
    const Case cases[] = {{1, 150, "%{num:3}"}, {1, 9, "%{num:1}"},          {0, 0, "%{num:1}"},
                          {1, 10, "%{num:2}"},  {991, 10, "%{num:4}"},       {-50, 3, "%{num:1}"},
                          {1, 999, "%{num:3}"}, {2147483647, 1, "%{num:10}"}};
    for (const Case& c : cases) {
        std::string mask = "IMG%{num:a}-%{num:a}";
        ResolveAutoNumberWidth(mask, c.first, c.count);
        EXPECT_EQ(mask, std::string("IMG") + c.expected + "-" + c.expected)
            << c.first << " " << c.count;
    }
    // Only the width "a" is replaced; a fixed width or none stays, even with 1000 files to number.
    std::string other = "%{num:3}%{num}";
    ResolveAutoNumberWidth(other, 1, 1000);
    EXPECT_EQ(other, "%{num:3}%{num}");
}

TEST(OleDateTest, CountsDaysFromTheEndOf1899)
{
    EXPECT_DOUBLE_EQ(OleDate::FromParts(1899, 12, 30).value, 0.0);
    EXPECT_DOUBLE_EQ(OleDate::FromParts(1900, 1, 1).value, 2.0);
    // Before day 0 the time of day is still counted away from zero: 29 December is -1, and 6
    // o'clock, a quarter of a day, makes it -1.25 and not -0.75.
    EXPECT_DOUBLE_EQ(OleDate::FromParts(1899, 12, 29, 6).value, -1.25);
    // 14:07:09 is 50829 seconds, and divided by 86400 that gives the fraction .588298...
    EXPECT_NEAR(OleDate::FromParts(2008, 3, 5, 14, 7, 9).value, 39512.58829861111, 1e-9);

    // Covers a time on a negative day, the first and last year accepted, and the last second of a
    // leap day, where a rounding error would move the date.
    for (const OleDate date :
         {OleDate::FromParts(2008, 3, 5, 14, 7, 9), OleDate::FromParts(1800, 6, 15, 18, 0, 1),
          OleDate::FromParts(100, 1, 1), OleDate::FromParts(9999, 12, 31, 23, 59, 59),
          OleDate::FromParts(2000, 2, 29, 23, 59, 59)}) {
        std::tm parts{};
        ASSERT_TRUE(date.ToParts(parts)) << date.value;
        const OleDate back =
            OleDate::FromParts(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                               parts.tm_min, parts.tm_sec);
        EXPECT_DOUBLE_EQ(back.value, date.value);
    }
    std::tm parts{};
    ASSERT_TRUE(OleDate::FromParts(2008, 3, 5).ToParts(parts));
    EXPECT_EQ(parts.tm_wday, 3);  // a Wednesday
    // Counted from 0: 31 days of January, 29 of February and 4 of March come before the 5th.
    EXPECT_EQ(parts.tm_yday, 64);

    // 1900 was no leap year, being divisible by 100 but not by 400. The others are a day, year,
    // hour or month just outside its range.
    for (const OleDate date : {OleDate::FromParts(1900, 2, 29), OleDate::FromParts(2008, 2, 30),
                               OleDate::FromParts(99, 1, 1), OleDate::FromParts(10000, 1, 1),
                               OleDate::FromParts(2008, 1, 1, 24), OleDate::FromParts(2008, 13, 1)})
        EXPECT_EQ(date.status, OleDate::Invalid);
    // Marked valid but far beyond the year 9999, so ToParts has to check the value as well as the
    // status.
    EXPECT_FALSE((OleDate{1e300, OleDate::Valid}).ToParts(parts));
    EXPECT_FALSE(OleDate::NullDate().ToParts(parts));
}
