// The settings archive: exported on one home and imported on a fresh one, every setting and
// data file arrives equal; hostile archives are refused with nothing changed; a cancelled job
// leaves everything as it was; and the browser's File menu runs both directions.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "framework/QvApp.h"
#include "framework/QvSerializer.h"
#include "framework/ResourceUi.h"
#include "main/app/AppCommands.h"
#include "main/app/SettingsArchiveDlg.h"
#include "main/app/tests/MenuClicks.h"
#include "main/browser/ui/BrowserToolCommands.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/browser/ui/tests/BrowserMenuDriver.h"
#include "main/core/SettingsArchive.h"
#include "main/core/ui/MessageBox.h"
#include "main/publishing/SecretPasswords.h"
#include "platform/AtomicFile.h"
#include "platform/Registry.h"
#include "platform/Secrets.h"
#include "resources/CommandIds.h"
#include "testsupport/ChooseFile.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/Fixtures.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/KilledWriter.h"
#include "testsupport/ModalDialogDriver.h"
#include "testsupport/SecretKeyring.h"
#include "testsupport/TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

constexpr char kKey[] = "Software\\dravelux.\\lumbra";

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Every file below folder (relative path -> bytes).
std::map<std::string, std::string> Files(const std::string& folder)
{
    std::map<std::string, std::string> files;
    if (!fs::exists(folder)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        files[fs::relative(entry.path(), folder).string()] =
            entry.is_regular_file() ? ReadBytes(entry.path().string()) : "<not a file>";
    return files;
}

std::string Settings() { return platform::ExportRegKey(platform::RegRoot::CurrentUser, kKey); }

// The entry names of a zip by an independent reader.
std::vector<std::string> UnzipNames(const std::string& archive)
{
    QProcess unzip;
    unzip.start("unzip", {"-Z1", QString::fromStdString(archive)});
    unzip.waitForFinished(10000);
    std::vector<std::string> names;
    for (const QByteArray& line : unzip.readAllStandardOutput().split('\n'))
        if (!line.isEmpty()) names.push_back(line.toStdString());
    return names;
}

uint32_t Crc32(const std::string& bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (const unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A stored zip written byte by byte, for archives no honest writer makes.
struct HandEntry
{
    std::string name;
    std::string data;
    uint64_t claimedSize = UINT64_MAX;  // the size the headers claim (default: the real one)
    uint32_t unixMode = 0100644;
    bool badCrc = false;
};

std::string HandZip(const std::vector<HandEntry>& entries)
{
    std::string out, central;
    const auto put = [](std::string& s, uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) s.push_back(char((value >> (8 * i)) & 0xFF));
    };
    for (const HandEntry& e : entries) {
        const uint64_t size = e.claimedSize == UINT64_MAX ? e.data.size() : e.claimedSize;
        const bool zip64 = size >= 0xFFFFFFFFu;
        const uint32_t crc = Crc32(e.data) ^ (e.badCrc ? 1u : 0u);
        std::string extra;
        if (zip64) {
            put(extra, 0x0001, 2);
            put(extra, 16, 2);
            put(extra, size, 8);
            put(extra, e.data.size(), 8);
        }
        const uint64_t offset = out.size();
        const auto header = [&](std::string& s, bool isCentral) {
            put(s, isCentral ? 0x02014b50 : 0x04034b50, 4);
            if (isCentral) put(s, (3 << 8) | 45, 2);
            put(s, zip64 ? 45 : 20, 2);
            put(s, 0, 2);  // flags
            put(s, 0, 2);  // stored
            put(s, 0, 2);
            put(s, 0x21, 2);
            put(s, crc, 4);
            put(s, zip64 ? 0xFFFFFFFFu : e.data.size(), 4);
            put(s, zip64 ? 0xFFFFFFFFu : size, 4);
            put(s, e.name.size(), 2);
            put(s, extra.size(), 2);
            if (isCentral) {
                put(s, 0, 2);
                put(s, 0, 2);
                put(s, 0, 2);
                put(s, uint64_t(e.unixMode) << 16, 4);
                put(s, offset, 4);
            }
            s += e.name + extra;
        };
        header(out, false);
        out += e.data;
        header(central, true);
    }
    const uint64_t start = out.size();
    out += central;
    put(out, 0x06054b50, 4);
    put(out, 0, 4);
    put(out, entries.size(), 2);
    put(out, entries.size(), 2);
    put(out, central.size(), 4);
    put(out, start, 4);
    put(out, 0, 2);
    return out;
}

std::string RegText(const std::string& body)
{
    return "Windows Registry Editor Version 5.00\r\n\r\n" + body;
}

class SettingsArchiveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_root = testsupport::PrivateHome() + "/archive-homes";
        fs::remove_all(m_root);
        m_config = std::getenv("XDG_CONFIG_HOME");
    }
    void TearDown() override
    {
        setenv("XDG_CONFIG_HOME", m_config.c_str(), 1);
        platform::ResetRegistryCache();
        SetToolProgramStarter({});
        if (GetImageBrowser()) CloseImageBrowser();
    }

    // Moves to a home of that name (its settings and its data folder), made when new.
    SettingsArchivePlaces Home(const std::string& name)
    {
        const std::string home = m_root + "/" + name;
        fs::create_directories(home + "/.config");
        fs::create_directories(home + "/data");
        setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        platform::ResetRegistryCache();
        SettingsArchivePlaces places;
        places.dataFolder = home + "/data/";
        places.albums = places.dataFolder + "lumbra.albums";
        places.history = places.dataFolder + "lumbra.transfered";
        places.catalogue = places.dataFolder + "lumbra.db";
        return places;
    }

    // Settings and data files of a home in use.
    void FillHome(const SettingsArchivePlaces& places)
    {
        using platform::RegValue;
        auto general = platform::RegKey::Create(platform::RegRoot::CurrentUser,
                                                std::string(kKey) + "\\General");
        ASSERT_TRUE(general.SetValue("Language", RegValue::String("English")));
        ASSERT_TRUE(general.SetValue("Auto Update", RegValue::Dword(0)));
        auto browser = platform::RegKey::Create(platform::RegRoot::CurrentUser,
                                                std::string(kKey) + "\\Image Browser");
        ASSERT_TRUE(browser.SetValue("Directory", RegValue::String("/home/ann/Bilder \"neu\"\\ö")));
        ASSERT_TRUE(browser.SetValue("Placement", RegValue::Binary(std::string("\0\1\2\xff", 4))));
        auto favourites = browser.CreateSubKey("Favorites");
        ASSERT_TRUE(favourites.SetValue("0", RegValue::String("/media/card")));
        WriteBytes(places.albums,
                   "<?xml version=\"1.0\"?>\n<albums><album name=\"Rome\"/></albums>\n");
        WriteBytes(places.history, "<transfered><file name=\"IMG_0001.JPG\"/></transfered>\n");
        std::string catalogue(300000, '\0');
        for (size_t i = 0; i < catalogue.size(); ++i) catalogue[i] = char((i * 2654435761u) >> 13);
        WriteBytes(places.catalogue, catalogue);
    }

    std::string m_root;
    std::string m_config;
};

}  // namespace

