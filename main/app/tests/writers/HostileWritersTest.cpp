// Every writer of a file the user sees, in every hostile place a user's file can be in: a full
// disk, a read-only folder, a read-only file, another user's file in a folder shared by a group,
// a symbolic link at the target, a dangling link and a second name (hard link). One table: a
// writer is a row of a few lines (how its input is made, how it runs, what it writes, whether
// it changes the user's file in place or makes a new output), a place is a column, and one body
// checks each pair: the user is told with the file and the cause (or the write succeeds),
// nothing partial is left under the final name nor a temporary beside it, and the user's file
// is byte-identical or changed with its owner, group, mode and names kept.
//
// Each writer runs through the narrowest entry point that is still what the user triggers: the
// command itself where a window is cheap to drive (the browser's and the viewer's Turn), else
// the engine call the command's handler makes, with the message that handler forms from the
// engine's answer (named in the row).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QTimer>
#include <QAbstractButton>
#include <QWizard>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "framework/FileUtils.h"
#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/TiffTags.h"
#include "main/app/AppCommands.h"
#include "main/app/SettingsFailureReport.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/browser/ui/tests/BrowserMenuDriver.h"
#include "main/core/SettingsArchive.h"
#include "main/core/ui/MessageBox.h"
#include "main/download/FileTransferer.h"
#include "main/download/ui/DownloadPrompts.h"
#include "main/editing/RawDevelop.h"
#include "main/editing/BatchProcessor.h"
#include "main/media/DiscBurning.h"
#include "main/media/DiscModule.h"
#include "main/media/MovieBuildProcedure.h"
#include "main/media/VideoOptions.h"
#include "main/media/ShowBuilder.h"
#include "main/printing/ContactSheet.h"
#include "main/printing/ContactSheetFiles.h"
#include "main/printing/ui/PrintWizard.h"
#include "main/printing/ui/tests/PrintTestSupport.h"
#include "main/publishing/WebGalleryGenerator.h"
#include "main/publishing/WebGallerySettings.h"
#include "testsupport/ChooseFile.h"
#include "testsupport/ModalDialogDriver.h"
#include "main/editing/EnhanceSave.h"
#include "main/catalogue/AlbumStore.h"
#include "main/catalogue/CatalogueAccess.h"
#include "main/catalogue/ThumbnailDatabase.h"
#include "imaging/image/QvImageQt.h"
#include "imaging/image/QvImage.h"
#include "main/metadata/exif/ExifFile.h"
#include "main/metadata/iptc/IptcData.h"
#include "main/metadata/iptc/IptcFields.h"
#include "main/metadata/ui/ShootingDateChange.h"
#include "main/metadata/ui/WriteQuestions.h"
#include "main/viewer/ui/ImageViewer.h"
#include "platform/AtomicFile.h"
#include "platform/Registry.h"
#include "resources/CommandIds.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/ExifDateSegment.h"
#include "testsupport/FixturePaths.h"
#include "testsupport/Fixtures.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ReadOnlyFolder.h"
#include "testsupport/SmallDisk.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/UserInput.h"

namespace fs = std::filesystem;

namespace {

using testsupport::SpinUntil;

// --- the rows: writers ---

// An in-place change rewrites a file the user has (a picture turned, its comment edited, the
// settings); a new output makes a file of its own at a name the user chose or the writer
// derives.
enum class Change
{
    InPlace,
    NewOutput
};

// Where one run of a writer works.
struct Job
{
    // The final name the writer writes: the user's file for an in-place change, else the
    // output's name.
    std::string target;
    // A folder of the row's own, outside the hostile place, for the writer's sources.
    std::string inputs;
};

// What the run left to be told: whether the file was written, and every message the user
// read meanwhile (questions included), one after the other.
struct Outcome
{
    bool written = false;
    std::string told;
    // False when the command is not offered for the file at all (the browser lists no dangling
    // link): nothing may change then, and there is nothing to tell.
    bool offered = true;
    // The user was asked whether a read-only file may be changed and said No: that answer is
    // the user's, and nothing more needs telling.
    bool declined = false;
};

struct Writer
{
    const char* name;
    Change change;
    // The target's path below the place's root; its folder is the hostile place.
    const char* target;
    // Makes what the writer works on: the user's file at the target for an in-place change
    // (path = the target), the sources in job.inputs for a new output (path = job.inputs).
    std::function<void(const std::string& path)> make;
    // Runs the writer as the user's command does.
    std::function<Outcome(const Job& job)> run;
    // The mode every file of this writer has by design (the settings are private to their
    // owner), 0 when a changed file keeps its own.
    unsigned designMode = 0;
    // The writer makes many files in the target's folder (a gallery): its message names the
    // one that failed, which may be another than the target.
    bool manyFiles = false;
    // The file is the user's alone by design (the catalogue): a change may take the group's
    // and others' rights away, and keeps the owner's.
    bool mayBecomePrivate = false;
};

// --- the columns: hostile places ---

enum class Place
{
    FullDisk,
    ReadOnlyFolder,
    ReadOnlyFile,
    OtherUsersFile,
    SymbolicLink,
    DanglingLink,
    HardLink,
};

const char* PlaceName(Place place)
{
    switch (place) {
        case Place::FullDisk:
            return "FullDisk";
        case Place::ReadOnlyFolder:
            return "ReadOnlyFolder";
        case Place::ReadOnlyFile:
            return "ReadOnlyFile";
        case Place::OtherUsersFile:
            return "OtherUsersFile";
        case Place::SymbolicLink:
            return "SymbolicLink";
        case Place::DanglingLink:
            return "DanglingLink";
        case Place::HardLink:
            return "HardLink";
    }
    return "?";
}

// The users of the group-shared folder: the file's owner and the writer, both members of the
// group, neither root. Numbers no system account uses.
constexpr uid_t kOwnerUid = 47101;
constexpr uid_t kWriterUid = 47102;
constexpr gid_t kWriterGid = 47102;
constexpr gid_t kSharedGid = 47100;

// Set in the child process that runs one row as the writer (the shared folder's path).
constexpr const char* kAsGroupMemberEnv = "LUMBRA_TEST_AS_GROUP_MEMBER";

// --- helpers of the rows ---

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A small JPEG with an EXIF block of a real camera.
void CameraJpeg(const std::string& path)
{
    fs::copy_file(testsupport::FixturePath("Canon.jpg"), path,
                  fs::copy_options::overwrite_existing);
    fs::permissions(path, fs::perms(0644));
}

// A small JPEG whose sides are whole blocks, turned losslessly.
void PlainJpeg(const std::string& path)
{
    QImage picture(32, 16, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 7, y * 11, (x + y) * 3));
    ASSERT_TRUE(picture.save(QString::fromStdString(path), "JPG", 90));
}

