/*
 * Tests the record of downloaded files that CTransferHistory keeps: appending entries, saving them
 * as XML, loading them and asking whether a given file is already listed. Several tests go the
 * whole way round, filling one object, saving it and loading the result into a second object, so
 * that writer and reader check one another. Others hand the loader XML written in the test itself,
 * in an older form or damaged. The last test needs no file and covers the conversion between
 * history dates and their text.
 */
#include <gtest/gtest.h>

#include <QString>

#include <fstream>
#include <iterator>

#include "framework/FileUtils.h"
#include "main/core/FileHelpers.h"
#include "main/download/TransferHistory.h"

namespace {

// Gives each test a folder of its own, made before the body runs and deleted with its contents
// afterwards, so tests can reuse a name such as lumbra.transfered without meeting each other's
// files.
class TransferHistoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder = CreateTempFolder();
        // When this assertion fails, GoogleTest skips the test body. Otherwise Path("a") would
        // turn an empty folder into "/a", in the root of the file system.
        ASSERT_FALSE(m_folder.empty());
    }
    void TearDown() override { DeleteFolderTree(m_folder); }

    std::string Path(const std::string& name) const { return m_folder + "/" + name; }
    void Write(const std::string& name, const std::string& text) const
    {
        // The unnamed stream is destroyed at the end of the statement, so the text is flushed and
        // the file closed before a test loads it.
        std::ofstream(Path(name), std::ios::binary) << text;
    }
    std::string Read(const std::string& name) const
    {
        // A file that cannot be opened reads as an empty string without any error, so a check that
        // some text is absent needs a second check that other text is present.
        std::ifstream in(Path(name), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    std::string m_folder;
};

}  // namespace

TEST_F(TransferHistoryTest, SavedHistoryReadsBack)
{
    CTransferHistory history;
    const OleDate shot = OleDate::FromParts(2008, 3, 5, 14, 7, 9);
    history.Append({"/media/card/DCIM/100CANON/IMG_0001.JPG", shot, 1234567});
    // The name mixes the characters XML reserves with a two-byte UTF-8 letter, so it survives only
    // if escaping and unescaping agree. The year 1850 lies before 1899-12-30, day zero of OLE
    // dates, which makes the stored value negative.
    history.Append({"DCIM/caf\xc3\xa9 & <\"friends\">'.jpg", OleDate::FromParts(1850, 1, 2), 5});
    // A default OleDate is invalid, which is not the same as null: it is written as the word
    // "invalid" and reads back as an invalid date, so this entry survives the round trip.
    history.Append({"invalid-date.jpg", OleDate{}, 7});
    history.Append({"null-date.jpg", OleDate::NullDate(), 8});
    // Trimming or collapsing blanks would change this name. The negative size must survive too,
    // although a size of zero makes the loader drop an entry, as the test of older files shows.
    history.Append({" spaced  name .jpg", shot, -3});
    ASSERT_TRUE(history.SaveHistory(Path("lumbra.transfered")));

    const std::string text = Read("lumbra.transfered");
    EXPECT_NE(text.find("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"),
              std::string::npos);
    EXPECT_NE(text.find("<Files v=\"1.0\" app=\"lumbra "), std::string::npos);
    // One fixed date form, whatever the locale.
    EXPECT_NE(text.find("Name=\"/media/card/DCIM/100CANON/IMG_0001.JPG\" Date=\"2008-03-05 "
                        "14:07:09\" Size=\"1234567\""),
              std::string::npos);

    CTransferHistory loaded;
    ASSERT_TRUE(loaded.LoadHistory(Path("lumbra.transfered")));
    // The null date is written empty and such entries are not read back.
    ASSERT_EQ(loaded.Entries().size(), 4u);
    EXPECT_EQ(loaded.Entries()[0].source, "/media/card/DCIM/100CANON/IMG_0001.JPG");
    EXPECT_DOUBLE_EQ(loaded.Entries()[0].date.value, shot.value);
    EXPECT_EQ(loaded.Entries()[0].size, 1234567);
    EXPECT_EQ(loaded.Entries()[1].source, "DCIM/caf\xc3\xa9 & <\"friends\">'.jpg");
    EXPECT_DOUBLE_EQ(loaded.Entries()[1].date.value, OleDate::FromParts(1850, 1, 2).value);
    // Index 2 is still invalid-date.jpg. The null-date entry after it was dropped, so the fifth
    // entry appended is now at index 3.
    EXPECT_EQ(loaded.Entries()[2].date.status, OleDate::Invalid);
    EXPECT_EQ(loaded.Entries()[3].source, " spaced  name .jpg");
    EXPECT_EQ(loaded.Entries()[3].size, -3);

    // Loading replaces what was there.
    ASSERT_TRUE(loaded.LoadHistory(Path("lumbra.transfered")));
    // A loader that appended would give 8 here.
    EXPECT_EQ(loaded.Entries().size(), 4u);
}

