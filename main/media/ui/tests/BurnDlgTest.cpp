// The burn dialog driven through its controls, burning to an image file named as a drive and
// read back with xorriso.
#include "main/media/ui/BurnDlg.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/core/ui/MessageBox.h"
#include "resources/TextIds.h"
#include "testsupport/DiscImage.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/Fixtures.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/UserInput.h"
#include "testsupport/SmallDisk.h"

namespace {

class BurnDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(m_app));
        m_image = m_folder.filePath("disc.iso").toStdString();
        setenv("LUMBRA_BURN_IMAGE", m_image.c_str(), 1);
    }
    void TearDown() override
    {
        m_dialog.reset();
        unsetenv("LUMBRA_BURN_IMAGE");
    }

    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = m_folder.filePath(QString::fromStdString(name)).toStdString();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    void Open(const std::vector<std::string>& files)
    {
        m_dialog = std::make_unique<CBurnDlg>(nullptr);
        m_dialog->SetFiles(files);
        m_dialog->show();
        m_recorders = FindControl<QComboBox>(m_dialog.get(), IDC_BURN_RECORDER);
        m_burn = FindControl<QPushButton>(m_dialog.get(), IDC_BURN_BURN);
        ASSERT_NE(m_recorders, nullptr);
        ASSERT_NE(m_burn, nullptr);
        // The image file is offered; the recorder scan runs meanwhile and adds nothing here.
        ASSERT_EQ(m_recorders->currentData().toString().toStdString(), "stdio:" + m_image);
    }

    // Clicks Burn (or Erase) and waits for the message that ends the job, after questions
    // more messages.
    std::string RunJob(int button, size_t messagesBefore, size_t questions = 0)
    {
        QTest::mouseClick(FindControl<QPushButton>(m_dialog.get(), button), Qt::LeftButton);
        EXPECT_TRUE(testsupport::SpinUntil(
            [&] { return m_messages.size() > messagesBefore + questions; }, 30000));
        return m_messages.empty() ? std::string() : m_messages.back();
    }

    void SetChecked(int control, bool checked)
    {
        auto* box = FindControl<QCheckBox>(m_dialog.get(), control);
        if (box->isChecked() != checked) box->click();
        ASSERT_EQ(box->isChecked(), checked);
    }

    void SetLabel(const QString& text)
    {
        auto* label = FindControl<QLineEdit>(m_dialog.get(), IDC_BURN_LABEL);
        label->selectAll();
        QTest::keyClicks(label, text);
    }

    CqvApp m_app;
    testsupport::EnglishTexts m_english;
    QTemporaryDir m_folder;
    std::string m_image;
    std::unique_ptr<CBurnDlg> m_dialog;
    QComboBox* m_recorders = nullptr;
    QPushButton* m_burn = nullptr;
    std::vector<std::string> m_messages;
    // Answers every question with m_answer (Yes unless a test says otherwise).
    int m_answer = IDYES;
    ScopedMessageBoxResponder m_responder{[this](const MessageBoxRequest& request) {
        m_messages.push_back(request.text);
        return MessageBoxResponse{(request.style & 0xF) == MB_OK ? IDOK : m_answer, false};
    }};
};

