// The print wizard walked as a user walks it, with real clicks and keys, to a private CUPS
// queue: what arrives is read back with pdfinfo and pdftoppm and compared with where each
// picture belongs. Also the queue refusing or holding the job, and the start page's printers.
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QProgressBar>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <set>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/ProgressDlg.h"
#include "main/printing/PrintSize.h"
#include "main/printing/ContactSheet.h"
#include "main/printing/PrinterDevModes.h"
#include "main/printing/ui/PageSetupDlg.h"
#include "main/printing/ui/PrintWizContactPage.h"
#include "main/printing/ui/PrintWizMultiPage.h"
#include "main/printing/ui/PrintWizPagePage.h"
#include "main/printing/ui/PrintWizStartPage.h"
#include "main/printing/ui/PrintWizard.h"
#include "main/printing/ui/PrintSpooler.h"
#include "main/printing/ui/PrinterLookup.h"
#include "main/printing/ui/tests/PrintTestSupport.h"
#include "resources/TextIds.h"
#include "testsupport/Ceilings.h"
#include "testsupport/CupsServer.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/Fixtures.h"
#include "testsupport/ModalDialogDriver.h"
#include "testsupport/UserInput.h"

namespace {

constexpr char kQueue[] = "lumbra-test";
constexpr char kOtherQueue[] = "lumbra-a";
// A queue whose driver keeps 6.35 mm (18 pt) of every edge of Letter paper unprintable, wider
// than the left margin of common label sheets.
constexpr char kWideQueue[] = "lumbra-wide";
constexpr double kWideMarginMm = 6.35;
constexpr char kWidePpd[] = R"ppd(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "LWIDE.PPD"
*Manufacturer: "Lumbra"
*Product: "(Wide Margins)"
*ModelName: "Lumbra Wide Margins"
*ShortNickName: "Lumbra Wide Margins"
*NickName: "Lumbra Wide Margins"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: True
*DefaultColorSpace: RGB
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*cupsVersion: 2.4
*cupsFilter: "application/pdf 0 -"
*OpenUI *PageSize/Page Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: Letter
*PageSize Letter/US Letter: "<</PageSize[612 792]>>setpagedevice"
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: Letter
*PageRegion Letter/US Letter: "<</PageSize[612 792]>>setpagedevice"
*PageRegion A4/A4: "<</PageSize[595 842]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: Letter
*ImageableArea Letter/US Letter: "18 18 594 774"
*ImageableArea A4/A4: "18 18 577 824"
*DefaultPaperDimension: Letter
*PaperDimension Letter/US Letter: "612 792"
*PaperDimension A4/A4: "595 842"
)ppd";
constexpr int kDpi = 50;

testsupport::CupsServer* g_server = nullptr;

// One scheduler for the whole program, started before Qt first asks CUPS for printers: two
// queues, the second in the list being the default.
class CupsEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        m_server = std::make_unique<testsupport::CupsServer>();
        if (m_server->Start(kQueue) && m_server->AddQueue(kOtherQueue) &&
            m_server->AddQueueWithPpd(kWideQueue, kWidePpd) && m_server->SetDefault(kQueue))
            g_server = m_server.get();
        else
            m_error = m_server->Error();
    }
    void TearDown() override
    {
        g_server = nullptr;
        m_server.reset();
    }
    static std::string m_error;

private:
    std::unique_ptr<testsupport::CupsServer> m_server;
};
std::string CupsEnvironment::m_error;
[[maybe_unused]] auto* const g_environment =
    ::testing::AddGlobalTestEnvironment(new CupsEnvironment);

class PrintWizardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(g_server) << CupsEnvironment::m_error;
        ASSERT_TRUE(m_scratch.isValid());
        REQUIRE_TOOL("pdfinfo");
        REQUIRE_TOOL("pdftoppm");
        FreePrinterDevModes();
    }
    void TearDown() override
    {
        if (g_server) g_server->Resume(kQueue);
    }

    std::string Scratch() const { return m_scratch.path().toStdString(); }

    std::unique_ptr<CPrintWizard> Open(const std::vector<std::string>& files)
    {
        auto wizard = std::make_unique<CPrintWizard>(nullptr, false);
        wizard->Files() = files;
        wizard->resize(900, 640);
        wizard->show();
        wizard->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(wizard.get()));
        return wizard;
    }

    // Clicks the kind of print on the start page and goes on with Next; the page's preview
    // has arrived when this returns.
    CPrintWizPropertyPage* GoToMode(CPrintWizard& wizard, int row)
    {
        auto* modes = FindControl<QListWidget>(wizard.StartPage(), IDC_PRINT_MODE_LIST);
        EXPECT_TRUE(modes);
        if (!modes) return nullptr;
        QTest::mouseClick(modes->viewport(), Qt::LeftButton, {},
                          modes->visualItemRect(modes->item(row)).center());
        QTest::mouseClick(wizard.button(QWizard::NextButton), Qt::LeftButton);
        auto* page = qobject_cast<CPrintWizPropertyPage*>(wizard.currentPage());
        EXPECT_TRUE(page);
        if (page) WaitForPreview(*page, 0);
        return page;
    }

    static void WaitForPreview(CPrintWizPropertyPage& page, int seen)
    {
        EXPECT_TRUE(testsupport::SpinUntil([&] { return page.PreviewCount() > seen; }, 20000));
    }

    // Opens the list with a click and clicks the entry, as the user picks it, without passing
    // the entries between.
    static void ChooseEntry(QComboBox* combo, int index)
    {
        ASSERT_TRUE(combo);
        QTest::mouseClick(combo, Qt::LeftButton);
        QAbstractItemView* view = combo->view();
        ASSERT_TRUE(testsupport::SpinUntil([&] { return view->isVisible(); }));
        // The list takes no click in the moment after it opened (that is the opening click).
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        const QRect item = view->visualRect(view->model()->index(index, 0));
        // On a loaded machine the list may still count a click as the opening one: it stays
        // open, and the user clicks again.
        bool closed = false;
        for (int attempt = 0; attempt < 3 && !closed; ++attempt) {
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
            closed = testsupport::SpinUntil([&] { return !view->isVisible(); });
        }
        ASSERT_TRUE(closed);
        ASSERT_EQ(combo->currentIndex(), index);
    }

    // Finish; the job the queue wrote, kept under name.
    std::string FinishAndTakeJob(CPrintWizard& wizard, const std::string& name,
                                 const std::string& queue = kQueue)
    {
        QTest::mouseClick(wizard.button(QWizard::FinishButton), Qt::LeftButton);
        return g_server->TakeJob(queue, Scratch() + "/" + name);
    }

    // Chooses the printer in the start page's printer list, as the user does.
    static void ChoosePrinter(CPrintWizard& wizard, const std::string& name)
    {
        ModalDialogDriver driver({[&](QWidget* window) {
            auto* list = FindControl<QListWidget>(window, IDC_PRINT_PRINTER_LIST);
            if (!list) return false;
            const QList<QListWidgetItem*> found =
                list->findItems(QString::fromStdString(name), Qt::MatchExactly);
            if (found.isEmpty()) return false;
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualItemRect(found.front()).center());
            QTest::mouseClick(FindControl<QWidget>(window, 1), Qt::LeftButton);
            return true;
        }});
        QTest::mouseClick(FindControl<QWidget>(wizard.StartPage(), IDC_PRINT_CHOOSE_PRINTER),
                          Qt::LeftButton);
        EXPECT_EQ(driver.Done(), 1u);
        EXPECT_EQ(wizard.StartPage()->SelectedPrinterName(), name);
    }

    // Types the contact-sheet or free grid into its fields.
    static void TypeGrid(CPrintWizPropertyPage* page, int columns, int rows)
    {
        for (const auto& [id, value] :
             {std::pair{IDC_PRINT_COLUMNS, columns}, {IDC_PRINT_ROWS, rows}}) {
            auto* box = FindControl<QSpinBox>(page, id);
            ASSERT_TRUE(box);
            box->setFocus();
            QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(box, QString::number(value));
        }
    }

    // Solid pictures of distinct colours (none of them white, none close to another).
    std::vector<std::pair<std::string, QColor>> ColouredPictures(int count, int width = 120,
                                                                 int height = 80)
    {
        std::vector<std::pair<std::string, QColor>> pictures;
        for (int i = 0; static_cast<int>(pictures.size()) < count && i < 26; ++i) {
            const QColor colour(i % 3 * 127, i / 3 % 3 * 127, i / 9 * 127);
            pictures.emplace_back(
                printtest::SolidPicture(Scratch(), "s" + std::to_string(i) + ".png", width, height,
                                        colour),
                colour);
        }
        return pictures;
    }

    // The queue's unprintable edges as the wizard takes them from its driver.
    static QMarginsF QueueMargins()
    {
        QPrinter printer(QPrinterInfo::printerInfo(kQueue), QPrinter::HighResolution);
        return printer.pageLayout().margins(QPageLayout::Millimeter);
    }

    testsupport::EnglishTexts m_english;
    QTemporaryDir m_scratch{QDir::tempPath() + "/lumbra-print-test-XXXXXX"};
};

