// The read-only attribute of the selection and the EXIF maintenance commands: removing the
// EXIF data or the EXIF thumbnails, rebuilding the thumbnails, keeping a picture's EXIF in a
// ".exif" companion file (a 1 x 1 pixel JPEG that carries the block) and putting it back, and
// removing IPTC. Every rewrite keeps the picture's times.
#include <sys/stat.h>
#include <unistd.h>

#include <QFileDialog>
#include <memory>
#include <string>
#include <vector>

#include "framework/FileTimeKeeper.h"
#include "framework/FileTypes.h"
#include "framework/FileUtils.h"
#include "framework/PathRules.h"
#include "framework/QvLocalization.h"
#include "framework/StringUtils.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/formats/QvImageSaverJPEG.h"
#include "imaging/image/QvImage.h"
#include "main/browser/ui/BrowserCommandIds.h"
#include "main/browser/ui/DisableRefresh.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/core/FileHelpers.h"
#include "main/core/ui/ConfirmReadOnly.h"
#include "main/core/ui/ImageFileDialog.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/ProgressDlg.h"
#include "main/metadata/ExifInfo.h"
#include "main/metadata/iptc/IptcData.h"
#include "platform/AtomicFile.h"
#include "resources/TextIds.h"

namespace {

// The ".exif" file beside a picture that keeps its EXIF block.
std::string ExifCompanionPath(const std::string& path)
{
    std::string companion = path;
    ChangeFileExt(companion, ".exif");
    return companion;
}

// Whether the file can carry an EXIF thumbnail that is had without decoding the picture: a JPEG
// or TIFF, or a raw or movie file with the ".thm" file a camera writes beside it.
bool CanCarryQuickThumbnail(const std::string& path)
{
    if (IsJpegOrTiffFile(path)) return true;
    if (!IsRawFile(path) && !IsVideoFile(path)) return false;
    for (const char* ext : {".thm", ".THM"}) {
        std::string companion = path;
        ChangeFileExt(companion, ext);
        if (FileExists(companion)) return true;
    }
    return false;
}

// The selected files, folders and the parent item left out.
std::vector<std::string> SelectedFilesOnly(const std::vector<std::string>& selected)
{
    std::vector<std::string> files;
    for (const std::string& path : selected)
        if (!path.empty() && path.back() != '/' && !DirectoryExists(path)) files.push_back(path);
    return files;
}

// Whether both paths name one existing file (through links and different spellings).
bool IsSameFile(const std::string& a, const std::string& b)
{
    struct stat first
    {
    };
    struct stat second
    {
    };
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// A message that names the file it is about: the text's one "%s" becomes the path.
void ShowFileMessage(QWidget* owner, uint32_t textId, const std::string& path)
{
    std::string text = LoadResString(textId);
    const size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, path);
    ShowMessageText(owner, text, MB_ICONEXCLAMATION, MB_OK);
}

// The file dialog of the companion files: save (export) or open (import), starting at the
// proposed path. False on Cancel.
bool AskExifFilePath(QWidget* owner, bool save, const std::string& proposed, std::string& path)
{
    std::string filter;
    BuildFilterExif(filter, true);
    QFileDialog dialog(owner);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilters(QtNameFilters(filter));
    dialog.setDefaultSuffix(QStringLiteral("exif"));
    const std::string folder = GetFileFolder(proposed);
    if (!folder.empty()) dialog.setDirectory(QString::fromStdString(folder));
    dialog.selectFile(QString::fromStdString(GetFileName(proposed)));
    if (dialog.exec() != QDialog::Accepted) return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return false;
    path = chosen.front().toStdString();
    return !path.empty();
}

// Writes the block into a new companion file: a 1 x 1 pixel colour JPEG that carries it. The
// companion is replaced only once it is complete, so a failed write leaves an older one as it
// was and never a companion without EXIF.
bool WriteExifCompanion(CExifFile& exif, const std::string& target)
{
    platform::AtomicFile companion(target);
    if (!companion.Open()) return false;

    std::string pixelPath;
    const int pixelFile = platform::CreateTemporaryBeside(target, 0600, pixelPath);
    if (pixelFile < 0) return false;
    bool written = false;
    if (std::unique_ptr<CqvImage> pixel = CreateImage(3, 1, 1, true)) {
        CqvSaverJPEG saver;
        written = saver.Save(pixel.get(), pixelPath) &&
                  exif.WriteTo(companion.TemporaryPath(), pixelPath) && companion.Commit();
    }
    ::unlink(pixelPath.c_str());
    ::close(pixelFile);
    return written;
}

}  // namespace

