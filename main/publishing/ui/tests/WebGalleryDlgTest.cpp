// The one-dialog web gallery as the user meets it: a style, a title and a folder chosen in its
// widgets make a gallery of real camera pictures whose every page tidy accepts; missing names
// are refused with their markers; a preview opens in the browser from a temporary folder; the
// colours button edits the pages' colours; hostile styles are left out with a message; and an
// upload puts the gallery on a real FTP server.
#include "main/publishing/ui/WebGalleryDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <tuple>
#include <utility>

#include "framework/Option.h"
#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "imaging/formats/QvImageLoader.h"
#include "main/core/AppLinks.h"
#include "main/core/ui/ColorButton.h"
#include "main/core/ui/FilenameEdit.h"
#include "main/core/ui/MessageBox.h"
#include "main/publishing/FtpOptions.h"
#include "main/publishing/SecretPasswords.h"
#include "main/publishing/tests/FtpTestServer.h"
#include "main/publishing/tests/GalleryTestSupport.h"
#include "main/publishing/ui/WebColorsDlg.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ModalDialogDriver.h"
#include "testsupport/RecordingProgram.h"
#include "testsupport/TestEnvironment.h"

namespace {

namespace stdfs = std::filesystem;
using gallerytest::Contains;

// An xdg-open first in PATH that writes the address it was given.
class GalleryPreviewOpener
{
public:
    // The folder has to exist before the program is written into it. Putting it in front of the
    // old PATH makes a lookup of xdg-open find this one first, while the other tools the tests
    // start can still be found. PATH must be set, since its value is appended to a string.
    explicit GalleryPreviewOpener(const std::string& folder) : m_folder(folder)
    {
        stdfs::create_directories(m_folder);
        testsupport::WriteRecordingProgram(m_folder + "/xdg-open", Output(),
                                           testsupport::RecordedArguments::kFirstOnly);
        m_path = std::make_unique<testsupport::ScopedEnv>(
            "PATH", (m_folder + ":" + std::getenv("PATH")).c_str());
    }
    std::string Output() const { return m_folder + "/opened"; }
    // The opener is a process of its own, so its output turns up some time after the click. The
    // wait keeps Qt's events running for up to five seconds. Its result is dropped because a
    // timeout shows up in the caller's checks of the text.
    std::string Opened() const
    {
        (void)QTest::qWaitFor([&] { return stdfs::exists(Output()); }, 5000);
        return gallerytest::ReadText(Output());
    }

private:
    std::string m_folder;
    std::unique_ptr<testsupport::ScopedEnv> m_path;
};

// Drives the dialog through its widgets, found by control id, and collects the text of each
// message box in shown instead of letting a box wait for a user. Settings, target folder and
// pictures are made afresh for each test.
class WebGalleryDlgTest : public ::testing::Test
{
protected:
    // The settings are emptied first and the target folder written afterwards, as the other order
    // would lose it. The "out" folder is only named here, not created, so a test can prove that
    // nothing was written by checking that it does not exist.
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(m_app));
        // The order matters: pictures[0] is Canon.jpg, and the colours test publishes that one
        // alone and then reads canon.html.
        for (const char* name : {"Canon.jpg", "Nikon.jpg", "GPS.jpg"}) {
            REQUIRE_FIXTURE(testsupport::FixturePath(name));
            pictures.push_back(testsupport::FixturePath(name));
        }
        WriteOption(WebGalleryDlgOptions::kTargetFolder, folder.Path("out") + "/");
    }

    // ASSERT_NE cannot be used in a function that returns a value, so a missing control is
    // recorded as a failure with its id and the null pointer is handed on to the caller.
    template <typename T>
    static T* Control(const QWidget* dialog, int id)
    {
        T* control = FindControl<T>(dialog, id);
        EXPECT_NE(control, nullptr) << "no control " << id;
        return control;
    }
    // Replaces the whole text of a line edit. Selecting everything first makes the first key, or
    // the insert, overwrite the old text. An empty text needs the Delete key, because clicking no
    // keys would leave the old text selected but still there.
    static void Type(const QWidget* dialog, int id, const QString& text)
    {
        auto* edit = Control<QLineEdit>(dialog, id);
        edit->selectAll();
        // Key clicks know only ASCII; other text is put in as an input method would.
        bool ascii = true;
        // One character from 0x80 upwards sends the whole text through insert: the é of "café" is
        // 0xE9, so that title is not typed key by key.
        for (const QChar c : text) ascii = ascii && c.unicode() < 0x80;
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Delete);
        else if (ascii)
            QTest::keyClicks(edit, text);
        else
            edit->insert(text);
    }
    // Qt emits activated only when a user picks an entry, not when the index is set from code.
    // Emitting it by hand lets the dialog react as it would to a real choice.
    static void ChooseStyle(const QWidget* dialog, int position)
    {
        auto* list = Control<QComboBox>(dialog, IDC_GALLERY_STYLE);
        list->setCurrentIndex(position);
        emit list->activated(position);
    }
    // A click on a disabled button does nothing. A click that opens a modal dialog returns only
    // once that dialog is closed, so whatever answers it has to be set up before the call.
    static void Click(const QWidget* dialog, int id) { Control<QPushButton>(dialog, id)->click(); }
    static std::string Text(uint32_t id) { return LoadResString(id); }

    // Every page below the folder and tidy's errors about it.
    static void ExpectTidyPages(const std::string& root)
    {
        const std::vector<std::string> pages = gallerytest::FilesEndingIn(root, ".html");
        // Without this check a gallery with no pages would pass, since the loop below would have
        // nothing to look at.
        EXPECT_FALSE(pages.empty()) << root;
        for (const std::string& page : pages) EXPECT_EQ(gallerytest::TidyErrors(page), "") << page;
    }

    CqvApp m_app;
    testsupport::EnglishTexts english;
    gallerytest::Folder folder;
    std::vector<std::string> pictures;
    std::vector<std::string> shown;
    // The low four bits of the style hold the kind of box, the rest are flags such as the icon.
    // Yes/no questions are answered No and every other box OK. The responder is declared after
    // shown because its function writes there: members are destroyed in reverse order, so the list
    // outlives it.
    ScopedMessageBoxResponder responder{[this](const MessageBoxRequest& box) {
        shown.push_back(box.text);
        return MessageBoxResponse{(box.style & 0xF) == MB_YESNO ? IDNO : IDOK, false};
    }};
};

}  // namespace

