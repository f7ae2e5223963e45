// The browser's read-only and EXIF maintenance commands, chosen from its menu: every file they
// write is checked with exiftool, jpegtran and identify, the picture data before and after.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/browser/ui/BrowserCommandIds.h"
#include "main/browser/ui/BrowserCommandTable.h"
#include "main/browser/ui/BrowserExifCommands.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/browser/ui/tests/BrowserMenuDriver.h"
#include "main/catalogue/AlbumStore.h"
#include "main/catalogue/CatalogueAccess.h"
#include "main/core/AppLinks.h"
#include "main/core/FileHelpers.h"
#include "main/core/ui/CommandHelpers.h"
#include "main/core/ui/MessageBox.h"
#include "resources/TextIds.h"
#include "testsupport/Ceilings.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FixturePaths.h"
#include "testsupport/Fixtures.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ModalDialogDriver.h"
#include "testsupport/ReadOnlyFolder.h"
#include "testsupport/SaverTestUtil.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/ToolOutput.h"
#include "testsupport/UserInput.h"

namespace fs = std::filesystem;

namespace {

using browsertest::ChooseCommand;
using testsupport::ExifToolTag;
using testsupport::JpegPictureData;
using testsupport::RunTool;
using testsupport::SpinUntil;

// Chooses the command and waits until the job it started, if any, has ended.
bool ChooseAndWait(CImageBrowser& browser, int command)
{
    if (!ChooseCommand(browser, command)) return false;
    return SpinUntil([&] { return !browser.ExifCommands().IsBusy(); }, 30000);
}

// Chooses the command and accepts the file dialog it opens as it comes; gives the file the
// dialog proposed.
std::string ChooseAcceptingProposedFile(CImageBrowser* browser, int command)
{
    std::string proposed;
    ModalDialogDriver driver({[&](QWidget* window) {
        auto* dialog = qobject_cast<QFileDialog*>(window);
        if (!dialog) return false;
        proposed = dialog->selectedFiles().value(0).toStdString();
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        return true;
    }});
    EXPECT_TRUE(ChooseAndWait(*browser, command)) << command;
    EXPECT_EQ(driver.Done(), 1u) << command;
    return proposed;
}

timespec ModificationTime(const std::string& path)
{
    struct stat status
    {
    };
    ::stat(path.c_str(), &status);
    return status.st_mtim;
}

bool SameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Every EXIF tag exiftool finds in the file, as "[group] name: value" lines.
std::string ExifTags(const std::string& path)
{
    return RunTool("exiftool", {"-s", "-G1", "-EXIF:all", QString::fromStdString(path)});
}

// Every metadata tag exiftool reads (maker notes, IPTC and XMP included) except those of the
// thumbnail's directory and the picture size, which a write sets to the picture's real size
// (the fixtures' pictures were cut down).
std::string TagsBesidesThumbnail(const std::string& path)
{
    const std::string all =
        RunTool("exiftool", {"-a", "-s", "-G1", "-EXIF:all", "-MakerNotes:all", "-IPTC:all",
                             "-XMP:all", QString::fromStdString(path)});
    std::string kept;
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\n', start);
        end = end == std::string::npos ? all.size() : end + 1;
        const std::string line = all.substr(start, end - start);
        if (line.rfind("[IFD1]", 0) != 0 && line.find("ExifImageWidth") == std::string::npos &&
            line.find("ExifImageHeight") == std::string::npos)
            kept += line;
        start = end;
    }
    return kept;
}

class BrowserExifCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_TOOL("exiftool");
        REQUIRE_TOOL("jpegtran");
        REQUIRE_TOOL("identify");
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
        root = testsupport::PrivateHome() + "/browser-exif/";
        fs::remove_all(root);
        fs::create_directories(root + "pictures");
        app.WriteProfileStdString("Image Browser", "Thumbnail Database", root + "lumbra.db");
        SetCachingThumbnails(false, false);
        fs::remove(GetAlbumsFilePath());
        ClumMessageBox::ForgetAllAnswers();
        responder =
            std::make_unique<ScopedMessageBoxResponder>([this](const MessageBoxRequest& request) {
                asked.push_back(request.text);
                return MessageBoxResponse{answer(request), false};
            });
    }
    void TearDown() override
    {
        CloseImageBrowser();
        responder.reset();
        ClumMessageBox::ForgetAllAnswers();
        fs::remove(GetAlbumsFilePath());
        if (!root.empty()) fs::remove_all(root);
    }

    std::string Camera(const std::string& fixture, const std::string& name)
    {
        const std::string path = root + "pictures/" + name;
        fs::copy_file(testsupport::FixturePath(fixture), path);
        // The shared fixtures are read-only; the copy is an ordinary picture.
        fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
        // An old time, so that a write that forgot to keep it shows.
        const timespec times[2] = {{1000000000, 0}, {1000000000, 500}};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
        return path;
    }

    // The browser as OpenImageBrowser shows it, at the pictures folder, with these selected.
    CImageBrowser* Browser(const std::set<std::string>& selected)
    {
        CImageBrowser* browser = browsertest::ShownBrowser();
        browser->BrowseFolder(root + "pictures", false, "");
        {
            auto lock = browser->Thumbnails().Hold();
            for (auto& item : browser->Thumbnails().ItemsLocked())
                item->m_selected = selected.count(item->m_path) > 0;
        }
        browser->OnSelectionChanged();
        EXPECT_EQ(browser->GetSelectedCount(), static_cast<int>(selected.size()));
        return browser;
    }

    testsupport::EnglishTexts english;
    CqvApp app;
    std::string root;
    std::vector<std::string> asked;
    std::function<int(const MessageBoxRequest&)> answer = [](const MessageBoxRequest&) {
        return IDYES;
    };
    std::unique_ptr<ScopedMessageBoxResponder> responder;
};

TEST_F(BrowserExifCommandsTest, RemovingTheExifOfAReadOnlyPictureKeepsItsPixelsTimeAndAttribute)
{
    const std::string picture = Camera("GPS.jpg", "a.jpg");
    const std::string pixels = JpegPictureData(picture);
    ASSERT_FALSE(pixels.empty());
    ASSERT_FALSE(ExifTags(picture).empty());
    SetReadOnlyFiles({picture});
    ASSERT_TRUE(IsReadOnlyFile(picture));
    const timespec before = ModificationTime(picture);

    CImageBrowser* browser = Browser({picture});
    ASSERT_TRUE(ChooseAndWait(*browser, ID_BROWSER_REMOVE_EXIF));

    EXPECT_EQ(asked, (std::vector<std::string>{LoadResString(IDS_EXIF_CONFIRM_WRITE),
                                               LoadResString(IDS_CONFIRM_CLEAR_READ_ONLY)}));
    EXPECT_EQ(ExifTags(picture), "");
    EXPECT_EQ(JpegPictureData(picture), pixels);
    // The IPTC block is not EXIF and stays.
    EXPECT_EQ(ExifToolTag(picture, "IPTC:Headline"), "Communications");
    EXPECT_TRUE(IsReadOnlyFile(picture));
    EXPECT_TRUE(SameTime(ModificationTime(picture), before));
}

// A raw file's EXIF lives in the ".thm" file the camera wrote beside it: removing the EXIF
// removes that file, and the raw file itself is never rewritten.
TEST_F(BrowserExifCommandsTest, RemovingTheExifOfARawFileDeletesItsThmAndLeavesTheRawAlone)
{
    const std::string raw = Camera("CanonRaw.cr2", "c.cr2");
    const std::string thm = Camera("Canon.jpg", "c.thm");
    const std::string bytes = testsupport::ReadWholeFile(raw);

    CImageBrowser* browser = Browser({raw});
    ASSERT_TRUE(ChooseAndWait(*browser, ID_BROWSER_REMOVE_EXIF));
    EXPECT_FALSE(fs::exists(thm));
    EXPECT_EQ(testsupport::ReadWholeFile(raw), bytes);
}

