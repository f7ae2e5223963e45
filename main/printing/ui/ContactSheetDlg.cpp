/*
 * Gathers the settings of a contact sheet, previews one page and writes the pages as picture
 * files. After the first show fills the fields, a changed field leads through UpdateInfo, which
 * counts the pages, to UpdatePreview, which puts a new job on the preview worker; the job posts
 * its picture and its own page count back to the window's thread. The m_updates flag keeps these
 * steps from setting each other off. OK takes the fields over, asks its questions, removes earlier
 * sheets and only then renders. The options dialog edits a copy, handed back after OK.
 */
#include "main/printing/ui/ContactSheetDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPageLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cstdio>

#include "framework/DialogHelpers.h"
#include "framework/FileUtils.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "imaging/image/QvImageConvert.h"
#include "imaging/image/QvImageQt.h"
#include "imaging/ops/QvEffects.h"
#include "main/printing/PrintOptions.h"
#include "main/printing/PrinterDevModes.h"
#include "main/printing/ui/PageSetupDlg.h"
#include "main/printing/ui/PrinterLookup.h"
#include "main/core/FileThumbnails.h"
#include "main/core/JpegOptions.h"
#include "main/core/ui/ChoiceWindowBtn.h"
#include "main/core/ui/DialogHeader.h"
#include "main/core/ui/ImagePreview.h"
#include "main/core/ui/JobProgressWindow.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/OptionsJpeg.h"
#include "main/core/ui/PageControls.h"
#include "resources/TextIds.h"

namespace {

constexpr int kHeaderIcon = 550;
constexpr int kWindowIcon = 500;
constexpr int kBrowseIcon = 503;
constexpr uint32_t kShadowColor = 0x606060;
// Limits of a page side in pixels. The preview is drawn at a tenth of the size, so the smallest
// side, 100, still leaves it 10 pixels.
constexpr int kMinPageSide = 100;
constexpr int kMaxPageSide = 100000;

// Labels of the dialogs' fields, by the ids the dialogs' texts give them.
enum : int
{
    kWidthLabel = 2001,
    kHeightLabel,
    kRowsLabel,
    kColumnsLabel,
    kOrderLabel,
    kFormatLabel,
    kOutputLabel,
    kNamingLabel,
    kPageLabel,
};
// These ids start at 2001 again; the two sets do not clash because each dialog makes its labels
// with itself as the parent.
enum : int
{
    kFontLabel = 2001,
    kSizeLabel,
    kHeaderLabel,
    kFooterLabel,
    kTokensLabel,
    kCaptionLabel,
};

// Reads what the field shows now, without going through DoDataExchange, so it can be used while
// the user is typing. A missing field, an empty one, or text that is no number or does not fit an
// int gives 0, which the callers treat as not usable yet.
int FieldInt(const QWidget* dialog, int id)
{
    const auto* field = FindControl<QLineEdit>(dialog, id);
    return field ? field->text().trimmed().toInt() : 0;
}

// The position of a text becomes the value kept in the settings, so the order of the texts must
// match the constants or tests that read the index.
void FillList(QComboBox* list, std::initializer_list<uint32_t> texts)
{
    for (uint32_t text : texts) list->addItem(ResText(text));
}

// Lays the dialog out as its body above a row of OK and Cancel at the right, which end it.
void LayOutWithOkCancel(QDialog* dialog, QLayout* body)
{
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = MakeButton(dialog, IDOK);
    ok->setDefault(true);
    buttons->addWidget(ok);
    auto* cancel = MakeButton(dialog, IDCANCEL);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(dialog);
    layout->addLayout(body);
    layout->addStretch(1);
    layout->addLayout(buttons);
    // Both slots are virtual, so OK reaches the dialog's own accept(), which may refuse and leave
    // the dialog open.
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
}

}  // namespace

// The dialog works on its own copy, so Cancel leaves the caller's options untouched.
bool EditContactSheetOptions(QWidget* parent, CContactSheetOptions& options)
{
    CContactSheetOptionsDlg dialog(parent, options);
    if (dialog.DoModal() != IDOK) return false;
    options.CopyFrom(dialog.options);
    return true;
}