// Positions 0 to 2 are the built-in styles and 3 and 4 the two installed ones. Styles() holds just
// the installed ones but is keyed by position in the list, so at(4) is the last entry although its
// size is 2.
TEST_F(WebGalleryDlgTest, EachStyleMakesAGalleryThatTidyAccepts)
{
    REQUIRE_TOOL("tidy");
    // Mixes characters that mean something in HTML, quotes and a letter outside ASCII. The pages
    // must show the title escaped, while the saved option must give it back exactly as typed.
    const std::string title = "Trip <&> \"caf\xc3\xa9\"";
    for (int position = 0; position < 5; ++position) {
        SCOPED_TRACE(position);
        shown.clear();
        CWebGalleryDlg dialog(nullptr);
        ASSERT_EQ(dialog.Styles().size(), 2u) << "the installed styles";
        dialog.files = pictures;
        dialog.show();
        EXPECT_TRUE(shown.empty());
        ChooseStyle(&dialog, position);
        Type(&dialog, IDC_GALLERY_TITLE, QString::fromStdString(title));
        const std::string sub = "trip" + std::to_string(position);
        Type(&dialog, IDC_GALLERY_SUBFOLDER, QString::fromStdString(sub));
        if (position == 4) {
            // The folder picked with Browse receives the gallery.
            const std::string other = folder.Path("picked");
            stdfs::create_directories(other);
            // The function returns false for any window other than the file picker and true once
            // it has dealt with the picker. Done() being 1 afterwards proves that Browse really
            // opened one.
            ModalDialogDriver driver({[&](QWidget* window) {
                auto* picker = qobject_cast<QFileDialog*>(window);
                if (!picker) return false;
                picker->setDirectory(QString::fromStdString(other));
                // Accepting is put off to the next turn of the event loop, so the picker is not
                // closed from inside the driver's own call. The cast is needed because QFileDialog
                // makes accept protected; the call is virtual and still reaches the picker's own
                // version.
                QTimer::singleShot(0, picker,
                                   [picker] { static_cast<QDialog*>(picker)->accept(); });
                return true;
            }});
            Click(&dialog, IDC_GALLERY_BROWSE);
            EXPECT_EQ(driver.Done(), 1u);
            EXPECT_EQ(Control<CFilenameEdit>(&dialog, IDC_GALLERY_TARGET)->GetPath(), other + "/");
        }
        Click(&dialog, IDOK);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        // The text after << is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(shown.empty()) << shown.front();

        const std::string root =
            (position == 4 ? folder.Path("picked") : folder.Path("out")) + "/" + sub;
        ASSERT_TRUE(stdfs::exists(root + "/index.html")) << root;
        ExpectTidyPages(root);
        // The gallery's file names are in lower case: Canon.jpg gives canon.html, Nikon.jpg gives
        // nikon.jpg, and GPS.jpg gives the thumbnail tn_gps.jpg.
        const std::string page = gallerytest::ReadText(root + "/pages/canon.html");
        // The bytes C3 A9 are the UTF-8 form of U+00E9, which is 233 in decimal, hence the
        // reference &#233;. The quotes stay plain in this place.
        EXPECT_TRUE(Contains(page, "Trip &lt;&amp;&gt; \"caf&#233;\"")) << page;
        EXPECT_TRUE(stdfs::exists(root + "/images/nikon.jpg"));
        EXPECT_TRUE(stdfs::exists(root + "/thumbs/tn_gps.jpg"));
        EXPECT_EQ(ReadOption(WebGalleryDlgOptions::kStyle), position);
        EXPECT_EQ(ReadOption(WebGalleryDlgOptions::kTitle), title);
        if (position == 1) {
            EXPECT_TRUE(Contains(gallerytest::ReadText(root + "/index.html"), "<frameset cols="));
        }
        if (position == 4) {
            ASSERT_EQ(dialog.Styles().at(4).name, "Slate");
            // Its templates, its style sheet beside the pages, its navigation pictures.
            EXPECT_TRUE(Contains(page, "<body class=\"page\">")) << page;
            EXPECT_TRUE(stdfs::exists(root + "/pages/slate.css"));
            EXPECT_TRUE(stdfs::exists(root + "/props/next.gif"));
        }
    }
}