TEST_F(SettingsArchiveTest, ExportOnOneHomeAndImportOnAFreshOneBringsEverythingEqual)
{
    const SettingsArchivePlaces first = Home("first");
    FillHome(first);
    const std::string settings = Settings();
    const std::map<std::string, std::string> files = Files(first.dataFolder);
    const std::string archive = m_root + "/lumbra-settings.zip";
    std::string error;
    SettingsArchiveChoice all;
    all.catalogue = true;
    ASSERT_EQ(ExportSettingsArchive(archive, all, first, {}, &error), SettingsArchiveResult::Done)
        << error;
    EXPECT_EQ(UnzipNames(archive), (std::vector<std::string>{"lumbra.reg", "lumbra.albums",
                                                             "lumbra.transfered", "lumbra.db"}));
    // The catalogue is left out unless chosen.
    ASSERT_EQ(ExportSettingsArchive(m_root + "/small.zip", {}, first, {}, &error),
              SettingsArchiveResult::Done);
    EXPECT_EQ(UnzipNames(m_root + "/small.zip"),
              (std::vector<std::string>{"lumbra.reg", "lumbra.albums", "lumbra.transfered"}));

    const SettingsArchivePlaces second = Home("second");
    EXPECT_EQ(Settings(), "");
    ASSERT_EQ(ImportSettingsArchive(archive, second, {}, &error), SettingsArchiveResult::Done)
        << error;
    EXPECT_EQ(Settings(), settings);
    // Nothing else is left in the data folder: no extraction folder, no previous files.
    EXPECT_EQ(Files(second.dataFolder), files);

    // An archive of the settings alone merges them and leaves the data files be.
    const std::string settingsOnly = m_root + "/settings-only.zip";
    WriteBytes(settingsOnly,
               HandZip({{"lumbra.reg",
                         RegText("[HKEY_CURRENT_USER\\Software\\dravelux.\\lumbra\\General]\r\n"
                                 "\"Language\"=\"Deutsch\"\r\n\r\n")}}));
    ASSERT_EQ(ImportSettingsArchive(settingsOnly, second, {}, &error), SettingsArchiveResult::Done)
        << error;
    const auto general =
        platform::RegKey::Open(platform::RegRoot::CurrentUser, std::string(kKey) + "\\General");
    EXPECT_EQ(general.QueryValue("Language")->ToString(), "Deutsch");
    EXPECT_EQ(general.QueryValue("Auto Update")->ToDword(), 0u);
    EXPECT_EQ(Files(second.dataFolder), files);
}

