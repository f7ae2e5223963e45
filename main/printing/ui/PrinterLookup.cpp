#include "main/printing/ui/PrinterLookup.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPageLayout>
#include <QPrinter>
#include <QTimer>
#include <thread>

#include "main/core/ui/ProgressDlg.h"
#include "resources/TextIds.h"

namespace {

// A lookup that answers within this time shows no progress window.
constexpr int kQuietMs = 300;
constexpr int kPollMs = 20;

// The settings a printer starts with in this session: what its driver proposes.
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
        printer.info = info;
        printer.papers = info.supportedPageSizes();
        printer.driverMode = DriverDevMode(info);
        listing.printers.push_back(std::move(printer));
    }
    listing.defaultName = QPrinterInfo::defaultPrinterName();
    return listing;
}

}  // namespace

PrintSystemAnswer RunPrintSystemCall(QWidget* owner, uint32_t textId,
                                     std::shared_ptr<PrintSystemCall> call, int waitMs)
{
    // Detached: a thread stuck inside libcups cannot be stopped, and nothing may wait for it.
    // It keeps the call alive and drops its answer when nobody wants it any more.
    std::thread([call] {
        call->Run();
        const std::lock_guard lock(call->mutex);
        call->done = true;
    }).detach();

    const auto finished = [&call] {
        const std::lock_guard lock(call->mutex);
        return call->done;
    };
    QElapsedTimer clock;
    clock.start();
    CProgressDlg progress(owner);
    progress.SetRange(0);
    progress.SetTextId(textId);
    QEventLoop loop;
    QTimer poll;
    bool shown = false;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (finished() || progress.IsCancelled() || clock.elapsed() >= waitMs) {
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
    if (!finished()) loop.exec();
    poll.stop();
    progress.Close();

    if (finished()) return PrintSystemAnswer::Answered;
    return progress.IsCancelled() ? PrintSystemAnswer::Cancelled : PrintSystemAnswer::NoAnswer;
}

PrintSystemAnswer LookUpPrinters(QWidget* owner, PrinterListing& listing, int waitMs)
{
    return AskPrintSystem<PrinterListing>(owner, IDS_PRINT_LOOKING_UP, &ListPrinters, listing,
                                          waitMs);
}
