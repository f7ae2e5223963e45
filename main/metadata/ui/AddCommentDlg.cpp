/*
 * Moves a comment between the EXIF data of a file and a text box, for one file at a time or for a
 * whole list. The text goes from the loaded EXIF into m_initialComment and m_comment, then into
 * the box, and back through StoreControls when a command runs. Previous, Next and OK all write
 * through ApplyChanges, and the WriteStep it returns decides whether the window moves on, closes
 * or stays. m_current sets the mode: a valid index is a single file, m_files.size() is the batch
 * that OnOK walks. A file must be loaded into m_exif before ApplyChanges runs for it.
 */
#include "framework/TiffTags.h"
#include "main/metadata/ui/AddCommentDlg.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "framework/FileTimeKeeper.h"
#include "framework/FileTypes.h"
#include "framework/FileUtils.h"
#include "framework/ResourceUi.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/formats/QvImageSaverJPEG.h"
#include "imaging/image/QvImageQt.h"
#include "main/core/FileHelpers.h"
#include "playback/VideoInfo.h"
#include "main/core/ui/ImagePreview.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/Separator.h"
#include "main/core/ui/WaitCursor.h"
#include "main/metadata/ui/OwnerFocus.h"
#include "main/metadata/ui/WriteQuestions.h"
#include "resources/TextIds.h"

