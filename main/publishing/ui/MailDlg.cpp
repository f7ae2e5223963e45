/*
 * Composes a mail around a list of pictures and sends it over SMTP, or asks just for the picture
 * options and hands the pictures to the desktop's mail program; HandsOff() tells the two forms
 * apart. DoModal fills the controls from m_options, and accept reads them back, checks and saves
 * them and takes one of the two ways. Both begin with PrepareToSend, whose prepared copies lie in
 * a folder that the caller has to remove, except after a successful hand-off. The long steps run
 * as jobs behind a progress window and leave their results in locals that are read once Run has
 * returned. A send whose outcome is unknown sets m_mayHaveBeenSent, which changes the question
 * asked on closing until the mail is edited.
 */
#include "main/publishing/ui/MailDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include "framework/DialogHelpers.h"
#include "framework/FileUtils.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/core/AppLinks.h"
#include "main/core/ui/CommandHelpers.h"
#include "main/core/ui/DialogHeader.h"
#include "main/core/ui/JobProgressWindow.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/PageControls.h"
#include "main/core/ui/Separator.h"
#include "main/publishing/MailHandOff.h"
#include "main/publishing/MailPasswords.h"
#include "main/publishing/RichTextHtml.h"
#include "main/publishing/SmtpSender.h"
#include "main/publishing/ui/RichTextEditor.h"
#include "resources/TextIds.h"

namespace {

// The preferences open at the mail page with this code.
constexpr int kMailPrefsPage = 6;

// One button of the format bar: its control id, its tooltip and whether it can stay pressed.
struct FormatTool
{
    int id;
    uint32_t tip;
    bool checkable;
};
// BuildFormatBar makes the buttons from this table and UpdateControls enables them by it. A new
// tool also needs a case in the bar's switch and, when checkable, an entry in UpdateFormatButtons.
constexpr FormatTool kFormatTools[] = {
    {CMailDlg::IDC_BOLD, IDS_MAIL_TIP_BOLD, true},
    {CMailDlg::IDC_ITALIC, IDS_MAIL_TIP_ITALIC, true},
    {CMailDlg::IDC_UNDERLINE, IDS_MAIL_TIP_UNDERLINE, true},
    {CMailDlg::IDC_LEFT, IDS_MAIL_TIP_LEFT, true},
    {CMailDlg::IDC_CENTER, IDS_MAIL_TIP_CENTER, true},
    {CMailDlg::IDC_RIGHT, IDS_MAIL_TIP_RIGHT, true},
    {CMailDlg::IDC_FONT, IDS_MAIL_TIP_FONT, false},
    {CMailDlg::IDC_COLOR, IDS_MAIL_TIP_COLOR, false},
    {CMailDlg::IDC_LARGER, IDS_MAIL_TIP_LARGER, false},
    {CMailDlg::IDC_SMALLER, IDS_MAIL_TIP_SMALLER, false},
};

// Follows a send on the job's thread: the bar shows the share of the message sent.
class CSendProgress : public ISmtpSendProgress
{
public:
    CSendProgress(CJobProgressWindow& job, CWorker::CJobContext& context)
        : m_job(job), m_context(context)
    {
    }
    void Sent(uint64_t bytes, uint64_t total) override
    {
        // The first report shows that the connection stands, so the text changes here once and not
        // at every report.
        if (!m_sending) {
            m_sending = true;
            m_job.ShowText(m_context, LoadResString(IDS_MAILSEND_CONNECTED));
        }
        // The bar was opened with 100 steps: 300000 of 1200000 bytes gives 25. A total of 0 leaves
        // the bar at its start rather than dividing by zero.
        m_job.SetPosition(m_context, total ? static_cast<int>(bytes * 100 / total) : 0);
    }
    bool Cancelled() override { return m_context.IsCancelled(); }
    void Confirming() override
    {
        m_job.ShowText(m_context, LoadResString(IDS_MAILSEND_CONFIRMING));
    }

private:
    CJobProgressWindow& m_job;
    CWorker::CJobContext& m_context;
    bool m_sending = false;
};

}  // namespace

CMailDlg::CMailDlg(QWidget* parent) : CResizableDlg(IDD, parent)
{
    // m_options is filled from two groups of settings: the composer's, which accept saves, and the
    // mailer's, which is only read here and is loaded again after a visit to the preferences.
    m_options.BindComposer(m_composer);
    m_composer.Load();
    m_options.BindMailer(m_mailer);
    m_mailer.Load();
    BuildControls();
}

