/*
 * Lets the user tick transitions and set their duration while a preview turns back and forth
 * between two pictures. DoModal fills the list, loads the duration and arms a timer; the timer
 * starts a preview, and a preview that ran to its end swaps the two pictures and arms the timer
 * again. A change of row cuts that cycle short and plays the newly selected effect at once. The
 * handlers that change the custom-transition list stop the preview first and restart it
 * afterwards, since the runner's thread may be using the same masks. OK writes the built-in ticks
 * to flags and the custom ones straight to their shared list.
 */
#include "main/media/ui/TransitionsDlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "framework/DialogHelpers.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/image/QvImageConvert.h"
#include "imaging/image/QvImageQt.h"
#include "main/core/AppLinks.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/OkCancelButtons.h"
#include "main/core/ui/PageControls.h"
#include "main/media/ShowOptions.h"
#include "main/viewer/transitions/CustomTransitions.h"
#include "imaging/transitions/GlTransitions.h"
#include "imaging/transitions/TransitionEngine.h"
#include "imaging/transitions/TransitionRunner.h"
#include "platform/Resources.h"
#include "resources/TextIds.h"

namespace {

// The sample pictures the preview turns between: JPEG resources of the program.
constexpr uint32_t kSampleFrom = 401;
constexpr uint32_t kSampleTo = 402;
constexpr int kPaneWidth = 240;
constexpr int kPaneHeight = 180;
// These bounds serve twice: UpdateData refuses a duration outside them on OK, while StartPreview
// clamps to them and says nothing.
constexpr double kMinTransitionSeconds = 0.5;
constexpr double kMaxTransitionSeconds = 99.0;
// Item 92 and item 93 show each other's text.
uint32_t TransitionNameId(int effect)
{
    // Only the text is exchanged. Row 92 still stands for effect 92 in flags and in
    // SelectedEffect, so a built-in row and its effect number stay equal.
    if (effect == 92) return IDS_TRANSITION_0 + 93;
    if (effect == 93) return IDS_TRANSITION_0 + 92;
    return IDS_TRANSITION_0 + static_cast<uint32_t>(effect);
}

// A sample picture at exactly the pane's size; a plain colour when the resource is missing.
std::unique_ptr<CqvImage> LoadSample(uint32_t id, QColor fallback)
{
    std::unique_ptr<CqvImage> picture;
    const auto module = platform::OwnResources();
    if (module && module->Find(platform::ResId("JPEG"), id)) {
        CqvImageLoader loader;
        picture = loader.LoadFromResource(id, platform::ResId("JPEG"), *module);
    }
    if (!picture) {
        QImage plain(kPaneWidth, kPaneHeight, QImage::Format_RGB888);
        plain.fill(fallback);
        picture = ImageFromQImage(plain);
    }
    // Both samples leave here in one pixel format and at 240 x 180, the area StartPreview plays
    // in. A null result is allowed: StartPreview then plays nothing.
    if (!picture || !ConvertPixelFormat(&picture, QV_PIXEL_COLOR8)) return nullptr;
    return picture->Resize(kPaneWidth, kPaneHeight, QV_RESIZE_BILINEAR);
}

}  // namespace

// The preview pane: shows the latest frame of the preview, or the picture a preview starts
// from. The runner keeps the frames and asks the pane to repaint for each.
class CTransitionPreviewPane : public QWidget
{
public:
    explicit CTransitionPreviewPane(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(kPaneWidth, kPaneHeight);
    }
    // The runner is borrowed, not owned. The dialog's destructor sets this to null before it
    // destroys the runner, because the pane, a child widget, outlives it.
    void SetRunner(const CTransitionRunner* runner) { m_runner = runner; }
    void ShowPicture(const CqvImage* picture)
    {
        m_picture = picture ? ToQImage(*picture) : QImage();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QImage frame;
        QRect frameRect;
        // A frame from the runner wins over the still picture; the still shows until the first
        // frame exists, and black shows when there is neither.
        if (m_runner && m_runner->LatestFrame(frame, frameRect))
            painter.drawImage(rect(), frame);
        else if (!m_picture.isNull())
            painter.drawImage(rect(), m_picture);
        else
            painter.fillRect(rect(), Qt::black);
    }

private:
    const CTransitionRunner* m_runner = nullptr;
    QImage m_picture;
};

