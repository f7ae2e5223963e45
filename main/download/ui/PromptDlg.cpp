/*
 * Asks the user for a description and date before a transfer, beside a preview of the pictures,
 * and in a second dialog for a single line of text. Ask copies the caller's values into members,
 * InitDialog moves them into the controls, and Confirm takes them back through TakeValues, so the
 * caller's variables change only on acceptance. The picture list, its source and the proposed
 * values have to be set before Ask, because the controls are brought up to date there. Stepping
 * through the pictures changes the preview and the counter but not the values being entered.
 */
#include "main/download/ui/PromptDlg.h"

#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/core/ui/ImagePreview.h"
#include "main/core/ui/HistoryCombo.h"
#include "main/core/ui/MessageBox.h"
#include "resources/TextIds.h"
#include "main/core/ui/PageControls.h"
#include "main/download/TransfererDOS.h"
#include "main/download/ui/CardThumbnails.h"

namespace {

// The range of dates the program keeps; the pickers' own lower bound lies later.
const QDateTime kFirstDate(QDate(100, 1, 1), QTime(0, 0));
const QDateTime kLastDate(QDate(9999, 12, 31), QTime(23, 59, 59));

// The format ends at whole seconds, which is why TakeValues has to treat an untouched picker as no
// change.
QString DateTimeFormat() { return PickerDateFormat() + QStringLiteral(" HH:mm:ss"); }

// Holds the preview; while the preview is hidden (no thumbnail) it shows a crossed frame in
// its place, so the user sees that the picture has no preview rather than an empty gap.
class PreviewFrame : public QWidget
{
public:
    explicit PreviewFrame(QWidget* parent = nullptr) : QWidget(parent) {}
    void SetPreview(QWidget* preview) { m_preview = preview; }

protected:
    void paintEvent(QPaintEvent* /*event*/) override
    {
        // isVisibleTo asks whether the preview itself was hidden, whatever the state of the window
        // around it; isVisible would also be false when only the window is not shown.
        if (!m_preview || m_preview->isVisibleTo(this)) return;
        QPainter painter(this);
        painter.setPen(QPen(Qt::black, 1));
        // The preview fills this frame; a hidden one is no longer laid out, so its own
        // geometry may be stale.
        const QRect r = rect();
        // A one-pixel pen draws the right and bottom edges one pixel beyond the given size, so the
        // rectangle is shrunk by one: in a frame 200 wide the right edge lands on x = 199, the
        // last visible column.
        painter.drawRect(r.adjusted(0, 0, -1, -1));
        painter.drawLine(r.topLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomLeft());
    }

private:
    // Not owned here: the preview is a child widget of this frame, and Qt deletes it with its
    // parent.
    QWidget* m_preview = nullptr;
};

// A field's label: its access key ("&Date:") moves to the field, and only a label with a
// field to lead to draws the key underlined instead of a literal '&'.
QLabel* MakeFieldLabel(QWidget* parent, int id, QWidget* field)
{
    return MakeLabel(parent, id, field);
}

// Puts the window in the middle of its parent (or of its screen without one).
void CenterOverParent(QWidget* window)
{
    // Stays empty when there is neither a visible parent nor a screen; the window then keeps its
    // position.
    QRect area;
    if (QWidget* parent = window->parentWidget(); parent && parent->isVisible())
        area = parent->window()->frameGeometry();
    else if (QScreen* screen = window->screen())
        area = screen->availableGeometry();
    if (area.isEmpty()) return;
    // The frame geometry includes the title bar and borders, and move() places a window by that
    // same outer corner, so the whole window is centred and not just its contents.
    QRect frame = window->frameGeometry();
    frame.moveCenter(area.center());
    window->move(frame.topLeft());
}

// Takes the foreground even while another program is in front: a download may start from a
// device event.
void PullToForeground(QWidget* window)
{
    window->raise();
    window->activateWindow();
}

}  // namespace

// ---------------------------------------------------------------------------------------------

