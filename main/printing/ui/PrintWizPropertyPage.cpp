#include "main/printing/ui/PrintWizPropertyPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "framework/FileUtils.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "framework/Worker.h"
#include "main/core/FileHelpers.h"
#include "main/core/ui/ImagePreview.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/JobProgressWindow.h"
#include "main/printing/PrintDocumentFile.h"
#include "main/printing/ui/PrintSpooler.h"
#include "main/printing/ui/PrintWizStartPage.h"
#include "main/printing/ui/PrintWizard.h"
#include "resources/TextIds.h"

namespace {

constexpr int kShadow = 4;

// The page with a drop shadow on the dialog's colour, as the preview pane shows it.
QImage WithDropShadow(const QImage& page, const QColor& background)
{
    QImage shown(page.width() + kShadow, page.height() + kShadow, QImage::Format_RGB32);
    shown.fill(background);
    QPainter painter(&shown);
    painter.fillRect(kShadow, kShadow, page.width(), page.height(), QColor(96, 96, 96));
    painter.drawImage(0, 0, page);
    return shown;
}

// The message for a print document that could not be made at path, with the reason when one is
// known.
std::string NoDocumentText(const QString& path, const QString& reason)
{
    if (reason.isEmpty()) return FormatResString(IDS_PRINT_NO_DOCUMENT, path.toStdString());
    return FormatResString(IDS_PRINT_NO_DOCUMENT_BECAUSE, path.toStdString(), reason.toStdString());
}

}  // namespace

CPrintWizPropertyPage::CPrintWizPropertyPage(CPrintWizard* wizard, uint32_t title,
                                             uint32_t subtitle)
    : QWizardPage(wizard), m_wizard(wizard), m_previewWorker(std::make_unique<CWorker>())
{
    setTitle(ResText(title));
    setSubTitle(ResText(subtitle));
    m_preview = new CImagePreview(this);
    SetControlId(m_preview, IDC_PRINT_PREVIEW);
    m_preview->setMinimumSize(220, 240);
    m_pageNumber = new QSpinBox(this);
    SetControlId(m_pageNumber, IDC_PRINT_PAGE_NUMBER);
    m_pageNumber->setRange(1, 1);
    m_countLabel = new QLabel(this);
    SetControlId(m_countLabel, IDC_PRINT_PAGE_COUNT);
    connect(m_pageNumber, &QSpinBox::valueChanged, this, [this] {
        if (m_ready) DrawPreview();
    });
}

CPrintWizPropertyPage::~CPrintWizPropertyPage() = default;

CPrintWizPropertyPage::PictureControls CPrintWizPropertyPage::AddPictureControls(
    int fitting, bool rotate, bool frame, const std::function<void()>& readBack)
{
    PictureControls controls;
    controls.fitting = new QComboBox(this);
    SetControlId(controls.fitting, IDC_PRINT_FITTING);
    controls.fitting->addItems(
        {ResText(IDS_PRINT_FIT_ACTUAL), ResText(IDS_PRINT_FIT_FIT), ResText(IDS_PRINT_FIT_FILL)});
    controls.fitting->setCurrentIndex(std::clamp(fitting, 0, 2));
    controls.rotate = new QCheckBox(this);
    SetControlId(controls.rotate, IDC_PRINT_ROTATE);
    controls.rotate->setChecked(rotate);
    controls.frame = new QCheckBox(this);
    SetControlId(controls.frame, IDC_PRINT_FRAME);
    controls.frame->setChecked(frame);
    const auto changed = [this, readBack] {
        readBack();
        DrawPreview();
    };
    connect(controls.fitting, &QComboBox::activated, this, changed);
    connect(controls.rotate, &QCheckBox::clicked, this, changed);
    connect(controls.frame, &QCheckBox::clicked, this, changed);
    return controls;
}

void CPrintWizPropertyPage::LayOutPage(QLayout* controls, int dialogId)
{
    auto* pageRow = new QHBoxLayout;
    auto* pageLabel = new QLabel(ResText(IDS_PRINT_LABEL_PAGE), this);
    pageLabel->setBuddy(m_pageNumber);
    pageRow->addWidget(pageLabel);
    pageRow->addWidget(m_pageNumber);
    pageRow->addWidget(m_countLabel);
    pageRow->addStretch(1);
    auto* previewTitle = new QLabel(this);
    SetControlId(previewTitle, IDC_PRINT_SEPARATOR_2);
    auto* previewColumn = new QVBoxLayout;
    previewColumn->addWidget(previewTitle);
    previewColumn->addWidget(m_preview, 1);
    previewColumn->addLayout(pageRow);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(controls);
    layout->addLayout(previewColumn, 1);
    ApplyDialogTexts(this, dialogId);
    setWindowTitle(QString());
    m_countFormat = m_countLabel->text();
}