// An image file is never closed, so its Finalize box shows off and cannot be changed, whatever
// the user chose for real discs; that choice stays in the settings as it was, and every burn
// leaves the image open for another session.
TEST_F(BurnDlgTest, BurnsTheFilesAndAddsASecondSessionToAnImageThatStaysOpen)
{
    REQUIRE_TOOL("xorriso");
    std::string picture;
    for (int i = 0; i < 100000; ++i) picture += static_cast<char>(i % 253);
    const std::string first = Write("photo one.jpg", picture);
    const std::string second = Write("photo two.jpg", "two");
    const auto toc = [this] {
        return testsupport::RunTool("xorriso", {"-indev", QString::fromStdString(m_image), "-toc"});
    };
    const std::string stillOpen = LoadResString(IDS_BURN_IMAGE_STAYS_OPEN);
    for (const bool finalize : {true, false}) {
        SCOPED_TRACE(finalize ? "finalize chosen for discs" : "left open for discs");
        QFile::remove(QString::fromStdString(m_image));
        m_app.WriteProfileBool("Burning", "Finalize", finalize);
        Open({first});
        auto* box = FindControl<QCheckBox>(m_dialog.get(), IDC_BURN_FINALIZE);
        auto* note = FindControl<QLabel>(m_dialog.get(), IDC_BURN_IMAGE_STAYS_OPEN);
        ASSERT_NE(note, nullptr);
        const auto expectFixedOff = [&] {
            EXPECT_FALSE(box->isChecked());
            EXPECT_FALSE(box->isEnabled());
            EXPECT_EQ(box->toolTip().toStdString(), stillOpen);
            EXPECT_TRUE(note->isVisible());
            EXPECT_EQ(note->text().toStdString(), stillOpen);
        };
        expectFixedOff();
        QTest::mouseClick(box, Qt::LeftButton);
        EXPECT_FALSE(box->isChecked());
        SetLabel("Summer");
        SetChecked(IDC_BURN_APPEND, false);
        EXPECT_EQ(RunJob(IDC_BURN_BURN, m_messages.size()), LoadResString(IDS_BURN_DONE));
        std::map<std::string, std::string> files = testsupport::DiscFiles(m_image);
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files["photo one.jpg"], picture);
        EXPECT_EQ(testsupport::DiscLabel(m_image), "Summer");
        std::string contents = toc();
        EXPECT_NE(contents.find("is appendable"), std::string::npos) << contents;
        // The dialog is idle again with Burn restored and the box still fixed; the settings
        // were kept for next time, the choice for discs as the user left it.
        EXPECT_EQ(m_burn->text(), QStringLiteral("&Burn"));
        EXPECT_TRUE(FindControl<QComboBox>(m_dialog.get(), IDC_BURN_RECORDER)->isEnabled());
        expectFixedOff();
        EXPECT_EQ(m_app.GetProfileStdString("Burning", "Label", ""), "Summer");
        EXPECT_EQ(m_app.GetProfileInt("Burning", "Finalize", -1), finalize ? 1 : 0);

        // A second dialog adds a session: the first file stays, and the image is still open.
        m_dialog.reset();
        Open({second});
        SetChecked(IDC_BURN_APPEND, true);
        EXPECT_EQ(RunJob(IDC_BURN_BURN, m_messages.size()), LoadResString(IDS_BURN_DONE));
        files = testsupport::DiscFiles(m_image);
        ASSERT_EQ(files.size(), 2u);
        EXPECT_EQ(files["photo one.jpg"], picture);
        EXPECT_EQ(files["photo two.jpg"], "two");
        // xorriso's own listing of the newest session.
        const std::string listing = testsupport::RunTool(
            "xorriso", {"-indev", QString::fromStdString(m_image), "-lsl", "/"});
        EXPECT_NE(listing.find(" 100000 "), std::string::npos) << listing;
        EXPECT_NE(listing.find("'photo one.jpg'"), std::string::npos) << listing;
        EXPECT_NE(listing.find("'photo two.jpg'"), std::string::npos) << listing;
        contents = toc();
        EXPECT_NE(contents.find("is appendable"), std::string::npos) << contents;
        EXPECT_EQ(m_app.GetProfileInt("Burning", "Finalize", -1), finalize ? 1 : 0);
        m_dialog.reset();
    }
    // No message claimed that anything was finalized.
    for (const std::string& message : m_messages)
        EXPECT_EQ(QString::fromStdString(message).indexOf("finaliz", 0, Qt::CaseInsensitive), -1)
            << message;
}

TEST_F(BurnDlgTest, AFileOfTheSameNameOnTheDiscIsReplacedOnlyWhenTheUserSaysSo)
{
    REQUIRE_TOOL("xorriso");
    const std::string old = Write("same.jpg", "old");
    QTemporaryDir newer;
    const std::string replacement = newer.filePath("same.jpg").toStdString();
    std::ofstream(replacement) << "new";
    const std::string other = Write("other.jpg", "other");
    const struct
    {
        int answer;
        const char* onDisc;  // what the disc's same.jpg holds afterwards
        bool otherBurnt;
        std::string message;
    } cases[] = {
        {IDYES, "new", true, LoadResString(IDS_BURN_DONE)},
        {IDNO, "old", true, LoadResString(IDS_BURN_DONE)},
        // Cancel burns nothing, and the user is told that the disc is as it was, not warned
        // that it may be unusable.
        {IDCANCEL, "old", false, LoadResString(IDS_BURN_NOTHING_WRITTEN)},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.answer);
        QFile::remove(QString::fromStdString(m_image));
        m_answer = IDYES;
        Open({old});
        SetChecked(IDC_BURN_APPEND, false);
        ASSERT_EQ(RunJob(IDC_BURN_BURN, m_messages.size()), LoadResString(IDS_BURN_DONE));
        const std::string before = testsupport::ReadWholeFile(m_image);
        m_dialog.reset();

        m_answer = each.answer;
        Open({replacement, other});
        SetChecked(IDC_BURN_APPEND, true);
        const size_t asked = m_messages.size();
        EXPECT_EQ(RunJob(IDC_BURN_BURN, asked, 1), each.message);
        ASSERT_EQ(m_messages.size(), asked + 2);
        EXPECT_EQ(m_messages[asked], FormatResString(IDS_BURN_ASK_REPLACE, "same.jpg"));
        const std::map<std::string, std::string> files = testsupport::DiscFiles(m_image);
        EXPECT_EQ(files.at("same.jpg"), each.onDisc);
        EXPECT_EQ(files.count("other.jpg"), each.otherBurnt ? 1u : 0u);
        if (!each.otherBurnt) {
            EXPECT_EQ(testsupport::ReadWholeFile(m_image), before);
        }
        m_dialog.reset();
    }
}