// In a folder that takes no change, every file the commands cannot rewrite, and the raw
// file's ".thm" they cannot delete, is told with the file and the system's reason; nothing
// changes.
TEST_F(BrowserExifCommandsTest, EveryFileThatCannotBeRewrittenOrDeletedIsToldWithItsReason)
{
    const std::string picture = Camera("GPS.jpg", "a.jpg");
    const std::string raw = Camera("CanonRaw.cr2", "c.cr2");
    const std::string thm = Camera("Canon.jpg", "c.thm");
    std::map<std::string, std::string> before;
    for (const std::string& path : {picture, raw, thm})
        before[path] = testsupport::ReadWholeFile(path);
    const testsupport::ReadOnlyFolder locked(root + "pictures");
    ASSERT_TRUE(locked.Holds());

    // The message of that text about that file, with the reason the system gave.
    const auto told = [](const std::string& message, uint32_t textId, const std::string& path) {
        std::string text = LoadResString(textId);
        text.replace(text.find("%s"), 2, path);
        return message.rfind(text + "\n\n", 0) == 0 &&
               (message.find(std::strerror(EPERM)) != std::string::npos ||
                message.find(std::strerror(EACCES)) != std::string::npos);
    };
    CImageBrowser* browser = Browser({picture, raw});
    const struct
    {
        int command;
        uint32_t thmText;
    } commands[] = {{ID_BROWSER_REMOVE_EXIF_THUMBNAILS, IDS_BROWSER_EXIF_NOT_WRITTEN},
                    {ID_BROWSER_REBUILD_EXIF_THUMBNAILS, IDS_BROWSER_EXIF_NOT_WRITTEN},
                    {ID_BROWSER_REMOVE_EXIF, IDS_BROWSER_EXIF_THM_NOT_DELETED}};
    for (const auto& c : commands) {
        SCOPED_TRACE(c.command);
        asked.clear();
        ASSERT_TRUE(ChooseAndWait(*browser, c.command));
        ASSERT_EQ(asked.size(), 3u);
        EXPECT_EQ(asked[0], LoadResString(IDS_EXIF_CONFIRM_WRITE));
        EXPECT_TRUE(told(asked[1], IDS_BROWSER_EXIF_NOT_WRITTEN, picture)) << asked[1];
        EXPECT_TRUE(told(asked[2], c.thmText, thm)) << asked[2];
        for (const auto& [path, bytes] : before)
            EXPECT_EQ(testsupport::ReadWholeFile(path), bytes) << path;
    }
}

TEST_F(BrowserExifCommandsTest, ThumbnailsAreRemovedAndRebuiltFromThePicture)
{
    const std::string withThumbnail = Camera("GPS.jpg", "a.jpg");
    const std::string without = Camera("Canon.jpg", "b.jpg");
    ASSERT_NE(ExifToolTag(withThumbnail, "ThumbnailLength"), "");
    ASSERT_EQ(ExifToolTag(without, "ThumbnailLength"), "");
    const std::string pixelsA = JpegPictureData(withThumbnail);
    const std::string pixelsB = JpegPictureData(without);
    const std::string tagsA = TagsBesidesThumbnail(withThumbnail);
    const std::string tagsB = TagsBesidesThumbnail(without);
    ASSERT_NE(tagsB.find("[Canon]"), std::string::npos);
    const timespec before = ModificationTime(withThumbnail);

    CImageBrowser* browser = Browser({withThumbnail, without});
    ASSERT_TRUE(ChooseAndWait(*browser, ID_BROWSER_REMOVE_EXIF_THUMBNAILS));
    EXPECT_EQ(ExifToolTag(withThumbnail, "ThumbnailImage"), "");
    EXPECT_EQ(TagsBesidesThumbnail(withThumbnail), tagsA);

    // Rebuilding makes one also for the picture that never had one.
    ASSERT_TRUE(ChooseAndWait(*browser, ID_BROWSER_REBUILD_EXIF_THUMBNAILS));
    for (const std::string& path : {withThumbnail, without}) {
        const std::string thumbnail = root + "thumbnail.jpg";
        {
            std::ofstream out(thumbnail, std::ios::binary);
            out << ExifToolTag(path, "ThumbnailImage", {"-b"});
        }
        // A real picture of the picture's shape: 120 x 80 fits 160 unchanged, 8 x 8 too.
        EXPECT_EQ(RunTool("identify", {"-format", "%m %wx%h", QString::fromStdString(thumbnail)}),
                  path == withThumbnail ? "JPEG 120x80" : "JPEG 8x8")
            << path;
    }
    EXPECT_EQ(JpegPictureData(withThumbnail), pixelsA);
    EXPECT_EQ(JpegPictureData(without), pixelsB);
    EXPECT_EQ(TagsBesidesThumbnail(withThumbnail), tagsA);
    EXPECT_EQ(TagsBesidesThumbnail(without), tagsB);
    EXPECT_TRUE(SameTime(ModificationTime(withThumbnail), before));
    // 5156 was asked before each of the two runs, nothing else.
    EXPECT_EQ(asked, std::vector<std::string>(2, LoadResString(IDS_EXIF_CONFIRM_WRITE)));
}