void CPrintWizPropertyPage::initializePage()
{
    m_ready = true;
    UpdatePageCount();
}

int CPrintWizPropertyPage::CurrentPage() const { return m_pageNumber->value(); }

void CPrintWizPropertyPage::UpdatePageCount()
{
    if (!m_ready) return;
    m_ready = false;
    m_pageCount = GetPageCount();
    int maximum = m_pageCount;
    if (m_pageCount == 0) {
        m_countLabel->setText(ResText(IDS_PRINT_NOT_AVAILABLE));
        maximum = static_cast<int>(m_wizard->Files().size());
    } else {
        m_countLabel->setText(
            QString::fromStdString(FormatStringStd(m_countFormat.toStdString(), m_pageCount)));
    }
    // The spin box keeps its value inside the range: below 1 becomes 1, above the last page
    // the last page.
    m_pageNumber->setRange(1, std::max(maximum, 1));
    m_ready = true;
    DrawPreview();
}

void CPrintWizPropertyPage::DrawPreview()
{
    if (!m_ready) return;
    const PrinterGeometry geometry = m_wizard->GetPrinterGeometry();
    const QRect pane = m_preview->GetImageRect();
    if (!geometry.IsValid() || pane.width() < 2 || pane.height() < 2) {
        ShowPreview(QImage());
        return;
    }
    // The physical page fitted into the pane (less the shadow), keeping its shape.
    const double zoom = std::max(double(geometry.physicalWidth) / (pane.width() - kShadow),
                                 double(geometry.physicalHeight) / (pane.height() - kShadow));
    PrintPagesRequest request;
    request.canvas =
        QSize(RoundWiz(geometry.physicalWidth / zoom), RoundWiz(geometry.physicalHeight / zoom));
    request.zoom = zoom;
    request.page = std::clamp(CurrentPage(), 1, std::max(m_pageCount, 1));
    if (request.canvas.isEmpty() || !BuildRequest(geometry, zoom, request.page, request)) {
        ShowPreview(QImage());
        return;
    }
    // Only the latest preview counts: an older one still rendering is dropped.
    m_previewWorker->Cancel();
    m_previewWorker->Schedule(this, [this, request](CWorker::CJobContext& context) {
        QImage shown;
        PrintRenderReport report;
        RenderPrintPages(
            request,
            [&shown](QImage&& page, int) {
                shown = std::move(page);
                return true;
            },
            [&context] { return context.IsCancelled(); }, &report);
        context.Post([this, shown, pages = report.pages] {
            ShowPreview(shown);
            if (pages > 0 && pages != m_pageCount) ShowPageCount(pages);
        });
    });
}

void CPrintWizPropertyPage::ShowPageCount(int pages)
{
    // The files were read: pictures that could not be read make no page. The page shown stays
    // unless it is past the new last page, which is then shown instead.
    const bool wasReady = m_ready;
    const int shown = m_pageNumber->value();
    m_ready = false;
    m_pageCount = pages;
    m_countLabel->setText(
        QString::fromStdString(FormatStringStd(m_countFormat.toStdString(), m_pageCount)));
    m_pageNumber->setRange(1, std::max(m_pageCount, 1));
    m_ready = wasReady;
    if (m_ready && m_pageNumber->value() != shown) DrawPreview();
}

void CPrintWizPropertyPage::ShowPreview(const QImage& page)
{
    m_previewImage = page;
    ++m_previewCount;
    if (page.isNull())
        m_preview->Clear();
    else
        m_preview->SetImage(WithDropShadow(page, palette().color(QPalette::Button)));
}

int CPrintWizPropertyPage::ProgressRange(const PrintPagesRequest& request) const
{
    // The grid kinds read every file before the first page and then draw it: a step each.
    const int files = static_cast<int>(request.files.size());
    return request.kind == PrintPagesRequest::Kind::Grid ? 2 * files : files;
}

bool CPrintWizPropertyPage::AskPdfPath(std::string& path)
{
    // Proposed beside the first picture, under its name; a picture of our own temporary files
    // (the scrapbook's page) proposes the user's documents folder instead.
    QString proposal;
    if (!m_wizard->Files().empty()) {
        const QFileInfo first(QFile::decodeName(m_wizard->Files().front().c_str()));
        QString folder = first.absolutePath();
        const QString temporary = QDir(QFile::decodeName(GetTempFolder().c_str())).absolutePath();
        if (folder == temporary || folder.startsWith(temporary + "/"))
            folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        proposal = QDir(folder).filePath(first.completeBaseName() + ".pdf");
    }
    QFileDialog dialog(this, ResText(IDS_PRINT_PDF_SAVE_TITLE));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // The question below names the file; the dialog's own would ask a second time.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix("pdf");
    dialog.setNameFilter(ResText(IDS_PRINT_PDF_FILTER) + " (*.pdf)");
    if (!proposal.isEmpty()) dialog.selectFile(proposal);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    path = QFile::encodeName(dialog.selectedFiles().front()).toStdString();
    struct stat existing;
    if (lstat(path.c_str(), &existing) != 0) return true;
    return ShowMessageText(this, FormatResString(IDS_PRINT_PDF_REPLACE, path), MB_ICONQUESTION,
                           MB_YESNO) == IDYES;
}