TEST_F(BurnDlgTest, ANameInLatin1KeepsItsLettersOnTheDisc)
{
    REQUIRE_TOOL("xorriso");
    REQUIRE_TOOL("isoinfo");
    // "café.jpg" as an old card writes it: one byte E9 for the é, which is not UTF-8.
    const std::string latin1 = m_folder.path().toStdString() + "/caf\xE9.jpg";
    std::ofstream(latin1) << "coffee";
    Open({latin1});
    EXPECT_EQ(RunJob(IDC_BURN_BURN, 0), LoadResString(IDS_BURN_DONE));
    // Both trees carry the name in full: Rock Ridge as xorriso reads it (UTF-8) and Joliet as
    // isoinfo does.
    const std::map<std::string, std::string> files = testsupport::DiscFiles(m_image);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files.begin()->first, "caf\xC3\xA9.jpg");
    EXPECT_EQ(files.begin()->second, "coffee");
    // isoinfo shows Joliet names in a one-byte set only: é is E9 in Latin-1, where a name
    // cut to ASCII would show "caf_.jpg".
    const std::string joliet = testsupport::RunTool(
        "isoinfo", {"-J", "-j", "iso8859-1", "-f", "-i", QString::fromStdString(m_image)});
    EXPECT_EQ(joliet, "/caf\xE9.jpg\n");
    // Qt cannot remove a name that is not UTF-8 with the folder.
    std::remove(latin1.c_str());
}

TEST_F(BurnDlgTest, WhatTheDiscCannotHoldIsRefusedBeforeAnythingIsWritten)
{
    const std::string tooLong = std::string(61, 'n') + ".jpg";
    Open({Write("fine.jpg", "x"), Write(tooLong, "y")});
    SetLabel("0123456789abcdefg");
    QTest::mouseClick(m_burn, Qt::LeftButton);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], LoadResString(IDS_BURN_LABEL_TOO_LONG));
    SetLabel("0123456789abcdef");
    QTest::mouseClick(m_burn, Qt::LeftButton);
    ASSERT_EQ(m_messages.size(), 2u);
    EXPECT_EQ(m_messages[1], FormatResString(IDS_BURN_NAME_TOO_LONG, tooLong.c_str()));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(m_image)));
    EXPECT_EQ(m_burn->text(), QStringLiteral("&Burn"));
}

TEST_F(BurnDlgTest, EraseBlanksAnImageFileDriveAndNothingElse)
{
    REQUIRE_TOOL("xorriso");
    Open({Write("a.jpg", "a")});
    ASSERT_EQ(RunJob(IDC_BURN_BURN, 0), LoadResString(IDS_BURN_DONE));
    ASSERT_EQ(testsupport::DiscFiles(m_image).size(), 1u);
    // The question first, then "blanked": the image is a blank medium that a new burn starts
    // afresh.
    EXPECT_EQ(RunJob(IDC_BURN_ERASE, 1, 1), LoadResString(IDS_BURN_ERASE_DONE));
    EXPECT_EQ(m_messages[1], LoadResString(IDS_BURN_ERASE_QUESTION));
    EXPECT_EQ(QFileInfo(QString::fromStdString(m_image)).size(), 0);
    int code = -1;
    const std::string listing =
        testsupport::RunTool("xorriso", {"-indev", QString::fromStdString(m_image), "-toc"}, &code);
    EXPECT_NE(listing.find("is blank"), std::string::npos) << listing;
    EXPECT_TRUE(testsupport::DiscFiles(m_image).empty());
    m_dialog.reset();

    // A file that holds no disc image (a setting that names the wrong file) is left alone, and
    // the failure says why; never "blanked".
    const std::string notAnImage(4096, 'x');
    Write("disc.iso", notAnImage);
    Open({});
    const size_t before = m_messages.size();
    const std::string message = RunJob(IDC_BURN_ERASE, before, 1);
    ASSERT_EQ(m_messages.size(), before + 2);
    EXPECT_EQ(message, FormatResString(IDS_BURN_ERASE_FAILED,
                                       FormatResString(IDS_BURN_NOT_AN_IMAGE, m_image.c_str())));
    EXPECT_EQ(testsupport::ReadWholeFile(m_image), notAnImage);
}