TEST_F(PrintWizardTest, StartPageListsEveryPrinterWithTheDefaultSelected)
{
    auto wizard = Open({printtest::QuarterPicture(Scratch(), "a.png", 60, 40)});
    CPrintWizStartPage* start = wizard->StartPage();
    // The queues, then the PDF file.
    ASSERT_EQ(start->Printers().size(), 4);
    EXPECT_EQ(start->Printers().back(), PdfFilePrinterName());
    EXPECT_EQ(start->SelectedPrinterName(), kQueue);
    auto* label = FindControl<QLabel>(start, IDC_PRINT_PRINTER_LABEL);
    ASSERT_TRUE(label);
    EXPECT_TRUE(label->text().contains(kQueue));
    auto* papers = FindControl<QListWidget>(start, IDC_PRINT_PAPER_LIST);
    ASSERT_TRUE(papers);
    EXPECT_GT(papers->count(), 0);
    EXPECT_GE(papers->currentRow(), 0);

    // Landscape and another paper are kept for the printer for the rest of the session.
    auto* landscapeButton = FindControl<QAbstractButton>(start, IDC_PRINT_LANDSCAPE);
    ASSERT_TRUE(landscapeButton);
    // On the button's round mark, where the click lands whatever the button's width.
    QTest::mouseClick(landscapeButton, Qt::LeftButton, {},
                      QPoint(6, landscapeButton->height() / 2));
    ASSERT_TRUE(landscapeButton->isChecked());
    wizard.reset();
    wizard = Open({});
    EXPECT_TRUE(
        FindControl<QAbstractButton>(wizard->StartPage(), IDC_PRINT_LANDSCAPE)->isChecked());
    const PrinterGeometry landscape = wizard->GetPrinterGeometry();
    EXPECT_GT(landscape.physicalWidth, landscape.physicalHeight);

    // Choosing the other printer in the printer list shows it.
    ModalDialogDriver driver({[](QWidget* window) {
        auto* list = FindControl<QListWidget>(window, IDC_PRINT_PRINTER_LIST);
        if (!list) return false;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(0)).center());
        QTest::mouseClick(FindControl<QWidget>(window, 1), Qt::LeftButton);
        return true;
    }});
    QTest::mouseClick(FindControl<QWidget>(wizard->StartPage(), IDC_PRINT_CHOOSE_PRINTER),
                      Qt::LeftButton);
    EXPECT_EQ(driver.Done(), 1u);
    EXPECT_EQ(wizard->StartPage()->SelectedPrinterName(), kOtherQueue);
}