CPromptDlg::CPromptDlg(int titleId, QWidget* parent)
    : CResizableDlg(IDD_PROMPT_DESCRIPTION, parent),
      m_titleId(titleId),
      m_date(OleDate::CurrentLocalTime())
{
    // A window of its own in the task bar.
    setWindowFlag(Qt::Window);
    // A ticket of 0 means that no thumbnail is awaited. UpdatePreview stores the ticket when Start
    // returns, so an image must be delivered after that to be matched. Clearing the ticket here
    // makes each request count once.
    m_cardThumbnails =
        std::make_unique<CCardThumbnails>(this, [this](uint64_t ticket, const QImage& image) {
            // Only the picture still shown: one the user stepped past is dropped.
            if (ticket != m_awaitedThumbnail) return;
            m_awaitedThumbnail = 0;
            ShowPreview(image);
        });

    auto* frame = new PreviewFrame(this);
    SetControlId(frame, IDC_PROMPT_PREVIEW_FRAME);
    frame->setMinimumSize(200, 150);
    m_previewFrame = frame;
    m_preview = new CImagePreview(frame);
    SetControlId(m_preview, IDC_PROMPT_PREVIEW);
    m_preview->SetEnlarge(true);
    frame->SetPreview(m_preview);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->addWidget(m_preview);

    m_description = new CHistoryCombo(this);
    SetControlId(m_description, IDC_PROMPT_DESCRIPTION);
    m_description->setMinimumWidth(240);
    m_datePicker = new QDateTimeEdit(this);
    SetControlId(m_datePicker, IDC_PROMPT_DATE);
    m_datePicker->setCalendarPopup(true);
    m_datePicker->setDisplayFormat(DateTimeFormat());
    m_datePicker->setDateTimeRange(kFirstDate, kLastDate);
    auto* inputs = new QVBoxLayout;
    inputs->addWidget(MakeFieldLabel(this, IDC_PROMPT_DESCRIPTION_LABEL, m_description));
    inputs->addWidget(m_description);
    inputs->addSpacing(8);
    inputs->addWidget(MakeFieldLabel(this, IDC_PROMPT_DATE_LABEL, m_datePicker));
    inputs->addWidget(m_datePicker);
    inputs->addStretch(1);

    m_previous = MakeButton(this, IDC_PROMPT_PREVIOUS);
    m_next = MakeButton(this, IDC_PROMPT_NEXT);
    m_counter = MakeLabel(this, IDC_PROMPT_COUNTER);
    m_counter->setAlignment(Qt::AlignCenter);
    auto* navigation = new QHBoxLayout;
    navigation->addWidget(m_previous);
    navigation->addWidget(m_counter, 1);
    navigation->addWidget(m_next);

    m_ok = MakeButton(this, IDOK);
    m_ok->setDefault(true);
    m_okForAll = MakeButton(this, ID_PROMPT_OK_FOR_ALL);
    m_proposed = MakeButton(this, ID_PROMPT_PROPOSED);
    m_cancel = MakeButton(this, IDCANCEL);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* button : {m_ok, m_okForAll, m_proposed, m_cancel}) buttons->addWidget(button);
    buttons->addStretch(1);

    auto* grid = new QGridLayout(this);
    grid->addWidget(frame, 0, 0);
    grid->addLayout(inputs, 0, 1);
    grid->addLayout(navigation, 1, 0, 1, 2);
    grid->addLayout(buttons, 2, 0, 1, 2);
    grid->setRowStretch(0, 1);
    grid->setColumnStretch(0, 1);

    connect(m_ok, &QPushButton::clicked, this, [this] { Confirm(PromptConfirmed); });
    connect(m_okForAll, &QPushButton::clicked, this, [this] { Confirm(PromptConfirmedForAll); });
    connect(m_proposed, &QPushButton::clicked, this, &CPromptDlg::UseProposedValues);
    // Goes through the overridden reject, so the button obeys the same m_cancelEnabled rule as
    // Escape.
    connect(m_cancel, &QPushButton::clicked, this, &CPromptDlg::reject);
    connect(m_previous, &QPushButton::clicked, this, [this] { Step(-1); });
    connect(m_next, &QPushButton::clicked, this, [this] { Step(1); });

    ApplyDialogTexts(this, IDD_PROMPT_DESCRIPTION);
    // Read only after the dialog texts are applied, because the text for m_titleId is appended to
    // the caption found here.
    const QString caption = windowTitle();
    setWindowTitle(caption + QStringLiteral(" - ") +
                   QString::fromStdString(LoadResString(static_cast<uint32_t>(m_titleId))));
    setWindowIcon(ResIcon(IDI_PROMPT));
    SetPlacementKey(kPromptHistorySection, kPromptPlacementKey);
}

// Defined here, where CardThumbnails.h is included, because deleting the CCardThumbnails needs its
// complete type.
CPromptDlg::~CPromptDlg() = default;

// Keeps a copy of the list but only the pointer to the source, which must therefore outlive any
// later preview update. Nothing is redrawn here; resetting the awaited ticket drops a thumbnail
// still on its way for the previous list.
void CPromptDlg::SetImages(const TransferItemList& images, ITransferer* source, bool navigation)
{
    if (&images != &m_images) m_images = images;
    // The index counts from 1 as the counter shows it, and 0 means an empty list. With three
    // pictures it starts at 1, reads "1 / 3" and refers to element 0.
    m_index = m_images.empty() ? 0 : 1;
    m_source = source;
    m_navigation = navigation;
    m_awaitedThumbnail = 0;
}