TEST_F(WebGalleryDlgTest, MissingNamesAreRefusedAndAPreviewOpensFromATemporaryFolder)
{
    // Held by pointer so that the dialog can be destroyed in the middle of the test: the preview's
    // folder must outlast closing the dialog and vanish with the dialog object.
    auto owned = std::make_unique<CWebGalleryDlg>(nullptr);
    CWebGalleryDlg& dialog = *owned;
    dialog.files = pictures;
    dialog.show();
    auto* titleMarker = Control<QLabel>(&dialog, IDC_GALLERY_TITLE_MARKER);
    auto* folderMarker = Control<QLabel>(&dialog, IDC_GALLERY_SUBFOLDER_MARKER);
    EXPECT_FALSE(titleMarker->isVisible());
    EXPECT_FALSE(folderMarker->isVisible());

    // Both names are missing here, yet only the folder is asked for; the title comes up at the
    // next OK. Each refusal shows one message and one marker and leaves the dialog open, and
    // typing in the field hides its marker again.
    Click(&dialog, IDOK);
    EXPECT_EQ(shown, std::vector<std::string>{Text(IDS_GALLERY_NEEDS_FOLDER)});
    EXPECT_TRUE(folderMarker->isVisible());
    EXPECT_TRUE(dialog.isVisible());
    Type(&dialog, IDC_GALLERY_SUBFOLDER, "trip");
    EXPECT_FALSE(folderMarker->isVisible());

    shown.clear();
    Click(&dialog, IDOK);
    EXPECT_EQ(shown, std::vector<std::string>{Text(IDS_GALLERY_DLG_NO_TITLE)});
    EXPECT_TRUE(titleMarker->isVisible());
    Type(&dialog, IDC_GALLERY_TITLE, "T");
    EXPECT_FALSE(titleMarker->isVisible());

    // The gallery's folder stays inside the chosen folder.
    shown.clear();
    // Joined to the chosen folder "out/", this name would lead to "up" beside it. Neither folder
    // may exist afterwards, so the refusal has to come before anything is created.
    Type(&dialog, IDC_GALLERY_SUBFOLDER, "../up");
    Click(&dialog, IDOK);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(Contains(shown[0], "\"../up\" cannot be used")) << shown[0];
    EXPECT_FALSE(stdfs::exists(folder.Path("out")));
    EXPECT_FALSE(stdfs::exists(folder.Path("up")));

    // A preview needs no folder name; it opens in the browser and stays until the dialog
    // closes.
    Type(&dialog, IDC_GALLERY_SUBFOLDER, "");
    // Has to be in place before the Preview click, or the desktop's own xdg-open would be started.
    GalleryPreviewOpener opener(folder.Path("opener"));
    shown.clear();
    Click(&dialog, IDC_GALLERY_PREVIEW);
    EXPECT_EQ(shown, std::vector<std::string>{Text(IDS_GALLERY_IN_BROWSER)});
    const std::string opened = opener.Opened();
    EXPECT_TRUE(Contains(opened, "/index.html")) << opened;
    EXPECT_FALSE(Contains(opened, folder.Path("out"))) << opened;
    ASSERT_TRUE(stdfs::exists(opened)) << opened;
    // A preview saves the dialog's choices just as OK does.
    EXPECT_EQ(ReadOption(WebGalleryDlgOptions::kTitle), "T");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(stdfs::exists(folder.Path("out")));
    dialog.reject();
    ASSERT_TRUE(stdfs::exists(opened));
    owned.reset();
    EXPECT_FALSE(stdfs::exists(opened));
}