bool CImageBrowser::RunExifCommand(int command)
{
    switch (command) {
        case ID_BROWSER_SET_READ_ONLY:
        case ID_BROWSER_CLEAR_READ_ONLY: {
            const std::vector<std::string> files = SelectedFilesOnly(GetSelectedFiles());
            CDisableRefresh guard(*this);
            if (command == ID_BROWSER_SET_READ_ONLY)
                SetReadOnlyFiles(files);
            else
                ClearReadOnlyFiles(files);
            return true;
        }
        case ID_BROWSER_REMOVE_EXIF:
            ProcessExif(0);
            return true;
        case ID_BROWSER_REMOVE_EXIF_THUMBNAILS:
            ProcessExif(1);
            return true;
        case ID_BROWSER_REBUILD_EXIF_THUMBNAILS:
            ProcessExif(2);
            return true;
        case ID_BROWSER_EXPORT_EXIF:
            ExportExif();
            return true;
        case ID_BROWSER_IMPORT_EXIF:
            ImportExif();
            return true;
        case ID_BROWSER_DELETE_EXIF_COMPANIONS:
            DeleteExifCompanions();
            return true;
        case ID_BROWSER_REMOVE_IPTC:
            RemoveMetadataOfFirstFile(false);
            return true;
        case ID_BROWSER_REMOVE_EXIF_AND_IPTC:
            RemoveMetadataOfFirstFile(true);
            return true;
        default:
            return false;
    }
}

bool CImageBrowser::HasExifCompanionSelection() const
{
    for (const std::string& path : GetSelectedFiles())
        if (CanCarryQuickThumbnail(path) && FileExists(ExifCompanionPath(path))) return true;
    return false;
}

bool CImageBrowser::ConfirmClearReadOnlySelection(std::vector<std::string>& restore)
{
    restore.clear();
    return ConfirmClearReadOnly(SelectedFilesOnly(GetSelectedFiles()), restore, this);
}

void CImageBrowser::ProcessExif(int mode)
{
    if (ShowMessage(this, IDS_EXIF_CONFIRM_WRITE, MB_ICONEXCLAMATION, MB_YESNO,
                    IDS_EXIF_CONFIRM_WRITE) != IDYES)
        return;
    std::vector<std::string> restore;
    if (!ConfirmClearReadOnlySelection(restore)) return;

    const std::vector<std::string> files = SelectedFilesOnly(GetSelectedFiles());
    CDisableRefresh guard(*this);
    CProgressDlg progress(this);
    progress.SetRange(static_cast<int>(files.size()));
    progress.ShowWindow();
    int done = 0;
    for (const std::string& file : files) {
        progress.SetText(GetFileName(file));
        CExifInfo info;
        const bool loaded = info.Load(file);
        CExifFile& exif = info.ExifFile();
        // The EXIF of a raw or movie file lives in its ".thm" companion: that file is the one
        // the thumbnail commands rewrite, and its times are the ones kept.
        const bool fromCompanion =
            loaded && !exif.fileName.empty() && !SamePath(exif.fileName, file);
        const CFileTimeKeeper times(mode != 0 && fromCompanion ? exif.fileName : file);
        if (mode == 0) {
            if (fromCompanion) ::unlink(exif.fileName.c_str());
            // A raw file is only ever read: rewriting its container could lose the picture.
            if (!CExifFile::IsReadOnlyPicture(file)) (void)RemoveExif(file);
        } else if (loaded) {
            if (mode == 1)
                exif.ClearThumbnail();
            else
                exif.RebuildThumbnail(true);
            (void)exif.Save();
        }
        times.Restore();
        progress.SetPos(++done);
        PumpMessages(progress.GetWindow());
        if (progress.IsCancelled()) break;
    }
    SetReadOnlyFiles(restore);
    progress.Close();
}