// Data files kept as links (dotfiles) stay links through an import: the files they name take
// the archive's content, also where a link names a file not made yet.
TEST_F(SettingsArchiveTest, AnImportChangesTheFilesThatLinksInTheDataFolderName)
{
    const SettingsArchivePlaces first = Home("first");
    FillHome(first);
    const std::string archive = m_root + "/lumbra-settings.zip";
    std::string error;
    ASSERT_EQ(ExportSettingsArchive(archive, {}, first, {}, &error), SettingsArchiveResult::Done)
        << error;

    const SettingsArchivePlaces second = Home("second");
    const std::string dotfiles = m_root + "/second/dotfiles/";
    fs::create_directories(dotfiles);
    WriteBytes(dotfiles + "albums.xml", "<albums/>\n");
    fs::create_symlink("../dotfiles/albums.xml", second.albums);
    fs::create_symlink("../dotfiles/history.xml", second.history);
    ASSERT_EQ(ImportSettingsArchive(archive, second, {}, &error), SettingsArchiveResult::Done)
        << error;
    for (const std::string& link : {second.albums, second.history})
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link))) << link;
    EXPECT_EQ(ReadBytes(dotfiles + "albums.xml"), ReadBytes(first.albums));
    EXPECT_EQ(ReadBytes(dotfiles + "history.xml"), ReadBytes(first.history));
    // Nothing else was left in the data folder or beside the dotfiles.
    EXPECT_EQ(std::distance(fs::directory_iterator(second.dataFolder), fs::directory_iterator()),
              2);
    EXPECT_EQ(std::distance(fs::directory_iterator(dotfiles), fs::directory_iterator()), 2);
}

TEST_F(SettingsArchiveTest, HostileArchivesAreRefusedWithNothingChanged)
{
    const SettingsArchivePlaces places = Home("target");
    FillHome(places);
    const std::string before = Settings();
    const std::map<std::string, std::string> homeBefore = Files(m_root);

    const std::string goodReg = RegText(
        "[HKEY_CURRENT_USER\\Software\\dravelux.\\lumbra\\General]\r\n\"Language\"=\"X\"\r\n");
    std::string honest;
    {
        const std::string path = m_root + "/honest.zip";
        SettingsArchiveChoice all;
        all.catalogue = true;
        std::string error;
        ASSERT_EQ(ExportSettingsArchive(path, all, places, {}, &error),
                  SettingsArchiveResult::Done);
        honest = ReadBytes(path);
        fs::remove(path);
    }
    struct Case
    {
        const char* what;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"a way up", HandZip({{"lumbra.reg", goodReg}, {"../lumbra.albums", "evil"}})},
        {"a way up by backslash", HandZip({{"..\\lumbra.albums", "evil"}})},
        {"an absolute name", HandZip({{m_root + "/evil.txt", "evil"}})},
        {"a folder part", HandZip({{"data/lumbra.albums", "evil"}})},
        {"a link", HandZip({{"lumbra.albums", "/etc/passwd", UINT64_MAX, 0120777}})},
        {"a folder", HandZip({{"lumbra.db/", "", UINT64_MAX, 040755}})},
        {"10 GB claimed",
         HandZip({{"lumbra.reg", goodReg}, {"lumbra.db", "small", uint64_t{10} << 30}})},
        {"a wrong checksum", HandZip({{"lumbra.reg", goodReg},
                                      {"lumbra.albums", "<albums/>", UINT64_MAX, 0100644, true}})},
        {"a truncated archive", honest.substr(0, honest.size() / 2)},
        {"no archive at all", "just some text"},
        {"a key outside the program's",
         HandZip(
             {{"lumbra.reg", RegText("[HKEY_CURRENT_USER\\Software\\Other]\r\n\"a\"=\"b\"\r\n")}})},
        {"a machine key",
         HandZip({{"lumbra.reg", RegText("[HKEY_LOCAL_MACHINE\\Software\\dravelux.\\lumbra]\r\n"
                                         "\"a\"=\"b\"\r\n")}})},
        {"the program's key deleted",
         HandZip(
             {{"lumbra.reg", RegText("[-HKEY_CURRENT_USER\\Software\\dravelux.\\lumbra]\r\n")}})},
        {"malformed settings", HandZip({{"lumbra.reg", "REGEDIT5\r\n[oops"}})},
    };
    const std::string archive = m_root + "/../hostile.zip";
    for (const Case& c : cases) {
        WriteBytes(archive, c.bytes);
        std::string error;
        EXPECT_EQ(ImportSettingsArchive(archive, places, {}, &error), SettingsArchiveResult::Failed)
            << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_EQ(Settings(), before) << c.what;
        EXPECT_EQ(Files(m_root), homeBefore) << c.what;
        EXPECT_FALSE(fs::exists(m_root + "/evil.txt")) << c.what;
    }
    fs::remove(archive);
}