// Three style files cover the outcomes: a usable one is listed, one without a name is left out
// silently, and one whose file path climbs out of its folder is left out with a message naming
// both the style file and the path.
TEST_F(WebGalleryDlgTest, StylesOfTheFolderAreListedAndHostileOnesRefused)
{
    const std::string styles = folder.Path("webgal") + "/";
    stdfs::create_directories(styles);
    // The root tag is written in another letter case than in the other two files and must be
    // accepted all the same.
    gallerytest::WriteText(
        styles + "a.iwg",
        "<vozodedUVIDUVA><Layout Name=\"Mine\" File=\"m.wgl\"/></vozodedUVIDUVA>");
    // Has no Name, so it must not be listed. The single message expected below belongs to c.iwg,
    // which shows that this one is passed over without a word.
    gallerytest::WriteText(styles + "b.iwg",
                           "<VozodedUviduva><Layout File=\"m.wgl\"/></VozodedUviduva>");
    gallerytest::WriteText(styles + "c.iwg",
                           "<VozodedUviduva><Layout Name=\"Bad\"><Filecopy Target=\"Root\">"
                           "../../../home/secret</Filecopy></Layout></VozodedUviduva>");
    // Lies past the end of the list, which has four entries here, so the dialog must fall back to
    // the first style.
    WriteOption(WebGalleryDlgOptions::kStyle, 7);

    CWebGalleryDlg dialog(nullptr, styles);
    ASSERT_EQ(dialog.Styles().size(), 1u);
    EXPECT_EQ(dialog.Styles().at(3).name, "Mine");
    auto* list = Control<QComboBox>(&dialog, IDC_GALLERY_STYLE);
    ASSERT_EQ(list->count(), 4);
    EXPECT_EQ(list->itemText(3), "Mine");
    EXPECT_EQ(list->currentIndex(), 0);
    dialog.show();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(Contains(shown[0], "c.iwg")) << shown[0];
    EXPECT_TRUE(Contains(shown[0], "../../../home/secret")) << shown[0];

    // Captions only for installed styles; colours for built-in ones and styles that allow them;
    // the preview picture of the style, none for a style without one.
    auto* caption = Control<QComboBox>(&dialog, IDC_GALLERY_CAPTION);
    auto* colors = Control<QPushButton>(&dialog, IDC_GALLERY_COLORS);
    auto* preview = Control<QLabel>(&dialog, IDC_GALLERY_STYLE_PREVIEW);
    EXPECT_FALSE(caption->isEnabled());
    EXPECT_TRUE(colors->isEnabled());
    EXPECT_FALSE(preview->pixmap().isNull());
    // "Mine" neither allows colours nor brings a preview picture, so choosing it turns all three
    // checks above round.
    ChooseStyle(&dialog, 3);
    EXPECT_TRUE(caption->isEnabled());
    EXPECT_FALSE(colors->isEnabled());
    EXPECT_TRUE(preview->pixmap().isNull());

    // The captions button opens the comment editor on the pictures.
    dialog.files = pictures;
    std::vector<std::string> commented;
    // The link refers to a local variable and is shared by the whole program, so it is cleared
    // straight after the click; left in place, it would point at a variable that is gone once the
    // test ends.
    GetAppLinks().editComments = [&](QWidget*, const std::vector<std::string>& files,
                                     const std::string&) { commented = files; };
    Click(&dialog, IDC_GALLERY_CAPTIONS);
    GetAppLinks().editComments = {};
    EXPECT_EQ(commented, pictures);
}