CTransitionsDlg::CTransitionsDlg(QWidget* parent)
    : QDialog(parent), flags(kShowTransitionFlagCount, 1)
{
    // The controls come first because the lines below hand m_pane to the runner and the runner to
    // the pane.
    BuildControls();
    m_pictures[0] = LoadSample(kSampleFrom, QColor(40, 80, 160));
    m_pictures[1] = LoadSample(kSampleTo, QColor(200, 160, 60));
    m_runner = std::make_unique<CTransitionRunner>(this);
    m_runner->SetRepaintTarget(m_pane);
    m_pane->SetRunner(m_runner.get());
    m_pane->ShowPicture(m_pictures[0].get());
    // Single shot, so each pause leads to one preview; PreviewEnded arms the timer again for the
    // next.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { StartPreview(); });
}

CTransitionsDlg::~CTransitionsDlg()
{
    // Closing has stopped the preview already; one still running here ends after its frame.
    m_timer.stop();
    m_pane->SetRunner(nullptr);
    m_runner.reset();
}

bool CTransitionsDlg::PreviewRunning() const { return m_runner && m_runner->Running(); }

QImage CTransitionsDlg::PreviewFrame() const
{
    QImage frame;
    QRect rect;
    if (!m_runner || !m_runner->LatestFrame(frame, rect)) return {};
    return frame;
}

void CTransitionsDlg::BuildControls()
{
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    m_list = MakeControl<QListWidget>(this, IDC_LIST);
    m_list->setMinimumHeight(kPaneHeight);
    top->addWidget(m_list, 1);
    auto* side = new QVBoxLayout;
    m_pane = new CTransitionPreviewPane(this);
    SetControlId(m_pane, IDC_PREVIEW);
    side->addWidget(m_pane);
    auto* durationRow = new QHBoxLayout;
    auto* durationField = MakeNumberField(this, IDC_DURATION);
    durationRow->addWidget(MakeLabel(this, IDC_DURATION_LABEL, durationField));
    durationRow->addWidget(durationField);
    durationRow->addWidget(MakeLabel(this, IDC_SECONDS_LABEL));
    durationRow->addStretch(1);
    side->addLayout(durationRow);
    auto* buttons = new QGridLayout;
    const int ids[] = {IDC_CHECK_ALL, IDC_UNCHECK_ALL, IDC_NEW, IDC_EDIT, IDC_DELETE};
    for (int i = 0; i < 5; ++i) {
        auto* button = MakeButton(this, ids[i]);
        buttons->addWidget(button, i / 2, i % 2);
        // The id is captured by value because the ids array is gone by the time a button is
        // clicked.
        connect(button, &QPushButton::clicked, this, [this, id = ids[i]] {
            switch (id) {
                case IDC_CHECK_ALL:
                    SetAllChecked(true);
                    break;
                case IDC_UNCHECK_ALL:
                    SetAllChecked(false);
                    break;
                case IDC_NEW:
                    OnNew();
                    break;
                case IDC_EDIT:
                    OnEdit();
                    break;
                default:
                    OnDelete();
                    break;
            }
        });
    }
    side->addLayout(buttons);
    side->addStretch(1);
    top->addLayout(side);
    layout->addLayout(top, 1);
    layout->addWidget(MakeOkCancelButtons(this));
    ApplyDialogTexts(this, IDD);
    // Any change of the current row restarts the preview, so code that moves the row and then
    // calls StartPreview itself blocks the list's signals meanwhile.
    connect(m_list, &QListWidget::currentRowChanged, this, [this] { StartPreview(); });
}