// Every message box answered: the question whether a read-only file may be changed with No
// (the user keeps the file as it is), every other one with Yes (go on, replace); each text is
// kept.
class Listener
{
public:
    Listener()
        : m_responder([this](const MessageBoxRequest& request) {
              m_told += request.text + "\n";
              const bool readOnlyQuestion =
                  request.text == LoadResString(IDS_CONFIRM_CLEAR_READ_ONLY);
              m_declined = m_declined || readOnlyQuestion;
              return MessageBoxResponse{readOnlyQuestion ? IDNO : IDYES, false};
          })
    {
    }
    const std::string& Told() const { return m_told; }
    bool Declined() const { return m_declined; }
    void Tell(const std::string& text) { m_told += text + "\n"; }

private:
    std::string m_told;
    bool m_declined = false;
    ScopedMessageBoxResponder m_responder;
};

// The line a metadata window shows for a write that failed: the file and why.
std::string MetadataFailure(uint32_t textId, const std::string& path, int error)
{
    std::string text = LoadResString(textId);
    if (const size_t mark = text.find("%s"); mark != std::string::npos)
        text.replace(mark, 2, path + "\n\n" + WriteFailureReason(error));
    return text;
}

// --- the writers ---

std::vector<Writer> Writers()
{
    std::vector<Writer> rows;

    // The settings: the hive file a preference change rewrites (any setting the windows write
    // through the application); a failure is told once by the settings failure report.
    rows.push_back({"SettingsHive", Change::InPlace, "config/dravelux/registry/HKCU.reg",
                    [](const std::string& path) {
                        WriteBytes(path,
                                   "Windows Registry Editor Version 5.00\r\n\r\n"
                                   "[HKEY_CURRENT_USER\\Software\\dravelux.\\lumbra\\Hostile]\r\n"
                                   "\"Tag\"=\"before\"\r\n\r\n");
                    },
                    [](const Job& job) {
                        Outcome outcome;
                        Listener listener;
                        const std::string config =
                            fs::path(job.target).parent_path().parent_path().parent_path();
                        testsupport::ScopedEnv home("XDG_CONFIG_HOME", config.c_str());
                        platform::ResetRegistryCache();
                        InstallSettingsFailureReport();
                        CqvApp::Current()->WriteProfileStdString("Hostile", "Tag", "after");
                        outcome.written =
                            ReadBytes(job.target).find("\"Tag\"=\"after\"") != std::string::npos;
                        // The report comes on the window's thread once it is free.
                        QCoreApplication::processEvents();
                        QCoreApplication::processEvents();
                        platform::SetRegWriteFailureHandler(nullptr);
                        platform::ResetRegistryCache();
                        outcome.told = listener.Told();
                        return outcome;
                    },
                    0600});

    // Edit Comments: the comment dialog writes the user comment into the EXIF block.
    rows.push_back(
        {"Comments", Change::InPlace, "pictures/commented.jpg", CameraJpeg, [](const Job& job) {
             Outcome outcome;
             CExifFile exif;
             if (!exif.Load(job.target)) {
                 outcome.told = MetadataFailure(IDS_COMMENT_WRITE_FAILED_NAMED, job.target, errno);
                 return outcome;
             }
             exif.SetUserComment("Harbour at dusk");
             outcome.written = exif.Save();
             if (!outcome.written)
                 outcome.told =
                     MetadataFailure(IDS_COMMENT_WRITE_FAILED_NAMED, job.target, exif.SaveError());
             return outcome;
         }});

    // Shooting Data: the EXIF view writes an edited tag (the artist) into the block.
    rows.push_back(
        {"ShootingData", Change::InPlace, "pictures/exif.jpg", CameraJpeg, [](const Job& job) {
             Outcome outcome;
             CExifFile exif;
             if (!exif.Load(job.target)) {
                 outcome.told = MetadataFailure(IDS_EXIF_WRITE_FAILED_NAMED, job.target, errno);
                 return outcome;
             }
             exif.SetTextTag(EXIF_IFD0, tifftags::kTagArtist, "Someone Else");
             outcome.written = exif.Save();
             if (!outcome.written)
                 outcome.told =
                     MetadataFailure(IDS_EXIF_WRITE_FAILED_NAMED, job.target, exif.SaveError());
             return outcome;
         }});

    // IPTC Information: the sheet writes the caption into the picture.
    rows.push_back({"Iptc", Change::InPlace, "pictures/iptc.jpg", CameraJpeg, [](const Job& job) {
                        Outcome outcome;
                        CIptcData iptc;
                        (void)iptc.Load(job.target);
                        iptc.SetText(kIptcCaption, "Harbour at dusk");
                        outcome.written = iptc.SaveTo(job.target);
                        if (!outcome.written)
                            outcome.told = FormatResString(
                                IDS_IPTC_WRITE_FAILED,
                                job.target + "\n\n" + WriteFailureReason(iptc.SaveError()));
                        return outcome;
                    }});

    // Change Shooting Date: the changer's job shifts the EXIF dates of each picture; the
    // dialog names every picture it could not change.
    rows.push_back(
        {"DateChange", Change::InPlace, "pictures/dated.jpg", CameraJpeg, [](const Job& job) {
             Outcome outcome;
             DateChangeOptions options;
             ExifDateTime reference;
             reference.year = 2004;
             reference.month = reference.day = 1;
             reference.valid = true;
             ExifDateTime later = reference;
             later.year = 2005;
             const CShootingDateChange change(options, reference, later);
             const DateChangeFileResult result = change.ChangeFile(job.target);
             // The dates written but not the file times: told as such.
             outcome.written = result.outcome == DateChangeFileResult::Changed ||
                               result.outcome == DateChangeFileResult::TimesFailed;
             // The window's line: the picture, and why where its EXIF could not be written.
             if (result.outcome == DateChangeFileResult::Skipped && result.error == 0)
                 outcome.told = FormatResString(IDS_DATE_CHANGE_FAILED, GetFileName(job.target));
             if (result.outcome == DateChangeFileResult::ExifFailed ||
                 (result.outcome == DateChangeFileResult::Skipped && result.error != 0))
                 outcome.told =
                     FormatResString(IDS_DATE_CHANGE_FAILED, GetFileName(job.target) + ": " +
                                                                 WriteFailureReason(result.error));
             if (result.outcome == DateChangeFileResult::TimesFailed)
                 outcome.told =
                     FormatResString(IDS_DATE_CHANGE_TIMES_FAILED, GetFileName(job.target));
             return outcome;
         }});

    // Turn Right in the browser's Edit menu on the selected picture.
    rows.push_back(
        {"TurnInBrowser", Change::InPlace, "pictures/turned.jpg", PlainJpeg, [](const Job& job) {
             Outcome outcome;
             Listener listener;
             const std::string folder = fs::path(job.target).parent_path().string();
             CqvApp::Current()->WriteProfileStdString("Image Browser", "Thumbnail Database",
                                                      job.inputs + "/lumbra.db");
             CImageBrowser* browser = browsertest::ShownBrowser();
             if (!browser) return outcome;
             browser->BrowseFolder(folder + "/", false, job.target);
             if (SpinUntil([&] { return browser->GetFirstSelectedFile() == job.target; })) {
                 const std::string before = ReadBytes(job.target);
                 if (browsertest::ClickMenuItem(*browser, ID_ROTATE_CW))
                     (void)SpinUntil([&] { return !browser->ToolCommands().Job().IsRunning(); });
                 QCoreApplication::processEvents();
                 outcome.written =
                     ReadBytes(job.target) != before && !ReadBytes(job.target).empty();
             } else {
                 outcome.offered = false;
             }
             CloseImageBrowser();
             outcome.told = listener.Told();
             outcome.declined = listener.Declined();
             return outcome;
         }});

    // Turn Right (the R key) in the viewer showing the picture.
    rows.push_back(
        {"TurnInViewer", Change::InPlace, "pictures/viewed.jpg", PlainJpeg, [](const Job& job) {
             Outcome outcome;
             Listener listener;
             const std::string before = ReadBytes(job.target);
             QTimer::singleShot(0, [&] {
                 CImageViewer* viewer = GetImageViewer();
                 if (!viewer) return;
                 QApplication::setActiveWindow(viewer);
                 QTest::keyClick(viewer, Qt::Key_R);
                 viewer->RunCommand(ID_CLOSE);
             });
             ShowImageViewer(nullptr, {job.target}, false, false, job.target);
             CloseImageViewer();
             outcome.written = ReadBytes(job.target) != before && !ReadBytes(job.target).empty();
             outcome.told = listener.Told();
             return outcome;
         }});

    // Develop Raw: the dialog's conversion develops the raw file into the chosen folder and
    // names the files it could not write with their causes.
    rows.push_back({"DevelopRaw", Change::NewOutput, "developed/Nikon.jpg",
                    [](const std::string& inputs) {
                        fs::copy_file(testsupport::FixturePath("Nikon.nef"), inputs + "/Nikon.nef");
                    },
                    [](const Job& job) {
                        struct Quiet : IRawConversionProgress
                        {
                            void SetFile(const std::string&) override {}
                            void Step() override {}
                            bool KeepAlive() override { return false; }
                        } progress;
                        RawConvertSettings settings;
                        settings.format = "JPEG";
                        CRawDeveloper developer;
                        const RawConversionResult result =
                            ConvertRawFiles(developer, settings, {job.inputs + "/Nikon.nef"},
                                            fs::path(job.target).parent_path().string() + "/",
                                            kRawTurnNone, 90, progress);
                        Outcome outcome;
                        outcome.written = result.written == std::vector<std::string>{job.target};
                        for (const BatchFailure& failure : result.failures)
                            outcome.told += BatchFailureText(failure) + "\n";
                        return outcome;
                    }});

    // Export Settings: the archive of the settings and the album list, written by the
    // export's job; its failure reason is what the export's message tells.
    rows.push_back({"SettingsExport", Change::NewOutput, "exports/settings.zip",
                    [](const std::string& inputs) { WriteBytes(inputs + "/albums.dat", "albums"); },
                    [](const Job& job) {
                        SettingsArchivePlaces places;
                        places.dataFolder = job.inputs + "/";
                        places.albums = job.inputs + "/albums.dat";
                        places.history = job.inputs + "/history.dat";
                        places.catalogue = job.inputs + "/lumbra.db";
                        CqvApp::Current()->WriteProfileStdString("Hostile", "Tag", "export");
                        std::string error;
                        Outcome outcome;
                        outcome.written =
                            ExportSettingsArchive(job.target, SettingsArchiveChoice{}, places,
                                                  SettingsArchiveJob{},
                                                  &error) == SettingsArchiveResult::Done;
                        if (!outcome.written)
                            outcome.told = LoadResString(IDS_SETTINGS_EXPORT_FAILED) + "\n" + error;
                        return outcome;
                    }});

    // Convert (and with it Resize and Borders, which share the batch run and its output): the
    // tool's run writes the source as a JPEG into the chosen folder and names each source it
    // wrote nothing from with the cause at the end.
    rows.push_back(
        {"BatchConvert", Change::NewOutput, "converted/source.jpg",
         [](const std::string& inputs) { PlainJpeg(inputs + "/source.png"); },
         [](const Job& job) {
             struct Prompts : CUnattendedBatchRunPrompts
             {
                 std::string told;
                 void ShowError(uint32_t id) override { told += LoadResString(id) + "\n"; }
                 void ReportFailures(const std::vector<BatchFailure>& failures, bool) override
                 {
                     for (const BatchFailure& failure : failures)
                         told += BatchFailureText(failure) + "\n";
                 }
             } prompts;
             BatchOutputOptions options = BatchOutputOptions::Defaults(BatchTool::Convert);
             options.outputToOtherDir = true;
             options.outputDir = fs::path(job.target).parent_path().string() + "/";
             options.SelectFormat(BATCH_FORMAT_JPEG);
             CBatchProcessor run(BatchTool::Convert, options, prompts);
             const BatchRunResult result = run.Run({job.inputs + "/source.png"});
             Outcome outcome;
             outcome.written = result == BatchRunResult::Completed &&
                               run.Written() == std::vector<std::string>{job.target};
             outcome.told = prompts.told;
             return outcome;
         }});

    // The enhance editor's OK: the edited picture saved over the picture it was opened from
    // (Avoid Overwrite off), with a failure reported by the editor's message.
    rows.push_back(
        {"EditorSave", Change::InPlace, "pictures/enhanced.jpg", PlainJpeg, [](const Job& job) {
             struct Prompts : IEnhanceSavePrompts
             {
                 std::string told;
                 void NotifyAvoidOverwrite() override {}
                 // The proposal taken, with the extension the dialog forces.
                 int ChooseFileAndSave(const CqvImage&, int, std::string& path, bool,
                                       bool& writeFailed) override
                 {
                     if (GetFileExtLower(path) != ".jpg") path += ".jpg";
                     writeFailed = false;
                     return QV_FILE_JPEG;
                 }
                 bool AskLosslessSave() override { return false; }
                 int AskJpegQuality() override { return 85; }
                 void ReportSaveFailed(const std::string& path, int error) override
                 {
                     told += EnhanceSaveFailedText(path, error) + "\n";
                 }
             } prompts;
             Outcome outcome;
             // The edit: the picture's colours inverted. A picture that cannot be opened is
             // refused by the editor before it shows.
             QImage edited(QString::fromStdString(job.target));
             if (edited.isNull()) {
                 outcome.told = EnhanceCannotOpenText(job.target);
                 return outcome;
             }
             edited.invertPixels();
             const std::unique_ptr<CqvImage> working = Color8FromQImage(edited);
             EnhanceSaveInput input;
             input.sourcePath = job.target;
             input.sourceFormat = QV_FILE_JPEG;
             input.working = working.get();
             input.avoidOverwrite = false;
             std::string saved;
             outcome.written =
                 SaveEnhancedPicture(input, prompts, saved) == EnhanceSaveOutcome::Saved;
             outcome.told = prompts.told;
             return outcome;
         }});

    // The album list: the browser saves the whole store after a change and tells once when
    // it cannot.
    rows.push_back({"AlbumList", Change::InPlace, "data/albums.dat",
                    [](const std::string& path) {
                        CAlbumStore albums;
                        ASSERT_TRUE(albums.Add({AlbumImage{"/pictures/a.jpg"}}, "Holiday"));
                        ASSERT_TRUE(albums.Save(path));
                    },
                    [](const Job& job) {
                        CAlbumStore albums;
                        (void)albums.Load(job.target);
                        (void)albums.Add({AlbumImage{"/pictures/b.jpg"}}, "Harbour");
                        Outcome outcome;
                        int error = 0;
                        outcome.written = albums.Save(job.target, &error);
                        if (!outcome.written)
                            outcome.told = FormatResString(IDS_ALBUM_SAVE_FAILED, job.target,
                                                           std::strerror(error));
                        return outcome;
                    }});

    // Contact Sheet to files: the sheet's pages written into the chosen folder by the
    // dialog's job; the job's error (the file and why) is what the dialog shows.
    rows.push_back({"ContactSheet", Change::NewOutput, "sheets/_index001.jpg",
                    [](const std::string& inputs) { PlainJpeg(inputs + "/a.jpg"); },
                    [](const Job& job) {
                        ContactSheetOutput output;
                        output.folder = fs::path(job.target).parent_path().string() + "/";
                        CContactSheetFileWriter writer(output, {});
                        ContactSheetJob sheet;
                        sheet.paths = {job.inputs + "/a.jpg"};
                        sheet.folder = job.inputs + "/";
                        sheet.pageWidth = 200;
                        sheet.pageHeight = 300;
                        sheet.columns = sheet.rows = 1;
                        Outcome outcome;
                        (void)CContactSheetOptions().RenderPages(sheet, writer);
                        outcome.written = writer.Error().empty() &&
                                          writer.Written() == std::vector<std::string>{job.target};
                        outcome.told = writer.Error();
                        return outcome;
                    }});

    // Print to a PDF file: File > Print's wizard on a picture, its PDF destination, Finish,
    // the file typed into the save dialog, Yes to replacing a file there (the print tests'
    // own run of it); the wizard tells a failed write, naming the file.
    rows.push_back({"PrintToPdf", Change::NewOutput, "printed/print.pdf",
                    [](const std::string& inputs) { PlainJpeg(inputs + "/a.jpg"); },
                    [](const Job& job) {
                        // No print server: the lookup is refused at once.
                        testsupport::ScopedEnv cups("CUPS_SERVER", "127.0.0.1:1");
                        const printtest::PdfPrintRun run =
                            printtest::PrintToPdfFile(job.target, {job.inputs + "/a.jpg"});
                        Outcome outcome;
                        outcome.written = run.result == QDialog::Accepted &&
                                          ReadBytes(job.target).rfind("%PDF", 0) == 0;
                        for (const std::string& message : run.messages)
                            outcome.told += message + "\n";
                        return outcome;
                    }});

    // Web Gallery: the gallery written into the chosen folder by the gallery's job, existing
    // files replaced when asked (Yes); its error (the file and why) is what the run shows.
    rows.push_back({"WebGallery", Change::NewOutput, "gallery/index.html",
                    [](const std::string& inputs) { PlainJpeg(inputs + "/a.jpg"); },
                    [](const Job& job) {
                        struct Prompts : CUnattendedGalleryPrompts
                        {
                            GalleryOverwriteAnswer ConfirmOverwrite(const std::string&) override
                            {
                                return GalleryOverwriteAnswer::YesToAll;
                            }
                        } prompts;
                        WebGallerySettings settings;
                        settings.targetFolder = fs::path(job.target).parent_path().string() + "/";
                        CWebGalleryGenerator generator(settings, {job.inputs + "/a.jpg"}, prompts);
                        Outcome outcome;
                        outcome.written = generator.Generate(true, true, true, true) &&
                                          generator.StartPagePath() == job.target;
                        outcome.told = generator.Error();
                        if (outcome.told.empty() && !outcome.written)
                            outcome.told = "start page " + generator.StartPagePath();
                        return outcome;
                    },
                    0, true});

    // Build Show: the show program with its picture, written by the show dialog's build; the
    // build's error (naming the cause) is what the dialog shows.
    rows.push_back({"Show", Change::NewOutput, "shows/Holiday.exe",
                    [](const std::string& inputs) { PlainJpeg(inputs + "/a.jpg"); },
                    [](const Job& job) {
                        ShowBuildRequest request;
                        request.output = job.target;
                        request.testRun = true;
                        request.prepared.push_back(PrepareShowPicture(
                            job.inputs + "/a.jpg", request.options, request.screen));
                        const ShowBuildResult result = BuildShowFile(request);
                        Outcome outcome;
                        outcome.written = result.built;
                        if (!result.built)
                            outcome.told = FormatResString(IDS_SHOW_BUILD_FAILED, result.error);
                        return outcome;
                    }});

    // The catalogue: a thumbnail stored as the browser stores one, in the catalogue file the
    // user's settings name; a failed write is told once by the catalogue's message.
    const auto storeThumbnail = [](const std::string& catalogue, const std::string& picture) {
        SetCachingThumbnails(true, false);
        (void)OpenCatalogue(nullptr, nullptr, catalogue);
        const std::string thumbnail = ReadBytes(testsupport::FixturePath("Canon.jpg"));
        const bool stored = GetCatalogue().AddFileData(
            picture, 100, reinterpret_cast<const uint8_t*>(thumbnail.data()), thumbnail.size(),
            nullptr);
        CloseCatalogue();
        return stored;
    };
    rows.push_back({"Catalogue", Change::InPlace, "data/lumbra.db",
                    [storeThumbnail](const std::string& path) {
                        CqvApp app;
                        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
                        ASSERT_TRUE(storeThumbnail(path, "/pictures/a.jpg"));
                    },
                    [storeThumbnail](const Job& job) {
                        Listener listener;
                        Outcome outcome;
                        outcome.written = storeThumbnail(job.target, "/pictures/b.jpg");
                        // The message comes on the window's thread.
                        QCoreApplication::processEvents();
                        outcome.told = listener.Told();
                        return outcome;
                    },
                    0, false, true});

    // Burn to an image file: the burn window's job writes the pictures to the image file drive
    // ("stdio:" and the file); a disc image already there is blanked first and a file of the
    // same name on it replaced when asked (Yes). The job's error is what the window shows.
    rows.push_back({"BurnImage", Change::NewOutput, "discs/holiday.iso",
                    [](const std::string& inputs) { PlainJpeg(inputs + "/a.jpg"); },
                    [](const Job& job) {
                        struct DiscListener final : discmodule::Listener
                        {
                            void Phase(int) override {}
                            void Percent(int) override {}
                            void WaitingForDisc(bool) override {}
                            bool Stopped() override { return false; }
                            bool AskEraseFirst() override { return true; }
                            int AskReplace(const char*) override
                            {
                                return discmodule::kReplaceFile;
                            }
                        } drive;
                        disc::BurnRequest request;
                        request.driveAddress = "stdio:" + job.target;
                        request.files = {job.inputs + "/a.jpg"};
                        request.label = "Holiday";
                        std::string error;
                        const int result = disc::Burn(request, drive, error);
                        Outcome outcome;
                        outcome.written = result == discmodule::kResultDone;
                        if (!outcome.written)
                            outcome.told = error.empty() ? LoadResString(IDS_BURN_FAILED)
                                                         : FormatResString(IDS_BURN_FAILED_REASON,
                                                                           error.c_str());
                        return outcome;
                    }});

    // Make Movie: the build the movie dialog runs once its output is chosen, at the dialog's
    // default (an AVI of uncompressed pictures), kept short: two tiny pictures half a second
    // each, no sound, no transitions. A failure is told by the dialog's message with the
    // build's reason.
    rows.push_back({"Movie", Change::NewOutput, "movies/Holiday.avi",
                    [](const std::string& inputs) {
                        PlainJpeg(inputs + "/a.jpg");
                        PlainJpeg(inputs + "/b.jpg");
                    },
                    [](const Job& job) {
                        struct Quiet final : IMovieBuildReport
                        {
                            void BuildPosition(int) override {}
                            void RenderingBegins() override {}
                            void ConversionBegins() override {}
                            void ConvertPosition(int) override {}
                            void SecondPass() override {}
                            void DisableCancel() override {}
                            bool IsCancelled() override { return false; }
                        } report;
                        MovieBuildPlan plan;
                        plan.fileType = videooptions::kAvi;
                        plan.files = {job.inputs + "/a.jpg", job.inputs + "/b.jpg"};
                        plan.output = job.target;
                        plan.width = 32;
                        plan.height = videooptions::kMinHeight;
                        plan.pictureDuration = 0.5;
                        plan.useTransitions = false;
                        plan.soundMode = 0;
                        std::string error;
                        std::vector<std::string> leftOut;
                        const MovieBuildResult result = RunMovieBuild(plan, report, error, leftOut);
                        Outcome outcome;
                        outcome.written = result == MovieBuildResult::kDone &&
                                          ReadBytes(job.target).rfind("RIFF", 0) == 0;
                        if (result == MovieBuildResult::kFailed) {
                            outcome.told = LoadResString(IDS_VIDEO_BUILD_FAILED);
                            if (!error.empty())
                                outcome.told += FormatResString(IDS_MEDIA_FAILED_CAUSE, error);
                        }
                        return outcome;
                    }});

    // Download: the download window's job takes the card's picture into the folder of its
    // shooting day (a folder mask of dated folders). It asks before it replaces a file there
    // (the row answers as the table's Listener does: No for a read-only file, Yes otherwise),
    // and the window's prompts tell a file it could not take, with the cause.
    rows.push_back(
        {"Download", Change::NewOutput, "downloads/2024-05-01/IMG_0001.JPG",
         [](const std::string& inputs) {
             QImage picture(32, 16, QImage::Format_RGB32);
             picture.fill(Qt::darkCyan);
             const std::string plain = inputs + "/plain.jpg";
             ASSERT_TRUE(picture.save(QString::fromStdString(plain), "JPG", 90));
             const std::string jpeg = ReadBytes(plain);
             fs::remove(plain);
             fs::create_directories(inputs + "/card/DCIM/100TEST");
             WriteBytes(inputs + "/card/DCIM/100TEST/IMG_0001.JPG",
                        jpeg.substr(0, 2) + testsupport::ExifDateSegment("2024:05:01 10:00:00") +
                            jpeg.substr(2));
         },
         [](const Job& job) {
             Listener listener;
             struct Prompts final : CDownloadPrompts
             {
                 explicit Prompts(Listener& heard) : listener(heard) {}
                 OverwriteAnswer AskOverwrite(const std::string& destination,
                                              bool readOnly) override
                 {
                     listener.Tell("replace " + destination + (readOnly ? " (read-only)?" : "?"));
                     declined = declined || readOnly;
                     return readOnly ? OverwriteAnswer::Skip : OverwriteAnswer::Overwrite;
                 }
                 Listener& listener;
                 bool declined = false;
             } prompts(listener);
             const std::string card = job.inputs + "/card";
             const std::string days = fs::path(job.target).parent_path().parent_path().string();
             CqvApp& app = *CqvApp::Current();
             app.WriteProfileInt("Camera", "Type", CameraMassStorage);
             app.WriteProfileString("Transfer", "Source", card);
             app.WriteProfileString("Transfer", "Destination", days);
             app.WriteProfileBool("Mask and Renaming", "Use Mask", true);
             app.WriteProfileString("Mask and Renaming", "Mask", days + "/%Y-%m-%d");
             app.WriteProfileInt("Mask and Renaming", "Date Initialization", 2);
             CFileTransferer engine;
             engine.SetPrompts(&prompts);
             engine.ApplySettings();
             const bool listed =
                 engine.CheckDestinationOutsideSource() && engine.ListCameraFiles(false);
             // Copied, into the day's folder itself (the window's defaults).
             const bool transferred = listed && engine.TransferFiles(false, true);
             Outcome outcome;
             outcome.written = transferred && ReadBytes(job.target) ==
                                                  ReadBytes(card + "/DCIM/100TEST/IMG_0001.JPG");
             outcome.told = listener.Told();
             outcome.declined = prompts.declined;
             return outcome;
         }});

    return rows;
}