TEST_F(BrowserExifCommandsTest, ExportOfOnePictureProposesItsCompanionAndImportPutsTheBlockBack)
{
    const std::string source = Camera("GPS.jpg", "a.jpg");
    const std::string companion = root + "pictures/a.exif";
    CImageBrowser* browser = Browser({source});
    EXPECT_FALSE(browser->ExifCommands().HasCompanionSelection());

    EXPECT_EQ(ChooseAcceptingProposedFile(browser, ID_BROWSER_EXPORT_EXIF), companion);
    EXPECT_TRUE(asked.empty());
    // A 1 x 1 JPEG that carries the picture's EXIF, maker note and GPS included.
    EXPECT_EQ(RunTool("identify", {"-format", "%m %wx%h", QString::fromStdString(companion)}),
              "JPEG 1x1");
    for (const char* tag : {"Make", "Model", "DateTimeOriginal", "GPSLatitude", "ISO"})
        EXPECT_EQ(ExifToolTag(companion, tag), ExifToolTag(source, tag)) << tag;
    EXPECT_TRUE(browser->ExifCommands().HasCompanionSelection());
    // No temporary file is left beside it.
    size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(root + "pictures")) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 2u);

    // Chosen in the dialog, the picture itself is refused: it would be lost to a single pixel.
    const std::string whole = testsupport::ReadWholeFile(source);
    {
        ModalDialogDriver driver({[&](QWidget* window) {
                                      auto* dialog = qobject_cast<QFileDialog*>(window);
                                      if (!dialog) return false;
                                      dialog->selectFile(QString::fromStdString(source));
                                      QMetaObject::invokeMethod(dialog, "accept",
                                                                Qt::QueuedConnection);
                                      return true;
                                  },
                                  [&](QWidget* window) {
                                      // The dialog's own question before replacing a file.
                                      auto* box = qobject_cast<QMessageBox*>(window);
                                      if (!box) return false;
                                      box->button(QMessageBox::Yes)->click();
                                      return true;
                                  }});
        ASSERT_TRUE(ChooseAndWait(*browser, ID_BROWSER_EXPORT_EXIF));
        EXPECT_EQ(driver.Done(), 2u);
    }
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find(source), std::string::npos) << asked[0];
    EXPECT_EQ(testsupport::ReadWholeFile(source), whole);
    asked.clear();

    // A picture without EXIF takes the block; its own picture data stays and the thumbnail is
    // made from its own pixels (48 x 32), not the companion's single pixel.
    const std::string target = savertest::SaveSmallJpeg(root + "pictures/b.jpg");
    const std::string targetCompanion = root + "pictures/b.exif";
    fs::copy_file(companion, targetCompanion);
    const std::string pixels = JpegPictureData(target);
    ASSERT_EQ(ExifToolTag(target, "Make"), "");
    browser = Browser({target});
    ASSERT_TRUE(browser->ExifCommands().HasCompanionSelection());
    EXPECT_EQ(ChooseAcceptingProposedFile(browser, ID_BROWSER_IMPORT_EXIF), targetCompanion);
    for (const char* tag : {"Make", "Model", "DateTimeOriginal", "GPSLatitude"})
        EXPECT_EQ(ExifToolTag(target, tag), ExifToolTag(source, tag)) << tag;
    EXPECT_EQ(JpegPictureData(target), pixels);
    const std::string thumbnail = root + "thumbnail.jpg";
    {
        std::ofstream out(thumbnail, std::ios::binary);
        out << ExifToolTag(target, "ThumbnailImage", {"-b"});
    }
    EXPECT_EQ(RunTool("identify", {"-format", "%wx%h", QString::fromStdString(thumbnail)}),
              "48x32");

    // Deleting the companions takes the command's reason away.
    ASSERT_TRUE(ChooseAndWait(*browser, ID_BROWSER_DELETE_EXIF_COMPANIONS));
    EXPECT_FALSE(fs::exists(targetCompanion));
    EXPECT_TRUE(fs::exists(target));
    EXPECT_FALSE(browser->ExifCommands().HasCompanionSelection());
    EXPECT_TRUE(asked.empty());
}

