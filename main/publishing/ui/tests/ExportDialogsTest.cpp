// The gallery export for the JavaScript viewer and the Zenphoto upload as the user meets them:
// their dialogs filled and confirmed through their controls, with the FTP side against the FTP
// tests' loopback server.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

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
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/Fixtures.h"
#include "testsupport/FreshSettings.h"

namespace fs = std::filesystem;
using ftptest::FtpTestServer;
using ftptest::ServerOptions;
using gallerytest::Contains;
using gallerytest::ReadText;
using gallerytest::WriteJpeg;

namespace {

template <typename T>
T* DlgControl(const QWidget* window, int id)
{
    T* control = FindControl<T>(window, id);
    EXPECT_NE(control, nullptr) << "no control " << id;
    return control;
}

class ExportDialogsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(m_app));
        CSecretPasswords::Keyring keyring;
        keyring.lookup = [this](const std::string&, const std::string& account,
                                std::string& secret) {
            auto it = m_secrets.find(account);
            if (it == m_secrets.end()) return platform::SecretResult::Missing;
            secret = it->second;
            return platform::SecretResult::Done;
        };
        keyring.store = [this](const std::string&, const std::string& account, const std::string&,
                               const std::string& secret) {
            m_secrets[account] = secret;
            return platform::SecretResult::Done;
        };
        keyring.remove = [this](const std::string&, const std::string& account) {
            m_secrets.erase(account);
            return platform::SecretResult::Done;
        };
        CSecretPasswords::Shared().SetKeyring(keyring);
    }
    void TearDown() override
    {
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
        m_secrets["ann@127.0.0.1"] = "secret";
        fs::create_directories(server.Root() + root);
    }

    std::vector<std::string> Pictures()
    {
        return {WriteJpeg(m_folder.Path("in/one.jpg"), 900, 600, 30),
                WriteJpeg(m_folder.Path("in/two.jpg"), 300, 500, 200)};
    }

    // Message boxes answered OK, their texts kept in order.
    std::vector<std::string> m_shown;
    ScopedMessageBoxResponder m_responder{[this](const MessageBoxRequest& request) {
        m_shown.push_back(request.text);
        return MessageBoxResponse{IDOK, false};
    }};
    CqvApp m_app;
    testsupport::EnglishTexts m_english;
    std::map<std::string, std::string> m_secrets;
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
    dialog.openPage = [&](const std::string& page, QWidget*) { opened.push_back(page); };
    dialog.show();
    const std::string out = m_folder.Path("out") + "/";
    DlgControl<QLineEdit>(&dialog, CSimpleViewerDlg::IDC_TITLE)->setText("Summer & <sea>");
    DlgControl<QLineEdit>(&dialog, CSimpleViewerDlg::IDC_OUTPUT_FOLDER)
        ->setText(QString::fromStdString(out));
    DlgControl<QLineEdit>(&dialog, CSimpleViewerDlg::IDC_IMAGE_SIZE)->setText("200");
    DlgControl<QComboBox>(&dialog, CSimpleViewerDlg::IDC_POSITION)->setCurrentIndex(3);
    DlgControl<QComboBox>(&dialog, CSimpleViewerDlg::IDC_ORIENTATION)->setCurrentIndex(1);
    DlgControl<CColorButton>(&dialog, CSimpleViewerDlg::IDC_BACKGROUND)->SetColor(0x0000FF);
    EXPECT_FALSE(DlgControl<QPushButton>(&dialog, CSimpleViewerDlg::IDC_FTP_SETTINGS)->isEnabled());
    DlgControl<QPushButton>(&dialog, 1)->click();

    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(opened, std::vector<std::string>{out + "index.html"});
    EXPECT_EQ(m_shown, std::vector<std::string>{LoadResString(IDS_SIMPLEVIEWER_DONE)});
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
    EXPECT_EQ(again.options.title, "Summer & <sea>");
    EXPECT_EQ(again.options.outputFolder, out);
    EXPECT_EQ(again.options.imageSize, 200);
    EXPECT_EQ(again.options.backgroundColor, 0x0000FFu);
    EXPECT_EQ(again.options.thumbnailPosition, 3);
}

TEST_F(ExportDialogsTest, SimpleViewerWithoutFolderOrUploadAsksForAFolderAndStaysOpen)
{
    CSimpleViewerDlg dialog(nullptr);
    dialog.files = Pictures();
    bool opened = false;
    dialog.openPage = [&](const std::string&, QWidget*) { opened = true; };
    dialog.show();
    DlgControl<QLineEdit>(&dialog, CSimpleViewerDlg::IDC_OUTPUT_FOLDER)->clear();
    DlgControl<QPushButton>(&dialog, 1)->click();
    EXPECT_EQ(m_shown, std::vector<std::string>{LoadResString(IDS_SIMPLEVIEWER_NO_OUTPUT)});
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
    DlgControl<QLineEdit>(&dialog, CSimpleViewerDlg::IDC_OUTPUT_FOLDER)->setText("/home/ann/trip/");
    DlgControl<QPushButton>(&dialog, 1)->click();

    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const std::string remote = server.Root() + "/web/trip/";
    for (const char* name : {"index.html", "gallery.xml", "viewer.js", "viewer.css",
                             "images/one.jpg", "thumbs/one.jpg", "images/two.jpg"})
        EXPECT_TRUE(fs::exists(remote + name)) << name;
    EXPECT_TRUE(Contains(ReadText(remote + "index.html"), "<simpleviewer_data"));
    ASSERT_FALSE(localBase.empty());
    EXPECT_FALSE(fs::exists(localBase));
}
