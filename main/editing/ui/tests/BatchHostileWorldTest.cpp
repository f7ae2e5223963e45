// The four batch tools (convert, resize, add borders, develop raw) against a hostile world, as
// the user meets them through each tool's dialog: a source that cannot be read (a folder or a
// FIFO under a picture's name, a file without read rights), an output folder that takes no
// file, a read-only file at the output's name, a full disk. Each message names the file and
// the system's cause (never "could not be read as a picture" for a file that was not read), no
// dialog waits on a FIFO, and nothing partial is left in the output folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "framework/FileUtils.h"
#include "framework/QvLocalization.h"
#include "main/core/ui/FilenameEdit.h"
#include "main/core/ui/ImagePreview.h"
#include "main/core/ui/MessageBox.h"
#include "main/editing/ui/ConvertDlg.h"
#include "main/editing/ui/ImageBordersDlg.h"
#include "main/editing/ui/RawConvertDlg.h"
#include "main/editing/ui/ResizeDlg.h"
#include "main/editing/ui/tests/BatchDialogTesting.h"
#include "main/metadata/exif/tests/ExifTestSupport.h"
#include "resources/TextIds.h"
#include "testsupport/FileBytes.h"
#include "testsupport/Fixtures.h"
#include "testsupport/ModalDialogDriver.h"
#include "testsupport/ReadOnlyFolder.h"
#include "testsupport/SmallDisk.h"
#include "testsupport/ToolOutput.h"

using namespace exiftest;
namespace fs = std::filesystem;

namespace {

constexpr int kDevelopWaitMs = 60000;

enum class Tool
{
    Convert,
    Resize,
    Borders,
    DevelopRaw,
};

const char* ToolName(Tool tool)
{
    switch (tool) {
        case Tool::Convert:
            return "convert";
        case Tool::Resize:
            return "resize";
        case Tool::Borders:
            return "borders";
        case Tool::DevelopRaw:
            return "develop raw";
    }
    return "?";
}

constexpr Tool kTools[] = {Tool::Convert, Tool::Resize, Tool::Borders, Tool::DevelopRaw};

// The picture each tool is given where the source itself is sound.
const char* SourceFixture(Tool tool) { return tool == Tool::DevelopRaw ? "Nikon.nef" : "GPS.jpg"; }

// The name the output of GPS.jpg or Nikon.nef gets in the output folder, as each tool names it
// by default (resize and borders rename, raw development writes TIFF).
std::string OutputName(Tool tool)
{
    switch (tool) {
        case Tool::Convert:
            return "GPS.jpg";
        case Tool::Resize:
            return "GPS_rs.jpg";
        case Tool::Borders:
            return "GPS_framed.jpg";
        case Tool::DevelopRaw:
            return "Nikon.tif";
    }
    return {};
}

// What a source that cannot be read is.
enum class Unreadable
{
    Folder,
    Fifo,
    NoReadRights,
};

std::vector<std::string> Listing(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    return names;
}

// Fills the disk holding folder to the last byte.
void FillDisk(const std::string& folder)
{
    std::FILE* filler = std::fopen((folder + "/filler").c_str(), "wb");
    ASSERT_NE(filler, nullptr);
    const std::vector<char> block(4096, 'x');
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
    }
    while (std::fwrite(block.data(), 1, 1, filler) == 1) {
    }
    std::fclose(filler);
}

// Runs the test `filter` (a DISABLED_ one of this program) as a user who is not the
// administrator, whose rights the file system checks (nobody, with no capabilities).
testing::AssertionResult PassesAsAnotherUser(const QString& filter, int timeoutMs)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups",
                            QCoreApplication::applicationFilePath(),
                            "--gtest_also_run_disabled_tests", "--gtest_filter=" + filter});
    if (!child.waitForFinished(timeoutMs)) {
        child.kill();
        child.waitForFinished();
        return testing::AssertionFailure() << filter.toStdString() << " did not end in time";
    }
    const std::string output = child.readAll().toStdString();
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 ||
        output.find("[  PASSED  ] 1 test") == std::string::npos)
        return testing::AssertionFailure() << output;
    return testing::AssertionSuccess();
}