bool CPrintWizPropertyPage::Print()
{
    m_settings.Save();
    const std::string printer = m_wizard->StartPage()->SelectedPrinterName();
    const bool toFile = m_wizard->StartPage()->SelectedIsPdfFile();
    const PrinterGeometry geometry = m_wizard->GetPrinterGeometry();
    if (printer.empty() || !geometry.IsValid()) return false;
    PrintPagesRequest request;
    request.canvas = QSize(geometry.printableWidth, geometry.printableHeight);
    if (!BuildRequest(geometry, 1, -1, request)) return false;

    // The document is written beside its name and takes that name only once it is whole and
    // on the disk: the PDF file the user chose, or for a queue a file in a temporary folder of
    // our own, which goes with the folder. A print to a file makes no such folder: one that a
    // killed run left would stay in the system's temporary folder.
    std::string pdfPath;
    std::optional<QTemporaryDir> folder;
    if (toFile) {
        if (!AskPdfPath(pdfPath)) return false;
    } else if (folder.emplace(QDir::tempPath() + "/lumbra-print-XXXXXX"); !folder->isValid()) {
        // A folder that could not be made is named with the system's reason.
        ShowMessageText(this, NoDocumentText(QDir::tempPath(), folder->errorString()), MB_ICONERROR,
                        MB_OK);
        return false;
    }
    const std::string documentPath =
        toFile ? pdfPath : QFile::encodeName(folder->path() + "/print.pdf").toStdString();
    const auto reportWriteFailure = [&](const std::string& reason) {
        if (toFile)
            ShowMessageText(this, FormatResString(IDS_PRINT_PDF_WRITE_FAILED, pdfPath, reason),
                            MB_ICONERROR, MB_OK);
        else
            ShowMessageText(this,
                            NoDocumentText(QFile::decodeName(documentPath.c_str()),
                                           QString::fromStdString(reason)),
                            MB_ICONERROR, MB_OK);
    };
    CPrintDocumentFile documentFile(documentPath);
    std::unique_ptr<QPdfWriter> document;
    if (documentFile.Create()) document = m_wizard->CreateDocument(&documentFile);
    if (!document) {
        reportWriteFailure(documentFile.ErrorText());
        return false;
    }

    // The job asks the queue whether it prints, decodes, draws and writes the pages into the
    // document (painting a PDF document needs no window) and hands the document to the print
    // queue, so the window's thread only shows the progress and never waits on the print
    // server. Cancel is read while the queue is asked, after each picture and each page, and
    // while the document is sent; a write that fails stops the drawing, since the document is
    // lost anyway.
    struct Outcome
    {
        bool cancelled = true;  // a job cancelled before it ran stays so
        QueueState queue = QueueState::Printing;
        bool began = false;
        bool rendered = false;
        bool ended = false;
        int refusedPage = 0;
        bool nothingReadable = false;
        bool sent = false;
        SpoolResult spooled;
        bool written = false;
        std::string writeReason;
        PrintRenderReport report;
    };
    Outcome outcome;
    // The bar counts pictures, so that it moves from the first picture on, whatever a page
    // holds (the grid kinds count each picture's reading and drawing).
    const int range = std::max(ProgressRange(request), 1);
    const int files = static_cast<int>(request.files.size());
    CJobProgressWindow job(this);
    job.Run([&](CWorker::CJobContext& context) {
        job.OpenProgress(context, range);
        job.ShowText(context, LoadResString(IDS_PRINT_PROGRESS));
        if (!toFile)
            outcome.queue = QueryQueueState(printer, [&context] { return context.IsCancelled(); });
        if (outcome.queue != QueueState::Printing) {
            outcome.cancelled = context.IsCancelled();
            return;
        }
        int pictures = 0;
        QPainter painter;
        outcome.began = painter.begin(document.get());
        if (outcome.began) {
            outcome.rendered = RenderPrintPages(
                request,
                [&](QImage&& page, int number) {
                    if (context.IsCancelled() || documentFile.Failed()) return false;
                    if (number > 1 && !document->newPage()) {
                        outcome.refusedPage = number;
                        return false;
                    }
                    painter.drawImage(0, 0, page);
                    return !context.IsCancelled() && !documentFile.Failed();
                },
                [&] {
                    const int step = std::min(++pictures, range);
                    job.SetPosition(context, step);
                    // The grid kinds pass each picture twice: read, then drawn.
                    const int number = step > files ? step - files : step;
                    job.ShowText(context,
                                 FormatResString(IDS_PRINT_PROGRESS_PICTURE, number, files));
                    return context.IsCancelled();
                },
                &outcome.report);
            outcome.ended = painter.end();
        }
        outcome.cancelled = context.IsCancelled();
        // Not one picture could be read: nothing goes to the printer.
        outcome.nothingReadable =
            request.notice.empty() && outcome.report.pages == 0 && !outcome.report.leftOut.empty();
        if (outcome.cancelled || outcome.nothingReadable) return;
        // The PDF engine does not tell of a write that failed: the document's file does, and
        // so does a painter that could not end the document.
        if (documentFile.Failed() || (outcome.began && outcome.rendered && !outcome.ended)) {
            outcome.writeReason =
                documentFile.Failed() ? documentFile.ErrorText() : std::string(std::strerror(EIO));
            return;
        }
        if (!outcome.began || outcome.refusedPage > 0 || !outcome.rendered) return;
        if (toFile) job.ShowText(context, LoadResString(IDS_PRINT_PDF_WRITING));
        if (!documentFile.Commit()) {
            outcome.writeReason = documentFile.ErrorText();
            return;
        }
        if (toFile) {
            outcome.written = true;
            outcome.sent = true;
            return;
        }
        job.ShowText(context, LoadResString(IDS_PRINT_SENDING));
        outcome.spooled = SubmitPrintFile(printer, documentPath, ProductName(),
                                          [&context] { return context.IsCancelled(); });
        outcome.sent = true;
    });

    if (outcome.queue == QueueState::Stopped) {
        ShowMessageText(this, FormatResString(IDS_PRINT_QUEUE_STOPPED, printer), MB_ICONERROR,
                        MB_OK);
        return false;
    }
    if (outcome.queue == QueueState::NoAnswer) {
        ShowMessageText(this, FormatResString(IDS_PRINT_SERVER_NO_ANSWER_QUEUE, printer),
                        MB_ICONERROR, MB_OK);
        return false;
    }
    if (!outcome.writeReason.empty()) {
        reportWriteFailure(outcome.writeReason);
        return false;
    }
    if (outcome.sent && toFile) {
        ReportLeftOut(outcome.report.leftOut);
        return true;
    }
    if (outcome.sent) {
        // The document may have reached the server in part or whole before the server fell
        // silent or the user cancelled: the user is sent to the printer's queue.
        if (outcome.spooled.cancelled) {
            ShowMessageText(this, FormatResString(IDS_PRINT_SEND_CANCELLED, printer),
                            MB_ICONWARNING, MB_OK);
            return false;
        }
        if (outcome.spooled.noAnswer) {
            ShowMessageText(this, FormatResString(IDS_PRINT_SERVER_NO_ANSWER_SENDING, printer),
                            MB_ICONERROR, MB_OK);
            return false;
        }
        if (!outcome.spooled.ok) {
            ShowMessageText(
                this, FormatResString(IDS_PRINT_SUBMIT_FAILED, printer, outcome.spooled.error),
                MB_ICONERROR, MB_OK);
            return false;
        }
        ReportLeftOut(outcome.report.leftOut);
        return true;
    }
    if (outcome.cancelled) return false;
    if (outcome.nothingReadable) {
        ReportLeftOut(outcome.report.leftOut);
        return false;
    }
    if (!outcome.began) {
        ShowMessageText(this, NoDocumentText(QFile::decodeName(documentPath.c_str()), QString()),
                        MB_ICONERROR, MB_OK);
        return false;
    }
    ShowMessageText(this, FormatResString(IDS_PRINT_PAGE_REFUSED, std::max(outcome.refusedPage, 1)),
                    MB_ICONERROR, MB_OK);
    return false;
}

void CPrintWizPropertyPage::ReportLeftOut(const std::vector<std::string>& leftOut)
{
    if (leftOut.empty()) return;
    // A long list is cut, so that the message fits on the screen.
    constexpr size_t kNamed = 20;
    std::string names;
    for (size_t i = 0; i < leftOut.size() && i < kNamed; ++i) names += leftOut[i] + "\n";
    if (leftOut.size() > kNamed)
        names += FormatResString(IDS_PRINT_LEFT_OUT_MORE, int(leftOut.size() - kNamed)) + "\n";
    ShowMessageText(this, FormatResString(IDS_PRINT_LEFT_OUT, int(leftOut.size()), names),
                    MB_ICONWARNING, MB_OK);
}
