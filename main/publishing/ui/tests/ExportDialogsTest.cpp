// The gallery export for the JavaScript viewer and the Zenphoto upload as the user meets them:
// their dialogs filled and confirmed through their controls, with the FTP side against the FTP
// tests' loopback server.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "framework/Option.h"
#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/QvSerializer.h"
#include "framework/ResourceUi.h"
#include "main/core/ui/ColorButton.h"
#include "main/core/ui/MessageBox.h"
#include "main/publishing/FtpOptions.h"
#include "main/publishing/FtpPasswords.h"
#include "main/publishing/SecretPasswords.h"
#include "main/publishing/tests/FtpTestServer.h"
#include "main/publishing/tests/GalleryTestSupport.h"
#include "main/publishing/ui/SimpleViewerDlg.h"
#include "main/publishing/ui/ZenphotoUploadDlg.h"
#include "main/publishing/tests/ZenphotoTestServer.h"
#include "main/publishing/tests/MemoryKeyring.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/Fixtures.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ToolOutput.h"

namespace fs = std::filesystem;
using ftptest::FtpTestServer;
using ftptest::ServerOptions;
using gallerytest::Contains;
using gallerytest::ReadText;
using gallerytest::WriteJpeg;

namespace {

// Uses EXPECT because ASSERT returns without a value and so cannot stand in a function that
// returns one. The failure names the missing id.
template <typename T>
T* DlgControl(const QWidget* window, int id)
{
    T* control = FindControl<T>(window, id);
    EXPECT_NE(control, nullptr) << "no control " << id;
    return control;
}

// Gives each test empty settings, a keyring in memory and a responder for message boxes, so that a
// dialog can run through without a user.
class ExportDialogsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(m_app));
        // Set before a test builds its dialog, because the Zenphoto dialog looks up its password
        // as soon as it is constructed.
        CSecretPasswords::Shared().SetKeyring(m_keyring.Keyring());
    }
    void TearDown() override
    {
        // Background stores must be finished before the keyring is swapped back: one still running
        // could reach the desktop's keyring, or the memory one after it is gone.
        WaitForFtpPasswordStores();
        CSecretPasswords::Shared().SetKeyring(CSecretPasswords::SecretServiceKeyring());
    }

    // The account of the FTP page, on server below root.
    void SetAccount(const FtpTestServer& server, const std::string& root = "/web")
    {
        WriteOption(FtpOptions::kServer, "127.0.0.1");
        WriteOption(FtpOptions::kPort, server.Port());
        WriteOption(FtpOptions::kUser, "ann");
        WriteOption(FtpOptions::kServerRoot, root);
        WriteOption(FtpOptions::kPassive, true);
        // The key is user@server, matching the options written above, so the upload finds the
        // password without a prompt.
        m_keyring.secrets["ann@127.0.0.1"] = "secret";
        // The server serves a folder of this disk, so its root and the account's start folder are
        // simply joined, for example into <root>/web.
        fs::create_directories(server.Root() + root);
    }

    // One wide and one tall picture. With a limit of 300 the 900x600 one is reduced to 300x200.
    std::vector<std::string> Pictures()
    {
        return {WriteJpeg(m_folder.Path("in/one.jpg"), 900, 600, 30),
                WriteJpeg(m_folder.Path("in/two.jpg"), 300, 500, 200)};
    }

    // Message boxes answered OK, their texts kept in order.
    std::vector<std::string> m_shown;
    // Declared after m_shown, which it fills, so the list is built first and destroyed last. Tests
    // that need another answer put their own scoped responder over it.
    ScopedMessageBoxResponder m_responder{[this](const MessageBoxRequest& request) {
        m_shown.push_back(request.text);
        return MessageBoxResponse{IDOK, false};
    }};
    CqvApp m_app;
    testsupport::EnglishTexts m_english;
    MemoryKeyring m_keyring;
    gallerytest::Folder m_folder;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// The gallery for the JavaScript viewer

