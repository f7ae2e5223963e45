/*
 * Lets the user set an inner border, two outer borders and a drop shadow, previews them on a small
 * picture, and on OK either leaves the choices in options for the caller or frames a list of files
 * in a batch run. The options struct is the centre: the settings are bound to its members,
 * WriteControls copies it into the controls, and ReadBorderControls and OnSizeEdited copy the
 * controls back before UpdatePreview redraws. The files or the preview picture have to be given
 * before the first show, because OnOpen then shrinks the source and works out the preview scale.
 * Two flags keep the handlers quiet: m_opened until the set-up is done, and m_updating while the
 * code itself changes controls.
 */
#include "main/editing/ui/ImageBordersDlg.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdint>
#include <utility>

#include "framework/ResourceUi.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/image/QvImageConvert.h"
#include "imaging/image/QvImageQt.h"
#include "main/core/ui/ImagePreview.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/Separator.h"
#include "main/editing/ui/BatchJob.h"
#include "main/editing/ui/DialogControls.h"
#include "main/editing/ui/ToolDialogLoop.h"
#include "platform/FileContents.h"
#include "platform/Resources.h"
#include "resources/TextIds.h"

namespace {

constexpr int kWindowIcon = 500;
// The program's own sample photograph, shown when no picture of the user's is at hand.
constexpr uint32_t kSamplePicture = 401;
constexpr int kSampleSide = 264;
// The preview area; the picture is fitted into its smaller side less this margin, so the
// frames have room around it.
constexpr int kPreviewSide = 290;
// Taken once from the smaller side, so a preview with a 290 pixel content area leaves 270 for the
// picture, about 10 free on either side.
constexpr int kPreviewMargin = 20;
// The lower limit of a size at OK and in the spin buttons. While typing, options may hold 0, which
// stands for an empty or unreadable field.
constexpr int kMinSize = 1;
constexpr int kMaxSize = 1000;
constexpr int kMaxTransparency = 255;
constexpr const char* kSection = "Add Borders";
// The largest framed picture made, in pixels, as large as any picture the loaders read: frames
// in percent of a large picture can ask for far more than memory holds (three frames of 1000
// percent make a picture 61 times as wide and as high).
constexpr int64_t kMaxFramedPixels = int64_t(1) << 28;

// Whether the picture of width x height framed with the options stays within kMaxFramedPixels.
bool FramedSizeFits(const BorderOptions& borders, int width, int height)
{
    // The pixels added to the width and likewise to the height. Each frame that is switched on
    // lies on both sides and so counts twice: scaled sizes of 10 and 5 add 30, and 800 x 600
    // becomes 830 x 630. The inner border is not counted here.
    int64_t added = 0;
    const std::pair<bool, int> frames[] = {{borders.outer1Border, borders.outer1Size},
                                           {borders.outer2Border, borders.outer2Size},
                                           {borders.dropShadow, borders.shadowSize}};
    for (const auto& [on, size] : frames)
        if (on) added += 2 * int64_t(std::max(0, borders.ScaleSize(size, width, height)));
    // Sides of at most 2^28 keep the product at or below 2^56, well inside 64 bits. The limit
    // itself still passes: 16384 x 16384 is exactly 2^28.
    const int64_t framedWidth = int64_t(width) + added, framedHeight = int64_t(height) + added;
    // Each side on its own first, so that the product cannot overflow.
    return framedWidth <= kMaxFramedPixels && framedHeight <= kMaxFramedPixels &&
           framedWidth * framedHeight <= kMaxFramedPixels;
}

// What a field holds while it is being typed in: its number, or 0 for anything else.
int TypedInteger(const QLineEdit* edit)
{
    // Unreadable text counts as 0 and not as an error, so that a field emptied halfway through
    // typing brings up no message.
    int32_t value = 0;
    return ParseBatchInteger(edit->text().toStdString(), value) ? value : 0;
}

// The settings keep a colour with red in the lowest byte, the reverse of the usual RRGGBB
// notation: 0xC88C5A gives red 0x5A = 90, green 0x8C = 140 and blue 0xC8 = 200.
QColor ToQColor(uint32_t color)
{
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

// The inverse of ToQColor. The alpha of the colour is dropped and the top byte stays 0.
uint32_t FromQColor(const QColor& color)
{
    return uint32_t(color.red()) | (uint32_t(color.green()) << 8) | (uint32_t(color.blue()) << 16);
}

// A stand-in when the program carries no sample photograph (a build without its resources):
// a soft diagonal gradient of the sample's size.
std::unique_ptr<CqvImage> MakeStandInSample()
{
    QImage picture(kSampleSide, kSampleSide, QImage::Format_RGB888);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, kSampleSide, kSampleSide);
    gradient.setColorAt(0, QColor(90, 140, 200));
    gradient.setColorAt(1, QColor(230, 200, 120));
    painter.fillRect(picture.rect(), gradient);
    // The painter has to finish before the picture is read: the return below uses the picture
    // before the painter's destructor would run.
    painter.end();
    return ImageFromQImage(picture);
}

// Tries the resource first and falls back to the gradient both when the resource is absent and
// when it cannot be decoded. The result can still be null if the pixel conversion fails; the
// preview then stays empty.
std::unique_ptr<CqvImage> LoadSamplePicture()
{
    const auto module = platform::OwnResources();
    std::unique_ptr<CqvImage> sample;
    if (module && module->Find(platform::ResId("JPEG"), kSamplePicture)) {
        CqvImageLoader loader;
        sample = loader.LoadFromResource(kSamplePicture, platform::ResId("JPEG"), *module);
    }
    if (!sample) sample = MakeStandInSample();
    // The same pixel format that SetFiles and SetPreviewImage convert to, so that AddBorders meets
    // one format in the preview whatever the source. The conversion takes the owning pointer's
    // address and may replace the picture.
    if (sample && !ConvertPixelFormat(&sample, QV_PIXEL_COLOR8)) sample.reset();
    return sample;
}

}  // namespace

