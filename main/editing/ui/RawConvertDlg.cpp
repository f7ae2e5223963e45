/*
 * Lets the user tune raw development settings against a live preview, then converts the chosen
 * files. Control changes are read into `settings`, the dependent controls are refreshed from it,
 * and a preview is developed on a worker that posts its result back to the window's thread.
 * `m_updating` marks changes the dialog makes itself, so that their signals do not come back as
 * user input. Previews and the conversion share one developer, so the conversion first waits for
 * the preview worker to finish. SetFiles has to come before the first showing, which starts the
 * timer that fills the thumbnail list and asks for the first preview.
 */
#include "main/editing/ui/RawConvertDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "framework/DialogHelpers.h"
#include "framework/QvLocalization.h"
#include "main/core/FileHelpers.h"
#include "framework/ResourceUi.h"
#include "imaging/image/QvImage.h"
#include "imaging/image/QvImageQt.h"
#include "main/core/ui/ButtonST.h"
#include "main/core/ui/FilenameEdit.h"
#include "main/core/ui/ImageFileDialog.h"
#include "main/core/ui/ImageListCtrl.h"
#include "main/core/ui/ImagePreview.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/OptionsJpeg.h"
#include "main/core/ui/Separator.h"
#include "main/core/ui/WaitCursor.h"
#include "resources/TextIds.h"
#include "main/editing/ui/DialogControls.h"

namespace {

constexpr int kRawConvertDlgWindowIcon = 500;
constexpr int kRawConvertDlgBrowseIcon = 503;
constexpr int kTurnClockwiseBitmap = 3089;
constexpr int kTurnCounterBitmap = 3090;
constexpr int kThumbnailTimerMs = 100;
// Limit for the longer side: a 4000 x 3000 thumbnail is kept as 256 x 192, a smaller one as it is.
constexpr int kThumbnailMaxSize = 256;

// A bitmap that cannot be loaded gives an empty icon, so the button stays usable by its tooltip.
QIcon TurnIcon(int bitmap)
{
    QPixmap pixmap = ResBitmap(uint32_t(bitmap));
    if (pixmap.isNull()) return {};
    // The bitmaps keep their transparent parts in this colour.
    pixmap.setMask(pixmap.createMaskFromColor(QColor(255, 0, 128)));
    return QIcon(pixmap);
}

// Six significant digits without trailing zeros: 2.5 gives "2.5" and 3.0 gives "3". The tenths a
// slider sets survive the way into the edit and back.
QString NumberText(double value) { return QString::number(value, 'g', 6); }

// The conversion's progress, from the worker, in the job's progress window.
class JobProgress : public IRawConversionProgress
{
public:
    JobProgress(CWorker::CJobContext& context, CJobProgressWindow& job)
        : m_context(context), m_job(job)
    {
    }

    void SetFile(const std::string& path) override
    {
        m_job.ShowText(m_context, FormatResString(IDS_RAW_DEVELOPING,
                                                  std::filesystem::path(path).filename().string()));
    }
    void Step() override { m_job.Step(m_context); }
    bool KeepAlive() override { return m_context.IsCancelled(); }

private:
    // Both are references, so the object must not outlive the job function that creates it on its
    // stack.
    CWorker::CJobContext& m_context;
    CJobProgressWindow& m_job;
};

}  // namespace