const std::vector<Writer>& AllWriters()
{
    static const std::vector<Writer> rows = Writers();
    return rows;
}

// --- the body ---

struct Row
{
    size_t writer;
    Place place;
};

// Rows whose fault is not mended on this branch: they stay in the table, shown as disabled
// (GoogleTest's DISABLED_ prefix on the row's name), each with what is still wrong.
struct OpenRow
{
    const char* writer;
    Place place;
    const char* why;
};
const std::vector<OpenRow>& OpenRows()
{
    static const std::vector<OpenRow> rows = {};
    return rows;
}

std::string RowName(const testing::TestParamInfo<Row>& info)
{
    const std::string writer = AllWriters()[info.param.writer].name;
    std::string name = writer + "_" + PlaceName(info.param.place);
    for (const OpenRow& open : OpenRows())
        if (writer == open.writer && open.place == info.param.place) name = "DISABLED_" + name;
    return name;
}

// What a file was before the run.
struct Snapshot
{
    bool exists = false;
    std::string bytes;
    struct stat info = {};
};

Snapshot Take(const std::string& path)
{
    Snapshot snapshot;
    snapshot.exists = !path.empty() && ::stat(path.c_str(), &snapshot.info) == 0;
    if (snapshot.exists) snapshot.bytes = ReadBytes(path);
    return snapshot;
}