CImageBordersDlg::CImageBordersDlg(QWidget* parent) : QDialog(parent)
{
    // Each binding names a key, the member it belongs to and the member's present value as the
    // default. Saved values are found by the key text, so a changed spelling would lose what users
    // have stored.
    m_settings.BindInt(kSection, "Unit", &options.unit, options.unit);
    m_settings.BindBool(kSection, "Inner Boder", &options.innerBorder, options.innerBorder);
    m_settings.BindColor(kSection, "Inner Color", &options.innerColor, options.innerColor);
    m_settings.BindInt(kSection, "Inner Size", &options.innerSize, options.innerSize);
    m_settings.BindInt(kSection, "Inner Transparency", &options.innerTransparency,
                       options.innerTransparency);
    m_settings.BindBool(kSection, "Outer1 Border", &options.outer1Border, options.outer1Border);
    m_settings.BindColor(kSection, "Outer1 Color", &options.outer1Color, options.outer1Color);
    m_settings.BindInt(kSection, "Outer1 Size", &options.outer1Size, options.outer1Size);
    m_settings.BindBool(kSection, "Outer2 Border", &options.outer2Border, options.outer2Border);
    m_settings.BindColor(kSection, "Outer2 Color", &options.outer2Color, options.outer2Color);
    m_settings.BindInt(kSection, "Outer2 Size", &options.outer2Size, options.outer2Size);
    m_settings.BindBool(kSection, "Drop Shadow", &options.dropShadow, options.dropShadow);
    m_settings.BindColor(kSection, "Drop Color", &options.shadowColor, options.shadowColor);
    m_settings.BindColor(kSection, "Drop Back Color", &options.shadowBackColor,
                         options.shadowBackColor);
    m_settings.BindInt(kSection, "Drop Size", &options.shadowSize, options.shadowSize);
    // The defaults have to be in place before Bind, and the bindings before Load, which fills the
    // bound members of options and output alike.
    output = BatchOutputOptions::Defaults(BatchTool::Borders);
    output.Bind(m_settings, kSection, BatchTool::Borders);
    m_settings.Load();

    // Comes after Load and after output is set up, because the output section is built on output.
    // The border controls get their values later, in OnOpen.
    BuildControls();
}