namespace {

constexpr int kPreviewFit = 512;
constexpr int kCompanionFit = 256;
constexpr int kCompanionQuality = 85;
constexpr int kBigIcon = 500;

std::string Utf8(const QString& text) { return text.toStdString(); }

std::string Text(uint32_t id) { return Utf8(ResText(id)); }

// Shrinks only: with size 512 a picture of 4000 by 3000 becomes 512 by 384, while one of 300 by
// 200 comes back unchanged. A null image passes through, so a caller can hand on a failed load and
// test the result once.
QImage Fit(QImage image, int size)
{
    if (!image.isNull() && std::max(image.width(), image.height()) > size)
        image = image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

// The first decodable frame of a movie; null when the movie has no video stream, its codec is
// missing or the frame's layout is not one the movie reader converts.
QImage FirstMovieFrame(const std::string& path)
{
    const std::unique_ptr<CqvImage> frame = GrabVideoFrame(path);
    return frame ? ToQImage(*frame) : QImage();
}

// A picture of the file that fits size pixels: the embedded thumbnail when it is large
// enough, else the picture decoded (a raw file's preview), or a movie's first frame.
QImage LoadThumbnail(const std::string& path, int size)
{
    // A movie returns here in either case: a frame that cannot be read gives a null image and does
    // not fall through to the picture loader.
    if (IsVideoFile(path)) return Fit(FirstMovieFrame(path), size);
    std::unique_ptr<CqvImage> picture = CqvImageLoader().Load(path, true, size);
    // The embedded thumbnail is tried when the loader returned nothing. As Fit does not enlarge,
    // the result may be smaller than size.
    if (!picture) picture = CExifFile().ExtractThumbnail(path);
    if (!picture) return {};
    return Fit(ToQImage(*picture), size);
}

std::string FormatLocal(const timespec& time)
{
    std::tm local{};
    const time_t seconds = time.tv_sec;
    if (!localtime_r(&seconds, &local)) return {};
    char text[32] = {};
    // For a four-digit year the pattern gives 19 characters, which fit the buffer with their
    // closing null. strftime returns 0 when the text does not fit, and the buffer must not be used
    // then.
    if (strftime(text, sizeof(text), "%Y:%m:%d %H:%M:%S", &local) == 0) return {};
    return text;
}

// The character after the first "&" of a caption, when the "&" is not the last character.
QChar Mnemonic(const QString& caption)
{
    // "&Next" gives N. The upper case lets HandleMnemonic compare without regard to case, and the
    // null QChar of a caption without "&" means that there is no shortcut.
    const int amp = caption.indexOf('&');
    if (amp < 0 || amp + 1 >= caption.size()) return {};
    return caption.at(amp + 1).toUpper();
}

}  // namespace

CAddCommentDlg::CAddCommentDlg(const std::string& current, const std::vector<std::string>& files,
                               QWidget* parent)
    : CResizableDlg(IDD_ADD_COMMENT, parent), m_files(files)
{
    // This index stands when current is not in the list. For an empty list it equals
    // m_files.size(), so HasCurrent is false.
    m_current = 0;
    for (size_t i = 0; i < m_files.size(); ++i)
        if (m_files[i] == current) {
            m_current = i;
            break;
        }
    BuildControls();
    InitDialog();
}

CAddCommentDlg::CAddCommentDlg(const std::vector<std::string>& files, QWidget* parent)
    : CResizableDlg(IDD_ADD_COMMENT, parent), m_files(files)
{
    // One past the last index marks the batch mode. HasCurrent stays false until OnOK borrows
    // m_current as its loop index.
    m_current = m_files.size();
    bool first = true;
    bool allEqual = true;
    std::string common;
    for (const std::string& file : m_files) {
        (void)m_exif.Load(file, false, true);
        const std::string comment = m_exif.ExifFile().GetUserComment();
        // The first file sets the text the others are compared with. Comments "a", "a" and "b"
        // clear allEqual; so do "a" and an empty one.
        if (first)
            common = comment;
        else if (comment != common)
            allEqual = false;
        first = false;
    }
    // The notice about differing or absent comments becomes the initial text itself. The box
    // starts with the same words, so a notice the user leaves alone counts as unchanged in
    // ApplyChanges and is not written into the files.
    m_initialComment = allEqual ? common : Text(IDS_EXIF_COMMENTS_DIFFER);
    if (m_initialComment.empty()) m_initialComment = Text(IDS_EXIF_NO_COMMENTS);
    m_comment = m_initialComment;
    BuildControls();
    InitDialog();
}

CAddCommentDlg::~CAddCommentDlg() = default;

std::string CAddCommentDlg::CurrentPath() const
{
    return HasCurrent() ? m_files[m_current] : std::string();
}

// Must run before InitDialog, which fills the text box and sets the state of the buttons made
// here.
void CAddCommentDlg::BuildControls()
{
    ReturnFocusToOwnerOnClose(this);
    auto* previewLabel = new CStaticSeparator(this);
    SetControlId(previewLabel, IDC_ADD_COMMENT_PREVIEW_LABEL);
    auto* textLabel = new CStaticSeparator(this);
    SetControlId(textLabel, IDC_ADD_COMMENT_TEXT_LABEL);
    m_preview = new CImagePreview(this);
    SetControlId(m_preview, IDC_ADD_COMMENT_PREVIEW);
    m_preview->setMinimumSize(240, 180);
    m_text = new QPlainTextEdit(this);
    SetControlId(m_text, IDC_ADD_COMMENT_TEXT);
    // Tab moves to the next control instead of putting a tab character into the comment.
    m_text->setTabChangesFocus(true);
    // The focused text box gets key presses before the dialog does, so the dialog's shortcuts have
    // to be caught in eventFilter.
    m_text->installEventFilter(this);
    auto* separator = new CSeparator(this);
    SetControlId(separator, IDC_ADD_COMMENT_SEPARATOR);
    m_previous = new QPushButton(this);
    SetControlId(m_previous, IDC_ADD_COMMENT_PREVIOUS);
    m_next = new QPushButton(this);
    SetControlId(m_next, IDC_ADD_COMMENT_NEXT);
    m_ok = new QPushButton(this);
    SetControlId(m_ok, IDOK);
    m_cancel = new QPushButton(this);
    SetControlId(m_cancel, IDCANCEL);
    // Push buttons in a QDialog are auto-default, and a focused one would take over the Enter key.
    // Switching this off keeps OK as the button that Enter presses.
    for (QPushButton* button : {m_previous, m_next, m_ok, m_cancel}) button->setAutoDefault(false);
    m_ok->setDefault(true);

    auto* grid = new QGridLayout;
    grid->addWidget(previewLabel, 0, 0);
    grid->addWidget(textLabel, 0, 1);
    grid->addWidget(m_preview, 1, 0);
    grid->addWidget(m_text, 1, 1);
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* button : {m_previous, m_ok, m_cancel, m_next}) buttons->addWidget(button);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid, 1);
    layout->addWidget(separator);
    layout->addLayout(buttons);

    (void)ApplyDialogTexts(this, IDD_ADD_COMMENT);
    setWindowIcon(ResIcon(kBigIcon));
    // Read after ApplyDialogTexts, because the buttons are created without captions and the
    // shortcut letters depend on the texts applied.
    m_previousMnemonic = Mnemonic(m_previous->text());
    m_nextMnemonic = Mnemonic(m_next->text());

    connect(m_previous, &QPushButton::clicked, this, [this] { OnPrevious(); });
    connect(m_next, &QPushButton::clicked, this, [this] { OnNext(); });
    connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { reject(); });
    SetPlacementKey("General", "Add Comment Placement");
}