TEST_F(ExportDialogsTest, SimpleViewerExportsToTheFolderTypedAndShowsTheStartPage)
{
    CSimpleViewerDlg dialog(nullptr);
    dialog.files = Pictures();
    std::vector<std::string> opened;
    // Records the page in place of opening it, so no browser is started.
    dialog.openPage = [&](const std::string& page, QWidget*) { opened.push_back(page); };
    dialog.show();
    const std::string out = m_folder.Path("out") + "/";
    // The characters & and < have a meaning in XML; the check on gallery.xml below shows that they
    // are written escaped.
    DlgControl<QLineEdit>(&dialog, CSimpleViewerDlg::IDC_TITLE)->setText("Summer & <sea>");
    DlgControl<QLineEdit>(&dialog, CSimpleViewerDlg::IDC_OUTPUT_FOLDER)
        ->setText(QString::fromStdString(out));
    DlgControl<QLineEdit>(&dialog, CSimpleViewerDlg::IDC_IMAGE_SIZE)->setText("200");
    // Index 3 is expected as "bottom" in the file, and index 1 of the next box as "RTL".
    DlgControl<QComboBox>(&dialog, CSimpleViewerDlg::IDC_POSITION)->setCurrentIndex(3);
    DlgControl<QComboBox>(&dialog, CSimpleViewerDlg::IDC_ORIENTATION)->setCurrentIndex(1);
    // The lowest byte of the value is red, while the file puts red first: 0x0000FF is expected as
    // 0xff0000. The options keep the original form, as the second dialog shows.
    DlgControl<CColorButton>(&dialog, CSimpleViewerDlg::IDC_BACKGROUND)->SetColor(0x0000FF);
    // The FTP settings can be reached only while the upload box is ticked, and it is not ticked
    // here.
    EXPECT_FALSE(DlgControl<QPushButton>(&dialog, CSimpleViewerDlg::IDC_FTP_SETTINGS)->isEnabled());
    // Id 1 is the OK button. The click returns after the export has run, so the results can be
    // checked right away.
    DlgControl<QPushButton>(&dialog, 1)->click();

    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(opened, std::vector<std::string>{out + "index.html"});
    EXPECT_EQ(m_shown, std::vector<std::string>{LoadResString(IDS_GALLERY_IN_BROWSER)});
    const std::string xml = ReadText(out + "gallery.xml");
    EXPECT_TRUE(Contains(xml, "bgColor=\"0xff0000\"")) << xml;
    EXPECT_TRUE(Contains(xml, "navPosition=\"bottom\"")) << xml;
    EXPECT_TRUE(Contains(xml, "navDirection=\"RTL\"")) << xml;
    EXPECT_TRUE(Contains(xml, "title=\"Summer &amp; &lt;sea&gt;\"")) << xml;
    EXPECT_TRUE(Contains(xml, "maxImageDimension=\"200\"")) << xml;
    EXPECT_TRUE(fs::exists(out + "images/two.jpg"));
    EXPECT_TRUE(fs::exists(out + "thumbs/one.jpg"));

    // What was confirmed is what a new dialog starts with.
    CSimpleViewerDlg again(nullptr);
    // Nothing is typed into this dialog; the values come from the settings that its constructor
    // loads.
    EXPECT_EQ(again.options.title, "Summer & <sea>");
    EXPECT_EQ(again.options.outputFolder, out);
    EXPECT_EQ(again.options.imageSize, 200);
    EXPECT_EQ(again.options.backgroundColor, 0x0000FFu);
    EXPECT_EQ(again.options.thumbnailPosition, 3);
}