void CImageBrowser::ExportExif()
{
    const std::vector<std::string> files = SelectedFilesOnly(GetSelectedFiles());
    if (files.empty()) return;
    if (files.size() >= 2) {
        bool anyExists = false;
        for (const std::string& file : files)
            anyExists = anyExists || FileExists(ExifCompanionPath(file));
        if (anyExists &&
            ShowMessage(this, IDS_REPLACE_EXISTING_FILES, MB_ICONQUESTION, MB_YESNO) != IDYES)
            return;
    }
    CDisableRefresh guard(*this);
    for (const std::string& file : files) {
        std::string target = ExifCompanionPath(file);
        if (files.size() == 1 && !AskExifFilePath(this, true, target, target)) return;
        // The companion replaces what is at its path: never the picture it is made from.
        if (IsSameFile(target, file)) {
            ShowFileMessage(this, IDS_BROWSER_EXIF_OWN_PICTURE, target);
            continue;
        }
        CExifInfo info;
        if (!info.Load(file)) {
            ShowFileMessage(this, IDS_BROWSER_EXIF_UNREADABLE, file);
            continue;
        }
        if (!WriteExifCompanion(info.ExifFile(), target))
            ShowFileMessage(this, IDS_BROWSER_EXIF_NOT_WRITTEN, target);
    }
}

void CImageBrowser::ImportExif()
{
    const std::vector<std::string> files = SelectedFilesOnly(GetSelectedFiles());
    if (files.empty()) return;
    CDisableRefresh guard(*this);
    for (const std::string& file : files) {
        std::string source = ExifCompanionPath(file);
        if (files.size() == 1 && !AskExifFilePath(this, false, source, source)) return;
        if (!FileExists(source)) continue;
        CExifInfo info;
        if (!info.Load(source)) {
            ShowFileMessage(this, IDS_BROWSER_EXIF_UNREADABLE, source);
            continue;
        }
        CExifFile& exif = info.ExifFile();
        // The companion's thumbnail shows its 1 x 1 pixel: the picture gets its own.
        if (exif.HasThumbnail()) {
            CqvImageLoader loader;
            const std::unique_ptr<CqvImage> picture = loader.Load(file);
            exif.SetThumbnail(picture.get());
        }
        const CFileTimeKeeper times(file);
        if (exif.SaveTo(file))
            times.Restore();
        else
            ShowFileMessage(this, IDS_BROWSER_EXIF_NOT_WRITTEN, file);
    }
}

void CImageBrowser::DeleteExifCompanions()
{
    CDisableRefresh guard(*this);
    for (const std::string& file : SelectedFilesOnly(GetSelectedFiles())) {
        const std::string companion = ExifCompanionPath(file);
        if (FileExists(companion)) ::unlink(companion.c_str());
    }
}

void CImageBrowser::RemoveMetadataOfFirstFile(bool exifToo)
{
    const std::string file = GetFirstSelectedFile();
    if (file.empty() || !FileExists(file)) return;
    CDisableRefresh guard(*this);
    const CFileTimeKeeper times(file);
    const bool removed = (!exifToo || RemoveExif(file)) && RemoveIptc(file);
    times.Restore();
    if (!removed) ShowFileMessage(this, IDS_BROWSER_EXIF_NOT_WRITTEN, file);
}