// The bindings hold the members' addresses, and Load and Save work through them, so binding comes
// before Load. The fields are not filled here: the opener sets files, folderPath and outputFolder
// after construction, and showEvent fills the fields from them.
CContactSheetDlg::CContactSheetDlg(QWidget* parent) : QDialog(parent)
{
    Bind(m_settings, ContactSheetFileOptions::kWidth, &pageWidth);
    Bind(m_settings, ContactSheetFileOptions::kHeight, &pageHeight);
    Bind(m_settings, ContactSheetFileOptions::kFormat, &format);
    Bind(m_settings, ContactSheetFileOptions::kRows, &rows);
    Bind(m_settings, ContactSheetFileOptions::kColumns, &columns);
    Bind(m_settings, ContactSheetFileOptions::kOrientation, &order);
    Bind(m_settings, ContactSheetFileOptions::kNaming, &naming);
    Bind(m_settings, ContactSheetFileOptions::kDeletePrevious, &deletePrevious);
    options.BindSettings(m_settings, ContactSheetFileOptions::kSection);
    m_settings.Load();
    BuildControls();
}

CContactSheetDlg::~CContactSheetDlg() = default;

void CContactSheetDlg::BuildControls()
{
    setWindowIcon(ResIcon(kWindowIcon));
    auto* grid = new QGridLayout;
    int row = 0;
    // Puts one or two labelled fields into columns 0 to 3 of the current row and moves to the
    // next. With a null field2 the right half stays free and label2 is not used.
    const auto pair = [&](int label1, QWidget* field1, int label2, QWidget* field2) {
        grid->addWidget(MakeLabel(this, label1, field1), row, 0);
        grid->addWidget(field1, row, 1);
        if (field2) {
            grid->addWidget(MakeLabel(this, label2, field2), row, 2);
            grid->addWidget(field2, row, 3);
        }
        ++row;
    };
    pair(kWidthLabel, MakeNumberField(this, IDC_WIDTH), kHeightLabel,
         MakeNumberField(this, IDC_HEIGHT));
    grid->addWidget(MakeButton(this, IDC_FROM_PRINTER), row++, 3);
    pair(kRowsLabel, MakeNumberField(this, IDC_ROWS), kColumnsLabel,
         MakeNumberField(this, IDC_COLUMNS));
    auto* orderList = MakeControl<QComboBox>(this, IDC_ORDER);
    FillList(orderList, {IDS_CONTACT_SHEET_ACROSS, IDS_CONTACT_SHEET_DOWN});
    auto* formatList = MakeControl<QComboBox>(this, IDC_FORMAT);
    // Output() hands the list's index on as the format, so these texts must stay in the order of
    // the kSheet constants.
    FillList(formatList, {IDS_CONTACT_SHEET_FORMAT_BMP, IDS_CONTACT_SHEET_FORMAT_JPEG,
                          IDS_CONTACT_SHEET_FORMAT_PNG, IDS_CONTACT_SHEET_FORMAT_TIFF});
    pair(kOrderLabel, orderList, kFormatLabel, formatList);

    auto* output = MakeControl<QLineEdit>(this, IDC_OUTPUT_FOLDER);
    auto* browse = MakeButton(this, IDC_BROWSE);
    browse->setIcon(ResIcon(kBrowseIcon));
    auto* outputRow = new QHBoxLayout;
    outputRow->addWidget(output, 1);
    outputRow->addWidget(browse);
    grid->addWidget(MakeLabel(this, kOutputLabel, output), row, 0);
    grid->addLayout(outputRow, row++, 1, 1, 3);
    pair(kNamingLabel, MakeControl<QLineEdit>(this, IDC_NAMING), 0, nullptr);
    grid->addWidget(MakeCheckBox(this, IDC_DELETE_PREVIOUS), row++, 0, 1, 4);
    grid->addWidget(MakeButton(this, IDC_OPTIONS), row++, 0, 1, 2);

    m_info = MakeControl<QLabel>(this, IDC_INFO);
    m_page = MakeControl<QSpinBox>(this, IDC_PREVIEW_PAGE);
    m_page->setRange(0, 0);
    m_page->setSpecialValueText(" ");
    grid->addWidget(m_info, row, 0, 1, 2);
    grid->addWidget(MakeLabel(this, kPageLabel, m_page), row, 2);
    grid->addWidget(m_page, row++, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    m_preview = new CImagePreview(this);
    SetControlId(m_preview, IDC_PREVIEW);
    m_preview->setMinimumSize(200, 240);

    auto* body = new QHBoxLayout;
    body->addLayout(grid, 3);
    body->addWidget(m_preview, 2);
    LayOutWithOkCancel(this, body);
    ApplyDialogTexts(this, IDD);
    // The label's own text is the pattern for the page total. It is kept here, after the texts are
    // applied and before UpdateInfo first overwrites the label with a finished text.
    m_infoFormat = m_info->text();

    // textChanged also comes from setText, so sizes put in by PageSizeFromPrinter refresh the
    // count and the preview without a further call.
    for (int id : {int(IDC_WIDTH), int(IDC_HEIGHT), int(IDC_ROWS), int(IDC_COLUMNS)})
        connect(FindControl<QLineEdit>(this, id), &QLineEdit::textChanged, this,
                [this] { UpdateInfo(); });
    connect(orderList, &QComboBox::currentIndexChanged, this, [this] { UpdateInfo(); });
    // editingFinished comes on Enter or when the field loses the focus, so the folder is searched
    // once per edit and not at each key. The search goes first because UpdateInfo counts Input(),
    // which depends on m_previous.
    connect(FindControl<QLineEdit>(this, IDC_NAMING), &QLineEdit::editingFinished, this, [this] {
        FindPreviousOutputs();
        UpdateInfo();
    });
    connect(FindControl<QCheckBox>(this, IDC_DELETE_PREVIOUS), &QCheckBox::toggled, this, [this] {
        FindPreviousOutputs();
        UpdateInfo();
    });
    // Turning the page leaves the number of pages alone, so only the picture is drawn again.
    connect(m_page, &QSpinBox::valueChanged, this, [this] { UpdatePreview(); });
    connect(browse, &QPushButton::clicked, this, [this] { Browse(); });
    connect(FindControl<QPushButton>(this, IDC_FROM_PRINTER), &QPushButton::clicked, this,
            [this] { PageSizeFromPrinter(); });
    connect(FindControl<QPushButton>(this, IDC_OPTIONS), &QPushButton::clicked, this,
            [this] { EditOptions(); });
}

// With save the fields go into the members, without it the members go into the fields. Each range
// check follows the exchange of its own value; false means that a field was refused, and accept()
// then stops.
bool CContactSheetDlg::DoDataExchange(bool save)
{
    CDataExchange dx(this, save);
    DDX_TextInt(dx, IDC_WIDTH, pageWidth);
    DDV_RangeInt(dx, pageWidth, kMinPageSide, kMaxPageSide);
    DDX_TextInt(dx, IDC_HEIGHT, pageHeight);
    DDV_RangeInt(dx, pageHeight, kMinPageSide, kMaxPageSide);
    // A stored format outside the known ones would match no entry of the list, so it falls back to
    // JPEG before the list is set. The order below is treated the same way.
    if (format < kSheetBmp || format > kSheetTiff) format = kSheetJpeg;
    DDX_CBIndex(dx, IDC_FORMAT, format);
    DDX_TextInt(dx, IDC_ROWS, rows);
    DDV_RangeInt(dx, rows, 1, 100);
    DDX_TextInt(dx, IDC_COLUMNS, columns);
    DDV_RangeInt(dx, columns, 1, 100);
    if (order < 0 || order > 1) order = 0;
    DDX_CBIndex(dx, IDC_ORDER, order);
    // The check box's handler searches with the folder and naming that stand in the fields, so
    // both are exchanged before the box.
    DDX_EditString(dx, IDC_OUTPUT_FOLDER, outputFolder);
    DDX_EditString(dx, IDC_NAMING, naming);
    DDX_CheckBool(dx, IDC_DELETE_PREVIOUS, deletePrevious);
    return !dx.Failed();
}

void CContactSheetDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog can be shown more than once; filling the fields again would throw away what the
    // user typed.
    if (m_initialised) return;
    m_initialised = true;
    m_header = new CDialogHeader(this);
    (void)AddDialogHeader(this, m_header, kHeaderIcon, -1,
                          IDS_CONTACT_SHEET_DESCRIPTION);  // a dialog without one still works
    FindPreviousOutputs();
    DoDataExchange(false);
    // Switched on only after the fields are filled, so that filling them does not start a count
    // and a preview for each one; the call below then does both once.
    m_updates = true;
    UpdateInfo();
}