CImageBordersDlg::~CImageBordersDlg() = default;

// Creates the controls, then gives them their texts, and connects the signals last. The lambdas
// share the running row number by reference, so the order of the calls below is the order on
// screen.
void CImageBordersDlg::BuildControls()
{
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    layout->addLayout(top);

    // The border settings, one row per element.
    auto* grid = new QGridLayout;
    top->addLayout(grid);
    int row = 0;
    auto* unitLabel = WithId(1618, new QLabel(this));
    grid->addWidget(unitLabel, row, 0);
    m_unit = WithId(IDC_BORDERS_UNIT, new QComboBox(this));
    m_unit->addItem(ResText(IDS_BORDERS_UNIT_PIXELS));
    m_unit->addItem(ResText(IDS_BORDERS_UNIT_PERCENT));
    unitLabel->setBuddy(m_unit);
    grid->addWidget(m_unit, row++, 1, 1, 3);

    // Places label, field and spin button in columns 0 to 2 and leaves the row number alone, so
    // that a colour button can still join the row in column 3. The caller moves on with ++row.
    auto addNumber = [&](int labelId, int editId, int spinId, QLineEdit*& edit, QSpinBox*& spin) {
        auto* label = WithId(labelId, new QLabel(this));
        grid->addWidget(label, row, 0);
        edit = WithId(editId, new QLineEdit(this));
        edit->setMaximumWidth(60);
        label->setBuddy(edit);
        grid->addWidget(edit, row, 1);
        spin = MakeArrowsSpin(this, spinId);
        grid->addWidget(spin, row, 2);
    };
    auto addColor = [&](int id, int column) {
        auto* button = WithId(id, new QPushButton(this));
        button->setMinimumWidth(48);
        grid->addWidget(button, row, column);
        return button;
    };
    // Unlike addNumber and addColor, this one moves to the next row itself, as a check box heads
    // its group across all four columns.
    auto addCheck = [&](int id) {
        auto* box = WithId(id, new CCheckBoxSeparator(this));
        grid->addWidget(box, row++, 0, 1, 4);
        return box;
    };

    m_inner = addCheck(IDC_BORDERS_INNER);
    addNumber(1505, IDC_BORDERS_INNER_SIZE, IDC_BORDERS_INNER_SIZE_SPIN, m_innerSize,
              m_innerSizeSpin);
    m_innerColor = addColor(IDC_BORDERS_INNER_COLOR, 3);
    ++row;
    addNumber(1503, IDC_BORDERS_INNER_TRANSPARENCY, IDC_BORDERS_INNER_TRANSPARENCY_SPIN,
              m_innerTransparency, m_innerTransparencySpin);
    ++row;
    m_outer1 = addCheck(IDC_BORDERS_OUTER1);
    addNumber(1522, IDC_BORDERS_OUTER1_SIZE, IDC_BORDERS_OUTER1_SIZE_SPIN, m_outer1Size,
              m_outer1SizeSpin);
    m_outer1Color = addColor(IDC_BORDERS_OUTER1_COLOR, 3);
    ++row;
    m_outer2 = addCheck(IDC_BORDERS_OUTER2);
    addNumber(1523, IDC_BORDERS_OUTER2_SIZE, IDC_BORDERS_OUTER2_SIZE_SPIN, m_outer2Size,
              m_outer2SizeSpin);
    m_outer2Color = addColor(IDC_BORDERS_OUTER2_COLOR, 3);
    ++row;
    m_drop = addCheck(IDC_BORDERS_DROP);
    addNumber(1524, IDC_BORDERS_DROP_SIZE, IDC_BORDERS_DROP_SIZE_SPIN, m_dropSize, m_dropSizeSpin);
    m_dropColor = addColor(IDC_BORDERS_DROP_COLOR, 3);
    ++row;
    m_dropBackLabel = WithId(IDC_BORDERS_DROP_BACK_LABEL, new QLabel(this));
    grid->addWidget(m_dropBackLabel, row, 0, 1, 3);
    m_dropBackColor = addColor(IDC_BORDERS_DROP_BACK_COLOR, 3);
    m_dropBackLabel->setBuddy(m_dropBackColor);
    ++row;
    // An empty last row takes up the spare height, so the rows above stay together at the top.
    grid->setRowStretch(row, 1);

    m_preview = WithId(IDC_BORDERS_PREVIEW, new CImagePreview(this));
    m_preview->setFixedSize(kPreviewSide, kPreviewSide);
    top->addWidget(m_preview, 0, Qt::AlignTop);

    // The output section of the batch tools (file mode only).
    layout->addWidget(WithId(IDC_BORDERS_OUTPUT_SEPARATOR, new CSeparator(this)));
    // A widget of its own around the output controls lets OnOpen hide the whole section in one
    // call.
    m_outputSection = new QWidget(this);
    layout->addWidget(m_outputSection);
    auto* out = new QGridLayout(m_outputSection);
    out->setContentsMargins(0, 0, 0, 0);
    m_output =
        new CBatchOutputSection(m_outputSection, out, BatchTool::Borders, output, m_updating);

    layout->addWidget(WithId(IDC_BORDERS_BUTTONS_SEPARATOR, new CSeparator(this)));
    AddOkCancelRow(this, layout);

    ApplyDialogTexts(this, IDD_ADD_BORDERS);

    // Border edits and their spin buttons: typing takes the number at once, a spin click
    // writes its number into the field as if typed.
    const std::pair<QLineEdit*, QSpinBox*> numbers[] = {
        {m_innerSize, m_innerSizeSpin},   {m_innerTransparency, m_innerTransparencySpin},
        {m_outer1Size, m_outer1SizeSpin}, {m_outer2Size, m_outer2SizeSpin},
        {m_dropSize, m_dropSizeSpin},
    };
    for (const auto& [edit, spin] : numbers) {
        // textEdited reports the user's typing but not setText, so filling the fields from code
        // does not come back here.
        connect(edit, &QLineEdit::textEdited, this, &CImageBordersDlg::OnSizeEdited);
        // valueChanged also fires for setValue from code, hence the check of m_updating. Since
        // setText raises no textEdited, OnSizeEdited has to be called by hand.
        connect(spin, &QSpinBox::valueChanged, this, [this, edit = edit](int value) {
            if (m_updating) return;
            edit->setText(QString::number(value));
            OnSizeEdited();
        });
    }
    // toggled fires for setChecked as well; OnBorderCheck ignores it while m_updating is set. The
    // unit box uses activated instead, which comes from a user's choice alone.
    for (QCheckBox* box : {m_inner, m_outer1, m_outer2, m_drop})
        connect(box, &QCheckBox::toggled, this, &CImageBordersDlg::OnBorderCheck);
    connect(m_unit, &QComboBox::activated, this, &CImageBordersDlg::OnUnitChosen);
    for (QPushButton* button :
         {m_innerColor, m_outer1Color, m_outer2Color, m_dropColor, m_dropBackColor})
        connect(button, &QPushButton::clicked, this,
                [this, button] { OnColorButton(ControlId(button)); });

    connect(m_output, &CBatchOutputSection::Changed, this, &CImageBordersDlg::OnOutputChanged);
}