TEST_F(PrintWizardTest, OnePicturePerPageLandsCentredAtItsSize)
{
    const std::vector<std::string> files = {
        printtest::QuarterPicture(Scratch(), "portrait.png", 600, 800),
        printtest::QuarterPicture(Scratch(), "second.png", 300, 400)};
    auto wizard = Open(files);
    CPrintWizPropertyPage* page = GoToMode(*wizard, 0);
    ASSERT_EQ(page, wizard->SinglePage());
    EXPECT_EQ(page->PageCount(), 2);
    EXPECT_FALSE(page->PreviewImage().isNull());

    // A6 (105 x 148 mm), filled.
    const int seen = page->PreviewCount();
    ChooseEntry(FindControl<QComboBox>(page, IDC_PRINT_SIZE_LIST), 7);
    WaitForPreview(*page, seen);

    const std::string job = FinishAndTakeJob(*wizard, "single.pdf");
    ASSERT_FALSE(job.empty()) << g_server->ServerLog();
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_EQ(wizard->result(), QDialog::Accepted);

    const printtest::PdfInfo info = printtest::ReadPdfInfo(job);
    EXPECT_EQ(info.pages, 2);
    const double pageWidth = info.widthPt / 72 * 25.4;
    const double pageHeight = info.heightPt / 72 * 25.4;
    const QPageSize paper = FindPrinterDevMode(kQueue)->pageSize;
    EXPECT_NEAR(pageWidth, paper.size(QPageSize::Millimeter).width(), 1);
    EXPECT_NEAR(pageHeight, paper.size(QPageSize::Millimeter).height(), 1);

    // Centred in the printable area.
    const QMarginsF margins = QueueMargins();
    const double left = margins.left() + (pageWidth - margins.left() - margins.right() - 105) / 2;
    const double top = margins.top() + (pageHeight - margins.top() - margins.bottom() - 148) / 2;
    for (int number = 1; number <= 2; ++number) {
        const QImage printed = printtest::RenderPdfPage(job, number, kDpi, Scratch());
        ASSERT_FALSE(printed.isNull());
        const struct
        {
            double x, y;
            QColor colour;
        } regions[] = {
            {0.25, 0.25, Qt::red},    {0.75, 0.25, Qt::green}, {0.25, 0.75, Qt::blue},
            {0.75, 0.75, Qt::yellow}, {-0.05, 0.5, Qt::white}, {1.05, 0.5, Qt::white},
            {0.5, -0.04, Qt::white},  {0.5, 1.04, Qt::white},
        };
        for (const auto& region : regions)
            EXPECT_TRUE(printtest::Near(
                printtest::ColourAtMm(printed, kDpi, left + region.x * 105, top + region.y * 148),
                region.colour))
                << "page " << number << " at " << region.x << ", " << region.y;
    }
}

TEST_F(PrintWizardTest, LabelSheetFillsEveryLabelWithOnePicture)
{
    const std::vector<std::string> files = {
        printtest::SolidPicture(Scratch(), "blue.png", 300, 160, QColor(0, 0, 255))};
    auto wizard = Open(files);
    CPrintWizPropertyPage* page = GoToMode(*wizard, 1);
    ASSERT_EQ(page, wizard->MultiPage());
    CPrintWizMultiPage* multi = wizard->MultiPage();
    // The default group's sheets are for another paper: the page chose one that fits.
    const LabelSheet* sheet = multi->ChosenSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(SheetFitsPaper(*sheet, wizard->GetPrinterGeometry()));
    EXPECT_EQ(page->PageCount(), 1);
    EXPECT_TRUE(testsupport::SpinUntil([&] { return multi->SheetDrawingsDone(); }, 20000));
    const LabelSheet chosen = *sheet;
    // One picture for the whole sheet: the user asks for the remaining labels to repeat it.
    auto* repeat = FindControl<QCheckBox>(page, IDC_PRINT_REPEAT_LAST);
    ASSERT_TRUE(repeat);
    const int seen = page->PreviewCount();
    QTest::mouseClick(repeat, Qt::LeftButton, {}, QPoint(6, repeat->height() / 2));
    ASSERT_TRUE(repeat->isChecked());
    WaitForPreview(*page, seen);

    const std::string job = FinishAndTakeJob(*wizard, "labels.pdf");
    ASSERT_FALSE(job.empty()) << g_server->ServerLog();
    EXPECT_EQ(printtest::ReadPdfInfo(job).pages, 1);
    const QImage printed = printtest::RenderPdfPage(job, 1, kDpi, Scratch());
    ASSERT_FALSE(printed.isNull());
    // Every label shows the picture at its centre; the sheet's top margin stays white.
    for (int row = 0; row < chosen.rows; ++row)
        for (int column = 0; column < chosen.columns; ++column) {
            const double x = chosen.leftMargin +
                             column * (chosen.labelWidth + chosen.horizontalGap) +
                             chosen.labelWidth / 2;
            const double y = chosen.topMargin + row * (chosen.labelHeight + chosen.verticalGap) +
                             chosen.labelHeight / 2;
            EXPECT_TRUE(printtest::Near(printtest::ColourAtMm(printed, kDpi, x, y), Qt::blue))
                << "label " << column << ", " << row;
        }
    EXPECT_TRUE(printtest::Near(
        printtest::ColourAtMm(printed, kDpi, chosen.leftMargin + chosen.labelWidth / 2,
                              chosen.topMargin / 2),
        Qt::white));
}

TEST_F(PrintWizardTest, ContactSheetsPutEachPictureInItsCell)
{
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::magenta};
    std::vector<std::string> files;
    for (int i = 0; i < 5; ++i)
        files.push_back(printtest::SolidPicture(Scratch(), "c" + std::to_string(i) + ".png", 200,
                                                150, colours[i]));
    auto wizard = Open(files);
    CPrintWizPropertyPage* page = GoToMode(*wizard, 2);
    ASSERT_EQ(page, wizard->ContactPage());
    // A 2 x 2 grid typed into the fields: five pictures make two pages.
    for (int id : {IDC_PRINT_COLUMNS, IDC_PRINT_ROWS}) {
        auto* box = FindControl<QSpinBox>(page, id);
        ASSERT_TRUE(box);
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, "2");
    }
    EXPECT_EQ(page->PageCount(), 2);
    EXPECT_EQ(wizard->ContactPage()->m_columns, 2);
    // The texts-and-captions button opens the options editor; leaving it with Cancel keeps
    // the options.
    const CContactSheetOptions before = wizard->ContactPage()->Options();
    ModalDialogDriver editor({[](QWidget* dialog) {
        dialog->close();
        return true;
    }});
    QTest::mouseClick(FindControl<QWidget>(page, IDC_PRINT_CONTACT_OPTIONS), Qt::LeftButton);
    EXPECT_EQ(editor.Done(), 1u);
    EXPECT_TRUE(wizard->ContactPage()->Options() == before);
    // No captions, header or footer, so the pictures' cells are the whole grid's cells.
    CContactSheetOptions& options = wizard->ContactPage()->Options();
    options.captionType = kCaptionNone;
    options.headerCenter.clear();
    options.footerCenter.clear();

    const std::string job = FinishAndTakeJob(*wizard, "contact.pdf");
    ASSERT_FALSE(job.empty()) << g_server->ServerLog();
    EXPECT_EQ(printtest::ReadPdfInfo(job).pages, 2);

    // The renderer's automatic grid over the printable area, at the printer's resolution.
    const PrinterGeometry geometry = wizard->GetPrinterGeometry();
    ContactSheetJob grid;
    grid.pageWidth = geometry.printableWidth;
    grid.pageHeight = geometry.printableHeight;
    grid.columns = 2;
    grid.rows = 2;
    const ContactSheetGeometry cells = options.ComputeGeometry(grid, 0);
    const double mmPerDot = 25.4 / geometry.dpiY;
    for (int i = 0; i < 5; ++i) {
        const QImage printed = printtest::RenderPdfPage(job, 1 + i / 4, kDpi, Scratch());
        const QPoint corner = cells.CellOrigin(i % 2, (i % 4) / 2);
        const double x = (geometry.offsetX + corner.x() + cells.cellWidth / 2) * mmPerDot;
        const double y = (geometry.offsetY + corner.y() + cells.cellHeight / 2) * mmPerDot;
        EXPECT_TRUE(printtest::Near(printtest::ColourAtMm(printed, kDpi, x, y), colours[i]))
            << "picture " << i;
    }
}