// Burning without "Add" over an image that holds files replaces them: the user is asked
// first, as for a rewritable disc that holds data. No leaves every byte of the image as it was;
// Yes gives an image of the new files alone.
TEST_F(BurnDlgTest, BurningOverAnImageThatHoldsFilesAsksFirst)
{
    REQUIRE_TOOL("xorriso");
    REQUIRE_TOOL("cmp");
    Open({Write("a.jpg", "a")});
    SetChecked(IDC_BURN_APPEND, false);
    ASSERT_EQ(RunJob(IDC_BURN_BURN, 0), LoadResString(IDS_BURN_DONE));
    const std::string before = m_folder.filePath("before.iso").toStdString();
    ASSERT_TRUE(QFile::copy(QString::fromStdString(m_image), QString::fromStdString(before)));
    m_dialog.reset();

    Open({Write("b.jpg", "b")});
    SetChecked(IDC_BURN_APPEND, false);
    m_answer = IDNO;
    EXPECT_EQ(RunJob(IDC_BURN_BURN, 1, 1), LoadResString(IDS_BURN_NOTHING_WRITTEN));
    ASSERT_EQ(m_messages.size(), 3u);
    EXPECT_EQ(m_messages[1], LoadResString(IDS_BURN_ASK_ERASE));
    int code = -1;
    (void)testsupport::RunTool(
        "cmp", {QString::fromStdString(before), QString::fromStdString(m_image)}, &code);
    EXPECT_EQ(code, 0);

    m_answer = IDYES;
    EXPECT_EQ(RunJob(IDC_BURN_BURN, 3, 1), LoadResString(IDS_BURN_DONE));
    ASSERT_EQ(m_messages.size(), 5u);
    EXPECT_EQ(m_messages[3], LoadResString(IDS_BURN_ASK_ERASE));
    const std::map<std::string, std::string> files = testsupport::DiscFiles(m_image);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files.begin()->first, "b.jpg");
    const std::string toc =
        testsupport::RunTool("xorriso", {"-indev", QString::fromStdString(m_image), "-toc"});
    EXPECT_NE(toc.find("Media summary: 1 session"), std::string::npos) << toc;
}

