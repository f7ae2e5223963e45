#include "main/metadata/ui/IptcSheet.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "framework/FileUtils.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/formats/QvImageSaverJPEG.h"
#include "imaging/image/QvImage.h"
#include "imaging/image/QvImageQt.h"
#include "main/core/FileHelpers.h"
#include "main/core/ui/ImageFileDialog.h"
#include "main/core/ui/ImagePreview.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/Separator.h"
#include "main/core/ui/WaitCursor.h"
#include "main/metadata/exif/ExifFile.h"
#include "main/metadata/ui/IptcPages.h"
#include "main/metadata/ui/OwnerFocus.h"
#include "main/metadata/ui/WriteQuestions.h"
#include "platform/AtomicFile.h"
#include "resources/TextIds.h"

namespace {

constexpr int kIptcSheetBigIcon = 500;
constexpr int kColumnWidth = 200;
constexpr int kPagesWidth = 440;
constexpr int kPagesHeight = 360;
constexpr int kIptcSheetPreviewFit = 256;
constexpr int kTemplateQuality = 85;

QString ToQ(const std::string& text) { return QString::fromStdString(text); }

// The character after the first "&" of a caption, upper case; 0 when the "&" is the last
// character or there is none.
char IptcSheetMnemonic(const QString& caption)
{
    const int amp = caption.indexOf('&');
    if (amp < 0 || amp + 1 >= caption.size()) return 0;
    return char(caption.at(amp + 1).toUpper().toLatin1());
}

// A picture of the file that fits size pixels: the picture decoded small, else its EXIF
// thumbnail; null when neither can be read.
QImage IptcSheetLoadThumbnail(const std::string& path, int size)
{
    std::unique_ptr<CqvImage> picture = CqvImageLoader().Load(path, true, size);
    if (!picture) picture = CExifFile().ExtractThumbnail(path);
    if (!picture) return {};
    QImage image = ToQImage(*picture);
    if (!image.isNull() && std::max(image.width(), image.height()) > size)
        image = image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

// A text with "%s" replaced by the names, one a line.
std::string WithNames(uint32_t id, const std::vector<std::string>& names)
{
    std::string list;
    for (const std::string& name : names) {
        if (!list.empty()) list += "\n";
        list += name;
    }
    std::string text = ResText(id).toStdString();
    const size_t mark = text.find("%s");
    if (mark != std::string::npos) text.replace(mark, 2, list);
    return text;
}

// The template file: a 1x1 JPEG that carries the record as its IPTC block. It replaces the
// target only when complete, so that a failure never destroys a file of that name; a symbolic
// link gives way to the template and the file it named stays, and a replaced file keeps its
// permissions. False, with the system's reason in reason, on failure.
bool WriteTemplate(const IptcFields& record, const std::string& target, std::string& reason)
{
    platform::AtomicFile file(target, platform::Links::Replace);
    if (!file.Open()) {
        reason = std::strerror(errno);
        return false;
    }
    // The picture itself goes into a private temporary of its own, the IPTC block is added on
    // the way into the file that replaces the target.
    std::string pixelPath;
    const int fd = platform::CreateTemporaryBeside(file.Target(), 0600, pixelPath);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    ::close(fd);
    const auto fail = [&](int error) {
        reason = std::strerror(error != 0 ? error : EIO);
        std::remove(pixelPath.c_str());
        file.Discard();
        return false;
    };
    // The pixel's value carries no meaning.
    CqvImageColor8 pixel(1, 1);
    CqvSaverJPEG saver;
    saver.quality = kTemplateQuality;
    errno = 0;
    if (!saver.Save(&pixel, pixelPath)) return fail(errno);
    CIptcData iptc;
    record.WriteTo(iptc);
    errno = 0;
    if (!WriteIptc(pixelPath, file.TemporaryPath(), iptc)) return fail(errno);
    errno = 0;
    if (!file.Commit()) return fail(errno);
    std::remove(pixelPath.c_str());
    return true;
}

// The name a template dialog proposes: the current picture's, or the first listed picture's,
// with the extension ".iptc"; by default a template lands beside the picture, named after it.
std::string TemplateProposal(const std::string& current, const std::vector<std::string>& files)
{
    std::string proposed = !current.empty() ? current : files.empty() ? std::string() : files[0];
    if (!proposed.empty()) ChangeFileExt(proposed, ".iptc");
    return proposed;
}

// The template file dialog, proposing proposed's folder and name. False when cancelled.
bool AskTemplatePath(QWidget* owner, bool save, const std::string& proposed, std::string& path)
{
    std::string filter;
    BuildFilterIptc(filter, true);
    QFileDialog dialog(owner);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilters(QtNameFilters(filter));
    dialog.setWindowTitle(
        ResText(save ? IDS_IPTC_SAVE_TEMPLATE_TITLE : IDS_IPTC_LOAD_TEMPLATE_TITLE));
    if (!proposed.empty()) {
        const std::string folder = GetFileFolder(proposed);
        if (!folder.empty()) dialog.setDirectory(ToQ(folder));
        dialog.selectFile(ToQ(GetFileName(proposed)));
    }
    if (dialog.exec() != QDialog::Accepted) return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return false;
    path = chosen.front().toStdString();
    return !path.empty();
}

}  // namespace

CIptcSheet::CIptcSheet(QWidget* parent) : CPropertySheet(IDS_VIEWER_IPTC_CAPTION, parent, 0)
{
    const IptcPageContext context{&m_working, &m_loaded, &m_undefined};
    m_description = new CIptcDescriptionPage(context);
    m_origin = new CIptcOriginPage(context, this);
    m_organization = new CIptcOrganizationPage(context);
    m_credits = new CIptcCreditsPage(context);
    AddPage(m_description);
    AddPage(m_origin);
    AddPage(m_organization);
    AddPage(m_credits);
    ReturnFocusToOwnerOnClose(this);
}

CIptcSheet::~CIptcSheet() = default;

void CIptcSheet::SetFiles(const std::string& path, const std::vector<std::string>& files)
{
    m_files = files;
    m_current = m_files.size();
    for (size_t i = 0; i < m_files.size(); ++i)
        if (m_files[i] == path) {
            m_current = i;
            break;
        }
}

void CIptcSheet::SetFiles(const std::vector<std::string>& files)
{
    m_files = files;
    m_current = m_files.size();
}

std::string CIptcSheet::GetCurrentFile() const
{
    return m_current < m_files.size() ? m_files[m_current] : std::string();
}

bool CIptcSheet::OnInitDialog()
{
    if (!CPropertySheet::OnInitDialog() || m_files.empty()) return false;
    setWindowIcon(ResIcon(kIptcSheetBigIcon));

    // The captions of the EXIF view's buttons, so that both windows read alike: its Previous
    // and Next texts and the standard OK and Cancel of its button box.
    const QDialogButtonBox standard(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    OkButton()->setText(standard.button(QDialogButtonBox::Ok)->text());
    CancelButton()->setText(standard.button(QDialogButtonBox::Cancel)->text());
    m_previous = new QPushButton(ResText(IDS_EXIF_PREVIOUS), this);
    m_next = new QPushButton(ResText(IDS_EXIF_NEXT), this);
    SetControlId(m_previous, IDC_IPTC_PREVIOUS);
    SetControlId(m_next, IDC_IPTC_NEXT);

    // The right-hand column: the preview and the template buttons.
    auto* column = new QWidget(this);
    column->setFixedWidth(kColumnWidth);
    m_previewLabel = new CStaticSeparator(ResText(IDS_BROWSER_PREVIEW_BAR), column);
    m_previewLabel->SetBoldFont();
    m_preview = new CImagePreview(column);
    SetControlId(m_preview, IDC_IPTC_PREVIEW);
    m_templateLabel = new CStaticSeparator(ResText(IDS_IPTC_TEMPLATES), column);
    m_templateLabel->SetBoldFont();
    m_loadTemplate = new QPushButton(ResText(IDS_IPTC_LOAD_TEMPLATE), column);
    m_saveTemplate = new QPushButton(ResText(IDS_IPTC_SAVE_TEMPLATE), column);
    SetControlId(m_loadTemplate, IDC_IPTC_LOAD_TEMPLATE);
    SetControlId(m_saveTemplate, IDC_IPTC_SAVE_TEMPLATE);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->addWidget(m_previewLabel);
    columnLayout->addWidget(m_preview);
    columnLayout->addSpacing(columnLayout->spacing());
    columnLayout->addWidget(m_templateLabel);
    columnLayout->addWidget(m_loadTemplate, 0, Qt::AlignHCenter);
    columnLayout->addWidget(m_saveTemplate, 0, Qt::AlignHCenter);
    columnLayout->addStretch(1);
    BodyRow()->addWidget(column);

    // The button row: Previous, OK, Cancel and Next of one width, centred.
    QHBoxLayout* row = ButtonRow();
    row->insertWidget(row->indexOf(OkButton()), m_previous);
    row->addWidget(m_next);
    row->addStretch(1);
    int width = 0;
    for (QPushButton* button : {m_previous, OkButton(), CancelButton(), m_next})
        width = std::max(width, button->sizeHint().width());
    for (QPushButton* button : {m_previous, OkButton(), CancelButton(), m_next})
        button->setFixedWidth(width);
    for (QPushButton* button : {m_previous, m_next, m_loadTemplate, m_saveTemplate}) {
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::ClickFocus);
    }
    m_loadTemplate->setFixedWidth(width * 13 / 10);
    m_saveTemplate->setFixedWidth(width * 13 / 10);
    // The preview keeps the proportions of a picture: 0.8 of its width high.
    const int previewWidth = kColumnWidth - 2 * columnLayout->spacing();
    m_preview->setFixedSize(previewWidth, previewWidth * 8 / 10);
    m_preview->SetEnlarge(true);
    // Room for the widest page, which builds its controls only when first shown.
    TabControl()->setMinimumSize(kPagesWidth, kPagesHeight);
    // That room is a guess: a page built later that needs more (longer texts, a larger font)
    // widens it, as a fixed minimum would otherwise squeeze the page and cut its labels. The
    // sheet's own handler has built the page by now.
    connect(TabControl(), &QTabWidget::currentChanged, this, [this] {
        QTabWidget* tabs = TabControl();
        tabs->setMinimumSize(tabs->minimumSize().expandedTo(tabs->minimumSizeHint()));
        if (isVisible()) resize(size().expandedTo(minimumSizeHint()));
    });
    columnLayout->setAlignment(m_preview, Qt::AlignHCenter);

    connect(m_previous, &QPushButton::clicked, this, [this] { OnPrevious(); });
    connect(m_next, &QPushButton::clicked, this, [this] { OnNext(); });
    connect(m_loadTemplate, &QPushButton::clicked, this, [this] { OnLoadTemplate(); });
    connect(m_saveTemplate, &QPushButton::clicked, this, [this] { OnSaveTemplate(); });

    m_previousMnemonic = IptcSheetMnemonic(m_previous->text());
    m_nextMnemonic = IptcSheetMnemonic(m_next->text());
    // Alt with a mnemonic reaches the sheet wherever the focus is in it.
    qApp->installEventFilter(this);

    if (m_current < m_files.size())
        LoadCurrent();
    else
        LoadSelection();
    return true;
}

void CIptcSheet::LoadCurrent()
{
    CWaitCursor wait;
    const std::string path = GetCurrentFile();
    m_preview->SetImage(IptcSheetLoadThumbnail(path, kIptcSheetPreviewFit));
    // A picture without IPTC, or one that cannot be read, shows empty fields; a damaged block
    // shows what could be read of it (and is never written, see ApplyChanges).
    (void)m_iptc.Load(path);
    m_loaded.ReadFrom(m_iptc);
    m_working.CopyFrom(m_loaded);
    m_undefined.clear();
    m_organization->SetPartialEntries(kIptcKeywords, {});
    m_organization->SetPartialEntries(kIptcSupplementalCategory, {});
    RefreshAllPages(*this);
    setWindowTitle(ToQ(path));
    m_previous->setEnabled(m_current > 0);
    m_next->setEnabled(m_current + 1 < m_files.size());
}

void CIptcSheet::LoadSelection()
{
    CWaitCursor wait;
    // Runs once, at set-up: the merge starts empty.
    for (const std::string& path : m_files) {
        CIptcData iptc;
        // A picture without IPTC, or one that cannot be read, counts as an empty record.
        (void)iptc.Load(path);
        IptcFields record;
        record.ReadFrom(iptc);
        m_merge.Add(record);
    }
    m_loaded.CopyFrom(m_merge.Merged());
    m_working.CopyFrom(m_loaded);
    m_undefined = m_merge.Mixed();
    for (int dataset : {int(kIptcKeywords), int(kIptcSupplementalCategory)}) {
        const std::vector<std::string>& entries =
            dataset == kIptcKeywords ? m_loaded.keywords : m_loaded.supplementalCategories;
        std::set<std::string> partial;
        for (const std::string& entry : entries)
            if (m_merge.IsPartial(dataset, entry)) partial.insert(entry);
        m_organization->SetPartialEntries(dataset, std::move(partial));
    }
    RefreshAllPages(*this);
    m_preview->Clear();
    setWindowTitle(ToQ(FormatResString(IDS_IPTC_SHEET_SEVERAL, int(m_files.size()))));
    m_previous->setEnabled(false);
    m_next->setEnabled(false);
}

bool CIptcSheet::ApplyChanges()
{
    UpdateAllPages(*this, true);
    std::vector<std::string> failed;
    if (m_current < m_files.size()) {
        if (m_working.IsEqual(m_loaded)) return true;
        const std::string path = GetCurrentFile();
        if (m_iptc.damaged) {
            // Writing would replace the damaged block with the part that could be read.
            ShowMessageText(this, WithNames(IDS_IPTC_DAMAGED, {path}), MB_ICONERROR, MB_OK);
            return false;
        }
        std::vector<std::string> cleared;
        if (IsReadOnlyFile(path)) {
            // Cancel stops the step. No leaves the read-only picture as it is and keeps the
            // sheet on it with the typed edits, which moving on or closing would drop.
            std::vector<std::string> leftAlone;
            if (!AskReadOnlyWrite({path}, cleared, leftAlone, this)) return false;
            TellLeftReadOnly(this, leftAlone);
            if (cleared.empty()) return false;
        }
        {
            CWaitCursor wait;
            m_working.WriteTo(m_iptc);
            m_iptc.fileName = path;
            if (m_iptc.Save())
                m_loaded.CopyFrom(m_working);
            else
                failed.push_back(path + "\n\n" + WriteFailureReason(m_iptc.SaveError()));
        }
        SetReadOnlyFiles(cleared);
        if (!failed.empty()) {
            // The datasets hold the edit now; the picture is read again before the next try.
            (void)m_iptc.Load(path);
            ShowMessageText(this, WithNames(IDS_IPTC_WRITE_FAILED, failed), MB_ICONERROR, MB_OK);
            return false;
        }
        return true;
    }

    // Several pictures: each gets what the user changed, over its own values.
    if (m_working.IsEqual(m_merge.Merged()) && m_undefined == m_merge.Mixed()) return true;
    std::vector<std::string> cleared;
    bool anyReadOnly = false;
    for (const std::string& path : m_files) anyReadOnly = anyReadOnly || IsReadOnlyFile(path);
    std::vector<std::string> leftAlone;
    if (anyReadOnly && !AskReadOnlyWrite(m_files, cleared, leftAlone, this)) return false;
    std::vector<std::string> damaged;
    {
        CWaitCursor wait;
        for (const std::string& path : m_files) {
            // A read-only picture the user did not let us change stays as it is.
            if (IsReadOnlyFile(path)) continue;
            CIptcData iptc;
            (void)iptc.Load(path);  // no IPTC yet, or unreadable: the edit starts from nothing
            IptcFields before;
            before.ReadFrom(iptc);
            IptcFields after;
            after.CopyFrom(before);
            m_merge.ApplyTo(m_working, m_undefined, after);
            if (after.IsEqual(before)) continue;
            if (iptc.damaged) {
                // Left as it is rather than lose the part of its block that cannot be read.
                damaged.push_back(path);
                continue;
            }
            after.WriteTo(iptc);
            iptc.fileName = path;
            if (!iptc.Save()) failed.push_back(path + ": " + WriteFailureReason(iptc.SaveError()));
        }
    }
    SetReadOnlyFiles(cleared);
    // A read-only picture left alone by No did not get the edits: the sheet stays with them.
    bool leftReadOnly = false;
    for (const std::string& path : m_files) leftReadOnly = leftReadOnly || IsReadOnlyFile(path);
    leftReadOnly = leftReadOnly && cleared.empty();
    // Told after the others were written, so that the message comes at the end of the OK.
    TellLeftReadOnly(this, leftAlone);
    if (failed.empty() && damaged.empty()) return !leftReadOnly;
    // One message names every picture that was left unwritten, by its reason.
    std::string text;
    if (!damaged.empty()) text = WithNames(IDS_IPTC_DAMAGED_SEVERAL, damaged);
    if (!failed.empty()) {
        if (!text.empty()) text += "\n\n";
        text += WithNames(IDS_IPTC_WRITE_FAILED_SEVERAL, failed);
    } else {
        text += "\n\n" + ResText(IDS_IPTC_OTHERS_WRITTEN).toStdString();
    }
    ShowMessageText(this, text, MB_ICONERROR, MB_OK);
    return false;
}

bool CIptcSheet::HasUnsavedWork()
{
    if (!isVisible() || !m_description) return false;
    // What the pages show now, compared as a write would compare it.
    UpdateAllPages(*this, true);
    if (m_current < m_files.size()) return !m_working.IsEqual(m_loaded);
    return !m_working.IsEqual(m_merge.Merged()) || m_undefined != m_merge.Mixed();
}

bool CIptcSheet::ConfirmDiscardForQuit()
{
    m_discardConfirmed =
        ShowMessage(this, IDS_IPTC_DISCARD_FOR_QUIT, MB_ICONEXCLAMATION, MB_YESNO) == IDYES;
    return m_discardConfirmed;
}

void CIptcSheet::OnPrevious()
{
    // Nothing to step through before the sheet is set up.
    if (!m_previous || m_current >= m_files.size() || m_current == 0) return;
    if (!ApplyChanges()) return;
    --m_current;
    LoadCurrent();
}

void CIptcSheet::OnNext()
{
    if (!m_next || m_current + 1 >= m_files.size()) return;
    if (!ApplyChanges()) return;
    ++m_current;
    LoadCurrent();
}

void CIptcSheet::OnOK()
{
    if (ApplyChanges()) accept();
}

void CIptcSheet::OnCancel()
{
    // Cancel, Escape and the close box: No (and Escape or the close box of the question) keep
    // every change and the sheet. Pictures left by Previous and Next were written already.
    if (!m_discardConfirmed && HasUnsavedWork() &&
        ShowMessage(this, IDS_IPTC_DISCARD_ON_CLOSE, MB_ICONEXCLAMATION, MB_YESNO) != IDYES)
        return;
    CPropertySheet::OnCancel();
}

void CIptcSheet::OnSaveTemplate()
{
    std::string path;
    if (!AskTemplatePath(this, true, TemplateProposal(GetCurrentFile(), m_files), path)) return;
    UpdateAllPages(*this, true);
    std::string reason;
    bool saved = false;
    {
        CWaitCursor wait;
        saved = WriteTemplate(m_working, path, reason);
    }
    if (!saved) {
        ShowMessageText(this, WithNames(IDS_IPTC_TEMPLATE_SAVE_FAILED, {path + "\n\n" + reason}),
                        MB_ICONERROR, MB_OK);
        return;
    }
    // Saved over the current picture (by any of its names): the sheet reads it again, so that
    // it neither shows nor writes back what the file held before.
    std::error_code error;
    const std::string current = GetCurrentFile();
    if (!current.empty() && std::filesystem::equivalent(path, current, error)) LoadCurrent();
}

void CIptcSheet::OnLoadTemplate()
{
    std::string path;
    if (!AskTemplatePath(this, false, TemplateProposal(GetCurrentFile(), m_files), path)) return;
    CIptcData iptc;
    if (!iptc.Load(path)) {
        ShowMessageText(this, WithNames(IDS_IPTC_TEMPLATE_LOAD_FAILED, {path}), MB_ICONERROR,
                        MB_OK);
        return;
    }
    // Every field and list takes the template's value, an empty one where the template has
    // none. The loaded record stays, so the next apply writes the template's values; over
    // several pictures every field is now defined, the lists included.
    m_working.ReadFrom(iptc);
    m_undefined.clear();
    m_organization->SetPartialEntries(kIptcKeywords, {});
    m_organization->SetPartialEntries(kIptcSupplementalCategory, {});
    RefreshAllPages(*this);
}

bool CIptcSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return CPropertySheet::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    auto* key = static_cast<QKeyEvent*>(event);
    if (!widget || widget->window() != this || !(key->modifiers() & Qt::AltModifier))
        return CPropertySheet::eventFilter(watched, event);
    QPushButton* button = nullptr;
    if (m_previousMnemonic && key->key() == m_previousMnemonic) button = m_previous;
    if (m_nextMnemonic && key->key() == m_nextMnemonic) button = m_next;
    if (!button) return CPropertySheet::eventFilter(watched, event);
    if (event->type() == QEvent::ShortcutOverride) {
        // Claimed here, so that it comes back as a key press and reaches nothing else.
        event->accept();
        return true;
    }
    if (button->isEnabled()) button->click();
    return true;
}

void ShowIptcSheet(const std::string& path, const std::vector<std::string>& files, QWidget* owner)
{
    // A path that is not listed is the picture the user asked for: it goes in front of the
    // list as the current one, rather than leave the sheet editing every picture at once.
    std::vector<std::string> listed = files;
    if (!path.empty() && std::find(listed.begin(), listed.end(), path) == listed.end())
        listed.insert(listed.begin(), path);
    CIptcSheet sheet(owner);
    sheet.SetFiles(path, listed);
    (void)sheet.DoModal();
}
