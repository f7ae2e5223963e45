// The burn dialog driven through its controls, burning to an image file named as a drive and
// read back with xorriso.
#include "main/media/ui/BurnDlg.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/core/ui/MessageBox.h"
#include "resources/TextIds.h"
#include "testsupport/DiscImage.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/Fixtures.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/UserInput.h"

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
    // Answers every question with Yes.
    ScopedMessageBoxResponder m_responder{[this](const MessageBoxRequest& request) {
        m_messages.push_back(request.text);
        return MessageBoxResponse{(request.style & 0xF) == MB_OK ? IDOK : IDYES, false};
    }};
};

TEST_F(BurnDlgTest, BurnsTheFilesAndAddsASecondSession)
{
    REQUIRE_TOOL("xorriso");
    std::string picture;
    for (int i = 0; i < 100000; ++i) picture += static_cast<char>(i % 253);
    const std::string first = Write("photo one.jpg", picture);
    Open({first});
    SetLabel("Summer");
    EXPECT_EQ(RunJob(IDC_BURN_BURN, 0), LoadResString(IDS_BURN_DONE));
    std::map<std::string, std::string> files = testsupport::DiscFiles(m_image);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files["photo one.jpg"], picture);
    EXPECT_EQ(testsupport::DiscLabel(m_image), "Summer");
    // The dialog is idle again with Burn restored, and the label was kept for next time.
    EXPECT_EQ(m_burn->text(), QStringLiteral("&Burn"));
    EXPECT_TRUE(FindControl<QComboBox>(m_dialog.get(), IDC_BURN_RECORDER)->isEnabled());
    EXPECT_EQ(m_app.GetProfileStdString("Burning", "Label", ""), "Summer");

    // A second dialog adds a session: the first file stays.
    m_dialog.reset();
    Open({Write("photo two.jpg", "two")});
    FindControl<QCheckBox>(m_dialog.get(), IDC_BURN_APPEND)->click();
    EXPECT_EQ(RunJob(IDC_BURN_BURN, m_messages.size()), LoadResString(IDS_BURN_DONE));
    files = testsupport::DiscFiles(m_image);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files["photo one.jpg"], picture);
    EXPECT_EQ(files["photo two.jpg"], "two");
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

TEST_F(BurnDlgTest, AFailedEraseIsReportedAsAFailure)
{
    Write("disc.iso", std::string(4096, '\0'));
    Open({});
    const std::string message = RunJob(IDC_BURN_ERASE, 0, 1);
    // The question first, then the failure with libburn's reason; never "blanked".
    ASSERT_EQ(m_messages.size(), 2u);
    EXPECT_EQ(m_messages[0], LoadResString(IDS_BURN_ERASE_QUESTION));
    const std::string prefix = FormatResString(IDS_BURN_ERASE_FAILED, "");
    EXPECT_EQ(message.rfind(prefix, 0), 0u) << message;
    EXPECT_GT(message.size(), prefix.size());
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