void CPromptDlg::SetCardThumbnailMaker(std::function<QImage(const std::string&)> maker)
{
    m_cardThumbnails->SetMaker(std::move(maker));
}

// Only stores the proposal; InitDialog enables the button for it. The separate flag lets an empty
// description count as a proposal too.
void CPromptDlg::SetInitialValues(const OleDate& date, const std::string& description)
{
    m_proposedDate = date;
    m_proposedDescription = description;
    m_proposedValues = true;
}

// Refuses the characters listed below and accepts everything else, including an empty text: "Beach
// 2" passes, "Beach/2" does not.
bool CPromptDlg::IsValidDescription(const std::string& description)
{
    return description.find_first_of("/\\:*?\"<>|") == std::string::npos;
}

// Both arguments are input and output. On cancel they keep the caller's values, even if the user
// had edited the fields or taken the proposed ones.
int CPromptDlg::Ask(OleDate& date, std::string& description)
{
    m_date = date;
    m_descriptionValue = description;
    m_resultCode = 0;
    InitDialog();
    if (exec() != QDialog::Accepted) return PromptCancelled;
    date = m_date;
    description = m_descriptionValue;
    return m_resultCode;
}

void CPromptDlg::InitDialog()
{
    // Must come before LoadHistory: filling the controls afterwards would overwrite the remembered
    // description with the caller's.
    FillControls();
    m_datePicker->setEnabled(m_dateEnabled);
    m_cancel->setEnabled(m_cancelEnabled);
    m_proposed->setEnabled(m_proposedValues);

    // A remembered last description replaces the caller's; ID_PROMPT_PROPOSED brings it back.
    m_description->SetMaxHistoryItems(kPromptHistoryLimit);
    m_description->LoadHistory(kPromptHistorySection, kPromptHistoryPrefix);
    m_description->SelectAllText();
    m_description->setFocus();
    UpdatePreview();
}

void CPromptDlg::FillControls()
{
    m_description->SetText(m_descriptionValue);
    m_datePicker->setDateTime(OleDateToQDateTime(m_date));
}

// Centring follows the base class's handling, so it overrides a position set there.
void CPromptDlg::showEvent(QShowEvent* event)
{
    CResizableDlg::showEvent(event);
    CenterOverParent(this);
    PullToForeground(this);
    m_description->setFocus();
}

// Moves the controls' contents into the members, or returns false with both members unchanged,
// since the description is checked before anything is assigned. An invalid m_date is replaced by
// whatever an enabled picker shows.
bool CPromptDlg::TakeValues()
{
    const std::string text = m_description->Text();
    if (!IsValidDescription(text)) {
        ShowMessage(this, IDS_PROMPT_INVALID_DESCRIPTION, MB_ICONERROR, MB_OK);
        m_description->setFocus();
        return false;
    }
    m_descriptionValue = text;
    // The picker shows whole seconds: an untouched picker keeps the caller's exact value, and a
    // disabled one cannot have been changed at all.
    if (m_datePicker->isEnabled() &&
        (!m_date.IsValid() || m_datePicker->dateTime() != OleDateToQDateTime(m_date)))
        m_date = QDateTimeToOleDate(m_datePicker->dateTime());
    return true;
}

void CPromptDlg::Confirm(int resultCode)
{
    // May be set before the check: a refused description leaves the dialog open, the next Confirm
    // overwrites the code, and Ask ignores it after a cancel.
    m_resultCode = resultCode;
    if (!TakeValues()) return;
    m_description->AddToHistory(m_description->Text());
    m_description->SaveHistory();
    // Calls the base class by name, because the overridden accept would lead back into Confirm
    // without end.
    QDialog::accept();
}

// An accept that does not come from one of the buttons counts as a plain OK for this picture.
void CPromptDlg::accept() { Confirm(PromptConfirmed); }

void CPromptDlg::reject()
{
    // Escape and the close box count as Cancel, so they do nothing while Cancel is disabled.
    if (!m_cancelEnabled) return;
    QDialog::reject();
}

void CPromptDlg::UseProposedValues()
{
    if (!m_proposedValues) return;
    // Replacing m_date as well as the picker makes the proposal the value TakeValues compares
    // with, so its exact time survives if the picker is left alone. With the picker disabled, the
    // proposed date is still what Ask returns.
    m_date = m_proposedDate;
    m_descriptionValue = m_proposedDescription;
    FillControls();
    m_description->SelectAllText();
    m_description->setFocus();
}