TEST_F(BurnDlgTest, AFailedWriteLeavesTheOldImage)
{
    REQUIRE_TOOL("xorriso");
    const std::string first = Write("first.jpg", "first");
    std::string noise;
    for (int i = 0; i < 3000000; ++i) noise += static_cast<char>(i * 131 + i / 977);
    const std::string big = Write("big.raw", noise);
    for (const bool append : {false, true}) {
        SCOPED_TRACE(append ? "added session" : "new image");
        QFile::remove(QString::fromStdString(m_image));
        Open({first});
        SetChecked(IDC_BURN_APPEND, false);
        ASSERT_EQ(RunJob(IDC_BURN_BURN, m_messages.size()), LoadResString(IDS_BURN_DONE));
        const std::string before = testsupport::ReadWholeFile(m_image);
        m_dialog.reset();

        Open({big});
        SetChecked(IDC_BURN_APPEND, append);
        std::string message;
        {
            // The file system has room; the writes fail halfway as on a disk that filled up.
            const testsupport::FileSizeLimit limit(before.size() + 1000000);
            // A new image in place of the old one is asked about first.
            message = RunJob(IDC_BURN_BURN, m_messages.size(), append ? 0 : 1);
        }
        // The failure names the image and gives the system's reason.
        const std::string named = FormatResString(IDS_BURN_IMAGE_NOT_SAVED, m_image.c_str(), "\1");
        const std::string expected =
            FormatResString(IDS_BURN_FAILED_REASON, named.substr(0, named.find('\1')).c_str());
        EXPECT_EQ(message.rfind(expected, 0), 0u) << message;
        EXPECT_NE(message.find(std::strerror(EFBIG)), std::string::npos) << message;
        EXPECT_EQ(testsupport::ReadWholeFile(m_image), before);
        // No temporary file is left beside the image.
        EXPECT_EQ(QDir(m_folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
        m_dialog.reset();
    }
}

// The image lies on a file system of 1 MiB, which the test mounts in a namespace of its own
// (below): the burn that does not fit is refused before anything is written.
TEST_F(BurnDlgTest, DISABLED_OnASmallDisk)
{
    const char* folder = std::getenv("LUMBRA_TEST_SMALL_DISK");
    ASSERT_NE(folder, nullptr);
    m_image = std::string(folder) + "/disc.iso";
    setenv("LUMBRA_BURN_IMAGE", m_image.c_str(), 1);
    const std::string first = Write("first.jpg", "first");
    Open({first});
    ASSERT_EQ(RunJob(IDC_BURN_BURN, 0), LoadResString(IDS_BURN_DONE));
    const std::string before = testsupport::ReadWholeFile(m_image);
    m_dialog.reset();

    const std::string small = Write("small.jpg", std::string(100000, 's'));
    const std::string big = Write("big.raw", std::string(1500000, 'b'));
    for (const bool append : {false, true}) {
        SCOPED_TRACE(append);
        Open({small, big});
        SetChecked(IDC_BURN_APPEND, append);
        // A new image in place of the old one is asked about first.
        const std::string message = RunJob(IDC_BURN_BURN, m_messages.size(), append ? 0 : 1);
        // Told as the image file that could not be written for want of space, not as a disc.
        const std::string named = FormatResString(IDS_BURN_IMAGE_NO_SPACE, m_image.c_str(),
                                                  std::strerror(ENOSPC), "\1", "", "");
        EXPECT_EQ(message.rfind(named.substr(0, named.find('\1')), 0), 0u) << message;
        // The file that does not fit is named, the one that does is not.
        EXPECT_NE(message.find("do not fit: big.raw"), std::string::npos) << message;
        EXPECT_EQ(message.find("small.jpg"), std::string::npos) << message;
        EXPECT_EQ(testsupport::ReadWholeFile(m_image), before);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);
        m_dialog.reset();
    }
}

TEST_F(BurnDlgTest, ABurnThatTheHostDiskCannotHoldIsRefusedBeforeWriting)
{
    REQUIRE_TOOL("unshare");
    REQUIRE_TOOL("xorriso");
    EXPECT_TRUE(testsupport::PassesOnASmallDisk("BurnDlgTest.DISABLED_OnASmallDisk", 120000));
}

TEST_F(BurnDlgTest, StopEndsARunningBurnBeforeItsEnd)
{
    // A large file with holes: quick to make, long enough to burn that Stop lands mid-way.
    const std::string big = m_folder.filePath("big.raw").toStdString();
    {
        std::ofstream out(big, std::ios::binary);
        out.seekp(std::streamoff(3) << 30);
        out.put('\1');
    }
    Open({big});
    auto* progress = FindControl<QProgressBar>(m_dialog.get(), IDC_BURN_PROGRESS);
    QTest::mouseClick(m_burn, Qt::LeftButton);
    ASSERT_TRUE(testsupport::SpinUntil([&] { return progress->value() > 0; }, 30000));
    EXPECT_EQ(m_burn->text().toStdString(), LoadResString(IDS_BURN_STOP));
    QTest::mouseClick(m_burn, Qt::LeftButton);
    // A burn that ignored Stop would write the whole 3 GB: the image stays short of it. The
    // wait is only a ceiling that a loaded, sanitized run stays far below.
    ASSERT_TRUE(testsupport::SpinUntil([&] { return m_messages.size() == 2; }, 30000));
    EXPECT_EQ(m_messages[0], LoadResString(IDS_BURN_ASK_STOP));
    EXPECT_EQ(m_messages[1], LoadResString(IDS_BURN_STOPPED));
    EXPECT_EQ(m_burn->text(), QStringLiteral("&Burn"));
    EXPECT_LT(QFileInfo(QString::fromStdString(m_image)).size(), qint64(3) << 30);
}

}  // namespace