CMailDlg::~CMailDlg() = default;

void CMailDlg::SetFiles(const std::vector<std::string>& files)
{
    // When the dialog is given its own list there is nothing to copy.
    if (&files != &m_files) m_files = files;
}

void CMailDlg::BuildControls()
{
    auto* layout = new QVBoxLayout(this);
    // Built in both forms, even when it is hidden below, because the data exchange and the format
    // buttons reach for its controls without asking which form is shown.
    m_composing = BuildComposingPart();
    layout->addWidget(m_composing, 1);
    layout->addWidget(BuildPictureOptions());
    auto* ok = MakeControl<QPushButton>(this, IDOK);
    ok->setDefault(true);
    auto* cancel = MakeButton(this, IDCANCEL);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // These are this class's own accept and reject, so OK can leave the dialog open after a failed
    // check or send, and Cancel can ask first.
    connect(ok, &QPushButton::clicked, this, &CMailDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CMailDlg::reject);
    ApplyDialogTexts(this, IDD);
    AddDialogHeader(this, new CDialogHeader(this), -1, -1, IDS_MAIL_DESCRIPTION);
    if (HandsOff()) {
        // Only the picture options: the desktop's mail program composes the rest.
        m_composing->hide();
        setSizeGripEnabled(false);
        // The layout now holds the dialog at its natural size, which no longer counts the hidden
        // part; a size grip would have nothing to do.
        layout->setSizeConstraint(QLayout::SetFixedSize);
    } else {
        // Only the resizable form gets a placement key, so the small fixed one does not share the
        // composer's stored placement.
        SetPlacementKey(kMailSection, MailOptions::kPlacement.key);
    }
}

QWidget* CMailDlg::BuildComposingPart()
{
    auto* part = new QWidget(this);
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    // Appends a labelled line to the grid; a bookId of 0 means a field without an address book
    // button, as for the subject.
    const auto field = [&](int labelId, int fieldId, int bookId) {
        auto* edit = MakeControl<QLineEdit>(part, fieldId);
        const int row = grid->rowCount();
        grid->addWidget(MakeLabel(part, labelId, edit), row, 0);
        grid->addWidget(edit, row, 1);
        // No address book is reachable here: its buttons stay disabled.
        if (bookId) {
            auto* book = MakeButton(part, bookId);
            book->setEnabled(false);
            grid->addWidget(book, row, 2);
        }
    };
    field(IDC_TO_LABEL, IDC_TO, IDC_ADDRESS_TO);
    field(IDC_CC_LABEL, IDC_CC, IDC_ADDRESS_CC);
    auto* checkNames = MakeButton(part, IDC_CHECK_NAMES);
    checkNames->setEnabled(false);
    grid->addWidget(checkNames, 0, 3, 2, 1);
    field(IDC_SUBJECT_LABEL, IDC_SUBJECT, 0);
    grid->setColumnStretch(1, 1);

    m_editor = MakeControl<CRichTextEditor>(part, IDC_BODY);
    auto* plain = MakeCheckBox(part, IDC_PLAIN_TEXT);

    auto* layout = new QVBoxLayout(part);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(grid);
    layout->addWidget(BuildFormatBar());
    layout->addWidget(m_editor, 1);
    layout->addWidget(plain);

    // Any change of what the mail says makes it one the server never had.
    for (const int id : {IDC_TO, IDC_CC, IDC_SUBJECT})
        connect(FindControl<QLineEdit>(part, id), &QLineEdit::textEdited, this,
                [this] { m_mayHaveBeenSent = false; });
    // contentsChanged comes for formatting as well as for text, so making one word bold also
    // counts as a changed mail.
    connect(m_editor->document(), &QTextDocument::contentsChanged, this,
            [this] { m_mayHaveBeenSent = false; });
    // clicked comes from the user but not from setChecked, so neither the data exchange nor the
    // taking back of the tick in OnPlainText asks the question again.
    connect(plain, &QCheckBox::clicked, this, [this] { OnPlainText(); });
    connect(m_editor, &CRichTextEditor::FormatChanged, this, [this] { UpdateFormatButtons(); });
    return part;
}

