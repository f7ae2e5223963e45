#include "main/printing/ui/PrinterLookup.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocale>
#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTimer>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "framework/ResourceUi.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/ProgressDlg.h"
#include "resources/TextIds.h"

namespace {

// A lookup that answers within this time shows no progress window.
constexpr int kQuietMs = 300;
constexpr int kPollMs = 20;

// The settings a printer starts with in this session: what its driver proposes. The printer
// object is made at the printer's own resolution, so nothing here asks the screen.
PrinterDevMode DriverDevMode(const QPrinterInfo& info)
{
    PrinterDevMode mode;
    QPrinter printer(info, QPrinter::HighResolution);
    const QPageLayout layout = printer.pageLayout();
    mode.pageSize = info.defaultPageSize().isValid() ? info.defaultPageSize() : layout.pageSize();
    if (!mode.pageSize.isValid()) mode.pageSize = QPageSize(QPageSize::A4);
    mode.orientation = layout.orientation();
    mode.margins = layout.margins(QPageLayout::Millimeter);
    return mode;
}

// Everything the wizard needs from the print system; runs on the lookup's thread.
PrinterListing ListPrinters()
{
    PrinterListing listing;
    for (const QPrinterInfo& info : QPrinterInfo::availablePrinters()) {
        PrinterListing::Printer printer;
        printer.name = info.printerName();
        printer.papers = info.supportedPageSizes();
        printer.driverMode = DriverDevMode(info);
        listing.printers.push_back(std::move(printer));
    }
    listing.defaultName = QPrinterInfo::defaultPrinterName();
    return listing;
}

// The PDF file destination: the common papers, the one of the user's region first chosen, and
// no unprintable edge.
PrinterListing::Printer PdfFilePrinter()
{
    PrinterListing::Printer printer;
    printer.name = PdfFilePrinterName();
    printer.pdfFile = true;
    for (QPageSize::PageSizeId id : {QPageSize::A4, QPageSize::Letter, QPageSize::Legal,
                                     QPageSize::A3, QPageSize::A5, QPageSize::A6})
        printer.papers.append(QPageSize(id));
    const bool us = QLocale::system().measurementSystem() == QLocale::ImperialUSSystem;
    printer.driverMode.pageSize = QPageSize(us ? QPageSize::Letter : QPageSize::A4);
    printer.driverMode.margins = QMarginsF(0, 0, 0, 0);
    return printer;
}

// One lookup, shared by its thread and the windows that wait for it.
struct Lookup
{
    std::mutex mutex;
    bool done = false;
    PrinterListing result;

    bool Done()
    {
        const std::lock_guard lock(mutex);
        return done;
    }
};

// The lookup last started; the window's thread alone touches the pointer.
std::shared_ptr<Lookup>& CurrentLookup()
{
    static std::shared_ptr<Lookup> lookup;
    return lookup;
}

std::atomic<int> g_lookupsStarted{0};

}  // namespace

const PrinterListing::Printer* PrinterListing::Find(const QString& name) const
{
    for (const Printer& printer : printers)
        if (printer.name == name) return &printer;
    return nullptr;
}

QString PdfFilePrinterName() { return ResText(IDS_PRINT_PDF_FILE); }

int PrinterLookupsStarted() { return g_lookupsStarted.load(); }

PrintSystemAnswer LookUpPrinters(QWidget* owner, PrinterListing& listing, int waitMs)
{
    std::shared_ptr<Lookup>& current = CurrentLookup();
    // A lookup still stuck in libcups is waited for again rather than joined by another one:
    // its answer serves this caller as well as any fresh one would.
    if (!current || current->Done()) {
        current = std::make_shared<Lookup>();
        ++g_lookupsStarted;
        // Detached: a thread stuck inside libcups cannot be stopped, and nothing may wait for
        // it. It keeps the lookup alive and drops its answer when nobody wants it any more.
        std::thread([lookup = current] {
            PrinterListing result = ListPrinters();
            const std::lock_guard lock(lookup->mutex);
            lookup->result = std::move(result);
            lookup->done = true;
        }).detach();
    }
    const std::shared_ptr<Lookup> lookup = current;

    QElapsedTimer clock;
    clock.start();
    CProgressDlg progress(owner);
    progress.SetRange(0);
    progress.SetTextId(IDS_PRINT_LOOKING_UP);
    QEventLoop loop;
    QTimer poll;
    bool shown = false;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (lookup->Done() || progress.IsCancelled() || clock.elapsed() >= waitMs) {
            loop.quit();
            return;
        }
        // The usual answer comes at once: no window flashes up for it.
        if (!shown && clock.elapsed() >= kQuietMs) {
            shown = true;
            progress.ShowWindow();
        }
    });
    poll.start(kPollMs);
    if (!lookup->Done()) loop.exec();
    poll.stop();
    progress.Close();

    PrintSystemAnswer answer = PrintSystemAnswer::NoAnswer;
    listing = {};
    if (lookup->Done()) {
        const std::lock_guard lock(lookup->mutex);
        listing = lookup->result;
        answer = PrintSystemAnswer::Answered;
    } else if (progress.IsCancelled()) {
        answer = PrintSystemAnswer::Cancelled;
    }
    listing.printers.push_back(PdfFilePrinter());
    return answer;
}

bool LookUpPrintersForPrint(QWidget* owner, PrinterListing& listing)
{
    switch (LookUpPrinters(owner, listing)) {
        case PrintSystemAnswer::Answered:
            return true;
        case PrintSystemAnswer::NoAnswer:
            // A PDF file needs no print server: the user may still have the print that way.
            return ShowMessage(owner, IDS_PRINT_SERVER_NO_ANSWER_PDF, MB_ICONQUESTION, MB_YESNO) ==
                   IDYES;
        case PrintSystemAnswer::Cancelled:
            break;
    }
    return false;
}