TEST_F(ExportDialogsTest, SimpleViewerReplacesTheUsersOwnFilesOnlyAfterAQuestion)
{
    REQUIRE_TOOL("cmp");
    const std::string out = m_folder.Path("out") + "/";
    // Four things stand where the export wants to write: the page, the style sheet, one picture
    // and, as a link, one thumbnail. That is why four questions are expected below.
    gallerytest::UsersFiles mine(m_folder.Path("aside"));
    mine.Put(out + "index.html", "<p>my own page</p>\n");
    mine.Put(out + "viewer.css", "body { color: red }\n");
    mine.Put(out + "images/one.jpg", "my own picture\n");
    const std::string outside = m_folder.Path("pictures/two.jpg");
    mine.Link(out + "thumbs/two.jpg", outside);
    const std::vector<std::string> pictures = Pictures();

    // Runs one whole export with a fixed answer to every yes/no question. Questions and plain
    // messages are collected apart, and all lists are emptied first so that each run is judged
    // alone.
    const auto run = [&](int answer, std::vector<std::string>& questions,
                         std::vector<std::string>& opened) {
        questions.clear();
        opened.clear();
        m_shown.clear();
        ScopedMessageBoxResponder respond([&](const MessageBoxRequest& box) {
            // The button set sits in the low four bits of the style and the icon flags above them,
            // so the mask lets a question be recognised whatever its icon.
            if ((box.style & 0xF) != MB_YESNO) {
                m_shown.push_back(box.text);
                return MessageBoxResponse{IDOK, false};
            }
            questions.push_back(box.text);
            return MessageBoxResponse{answer, false};
        });
        CSimpleViewerDlg dialog(nullptr);
        dialog.files = pictures;
        dialog.openPage = [&](const std::string& page, QWidget*) { opened.push_back(page); };
        dialog.show();
        DlgControl<QLineEdit>(&dialog, CSimpleViewerDlg::IDC_OUTPUT_FOLDER)
            ->setText(QString::fromStdString(out));
        DlgControl<QPushButton>(&dialog, 1)->click();
        // Holds for No as well: keeping the user's files does not make the export fail.
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    };
    std::vector<std::string> questions, opened;

    // No keeps every one byte for byte; the pictures whose files were kept are left out of the
    // gallery, the user's page is not opened as the gallery's, and the kept files are named.
    run(IDNO, questions, opened);
    ASSERT_EQ(questions.size(), 4u);
    // The name is searched together with its quotation marks, and the count of one shows that each
    // file is asked about once.
    for (const char* name : {"images/one.jpg", "thumbs/two.jpg", "viewer.css", "index.html"})
        EXPECT_EQ(std::count_if(questions.begin(), questions.end(),
                                [&](const std::string& q) {
                                    return Contains(q, std::string("\"") + name + "\"");
                                }),
                  1)
            << name;
    for (const char* name : {"index.html", "viewer.css", "images/one.jpg"})
        EXPECT_TRUE(mine.Unchanged(out + name)) << name;
    // The link itself must survive, and so must the file it points to, which lies outside the
    // output folder.
    EXPECT_TRUE(fs::is_symlink(out + "thumbs/two.jpg"));
    EXPECT_TRUE(mine.Unchanged(outside));
    EXPECT_TRUE(opened.empty());
    ASSERT_EQ(m_shown.size(), 1u);
    EXPECT_TRUE(Contains(m_shown[0], out + "thumbs/two.jpg")) << m_shown[0];
    const std::string xml = ReadText(out + "gallery.xml");
    // Either kept file is enough to drop a picture: for one.jpg it was the large copy, for two.jpg
    // the thumbnail.
    EXPECT_FALSE(Contains(xml, "one.jpg")) << xml;
    EXPECT_FALSE(Contains(xml, "two.jpg")) << xml;

    // Yes replaces them; the link gives way to the thumbnail and the picture it named stays.
    run(IDYES, questions, opened);
    // Four again, because the first run left all four files as the user's own.
    EXPECT_EQ(questions.size(), 4u);
    EXPECT_EQ(opened, std::vector<std::string>{out + "index.html"});
    for (const char* name : {"index.html", "viewer.css", "images/one.jpg"})
        EXPECT_FALSE(mine.Unchanged(out + name)) << name;
    // symlink_status does not follow links, so this proves that the thumbnail is now a real file
    // and not a link to one.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out + "thumbs/two.jpg")));
    EXPECT_TRUE(mine.Unchanged(outside));
    EXPECT_TRUE(Contains(ReadText(out + "gallery.xml"), "two.jpg"));

    // All of it is the gallery's own now: the next export asks nothing.
    run(IDNO, questions, opened);
    // gtest evaluates the streamed text only when the check fails, and there is a first question
    // in that case. With No as the answer, a question would also have kept a file from being
    // renewed.
    EXPECT_TRUE(questions.empty()) << questions.front();
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(ExportDialogsTest, SimpleViewerWritesNothingThroughALinkedFolder)
{
    const std::string out = m_folder.Path("out") + "/";
    const std::string elsewhere = m_folder.Path("elsewhere");
    fs::create_directories(elsewhere);
    fs::create_directories(out);
    // The images folder of the gallery leads to a folder elsewhere, so a copy written there would
    // land outside the output folder.
    fs::create_directory_symlink(elsewhere, out + "images");
    CSimpleViewerDlg dialog(nullptr);
    dialog.files = Pictures();
    dialog.openPage = [](const std::string&, QWidget*) {};
    dialog.show();
    DlgControl<QLineEdit>(&dialog, CSimpleViewerDlg::IDC_OUTPUT_FOLDER)
        ->setText(QString::fromStdString(out));
    DlgControl<QPushButton>(&dialog, 1)->click();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(m_shown.size(), 1u);
    EXPECT_TRUE(Contains(m_shown[0], out + "images")) << m_shown[0];
    EXPECT_TRUE(Contains(m_shown[0], "symbolic link")) << m_shown[0];
    // Neither side may hold anything: no copies behind the link, and no start page in the output
    // folder.
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_FALSE(fs::exists(out + "index.html"));
}

TEST_F(ExportDialogsTest, SimpleViewerWithoutFolderOrUploadAsksForAFolderAndStaysOpen)
{
    CSimpleViewerDlg dialog(nullptr);
    dialog.files = Pictures();
    bool opened = false;
    dialog.openPage = [&](const std::string&, QWidget*) { opened = true; };
    dialog.show();
    // Emptied explicitly so that the test does not depend on what folder a new dialog starts with.
    // The upload box stays unticked, which leaves the gallery no destination.
    DlgControl<QLineEdit>(&dialog, CSimpleViewerDlg::IDC_OUTPUT_FOLDER)->clear();
    DlgControl<QPushButton>(&dialog, 1)->click();
    EXPECT_EQ(m_shown, std::vector<std::string>{LoadResString(IDS_GALLERY_NEEDS_FOLDER)});
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(opened);
}

TEST_F(ExportDialogsTest, SimpleViewerUploadsToTheOutputFoldersNameAndRemovesItsTemporaryFolder)
{
    REQUIRE_TOOL(ftptest::kPython);
    REQUIRE_TOOL("openssl");
    FtpTestServer server(ServerOptions{.tls = true});
    ASSERT_TRUE(server.Running()) << server.Error();
    SetAccount(server);
    CSimpleViewerDlg dialog(nullptr);
    dialog.files = Pictures();
    std::string localBase;
    // The original function is kept and called by the wrapper, so the upload is real while the
    // test learns which local folder was used.
    const GalleryFolderUpload real = dialog.upload;
    dialog.upload = [&](QWidget* owner, const std::vector<std::string>& list,
                        const std::string& base, const std::string& remote,
                        const std::string& page) {
        localBase = base;
        EXPECT_EQ(page, "index.html");
        return real(owner, list, base, remote, page);
    };
    dialog.show();
    DlgControl<QCheckBox>(&dialog, CSimpleViewerDlg::IDC_UPLOAD)->setChecked(true);
    EXPECT_TRUE(DlgControl<QPushButton>(&dialog, CSimpleViewerDlg::IDC_FTP_SETTINGS)->isEnabled());
    // Only the last part of this path counts for the upload: with the account's start at /web the
    // gallery is expected in /web/trip.
    DlgControl<QLineEdit>(&dialog, CSimpleViewerDlg::IDC_OUTPUT_FOLDER)->setText("/home/ann/trip/");
    DlgControl<QPushButton>(&dialog, 1)->click();

    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const std::string remote = server.Root() + "/web/trip/";
    for (const char* name : {"index.html", "gallery.xml", "viewer.js", "viewer.css",
                             "images/one.jpg", "thumbs/one.jpg", "images/two.jpg"})
        EXPECT_TRUE(fs::exists(remote + name)) << name;
    EXPECT_TRUE(Contains(ReadText(remote + "index.html"), "<simpleviewer_data"));
    // Without this the next check would mean nothing, since an empty path does not exist either.
    // Once it is known that the upload ran, the missing folder shows that the temporary files were
    // removed.
    ASSERT_FALSE(localBase.empty());
    EXPECT_FALSE(fs::exists(localBase));
}

// ---------------------------------------------------------------------------------------------
// The Zenphoto upload

namespace {

using zenphototest::ZenphotoTestServer;

// An FTP account whose web space holds a gallery at "zp", its albums served by both servers.
class ZenphotoDialogTest : public ExportDialogsTest
{
protected:
    void SetUp() override
    {
        // The base comes first: it sets up the empty settings into which SetAccount then writes,
        // and the keyring in which it puts the password.
        ExportDialogsTest::SetUp();
        REQUIRE_TOOL(ftptest::kPython);
        REQUIRE_TOOL("openssl");
        m_ftp = std::make_unique<FtpTestServer>(ServerOptions{.tls = true});
        ASSERT_TRUE(m_ftp->Running()) << m_ftp->Error();
        SetAccount(*m_ftp);
        // Needs the running FTP server, because Albums() starts from that server's root.
        fs::create_directories(Albums());
    }

    // The dialog's FTP folder field is left at its default, which has to be "zenphoto" for uploads
    // to arrive here. The web address uses "zp" instead, so the two paths cannot be mixed up
    // unnoticed.
    std::string Albums() const { return m_ftp->Root() + "/web/zenphoto/albums"; }

    // Starts the gallery and points the account's web address at it.
    void StartGallery(bool failSave = false)
    {
        // The gallery works on the same albums folder that FTP writes to, so it sees the uploaded
        // copies. With failSave it answers the save request with HTTP 500.
        m_gallery =
            std::make_unique<ZenphotoTestServer>(Albums(), m_folder.Path("requests.log"), failSave);
        ASSERT_TRUE(m_gallery->Running()) << m_gallery->Error();
        // Has to be written before OK is pressed, as the dialog builds the gallery's address from
        // this option.
        WriteOption(FtpOptions::kMatchingUrl, m_gallery->Address());
    }

    // A dialog filled through its controls; the upload is the real one, watched.
    std::unique_ptr<CZenphotoUploadDlg> Dialog(const std::string& password, bool replace)
    {
        auto dialog = std::make_unique<CZenphotoUploadDlg>(nullptr);
        dialog->files = Pictures();
        const GalleryFolderUpload real = dialog->upload;
        // Notes both folders before deciding, so an empty m_remote proves that the upload was not
        // even tried.
        dialog->upload = [this, real](QWidget* owner, const std::vector<std::string>& list,
                                      const std::string& base, const std::string& remote,
                                      const std::string& page) {
            m_localBase = base;
            m_remote = remote;
            // A failing upload is played by returning false without touching the server.
            return m_failUpload ? false : real(owner, list, base, remote, page);
        };
        dialog->show();
        // Lets the look-up that the constructor began finish before the password field is filled.
        dialog->WaitForKeyring();
        DlgControl<QLineEdit>(dialog.get(), CZenphotoUploadDlg::IDC_ALBUM)->setText("Summer Trip");
        DlgControl<QLineEdit>(dialog.get(), CZenphotoUploadDlg::IDC_DESCRIPTION)
            ->setText("Sea & sun");
        DlgControl<QLineEdit>(dialog.get(), CZenphotoUploadDlg::IDC_URL)->setText("zp");
        DlgControl<QLineEdit>(dialog.get(), CZenphotoUploadDlg::IDC_IMAGE_SIZE)->setText("300");
        auto* field = DlgControl<QLineEdit>(dialog.get(), CZenphotoUploadDlg::IDC_PASSWORD);
        field->setText(QString::fromStdString(password));
        // setText does not emit textEdited, so the signal is sent by hand; the dialog then takes
        // the password as typed and stores it on OK.
        emit field->textEdited(field->text());
        DlgControl<QCheckBox>(dialog.get(), CZenphotoUploadDlg::IDC_DELETE_ALBUM)
            ->setChecked(replace);
        return dialog;
    }

    // An album the gallery holds already.
    void OldAlbum()
    {
        // Written straight to the disk, without either server. The file old.jpg tells later
        // whether the old album is still there.
        fs::create_directories(Albums() + "/summertrip");
        gallerytest::WriteText(Albums() + "/summertrip/old.jpg", "old");
    }

    std::unique_ptr<FtpTestServer> m_ftp;
    std::unique_ptr<ZenphotoTestServer> m_gallery;
    std::string m_localBase;
    std::string m_remote;
    bool m_failUpload = false;
};

}  // namespace

TEST_F(ZenphotoDialogTest, ReplacesTheAlbumOnlyAfterTheUploadAndNamesIt)
{
    StartGallery();
    OldAlbum();
    auto dialog = Dialog("secret", true);
    // The folder follows the title while it is derived from it.
    EXPECT_EQ(DlgControl<QLineEdit>(dialog.get(), CZenphotoUploadDlg::IDC_FOLDER)->text(),
              "summertrip");
    // While the folder is derived from the title it cannot be edited.
    EXPECT_FALSE(DlgControl<QLineEdit>(dialog.get(), CZenphotoUploadDlg::IDC_FOLDER)->isEnabled());
    DlgControl<QPushButton>(dialog.get(), 1)->click();

    // A successful run shows no message at all; front() is evaluated only if the check fails.
    EXPECT_TRUE(m_shown.empty()) << m_shown.front();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // The replacement goes to the staging folder first; the checks below show that it was then
    // renamed and that no staging folder remains.
    EXPECT_EQ(m_remote, "zenphoto/albums/summertrip.uploading");
    // The new pictures replaced the old album; nothing else is left.
    EXPECT_TRUE(fs::exists(Albums() + "/summertrip/one.jpg"));
    EXPECT_TRUE(fs::exists(Albums() + "/summertrip/two.jpg"));
    EXPECT_FALSE(fs::exists(Albums() + "/summertrip/old.jpg"));
    EXPECT_FALSE(fs::exists(Albums() + "/summertrip.uploading"));
    // Measures the file on the server: 900x600 limited to 300 gives 300x200.
    EXPECT_EQ(testsupport::RunTool(
                  "identify",
                  {"-format", "%wx%h", QString::fromStdString(Albums() + "/summertrip/one.jpg")}),
              "300x200");
    ASSERT_FALSE(m_localBase.empty());
    EXPECT_FALSE(fs::exists(m_localBase));

    // Login, then (after the upload) the deletion and the save, with the login's cookie.
    const auto requests = m_gallery->Requests();
    // Fatal, because the entries are read by index below.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].path, "/zp/zen/admin.php");
    // The user is the dialog's default login, as the test fills in only the password.
    EXPECT_EQ(requests[0].body, "login=1&redirect=/zen/admin.php&user=admin&pass=secret");
    EXPECT_EQ(requests[1].query, "page=edit&action=deletealbum&album=summertrip");
    // The cookie shows that the session opened by the login in the first job is still used in the
    // second.
    EXPECT_TRUE(requests[1].cookie);
    EXPECT_EQ(requests[2].query, "page=edit&action=save");
    // The values are form-encoded: a space becomes + and & becomes %26, so "Sea & sun" is sent as
    // Sea+%26+sun. A bare & would begin a new field.
    EXPECT_EQ(requests[2].body,
              "album=summertrip&albumtitle=Summer+Trip&albumdesc=Sea+%26+sun"
              "&albumplace=&totalimages=-1");
    EXPECT_TRUE(requests[2].cookie);
    // The password went to the keyring, never into the settings.
    WaitForFtpPasswordStores();
    // Destroys the dialog's worker too, so no job of the dialog touches the keyring's map while it
    // is read.
    dialog.reset();
    // The key joins the login and the full admin address, so the same user at another gallery gets
    // an entry of its own.
    EXPECT_EQ(m_keyring.secrets["admin@" + m_gallery->Address() + "/zp/zen/admin.php"], "secret");
    EXPECT_FALSE(ReadOldZenphotoPassword().has_value());
}

TEST_F(ZenphotoDialogTest, FailuresAreToldAndLeaveTheAlbumAndTheDialogAsTheyWere)
{
    StartGallery();
    OldAlbum();
    // A wrong password: told, nothing uploaded or deleted.
    auto wrong = Dialog("wrong", true);
    DlgControl<QPushButton>(wrong.get(), 1)->click();
    EXPECT_EQ(m_shown, std::vector<std::string>{LoadResString(IDS_ZENPHOTO_LOGIN_REFUSED)});
    EXPECT_TRUE(wrong->isVisible());
    // The login is tried before the upload, so a refused one sends nothing to the FTP server.
    EXPECT_TRUE(m_remote.empty());
    EXPECT_FALSE(fs::exists(m_localBase));
    // A failed upload: the old album stays.
    m_shown.clear();
    // Affects the second dialog only, since the first has already had its run.
    m_failUpload = true;
    auto failed = Dialog("secret", true);
    DlgControl<QPushButton>(failed.get(), 1)->click();
    EXPECT_TRUE(failed->isVisible());
    // The deletion is requested only after the upload has succeeded, so the old picture must still
    // be there.
    EXPECT_TRUE(fs::exists(Albums() + "/summertrip/old.jpg"));
    EXPECT_FALSE(fs::exists(m_localBase));
    const auto requests = m_gallery->Requests();
    // One login from each of the two dialogs. Deletion and save carry a query such as page=edit,
    // so empty queries prove that neither was sent.
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& request : requests) EXPECT_EQ(request.query, "");
}