// Whatever ends the dialog other than accept(), closing its window included, counts as Cancel.
int CContactSheetDlg::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

// Reads the fields and not the members, which take over the user's input only at OK, so that a
// search for earlier sheets goes by what the dialog shows. The JPEG quality is not set here;
// accept() adds it.
ContactSheetOutput CContactSheetDlg::Output() const
{
    ContactSheetOutput output;
    output.folder = FindControl<QLineEdit>(this, IDC_OUTPUT_FOLDER)->text().toStdString();
    output.naming = FindControl<QLineEdit>(this, IDC_NAMING)->text().toStdString();
    output.format = FindControl<QComboBox>(this, IDC_FORMAT)->currentIndex();
    return output;
}

// Keeps the result in m_previous for Input(), so it must run again whenever the folder, the naming
// or the check box changes. With the box off the list is empty and no file counts as an earlier
// sheet.
void CContactSheetDlg::FindPreviousOutputs()
{
    m_previous.clear();
    if (FindControl<QCheckBox>(this, IDC_DELETE_PREVIOUS)->isChecked())
        m_previous = FindPreviousSheets(Output());
}

// Leaves out the sheets about to be deleted, which may lie in the same folder as the pictures and
// would otherwise become cells of the new sheets.
std::vector<std::string> CContactSheetDlg::Input() const
{
    return m_previous.empty() ? files : WithoutPreviousSheets(files, m_previous);
}