// Switches the dialog to file mode, in which OK processes the files. An empty list changes
// nothing. Only the first file is decoded here, for the preview; call it before the first show,
// since OnOpen decides by m_filesGiven whether the output section is opened or hidden.
void CImageBordersDlg::SetFiles(const std::vector<std::string>& files)
{
    if (files.empty()) return;
    m_files = files;
    m_filesGiven = true;
    m_firstPath = files.front();
    CqvImageLoader loader;
    // A FIFO would keep the window's thread waiting for a writer; a file that cannot be read
    // gets the sample picture (the run names it).
    std::unique_ptr<CqvImage> picture;
    if (!platform::FileReadFailure(m_firstPath, false)) picture = loader.Load(m_firstPath);
    if (picture && ConvertPixelFormat(&picture, QV_PIXEL_COLOR8)) {
        m_previewSource = std::move(picture);
        m_sourceFromCaller = true;
    } else {
        // The preview falls back to the sample picture at scale 1.
        m_previewSource.reset();
        m_sourceFromCaller = false;
    }
}

// Works on a copy, so the caller's picture is neither converted nor kept. If the copy or its
// conversion fails, the earlier source stays. To be called before the first show, because the
// shrinking and the scale are done once in OnOpen.
void CImageBordersDlg::SetPreviewImage(const CqvImage& picture)
{
    std::unique_ptr<CqvImage> copy = picture.Clone();
    if (copy && ConvertPixelFormat(&copy, QV_PIXEL_COLOR8) && copy->IsValid()) {
        m_previewSource = std::move(copy);
        m_sourceFromCaller = true;
    }
}