// No gallery is started, as the failing copy ends the run before the login.
TEST_F(ZenphotoDialogTest, ACopyThatCannotBeWrittenIsToldAndNothingIsSent)
{
    OldAlbum();
    auto dialog = Dialog("secret", true);
    {
        // The disk fills while the first resized copy is written.
        gallerytest::ScopedFileSizeLimit full(1000);
        DlgControl<QPushButton>(dialog.get(), 1)->click();
    }
    // One message and not two: the first failed copy ends the loop, so the second picture is not
    // tried.
    ASSERT_EQ(m_shown.size(), 1u);
    EXPECT_NE(m_shown[0].find("one.jpg\" could not be written"), std::string::npos) << m_shown[0];
    // The reason shown is the system's text for the error of the failed write, carried from the
    // saver into the message.
    EXPECT_NE(m_shown[0].find(std::strerror(EFBIG)), std::string::npos) << m_shown[0];
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(m_remote.empty()) << "no album with pictures missing is sent";
    EXPECT_TRUE(fs::exists(Albums() + "/summertrip/old.jpg"));
}

TEST_F(ZenphotoDialogTest, AServerErrorOnSavingIsTold)
{
    // Only the save request fails; the login works, and without a replacement there is no
    // deletion.
    StartGallery(true);
    auto dialog = Dialog("secret", false);
    DlgControl<QPushButton>(dialog.get(), 1)->click();
    EXPECT_EQ(m_shown, std::vector<std::string>{
                           FormatResString(IDS_ZENPHOTO_SERVER_FAILED, std::string("HTTP 500"))});
    EXPECT_TRUE(dialog->isVisible());
    // Without a replacement the copies go directly into the album's folder, with no staging
    // suffix.
    EXPECT_EQ(m_remote, "zenphoto/albums/summertrip");
    // The save is the last step, so the pictures are already on the server when it fails, and they
    // stay there.
    EXPECT_TRUE(fs::exists(Albums() + "/summertrip/one.jpg"));
}