TEST_F(PrintWizardTest, CustomSizeLargerThanThePaperFallsBackToThePrintableArea)
{
    auto wizard = Open({printtest::QuarterPicture(Scratch(), "custom.png", 80, 60)});
    CPrintWizPropertyPage* page = GoToMode(*wizard, 0);
    ASSERT_EQ(page, wizard->SinglePage());
    auto* sizes = FindControl<QComboBox>(page, IDC_PRINT_SIZE_LIST);
    ChooseEntry(sizes, sizes->count() - 1);
    auto* units = FindControl<QComboBox>(page, IDC_PRINT_UNIT);
    ChooseEntry(units, 0);  // inches
    auto* width = FindControl<QLineEdit>(page, IDC_PRINT_CUSTOM_WIDTH);
    auto* height = FindControl<QLineEdit>(page, IDC_PRINT_CUSTOM_HEIGHT);
    ASSERT_TRUE(width && height && width->isEnabled());

    // 8.5 x 11 inches is wider than the printable area of the queue's A4 paper.
    int messages = 0;
    ModalDialogDriver driver({[&](QWidget* box) {
        ++messages;
        box->close();
        return true;
    }});
    // The height (11 in) fits; the width (8.5 in) is read when the focus leaves its field.
    QTest::mouseClick(height, Qt::LeftButton);
    QTest::keyClick(height, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(height, "11");
    QTest::mouseClick(width, Qt::LeftButton);
    EXPECT_EQ(messages, 0);
    QTest::keyClick(width, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(width, "8.5");
    // Tab, not Return: Return presses Finish, the wizard's default button.
    QTest::keyClick(width, Qt::Key_Tab);
    EXPECT_TRUE(testsupport::SpinUntil([&] { return messages == 1; }));
    EXPECT_EQ(sizes->currentIndex(), 0);
    EXPECT_FALSE(width->isEnabled());
    const PrinterGeometry geometry = wizard->GetPrinterGeometry();
    EXPECT_DOUBLE_EQ(width->text().toDouble(), MmToInchesTruncated(geometry.printableWidthMm));
    EXPECT_DOUBLE_EQ(height->text().toDouble(), MmToInchesTruncated(geometry.printableHeightMm));
}

TEST_F(PrintWizardTest, CancelledPrintSendsNothingAndTheWizardStays)
{
    std::vector<std::string> files;
    for (int i = 0; i < 40; ++i)
        files.push_back(
            printtest::QuarterPicture(Scratch(), "p" + std::to_string(i) + ".png", 900, 600));
    auto wizard = Open(files);
    GoToMode(*wizard, 0);
    // Cancel in the progress window as soon as it shows.
    bool clicked = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* cancel = FindControl<QPushButton>(window, IDCANCEL);
            if (!clicked && cancel && cancel->isEnabled() && window->isVisible() &&
                FindControl<QWidget>(window, IDC_PROGRESS_BAR)) {
                QTest::mouseClick(cancel, Qt::LeftButton);
                clicked = true;
            }
        }
    });
    watch.start(20);
    QTest::mouseClick(wizard->button(QWizard::FinishButton), Qt::LeftButton);
    watch.stop();
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_EQ(wizard->currentPage(), wizard->SinglePage());
    EXPECT_TRUE(g_server->TakeJob(kQueue, Scratch() + "/none.pdf", 2000).empty());
}

TEST_F(PrintWizardTest, RefusedOrHeldJobIsReportedAndTheWizardStays)
{
    const std::vector<std::string> files = {
        printtest::QuarterPicture(Scratch(), "refused.png", 80, 60)};
    for (const bool stopped : {false, true}) {
        ASSERT_TRUE(stopped ? g_server->Disable(kQueue) : g_server->Reject(kQueue));
        auto wizard = Open(files);
        GoToMode(*wizard, 0);
        QString message;
        ModalDialogDriver driver({[&](QWidget* box) {
            for (QLabel* label : box->findChildren<QLabel*>()) message += label->text();
            box->close();
            return true;
        }});
        QTest::mouseClick(wizard->button(QWizard::FinishButton), Qt::LeftButton);
        EXPECT_TRUE(testsupport::SpinUntil([&] { return driver.Done() == 1; }));
        EXPECT_TRUE(message.contains(kQueue)) << message.toStdString();
        EXPECT_TRUE(wizard->isVisible());
        EXPECT_EQ(wizard->currentPage(), wizard->SinglePage());
        ASSERT_TRUE(g_server->Resume(kQueue));
    }
}