bool IsLink(const std::string& path)
{
    struct stat info = {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Whether the text names the cause of a failed write in words.
bool NamesACause(const std::string& told)
{
    for (const int error : {ENOSPC, EACCES, EPERM, EROFS, ENOENT, ELOOP, EDQUOT, EFBIG})
        if (told.find(std::strerror(error)) != std::string::npos) return true;
    for (const char* words :
         {"read-only", "Read-only", "disk is full", "full", "permission", "Permission",
          "not allowed", "no longer exists", "cannot be read", "not enough free space",
          "a file of this name", "holds no disc image"})
        if (told.find(words) != std::string::npos) return true;
    return false;
}

class HostileWritersTest : public testing::TestWithParam<Row>
{
protected:
    // This row's full name, for running it again in a child process.
    static QString FullName()
    {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        return QString("%1.%2").arg(info->test_suite_name(), info->name());
    }

    // Runs this row again in a child process as a member of the shared group who is not the
    // file's owner; the child sets up the place as root and then drops to the writer.
    testing::AssertionResult PassesAsGroupMember()
    {
        // Beside the private home, which is root's alone: the writer reaches it.
        const std::string shared =
            (fs::temp_directory_path() / ("lumbra-group-shared-" + std::to_string(::getpid())))
                .string();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(kAsGroupMemberEnv, QString::fromStdString(shared));
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=" + FullName()});
        const bool ended = child.waitForFinished(300000);
        const std::string output = child.readAll().toStdString();
        std::error_code ignored;
        fs::remove_all(shared, ignored);
        if (!ended) {
            child.kill();
            child.waitForFinished();
            return testing::AssertionFailure() << "the row as a group member did not end";
        }
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 ||
            output.find("[  PASSED  ] 1 test") == std::string::npos)
            return testing::AssertionFailure() << output;
        return testing::AssertionSuccess();
    }

    // In the child of PassesAsGroupMember: the private home becomes the writer's, and the
    // process drops to the writer with the shared group as a supplementary one.
    static bool BecomeGroupMember()
    {
        std::error_code error;
        const std::string home = testsupport::PrivateHome();
        if (::chown(home.c_str(), kWriterUid, kWriterGid) != 0) return false;
        for (fs::recursive_directory_iterator it(home, error), end; !error && it != end;
             it.increment(error)) {
            if (it->path().string().rfind(std::getenv(kAsGroupMemberEnv), 0) == 0) continue;
            (void)::lchown(it->path().c_str(), kWriterUid, kWriterGid);
        }
        const gid_t groups[] = {kSharedGid};
        return ::setgroups(1, groups) == 0 &&
               ::setresgid(kWriterGid, kWriterGid, kWriterGid) == 0 &&
               ::setresuid(kWriterUid, kWriterUid, kWriterUid) == 0;
    }
};

TEST_P(HostileWritersTest, TellsTheUserAndKeepsTheUsersFile)
{
    const Writer& writer = AllWriters()[GetParam().writer];
    const Place place = GetParam().place;
    const bool inPlace = writer.change == Change::InPlace;
    const char* smallDisk = std::getenv("LUMBRA_TEST_SMALL_DISK");
    const char* asMember = std::getenv(kAsGroupMemberEnv);

    // The two places that need a process of their own run this row again in one.
    if (place == Place::FullDisk && !smallDisk) {
        REQUIRE_TOOL("unshare");
        EXPECT_TRUE(testsupport::PassesOnASmallDisk(FullName(), 300000));
        return;
    }
    if (place == Place::OtherUsersFile && !asMember) {
        if (::geteuid() != 0) GTEST_SKIP() << "another user's file needs root to be made";
        EXPECT_TRUE(PassesAsGroupMember());
        return;
    }

    // The place: root is where the target's path starts; elsewhere holds what links name.
    const std::string base = smallDisk  ? std::string(smallDisk)
                             : asMember ? std::string(asMember)
                                        : testsupport::PrivateHome() + "/hostile-" + writer.name +
                                              "-" + PlaceName(place);
    const std::string root = base + "/root";
    const std::string elsewhere = testsupport::PrivateHome() + "/elsewhere-" + writer.name;
    const std::string inputs = testsupport::PrivateHome() + "/inputs-" + writer.name;
    for (const std::string& folder : {elsewhere, inputs}) {
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    const Job job{root + "/" + writer.target, inputs};
    const std::string folder = fs::path(job.target).parent_path().string();
    fs::create_directories(folder);

    // The user's file that must come through: for an in-place change the file the writer
    // changes (the one a link names), for a new output the file that lies at or behind the
    // output's name.
    std::string usersFile;
    std::string secondName;
    const std::string usersBytes = "the user's own file, not to be lost\n";
    if (!inPlace) writer.make(inputs);
    switch (place) {
        case Place::FullDisk:
        case Place::ReadOnlyFolder:
            if (inPlace) writer.make(usersFile = job.target);
            break;
        case Place::ReadOnlyFile:
        case Place::OtherUsersFile:
            usersFile = job.target;
            if (inPlace)
                writer.make(job.target);
            else
                WriteBytes(job.target, usersBytes);
            break;
        case Place::SymbolicLink:
            usersFile = elsewhere + "/" + fs::path(job.target).filename().string();
            if (inPlace)
                writer.make(usersFile);
            else
                WriteBytes(usersFile, usersBytes);
            fs::create_symlink(usersFile, job.target);
            break;
        case Place::DanglingLink:
            fs::create_symlink(elsewhere + "/missing", job.target);
            break;
        case Place::HardLink:
            secondName = elsewhere + "/second-name";
            if (inPlace) {
                writer.make(job.target);
                usersFile = job.target;
            } else {
                WriteBytes(secondName + ".tmp", usersBytes);
                fs::rename(secondName + ".tmp", secondName);
                usersFile = secondName;
            }
            if (inPlace)
                fs::create_hard_link(job.target, secondName);
            else
                fs::create_hard_link(secondName, job.target);
            break;
    }
    if (HasFatalFailure()) return;

    std::unique_ptr<testsupport::ReadOnlyFolder> readOnlyFolder;
    if (place == Place::ReadOnlyFolder) {
        readOnlyFolder = std::make_unique<testsupport::ReadOnlyFolder>(folder);
        ASSERT_TRUE(readOnlyFolder->Holds());
    }
    if (place == Place::ReadOnlyFile) {
        ASSERT_EQ(::chmod(job.target.c_str(), 0444), 0);
    }
    if (place == Place::OtherUsersFile) {
        // drwxrwxr-x of the group, the file 0664 of another member.
        ASSERT_EQ(::chown(base.c_str(), 0, kSharedGid), 0);
        ASSERT_EQ(::chmod(base.c_str(), 0775), 0);
        for (std::string up = folder; up.size() >= root.size();
             up = fs::path(up).parent_path().string()) {
            ASSERT_EQ(::chown(up.c_str(), 0, kSharedGid), 0);
            ASSERT_EQ(::chmod(up.c_str(), 02775), 0);
        }
        ASSERT_EQ(::chown(job.target.c_str(), kOwnerUid, kSharedGid), 0);
        ASSERT_EQ(::chmod(job.target.c_str(), 0664), 0);
        (void)::chown(inputs.c_str(), kWriterUid, kWriterGid);
        for (const auto& entry : fs::directory_iterator(inputs))
            (void)::chown(entry.path().c_str(), kWriterUid, kWriterGid);
        ASSERT_TRUE(BecomeGroupMember()) << std::strerror(errno);
    }
    if (place == Place::FullDisk) {
        // Every byte of the small disk taken.
        const int fd = ::open((base + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'x');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        while (::write(fd, block.data(), 1) > 0) {
        }
        ::close(fd);
    }

    const Snapshot before = Take(usersFile);
    const Snapshot secondBefore = Take(secondName);
    const std::string linkBefore =
        IsLink(job.target) ? fs::read_symlink(job.target).string() : std::string();

    // The application as the user's command finds it.
    CqvApp app;
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    testsupport::EnglishTexts english;
    RegisterAppLinks();
    const Outcome outcome = writer.run(job);
    readOnlyFolder.reset();
    SCOPED_TRACE("told: " + outcome.told);

    // Told, with the file and the cause, unless the write succeeded.
    if (!outcome.written && outcome.offered && !outcome.declined) {
        const bool named =
            outcome.told.find(fs::path(job.target).filename().string()) != std::string::npos ||
            (writer.manyFiles && outcome.told.find(folder) != std::string::npos);
        EXPECT_TRUE(named) << "the message does not name the file";
        EXPECT_TRUE(NamesACause(outcome.told)) << "the message does not say why";
    }

    // No temporary left beside the target, nor anything else new in its folder.
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_FALSE(platform::IsTemporaryBesideName(entry.path().filename().string()))
            << "left behind: " << entry.path();

    // The final name: for an in-place change a link stays the link it was; for a new output
    // the name holds the whole new file, or what the user had there, never a part.
    struct stat now = {};
    const bool targetThere = ::lstat(job.target.c_str(), &now) == 0;
    if (!linkBefore.empty() && (inPlace || !outcome.written)) {
        EXPECT_TRUE(IsLink(job.target)) << "the link at the target was replaced";
        if (IsLink(job.target)) {
            EXPECT_EQ(fs::read_symlink(job.target).string(), linkBefore);
        }
    }
    if (!inPlace && outcome.written) {
        EXPECT_TRUE(targetThere && S_ISREG(now.st_mode)) << "the output is not a file of its own";
    }
    if (!inPlace && !outcome.written && targetThere && linkBefore.empty() && !before.exists)
        ADD_FAILURE() << "a failed output left a file under its final name";
    if (place == Place::DanglingLink && !inPlace) {
        EXPECT_FALSE(fs::exists(elsewhere + "/missing")) << "a new output followed a link";
    }

    // A new output over another user's file at its name: every row's prompts answer Yes to
    // replacing it (the user's leave; each writer's own question is its own tests' matter), and
    // the file then changes as one changed in place does, staying its owner's.
    const bool replacedWithLeave = !inPlace && outcome.written && place == Place::OtherUsersFile;
    // The user's file: byte-identical, or changed in place with its owner, group, mode and
    // names kept (its second name shows the change).
    if (before.exists) {
        const Snapshot after = Take(usersFile);
        ASSERT_TRUE(after.exists) << usersFile << " is gone";
        if ((!inPlace && !replacedWithLeave) || !outcome.written) {
            EXPECT_EQ(after.bytes, before.bytes) << usersFile << " changed";
        } else {
            EXPECT_NE(after.bytes, before.bytes)
                << "told written, but " << usersFile << " is as it was";
            EXPECT_EQ(after.info.st_uid, before.info.st_uid) << "owner changed";
            EXPECT_EQ(after.info.st_gid, before.info.st_gid) << "group changed";
            const unsigned mode = after.info.st_mode;
            const bool modeKept = writer.designMode ? mode == (S_IFREG | writer.designMode)
                                                    : mode == before.info.st_mode ||
                                                          (writer.mayBecomePrivate &&
                                                           mode == (before.info.st_mode & ~077u));
            EXPECT_TRUE(modeKept) << "mode changed from " << std::oct << before.info.st_mode
                                  << " to " << mode;
            EXPECT_EQ(after.info.st_nlink, before.info.st_nlink) << "a name was lost";
        }
    }
    if (secondBefore.exists && inPlace) {
        const Snapshot second = Take(secondName);
        EXPECT_EQ(second.bytes, Take(usersFile).bytes) << "the second name lost the change";
        EXPECT_EQ(second.info.st_ino, Take(usersFile).info.st_ino);
    }
    if (inPlace && place == Place::DanglingLink && outcome.written) {
        EXPECT_TRUE(fs::exists(elsewhere + "/missing")) << "written, but not where the link names";
    }

    if (!smallDisk && !asMember) fs::remove_all(base);
}

std::vector<Row> AllRows()
{
    std::vector<Row> rows;
    for (size_t writer = 0; writer < AllWriters().size(); ++writer)
        for (Place place :
             {Place::FullDisk, Place::ReadOnlyFolder, Place::ReadOnlyFile, Place::OtherUsersFile,
              Place::SymbolicLink, Place::DanglingLink, Place::HardLink})
            rows.push_back({writer, place});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Writers, HostileWritersTest, testing::ValuesIn(AllRows()), RowName);

}  // namespace