TEST_F(BrowserExifCommandsTest, ExportOfSeveralAsksOnceForExistingCompanionsAndGoesOnPastBadFiles)
{
    const std::string a = Camera("GPS.jpg", "a.jpg");
    const std::string b = Camera("Nikon.jpg", "b.jpg");
    const std::string broken = root + "pictures/c.jpg";
    {
        std::ofstream out(broken, std::ios::binary);
        out << "\xFF\xD8\xFF\xE1 not a picture";
    }
    const std::string oldCompanion = root + "pictures/b.exif";
    {
        std::ofstream out(oldCompanion, std::ios::binary);
        out << "old";
    }

    // No keeps everything as it was.
    answer = [](const MessageBoxRequest&) { return IDNO; };
    CImageBrowser* browser = Browser({a, b, broken});
    ASSERT_TRUE(ChooseAndWait(*browser, ID_BROWSER_EXPORT_EXIF));
    const std::string question = FormatResString(IDS_REPLACE_NAMED_FILES, oldCompanion);
    EXPECT_EQ(asked, std::vector<std::string>{question});
    EXPECT_FALSE(fs::exists(root + "pictures/a.exif"));
    EXPECT_EQ(testsupport::ReadWholeFile(oldCompanion), "old");

    // Yes: asked once, every readable picture exported, the broken one named and passed over.
    asked.clear();
    answer = [](const MessageBoxRequest&) { return IDYES; };
    ASSERT_TRUE(ChooseAndWait(*browser, ID_BROWSER_EXPORT_EXIF));
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], question);
    EXPECT_NE(asked[1].find(broken), std::string::npos) << asked[1];
    EXPECT_EQ(ExifToolTag(root + "pictures/a.exif", "Make"), "FUJIFILM");
    EXPECT_EQ(ExifToolTag(oldCompanion, "Make"), "NIKON");
    EXPECT_FALSE(fs::exists(root + "pictures/c.exif"));
}

TEST_F(BrowserExifCommandsTest, IptcAndExifAreRemovedFromTheFirstSelectedFile)
{
    const std::string picture = Camera("GPS.jpg", "a.jpg");
    const std::string other = Camera("GPS.jpg", "b.jpg");
    const std::string pixels = JpegPictureData(picture);
    const timespec before = ModificationTime(picture);

    CImageBrowser* browser = Browser({picture});
    ASSERT_TRUE(ChooseAndWait(*browser, ID_BROWSER_REMOVE_IPTC));
    EXPECT_EQ(ExifToolTag(picture, "IPTC:Headline"), "");
    EXPECT_EQ(ExifToolTag(picture, "Make"), "FUJIFILM");

    ASSERT_TRUE(ChooseAndWait(*browser, ID_BROWSER_REMOVE_EXIF_AND_IPTC));
    EXPECT_EQ(ExifTags(picture), "");
    EXPECT_EQ(JpegPictureData(picture), pixels);
    EXPECT_TRUE(SameTime(ModificationTime(picture), before));
    EXPECT_EQ(ExifToolTag(other, "IPTC:Headline"), "Communications");
    EXPECT_TRUE(asked.empty());

    // A picture that cannot be rewritten is said so, not passed over in silence.
    SetReadOnlyFiles({other});
    browser = Browser({other});
    ASSERT_TRUE(ChooseAndWait(*browser, ID_BROWSER_REMOVE_IPTC));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find(other), std::string::npos);
    EXPECT_EQ(ExifToolTag(other, "IPTC:Headline"), "Communications");
}

TEST_F(BrowserExifCommandsTest, ReadOnlyCommandsSetAndClearTheAttribute)
{
    const std::string a = Camera("Canon.jpg", "a.jpg");
    const std::string b = Camera("Canon.jpg", "b.jpg");
    CImageBrowser* browser = Browser({a, b});
    ASSERT_TRUE(ChooseAndWait(*browser, ID_BROWSER_SET_READ_ONLY));
    EXPECT_TRUE(IsReadOnlyFile(a));
    EXPECT_TRUE(IsReadOnlyFile(b));
    ASSERT_TRUE(ChooseAndWait(*browser, ID_BROWSER_CLEAR_READ_ONLY));
    EXPECT_FALSE(IsReadOnlyFile(a));
    EXPECT_FALSE(IsReadOnlyFile(b));
}