void CAddCommentDlg::InitDialog()
{
    m_preview->SetEnlarge(true);
    // The comment only: the stored date and picture size stay as they are.
    m_exif.ExifFile().SetUpdateDateTime(false);
    m_exif.ExifFile().SetUpdatePixelSize(false);
    if (m_files.empty()) return;
    // The batch has no single file to preview, so it shows the text its constructor worked out and
    // leaves Previous and Next off.
    if (!HasCurrent()) {
        m_previous->setEnabled(false);
        m_next->setEnabled(false);
        LoadControls();
        SelectAllComment();
    } else {
        ShowCurrent();
    }
}

int CAddCommentDlg::DoModal()
{
    if (m_files.empty()) return IDCANCEL;
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CAddCommentDlg::LoadControls() { m_text->setPlainText(QString::fromStdString(m_comment)); }

// Typing changes only the box, so this must run before m_comment is compared or written.
void CAddCommentDlg::StoreControls() { m_comment = Utf8(m_text->toPlainText()); }

bool CAddCommentDlg::CommentTyped() const
{
    // The comparison is with the text the box started from, so typing that the user took back by
    // hand counts as no change. m_text is null until BuildControls has run, while the dialog
    // registers for the quit already during its construction.
    return m_text && Utf8(m_text->toPlainText()) != m_initialComment;
}

// A dialog that is closed or not yet shown has nothing to lose, even if its box still holds typed
// text.
bool CAddCommentDlg::HasUnsavedWork() { return isVisible() && CommentTyped(); }

bool CAddCommentDlg::ConfirmDiscardForQuit()
{
    // The answer is kept for reject, which skips its own question after a Yes. A No sets the flag
    // back to false.
    m_discardConfirmed =
        ShowMessage(this, IDS_COMMENT_DISCARD_FOR_QUIT, MB_ICONEXCLAMATION, MB_YESNO) == IDYES;
    return m_discardConfirmed;
}

void CAddCommentDlg::reject()
{
    // No, Escape and the close box of the question keep the comment and the window.
    if (!m_discardConfirmed && CommentTyped() &&
        ShowMessage(this, IDS_COMMENT_DISCARD_ON_CLOSE, MB_ICONEXCLAMATION, MB_YESNO) != IDYES)
        return;
    CResizableDlg::reject();
}

void CAddCommentDlg::SelectAllComment()
{
    // With everything selected, the first key typed replaces the text, which spares the user
    // deleting a notice that is not a real comment.
    m_text->setFocus();
    m_text->selectAll();
    m_text->ensureCursorVisible();
}

void CAddCommentDlg::ShowCurrent()
{
    CWaitCursor wait;
    // Cleared before the slow loading, so that the former picture does not stand under the new
    // title.
    m_preview->Clear();
    const std::string path = CurrentPath();
    setWindowTitle(QString::fromStdString(path));
    (void)m_exif.Load(path, false, true);
    // m_initialComment and m_comment start out equal, notice included; a later difference between
    // box and m_initialComment is what marks the file as edited.
    m_initialComment = m_exif.ExifFile().GetUserComment();
    if (m_initialComment.empty()) m_initialComment = Text(IDS_EXIF_NO_COMMENT);
    m_comment = m_initialComment;
    m_preview->SetImage(LoadThumbnail(path, kPreviewFit));
    LoadControls();
    // With three files, index 0 allows only Next, index 1 both and index 2 only Previous. Adding 1
    // to m_current rather than taking 1 from size() avoids an unsigned wrap.
    m_previous->setEnabled(m_current > 0);
    m_next->setEnabled(m_current + 1 < m_files.size());
    SelectAllComment();
}

void CAddCommentDlg::ReportFailure(const std::string& path, int error)
{
    // Named, so that among several files the user knows which one kept its old comment, with
    // the reason, so that the user knows what to mend before the next try.
    std::string text = Text(IDS_COMMENT_WRITE_FAILED_NAMED);
    // The path is put in by plain replacement, not by a printf-style call, so a percent sign in a
    // file name stays as it is. Without a mark the text is shown unaltered.
    const size_t mark = text.find("%s");
    if (mark != std::string::npos) text.replace(mark, 2, path);
    text += "\n\n" + WriteFailureReason(error) + "\n\n" + Text(IDS_COMMENT_KEPT);
    ShowMessageText(this, text, MB_ICONERROR, MB_OK, 0, true);
}

// The comment is no parameter: ApplyChanges has already set it in m_exif, and that same EXIF data
// is saved into the companion here.
bool CAddCommentDlg::CreateCompanion(const std::string& written, const std::string& companion,
                                     const timespec& creation, const timespec& modification)
{
    // Everything the companion needs is found before anything is written, so that a movie
    // whose frame size or picture cannot be read leaves no half-made companion behind.
    const QImage thumbnail = LoadThumbnail(written, kCompanionFit);
    if (thumbnail.isNull()) return false;
    int width = 0;
    int height = 0;
    if (IsVideoFile(written)) {
        if (!GetVideoSize(written, width, height)) return false;
    } else {
        const CqvImageHeader header = CqvImageLoader().ReadHeader(written);
        width = header.width;
        height = header.height;
    }
    if (width <= 0 || height <= 0) return false;
    // JPEG has no alpha channel, so the thumbnail is brought to plain RGB first.
    std::unique_ptr<CqvImage> picture =
        ImageFromQImage(thumbnail.convertToFormat(QImage::Format_RGB888));
    if (!picture) return false;
    CqvSaverJPEG saver;
    saver.quality = kCompanionQuality;
    if (!saver.Save(picture.get(), companion)) {
        // A partial file must not stay behind: ApplyChanges makes a companion only where none
        // exists, so a leftover would block the next try.
        std::remove(companion.c_str());
        return false;
    }
    CExifFile& exif = m_exif.ExifFile();
    // The size tags describe the raw picture or movie, not the small companion. A source of 4000
    // by 3000 is stored as a picture of 256 by 192, but the tags say 4000 and 3000.
    exif.SetIntegerTag(EXIF_IFD_EXIF, tifftags::kTagPixelXDimension, 4,
                       static_cast<uint32_t>(width));
    exif.SetIntegerTag(EXIF_IFD_EXIF, tifftags::kTagPixelYDimension, 4,
                       static_cast<uint32_t>(height));
    const std::string date = FormatLocal(creation);
    exif.SetTextTag(EXIF_IFD0, tifftags::kTagDateTime, date);
    exif.SetTextTag(EXIF_IFD_EXIF, tifftags::kTagDateTimeOriginal, date);
    exif.SetTextTag(EXIF_IFD_EXIF, tifftags::kTagDateTimeDigitized, date);
    // Saved before the file times are applied, because writing the file would give it a new
    // modification time.
    if (!exif.SaveTo(companion)) {
        std::remove(companion.c_str());
        return false;
    }
    (void)CFileTimeKeeper::ApplyTimes(companion, creation, modification);
    return true;
}

// GoOn means that nothing had to be written or that the write succeeded, Stay that the read-only
// question stopped the command, Failed that the comment was not stored. AskBeforeWrite may end the
// method earlier with a step of its own.
WriteStep CAddCommentDlg::ApplyChanges()
{
    StoreControls();
    // Tested before any question, so that paging through files without typing neither asks nor
    // writes.
    if (m_comment == m_initialComment) return WriteStep::GoOn;
    if (const std::optional<WriteStep> unwritten = AskBeforeWrite(this)) return *unwritten;

    CExifFile& exif = m_exif.ExifFile();
    const std::string current = CurrentPath();
    // The write goes to the file the EXIF object names; the current path stands in when that name
    // is empty.
    const std::string target = exif.fileName.empty() ? current : exif.fileName;
    std::vector<std::string> cleared;
    if (!AskReadOnlyWrite({target}, cleared, m_leftReadOnly, this)) return WriteStep::Stay;
    // No leaves the read-only file as it is, and only that: the typed comment stays in the
    // window (to be copied, or dropped by Cancel on purpose), and several files go on to the
    // next one, as after a write that failed.
    if (IsReadOnlyFile(target) && cleared.empty()) return WriteStep::Failed;

    bool ok = false;
    int error = 0;
    {
        // The block ends the wait cursor before ReportFailure opens its message.
        CWaitCursor wait;
        // Created before the save, so that the times to restore are those from before the write.
        CFileTimeKeeper times(target);
        // An emptied box removes the tag instead of storing an empty comment.
        if (m_comment.empty())
            exif.RemoveUserComment();
        else
            exif.SetUserComment(m_comment);
        exif.fileName = target;
        if (exif.Save()) {
            (void)times.Restore();
            ok = true;
        } else {
            error = exif.SaveError();
            // The companion of clip.mp4 is clip.thm. It is tried only after the file's own save
            // failed, and an existing file of that name is left alone.
            std::string companion = current;
            ChangeFileExt(companion, ".thm");
            if ((IsVideoFile(target) || IsRawFile(target)) && !FileExists(companion)) {
                ok = CreateCompanion(target, companion, times.CreationTime(),
                                     times.ModificationTime());
                // The companion's own write failure says more than the refusal before it.
                if (!ok && exif.SaveError() != 0) error = exif.SaveError();
            }
        }
    }
    // Reached after success and failure alike, so the files opened for writing get their read-only
    // state back in both cases.
    SetReadOnlyFiles(cleared);
    if (ok) return WriteStep::GoOn;
    ReportFailure(current, error);
    return WriteStep::Failed;
}

void CAddCommentDlg::OnPrevious()
{
    // The buttons are off at the ends of the list, but this method is public and can be called
    // without them.
    if (!HasCurrent() || m_current == 0) return;
    // ApplyChanges is evaluated before either action can run. It has to be, since ShowCurrent
    // overwrites the box and m_exif with the neighbouring file.
    FollowWriteStep(
        ApplyChanges(),
        [this] {
            --m_current;
            ShowCurrent();
        },
        [this] { CResizableDlg::accept(); });
    TellLeftReadOnly(this, m_leftReadOnly);
}

void CAddCommentDlg::OnNext()
{
    if (!HasCurrent() || m_current + 1 >= m_files.size()) return;
    FollowWriteStep(
        ApplyChanges(),
        [this] {
            // The index changes only inside this action, so a step that keeps the user here leaves
            // file and typed text together.
            ++m_current;
            ShowCurrent();
        },
        [this] { CResizableDlg::accept(); });
    TellLeftReadOnly(this, m_leftReadOnly);
}

void CAddCommentDlg::OnOK()
{
    bool stay = false;
    if (HasCurrent()) {
        stay = WriteStepStays(ApplyChanges());
    } else {
        StoreControls();
        // The box text is copied once, because ApplyChanges stores the box into m_comment for each
        // file.
        const std::string comment = m_comment;
        // Using m_current as the index makes CurrentPath name the file in hand for ApplyChanges.
        // m_initialComment is not reloaded, so each file is compared with the text the batch
        // started from, not with its own comment.
        for (m_current = 0; m_current < m_files.size(); ++m_current) {
            (void)m_exif.Load(m_files[m_current], false, true);
            // The box is read again by every step; it must hold the same text each time.
            m_comment = comment;
            LoadControls();
            if (!BatchGoesOn(ApplyChanges(), stay)) break;
        }
        // Also needed after a break: a valid index left here would turn the still open batch into
        // a single-file dialog.
        m_current = m_files.size();
        m_comment = comment;
        LoadControls();
    }
    // One message for every picture a remembered No left alone, which keeps the window.
    TellLeftReadOnly(this, m_leftReadOnly);
    if (stay) return;
    StoreControls();
    accept();
}

bool CAddCommentDlg::HandleMnemonic(int key)
{
    const QChar typed = QChar(key).toUpper();
    if (!m_previousMnemonic.isNull() && typed == m_previousMnemonic) {
        // The key counts as handled even when the button is off, so Alt+N on the last file, for a
        // caption "&Next", does nothing instead of reaching the text box.
        if (m_previous->isEnabled()) OnPrevious();
        return true;
    }
    if (!m_nextMnemonic.isNull() && typed == m_nextMnemonic) {
        if (m_next->isEnabled()) OnNext();
        return true;
    }
    return false;
}

bool CAddCommentDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers();
        // QChar holds 16 bits, and Qt numbers keys such as Escape and the arrows above that range,
        // so they are kept out of the comparison.
        if ((mods & Qt::AltModifier) && key->key() < 0x10000 && HandleMnemonic(key->key()))
            return true;
        // Ctrl+Alt+A is left alone, as only Ctrl without Alt means select all.
        if ((mods & Qt::ControlModifier) && !(mods & Qt::AltModifier) && key->key() == Qt::Key_A) {
            SelectAllComment();
            return true;
        }
    }
    return CResizableDlg::eventFilter(watched, event);
}

void CAddCommentDlg::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers();
    // Serves keys that arrive while a control other than the text box has the focus; eventFilter
    // watches only the box.
    if ((mods & Qt::AltModifier) && event->key() < 0x10000 && HandleMnemonic(event->key())) return;
    if ((mods & Qt::ControlModifier) && !(mods & Qt::AltModifier) && event->key() == Qt::Key_A) {
        SelectAllComment();
        return;
    }
    CResizableDlg::keyPressEvent(event);
}

void EditComments(QWidget* owner, const std::vector<std::string>& files, const std::string& start)
{
    // An empty start picks the batch even when files has a single entry.
    if (start.empty()) {
        CAddCommentDlg dialog(files, owner);
        (void)dialog.DoModal();
    } else {
        CAddCommentDlg dialog(start, files, owner);
        (void)dialog.DoModal();
    }
}