TEST_F(WebGalleryDlgTest, ColoursChosenInThePickerColourThePages)
{
    REQUIRE_TOOL("tidy");
    CWebGalleryDlg dialog(nullptr);
    dialog.files = {pictures[0]};
    dialog.show();
    bool picked = false;
    // Queued before the click because the click does not return while the picker is open; the
    // timer fires inside the picker's own event loop. The picked flag catches the case where no
    // visible picker was found and none of the checks inside ran.
    QTimer::singleShot(0, [&] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* picker = qobject_cast<CWebColorsDlg*>(window);
                picker && picker->isVisible()) {
                picked = true;
                EXPECT_EQ(picker->List(0)->currentText(), "LightYellow");
                picker->List(0)->setEditText("navy");
                // Colours are held with red in the low byte, so navy, which is 0x80 of blue alone,
                // reads 0x800000.
                EXPECT_EQ(picker->Button(0)->GetColor(), 0x800000u);
                picker->Button(2)->SetColor(0x00FFFF);  // yellow
                // Setting a button's colour from code does not by itself change its text; closing
                // the palette does. Opening and hiding it stands for a user who looks and chooses
                // nothing, and the events are run so that the texts are written before OK reads
                // them.
                picker->Button(2)->Menu()->popup(QPoint(0, 0));
                picker->Button(2)->Menu()->hide();
                QApplication::processEvents();
                Click(picker, IDOK);
            }
    });
    Click(&dialog, IDC_GALLERY_COLORS);
    ASSERT_TRUE(picked);
    // Closing the palette wrote every text from its button.
    EXPECT_EQ(dialog.Settings().backgroundColor, "Navy");
    EXPECT_EQ(dialog.Settings().linkColor, "Yellow");

    Type(&dialog, IDC_GALLERY_TITLE, "Colours");
    Type(&dialog, IDC_GALLERY_SUBFOLDER, "c");
    Click(&dialog, IDOK);
    const std::string page = gallerytest::ReadText(folder.Path("out/c/pages/canon.html"));
    EXPECT_TRUE(Contains(page, "bgcolor=\"Navy\"")) << page;
    EXPECT_TRUE(Contains(page, "link=\"Yellow\"")) << page;
}