// The export runs as a job: the command returns at once with the progress window up over the
// disabled browser, and the window's Cancel, pressed while the job waits for the answer about
// a file it cannot read, stops it before the next file; the window goes within a second.
TEST_F(BrowserExifCommandsTest, ExportRunsAsAJobThatTheProgressWindowsCancelStops)
{
    const std::string broken = root + "pictures/a.jpg";
    {
        std::ofstream out(broken, std::ios::binary);
        out << "\xFF\xD8\xFF\xE1 not a picture";
    }
    std::set<std::string> selected{broken};
    for (const char* name : {"b.jpg", "c.jpg", "d.jpg"}) selected.insert(Camera("GPS.jpg", name));
    CImageBrowser* browser = Browser(selected);

    QElapsedTimer sinceCancel;
    answer = [&](const MessageBoxRequest&) {
        QWidget* progress = browser->ExifCommands().ProgressWindow();
        EXPECT_TRUE(progress && progress->isVisible());
        EXPECT_FALSE(browser->isEnabled());
        if (auto* cancel = progress ? FindControl<QPushButton>(progress, IDCANCEL) : nullptr) {
            testsupport::Click(cancel, cancel->rect().center());
            sinceCancel.start();
        }
        return IDOK;
    };
    ASSERT_TRUE(ChooseCommand(*browser, ID_BROWSER_EXPORT_EXIF));
    EXPECT_TRUE(browser->ExifCommands().IsBusy());
    ASSERT_TRUE(SpinUntil([&] { return sinceCancel.isValid(); }));
    EXPECT_TRUE(SpinUntil([&] { return !browser->ExifCommands().IsBusy(); },
                          testsupport::kAtOnceCeilingMs));

    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find(broken), std::string::npos) << asked[0];
    EXPECT_EQ(browser->ExifCommands().ProgressWindow(), nullptr);
    EXPECT_TRUE(browser->isEnabled());
    // Nothing was written after the Cancel, and no temporary file is left.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(root + "pictures"))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"a.jpg", "b.jpg", "c.jpg", "d.jpg"}));
}

// What the EXIF commands see of a window: a selection of paths and a plain-selection switch.
class CFakeExifHost final : public IExifCommandsHost
{
public:
    QWidget* Window() override { return nullptr; }
    std::vector<std::string> GetSelectedFiles() const override { return selected; }
    std::string GetFirstSelectedFile() const override
    {
        return selected.empty() ? std::string() : selected.front();
    }
    bool IsSelectionOf(bool (*test)(const std::string&), bool single, bool) const override
    {
        if (selected.empty() || (single && selected.size() != 1)) return false;
        return std::all_of(selected.begin(), selected.end(), test);
    }
    bool IsPlainSelection() const override { return plain; }
    std::shared_ptr<void> HoldViewRefresh() override
    {
        ++holds;
        return nullptr;
    }

    std::vector<std::string> selected;
    bool plain = true;
    int holds = 0;
};

// The EXIF commands alone, through the table they register in: the rules follow the host's
// selection and the companions on disk, and the read-only switches leave folders alone.
TEST_F(BrowserExifCommandsTest, TheCommandsRegisterTheirRulesAndWorkOnTheHostsSelection)
{
    const std::string picture = Camera("GPS.jpg", "a.jpg");
    const std::string folder = root + "pictures/sub/";
    fs::create_directories(folder);
    CFakeExifHost host;
    CBrowserExifCommands commands(host);
    CBrowserCommandTable table;
    commands.Register(table);

    host.selected = {picture, folder};
    EXPECT_FALSE(table.IsEnabled(ID_BROWSER_IMPORT_EXIF));
    EXPECT_FALSE(table.IsEnabled(ID_BROWSER_REMOVE_IPTC));
    EXPECT_TRUE(table.IsEnabled(ID_BROWSER_SET_READ_ONLY));
    ASSERT_TRUE(table.Run(ID_BROWSER_SET_READ_ONLY));
    EXPECT_TRUE(IsReadOnlyFile(picture));
    EXPECT_FALSE(IsReadOnlyFile(folder));
    EXPECT_EQ(host.holds, 1);
    ASSERT_TRUE(table.Run(ID_BROWSER_CLEAR_READ_ONLY));
    EXPECT_FALSE(IsReadOnlyFile(picture));

    host.plain = false;
    EXPECT_FALSE(table.Run(ID_BROWSER_SET_READ_ONLY));
    EXPECT_FALSE(IsReadOnlyFile(picture));

    host.selected = {picture};
    EXPECT_TRUE(table.IsEnabled(ID_BROWSER_REMOVE_IPTC));
    EXPECT_TRUE(table.IsEnabled(ID_BROWSER_EXPORT_EXIF));
    std::ofstream(root + "pictures/a.exif") << "x";
    EXPECT_TRUE(table.IsEnabled(ID_BROWSER_IMPORT_EXIF));
    EXPECT_TRUE(table.IsEnabled(ID_BROWSER_DELETE_EXIF_COMPANIONS));
    ASSERT_TRUE(table.Run(ID_BROWSER_DELETE_EXIF_COMPANIONS));
    EXPECT_FALSE(fs::exists(root + "pictures/a.exif"));
    EXPECT_FALSE(table.IsEnabled(ID_BROWSER_IMPORT_EXIF));
}

}  // namespace