// Names of a card in its own 8-bit code page beside UTF-8 names: each reads back with its very
// bytes, and the file stays UTF-8, so that no name is read as Latin-1 and changed.
TEST_F(TransferHistoryTest, NamesThatAreNotUtf8ReadBackByteForByte)
{
    const OleDate shot = OleDate::FromParts(2008, 3, 5, 14, 7, 9);
    // In order: a lone Latin-1 byte, the same letter in valid UTF-8, bytes that cannot start a
    // UTF-8 character, and a lead byte followed by "(" instead of a continuation byte. The first
    // two must stay distinct after loading.
    const std::vector<std::string> names = {"DCIM/caf\xe9.jpg", "DCIM/caf\xc3\xa9.jpg",
                                            "DCIM/\xff\xfe\x80.jpg", "DCIM/IMG_\xc3(.jpg"};
    CTransferHistory history;
    for (const std::string& name : names) history.Append({name, shot, 10});
    ASSERT_TRUE(history.SaveHistory(Path("lumbra.transfered")));
    const std::string text = Read("lumbra.transfered");
    // fromUtf8 puts a replacement character in place of malformed bytes, so the text comes back
    // equal only if the whole file was valid UTF-8.
    EXPECT_EQ(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toStdString(),
              text);

    CTransferHistory loaded;
    ASSERT_TRUE(loaded.LoadHistory(Path("lumbra.transfered")));
    ASSERT_EQ(loaded.Entries().size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(loaded.Entries()[i].source, names[i]);
    // The raw byte must match in a lookup as well, here with a different folder in front of the
    // name.
    EXPECT_TRUE(loaded.Contains("/card/DCIM/caf\xe9.jpg", shot, 10));
}

TEST_F(TransferHistoryTest, OlderFilesWithLocaleDatesAndLatin1NamesLoad)
{
    // Nine elements, of which four become entries. Tag names match in any case, as "files" and
    // "FILE" show. Elements with size zero, no name, no date or another tag are skipped, while an
    // unreadable date such as "yesterday" keeps its entry and marks the date invalid.
    Write("old.transfered",
          "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\" ?>\n"
          "<files v=\"1.0\" app=\"lumbra 3.1.0\">\n"
          "  <File Name=\"\\DCIM\\100CANON\\IMG_0001.JPG\" Date=\"3/5/2008 2:07:09 PM\" "
          "Size=\"100\" />\n"
          "  <FILE Name=\"caf\xe9.jpg\" Date=\"3/5/2008\" Size=\"200\"/>\n"
          "  <File Name=\"de.jpg\" Date=\"05.03.2008 14:07:09\" Size=\"300\"/>\n"
          "  <File Name=\"zero.jpg\" Date=\"3/5/2008\" Size=\"0\"/>\n"
          "  <File Date=\"3/5/2008\" Size=\"1\"/>\n"
          "  <File Name=\"nodate.jpg\" Size=\"1\"/>\n"
          "  <Other Name=\"other.jpg\" Date=\"3/5/2008\" Size=\"1\"/>\n"
          "  <!-- a comment -->\n"
          "  <File Name=\"garbled.jpg\" Date=\"yesterday\" Size=\"400\"/>\n"
          "</files>\n");
    CTransferHistory history;
    ASSERT_TRUE(history.LoadHistory(Path("old.transfered")));
    const auto& entries = history.Entries();
    ASSERT_EQ(entries.size(), 4u);
    const OleDate shot = OleDate::FromParts(2008, 3, 5, 14, 7, 9);
    EXPECT_EQ(entries[0].source, "\\DCIM\\100CANON\\IMG_0001.JPG");
    // The byte E9 is decoded by the encoding the file declares and held as UTF-8, so one byte
    // becomes two.
    EXPECT_EQ(entries[1].source, "caf\xc3\xa9.jpg");
    EXPECT_EQ(entries[1].size, 200);
    EXPECT_EQ(entries[2].size, 300);
    EXPECT_DOUBLE_EQ(entries[2].date.value, shot.value);
    EXPECT_EQ(entries[3].date.status, OleDate::Invalid);
    // Dates with slashes follow the locale: 3/5/2008 is 5 March where the month comes first and 3
    // May where the day does, so the values are compared only in the first case. The dotted date
    // above is day first in either.
    if (!LocaleWritesDayFirst()) {
        EXPECT_DOUBLE_EQ(entries[0].date.value, shot.value);
        EXPECT_DOUBLE_EQ(entries[1].date.value, OleDate::FromParts(2008, 3, 5).value);
    }
}

TEST_F(TransferHistoryTest, ForeignOrBrokenFilesLeaveTheHistoryEmpty)
{
    Write("history.xml", "<History><File Name=\"a\" Date=\"3/5/2008\" Size=\"1\"/></History>");
    // The File element is complete but the root is never closed, so an entry parsed before the
    // error must be thrown away again.
    Write("broken.xml", "<Files><File Name=\"a\" Date=\"3/5/2008\" Size=\"1\"/>");
    Write("empty.xml", "");
    // The length is given because the first byte is zero, where a plain C string would end.
    Write("binary.xml", std::string("\0\1\2\xff\xfe", 5));
    for (const char* name : {"history.xml", "broken.xml", "empty.xml", "binary.xml", "missing"}) {
        CTransferHistory history;
        // Without an entry beforehand, the check for emptiness could not tell a load that clears
        // the history from one that leaves it alone.
        history.Append({"kept.jpg", OleDate::FromParts(2008, 1, 1), 1});
        EXPECT_FALSE(history.LoadHistory(Path(name))) << name;
        EXPECT_TRUE(history.IsEmpty()) << name;
    }
    // A history that cannot be written reports it and leaves nothing behind.
    CTransferHistory history;
    EXPECT_FALSE(history.SaveHistory(Path("no/such/folder/h.transfered")));
}

TEST_F(TransferHistoryTest, ClearingWritesAnEmptyHistory)
{
    EXPECT_EQ(CTransferHistory::DefaultPath(), GetAppDataFolder() + "lumbra.transfered");
    CTransferHistory history;
    EXPECT_EQ(history.GetHistoryPath(), CTransferHistory::DefaultPath());
    // ClearHistory takes no path and writes to the one set here, so this has to come first to keep
    // the test away from the default history file.
    history.SetHistoryPath(Path("h.transfered"));
    history.Append({"a.jpg", OleDate::FromParts(2008, 1, 1), 1});
    ASSERT_TRUE(history.SaveHistory(Path("h.transfered")));
    ASSERT_TRUE(history.ClearHistory());
    EXPECT_TRUE(history.IsEmpty());
    const std::string text = Read("h.transfered");
    // Clearing leaves a file with an empty root element. This also proves that the file was read,
    // without which the next check would pass on an empty string.
    EXPECT_NE(text.find("<Files v=\"1.0\""), std::string::npos);
    // The space after "<File" keeps the search from matching the root tag "<Files".
    EXPECT_EQ(text.find("<File "), std::string::npos);
    CTransferHistory loaded;
    EXPECT_TRUE(loaded.LoadHistory(Path("h.transfered")));
    EXPECT_TRUE(loaded.IsEmpty());
}

TEST_F(TransferHistoryTest, AFileMatchesByNameDateAndSize)
{
    CTransferHistory history;
    // A date with a fraction of a second, as file times give, matches after a round trip.
    const OleDate shot{OleDate::FromParts(2008, 3, 5, 14, 7, 9).value + 0.3 / 86400.0,
                       OleDate::Valid};
    history.Append({"/media/card/DCIM/100CANON/IMG_0001.JPG", shot, 100});
    history.Append({"nodate.jpg", OleDate::NullDate(), 5});
    history.Append({"bad.jpg", OleDate{}, 6});
    ASSERT_TRUE(history.SaveHistory(Path("h")));
    CTransferHistory loaded;
    ASSERT_TRUE(loaded.LoadHistory(Path("h")));

    for (const CTransferHistory* h : {&history, &loaded}) {
        // Neither the folder nor the letter case of the name counts.
        EXPECT_TRUE(h->Contains("/media/other/DCIM/101CANON/img_0001.jpg", shot, 100));
        EXPECT_FALSE(h->Contains("/media/card/DCIM/100CANON/IMG_0001.JPG", shot, 101));
        EXPECT_FALSE(h->Contains("/media/card/DCIM/100CANON/IMG_0001.JPG",
                                 OleDate::FromParts(2008, 3, 5, 14, 7, 10), 100));
        EXPECT_FALSE(h->Contains("IMG_0002.JPG", shot, 100));
        EXPECT_FALSE(h->Contains("bad.jpg", OleDate{}, 6));  // two invalid dates never match
    }
    // Two null dates do match. Only the history in memory is asked, because the entry with the
    // null date is not read back from the file.
    EXPECT_TRUE(history.Contains("nodate.jpg", OleDate::NullDate(), 5));
}

TEST(TransferHistoryDates, BothTextFormsRead)
{
    const OleDate shot = OleDate::FromParts(2008, 3, 5, 14, 7, 9);
    const OleDate midnight = OleDate::FromParts(2008, 3, 5);
    const OleDate mayThird = OleDate::FromParts(2008, 5, 3, 14, 7, 9);
    struct Case
    {
        const char* text;
        bool dayFirst;
        OleDate expected;
    };
    // The flag decides only slash dates that can be read both ways: 25/12 and 12/25 have one
    // possible month, and the ISO and dotted forms have a fixed order. Two-digit years 08 and 95
    // become 2008 and 1995, 12 AM is hour 0, and a time alone falls on 1899-12-30.
    const Case cases[] = {
        {"2008-03-05 14:07:09", false, shot},
        {"2008-03-05 14:07:09", true, shot},
        {"2008-03-05T14:07:09", false, shot},
        {"3/5/2008 2:07:09 PM", false, shot},
        {"3/5/2008 2:07:09 pm", false, shot},
        {"3/5/2008 14:07:09", false, shot},
        {"3/5/2008 2:07:09 PM", true, mayThird},
        {"05/03/2008 14:07:09", true, shot},
        {"25/12/2008", false, OleDate::FromParts(2008, 12, 25)},
        {"12/25/2008", true, OleDate::FromParts(2008, 12, 25)},
        {"05.03.2008 14:07:09", false, shot},
        {"3/5/08 14:07", false, OleDate::FromParts(2008, 3, 5, 14, 7)},
        {"3/5/95", false, OleDate::FromParts(1995, 3, 5)},
        {"3/5/2008", false, midnight},
        {"  3/5/2008 12:00:00 AM ", false, midnight},
        {"3/5/2008 12:30:00 PM", false, OleDate::FromParts(2008, 3, 5, 12, 30)},
        {"2:07:09 PM", false, OleDate::FromParts(1899, 12, 30, 14, 7, 9)},
    };
    for (const Case& c : cases) {
        const OleDate read = ParseHistoryDate(c.text, c.dayFirst);
        EXPECT_EQ(read.status, OleDate::Valid) << c.text;
        EXPECT_DOUBLE_EQ(read.value, c.expected.value) << c.text;
    }
    // Besides plain words, these fail for a missing year, a day or hour out of range, an hour of
    // 13 with PM, text after the time, an overlong number, mixed separators, and 13/13, which has
    // no month in either order.
    for (const char* bad :
         {"", "invalid", "yesterday", "3/5", "2/30/2008", "3/5/2008 25:00:00",
          "3/5/2008 13:00:00 PM", "3/5/2008 14:07:09 x", "1234567/1/1", "3-5/2008", "13/13/2008"}) {
        EXPECT_EQ(ParseHistoryDate(bad, false).status, OleDate::Invalid) << bad;
    }
    EXPECT_EQ(FormatHistoryDate(OleDate::NullDate()), "");
    EXPECT_EQ(FormatHistoryDate(OleDate{}), "invalid");
    // The year is padded to four digits, so the date keeps its fixed width.
    EXPECT_EQ(FormatHistoryDate(OleDate::FromParts(100, 1, 1)), "0100-01-01 00:00:00");
}