// The data files an import replaces are changed as the user's files are: one with a second
// name (a hard link) shows the new content under both, and keeps its mode. An import killed
// while it writes leaves the settings and files as they were, and the next import removes what
// the dead one left; one that fails after the files are in place puts them back.
TEST_F(SettingsArchiveTest, AnImportKeepsTheDataFilesNamesAndModeAndAKilledOneChangesNothing)
{
    const SettingsArchivePlaces first = Home("first");
    FillHome(first);
    const std::string archive = m_root + "/lumbra-settings.zip";
    SettingsArchiveChoice all;
    all.catalogue = true;
    std::string error;
    ASSERT_EQ(ExportSettingsArchive(archive, all, first, {}, &error), SettingsArchiveResult::Done)
        << error;

    const SettingsArchivePlaces second = Home("second");
    FillHome(second);
    WriteBytes(second.albums, "<albums/>\n");
    WriteBytes(second.catalogue, "an older catalogue");
    ASSERT_EQ(::chmod(second.albums.c_str(), 0640), 0);
    const std::string secondName = m_root + "/second/albums-second-name";
    fs::create_hard_link(second.albums, secondName);
    auto general =
        platform::RegKey::Open(platform::RegRoot::CurrentUser, std::string(kKey) + "\\General",
                               platform::RegAccess::ReadWrite);
    ASSERT_TRUE(general.SetValue("Language", platform::RegValue::String("Second")));
    const std::string settings = Settings();
    const std::map<std::string, std::string> files = Files(second.dataFolder);

    // The catalogue, written out, is larger than the child may write.
    ASSERT_TRUE(testsupport::KilledWhileWriting(
        [&] {
            std::string ignored;
            (void)ImportSettingsArchive(archive, second, {}, &ignored);
        },
        100000));
    platform::ResetRegistryCache();
    EXPECT_EQ(Settings(), settings);
    std::map<std::string, std::string> left = Files(second.dataFolder);
    std::erase_if(left, [](const auto& file) {
        return platform::IsTemporaryBesideName(fs::path(file.first).filename().string());
    });
    EXPECT_EQ(left, files);

    ASSERT_EQ(ImportSettingsArchive(archive, second, {}, &error), SettingsArchiveResult::Done)
        << error;
    EXPECT_EQ(Files(second.dataFolder), Files(first.dataFolder));
    EXPECT_EQ(ReadBytes(secondName), ReadBytes(first.albums));
    struct stat albums = {};
    ASSERT_EQ(::stat(second.albums.c_str(), &albums), 0);
    EXPECT_EQ(albums.st_mode & 07777, 0640u);
    EXPECT_EQ(albums.st_nlink, 2u);

    // Settings that cannot be written (a folder where the settings file belongs): the data
    // files already in place get their previous content back, under both names.
    const SettingsArchivePlaces third = Home("third");
    fs::create_directories(m_root + "/third/.config/dravelux/registry/HKCU.reg");
    WriteBytes(third.albums, "<albums/>\n");
    const std::string thirdName = m_root + "/third/albums-second-name";
    fs::create_hard_link(third.albums, thirdName);
    const std::map<std::string, std::string> thirdFiles = Files(third.dataFolder);
    EXPECT_EQ(ImportSettingsArchive(archive, third, {}, &error), SettingsArchiveResult::Failed);
    EXPECT_NE(error.find("the settings could not be replaced"), std::string::npos) << error;
    EXPECT_EQ(Files(third.dataFolder), thirdFiles);
    EXPECT_EQ(ReadBytes(thirdName), "<albums/>\n");
}