int CContactSheetDlg::PreviewPage() const { return m_page->value(); }

void CContactSheetDlg::UpdateInfo()
{
    if (!m_updates) return;
    // Changing the page box's range or value emits valueChanged, which would call UpdatePreview in
    // the middle of the update.
    m_updates = false;
    const int r = FieldInt(this, IDC_ROWS), c = FieldInt(this, IDC_COLUMNS);
    if (r > 0 && c > 0) {
        // A first count from the number of files; the preview's rendering corrects it once it
        // has read them.
        m_pageTotal = CContactSheetOptions::PageCount(int(Input().size()), r, c);
        m_info->setText(PageTotalText(m_pageTotal));
        // Read before setRange, which itself pulls the value into the new range. With page 5 shown
        // and a new total of 3, the box ends at 3; with no pictures the range is 1 to 1, since the
        // upper end must not fall below the lower.
        const int page = m_page->value();
        m_page->setRange(1, std::max(m_pageTotal, 1));
        m_page->setValue(std::clamp(page, 1, std::max(m_pageTotal, 1)));
    } else {
        // Rows or columns are unusable, as when a field is emptied to type a new number. The call
        // at the end still runs and cancels the job drawn from the earlier values.
        m_pageTotal = 0;
        m_info->clear();
        m_page->setRange(0, 0);
        ShowPreview({});
    }
    m_updates = true;
    // Must follow the switching on of m_updates, because UpdatePreview returns at once while it is
    // off.
    UpdatePreview();
}

QString CContactSheetDlg::PageTotalText(int total) const
{
    if (total == 1) return ResText(IDS_CONTACT_SHEET_ONE_PAGE);
    return QString::fromStdString(FormatStringStd(m_infoFormat.toStdString(), total));
}

// Called with the count of a finished preview job. An unchanged total returns at once, which also
// ends the round when the correction itself starts another preview that counts the same.
void CContactSheetDlg::ShowPageTotal(int total)
{
    if (!m_updates || total == m_pageTotal) return;
    m_updates = false;
    m_pageTotal = total;
    m_info->setText(PageTotalText(total));
    // Kept for the comparison at the end: with page 3 shown and a total that falls from 3 to 2,
    // the box moves to 2 and a new preview is needed. The signal of that move is ignored, as
    // m_updates is off.
    const int page = m_page->value();
    m_page->setRange(1, std::max(total, 1));
    m_page->setValue(std::clamp(page, 1, std::max(total, 1)));
    m_updates = true;
    // The page shown was past the new last page: the last page is shown instead.
    if (m_page->value() != page) UpdatePreview();
}