// Avery 5160 on a queue whose unprintable edge (6.35 mm) is wider than the sheet's left margin
// (4.76 mm): each picture lands on its own label, columns starting where the sheet's labels
// do, and with 25 pictures for 30 labels the last five labels stay blank unless the user asks
// for the last picture to fill them.
TEST_F(PrintWizardTest, LabelsLandOnTheirLabelsOnAQueueWithWideMarginsAndTheRestStayBlank)
{
    const auto pictures = ColouredPictures(25);
    std::vector<std::string> files;
    for (const auto& picture : pictures) files.push_back(picture.first);
    for (const bool repeatLast : {false, true}) {
        SCOPED_TRACE(repeatLast ? "repeating the last picture" : "blank labels");
        auto wizard = Open(files);
        ChoosePrinter(*wizard, kWideQueue);
        EXPECT_NEAR(wizard->GetPrinterGeometry().offsetX * 25.4 /
                        FindPrinterDevMode(kWideQueue)->Resolution(),
                    kWideMarginMm, 0.2);
        CPrintWizPropertyPage* page = GoToMode(*wizard, 1);
        ASSERT_EQ(page, wizard->MultiPage());
        const LabelSheet* sheet = wizard->MultiPage()->ChosenSheet();
        ASSERT_TRUE(sheet);
        ASSERT_EQ(sheet->name.rfind("5160 ", 0), 0u) << sheet->name;
        const LabelSheet chosen = *sheet;
        auto* repeat = FindControl<QCheckBox>(page, IDC_PRINT_REPEAT_LAST);
        ASSERT_TRUE(repeat);
        if (repeat->isChecked() != repeatLast)
            QTest::mouseClick(repeat, Qt::LeftButton, {}, QPoint(6, repeat->height() / 2));
        ASSERT_EQ(repeat->isChecked(), repeatLast);
        EXPECT_EQ(page->PageCount(), 1);

        const std::string job = FinishAndTakeJob(*wizard, "wide-labels.pdf", kWideQueue);
        ASSERT_FALSE(job.empty()) << g_server->ServerLog();
        const printtest::PdfInfo info = printtest::ReadPdfInfo(job);
        EXPECT_EQ(info.pages, 1);
        EXPECT_NEAR(info.widthPt, 612, 1);
        const QImage printed = printtest::RenderPdfPage(job, 1, kDpi, Scratch());
        ASSERT_FALSE(printed.isNull());
        for (int label = 0; label < chosen.columns * chosen.rows; ++label) {
            const int column = label % chosen.columns;
            const int row = label / chosen.columns;
            const double left =
                chosen.leftMargin + column * (chosen.labelWidth + chosen.horizontalGap);
            const double top = chosen.topMargin + row * (chosen.labelHeight + chosen.verticalGap);
            const QColor expected = label < 25   ? pictures[size_t(label)].second
                                    : repeatLast ? pictures.back().second
                                                 : QColor(Qt::white);
            EXPECT_TRUE(
                printtest::Near(printtest::ColourAtMm(printed, kDpi, left + chosen.labelWidth / 2,
                                                      top + chosen.labelHeight / 2),
                                expected))
                << "label " << label;
            if (row != 0 || column == 0) continue;
            // The column starts on its label's left edge, with the gap before it blank.
            EXPECT_TRUE(printtest::Near(
                printtest::ColourAtMm(printed, kDpi, left + 1.2, top + chosen.labelHeight / 2),
                expected))
                << "left edge of column " << column;
            EXPECT_TRUE(printtest::Near(
                printtest::ColourAtMm(printed, kDpi, left - 1.2, top + chosen.labelHeight / 2),
                Qt::white))
                << "gap before column " << column;
        }
    }
}

// One picture that cannot be read among 21 on a 4 x 5 contact sheet: the wizard counts one
// page once it has read the files, prints one page, and names the file it left out; with no
// readable picture at all it prints nothing and says why.
TEST_F(PrintWizardTest, UnreadablePictureIsLeftOutOfTheCountAndNamed)
{
    std::vector<std::string> files;
    for (int i = 0; i < 20; ++i)
        files.push_back(printtest::SolidPicture(Scratch(), "u" + std::to_string(i) + ".png", 90, 60,
                                                QColor(0, 0, 255)));
    const std::string broken = Scratch() + "/broken.jpg";
    {
        QFile file(QString::fromStdString(broken));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("this is not a picture");
    }
    files.insert(files.begin() + 7, broken);
    auto wizard = Open(files);
    CPrintWizPropertyPage* page = GoToMode(*wizard, 2);
    ASSERT_EQ(page, wizard->ContactPage());
    const int seen = page->PreviewCount();
    TypeGrid(page, 4, 5);
    WaitForPreview(*page, seen);
    EXPECT_TRUE(testsupport::SpinUntil([&] { return page->PageCount() == 1; }));
    auto* count = FindControl<QLabel>(page, IDC_PRINT_PAGE_COUNT);
    ASSERT_TRUE(count);
    EXPECT_TRUE(count->text().contains('1')) << count->text().toStdString();
    EXPECT_FALSE(count->text().contains('2')) << count->text().toStdString();

    QString message;
    ModalDialogDriver driver({[&](QWidget* box) {
        for (QLabel* label : box->findChildren<QLabel*>()) message += label->text();
        box->close();
        return true;
    }});
    const std::string job = FinishAndTakeJob(*wizard, "left-out.pdf");
    ASSERT_FALSE(job.empty()) << g_server->ServerLog();
    EXPECT_EQ(printtest::ReadPdfInfo(job).pages, 1);
    EXPECT_TRUE(testsupport::SpinUntil([&] { return driver.Done() == 1; }));
    EXPECT_TRUE(message.contains(QString::fromStdString(broken))) << message.toStdString();
    EXPECT_FALSE(message.contains("u0.png")) << message.toStdString();

    // Nothing but the unreadable picture: nothing goes to the printer, the user is told why and
    // the wizard stays.
    wizard = Open({broken});
    page = GoToMode(*wizard, 2);
    ASSERT_EQ(page, wizard->ContactPage());
    message.clear();
    ModalDialogDriver alone({[&](QWidget* box) {
        for (QLabel* label : box->findChildren<QLabel*>()) message += label->text();
        box->close();
        return true;
    }});
    QTest::mouseClick(wizard->button(QWizard::FinishButton), Qt::LeftButton);
    EXPECT_TRUE(testsupport::SpinUntil([&] { return alone.Done() == 1; }));
    EXPECT_TRUE(message.contains(QString::fromStdString(broken))) << message.toStdString();
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_TRUE(g_server->TakeJob(kQueue, Scratch() + "/nothing.pdf", 2000).empty());
}