TEST_F(SettingsArchiveTest, CancelledJobsLeaveEverythingAsItWas)
{
    const SettingsArchivePlaces places = Home("cancel");
    FillHome(places);
    const std::string archive = m_root + "/kept.zip";
    WriteBytes(archive, "the archive of last week");
    SettingsArchiveJob cancelled;
    cancelled.cancelled = [] { return true; };
    SettingsArchiveChoice all;
    all.catalogue = true;
    std::string error;
    EXPECT_EQ(ExportSettingsArchive(archive, all, places, cancelled, &error),
              SettingsArchiveResult::Cancelled);
    EXPECT_EQ(ReadBytes(archive), "the archive of last week");

    ASSERT_EQ(ExportSettingsArchive(archive, all, places, {}, &error), SettingsArchiveResult::Done);
    auto general =
        platform::RegKey::Open(platform::RegRoot::CurrentUser, std::string(kKey) + "\\General",
                               platform::RegAccess::ReadWrite);
    ASSERT_TRUE(general.SetValue("Language", platform::RegValue::String("Changed")));
    WriteBytes(places.albums, "changed");
    const std::string settings = Settings();
    const std::map<std::string, std::string> files = Files(m_root);
    // Cancelled while the files are read out of the archive.
    int steps = 0;
    SettingsArchiveJob late;
    late.status = [&](uint32_t) { ++steps; };
    late.cancelled = [&] { return steps >= 2; };
    EXPECT_EQ(ImportSettingsArchive(archive, places, late, &error),
              SettingsArchiveResult::Cancelled);
    EXPECT_EQ(Settings(), settings);
    EXPECT_EQ(Files(m_root), files);
}

// The archive is written as every new output is: an export killed halfway leaves the archive
// that was at its name and a temporary file that names its dead writer, which the next export
// to that name removes; an export with nothing to add still leaves an archive, which an import
// takes without changing anything.
TEST_F(SettingsArchiveTest, AnExportKilledHalfwayLeavesTheOldArchiveAndTheNextOneSweepsUp)
{
    const SettingsArchivePlaces places = Home("killed");
    FillHome(places);
    const std::string folder = m_root + "/exports";
    fs::create_directories(folder);
    const std::string archive = folder + "/lumbra-settings.zip";
    WriteBytes(archive, "the archive of last week");
    const auto temporaries = [&] {
        int count = 0;
        for (const auto& entry : fs::directory_iterator(folder))
            count += platform::IsTemporaryBesideName(entry.path().filename().string());
        return count;
    };
    SettingsArchiveChoice all;
    all.catalogue = true;
    // The catalogue alone, compressed, is larger than the child may write.
    ASSERT_TRUE(testsupport::KilledWhileWriting(
        [&] {
            std::string error;
            (void)ExportSettingsArchive(archive, all, places, {}, &error);
        },
        4000));
    EXPECT_EQ(ReadBytes(archive), "the archive of last week");
    EXPECT_EQ(temporaries(), 1);

    std::string error;
    ASSERT_EQ(ExportSettingsArchive(archive, all, places, {}, &error), SettingsArchiveResult::Done)
        << error;
    EXPECT_EQ(temporaries(), 0);
    EXPECT_EQ(UnzipNames(archive), (std::vector<std::string>{"lumbra.reg", "lumbra.albums",
                                                             "lumbra.transfered", "lumbra.db"}));

    // Only the transfer history chosen, and there is none.
    fs::remove(places.history);
    SettingsArchiveChoice history;
    history.settings = history.albums = false;
    ASSERT_EQ(ExportSettingsArchive(archive, history, places, {}, &error),
              SettingsArchiveResult::Done)
        << error;
    EXPECT_TRUE(fs::is_regular_file(archive));
    // unzip's words for a well-formed archive without entries.
    EXPECT_EQ(UnzipNames(archive), std::vector<std::string>{"Empty zipfile."});
    const std::string settings = Settings();
    const std::map<std::string, std::string> files = Files(places.dataFolder);
    ASSERT_EQ(ImportSettingsArchive(archive, places, {}, &error), SettingsArchiveResult::Done)
        << error;
    EXPECT_EQ(Settings(), settings);
    EXPECT_EQ(Files(places.dataFolder), files);
}