class BatchHostileWorldTest : public batchdialogtest::BatchDialogTest
{
protected:
    // Runs the tool on the one source through its dialog, writing into folder, and gives every
    // message the user saw. The dialog stays open when nothing was written.
    std::vector<std::string> Run(Tool tool, const std::string& source, const std::string& folder)
    {
        m_messages.clear();
        const std::vector<std::string> sources = {source};
        const auto outputToFolder = [&](QWidget& dialog) {
            // The tools keep the choice from their last run.
            auto* toFolder = Find<QCheckBox>(dialog, IDC_BATCH_TO_FOLDER);
            if (!toFolder->isChecked()) Tick(toFolder);
            ASSERT_TRUE(toFolder->isChecked());
            Find<CFilenameEdit>(dialog, IDC_BATCH_FOLDER)->SetPath(folder);
        };
        const auto ok = [&](QWidget& dialog) {
            QTest::mouseClick(Find<QPushButton>(dialog, IDOK), Qt::LeftButton);
            EXPECT_TRUE(dialog.isVisible()) << "nothing was written, yet the dialog closed";
        };
        switch (tool) {
            case Tool::Convert: {
                CConvertDlg dialog(nullptr, sources);
                dialog.show();
                outputToFolder(dialog);
                ok(dialog);
                break;
            }
            case Tool::Resize: {
                CResizeDlg dialog(nullptr, sources);
                dialog.show();
                outputToFolder(dialog);
                ok(dialog);
                break;
            }
            case Tool::Borders: {
                CImageBordersDlg dialog(nullptr);
                dialog.SetFiles(sources);
                dialog.show();
                outputToFolder(dialog);
                ok(dialog);
                break;
            }
            case Tool::DevelopRaw: {
                CRawConvertDlg dialog(nullptr);
                dialog.SetFiles(sources);
                dialog.show();
                // The preview of the file comes first (or says why there is none).
                auto* preview = Find<CImagePreview>(dialog, IDC_RAW_PREVIEW);
                EXPECT_TRUE(QTest::qWaitFor(
                    [&] { return !m_messages.empty() || !preview->Image().isNull(); },
                    kDevelopWaitMs));
                ModalDialogDriver driver({[folder](QWidget* window) {
                    auto* picker = qobject_cast<QFileDialog*>(window);
                    if (!picker) return false;
                    picker->setDirectory(QString::fromStdString(folder));
                    QMetaObject::invokeMethod(picker, "accept", Qt::QueuedConnection);
                    return true;
                }});
                ok(dialog);
                EXPECT_EQ(driver.Done(), 1u);
                break;
            }
        }
        return m_messages;
    }

    // A source of the tool's kind that cannot be read, in folder.
    static std::string MakeUnreadable(Tool tool, Unreadable kind, const std::string& folder)
    {
        const std::string path =
            folder + (tool == Tool::DevelopRaw ? "/picture.nef" : "/picture.jpg");
        switch (kind) {
            case Unreadable::Folder:
                fs::create_directories(path);
                break;
            case Unreadable::Fifo:
                EXPECT_EQ(::mkfifo(path.c_str(), 0644), 0) << std::strerror(errno);
                break;
            case Unreadable::NoReadRights:
                fs::copy_file(FixturePath(SourceFixture(tool)), path);
                EXPECT_EQ(::chmod(path.c_str(), 0), 0);
                break;
        }
        return path;
    }

    // Every tool given a source that cannot be read: the message names it with the system's
    // cause, and the output folder stays empty.
    void UnreadableSourcesAreNamedWithTheirCause(const std::vector<Unreadable>& kinds)
    {
        for (const Unreadable kind : kinds) {
            for (const Tool tool : kTools) {
                SCOPED_TRACE(std::string(ToolName(tool)) + ", case " + std::to_string(int(kind)));
                const std::string folder = TempFolder("hostile-source");
                const std::string out = folder + "/out";
                fs::create_directories(out);
                const std::string source = MakeUnreadable(tool, kind, folder);
                const std::string name = GetFileName(source);
                const std::string line =
                    kind == Unreadable::Fifo
                        ? FormatResString(IDS_BATCH_FAILED_NOT_A_FILE, name)
                        : FormatResString(
                              IDS_BATCH_FAILED_NOT_READ, name,
                              std::strerror(kind == Unreadable::Folder ? EISDIR : EACCES));
                const std::vector<std::string> told = Run(tool, source, out);
                ASSERT_FALSE(told.empty());
                // The raw dialog's preview says it first, in the same words.
                if (tool == Tool::DevelopRaw) {
                    EXPECT_EQ(told.front(), line);
                }
                EXPECT_EQ(told.back(), FormatResString(IDS_BATCH_NONE_WRITTEN, line));
                for (const std::string& text : told)
                    EXPECT_EQ(text.find(FormatResString(IDS_BATCH_FAILED_UNREADABLE, name)),
                              std::string::npos)
                        << text;
                EXPECT_TRUE(Listing(out).empty()) << testing::PrintToString(Listing(out));
            }
        }
    }

    // Every tool writing into a folder that takes nothing (read-only, or on a full disk): the
    // message names the source, the output and the system's cause (any of causes), and the
    // folder holds what it held before.
    void UnwritableOutputsAreNamedWithTheirCause(const std::string& out,
                                                 const std::vector<int>& causes)
    {
        const std::vector<std::string> before = Listing(out);
        for (const Tool tool : kTools) {
            SCOPED_TRACE(ToolName(tool));
            const std::string folder = TempFolder("hostile-output");
            const std::string source = CopyFixture(SourceFixture(tool), folder);
            ASSERT_FALSE(source.empty());
            const std::vector<std::string> told = Run(tool, source, out);
            ASSERT_FALSE(told.empty());
            bool named = false;
            for (const int cause : causes)
                named = named ||
                        told.back() == FormatResString(IDS_BATCH_NONE_WRITTEN,
                                                       FormatResString(IDS_BATCH_FAILED_WRITE,
                                                                       GetFileName(source),
                                                                       out + "/" + OutputName(tool),
                                                                       std::strerror(cause)));
            EXPECT_TRUE(named) << told.back();
            EXPECT_EQ(Listing(out), before);
        }
    }