// The progress window counts pictures, not pages: each picture once when it is first read (all
// are read before the first page) and once when it is drawn, so that on a one-page contact
// sheet of many pictures the bar moves from the first picture on.
TEST_F(PrintWizardTest, ProgressCountsEachPictureFromTheFirstPage)
{
    std::vector<std::string> files;
    for (int i = 0; i < 12; ++i)
        files.push_back(
            printtest::QuarterPicture(Scratch(), "g" + std::to_string(i) + ".png", 2400, 1600));
    auto wizard = Open(files);
    CPrintWizPropertyPage* page = GoToMode(*wizard, 2);
    ASSERT_EQ(page, wizard->ContactPage());
    TypeGrid(page, 4, 4);
    EXPECT_EQ(page->PageCount(), 1);

    int range = 0;
    std::set<int> positions;
    std::set<QString> texts;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* bar = FindControl<QProgressBar>(window, IDC_PROGRESS_BAR);
            if (!bar || !window->isVisible()) continue;
            range = bar->maximum();
            positions.insert(bar->value());
            if (auto* text = FindControl<QLabel>(window, IDC_PROGRESS_TEXT))
                texts.insert(text->text());
        }
    });
    watch.start(5);
    const std::string job = FinishAndTakeJob(*wizard, "progress.pdf");
    watch.stop();
    ASSERT_FALSE(job.empty()) << g_server->ServerLog();
    EXPECT_EQ(range, 24);
    // Somewhere between empty and full while the only page was being made.
    EXPECT_TRUE(std::any_of(positions.begin(), positions.end(),
                            [](int position) { return position > 12 && position < 24; }))
        << positions.size() << " positions seen";
    // The window names the picture in hand: "picture N of 12".
    const QString pattern =
        QString::fromStdString(FormatResString(IDS_PRINT_PROGRESS_PICTURE, 12345, 12))
            .replace("12345", "%1");
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                            [&](const QString& text) {
                                for (int n = 1; n <= 12; ++n)
                                    if (text == pattern.arg(n)) return true;
                                return false;
                            }))
        << texts.size() << " texts seen";
}

// The PDF file among the printers, with a print server there: its page set-up turns the page,
// Finish asks where to save it, and the document holds the contact sheet on a landscape page
// of the chosen paper; nothing of it goes through the system's temporary folder.
TEST_F(PrintWizardTest, ThePdfFileIsWrittenWhereTheUserSaysInThePageSetUp)
{
    std::vector<std::string> files;
    for (int i = 0; i < 3; ++i)
        files.push_back(
            printtest::QuarterPicture(Scratch(), "p" + std::to_string(i) + ".png", 120, 80));
    auto wizard = Open(files);
    ChoosePrinter(*wizard, PdfFilePrinterName().toStdString());
    QSizeF paper;
    ModalDialogDriver setup({[&](QWidget* window) {
        auto* dialog = qobject_cast<CPageSetupDlg*>(window);
        if (!dialog) return false;
        // The PDF file's papers and no unprintable edge.
        EXPECT_EQ(
            FindControl<QDoubleSpinBox>(dialog, CPageSetupDlg::IDC_SETUP_MARGIN_LEFT)->value(), 0);
        auto* landscape = FindControl<QAbstractButton>(dialog, CPageSetupDlg::IDC_SETUP_LANDSCAPE);
        QTest::mouseClick(landscape, Qt::LeftButton, {}, QPoint(6, landscape->height() / 2));
        paper = dialog->Mode().pageSize.size(QPageSize::Point);
        QTimer::singleShot(0, dialog, [dialog] {
            QTest::mouseClick(FindControl<QAbstractButton>(dialog, IDOK), Qt::LeftButton);
        });
        return true;
    }});
    QTest::mouseClick(FindControl<QWidget>(wizard->StartPage(), IDC_PRINT_PROPERTIES),
                      Qt::LeftButton);
    ASSERT_EQ(setup.Done(), 1u);
    EXPECT_TRUE(
        FindControl<QAbstractButton>(wizard->StartPage(), IDC_PRINT_LANDSCAPE)->isChecked());
    CPrintWizPropertyPage* page = GoToMode(*wizard, 2);
    ASSERT_EQ(page, wizard->ContactPage());

    // Nothing of the print goes into the temporary folder, where a killed run would leave it.
    const std::string temporary = Scratch() + "/temporary";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(temporary)));
    const QByteArray savedTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QByteArray::fromStdString(temporary));
    QStringList madeWhileAsked;
    const std::string target = Scratch() + "/sheet.pdf";
    ModalDialogDriver save({[&](QWidget* window) {
        auto* dialog = qobject_cast<QFileDialog*>(window);
        if (!dialog) return false;
        madeWhileAsked = QDir(QString::fromStdString(temporary))
                             .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        dialog->selectFile(QString::fromStdString(target));
        QTimer::singleShot(0, dialog, [dialog] { static_cast<QDialog*>(dialog)->accept(); });
        return true;
    }});
    QTest::mouseClick(wizard->button(QWizard::FinishButton), Qt::LeftButton);
    if (savedTemp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", savedTemp);
    ASSERT_EQ(save.Done(), 1u);
    EXPECT_TRUE(madeWhileAsked.isEmpty()) << madeWhileAsked.join(' ').toStdString();
    EXPECT_EQ(wizard->result(), QDialog::Accepted);
    const printtest::PdfInfo info = printtest::ReadPdfInfo(target);
    EXPECT_EQ(info.pages, 1);
    EXPECT_NEAR(info.widthPt, paper.height(), 1);
    EXPECT_NEAR(info.heightPt, paper.width(), 1);
}

// One picture per page: a picture that cannot be read makes no page (not an empty sheet); the
// count follows the readable ones and the file is named after the print.
TEST_F(PrintWizardTest, OnePicturePerPageLeavesOutAnUnreadablePictureAndNamesIt)
{
    const std::string broken = Scratch() + "/broken-single.jpg";
    {
        QFile file(QString::fromStdString(broken));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("this is not a picture");
    }
    const std::vector<std::string> files = {
        printtest::SolidPicture(Scratch(), "first.png", 90, 60, QColor(0, 0, 255)), broken,
        printtest::SolidPicture(Scratch(), "last.png", 90, 60, QColor(255, 0, 0))};
    auto wizard = Open(files);
    CPrintWizPropertyPage* page = GoToMode(*wizard, 0);
    ASSERT_EQ(page, wizard->SinglePage());
    EXPECT_TRUE(testsupport::SpinUntil([&] { return page->PageCount() == 2; }));

    QString message;
    ModalDialogDriver driver({[&](QWidget* box) {
        for (QLabel* label : box->findChildren<QLabel*>()) message += label->text();
        box->close();
        return true;
    }});
    const std::string job = FinishAndTakeJob(*wizard, "single-left-out.pdf");
    ASSERT_FALSE(job.empty()) << g_server->ServerLog();
    ASSERT_EQ(printtest::ReadPdfInfo(job).pages, 2);
    // Both pages hold a picture, in list order.
    for (const auto& [number, colour] : {std::pair{1, QColor(0, 0, 255)}, {2, QColor(255, 0, 0)}}) {
        const QImage printed = printtest::RenderPdfPage(job, number, kDpi, Scratch());
        ASSERT_FALSE(printed.isNull());
        const QRectF drawn = printtest::NonWhiteBoundsMm(printed, kDpi);
        ASSERT_FALSE(drawn.isEmpty()) << "page " << number;
        EXPECT_TRUE(printtest::Near(
            printtest::ColourAtMm(printed, kDpi, drawn.center().x(), drawn.center().y()), colour))
            << "page " << number;
    }
    EXPECT_TRUE(testsupport::SpinUntil([&] { return driver.Done() == 1; }));
    EXPECT_TRUE(message.contains(QString::fromStdString(broken))) << message.toStdString();
    EXPECT_FALSE(message.contains("first.png")) << message.toStdString();
}