TEST_F(SettingsArchiveTest, FileMenuExportsAndImportsThroughTheirDialogs)
{
    CqvApp app;
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    testsupport::EnglishTexts english;
    RegisterAppLinks();
    const SettingsArchivePlaces places = CurrentSettingsArchivePlaces();
    WriteBytes(places.albums, "<albums/>\n");
    fs::remove(places.history);
    app.WriteProfileStdString("General", "Language", "English");
    const std::string archive = m_root + "/menu/lumbra-settings.zip";
    fs::create_directories(m_root + "/menu");

    // The command starts this program again with "/export" or "/import"; here the started
    // program's work runs in this process.
    std::vector<std::string> modes;
    SetToolProgramStarter(
        [&](const std::string&, const std::vector<std::string>& arguments, const std::string&) {
            modes.push_back(arguments.empty() ? "" : arguments.front());
            QTimer::singleShot(0, [mode = modes.back()] {
                if (mode == "/export") RunSettingsExport(nullptr);
                if (mode == "/import") RunSettingsImport(nullptr);
            });
            return true;
        });
    std::vector<std::string> messages;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        messages.push_back(request.text);
        return MessageBoxResponse{IDOK, false};
    });
    const ModalDialogDriver::Step chooseFile = testsupport::ChooseFile(archive);
    CImageBrowser* browser = browsertest::ShownBrowser();
    ASSERT_NE(browser, nullptr);

    {
        bool chose = false;
        ModalDialogDriver driver(
            {[&](QWidget* window) {
                 auto* dialog = dynamic_cast<CExportSettingsDlg*>(window);
                 if (!dialog) return false;
                 chose = true;
                 // The history is not ticked off: there is none to add.
                 FindControl<QCheckBox>(dialog, IDC_EXPORT_CATALOGUE)->setChecked(false);
                 QTimer::singleShot(0, dialog,
                                    [dialog] { FindControl<QPushButton>(dialog, IDOK)->click(); });
                 return true;
             },
             chooseFile});
        menuclicks::ClickMenuBarItem(browser->menuBar(), ID_BROWSER_EXPORT_SETTINGS);
        ASSERT_TRUE(menuclicks::SpinUntil([&] { return fs::exists(archive); }, 20000));
        EXPECT_TRUE(chose);
    }
    EXPECT_EQ(UnzipNames(archive), (std::vector<std::string>{"lumbra.reg", "lumbra.albums"}));

    app.WriteProfileStdString("General", "Language", "Changed");
    WriteBytes(places.albums, "changed");
    {
        ModalDialogDriver driver({chooseFile});
        menuclicks::ClickMenuBarItem(browser->menuBar(), ID_BROWSER_IMPORT_SETTINGS);
        ASSERT_TRUE(menuclicks::SpinUntil([&] { return ReadBytes(places.albums) == "<albums/>\n"; },
                                          20000));
    }
    EXPECT_EQ(app.GetProfileStdString("General", "Language", ""), "English");
    EXPECT_EQ(modes, (std::vector<std::string>{"/export", "/import"}));
    // Only the notice that the program restarts; no failure.
    EXPECT_EQ(messages.size(), 2u);
}