TEST_F(WebGalleryDlgTest, UploadPutsTheGalleryOnTheFtpServer)
{
    REQUIRE_TOOL(ftptest::kPython);
    REQUIRE_TOOL("openssl");
    ftptest::FtpTestServer server(ftptest::ServerOptions{.tls = true});
    ASSERT_TRUE(server.Running()) << server.Error();
    // The server settings are written before the dialog exists and the upload takes them from
    // there; the port is whatever the test server was given.
    WriteOption(FtpOptions::kServer, "127.0.0.1");
    WriteOption(FtpOptions::kPort, server.Port());
    WriteOption(FtpOptions::kUser, "ann");
    WriteOption(FtpOptions::kServerRoot, "/web");
    WriteOption(FtpOptions::kPassive, true);
    // Replaces the desktop's keyring for this test. Looking up any password gives "secret", while
    // storing and removing report success and keep nothing, so the user's real passwords are
    // neither read nor changed.
    CSecretPasswords::Keyring keyring;
    keyring.lookup = [](const std::string&, const std::string&, std::string& secret,
                        const platform::SecretCancel&) {
        secret = "secret";
        return platform::SecretResult::Done;
    };
    keyring.store = [](const std::string&, const std::string&, const std::string&,
                       const std::string&,
                       const platform::SecretCancel&) { return platform::SecretResult::Done; };
    keyring.remove = [](const std::string&, const std::string&, const platform::SecretCancel&) {
        return platform::SecretResult::Done;
    };
    CSecretPasswords::Shared().SetKeyring(keyring);

    {
        CWebGalleryDlg dialog(nullptr);
        dialog.files = pictures;
        dialog.show();
        auto* upload = Control<QCheckBox>(&dialog, IDC_GALLERY_UPLOAD);
        // The upload box switches between two targets: ticked, it opens the FTP settings and
        // disables Browse, because the local folder is then not used.
        EXPECT_FALSE(Control<QPushButton>(&dialog, IDC_GALLERY_FTP_SETTINGS)->isEnabled());
        upload->click();
        EXPECT_TRUE(Control<QPushButton>(&dialog, IDC_GALLERY_FTP_SETTINGS)->isEnabled());
        EXPECT_FALSE(Control<QPushButton>(&dialog, IDC_GALLERY_BROWSE)->isEnabled());
        Type(&dialog, IDC_GALLERY_TITLE, "Up");
        Type(&dialog, IDC_GALLERY_SUBFOLDER, "trip");
        Click(&dialog, IDOK);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    // The keyring is shared by the whole process, so the real one is put back for the tests that
    // follow, after the dialog has gone.
    CSecretPasswords::Shared().SetKeyring(CSecretPasswords::SecretServiceKeyring());
    // The server root option "/web" and the typed folder "trip" together give the path below the
    // test server's own folder.
    const std::string remote = server.Root() + "/web/trip";
    EXPECT_TRUE(stdfs::exists(remote + "/index.html")) << remote;
    EXPECT_TRUE(stdfs::exists(remote + "/pages/gps.html"));
    EXPECT_TRUE(stdfs::exists(remote + "/images/canon.jpg"));
    EXPECT_TRUE(ReadOption(WebGalleryDlgOptions::kUpload));
    // Nothing was written to the folder the gallery would otherwise go to.
    EXPECT_FALSE(stdfs::exists(folder.Path("out")));
}

TEST_F(WebGalleryDlgTest, PicturesKeptInTheGallerysFolderSurviveEveryRun)
{
    // The user's site: the originals published lie in its images folder, a note of their own
    // among the pages; the gallery is written into the site itself, twice.
    const std::string site = folder.Path("out/site");
    stdfs::create_directories(site + "/images");
    stdfs::create_directories(site + "/pages");
    std::vector<std::string> originals;
    for (const std::string& picture : pictures) {
        // The copies keep their capitals, so Canon.jpg lies beside the canon.jpg that the gallery
        // writes. On a file system that tells letter case apart these are two files, and both must
        // be there after each run.
        const std::string kept = site + "/images/" + stdfs::path(picture).filename().string();
        stdfs::copy_file(picture, kept);
        originals.push_back(kept);
    }
    gallerytest::WriteText(site + "/pages/about.txt", "mine\n");
    GalleryPreviewOpener opener(folder.Path("opener"));
    // The second run meets the files of the first, which must be replaced without a question. The
    // list of messages is not cleared in between, as it has to stay empty throughout.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        CWebGalleryDlg dialog(nullptr);
        dialog.files = originals;
        dialog.show();
        Type(&dialog, IDC_GALLERY_TITLE, "Site");
        Type(&dialog, IDC_GALLERY_SUBFOLDER, "site");
        Click(&dialog, IDOK);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(shown.empty()) << shown.front();
        EXPECT_TRUE(stdfs::exists(site + "/index.html"));
        EXPECT_TRUE(stdfs::exists(site + "/images/canon.jpg"));
        // Compares whole contents with the fixtures, since an original overwritten by a gallery
        // picture would still exist under its name.
        for (size_t i = 0; i < pictures.size(); ++i)
            EXPECT_EQ(gallerytest::ReadText(originals[i]), gallerytest::ReadText(pictures[i]))
                << originals[i];
        EXPECT_EQ(gallerytest::ReadText(site + "/pages/about.txt"), "mine\n");
    }
}