void CContactSheetDlg::UpdatePreview()
{
    if (!m_updates) return;
    // Comes before the fields are checked, so that a job with outdated values gives up even when
    // the new ones allow no preview.
    m_previewWorker.Cancel();
    const int width = FieldInt(this, IDC_WIDTH), height = FieldInt(this, IDC_HEIGHT);
    const int r = FieldInt(this, IDC_ROWS), c = FieldInt(this, IDC_COLUMNS);
    if (width < kMinPageSide || height < kMinPageSide || r <= 0 || c <= 0) {
        ShowPreview({});
        return;
    }
    ContactSheetJob job;
    job.paths = Input();
    job.folder = folderPath;
    // The preview page is a tenth of the real one, cut to whole pixels: 1536 by 2048 becomes 153
    // by 204. The font divisor of 10 below shrinks the text by the same factor.
    job.pageWidth = width / 10;
    job.pageHeight = height / 10;
    job.rows = r;
    job.columns = c;
    // Index 1 is the second text given to the list, the one for going down the columns.
    job.downColumns = FindControl<QComboBox>(this, IDC_ORDER)->currentIndex() == 1;
    job.page = std::clamp(m_page->value(), 1, std::max(m_pageTotal, 1));
    job.fontDivisor = 10;
    // The colour behind the shadow, packed as 0xRRGGBB: 212, 208, 200 gives 0xD4D0C8. It is read
    // here, on the window's thread, and handed to the job as a plain number.
    const QColor face = QApplication::palette().color(QPalette::Button);
    const uint32_t background =
        (uint32_t(face.red()) << 16) | (uint32_t(face.green()) << 8) | uint32_t(face.blue());
    // The job gets copies of its settings and options, so further edits in the dialog cannot
    // change them while it draws. The cache is shared by pointer and lives as long as the dialog
    // or a job holds it.
    m_previewWorker.Schedule(this, [this, job, sheet = options, cache = m_cache,
                                    background](CWorker::CJobContext& context) {
        CContactSheetPreviewSink sink(
            [cache](const std::string& path) -> std::unique_ptr<CqvImage> {
                {
                    // The lock covers only looking up and inserting, not the slow loading in
                    // between. If a path was added meanwhile, emplace keeps the entry already
                    // there.
                    const std::lock_guard lock(cache->mutex);
                    if (auto it = cache->pictures.find(path); it != cache->pictures.end())
                        return Color8FromQImage(it->second);
                }
                // Each picture that loads is kept for later previews, so turning a page or
                // changing the rows does not load it again. One that fails is not remembered and
                // is tried again by the next preview.
                std::unique_ptr<CqvImage> picture = LoadThumbnail(path, 256, true, 0xFFFFFF);
                if (!picture) return nullptr;
                const std::lock_guard lock(cache->mutex);
                cache->pictures.emplace(path, ToQImage(*picture));
                return picture;
            },
            [&context] { return context.IsCancelled(); });
        QImage shown;
        const bool rendered = sheet.RenderPages(job, sink);
        // Asked for even when rendering failed. A negative count means that there is none to
        // report, and the window then keeps its total.
        const int pages = sink.Pages();
        if (rendered) {
            // The shadow is added to a CqvImage, hence the conversion there and back. If any step
            // fails, shown stays null and the preview is cleared.
            std::unique_ptr<CqvImage> page = Color8FromQImage(sink.TakePage());
            if (page) {
                const auto shadowed = AddDropShadow(page.get(), -1, kShadowColor, background);
                if (shadowed) shown = ToQImage(*shadowed);
            }
        }
        // A cancelled job posts nothing, so that its picture does not take the place of a newer
        // one.
        if (!context.IsCancelled())
            context.Post([this, shown, pages] {
                // The picture goes first, because ShowPageTotal may start another preview.
                ShowPreview(shown);
                if (pages >= 0) ShowPageTotal(pages);
            });
    });
}

// The preview control is changed only here, so that m_previewPicture always matches what was last
// put into it; a null picture clears both.
void CContactSheetDlg::ShowPreview(const QImage& picture)
{
    m_previewPicture = picture;
    if (picture.isNull())
        m_preview->Clear();
    else
        m_preview->SetImage(picture);
}

void CContactSheetDlg::WaitForPreview()
{
    (void)m_previewWorker.Wait();  // without a limit it returns only once idle
}

void CContactSheetDlg::Browse()
{
    auto* field = FindControl<QLineEdit>(this, IDC_OUTPUT_FOLDER);
    std::string folder = field->text().toStdString();
    if (!BrowseForFolder(folder, this)) return;
    AppendBackslash(folder);
    field->setText(QString::fromStdString(folder));
    // No handler listens to the folder field, so the search and the count are started by hand.
    FindPreviousOutputs();
    UpdateInfo();
}