// Decides only whether the shadow's background colour row is visible, which OnOpen applies. File
// mode itself comes from SetFiles.
void CImageBordersDlg::SetProcessFiles(bool processFiles) { m_showDropBackground = processFiles; }

// Before the first show storing is enough, as OnOpen writes the controls. Afterwards the controls
// and the preview follow at once, while Cancel still returns to the options held at opening.
void CImageBordersDlg::SetBorderOptions(const BorderOptions& borderOptions)
{
    options = borderOptions;
    if (m_opened) {
        WriteControls();
        Refresh();
        UpdatePreview();
    }
}

int CImageBordersDlg::DoModal() { return RunToolDialog(*this, m_job); }

const QImage& CImageBordersDlg::PreviewImage() const { return m_preview->Image(); }

// The set-up runs on the first show alone; hiding and showing the dialog again keeps what the user
// has entered. It runs before the base class handles the event, so the window appears filled.
void CImageBordersDlg::showEvent(QShowEvent* event)
{
    if (!m_opened) OnOpen();
    QDialog::showEvent(event);
}

void CImageBordersDlg::OnOpen()
{
    setWindowIcon(ResIcon(kWindowIcon));
    if (!m_previewSource) {
        m_previewSource = LoadSamplePicture();
        m_sourceFromCaller = false;
    }
    if (m_previewSource) {
        const QRect client = m_preview->contentsRect();
        // At least 1, so that a very small preview area never asks for a picture of zero or
        // negative size.
        const int side = std::max(1, std::min(client.width(), client.height()) - kPreviewMargin);
        std::unique_ptr<CqvImage> fitted =
            m_previewSource->FitInto(side, false, QV_RESIZE_BILINEAR);
        if (fitted && fitted->IsValid()) {
            // How many source pixels one preview pixel stands for: a source 2700 wide fitted to
            // 270 gives 10. It must be worked out before the fitted picture replaces the source,
            // whose width is then gone. The sample picture has no true size to relate to, so its
            // scale is left alone.
            if (m_sourceFromCaller)
                m_previewScale = float(m_previewSource->width) / float(fitted->width);
            m_previewSource = std::move(fitted);
        }
    }

    // The ranges come before WriteControls because setValue holds a number inside the current
    // range. Setting a range can itself move a value, say from 0 to 1, and write it into the
    // field; m_opened is still false, so options is not touched, and WriteControls then overwrites
    // the field.
    for (QSpinBox* spin : {m_innerSizeSpin, m_outer1SizeSpin, m_outer2SizeSpin, m_dropSizeSpin})
        spin->setRange(kMinSize, kMaxSize);
    m_innerTransparencySpin->setRange(0, kMaxTransparency);
    m_dropBackColor->setVisible(m_showDropBackground);
    m_dropBackLabel->setVisible(m_showDropBackground);

    if (m_filesGiven) {
        m_output->Open();
    } else {
        m_outputSection->setVisible(false);
        FindControl(this, IDC_BORDERS_OUTPUT_SEPARATOR)->setVisible(false);
    }
    // What Cancel puts back.
    m_optionsAtOpen = options;

    WriteControls();
    Refresh();
    UpdatePreview();
    adjustSize();
    // Set last: until here OnSizeEdited, OnBorderCheck and OnUnitChosen return at once, so no
    // signal raised by the set-up can change options.
    m_opened = true;
}

void CImageBordersDlg::SetButtonColor(QPushButton* button, uint32_t color)
{
    QPixmap swatch(28, 12);
    swatch.fill(ToQColor(color));
    // The icon size is set to the swatch's size, otherwise the style's default icon size could
    // shrink it.
    button->setIcon(QIcon(swatch));
    button->setIconSize(swatch.size());
}