QWidget* CMailDlg::BuildFormatBar()
{
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    for (const FormatTool& tool : kFormatTools) {
        auto* button = MakeControl<QToolButton>(bar, tool.id);
        button->setCheckable(tool.checkable);
        button->setToolTip(QString::fromStdString(LoadResString(tool.tip)));
        // Without focus of their own the buttons leave the cursor and the selection in the editor,
        // where the format is to apply.
        button->setFocusPolicy(Qt::NoFocus);
        row->addWidget(button);
        connect(button, &QToolButton::clicked, this, [this, id = tool.id] {
            switch (id) {
                case IDC_BOLD:
                    m_editor->ToggleBold();
                    break;
                case IDC_ITALIC:
                    m_editor->ToggleItalic();
                    break;
                case IDC_UNDERLINE:
                    m_editor->ToggleUnderline();
                    break;
                case IDC_LEFT:
                    m_editor->AlignParagraphs(Qt::AlignLeft);
                    break;
                case IDC_CENTER:
                    m_editor->AlignParagraphs(Qt::AlignHCenter);
                    break;
                case IDC_RIGHT:
                    m_editor->AlignParagraphs(Qt::AlignRight);
                    break;
                case IDC_FONT:
                    m_editor->ChooseFont();
                    break;
                case IDC_COLOR:
                    m_editor->ChooseColor();
                    break;
                case IDC_LARGER:
                    m_editor->ChangeFontSize(1);
                    break;
                case IDC_SMALLER:
                    m_editor->ChangeFontSize(-1);
                    break;
                default:
                    break;
            }
            // A checkable button flips itself on a click, whatever the editor did. Clicking Left
            // in a paragraph that is already left would release the button; setting all states
            // from the editor presses it again.
            UpdateFormatButtons();
            m_editor->setFocus();
        });
    }
    row->addStretch(1);
    return bar;
}

QWidget* CMailDlg::BuildPictureOptions()
{
    auto* part = new QWidget(this);
    auto* grid = new QGridLayout(part);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(MakeControl<CStaticSeparator>(part, IDC_PICTURES_SEPARATOR), 0, 0, 1, 5);
    auto* action = MakeControl<QComboBox>(part, IDC_ACTION);
    // The order is part of the stored setting: the index becomes m_options.action, which is
    // compared with kMailSendOriginals and kMailResizeToJpeg.
    for (uint32_t text :
         {IDS_MAIL_ACTION_ORIGINALS, IDS_MAIL_ACTION_CONVERT, IDS_MAIL_ACTION_RESIZE})
        action->addItem(QString::fromStdString(LoadResString(text)));
    grid->addWidget(MakeLabel(part, IDC_ACTION_LABEL, action), 1, 0);
    grid->addWidget(action, 1, 1, 1, 4);
    auto* resize = MakeControl<QComboBox>(part, IDC_RESIZE_TYPE);
    // The index becomes m_options.resizeType. The custom size has to stay at index 3, the value
    // for which UpdateControls opens the size field.
    for (uint32_t text :
         {IDS_MAIL_RESIZE_1600, IDS_MAIL_RESIZE_1024, IDS_MAIL_RESIZE_640, IDS_MAIL_RESIZE_CUSTOM})
        resize->addItem(QString::fromStdString(LoadResString(text)));
    grid->addWidget(MakeLabel(part, IDC_RESIZE_LABEL, resize), 2, 0);
    grid->addWidget(resize, 2, 1);
    grid->addWidget(MakeNumberField(part, IDC_IMAGE_SIZE), 2, 2);
    auto* quality = MakeNumberField(part, IDC_JPEG_QUALITY);
    grid->addWidget(MakeLabel(part, IDC_QUALITY_LABEL, quality), 2, 3);
    grid->addWidget(quality, 2, 4);
    grid->addWidget(MakeLabel(part, IDC_COUNT_LABEL), 3, 0);
    grid->addWidget(MakeControl<QLabel>(part, IDC_COUNT), 3, 1);
    grid->addWidget(MakeLabel(part, IDC_SIZE_LABEL), 4, 0);
    m_sizeText = MakeControl<QLabel>(part, IDC_SIZE_TEXT);
    grid->addWidget(m_sizeText, 4, 1, 1, 2);
    auto* compute = MakeButton(part, IDC_COMPUTE_SIZE);
    auto* preview = MakeButton(part, IDC_PREVIEW);
    grid->addWidget(compute, 3, 3, 1, 2);
    grid->addWidget(preview, 4, 3, 1, 2);
    grid->setColumnStretch(1, 1);

    // A new choice of what happens to the pictures makes the size computed before stale.
    connect(action, &QComboBox::activated, this, [this] {
        (void)DoDataExchange(true);
        // UpdateControls works from m_options, so the exchange has to come first. Its result is
        // ignored: a number out of range need not keep the controls from following the new choice.
        UpdateControls();
    });
    // activated comes from the user's choice and not from setCurrentIndex, so filling the controls
    // does not start a second exchange in the middle of the first.
    connect(resize, &QComboBox::activated, this, [this] {
        (void)DoDataExchange(true);
        UpdateControls();
    });
    connect(compute, &QPushButton::clicked, this, [this] { OnComputeSize(); });
    connect(preview, &QPushButton::clicked, this, [this] { OnPreview(); });
    return part;
}