// Row order is a contract: the built-in effects come first, so that row equals effect number, and
// the custom entries follow. Custom rows are found again by their text, so their order among
// themselves does not matter.
void CTransitionsDlg::FillList()
{
    m_list->clear();
    for (int k = 0; k < kBuiltInTransitionCount; ++k) {
        auto* item =
            new QListWidgetItem(QString::fromStdString(LoadResString(TransitionNameId(k))), m_list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(k < static_cast<int>(flags.size()) && flags[k] ? Qt::Checked
                                                                           : Qt::Unchecked);
    }
    const CCustomTransitionList& custom = GetCustomTransitions();
    for (const std::string& name : custom.GetNames()) {
        auto* item = new QListWidgetItem(QString::fromStdString(name), m_list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(custom.IsActive(name) ? Qt::Checked : Qt::Unchecked);
    }
}

int CTransitionsDlg::DoModal()
{
    // A caller's shorter vector is padded with ones, so effects it does not mention start out
    // checked; a longer one is cut.
    flags.resize(kShowTransitionFlagCount, 1);
    {
        // Clearing a list that has a current row would otherwise signal a row change and start a
        // preview while the list is half filled.
        const QSignalBlocker block(m_list);
        FillList();
    }
    UpdateData(false);
    UpdateButtons();
    m_timer.start(kPreviewPause);
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

bool CTransitionsDlg::UpdateData(bool save)
{
    CDataExchange dx(this, save);
    // The exchange works on a copy, so a refused entry leaves duration as it was.
    double value = duration;
    DDX_TextDouble(dx, IDC_DURATION, value);
    DDV_RangeDouble(dx, value, kMinTransitionSeconds, kMaxTransitionSeconds);
    if (dx.Failed()) return false;
    duration = value;
    return true;
}

int CTransitionsDlg::SelectedEffect() const
{
    const int row = m_list->currentRow();
    if (row < 0) return -1;
    if (row < kBuiltInTransitionCount) return row;
    // A custom effect's number is looked up by name each time rather than derived from its row.
    return GetCustomTransitions().GetEffectNumber(m_list->item(row)->text().toStdString());
}

void CTransitionsDlg::StartPreview()
{
    // The old preview must be over before a new one starts, and this also cancels a pause still
    // running, so a click on a row does not lead to two starts.
    StopPreview();
    UpdateButtons();
    // The duration is read as typed; a value out of range plays at the nearest bound.
    double seconds = duration;
    bool ok = false;
    const double typed = FindControl<QLineEdit>(this, IDC_DURATION)->text().toDouble(&ok);
    // Typing 0.1 plays at 0.5 and 120 plays at 99; text that is not a number leaves the stored
    // duration in use. The field itself is not corrected here.
    if (ok) seconds = std::clamp(typed, kMinTransitionSeconds, kMaxTransitionSeconds);
    // m_shown is the index of the picture a preview starts from, 0 or 1, and 1 - m_shown is the
    // other one.
    const CqvImage* from = m_pictures[m_shown].get();
    const CqvImage* to = m_pictures[1 - m_shown].get();
    if (!from || !to) return;
    const int effect = SelectedEffect();
    m_pane->ShowPicture(from);
    // The OpenGL effects render on an offscreen surface that only this thread can make; without
    // it the runner's thread shows no frame and the preview is a still, then a cut.
    PrepareGlTransitions();
    // The player gets copies of the effect and the duration and plain pointers to the pictures, so
    // it reads no member that the window may change. The pictures must stay alive until the runner
    // has finished.
    m_runner->Start(
        [from, to, effect, seconds](ITransitionSink* sink, TransitionContinueFn keepGoing,
                                    void* user) {
            return PlayTransition(sink, 0, 0, kPaneWidth, kPaneHeight, from, to, effect,
                                  static_cast<float>(seconds), keepGoing, user);
        },
        [this](bool ranToEnd) { PreviewEnded(ranToEnd); });
}

void CTransitionsDlg::StopPreview()
{
    // Stopped before the wait, so a pause that runs out cannot start the next preview behind the
    // caller's back.
    m_timer.stop();
    // The engine asks after every frame whether to go on, so the wait is a frame at most.
    m_runner->Wait();
}

void CTransitionsDlg::PreviewEnded(bool ranToEnd)
{
    // A stopped preview neither counts nor swaps the pictures, so the next one starts from the
    // same picture again; whoever stopped it decides whether to restart.
    if (!ranToEnd) return;
    ++m_completed;
    m_shown = 1 - m_shown;
    m_timer.start(kPreviewPause);
}

void CTransitionsDlg::UpdateButtons()
{
    // No selection gives row -1, which is below the first custom row, so both buttons are disabled
    // then as well.
    const bool custom = m_list->currentRow() >= kBuiltInTransitionCount;
    EnableControl(this, IDC_EDIT, custom);
    EnableControl(this, IDC_DELETE, custom);
}

void CTransitionsDlg::SetAllChecked(bool checked)
{
    for (int i = 0; i < m_list->count(); ++i)
        m_list->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void CTransitionsDlg::OnNew()
{
    const auto& edit = GetAppLinks().editCustomTransition;
    if (!edit) return;
    StopPreview();
    std::string name, mask;
    int resize = 0;
    // The row is added only once the shared list has accepted the entry, so a cancelled editor or
    // a refused name leaves no row behind.
    if (edit(this, name, mask, resize) && GetCustomTransitions().Add(name, mask, resize, true)) {
        auto* item = new QListWidgetItem(QString::fromStdString(name), m_list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
        const QSignalBlocker block(m_list);
        m_list->setCurrentItem(item);
    }
    // Also reached after a cancelled editor, since the preview was stopped before the editor
    // opened.
    StartPreview();
}

void CTransitionsDlg::OnEdit()
{
    const auto& edit = GetAppLinks().editCustomTransition;
    QListWidgetItem* item = m_list->currentItem();
    if (!edit || !item || m_list->currentRow() < kBuiltInTransitionCount) return;
    StopPreview();
    const std::string oldName = item->text().toStdString();
    std::string name = oldName, mask;
    int resize = 0;
    GetCustomTransitions().GetMask(oldName, mask, resize);
    // The old name is the key of the entry being changed. The row's text follows only on success,
    // because later lookups use that text as the name.
    if (edit(this, name, mask, resize) && GetCustomTransitions().Edit(oldName, name, mask, resize))
        item->setText(QString::fromStdString(name));
    StartPreview();
}

void CTransitionsDlg::OnDelete()
{
    const int row = m_list->currentRow();
    // Covers both a built-in row and no selection at all (-1).
    if (row < kBuiltInTransitionCount) return;
    StopPreview();
    if (GetCustomTransitions().Remove(m_list->item(row)->text().toStdString())) {
        const QSignalBlocker block(m_list);
        // takeItem hands the item's ownership to the caller, so it has to be deleted here.
        delete m_list->takeItem(row);
        // The row above becomes current; after the first custom entry is deleted, that is the last
        // built-in effect.
        m_list->setCurrentRow(row - 1);
    }
    StartPreview();
}

void CTransitionsDlg::accept()
{
    // The custom entries' flags change the engine's masks: no preview may read them meanwhile.
    StopPreview();
    bool any = false;
    for (int i = 0; i < m_list->count(); ++i) {
        const bool checked = m_list->item(i)->checkState() == Qt::Checked;
        any = any || checked;
        if (i < kBuiltInTransitionCount)
            flags[i] = checked ? 1 : 0;
        else
            (void)GetCustomTransitions().SetActive(m_list->item(i)->text().toStdString(), checked);
    }
    // The ticks have been stored by now; what is refused is closing the dialog, and the preview
    // resumes because the dialog stays open.
    if (!any) {
        ShowMessage(this, IDS_TRANSITIONS_NONE_CHECKED, MB_ICONEXCLAMATION, MB_OK);
        StartPreview();
        return;
    }
    if (!UpdateData(true)) {
        StartPreview();
        return;
    }
    QDialog::accept();
}

void CTransitionsDlg::done(int result)
{
    // Accepting and rejecting both end in done, so the preview is stopped whichever way the dialog
    // closes. After OK this is a second, harmless stop.
    StopPreview();
    QDialog::done(result);
}