void CPromptDlg::Step(int delta)
{
    const int index = m_index + delta;
    // Stops at both ends without wrapping: at 3 of 3, a step of 1 gives 4 and is ignored. In an
    // empty list the index stays 0.
    if (index < 1 || index > static_cast<int>(m_images.size())) return;
    m_index = index;
    UpdatePreview();
}

void CPromptDlg::UpdatePreview()
{
    // Guards every access below: without a source or a picture in range, the list is not indexed
    // and a null image is shown instead.
    const bool shown = m_source && m_index >= 1 && m_index <= static_cast<int>(m_images.size());
    // Cleared first, so that a thumbnail requested for the previous picture no longer matches when
    // it arrives.
    m_awaitedThumbnail = 0;
    if (shown && dynamic_cast<CTransfererDOS*>(m_source)) {
        // A card file is read beside the window: an empty preview (no cross) until it comes.
        m_awaitedThumbnail =
            m_cardThumbnails->Start(m_images[static_cast<size_t>(m_index - 1)].source);
        m_preview->Clear();
        m_preview->show();
        m_previewFrame->update();
    } else {
        ShowPreview(shown ? m_source->GetThumbnail(m_images[static_cast<size_t>(m_index - 1)])
                          : QImage());
    }
    UpdateNavigation();
}

// Used for thumbnails fetched directly and for those delivered later. A null image hides the
// preview, which is what makes PreviewFrame draw its cross.
void CPromptDlg::ShowPreview(const QImage& thumbnail)
{
    if (!thumbnail.isNull()) {
        m_preview->SetImage(thumbnail);
        m_preview->show();
    } else {
        m_preview->Clear();
        m_preview->hide();
    }
    // The cross depends on the preview's visibility, so the frame has to be repainted after either
    // branch.
    m_previewFrame->update();
}

void CPromptDlg::UpdateNavigation()
{
    m_previous->setVisible(m_navigation);
    m_next->setVisible(m_navigation);
    m_counter->setVisible(m_navigation);
    if (!m_navigation) return;
    const int count = static_cast<int>(m_images.size());
    // At picture 1 of 3 only Next is enabled, at 3 of 3 only Previous; an empty list shows "0 / 0"
    // with both disabled.
    m_previous->setEnabled(m_index > 1);
    m_next->setEnabled(m_index < count);
    m_counter->setText(QStringLiteral("%1 / %2").arg(m_index).arg(count));
}

// ---------------------------------------------------------------------------------------------

CStringPromptDlg::CStringPromptDlg(int titleId, const std::string& text, bool selectNamePart,
                                   QWidget* parent)
    : QDialog(parent), m_text(text), m_selectNamePart(selectNamePart)
{
    m_edit = new QLineEdit(this);
    SetControlId(m_edit, IDC_STRING_PROMPT_TEXT);
    m_edit->setMinimumWidth(320);
    QPushButton* ok = MakeButton(this, IDOK);
    ok->setDefault(true);
    QPushButton* cancel = MakeButton(this, IDCANCEL);
    connect(ok, &QPushButton::clicked, this, &CStringPromptDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CStringPromptDlg::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_edit);
    layout->addLayout(buttons);

    ApplyDialogTexts(this, IDD_STRING_PROMPT);
    setWindowTitle(QString::fromStdString(LoadResString(static_cast<uint32_t>(titleId))));
}

// Gives the end of the initial selection. With selectNamePart, "photo.jpg" gives 5 and selects
// "photo", while "dir.1/photo" has its last dot (3) before the separator (5) and gives the full
// length, 11.
int CStringPromptDlg::SelectionEnd(const QString& text, bool selectNamePart)
{
    if (!selectNamePart) return static_cast<int>(text.size());
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    const qsizetype separator = text.lastIndexOf(QLatin1Char('/'));
    // Only a dot inside the last path component starts an extension.
    if (dot < 0 || dot < separator) return static_cast<int>(text.size());
    return static_cast<int>(dot);
}

// m_text changes only in accept, so a cancelled run leaves it alone and another call starts from
// the last accepted text.
int CStringPromptDlg::DoModal()
{
    m_edit->setText(QString::fromStdString(m_text));
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CStringPromptDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_edit->setFocus();
    // Comes after the focus change so that this selection is the one that stays. The second
    // argument is a length, equal to the end position because the selection starts at 0.
    m_edit->setSelection(0, SelectionEnd(m_edit->text(), m_selectNamePart));
}

void CStringPromptDlg::accept()
{
    // Stored before the base class ends exec, so the new text is in place when DoModal returns.
    m_text = m_edit->text().toStdString();
    QDialog::accept();
}