int CMailDlg::DoModal()
{
    // Set here rather than in the constructor, because SetFiles is called only after the dialog is
    // built.
    FindControl<QLabel>(this, IDC_COUNT)->setText(QString::number(m_files.size()));
    DoDataExchange(false);
    // Follows the exchange so that the enabled controls match the values just put into them,
    // corrected ones included.
    UpdateControls();
    UpdateFormatButtons();
    m_editor->setFocus();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// Moves the fields between the controls and the members, reading them back when save is true. The
// body is not part of it: BuildMessage takes it from the editor. In the hand-off form the hidden
// fields are exchanged as well.
bool CMailDlg::DoDataExchange(bool save)
{
    CDataExchange dx(this, save);
    DDX_EditString(dx, IDC_TO, m_options.to);
    DDX_EditString(dx, IDC_CC, m_options.cc);
    // The subject belongs to this mail and is held beside m_options, not in it.
    DDX_EditString(dx, IDC_SUBJECT, m_subject);
    DDX_CheckBool(dx, IDC_PLAIN_TEXT, m_options.plainText);
    DDX_CBIndex(dx, IDC_ACTION, m_options.action);
    // A choice outside its range is quietly set to the default, here and for the resize type,
    // while the two numbers below make the exchange fail.
    if (!InRange(MailOptions::kAction, m_options.action))
        m_options.action = MailOptions::kAction.defaultValue;
    DDX_CBIndex(dx, IDC_RESIZE_TYPE, m_options.resizeType);
    if (!InRange(MailOptions::kResizeType, m_options.resizeType))
        m_options.resizeType = MailOptions::kResizeType.defaultValue;
    DDX_TextInt(dx, IDC_IMAGE_SIZE, m_options.imageSize);
    DDV_RangeInt(dx, m_options.imageSize, MailOptions::kImageSize.minimum,
                 MailOptions::kImageSize.maximum);
    DDX_TextInt(dx, IDC_JPEG_QUALITY, m_options.jpegQuality);
    DDV_RangeInt(dx, m_options.jpegQuality, MailOptions::kJpegQuality.minimum,
                 MailOptions::kJpegQuality.maximum);
    return !dx.Failed();
}

void CMailDlg::UpdateControls()
{
    const bool formatting = !m_options.plainText;
    for (const FormatTool& tool : kFormatTools) EnableControl(this, tool.id, formatting);
    m_editor->SetFormattingEnabled(formatting);
    EnableControl(this, IDC_RESIZE_TYPE, m_options.action == kMailResizeToJpeg);
    // The size counts for one combination only: with resizing chosen, type 1 leaves the field
    // disabled and type 3 opens it.
    EnableControl(this, IDC_IMAGE_SIZE,
                  m_options.action == kMailResizeToJpeg && m_options.resizeType == 3);
    // The quality applies to converting as well as to resizing, so only sending the originals
    // disables it.
    EnableControl(this, IDC_JPEG_QUALITY, m_options.action != kMailSendOriginals);
    // Every change of the picture choices passes through here, so a size computed for the earlier
    // choice does not stay on show.
    ResetSizeText();
}

void CMailDlg::UpdateFormatButtons()
{
    // Reads the format at the cursor, with the document's default font to fall back on, so that
    // the buttons show what the next typed character will look like.
    const RichTextRun run =
        RunOfFormat(m_editor->currentCharFormat(), m_editor->document()->defaultFont());
    const Qt::Alignment alignment = m_editor->alignment();
    // The alignment is a set of flags, tested in the order centre, right, then left for the rest.
    // Exactly one of the three buttons is therefore pressed, and a justified paragraph shows as
    // left.
    const bool centred = (alignment & Qt::AlignHCenter) != 0;
    const bool right = !centred && (alignment & Qt::AlignRight) != 0;
    const std::pair<int, bool> states[] = {
        {IDC_BOLD, run.bold},           {IDC_ITALIC, run.italic}, {IDC_UNDERLINE, run.underline},
        {IDC_LEFT, !centred && !right}, {IDC_CENTER, centred},    {IDC_RIGHT, right},
    };
    // setChecked does not emit clicked, so showing a state does not apply it to the text again.
    for (const auto& [id, on] : states)
        if (auto* button = FindControl<QToolButton>(this, id)) button->setChecked(on);
}

void CMailDlg::ResetSizeText()
{
    m_sizeText->setText(QString::fromStdString(LoadResString(IDS_MAIL_SIZE_UNKNOWN)));
}

void CMailDlg::OnPlainText()
{
    auto* plain = FindControl<QCheckBox>(this, IDC_PLAIN_TEXT);
    // Asked only when there is text whose formatting would be lost. An empty body or a tick taken
    // away goes through without a question.
    if (plain->isChecked() && !m_editor->document()->isEmpty() &&
        ShowMessage(this, IDS_MAIL_PLAIN_TEXT_QUESTION, MB_ICONQUESTION, MB_YESNO,
                    IDS_MAIL_PLAIN_TEXT_QUESTION) != IDYES) {
        // Only the tick is taken back: m_options.plainText has not been touched yet, so the other
        // controls still match.
        plain->setChecked(false);
        return;
    }
    // Runs only when plain text is turned on. Turning it off allows formatting again but does not
    // bring back what was cleared.
    if (plain->isChecked()) m_editor->ClearFormatting();
    m_options.plainText = plain->isChecked();
    UpdateControls();
    UpdateFormatButtons();
    m_editor->setFocus();
}

// Makes the attachments on a worker behind a progress window. After true the caller owns the
// folder in result and has to remove it; after false it is already gone.
bool CMailDlg::Prepare(MailPrepareMode mode, MailAttachments& result)
{
    // The options and the list are copied so that the job does not read the dialog's members from
    // its own thread. The options come from the last exchange, which the callers make first.
    const MailPictureOptions options = MailPictureOptions::From(m_options);
    const std::vector<std::string> files = m_files;
    // Tells a finished job from one that ended before its work was done. Without it, a result that
    // nobody filled in would pass for a success, as it is not marked cancelled.
    bool ran = false;
    CJobProgressWindow job(this);
    job.Run([&](CWorker::CJobContext& context) {
        // The bar gets one step for each picture in the list.
        job.OpenProgress(context, static_cast<int>(files.size()));
        job.ShowText(context, LoadResString(IDS_MAILSEND_PREPARING));
        result = PrepareMailAttachments(context, files, options, mode);
        ran = true;
    });
    if (ran && !result.cancelled) return true;
    // A cancelled preparation leaves nothing behind and nothing is sent.
    result.RemoveFolder();
    return false;
}

bool CMailDlg::PrepareToSend(MailPrepareMode mode, MailAttachments& result)
{
    if (!Prepare(mode, result)) return false;
    // A mail without any pictures is fine; a list of which nothing could be prepared is not. Of
    // three files one prepared picture is enough to go on, none stops the send.
    if (m_files.empty() || !result.pictures.empty()) return true;
    // Nothing to attach: the typed mail stays for another try.
    ShowMessage(this, IDS_MAILSEND_NOTHING_ATTACHED, MB_ICONEXCLAMATION, MB_OK);
    result.RemoveFolder();
    return false;
}

void CMailDlg::OnComputeSize()
{
    // The exchange also brings a typed size or quality into m_options, from which Prepare takes
    // its options.
    if (!DoDataExchange(true)) return;
    MailAttachments attachments;
    if (!Prepare(MailPrepareMode::Measure, attachments)) {
        ResetSizeText();
        return;
    }
    // The total is read after the folder has gone, so RemoveFolder has to leave totalBytes as it
    // is.
    attachments.RemoveFolder();
    // Whole kilobytes, rounded down: 1000000 bytes show as 976.
    m_sizeText->setText(QString::fromStdString(
        FormatResString(IDS_MAIL_SIZE_KB, static_cast<int>(attachments.totalBytes / 1024))));
}

void CMailDlg::OnPreview()
{
    if (!DoDataExchange(true)) return;
    MailAttachments attachments;
    // Prepared in the same mode as a send over SMTP, so the viewer shows the copies such a mail
    // would carry.
    if (!Prepare(MailPrepareMode::Send, attachments)) {
        ResetSizeText();
        return;
    }
    std::vector<std::string> paths;
    for (const auto& [name, path] : attachments.Map()) paths.push_back(path);
    const AppLinks& links = GetAppLinks();
    // Without a viewer linked in, or with no picture prepared, the preview comes down to computing
    // the size.
    if (!paths.empty() && links.showImageViewer)
        (void)links.showImageViewer(this, paths, false, false, std::string());
    // The copies go as soon as showImageViewer has returned, so the viewer may not need them after
    // that.
    attachments.RemoveFolder();
    m_sizeText->setText(QString::fromStdString(
        FormatResString(IDS_MAIL_SIZE_KB, static_cast<int>(attachments.totalBytes / 1024))));
}

void CMailDlg::accept()
{
    if (!DoDataExchange(true)) return;
    if (!HandsOff()) {
        // One recipient is enough, in either field. These checks are skipped for a hand-off, where
        // recipients and subject are entered in the mail program.
        if (ParseMailRecipients(m_options.to).empty() &&
            ParseMailRecipients(m_options.cc).empty()) {
            ShowMessage(this, IDS_MAIL_NO_RECIPIENT, MB_ICONEXCLAMATION, MB_OK);
            return;
        }
        if (m_subject.empty() && ShowMessage(this, IDS_MAIL_NO_SUBJECT, MB_ICONQUESTION, MB_YESNO,
                                             IDS_MAIL_NO_SUBJECT) != IDYES)
            return;
    }
    // The picture options and recipients are kept even when the mail then fails.
    m_composer.Save();
    // The dialog closes only when the chosen way succeeded. Otherwise it stays open with all that
    // was typed, ready for another try.
    if (HandsOff() ? HandOff() : SendOverSmtp()) QDialog::accept();
}

// Tells whether closing would lose something the user typed. The picture options do not count, and
// a dialog that is not on screen has nothing to lose.
bool CMailDlg::HasUnsavedWork()
{
    if (HandsOff() || !isVisible()) return false;
    // The recipients come filled in from the last mail: only what the user typed counts.
    for (const int id : {IDC_TO, IDC_CC})
        if (auto* field = FindControl<QLineEdit>(this, id); field && field->isModified())
            return true;
    // Blanks alone do not count as work, neither in the subject nor in the body.
    auto* subject = FindControl<QLineEdit>(this, IDC_SUBJECT);
    return (subject && !subject->text().trimmed().isEmpty()) ||
           !m_editor->toPlainText().trimmed().isEmpty();
}

uint32_t CMailDlg::DiscardQuestion(bool quitting) const
{
    // After a send without a clear outcome the question must not suggest that the mail surely
    // stayed here, so it has a text of its own, for quitting and for closing.
    if (m_mayHaveBeenSent)
        return quitting ? IDS_MAIL_MAY_BE_SENT_FOR_QUIT : IDS_MAIL_MAY_BE_SENT_ON_CLOSE;
    return quitting ? IDS_MAIL_DISCARD_FOR_QUIT : IDS_MAIL_DISCARD_ON_CLOSE;
}

bool CMailDlg::ConfirmDiscardForQuit()
{
    // The answer is kept for reject, which then closes without asking a second time. A No sets it
    // back, so a later Cancel asks as usual.
    m_discardConfirmed =
        ShowMessage(this, DiscardQuestion(true), MB_ICONEXCLAMATION, MB_YESNO) == IDYES;
    return m_discardConfirmed;
}

void CMailDlg::reject()
{
    // No, Escape and the close box of the question keep the mail and the composer.
    if (!m_discardConfirmed && HasUnsavedWork() &&
        ShowMessage(this, DiscardQuestion(false), MB_ICONEXCLAMATION, MB_YESNO) != IDYES)
        return;
    CResizableDlg::reject();
}

// Puts the mail together from m_options, the subject and the editor, so the fields have to be
// exchanged beforehand, as accept does. It reads widgets and therefore belongs on the window's
// thread.
MailMessage CMailDlg::BuildMessage(const MailAttachments& attachments) const
{
    MailMessage message;
    message.from = {m_options.name, m_options.email};
    message.replyTo = message.from;
    message.to = ParseMailRecipients(m_options.to);
    message.cc = ParseMailRecipients(m_options.cc);
    message.subject = m_subject;
    // The plain text is set in both cases; the HTML body is added only for a formatted mail.
    message.textBody = m_editor->toPlainText().toStdString();
    // Every picture of the list has its paragraph, also one that was left out.
    std::vector<std::string> ids(m_files.size());
    // Starts from the original names; the loop below replaces the ids of prepared pictures, whose
    // names may differ. With three files of which the second was left out, the attachments carry
    // indexes 0 and 2, and ids keeps three entries so that these still match.
    for (size_t i = 0; i < m_files.size(); ++i) ids[i] = MailContentId(i, GetFileName(m_files[i]));
    for (const MailPreparedPicture& picture : attachments.pictures)
        if (picture.index < ids.size())
            ids[picture.index] = MailContentId(picture.index, picture.name);
    if (!m_options.plainText)
        message.htmlBody = AppendPictureParagraphs(RichTextToHtml(*m_editor->document()), ids);
    // Each attachment gets the id its paragraph in the HTML body uses, which ties the two
    // together. The last value is false for plain text, which has no such paragraphs.
    for (const MailPreparedPicture& picture : attachments.pictures)
        message.attachments.push_back(
            {picture.name, picture.path,
             picture.index < ids.size() ? ids[picture.index] : std::string(),
             !m_options.plainText});
    return message;
}

bool CMailDlg::HandOff()
{
    MailAttachments attachments;
    if (!PrepareToSend(MailPrepareMode::HandOff, attachments)) return false;
    std::vector<std::string> paths;
    for (const MailPreparedPicture& picture : attachments.pictures) paths.push_back(picture.path);
    MailHandOffResult result;
    CJobProgressWindow job(this);
    job.Run([&](CWorker::CJobContext& context) {
        // A single step that is not moved: the hand-off reports no progress, so the window only
        // shows that something is going on.
        job.OpenProgress(context, 1);
        job.ShowText(context, LoadResString(IDS_MAILSEND_CONNECTED));
        result = HandMailToDesktop(std::string(), std::string(), paths);
    });
    if (!result.handedOver) {
        // The reason comes ready worded with the result, and with no mail program to read them the
        // copies can go at once.
        ShowMessageText(this, result.message, MB_ICONHAND, MB_OK);
        attachments.RemoveFolder();
        return false;
    }
    // The mail program reads the pictures when its mail goes out, long after this: the
    // prepared copies stay.
    return true;
}

bool CMailDlg::SendOverSmtp()
{
    MailAttachments attachments;
    if (!PrepareToSend(MailPrepareMode::Send, attachments)) return false;
    // Built before the job starts, because it reads the editor, which the worker must not touch.
    const MailMessage message = BuildMessage(attachments);
    // The pictures and both bodies, before any encoding for the transfer. With 2097152 bytes of
    // pictures, 1024 of text and 2048 of HTML the question names 2051 KB.
    const uint64_t size = attachments.totalBytes + message.textBody.size() +
                          (message.htmlBody ? message.htmlBody->size() : 0);
    // No keeps the composer open with everything typed, so that the user may leave pictures
    // out or make them smaller and send again.
    if (ShowMessageText(this, FormatResString(IDS_MAIL_CONFIRM_SIZE, static_cast<int>(size / 1024)),
                        MB_ICONQUESTION, MB_YESNO, IDS_MAIL_CONFIRM_SIZE) != IDYES) {
        attachments.RemoveFolder();
        return false;
    }

    const SmtpServerAccount account = SmtpServerAccount::From(m_options);
    const std::optional<std::string> oldPassword = ReadOldMailPassword();
    // Handed to the lookup, which calls it when it needs the user. It opens a dialog, so it has to
    // run on the window's thread although the lookup is started from the worker. Cancel gives no
    // value, while OK on an empty field gives an empty password; the two are not the same.
    const auto ask = [this, account](bool keyringSilent) -> std::optional<std::string> {
        QInputDialog dialog(this);
        dialog.setWindowTitle(QString::fromStdString(LoadResString(IDS_MAILSEND_PASSWORD_CAPTION)));
        // A keyring that does not answer is there all the same: the prompt says what happened
        // rather than that there is no keyring.
        const std::string prompt =
            keyringSilent
                ? LoadResString(IDS_KEYRING_NO_ANSWER) + "\n\n" +
                      FormatResString(IDS_MAILSEND_PASSWORD_PROMPT_KEYRING_SILENT, account.user,
                                      account.server)
                : FormatResString(IDS_MAILSEND_PASSWORD_PROMPT, account.user, account.server);
        // Comes before the loop, which looks for the label among the dialog's children.
        dialog.setLabelText(QString::fromStdString(prompt));
        // The prompt names the user and the server as typed.
        for (QLabel* label : dialog.findChildren<QLabel*>()) ShowAsPlainText(label);
        dialog.setTextEchoMode(QLineEdit::Password);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.textValue().toStdString();
    };
    // Starts as cancelled, so that a job that returns early, for instance after an escaped
    // password prompt, counts as a cancel and brings up no failure message.
    SmtpSendResult result{SmtpResult::Cancelled, {}};
    CJobProgressWindow job(this);
    job.Run([&](CWorker::CJobContext& context) {
        // One step for each percent, the scale in which CSendProgress reports.
        job.OpenProgress(context, 100);
        job.ShowText(context, LoadResString(IDS_MAILSEND_CONNECTING));
        std::string password;
        // A server without login gets an empty password, and neither the keyring nor the user is
        // asked.
        if (account.login) {
            const AccountPassword found =
                FindMailPassword(context, account.user, account.server, oldPassword, ask);
            // Escaped or cancelled: nothing is sent.
            if (found.cancelled || !found.password) return;
            password = *found.password;
        }
        CSendProgress progress(job, context);
        result = SendMail(account, password, message, progress);
        if (result.result == SmtpResult::Sent) {
            // Fills the bar whatever the last report was, also when the total had been 0.
            job.SetPosition(context, 100);
            job.ShowText(context, LoadResString(IDS_MAILSEND_DONE));
        }
    });
    // Waits until the job has ended, since the message names the pictures by their paths in this
    // folder. It goes after a failure too, as the next try prepares the pictures afresh.
    attachments.RemoveFolder();
    if (result.result == SmtpResult::Sent) return true;
    // A later send of the same mail that fails does not undo what an earlier one may have done.
    if (result.result == SmtpResult::Unconfirmed ||
        result.result == SmtpResult::CancelledUnconfirmed)
        m_mayHaveBeenSent = true;
    // A plain cancel needs no message. One that came too late to be sure is reported, because the
    // mail may have gone out.
    if (result.result != SmtpResult::Cancelled) ReportSendFailure(result.result, result.detail);
    return false;
}

void CMailDlg::ReportSendFailure(SmtpResult result, const std::string& detail)
{
    // A text number of 0 means there is no fixed text for this result, and the detail that came
    // with it is shown instead.
    const int textId = SmtpFailureTextId(result);
    std::string text = textId ? LoadResString(static_cast<uint32_t>(textId)) : detail;
    // The texts that offer the mail page ask whether to open it.
    if (!SmtpFailureOffersSettings(result)) {
        ShowMessageText(this, text, MB_ICONHAND, MB_OK);
        return;
    }
    if (ShowMessageText(this, text, MB_ICONHAND, MB_YESNO) != IDYES) return;
    (void)ShowPreferences(kMailPrefsPage, this);
    // The account may have been changed in the preferences, and the next try has to use the new
    // one. The composer's group is not loaded again, which would put the saved recipients and
    // options in place of the current ones.
    m_mailer.Load();
}

void RunMailComposer(QWidget* owner, const std::vector<std::string>& files)
{
    // The composer lives for this one call, which returns when it is closed. The files go in
    // before DoModal, which shows their number, and the outcome is not passed on because the
    // dialog tells the user itself.
    CMailDlg dialog(owner);
    dialog.SetFiles(files);
    (void)dialog.DoModal();
}