TEST_F(ExportDialogsTest, ZenphotoFolderFollowsTheTitleOnlyWhileAskedAndOldPasswordsMove)
{
    // Put into the settings before the dialog exists, because the constructor's look-up reads it
    // from there.
    m_app.WriteProfilePassword("Zenphoto", "Password", "old secret");
    CZenphotoUploadDlg dialog(nullptr);
    dialog.WaitForKeyring();
    EXPECT_EQ(DlgControl<QLineEdit>(&dialog, CZenphotoUploadDlg::IDC_PASSWORD)->text(),
              "old secret");
    // The keyring took the password, so the entry in the settings was removed.
    EXPECT_FALSE(ReadOldZenphotoPassword().has_value());
    EXPECT_EQ(m_keyring.secrets["admin@https:///zenphoto/zen/admin.php"], "old secret");

    auto* album = DlgControl<QLineEdit>(&dialog, CZenphotoUploadDlg::IDC_ALBUM);
    auto* folder = DlgControl<QLineEdit>(&dialog, CZenphotoUploadDlg::IDC_FOLDER);
    auto* automatic = DlgControl<QCheckBox>(&dialog, CZenphotoUploadDlg::IDC_AUTO_FOLDER);
    // Typed key by key, so the folder is derived afresh after each letter and ends as "mybigday".
    QTest::keyClicks(album, "My Big Day");
    EXPECT_EQ(folder->text(), "mybigday");
    automatic->setChecked(false);
    EXPECT_TRUE(folder->isEnabled());
    // The title is now "My Big Day Two", but with the box unticked the folder keeps its last
    // value.
    QTest::keyClicks(album, " Two");
    EXPECT_EQ(folder->text(), "mybigday");
}

TEST_F(ExportDialogsTest, ZenphotoWithoutAnFtpAccountOffersThePageAndEndsOnNo)
{
    // Takes over from the fixture's responder. The text is stored before the count is tested, so
    // the first box, the introduction, gets OK and the question about the missing server gets No.
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        m_shown.push_back(request.text);
        return MessageBoxResponse{m_shown.size() == 1 ? IDOK : IDNO, false};
    });
    CZenphotoUploadDlg dialog(nullptr);
    // The empty settings hold no server, so No ends DoModal before it reaches exec, which would
    // wait for a user.
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(m_shown, (std::vector<std::string>{LoadResString(IDS_ZENPHOTO_INTRO),
                                                 LoadResString(IDS_FTP_NO_SERVER)}));
}