// The print server stops answering after the wizard has opened: Finish says so within about
// ten seconds, the window answering all along, and nothing is sent; during such a wait the
// progress window's Cancel ends it at once.
TEST_F(PrintWizardTest, FinishSaysWhenThePrintServerStopsAnswering)
{
    auto wizard = Open({printtest::QuarterPicture(Scratch(), "silent.png", 80, 60)});
    CPrintWizPropertyPage* page = GoToMode(*wizard, 0);
    ASSERT_EQ(page, wizard->SinglePage());
    printtest::SilentServer silent;
    ASSERT_FALSE(silent.Address().empty());
    const std::string server = qgetenv("CUPS_SERVER").toStdString();
    // The CUPS programs the wizard runs from now on ask the silent server.
    qputenv("CUPS_SERVER", QByteArray::fromStdString(silent.Address()));

    printtest::EventLoopWatch watch;
    QString message;
    ModalDialogDriver driver({printtest::KeepTextsAndClose(message)});
    QElapsedTimer clock;
    clock.start();
    watch.Start();
    QTest::mouseClick(wizard->button(QWizard::FinishButton), Qt::LeftButton);
    const qint64 elapsed = clock.elapsed();
    watch.Stop();
    EXPECT_EQ(driver.Done(), 1u);
    EXPECT_TRUE(message.contains("does not answer")) << message.toStdString();
    EXPECT_TRUE(message.contains(kQueue)) << message.toStdString();
    EXPECT_GE(elapsed, 9000);
    EXPECT_LT(elapsed, 15000);
    EXPECT_LT(watch.LongestGap(), testsupport::kAtOnceCeilingMs);
    EXPECT_TRUE(wizard->isVisible());

    // Again, cancelled while the queue is being asked.
    QElapsedTimer sinceCancel;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (sinceCancel.isValid()) return;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* cancel = FindControl<QAbstractButton>(window, IDCANCEL);
            if (!window->isVisible() || !FindControl<QWidget>(window, IDC_PROGRESS_BAR) ||
                !cancel || cancel->window() != window)
                continue;
            sinceCancel.start();
            QTest::mouseClick(cancel, Qt::LeftButton);
            return;
        }
    });
    user.start(20);
    QTest::mouseClick(wizard->button(QWizard::FinishButton), Qt::LeftButton);
    user.stop();
    qputenv("CUPS_SERVER", QByteArray::fromStdString(server));
    ASSERT_TRUE(sinceCancel.isValid()) << "the progress window never showed";
    EXPECT_LT(sinceCancel.elapsed(), testsupport::kAtOnceCeilingMs);
    EXPECT_EQ(driver.Done(), 1u) << "a cancelled print says nothing";
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_TRUE(g_server->TakeJob(kQueue, Scratch() + "/silent.pdf", 1000).empty());
}

// The print server hangs while the document is sent (it answered whether the queue takes jobs,
// then stopped): the progress window's Cancel stays live, and the user is told, before the
// silence bound has run out twice, that the server does not answer, naming the printer, while
// the server is still stopped. In the same stall a Cancel ends the print at once and says what
// may have reached the printer. The window's thread handles its events throughout.
TEST_F(PrintWizardTest, AServerThatHangsWhileTheJobIsSentIsToldAndCancelWorksMeanwhile)
{
    auto wizard = Open({printtest::QuarterPicture(Scratch(), "hang.png", 80, 60)});
    ASSERT_EQ(GoToMode(*wizard, 0), wizard->SinglePage());
    printtest::HangAfterTheQueueAnswers hang(m_scratch.path(), g_server->ProcessId());
    ASSERT_TRUE(hang.Ready());

    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled while sending" : "left to the bound");
        hang.Resume();
        std::vector<std::string> events;
        std::string told;
        bool cancelLive = false;
        bool stoppedWhenTold = false;
        QElapsedTimer sinceSending, sinceCancel;
        qint64 toldAfterSending = -1, toldAfterCancel = -1;
        ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
            events.push_back("told");
            told = request.text;
            stoppedWhenTold = hang.Stopped();
            if (sinceSending.isValid()) toldAfterSending = sinceSending.elapsed();
            if (sinceCancel.isValid()) toldAfterCancel = sinceCancel.elapsed();
            return MessageBoxResponse{IDOK, false};
        });
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            if (sinceSending.isValid()) return;
            for (QWidget* window : QApplication::topLevelWidgets()) {
                auto* text = FindControl<QLabel>(window, IDC_PROGRESS_TEXT);
                auto* button = FindControl<QPushButton>(window, IDCANCEL);
                if (!window->isVisible() || !text || !button ||
                    text->text() != ResText(IDS_PRINT_SENDING))
                    continue;
                events.push_back("sending");
                sinceSending.start();
                cancelLive = button->isEnabled();
                if (cancel) {
                    events.push_back("cancel");
                    sinceCancel.start();
                    QTest::mouseClick(button, Qt::LeftButton);
                }
                return;
            }
        });
        user.start(20);
        printtest::EventLoopWatch watch;
        watch.Start();
        QTest::mouseClick(wizard->button(QWizard::FinishButton), Qt::LeftButton);
        watch.Stop();
        user.stop();
        events.push_back("returned");

        EXPECT_TRUE(cancelLive);
        EXPECT_TRUE(stoppedWhenTold) << "the server answered before the user was told";
        EXPECT_LT(watch.LongestGap(), testsupport::kAtOnceCeilingMs);
        EXPECT_TRUE(wizard->isVisible());
        if (cancel) {
            EXPECT_EQ(events, (std::vector<std::string>{"sending", "cancel", "told", "returned"}));
            EXPECT_EQ(told, FormatResString(IDS_PRINT_SEND_CANCELLED, kQueue));
            EXPECT_LT(toldAfterCancel, testsupport::kAtOnceCeilingMs);
        } else {
            EXPECT_EQ(events, (std::vector<std::string>{"sending", "told", "returned"}));
            EXPECT_EQ(told, FormatResString(IDS_PRINT_SERVER_NO_ANSWER_SENDING, kQueue));
            EXPECT_NE(told.find("does not answer"), std::string::npos);
            EXPECT_LT(toldAfterSending, kSubmitSilenceMs + testsupport::kAtOnceCeilingMs);
        }
    }
    // The jobs the stalled server may have begun go, so that the next tests see their own.
    hang.Resume();
    testsupport::RunTool("cancel", {"-a", kQueue});
}