// A password an earlier version left in the settings (scrambled, no better than plain text)
// never enters an archive; one an archive brings goes into the desktop's keyring on import and
// out of the settings. Both run through their dialogs as the "/export" and "/import" process
// shows them; the archive is read with unzip and the keyring with secret-tool.
TEST_F(SettingsArchiveTest, PasswordsStayOutOfArchivesAndImportedOnesGoToTheKeyring)
{
    REQUIRE_TOOL(testsupport::SecretKeyring::kDaemon);
    REQUIRE_TOOL(testsupport::SecretKeyring::kTool);
    testsupport::SecretKeyring keyring;
    ASSERT_TRUE(keyring.Running()) << keyring.Error().toStdString();
    platform::ForgetSecretService();
    CSecretPasswords::Shared().SetKeyring(CSecretPasswords::SecretServiceKeyring());

    CqvApp app;
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    testsupport::EnglishTexts english;
    app.WriteProfileStdString("Ftp", "Server", "ftp.example.org");
    app.WriteProfileStdString("Ftp", "User", "ann");
    app.WriteProfilePassword("Ftp", "Password", "old ftp pw");
    app.WriteProfileStdString("Mail", "Server", "smtp.example.org");
    app.WriteProfileStdString("Mail", "User", "bob");
    app.WriteProfileInt("Mail", "Password Needed", 1);
    app.WriteProfilePassword("Mail", "Password", "old mail pw");
    fs::create_directories(m_root);
    const std::string archive = m_root + "/passwords.zip";

    std::vector<std::string> messages;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        messages.push_back(request.text);
        return MessageBoxResponse{IDOK, false};
    });
    {
        ModalDialogDriver driver({[](QWidget* window) {
                                      auto* dialog = dynamic_cast<CExportSettingsDlg*>(window);
                                      if (!dialog) return false;
                                      QTimer::singleShot(0, dialog, [dialog] {
                                          FindControl<QPushButton>(dialog, IDOK)->click();
                                      });
                                      return true;
                                  },
                                  testsupport::ChooseFile(archive)});
        RunSettingsExport(nullptr);
    }
    EXPECT_TRUE(messages.empty());
    QProcess unzip;
    unzip.start("unzip", {"-p", QString::fromStdString(archive), "lumbra.reg"});
    ASSERT_TRUE(unzip.waitForFinished(10000));
    const std::string exported = unzip.readAllStandardOutput().toStdString();
    // The accounts are there, their passwords are not: no value of that name, no scrambled
    // bytes of either.
    EXPECT_NE(exported.find("\"User\"=\"ann\""), std::string::npos) << exported;
    EXPECT_NE(exported.find("\"Password Needed\"=dword:00000001"), std::string::npos) << exported;
    EXPECT_EQ(QString::fromStdString(exported).indexOf("\"Password\"=", 0, Qt::CaseInsensitive), -1)
        << exported;
    for (const std::string& password : {std::string("old ftp pw"), std::string("old mail pw")}) {
        std::string scrambled = password;
        ScrambleBytes(scrambled.data(), scrambled.size());
        const std::string hex = QByteArray::fromStdString(scrambled).toHex(',').toStdString();
        EXPECT_EQ(exported.find(hex), std::string::npos) << hex;
    }
    // Exporting took nothing out of the settings.
    EXPECT_EQ(app.GetProfilePassword("Ftp", "Password", ""), "old ftp pw");

    // An archive of an earlier version's settings, with a password in the FTP section.
    std::string scrambled = "carried pw";
    ScrambleBytes(scrambled.data(), scrambled.size());
    const std::string carried = m_root + "/carried.zip";
    WriteBytes(carried,
               HandZip({{"lumbra.reg",
                         RegText("[HKEY_CURRENT_USER\\Software\\dravelux.\\lumbra\\Ftp]\r\n"
                                 "\"Server\"=\"ftp.other.org\"\r\n\"User\"=\"cy\"\r\n"
                                 "\"Password\"=hex:" +
                                 QByteArray::fromStdString(scrambled).toHex(',').toStdString() +
                                 "\r\n\r\n")}}));
    {
        ModalDialogDriver driver({testsupport::ChooseFile(carried)});
        RunSettingsImport(nullptr);
    }
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(app.GetProfileStdString("Ftp", "User", ""), "cy");
    std::string bytes;
    EXPECT_FALSE(app.GetProfileBinary("Ftp", "Password", bytes));
    EXPECT_EQ(keyring.Lookup("ftp", "cy@ftp.other.org"), "carried pw");
    // The mail password that was in the settings before went the same way.
    EXPECT_FALSE(app.GetProfileBinary("Mail", "Password", bytes));
    EXPECT_EQ(keyring.Lookup("smtp", "bob@smtp.example.org"), "old mail pw");
    EXPECT_EQ(Settings().find("\"Password\"="), std::string::npos) << Settings();

    platform::ForgetSecretService();
}