// Copies options into the controls, with m_updating set so that the resulting signals are not
// taken for input. The flag is simply cleared at the end and does not nest.
void CImageBordersDlg::WriteControls()
{
    m_updating = true;
    m_unit->setCurrentIndex(options.unit == 0 ? 0 : 1);
    m_inner->setChecked(options.innerBorder);
    m_outer1->setChecked(options.outer1Border);
    m_outer2->setChecked(options.outer2Border);
    m_drop->setChecked(options.dropShadow);
    const std::tuple<QLineEdit*, QSpinBox*, int> numbers[] = {
        {m_innerSize, m_innerSizeSpin, options.innerSize},
        {m_innerTransparency, m_innerTransparencySpin, options.innerTransparency},
        {m_outer1Size, m_outer1SizeSpin, options.outer1Size},
        {m_outer2Size, m_outer2SizeSpin, options.outer2Size},
        {m_dropSize, m_dropSizeSpin, options.shadowSize},
    };
    for (const auto& [edit, spin, value] : numbers) {
        edit->setText(QString::number(value));
        // The spin button holds the value inside its range while the field shows it as it is: a
        // size of 0 reads 0 in the field and 1 in the spin button.
        spin->setValue(value);
    }
    SetButtonColor(m_innerColor, options.innerColor);
    SetButtonColor(m_outer1Color, options.outer1Color);
    SetButtonColor(m_outer2Color, options.outer2Color);
    SetButtonColor(m_dropColor, options.shadowColor);
    SetButtonColor(m_dropBackColor, options.shadowBackColor);

    if (m_filesGiven) m_output->Write();
    m_updating = false;
}

// Copies the controls into options. Without check, unreadable numbers become 0 and no range
// applies, which suits a live preview. With check, the first field refused ends the reading with
// false; fields before it are already in options. The numbers of switched-off borders are checked
// too.
bool CImageBordersDlg::ReadBorderControls(bool check)
{
    options.unit = m_unit->currentIndex() == 1 ? 1 : 0;
    options.innerBorder = m_inner->isChecked();
    options.outer1Border = m_outer1->isChecked();
    options.outer2Border = m_outer2->isChecked();
    options.dropShadow = m_drop->isChecked();
    const std::tuple<QLineEdit*, int*, int, int> numbers[] = {
        {m_innerSize, &options.innerSize, kMinSize, kMaxSize},
        {m_innerTransparency, &options.innerTransparency, 0, kMaxTransparency},
        {m_outer1Size, &options.outer1Size, kMinSize, kMaxSize},
        {m_outer2Size, &options.outer2Size, kMinSize, kMaxSize},
        {m_dropSize, &options.shadowSize, kMinSize, kMaxSize},
    };
    for (const auto& [edit, member, low, high] : numbers) {
        int value = 0;
        const bool parsed = ParseBatchInteger(edit->text().toStdString(), value);
        if (!check) {
            *member = parsed ? value : 0;
            continue;
        }
        if (!ReadBatchIntegerField(this, edit, low, high, *member)) return false;
    }
    return true;
}

// Enables the controls of each border by its flag in options, not by the check box, so options has
// to be read first. It clears m_updating at the end and therefore must not be called inside
// another stretch that relies on the flag.
void CImageBordersDlg::Refresh()
{
    m_updating = true;
    for (QWidget* control :
         {static_cast<QWidget*>(m_innerSize), static_cast<QWidget*>(m_innerSizeSpin),
          static_cast<QWidget*>(m_innerTransparency),
          static_cast<QWidget*>(m_innerTransparencySpin), static_cast<QWidget*>(m_innerColor)})
        control->setEnabled(options.innerBorder);
    for (QWidget* control :
         {static_cast<QWidget*>(m_outer1Size), static_cast<QWidget*>(m_outer1SizeSpin),
          static_cast<QWidget*>(m_outer1Color)})
        control->setEnabled(options.outer1Border);
    for (QWidget* control :
         {static_cast<QWidget*>(m_outer2Size), static_cast<QWidget*>(m_outer2SizeSpin),
          static_cast<QWidget*>(m_outer2Color)})
        control->setEnabled(options.outer2Border);
    for (QWidget* control :
         {static_cast<QWidget*>(m_dropSize), static_cast<QWidget*>(m_dropSizeSpin),
          static_cast<QWidget*>(m_dropColor)})
        control->setEnabled(options.dropShadow);

    if (m_filesGiven) m_output->Refresh(m_firstPath);
    m_updating = false;
}

