// Asking the print system (CUPS) for its printers without ever blocking the window's thread. A
// print server that holds its connections keeps libcups waiting for a minute per request, and
// such a call cannot be interrupted; so the questions run on a thread of their own that the
// window merely stops waiting for after a bounded time, its event loop running meanwhile. Only
// one lookup runs at a time: asking again while an earlier one is still stuck in libcups waits
// for that one instead of leaving another thread behind.
//
// The listing always ends with the PDF file destination, which needs no print server: printing
// to it asks where to save the document.
#pragma once

#include <QList>
#include <QPageSize>
#include <QString>
#include <vector>

#include "main/printing/PrinterDevModes.h"

class QWidget;

// How long the window waits for the print system before it tells the user it does not answer.
inline constexpr int kPrintServerWaitMs = 10000;

// The printers as the print system described them, read completely on the lookup's thread so
// that the window's thread needs no further answer from it.
struct PrinterListing
{
    struct Printer
    {
        QString name;
        // The PDF file destination rather than a print queue.
        bool pdfFile = false;
        // The papers its driver names (may be empty).
        QList<QPageSize> papers;
        // What its driver proposes: paper, orientation and unprintable edges.
        PrinterDevMode driverMode;
    };
    std::vector<Printer> printers;
    QString defaultName;

    // The entry named name, or null.
    const Printer* Find(const QString& name) const;
};

enum class PrintSystemAnswer
{
    Answered,
    // Nothing came back within the wait.
    NoAnswer,
    // The user cancelled the wait.
    Cancelled,
};

// Looks the printers up on a thread of its own (or goes on waiting for the lookup still under
// way) and waits at most waitMs with the event loop running; a progress window with a Cancel
// button shows over owner while the wait lasts more than a moment (owner is disabled
// meanwhile). Whatever the answer, listing ends with the PDF file destination (alone when the
// server did not answer or the wait was cancelled). UI thread.
PrintSystemAnswer LookUpPrinters(QWidget* owner, PrinterListing& listing,
                                 int waitMs = kPrintServerWaitMs);

// LookUpPrinters for a print: true when printing can go on, with the print server's printers or,
// when the server did not answer and the user agreed to it, with the PDF file alone.
bool LookUpPrintersForPrint(QWidget* owner, PrinterListing& listing);

// The PDF file destination as the listing names it.
QString PdfFilePrinterName();
// How many lookup threads this process has started, for the tests that prove a retry starts no
// second one while the first is stuck.
int PrinterLookupsStarted();