void CContactSheetDlg::PageSizeFromPrinter()
{
    // The printers come from one bounded lookup, so that a server that does not answer cannot
    // freeze the dialog; the choice is made in a page set-up built from its answer, which asks
    // the server nothing more. Without an answer the PDF file's papers still serve.
    PrinterListing listing;
    const PrintSystemAnswer answer = LookUpPrinters(this, listing);
    if (answer == PrintSystemAnswer::Cancelled) return;
    if (answer == PrintSystemAnswer::NoAnswer)
        (void)ShowMessage(this, IDS_PRINT_SERVER_NO_ANSWER_PAPERS, MB_ICONWARNING, MB_OK);
    // The default printer first shown; the settings the print wizard keeps for it, or else its
    // driver's.
    int shown = 0;
    // If no name matches the default printer's, the first entry stays chosen.
    for (size_t i = 0; i < listing.printers.size(); ++i)
        if (listing.printers[i].name == listing.defaultName) shown = int(i);
    const PrinterListing::Printer& printer = listing.printers[size_t(shown)];
    const PrinterDevMode* kept = FindPrinterDevMode(printer.name.toStdString());
    CPageSetupDlg dialog(this, listing, shown, kept ? *kept : printer.driverMode, true);
    if (dialog.exec() != QDialog::Accepted) return;
    const PrinterDevMode mode = dialog.Mode();
    const QPageLayout layout(mode.pageSize, mode.orientation, mode.margins,
                             QPageLayout::Millimeter);
    // The area inside the margins, in pixels at the printer's resolution. A4 upright with margins
    // of 10 mm leaves 190 by 277 mm, at 300 dpi about 2240 by 3270 pixels.
    const QRect printable = layout.paintRectPixels(mode.Resolution());
    FindControl<QLineEdit>(this, IDC_WIDTH)->setText(QString::number(printable.width()));
    FindControl<QLineEdit>(this, IDC_HEIGHT)->setText(QString::number(printable.height()));
}

void CContactSheetDlg::EditOptions()
{
    // The options do not enter into the first page count, so only the preview is drawn again. They
    // reach the stored settings when this dialog is accepted.
    if (EditContactSheetOptions(this, options)) UpdatePreview();
}

void CContactSheetDlg::accept()
{
    if (!DoDataExchange(true)) return;
    if (outputFolder.empty()) {
        (void)ShowMessage(this, IDS_CONTACT_SHEET_NO_FOLDER, MB_ICONHAND, MB_OK);
        return;
    }
    // Saved before the questions that follow, so the settings are kept even if the user cancels
    // one of them or the writing fails.
    m_settings.Save();
    ContactSheetOutput output = Output();
    if (format == kSheetJpeg) {
        const std::optional<int32_t> quality = AskJpegQuality(this);
        // No quality means that the question was cancelled; the dialog stays open and nothing has
        // been deleted.
        if (!quality) return;
        output.jpegQuality = *quality;
    }
    // Searched again with the final fields, as typing a folder or choosing another format starts
    // no search of its own.
    FindPreviousOutputs();
    // Taken while m_previous is still filled. Once that is cleared below, Input() would return the
    // deleted sheets among the pictures.
    const std::vector<std::string> input = Input();
    // A page whose name a file of the user's has (a picture, or a link to one) replaces it only
    // when the user agrees; otherwise nothing is deleted or written.
    std::vector<SheetFileIdentity> replaceable;
    // The count takes every input file as a cell. Unreadable pictures can only lower it, so no
    // page to be written is missed by the question.
    if (!MayReplace(FindForeignPageFiles(
                        output, CContactSheetOptions::PageCount(int(input.size()), rows, columns)),
                    replaceable))
        return;
    // Deleted only after the last question has been answered, so that a refusal costs no file.
    for (const std::string& previous : m_previous) (void)std::remove(previous.c_str());
    m_previous.clear();  // gone, or left to be overwritten by the new pages
    // After a failure or a cancelled run the dialog stays open, and its count is renewed because
    // m_previous is now empty.
    if (Generate(input, output, std::move(replaceable)))
        QDialog::accept();
    else
        UpdateInfo();
}

bool CContactSheetDlg::MayReplace(const std::vector<std::string>& foreign,
                                  std::vector<SheetFileIdentity>& replaceable)
{
    if (foreign.empty()) return true;
    // A long list is cut, so that the question fits on the screen.
    constexpr size_t kNamed = 20;
    std::string names;
    // Of 25 files the first 20 are named and a last line gives the other 5.
    for (size_t i = 0; i < foreign.size() && i < kNamed; ++i) names += foreign[i] + "\n";
    if (foreign.size() > kNamed)
        names += FormatResString(IDS_PRINT_LEFT_OUT_MORE, int(foreign.size() - kNamed)) + "\n";
    if (ShowMessageText(this, FormatResString(IDS_CONTACT_SHEET_REPLACE_FOREIGN, names),
                        MB_ICONQUESTION, MB_YESNO) != IDYES)
        return false;
    // Consent is recorded by the file's identity and not by its path. A file whose identity cannot
    // be read is not added.
    for (const std::string& path : foreign)
        if (const std::optional<SheetFileIdentity> identity = SheetFileIdentityOf(path))
            replaceable.push_back(*identity);
    return true;
}