CRawConvertDlg::CRawConvertDlg(QWidget* parent, RawBrowserAccess browser)
    : CResizableDlg(IDD_RAW_CONVERT, parent), m_browser(std::move(browser))
{
    // The settings have to be loaded before WriteControls and RefreshControls below show them.
    settings.Bind(m_settings);
    m_settings.Load();

    auto* layout = new QVBoxLayout(this);
    m_list = WithId(IDC_RAW_FILE_LIST, new CImageListCtrl(true, this));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Left to right without wrapping keeps the thumbnails in one row that scrolls sideways.
    m_list->setFlow(QListView::LeftToRight);
    m_list->setWrapping(false);
    m_list->setFixedHeight(m_list->ThumbnailSize() + 50);
    layout->addWidget(m_list);

    auto* middle = new QHBoxLayout;
    layout->addLayout(middle, 1);
    m_preview = WithId(IDC_RAW_PREVIEW, new CImagePreview(this));
    m_preview->setMinimumSize(320, 240);
    middle->addWidget(m_preview, 1);

    auto* grid = new QGridLayout;
    middle->addLayout(grid);
    // Both helpers below advance this row through their reference capture, so the order of the
    // calls is the order on screen.
    int row = 0;
    const auto addLabelled = [&](int labelId, QWidget* control) {
        auto* label = WithId(labelId, new QLabel(this));
        // The buddy receives the focus when the label's mnemonic key is pressed.
        label->setBuddy(control);
        grid->addWidget(label, row, 0);
        grid->addWidget(control, row++, 1, 1, 2);
    };
    // Puts the label, the edit and the slider in columns 0, 1 and 2 of one row; addLabelled lets
    // its control span the last two instead.
    const auto addEditSlider = [&](int labelId, QLineEdit* edit, QSlider* slider) {
        auto* label = WithId(labelId, new QLabel(this));
        label->setBuddy(edit);
        edit->setMaximumWidth(60);
        slider->setOrientation(Qt::Horizontal);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
        grid->addWidget(slider, row++, 2);
    };

    grid->addWidget(WithId(IDC_RAW_OUTPUT_SEPARATOR, new CStaticSeparator(this)), row++, 0, 1, 3);
    m_format = WithId(IDC_RAW_FORMAT, new QComboBox(this));
    addLabelled(1018, m_format);
    m_depth = WithId(IDC_RAW_DEPTH, new QComboBox(this));
    // The item's index is the stored value: 0 for 8 bits, 1 for 16 bits. Reordering the items
    // would change the meaning of saved settings.
    m_depth->addItem(QString::fromStdString(LoadResString(IDS_RAW_DEPTH_8)));
    m_depth->addItem(QString::fromStdString(LoadResString(IDS_RAW_DEPTH_16)));
    addLabelled(1806, m_depth);

    grid->addWidget(WithId(IDC_RAW_DEVELOP_SEPARATOR, new CStaticSeparator(this)), row++, 0, 1, 3);
    m_whiteBalance = WithId(IDC_RAW_WHITE_BALANCE, new QComboBox(this));
    // The order is fixed here too: the index is stored as the setting, and UpdatePreview takes 2
    // for the automatic balance.
    for (uint32_t text : {IDS_RAW_WB_NONE, IDS_RAW_WB_CAMERA, IDS_RAW_WB_AUTO})
        m_whiteBalance->addItem(QString::fromStdString(LoadResString(text)));
    addLabelled(1820, m_whiteBalance);
    m_brightness = WithId(IDC_RAW_BRIGHTNESS, new QLineEdit(this));
    m_brightnessSlider = WithId(IDC_RAW_BRIGHTNESS_SLIDER, new QSlider(this));
    addEditSlider(1808, m_brightness, m_brightnessSlider);
    m_highlight = WithId(IDC_RAW_HIGHLIGHT, new QLineEdit(this));
    m_highlightSlider = WithId(IDC_RAW_HIGHLIGHT_SLIDER, new QSlider(this));
    addEditSlider(1813, m_highlight, m_highlightSlider);
    m_fourColor = WithId(IDC_RAW_FOUR_COLOR, new QCheckBox(this));
    grid->addWidget(m_fourColor, row++, 0, 1, 3);
    m_quickInterpolate = WithId(IDC_RAW_QUICK_INTERPOLATE, new QCheckBox(this));
    grid->addWidget(m_quickInterpolate, row++, 0, 1, 3);

    grid->addWidget(WithId(IDC_RAW_CORRECTIONS_SEPARATOR, new CStaticSeparator(this)), row++, 0, 1,
                    3);
    m_autoLevels = WithId(IDC_RAW_AUTO_LEVELS, new QCheckBox(this));
    grid->addWidget(m_autoLevels, row++, 0, 1, 3);
    m_sharpen = WithId(IDC_RAW_SHARPEN, new QLineEdit(this));
    m_sharpenSlider = WithId(IDC_RAW_SHARPEN_SLIDER, new QSlider(this));
    addEditSlider(1386, m_sharpen, m_sharpenSlider);

    m_colorProfile = WithId(IDC_RAW_COLOR_PROFILE, new CCheckBoxSeparator(this));
    grid->addWidget(m_colorProfile, row++, 0, 1, 3);
    auto* profileRow = new QHBoxLayout;
    m_profileFile = WithId(IDC_RAW_PROFILE_FILE, new CFilenameEdit(this));
    profileRow->addWidget(m_profileFile, 1);
    m_profileBrowse = WithId(IDC_RAW_PROFILE_BROWSE, new QPushButton(this));
    m_profileBrowse->setIcon(ResIcon(kRawConvertDlgBrowseIcon));
    profileRow->addWidget(m_profileBrowse);
    grid->addLayout(profileRow, row++, 0, 1, 3);

    grid->addWidget(WithId(IDC_RAW_TURN_SEPARATOR, new CStaticSeparator(this)), row++, 0, 1, 3);
    auto* turnRow = new QHBoxLayout;
    m_turnClockwise = WithId(IDC_RAW_TURN_CLOCKWISE, new CButtonST(this));
    m_turnClockwise->setIcon(TurnIcon(kTurnClockwiseBitmap));
    m_turnClockwise->setToolTip(QString::fromStdString(LoadResString(IDS_RAW_TURN_CLOCKWISE)));
    m_turnCounter = WithId(IDC_RAW_TURN_COUNTER, new CButtonST(this));
    m_turnCounter->setIcon(TurnIcon(kTurnCounterBitmap));
    m_turnCounter->setToolTip(QString::fromStdString(LoadResString(IDS_RAW_TURN_COUNTER)));
    for (CButtonST* button : {m_turnClockwise, m_turnCounter}) {
        button->setCheckable(true);
        turnRow->addWidget(button);
    }
    turnRow->addStretch(1);
    m_defaults = WithId(IDC_RAW_DEFAULTS, new QPushButton(this));
    turnRow->addWidget(m_defaults);
    grid->addLayout(turnRow, row++, 0, 1, 3);
    // The empty row after the last one takes the spare height and keeps the controls together at
    // the top.
    grid->setRowStretch(row, 1);

    auto* bottom = new QHBoxLayout;
    layout->addLayout(bottom);
    m_autoUpdate = WithId(IDC_RAW_AUTO_UPDATE, new QCheckBox(this));
    bottom->addWidget(m_autoUpdate);
    m_update = WithId(IDC_RAW_UPDATE, new QPushButton(this));
    // Without this the button would take over the default role from OK while it has the focus, and
    // Enter would press it.
    m_update->setAutoDefault(false);
    bottom->addWidget(m_update);
    bottom->addStretch(1);
    m_histogram = WithId(IDC_RAW_HISTOGRAM, new QCheckBox(this));
    bottom->addWidget(m_histogram);
    auto* ok = WithId(IDOK, new QPushButton(this));
    ok->setDefault(true);
    bottom->addWidget(ok);
    auto* cancel = WithId(IDCANCEL, new QPushButton(this));
    bottom->addWidget(cancel);

    // Brightness and sharpening sliders count in tenths, as sliders hold whole numbers only:
    // position 25 stands for 2.5. The highlight slider holds its value directly.
    m_brightnessSlider->setRange(0, 100);
    m_highlightSlider->setRange(0, kRawMaxHighlight);
    m_sharpenSlider->setRange(0, 30);

    ApplyDialogTexts(this, IDD_RAW_CONVERT);
    setWindowIcon(ResIcon(kRawConvertDlgWindowIcon));
    SetPlacementKey(kRawDevelopSection, "Window Placement");
    // Both calls are needed: WriteControls leaves out the sliders and the format list, which
    // RefreshControls fills. They run before the signals are connected, so opening the dialog
    // starts no development.
    WriteControls();
    RefreshControls();

    connect(ok, &QPushButton::clicked, this, &CRawConvertDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CRawConvertDlg::reject);
    // currentIndexChanged also fires when the code sets the index, which is why the handler checks
    // m_updating. The check boxes use clicked, which setChecked does not emit.
    for (QComboBox* box : {m_depth, m_whiteBalance})
        connect(box, &QComboBox::currentIndexChanged, this, &CRawConvertDlg::OnSettingChanged);
    // The format takes effect at the next reading of the controls.
    for (QCheckBox* box :
         {m_fourColor, m_quickInterpolate, m_autoLevels, static_cast<QCheckBox*>(m_colorProfile)})
        connect(box, &QCheckBox::clicked, this, &CRawConvertDlg::OnSettingChanged);
    for (QLineEdit* edit : {m_brightness, m_highlight, m_sharpen})
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] {
            // Leaving an edit can emit editingFinished without a change. The modified flag is set
            // by typing and cleared by setText, so only the user's own edits pass.
            if (edit->isModified()) {
                // Cleared before the handler runs: a message about a refused value takes the focus
                // and could bring the signal here again.
                edit->setModified(false);
                OnSettingChanged();
            }
        });
    connect(m_autoUpdate, &QCheckBox::clicked, this, [this](bool on) {
        // Stored directly, because switching the option off reads no controls.
        settings.autoUpdate = on;
        if (on) UpdatePreview();
    });
    connect(m_update, &QPushButton::clicked, this, &CRawConvertDlg::UpdatePreview);
    // The histogram, like a click in the list or on a turn button, asks for a preview even when
    // Auto Update is off.
    connect(m_histogram, &QCheckBox::clicked, this, [this](bool on) {
        settings.histogram = on;
        UpdatePreview();
    });
    connect(m_turnClockwise, &QPushButton::clicked, this, [this] { OnTurn(kRawTurnClockwise); });
    connect(m_turnCounter, &QPushButton::clicked, this,
            [this] { OnTurn(kRawTurnCounterClockwise); });
    connect(m_defaults, &QPushButton::clicked, this, &CRawConvertDlg::OnDefaults);
    connect(m_profileBrowse, &QPushButton::clicked, this, &CRawConvertDlg::OnBrowseProfile);
    connect(m_list, &QListWidget::itemClicked, this, [this] { UpdatePreview(); });
    for (QSlider* slider : {m_sharpenSlider, m_highlightSlider, m_brightnessSlider}) {
        connect(slider, &QSlider::valueChanged, this, [this, slider] { OnSliderMoved(slider); });
        connect(slider, &QSlider::sliderReleased, this, &CRawConvertDlg::OnSliderDone);
    }

    // Repeating, so that a tick that comes before the window is visible is followed by another;
    // OnThumbnailTimer stops it.
    m_thumbnailTimer.setSingleShot(false);
    m_thumbnailTimer.setInterval(kThumbnailTimerMs);
    connect(&m_thumbnailTimer, &QTimer::timeout, this, &CRawConvertDlg::OnThumbnailTimer);
}