// The document for the queue cannot be written whole (a file-size limit, as on a full temporary
// disk): the user is told, naming the document and the system's reason, and nothing is sent.
TEST_F(PrintWizardTest, AQueueDocumentThatCannotBeWrittenWholeIsReportedAndNotSent)
{
    const std::string picture = printtest::NoisePicture(Scratch(), "noise.png", 600, 400);
    auto wizard = Open({picture});
    GoToMode(*wizard, 0);
    std::vector<std::string> messages;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        messages.push_back(request.text);
        return MessageBoxResponse{IDOK, false};
    });
    {
        testsupport::FileSizeLimit limit(100 * 1024);
        QTest::mouseClick(wizard->button(QWizard::FinishButton), Qt::LeftButton);
    }
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("print.pdf"), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find(std::strerror(EFBIG)), std::string::npos) << messages[0];
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_TRUE(g_server->TakeJob(kQueue, Scratch() + "/cut.pdf", 2000).empty());
}

// A fixed print size holds whatever the picture's orientation: a 4:3 landscape picture at
// "10 x 15 cm" is turned into the 100 x 150 mm box centred in the printable area when the user
// leaves "Turn the picture" on, and otherwise printed the way it lies, 150 x 100 mm.
TEST_F(PrintWizardTest, FixedPrintSizeHoldsForALandscapePicture)
{
    const std::vector<std::string> files = {
        printtest::QuarterPicture(Scratch(), "landscape.png", 800, 600)};
    const struct
    {
        int fitting;
        bool turn;
        double width, height;  // of the printed picture, in millimetres
    } cases[] = {
        {1, false, 133.3, 100},
        {1, true, 100, 133.3},
        {2, false, 150, 100},
        {2, true, 100, 150},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << "fitting " << test.fitting << ", turn " << test.turn);
        auto wizard = Open(files);
        CPrintWizPropertyPage* page = GoToMode(*wizard, 0);
        ASSERT_EQ(page, wizard->SinglePage());
        auto* sizes = FindControl<QComboBox>(page, IDC_PRINT_SIZE_LIST);
        ASSERT_TRUE(sizes);
        const int entry = sizes->findText(ResText(IDS_PRINT_SIZE_10X15));
        ASSERT_GT(entry, 0);
        ChooseEntry(sizes, entry);
        ChooseEntry(FindControl<QComboBox>(page, IDC_PRINT_FITTING), test.fitting);
        auto* turn = FindControl<QCheckBox>(page, IDC_PRINT_ROTATE);
        ASSERT_TRUE(turn);
        if (turn->isChecked() != test.turn)
            QTest::mouseClick(turn, Qt::LeftButton, {}, QPoint(6, turn->height() / 2));
        ASSERT_EQ(turn->isChecked(), test.turn);

        const std::string job = FinishAndTakeJob(*wizard, "fixed.pdf");
        ASSERT_FALSE(job.empty()) << g_server->ServerLog();
        const printtest::PdfInfo info = printtest::ReadPdfInfo(job);
        const double pageWidth = info.widthPt / 72 * 25.4;
        const double pageHeight = info.heightPt / 72 * 25.4;
        const QMarginsF margins = QueueMargins();
        const double centreX = margins.left() + (pageWidth - margins.left() - margins.right()) / 2;
        const double centreY = margins.top() + (pageHeight - margins.top() - margins.bottom()) / 2;
        const QImage printed = printtest::RenderPdfPage(job, 1, kDpi * 2, Scratch());
        ASSERT_FALSE(printed.isNull());
        const QRectF drawn = printtest::NonWhiteBoundsMm(printed, kDpi * 2);
        EXPECT_NEAR(drawn.width(), test.width, 1.5);
        EXPECT_NEAR(drawn.height(), test.height, 1.5);
        EXPECT_NEAR(drawn.center().x(), centreX, 1.5);
        EXPECT_NEAR(drawn.center().y(), centreY, 1.5);
    }
}

}  // namespace

// A print document that cannot be made (the temporary folder is a file) is reported with the
// system's reason and sends nothing; the wizard stays.
TEST_F(PrintWizardTest, ADocumentThatCannotBeMadeIsReportedWithTheReason)
{
    auto wizard = Open({printtest::QuarterPicture(Scratch(), "nodoc.png", 80, 60)});
    GoToMode(*wizard, 0);
    const std::string notAFolder = Scratch() + "/not-a-folder";
    {
        QFile file(QString::fromStdString(notAFolder));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QByteArray savedTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QByteArray::fromStdString(notAFolder));
    QString message;
    ModalDialogDriver driver({[&](QWidget* box) {
        for (QLabel* label : box->findChildren<QLabel*>()) message += label->text();
        box->close();
        return true;
    }});
    QTest::mouseClick(wizard->button(QWizard::FinishButton), Qt::LeftButton);
    const bool told = testsupport::SpinUntil([&] { return driver.Done() == 1; });
    if (savedTemp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", savedTemp);
    EXPECT_TRUE(told);
    EXPECT_TRUE(message.contains("not-a-folder")) << message.toStdString();
    EXPECT_TRUE(message.contains("Not a directory")) << message.toStdString();
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_TRUE(g_server->TakeJob(kQueue, Scratch() + "/none.pdf", 2000).empty());
}