bool CContactSheetDlg::Generate(const std::vector<std::string>& input,
                                const ContactSheetOutput& output,
                                std::vector<SheetFileIdentity> replaceable)
{
    ContactSheetJob job;
    job.paths = input;
    job.folder = folderPath;
    job.pageWidth = pageWidth;
    job.pageHeight = pageHeight;
    job.rows = rows;
    job.columns = columns;
    job.downColumns = order == 1;
    const CContactSheetOptions sheet = options;
    // The job fills these three through references; they are read only after Run has returned.
    bool finished = false;
    std::string error;
    std::vector<std::string> leftOut;
    CJobProgressWindow progress(this);
    progress.Run([&](CWorker::CJobContext& context) {
        // Each file is a step when it is read, before the first page, and again when drawn, so
        // that the bar moves from the first file on.
        progress.OpenProgress(context, 2 * int(input.size()));
        // Called with the path of a file being worked on; returning false is how a press of Cancel
        // reaches the rendering.
        CContactSheetFileWriter writer(output, [&](const std::string& path) {
            progress.ShowText(context, path);
            progress.Step(context);
            return !context.IsCancelled();
        });
        writer.SetReplaceable(std::move(replaceable));
        // A cancel that comes too late to stop the rendering still counts as not finished.
        finished = sheet.RenderPages(job, writer) && !context.IsCancelled();
        // Copied out here because the writer is gone when the job ends, while the messages are
        // shown later on the window's thread.
        error = writer.Error();
        leftOut = writer.LeftOutFiles();
        progress.CloseProgress(context);
    });
    // An error is reported ahead of anything else. A cancelled run has no error text and returns
    // false without a message.
    if (!error.empty()) {
        (void)ShowMessageText(this, FormatResString(IDS_CONTACT_SHEET_WRITE_FAILED, error),
                              MB_ICONHAND, MB_OK);
        return false;
    }
    // Pictures left out are only a warning: the result stays true and the dialog closes.
    if (finished && !leftOut.empty()) {
        // A long list is cut, so that the message fits on the screen.
        constexpr size_t kNamed = 20;
        std::string names;
        for (size_t i = 0; i < leftOut.size() && i < kNamed; ++i) names += leftOut[i] + "\n";
        if (leftOut.size() > kNamed)
            names += FormatResString(IDS_PRINT_LEFT_OUT_MORE, int(leftOut.size() - kNamed)) + "\n";
        (void)ShowMessageText(
            this, FormatResString(IDS_CONTACT_SHEET_LEFT_OUT, int(leftOut.size()), names),
            MB_ICONWARNING, MB_OK);
    }
    return finished;
}

// The options are copied first, because BuildControls sets the ticks of the caption fields from
// them. Everything to be edited is known here, so the fields are filled at once and not at the
// first show.
CContactSheetOptionsDlg::CContactSheetOptionsDlg(QWidget* parent,
                                                 const CContactSheetOptions& edited)
    : QDialog(parent)
{
    options.CopyFrom(edited);
    BuildControls();
    DoDataExchange(false);
}