// Frames the small preview source anew from options each time; the source itself is kept unframed
// for the next call. Without a source, or when no framed picture results, the preview is emptied.
void CImageBordersDlg::UpdatePreview()
{
    if (!m_previewSource) {
        m_preview->SetImage(QImage());
        return;
    }
    // A copy, so that limiting and scaling the sizes for the preview never reaches the options
    // that are saved or applied to files.
    BorderOptions shown = options;
    // Sizes typed are taken without a range check until OK; the preview keeps them inside the
    // dialog's range so a stray number cannot ask for a picture of many gigabytes.
    shown.innerSize = std::clamp(shown.innerSize, 0, kMaxSize);
    shown.innerTransparency = std::clamp(shown.innerTransparency, 0, kMaxTransparency);
    for (int* size : {&shown.outer1Size, &shown.outer2Size, &shown.shadowSize})
        *size = std::clamp(*size, 0, kMaxSize);
    // At a scale of 10, a size of 25 gives 2.5 + 0.5 and so 3 pixels. A size of 3 would round to 0
    // and is held at 1, so that a thin border stays visible, while 0 remains no border.
    // Percentages need no scaling, as they relate to the picture they are applied to.
    if (shown.unit == 0) {
        // Pixel sizes relate to the source picture; the preview shows it smaller.
        for (int* size :
             {&shown.innerSize, &shown.outer1Size, &shown.outer2Size, &shown.shadowSize})
            if (*size != 0) *size = std::max(1, int(float(*size) / m_previewScale + 0.5f));
    }
    std::unique_ptr<CqvImage> framed;
    // The clamped sizes can still be too much in percent: three frames of 1000 percent around a
    // 270 x 270 source would make 16470 x 16470, just over the limit, and the preview stays empty.
    if (FramedSizeFits(shown, m_previewSource->width, m_previewSource->height))
        framed = AddBorders(shown, m_previewSource.get());
    m_preview->SetImage(framed ? ToQImage(*framed) : QImage());
}

// Reads all five fields whichever was edited, and serves both typing and the spin buttons. Numbers
// go into options as typed: 5000 stays 5000 there, while the spin button and the preview stop at
// 1000.
void CImageBordersDlg::OnSizeEdited()
{
    if (!m_opened || m_updating) return;
    options.innerSize = TypedInteger(m_innerSize);
    options.innerTransparency = TypedInteger(m_innerTransparency);
    options.outer1Size = TypedInteger(m_outer1Size);
    options.outer2Size = TypedInteger(m_outer2Size);
    options.shadowSize = TypedInteger(m_dropSize);
    // The spin buttons follow the typed numbers.
    m_updating = true;
    // Without m_updating the spin buttons would write back into the fields: an emptied field
    // counts as 0, the spin button moves to 1, and that 1 would appear under the user's cursor.
    m_innerSizeSpin->setValue(options.innerSize);
    m_innerTransparencySpin->setValue(options.innerTransparency);
    m_outer1SizeSpin->setValue(options.outer1Size);
    m_outer2SizeSpin->setValue(options.outer2Size);
    m_dropSizeSpin->setValue(options.shadowSize);
    m_updating = false;
    UpdatePreview();
}

void CImageBordersDlg::OnBorderCheck()
{
    if (!m_opened || m_updating) return;
    (void)ReadBorderControls(false);
    Refresh();
    UpdatePreview();
}

// No Refresh is needed, because which controls are enabled does not depend on the unit.
void CImageBordersDlg::OnUnitChosen()
{
    if (!m_opened || m_updating) return;
    (void)ReadBorderControls(false);
    UpdatePreview();
}