CRawConvertDlg::~CRawConvertDlg() = default;

void CRawConvertDlg::SetFiles(const std::vector<std::string>& files)
{
    // The numbers double as list rows: OnThumbnailTimer walks the map in ascending order, and
    // SelectedFile looks a row up as a key.
    m_files.clear();
    for (size_t number = 0; number < files.size(); ++number) m_files[int(number)] = files[number];
}

int CRawConvertDlg::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

void CRawConvertDlg::setVisible(bool visible)
{
    // Initialises on the first showing only; hiding and showing the dialog again does not load the
    // thumbnails a second time. This comes before the base call, so a list that is not needed is
    // hidden before the window appears.
    if (visible && !m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    CResizableDlg::setVisible(visible);
}

void CRawConvertDlg::OnInitDialog()
{
    // With one file there is nothing to choose: the preview takes the list's place.
    if (m_files.size() == 1) m_list->hide();
    // Loading is left to the timer because it blocks the window's thread; the dialog can appear
    // first.
    m_thumbnailTimer.start();
}

// Fills the list on the window's thread, one file after the other, then selects the first file and
// asks for its preview.
void CRawConvertDlg::OnThumbnailTimer()
{
    if (!isVisible()) return;
    m_thumbnailTimer.stop();
    // The loop below does not return to the event loop, so the window is painted now and the list
    // again after each file.
    repaint();
    CWaitCursor wait;
    for (const auto& [number, path] : m_files) {
        QImage thumbnail;
        // The catalogue's thumbnail is preferred. The file itself is loaded when there is no
        // catalogue callback, when it reports none, or when it hands over a null image.
        if (!m_browser.cachedThumbnail || !m_browser.cachedThumbnail(path, thumbnail) ||
            thumbnail.isNull())
            thumbnail = m_list->LoadThumbnail(path);
        // A null image measures 0 x 0 and so skips the scaling.
        if (std::max(thumbnail.width(), thumbnail.height()) > kThumbnailMaxSize)
            thumbnail = thumbnail.scaled(kThumbnailMaxSize, kThumbnailMaxSize, Qt::KeepAspectRatio,
                                         Qt::SmoothTransformation);
        // Stored even when null, so each file number has an entry.
        m_thumbnails[number] = thumbnail;
        (void)m_list->SetThumbnail(path, thumbnail.isNull() ? nullptr : &thumbnail, -1);
        m_list->scrollToItem(m_list->item(m_list->count() - 1));
        m_list->repaint();
    }
    m_list->scrollToTop();
    // Needed for a single file too: its list is hidden but still filled, and SelectedFile goes by
    // the list's selection.
    if (m_list->count() > 0) m_list->SelectItem(0);
    UpdatePreview();
}

// Copies the settings and the turn mode into the controls, except the sliders and the format list,
// which are left to RefreshControls.
void CRawConvertDlg::WriteControls()
{
    // Setting a combo box emits its change signal; without the flag OnSettingChanged would read
    // back controls that are only half written. The flag is a plain bool, so guarded sections must
    // not be nested: the inner one would clear it early.
    m_updating = true;
    m_depth->setCurrentIndex(settings.depth == 1 ? 1 : 0);
    // A stored value outside the list is brought to its nearest end: 7 selects entry 2, and -1
    // selects entry 0.
    m_whiteBalance->setCurrentIndex(std::clamp(settings.whiteBalance, 0, 2));
    m_brightness->setText(NumberText(settings.brightness));
    m_highlight->setText(QString::number(settings.highlight));
    m_sharpen->setText(NumberText(settings.sharpen));
    m_fourColor->setChecked(settings.fourColorRgb);
    m_quickInterpolate->setChecked(settings.quickInterpolate);
    m_autoLevels->setChecked(settings.autoLevels);
    m_colorProfile->setChecked(settings.colorProfile);
    m_profileFile->SetPath(settings.profileFile);
    m_autoUpdate->setChecked(settings.autoUpdate);
    m_histogram->setChecked(settings.histogram);
    // At most one of the two buttons ends up pressed, and neither when there is no turn.
    m_turnClockwise->setChecked(m_turnMode == kRawTurnClockwise);
    m_turnCounter->setChecked(m_turnMode == kRawTurnCounterClockwise);
    m_updating = false;
}

bool CRawConvertDlg::ReadControls()
{
    // Values are gathered in a copy and assigned at the end, so a refused edit leaves `settings`
    // entirely unchanged.
    RawConvertSettings read = settings;
    read.depth = m_depth->currentIndex() == 1 ? 1 : 0;
    // A box without a selection reports -1, which becomes 0.
    read.whiteBalance = std::max(0, m_whiteBalance->currentIndex());
    // With nothing selected in the format box the former format is kept.
    if (m_format->currentIndex() >= 0) read.format = m_format->currentText().toStdString();
    // The setting is a whole number but the exchange functions work on doubles, hence the detour
    // through a local.
    double highlight = settings.highlight;
    CDataExchange dx(this, true);
    // The chain stops at the first value that fails, so the later edits are not examined. Each
    // value is range-checked right after it is parsed.
    if (!DDX_TextDouble(dx, IDC_RAW_SHARPEN, read.sharpen) ||
        !DDV_RangeDouble(dx, read.sharpen, 0.0, kRawMaxSharpen) ||
        !DDX_TextDouble(dx, IDC_RAW_HIGHLIGHT, highlight) ||
        !DDV_RangeDouble(dx, highlight, 0.0, kRawMaxHighlight) ||
        !DDX_TextDouble(dx, IDC_RAW_BRIGHTNESS, read.brightness) ||
        !DDV_RangeDouble(dx, read.brightness, 0.0, kRawMaxBrightness))
        return false;
    // The fraction is cut off, not rounded: 3.9 becomes 3.
    read.highlight = int32_t(highlight);
    read.fourColorRgb = m_fourColor->isChecked();
    read.quickInterpolate = m_quickInterpolate->isChecked();
    read.autoLevels = m_autoLevels->isChecked();
    read.colorProfile = m_colorProfile->isChecked();
    read.profileFile = m_profileFile->GetPath();
    read.autoUpdate = m_autoUpdate->isChecked();
    read.histogram = m_histogram->isChecked();
    settings = read;
    return true;
}

// Brings the controls that depend on other settings into line. It may change `settings` as well,
// since the format has to be one the depth allows.
void CRawConvertDlg::RefreshControls()
{
    // Keeps the sliders from writing their rounded position back. A typed sharpening of 1.25 puts
    // the slider at 13, and without the flag OnSliderMoved would turn the setting into 1.3.
    m_updating = true;
    m_sharpenSlider->setValue(int(std::lround(settings.sharpen * 10)));
    m_highlightSlider->setValue(settings.highlight);
    m_brightnessSlider->setValue(int(std::lround(settings.brightness * 10)));

    // A 16-bit picture cannot go into a JPEG file: the entry is offered with 8 bits only, and a
    // stored JPEG falls back to TIFF.
    m_format->clear();
    // The list is rebuilt each time because the formats on offer depend on the depth.
    for (const std::string& format : settings.OfferedFormats())
        m_format->addItem(QString::fromStdString(format));
    settings.FitFormatToDepth();
    int index = m_format->findText(QString::fromStdString(settings.format));
    // A format that is not on offer falls back to the first entry.
    if (index < 0) index = 0;
    m_format->setCurrentIndex(index);
    // Taken back from the box so that the setting and the shown entry agree after a fallback.
    settings.format = m_format->currentText().toStdString();

    m_profileBrowse->setEnabled(settings.colorProfile);
    // Brightness can be changed only for 8-bit output; its value is kept while the controls are
    // disabled.
    m_brightness->setEnabled(settings.depth == 0);
    m_brightnessSlider->setEnabled(settings.depth == 0);
    m_updating = false;
}

void CRawConvertDlg::OnSettingChanged()
{
    if (m_updating) return;
    // On a refused value nothing is refreshed or developed.
    if (!ReadControls()) return;
    RefreshControls();
    if (settings.autoUpdate) UpdatePreview();
}

void CRawConvertDlg::OnSliderMoved(QSlider* slider)
{
    if (m_updating) return;
    // The slider is the source here: it sets the value and the edit's text directly, without
    // reading the other controls.
    m_updating = true;
    const int position = slider->value();
    if (slider == m_sharpenSlider) {
        // Position 25 gives 2.5, the reverse of the scaling in RefreshControls.
        settings.sharpen = position / 10.0;
        m_sharpen->setText(NumberText(settings.sharpen));
    } else if (slider == m_highlightSlider) {
        settings.highlight = position;
        m_highlight->setText(QString::number(position));
    } else {
        settings.brightness = position / 10.0;
        m_brightness->setText(NumberText(settings.brightness));
    }
    m_updating = false;
    // Dragging develops once, when the thumb is let go; steps by key or page develop at once.
    if (!slider->isSliderDown()) OnSliderDone();
}

// Reached from sliderReleased after a drag and from OnSliderMoved for other steps. UpdatePreview
// then reads the value back from the edit, which OnSliderMoved has already brought up to date.
void CRawConvertDlg::OnSliderDone()
{
    if (settings.autoUpdate) UpdatePreview();
}

void CRawConvertDlg::OnTurn(int mode)
{
    // Choosing the active turn again removes it, and choosing the other one replaces it:
    // clockwise, then counter-clockwise, then counter-clockwise again ends with no turn.
    m_turnMode = m_turnMode == mode ? kRawTurnNone : mode;
    // The clicked button has toggled itself, but the other one still shows the former mode until
    // it is rewritten here.
    WriteControls();
    UpdatePreview();
}

void CRawConvertDlg::OnDefaults()
{
    settings.ResetDevelopment();
    // Has to come before UpdatePreview, which reads the controls first and would otherwise put the
    // old values back over the defaults.
    WriteControls();
    UpdatePreview();
    RefreshControls();
}

void CRawConvertDlg::OnBrowseProfile()
{
    // Takes in a path typed but not yet read, so that the file dialog starts from it.
    if (!ReadControls()) return;
    std::string filter;
    BuildFilterIcc(filter, true);
    QFileDialog dialog(this);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // Keeps the user from renaming, deleting or creating anything in the file dialog.
    dialog.setOption(QFileDialog::ReadOnly, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(QtNameFilters(filter));
    if (!settings.profileFile.empty())
        dialog.selectFile(QString::fromStdString(settings.profileFile));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        settings.profileFile = dialog.selectedFiles().front().toStdString();
        // The path must also go into the edit, because OnSettingChanged reads it back from there.
        m_profileFile->SetPath(settings.profileFile);
        RefreshControls();
    }
    // Runs after a cancelled choice too, so a path typed before still reaches the preview.
    OnSettingChanged();
}

std::string CRawConvertDlg::SelectedFile() const
{
    const int index = m_list->GetFirstSelected();
    const auto found = m_files.find(index);
    // File numbers start at 0, so a row that belongs to no file finds nothing and gives an empty
    // string.
    return found == m_files.end() ? std::string() : found->second;
}

// Reads the controls, drops the development under way and schedules a new one. A refused value or
// a missing selection leaves the shown preview and its worker untouched.
void CRawConvertDlg::UpdatePreview()
{
    if (!ReadControls()) return;
    RefreshControls();
    const std::string path = SelectedFile();
    if (path.empty()) return;
    m_preview->SetShowHistogram(settings.histogram);
    // A development still under way is for settings or a file no longer wanted.
    m_previewWorker->Cancel();
    if (!m_previewBusy) m_preview->setCursor(Qt::BusyCursor);
    m_previewBusy = true;
    // Tells overlapping requests apart. If request 4 reports after request 5 was made, 4 no longer
    // matches, and the busy state stays until 5 reports.
    const unsigned generation = ++m_previewGeneration;
    // The path, settings and turn are captured by value, since the user can change the dialog's
    // own while the worker runs.
    m_previewWorker->Schedule(this, [this, path, chosen = settings, turn = m_turnMode,
                                     generation](CWorker::CJobContext& context) {
        // The developer is the dialog's, but only this worker uses it outside a conversion,
        // which waits for it first.
        bool profileFailed = false;
        // The callback has no captures and gets the job's context as an integer, which it casts
        // back. The context outlives the call, and returning false tells the developer to give up.
        CqvImage* image = m_developer.DevelopFile(
            path, chosen, true,
            [](uintptr_t value) {
                return !reinterpret_cast<CWorker::CJobContext*>(value)->IsCancelled();
            },
            reinterpret_cast<uintptr_t>(&context), &profileFailed);
        // A dropped development posts nothing, so whoever cancels it has to see to the busy state.
        if (context.IsCancelled()) return;
        // The pane gets a copy of its own: the developed picture is the dialog's cache,
        // which a later development or the conversion frees.
        QImage shown;
        if (image) {
            std::unique_ptr<CqvImage> turned;
            // Rotate returns a separate picture, so the developer's own stays unturned. A
            // counter-clockwise quarter turn is made as 270 degrees the other way.
            if (turn == kRawTurnClockwise || turn == kRawTurnCounterClockwise)
                turned = image->Rotate(turn == kRawTurnClockwise ? QV_ROTATE_90 : QV_ROTATE_270);
            shown = ToQImage(turned ? *turned : *image);
        }
        const bool autoWhiteBalance = chosen.whiteBalance == 2;
        // Everything the window needs is copied here on the worker, including the read failure,
        // which belongs to this development and could be replaced by the next.
        context.Post([this, shown, developed = image != nullptr, profileFailed, autoWhiteBalance,
                      generation, path, readFailure = m_developer.ReadFailure()] {
            if (generation == m_previewGeneration) {
                m_previewBusy = false;
                m_preview->unsetCursor();
            }
            ShowPreview(shown, developed, profileFailed, autoWhiteBalance, path, readFailure);
        });
    });
}

void CRawConvertDlg::ShowPreview(const QImage& picture, bool developed, bool profileFailed,
                                 bool autoWhiteBalance, const std::string& path,
                                 std::optional<int> readFailure)
{
    // Tested first, because a file that could not be read also counts as not developed, and its
    // own message says more.
    if (!developed && readFailure) {
        // No rights, a folder, a FIFO: nothing about the file as a raw picture is known.
        m_preview->Clear();
        BatchFailure failure;
        failure.source = path;
        failure.cause =
            *readFailure == 0 ? BatchFailureCause::NotAFile : BatchFailureCause::NotRead;
        // A system error number such as EACCES gives the NotRead cause; 0 means the path is not a
        // regular file.
        failure.error = *readFailure;
        (void)ShowMessageText(this, BatchFailureText(failure), MB_ICONERROR, MB_OK);
        return;
    }
    if (!developed) {
        // With the automatic white balance chosen, the message points to that setting instead of
        // the file in general.
        const uint32_t message = autoWhiteBalance ? IDS_RAW_AUTO_WB_FAILED : IDS_RAW_DEVELOP_FAILED;
        // The pane is emptied so that the former picture is not taken for this file.
        m_preview->Clear();
        (void)ShowMessage(this, message, MB_ICONERROR, MB_OK, int(message));
        return;
    }
    m_preview->SetImage(picture);
    // The picture is shown all the same; the warning says that the chosen profile had no part in
    // it.
    if (profileFailed)
        (void)ShowMessage(this, IDS_RAW_PROFILE_UNUSABLE, MB_ICONEXCLAMATION, MB_OK,
                          int(IDS_RAW_PROFILE_UNUSABLE));
}

bool CRawConvertDlg::WaitForPreview(int timeoutMs) { return m_previewWorker->Wait(timeoutMs); }

// OK and Enter arrive here and start the conversion; the dialog closes only when OnConvert calls
// the base class's accept.
void CRawConvertDlg::accept() { OnConvert(); }

void CRawConvertDlg::OnConvert()
{
    // A second OK during a running job is ignored. Reading the controls here also picks up the
    // chosen format, whose box has no handler of its own.
    if (m_job.IsRunning() || !ReadControls()) return;
    // The conversion uses the developer the preview uses: a preview under way is dropped.
    m_previewWorker->Cancel();
    (void)m_previewWorker->Wait();
    // The cancelled preview returned before posting, so its busy state and cursor have to be
    // cleared here.
    if (m_previewBusy) {
        m_previewBusy = false;
        m_preview->unsetCursor();
    }
    // Developing every file without the conversion the user asked for would give wrong
    // colours silently.
    if (!settings.EffectiveProfile().empty() && !IsUsableInputProfile(settings.profileFile)) {
        (void)ShowMessage(this, IDS_RAW_PROFILE_UNUSABLE, MB_ICONEXCLAMATION, MB_OK);
        return;
    }
    // The browser's folder is only the starting point; BrowseForFolder replaces it with the user's
    // choice.
    std::string folder = m_browser.currentFolder ? m_browser.currentFolder() : std::string();
    if (!BrowseForFolder(folder, this)) return;
    // Saved once a folder is chosen, so the settings are kept even if a later question is declined
    // or the conversion fails.
    m_settings.Save();

    std::vector<std::string> taken;
    for (const auto& [number, path] : m_files) {
        const std::string target = RawTargetName(folder, path, settings.format);
        std::error_code error;
        // symlink_status does not follow links, so a dangling link counts as an occupied name. The
        // error-code overload reports trouble without throwing.
        if (!target.empty() &&
            std::filesystem::exists(std::filesystem::symlink_status(target, error)))
            taken.push_back(target);
    }
    // One question covers all occupied names; any answer but Yes returns to the dialog before
    // anything is converted.
    if (!taken.empty() &&
        ShowMessageText(this, FormatResString(IDS_REPLACE_NAMED_FILES, NamedFileList(taken)),
                        MB_ICONEXCLAMATION, MB_YESNO) != IDYES)
        return;

    int quality = kDefaultJpegQuality;
    if (settings.format == "JPEG") {
        const std::optional<int32_t> chosen = AskJpegQuality(this);
        // Cancelling the quality question abandons the conversion, not just the choice.
        if (!chosen) return;
        quality = *chosen;
    }

    std::vector<std::string> files;
    for (const auto& [number, path] : m_files) files.push_back(path);
    // The job works on copies: the dialog's controls may be read while it runs.
    const RawConvertSettings chosen = settings;
    const int turn = m_turnMode;
    RawConversionResult result;
    // A job cancelled before it ran at all counts as cancelled.
    result.cancelled = true;
    // The lambda works on this function's locals by reference, so Run must not return before the
    // job is over; the result is read right after it.
    m_job.Run([&](CWorker::CJobContext& context) {
        m_job.OpenProgress(context, int(files.size()));
        JobProgress progress(context, m_job);
        result = ConvertRawFiles(m_developer, chosen, files, folder, turn, quality, progress);
        m_job.CloseProgress(context);
    });
    // Every file nothing was written from is named with its cause, also after a cancel.
    const bool nothingWritten = !files.empty() && result.written.empty();
    // Three failures out of three files give the "none written" text. After a cancel the other
    // text is used, since files not reached have not failed.
    if (!result.failures.empty()) {
        std::vector<std::string> lines;
        for (const BatchFailure& failure : result.failures)
            lines.push_back(BatchFailureText(failure));
        (void)ShowMessageText(
            this,
            FormatResString(nothingWritten && !result.cancelled ? IDS_BATCH_NONE_WRITTEN
                                                                : IDS_BATCH_SOME_NOT_WRITTEN,
                            NamedFileList(lines, 10)),
            nothingWritten ? MB_ICONHAND : MB_ICONEXCLAMATION, MB_OK);
    }
    // A picture written without its shooting data is kept, and named with the cause.
    if (!result.exifNotWritten.empty()) {
        std::vector<std::string> lines;
        for (const BatchFailure& failure : result.exifNotWritten) {
            // An error of 0 means there is no system reason to quote, so a general refusal text
            // takes its place.
            std::string reason = failure.error ? std::strerror(failure.error)
                                               : ResText(IDS_METADATA_WRITE_REFUSED).toStdString();
            // The line ends the reason itself.
            if (!reason.empty() && reason.back() == '.') reason.pop_back();
            lines.push_back(FormatResString(IDS_RAW_EXIF_NOT_WRITTEN_FILE,
                                            GetFileName(failure.source), failure.output, reason));
        }
        (void)ShowMessageText(this,
                              FormatResString(IDS_RAW_EXIF_NOT_WRITTEN, NamedFileList(lines, 10)),
                              MB_ICONEXCLAMATION, MB_OK);
    }
    // The dialog stays open after a cancel, even if some files were already written.
    if (result.cancelled) return;
    // A conversion that wrote nothing is no success: the dialog stays open with its settings.
    if (nothingWritten) return;
    // The base class is named explicitly, because the dialog's own accept would start the
    // conversion again.
    QDialog::accept();
}