TEST_F(WebGalleryDlgTest, TheUsersOwnFilesAtGalleryNamesGoOnlyAfterAQuestionNamingThem)
{
    REQUIRE_TOOL("cmp");
    // The user's site holds a page of their own, a picture of their own under a name the
    // gallery writes, and a link to a picture kept elsewhere.
    const std::string site = folder.Path("out/site");
    gallerytest::UsersFiles mine(folder.Path("aside"));
    mine.Put(site + "/index.html", "<p>my own start page</p>\n");
    mine.Put(site + "/images/canon.jpg", "my own picture, not the gallery's\n");
    const std::string outside = folder.Path("pictures/2019/nikon.jpg");
    mine.Link(site + "/images/nikon.jpg", outside);
    GalleryPreviewOpener opener(folder.Path("opener"));

    // Makes the gallery once with a fresh dialog and gives every yes/no question the same answer.
    // Questions and plain messages are collected apart, because No must lead to both and Yes to
    // questions alone. The dialog must be accepted either way.
    const auto run = [&](int answer) {
        std::vector<std::string> questions, messages;
        ScopedMessageBoxResponder respond([&](const MessageBoxRequest& box) {
            ((box.style & 0xF) == MB_YESNO ? questions : messages).push_back(box.text);
            return MessageBoxResponse{(box.style & 0xF) == MB_YESNO ? answer : IDOK, false};
        });
        CWebGalleryDlg dialog(nullptr);
        dialog.files = pictures;
        dialog.show();
        Type(&dialog, IDC_GALLERY_TITLE, "Site");
        Type(&dialog, IDC_GALLERY_SUBFOLDER, "site");
        Click(&dialog, IDOK);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        return std::pair{questions, messages};
    };
    // The opening quote is part of the text searched for, so a question about "tn_canon.jpg" would
    // not count as one about "canon.jpg".
    const auto asked = [](const std::vector<std::string>& questions, const std::string& name) {
        return std::count_if(questions.begin(), questions.end(), [&](const std::string& q) {
            return Contains(q, "\"" + name + "\" exists already");
        });
    };

    // No keeps each of them as it was, and the user is told which were kept.
    auto [questions, messages] = run(IDNO);
    // Exactly three: the gallery's other files do not exist yet, so there is nothing to ask about
    // them.
    EXPECT_EQ(questions.size(), 3u);
    for (const char* name : {"index.html", "canon.jpg", "nikon.jpg"})
        EXPECT_EQ(asked(questions, name), 1) << name;
    EXPECT_TRUE(mine.Unchanged(site + "/index.html"));
    EXPECT_TRUE(mine.Unchanged(site + "/images/canon.jpg"));
    // The link and the picture it names are checked separately, as writing through the link would
    // leave it a link and still destroy the picture.
    EXPECT_TRUE(stdfs::is_symlink(site + "/images/nikon.jpg"));
    EXPECT_TRUE(mine.Unchanged(outside));
    ASSERT_EQ(messages.size(), 1u);
    for (const std::string& kept :
         {site + "/index.html", site + "/images/canon.jpg", site + "/images/nikon.jpg"})
        EXPECT_TRUE(Contains(messages[0], kept)) << messages[0];
    EXPECT_TRUE(stdfs::exists(site + "/pages/canon.html")) << "the rest of the gallery is made";

    // Yes replaces them; the link gives way to a file of the gallery and what it named stays.
    std::tie(questions, messages) = run(IDYES);
    EXPECT_EQ(questions.size(), 3u);
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_FALSE(mine.Unchanged(site + "/index.html"));
    EXPECT_TRUE(Contains(gallerytest::ReadText(site + "/index.html"), "pages/"));
    // The user's file of this name was plain text, so a header with a width proves that a real
    // picture has taken its place.
    EXPECT_EQ(CqvImageLoader().ReadHeader(site + "/images/canon.jpg").width > 0, true);
    // Looked at first because is_regular_file follows links and would be true for the old link as
    // well.
    EXPECT_FALSE(stdfs::is_symlink(site + "/images/nikon.jpg"));
    EXPECT_TRUE(stdfs::is_regular_file(site + "/images/nikon.jpg"));
    EXPECT_TRUE(mine.Unchanged(outside));

    // Now every one of them is the gallery's own: the next run replaces them without asking.
    std::tie(questions, messages) = run(IDNO);
    EXPECT_TRUE(questions.empty()) << questions.front();
    EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(WebGalleryDlgTest, AGalleryThatCannotBeWrittenWholeIsToldAndNotMade)
{
    GalleryPreviewOpener opener(folder.Path("opener"));
    CWebGalleryDlg dialog(nullptr);
    dialog.files = pictures;
    dialog.show();
    Type(&dialog, IDC_GALLERY_TITLE, "Full");
    Type(&dialog, IDC_GALLERY_SUBFOLDER, "full");
    {
        // The disk fills before the first picture is written whole.
        gallerytest::ScopedFileSizeLimit full(300);
        Click(&dialog, IDOK);
    }
    EXPECT_TRUE(dialog.isVisible()) << "the dialog does not close as if the gallery were made";
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(shown.size(), 1u);
    const std::string root = folder.Path("out/full") + "/";
    EXPECT_TRUE(Contains(shown[0], "could not be written")) << shown[0];
    EXPECT_TRUE(Contains(shown[0], root)) << shown[0];
    EXPECT_TRUE(Contains(shown[0], std::strerror(EFBIG))) << shown[0];
    EXPECT_FALSE(stdfs::exists(root + "index.html"));
    // Neither a start page nor a half-written temporary file may be left behind, and no browser
    // may have been opened.
    EXPECT_TRUE(gallerytest::TemporaryFilesBelow(root).empty());
    EXPECT_FALSE(stdfs::exists(opener.Output()));
}

TEST_F(WebGalleryDlgTest, AHomeAddressTypedInIsALinkAndNeverAScript)
{
    GalleryPreviewOpener opener(folder.Path("opener"));
    CWebGalleryDlg dialog(nullptr);
    dialog.files = pictures;
    dialog.show();
    Type(&dialog, IDC_GALLERY_TITLE, "Home");
    Type(&dialog, IDC_GALLERY_SUBFOLDER, "home");
    // Tries two ways out of the link. Without quotes around the address, "onclick=x" would become
    // an attribute of its own, and an unescaped ">" would end the tag and let the script element
    // begin.
    Type(&dialog, IDC_GALLERY_HOME_URL, "onclick=x><script>alert(1)</script>");
    Click(&dialog, IDOK);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const std::string root = folder.Path("out/home");
    const std::vector<std::string> pages = gallerytest::FilesEndingIn(root, ".html");
    ASSERT_FALSE(pages.empty());
    for (const std::string& page : pages) {
        const std::string text = gallerytest::ReadText(page);
        EXPECT_FALSE(Contains(text, "<script>alert")) << page;
        // The leading space is what tells an attribute from the address itself: in the correct
        // link a quote stands right before "onclick", so that text does not match.
        EXPECT_FALSE(Contains(text, " onclick=x")) << page;
    }
    EXPECT_TRUE(Contains(gallerytest::ReadText(root + "/pages/canon.html"),
                         "href=\"onclick=x&gt;&lt;script&gt;alert(1)&lt;/script&gt;\""));
}