void CContactSheetOptionsDlg::BuildControls()
{
    auto* grid = new QGridLayout;
    int row = 0;
    auto* font = MakeControl<QFontComboBox>(this, IDC_FONT);
    auto* size = MakeControl<QComboBox>(this, IDC_FONT_SIZE);
    // Editable, so that sizes not in the list can be typed too; DoDataExchange limits them to 1 to
    // 120.
    size->setEditable(true);
    for (int points : {6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 28, 36, 48, 72})
        size->addItem(QString::number(points));
    grid->addWidget(MakeLabel(this, kFontLabel, font), row, 0);
    grid->addWidget(font, row, 1, 1, 2);
    grid->addWidget(MakeLabel(this, kSizeLabel, size), row, 3);
    grid->addWidget(size, row++, 4);
    grid->addWidget(MakeCheckBox(this, IDC_BOLD), row, 1);
    grid->addWidget(MakeCheckBox(this, IDC_ITALIC), row++, 2);
    const auto band = [&](int label, std::initializer_list<int> ids) {
        grid->addWidget(MakeLabel(this, label), row++, 0, 1, 5);
        int column = 0;
        for (int id : ids) {
            // Spreads three fields over the grid's five columns: the first takes column 0, the
            // second columns 1 and 2, the third columns 3 and 4.
            grid->addWidget(MakeControl<QLineEdit>(this, id), row, column == 0 ? 0 : column * 2 - 1,
                            1, column == 0 ? 1 : 2);
            ++column;
        }
        ++row;
    };
    band(kHeaderLabel, {IDC_HEADER_LEFT, IDC_HEADER_CENTER, IDC_HEADER_RIGHT});
    band(kFooterLabel, {IDC_FOOTER_LEFT, IDC_FOOTER_CENTER, IDC_FOOTER_RIGHT});
    grid->addWidget(MakeLabel(this, kTokensLabel), row++, 0, 1, 5);
    auto* captions = MakeControl<QComboBox>(this, IDC_CAPTION_TYPE);
    // The index is stored as the caption type and compared with kCaptionChosenFields, so the order
    // must follow the kCaption constants.
    FillList(captions, {IDS_CONTACT_SHEET_CAPTION_NONE, IDS_CONTACT_SHEET_CAPTION_NAME,
                        IDS_CONTACT_SHEET_CAPTION_SIZE, IDS_CONTACT_SHEET_CAPTION_DIMENSIONS,
                        IDS_CONTACT_SHEET_CAPTION_FIELDS});
    m_fields = new CChoiceWindowBtn(ResText(IDS_CONTACT_SHEET_FIELDS), this);
    SetControlId(m_fields, IDC_CAPTION_FIELDS);
    // This dialog decides itself when the button can be used: only while the caption type is the
    // one with chosen fields.
    m_fields->SetAutoEnable(false);
    // The choices are added in the order of captionFields, as DoDataExchange reads them back by
    // the same index.
    for (int field = 0; field < kCaptionFieldCount; ++field)
        m_fields->AddChoice(LoadResString(kCaptionFieldLabels[size_t(field)]),
                            options.captionFields[size_t(field)] ? 1 : 0);
    grid->addWidget(MakeLabel(this, kCaptionLabel, captions), row, 0);
    grid->addWidget(captions, row, 1, 1, 2);
    grid->addWidget(m_fields, row++, 3, 1, 2);

    LayOutWithOkCancel(this, grid);
    ApplyDialogTexts(this, IDD);

    connect(captions, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_fields->setEnabled(index == kCaptionChosenFields); });
}

bool CContactSheetOptionsDlg::DoDataExchange(bool save)
{
    CDataExchange dx(this, save);
    auto* font = FindControl<QFontComboBox>(this, IDC_FONT);
    if (save)
        options.fontName = font->currentFont().family().toStdString();
    else
        font->setCurrentFont(QFont(QString::fromStdString(options.fontName)));
    DDX_TextDouble(dx, IDC_FONT_SIZE, options.fontSize);
    DDV_RangeDouble(dx, options.fontSize, 1, 120);
    DDX_CheckBool(dx, IDC_BOLD, options.bold);
    DDX_CheckBool(dx, IDC_ITALIC, options.italic);
    DDX_EditString(dx, IDC_HEADER_LEFT, options.headerLeft);
    DDX_EditString(dx, IDC_HEADER_CENTER, options.headerCenter);
    DDX_EditString(dx, IDC_HEADER_RIGHT, options.headerRight);
    DDX_EditString(dx, IDC_FOOTER_LEFT, options.footerLeft);
    DDX_EditString(dx, IDC_FOOTER_CENTER, options.footerCenter);
    DDX_EditString(dx, IDC_FOOTER_RIGHT, options.footerRight);
    // A caption type outside the known ones falls back to the file name before the list is set
    // from it.
    if (options.captionType < kCaptionNone || options.captionType > kCaptionChosenFields)
        options.captionType = kCaptionFileName;
    DDX_CBIndex(dx, IDC_CAPTION_TYPE, options.captionType);
    // The ticks are only read back here; BuildControls has already set them.
    if (save) {
        for (int field = 0; field < kCaptionFieldCount; ++field)
            options.captionFields[size_t(field)] = m_fields->GetChoice(field).value != 0;
    } else {
        // Set directly, because the list emits no currentIndexChanged when the loaded type is the
        // entry already selected.
        m_fields->setEnabled(options.captionType == kCaptionChosenFields);
    }
    return !dx.Failed();
}

int CContactSheetOptionsDlg::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

void CContactSheetOptionsDlg::accept()
{
    // A refused value keeps the dialog open, so EditContactSheetOptions never copies options that
    // failed a check.
    if (DoDataExchange(true)) QDialog::accept();
}