// One handler serves the five colour buttons: the control's number picks the member of options to
// change, and an unknown number does nothing.
void CImageBordersDlg::OnColorButton(int id)
{
    uint32_t* color = nullptr;
    switch (id) {
        case IDC_BORDERS_INNER_COLOR:
            color = &options.innerColor;
            break;
        case IDC_BORDERS_OUTER1_COLOR:
            color = &options.outer1Color;
            break;
        case IDC_BORDERS_OUTER2_COLOR:
            color = &options.outer2Color;
            break;
        case IDC_BORDERS_DROP_COLOR:
            color = &options.shadowColor;
            break;
        case IDC_BORDERS_DROP_BACK_COLOR:
            color = &options.shadowBackColor;
            break;
        default:
            return;
    }
    // A cancelled picker returns an invalid colour, in which case the old one stays and the swatch
    // is drawn again unchanged.
    const QColor chosen = QColorDialog::getColor(ToQColor(*color), this, QString(),
                                                 QColorDialog::DontUseNativeDialog);
    if (chosen.isValid()) *color = FromQColor(chosen);
    SetButtonColor(qobject_cast<QPushButton*>(FindControl(this, id)), *color);
    // Taken or cancelled, the picker's end redraws the preview with the fields as they stand.
    (void)ReadBorderControls(false);
    UpdatePreview();
}

// Does nothing outside file mode, where the output section was never opened. The preview is not
// redrawn, since the output choices have no part in the framed picture.
void CImageBordersDlg::OnOutputChanged()
{
    if (m_updating || !m_filesGiven) return;
    // The quality is checked only when OK is pressed; a half-typed number keeps the old one.
    m_output->ReadChoices();
    (void)m_output->ReadTypedQuality();
    Refresh();
}

// Before the first show m_optionsAtOpen has not been filled, so options is put back only once the
// dialog has opened.
void CImageBordersDlg::reject()
{
    // Cancel leaves the caller's settings as they came in.
    if (m_opened) options = m_optionsAtOpen;
    QDialog::reject();
}

void CImageBordersDlg::accept()
{
    // The dialog stays on screen while its job runs; a second OK during that time must not start
    // another run.
    if (m_job.IsRunning()) return;
    // Every field is checked before anything is stored, so a refused OK stores nothing.
    if (!ReadBorderControls(true)) return;
    // Without files OK just saves and closes, and the caller finds the checked values in options.
    if (!m_filesGiven) {
        m_settings.Save();
        QDialog::accept();
        return;
    }
    int32_t quality = 0;
    if (!m_output->CheckQuality(this, quality)) return;
    m_output->ReadChoices();
    (void)m_output->ReadTypedQuality();
    // Saved before the run starts, so the choices are kept even when the run does not complete and
    // the dialog stays open.
    m_settings.Save();

    CUnattendedBatchRunPrompts unused;  // the job asks through prompts of its own
    CBatchProcessor run(BatchTool::Borders, output, unused);
    run.SetSaveSettings([this] { m_settings.Save(); });
    // The files get the sizes as set: pixel sizes are not scaled as in the preview.
    const BorderOptions borders = options;
    // The lambda holds its own copy of the options, so a change to the dialog's options during the
    // run cannot give later files other borders. The size is tested before AddBorders, so that no
    // oversized picture is ever requested.
    run.SetTransform([borders](std::unique_ptr<CqvImage> decoded) -> std::unique_ptr<CqvImage> {
        // A frame too large to hold skips the file.
        if (!FramedSizeFits(borders, decoded->width, decoded->height)) return nullptr;
        // The framed picture is a separate object, so the file format is carried over from the
        // decoded one.
        std::unique_ptr<CqvImage> framed = AddBorders(borders, decoded.get());
        if (framed) framed->fileFormat = decoded->fileFormat;
        return framed;
    });
    const BatchRunResult result = RunBatchJob(m_job, run, m_files);
    // The controls are written again from options and output, so that they match these if the
    // dialog stays open. It closes only after a completed run; with another result the user can
    // adjust the settings and press OK again.
    WriteControls();
    Refresh();
    if (result == BatchRunResult::Completed) QDialog::accept();
}