    // Every tool whose output name is taken by a read-only file, with Yes to the question
    // before replacing: the file is named as read-only and stays as it was, mode included.
    void ReadOnlyOutputFilesAreNamedAndKept()
    {
        ScopedMessageBoxResponder yes([this](const MessageBoxRequest& request) {
            m_messages.push_back(request.text);
            return MessageBoxResponse{IDYES, false};
        });
        for (const Tool tool : kTools) {
            SCOPED_TRACE(ToolName(tool));
            const std::string folder = TempFolder("hostile-read-only-file");
            const std::string source = CopyFixture(SourceFixture(tool), folder);
            ASSERT_FALSE(source.empty());
            const std::string out = folder + "/out";
            fs::create_directories(out);
            const std::string taken = out + "/" + OutputName(tool);
            std::ofstream(taken) << "the user's own file";
            ASSERT_EQ(::chmod(taken.c_str(), 0444), 0);
            const std::vector<std::string> told = Run(tool, source, out);
            ASSERT_FALSE(told.empty());
            EXPECT_EQ(told.back(), FormatResString(IDS_BATCH_NONE_WRITTEN,
                                                   FormatResString(IDS_BATCH_FAILED_READ_ONLY,
                                                                   GetFileName(source), taken)));
            EXPECT_EQ(testsupport::ReadWholeFile(taken), "the user's own file");
            struct stat status = {};
            ASSERT_EQ(::stat(taken.c_str(), &status), 0);
            EXPECT_EQ(status.st_mode & 07777, 0444u);
            EXPECT_EQ(Listing(out), std::vector<std::string>{OutputName(tool)});
        }
    }
};

TEST_F(BatchHostileWorldTest, AFolderOrAFifoUnderAPicturesNameIsNamedAsNotReadByEveryTool)
{
    UnreadableSourcesAreNamedWithTheirCause({Unreadable::Folder, Unreadable::Fifo});
}

// Run by the test below as a user who is not the administrator, whose missing read rights the
// file system enforces.
TEST_F(BatchHostileWorldTest, DISABLED_AFileWithoutReadRightsIsNamedWithTheCause)
{
    ASSERT_NE(::geteuid(), 0u);
    UnreadableSourcesAreNamedWithTheirCause({Unreadable::NoReadRights});
}

TEST_F(BatchHostileWorldTest, AFileWithoutReadRightsIsNamedWithTheCauseByEveryTool)
{
    if (::geteuid() != 0) {
        UnreadableSourcesAreNamedWithTheirCause({Unreadable::NoReadRights});
        return;
    }
    REQUIRE_TOOL("setpriv");
    EXPECT_TRUE(PassesAsAnotherUser(
        "BatchHostileWorldTest.DISABLED_AFileWithoutReadRightsIsNamedWithTheCause", 600000));
}

TEST_F(BatchHostileWorldTest, AReadOnlyOutputFolderIsNamedWithTheCauseAndStaysEmpty)
{
    const std::string out = TempFolder("hostile-read-only") + "/out";
    const testsupport::ReadOnlyFolder readOnly(out);
    ASSERT_TRUE(readOnly.Holds());
    // Marked immutable the folder refuses with EPERM, without write rights with EACCES.
    UnwritableOutputsAreNamedWithTheirCause(out, {EPERM, EACCES});
}

TEST_F(BatchHostileWorldTest, AReadOnlyFileAtTheOutputNameIsNamedAndKeptByEveryTool)
{
    ReadOnlyOutputFilesAreNamedAndKept();
}

// Run by the test below on a file system of 1 MB, filled to the last byte.
TEST_F(BatchHostileWorldTest, DISABLED_AFullDiskIsNamedWithTheCause)
{
    const char* small = std::getenv("LUMBRA_TEST_SMALL_DISK");
    ASSERT_NE(small, nullptr);
    const std::string out = std::string(small) + "/out";
    fs::create_directories(out);
    FillDisk(small);
    UnwritableOutputsAreNamedWithTheirCause(out, {ENOSPC});
}

TEST_F(BatchHostileWorldTest, AFullDiskIsNamedWithTheCauseByEveryToolAndLeftAsItWas)
{
    REQUIRE_TOOL("unshare");
    EXPECT_TRUE(testsupport::PassesOnASmallDisk(
        "BatchHostileWorldTest.DISABLED_AFullDiskIsNamedWithTheCause", 600000));
}

}  // namespace
