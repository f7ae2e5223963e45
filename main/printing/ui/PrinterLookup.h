// Asking the print system (CUPS) for its printers without ever blocking the window's thread. A
// print server that holds its connections keeps libcups waiting for a minute per request, and
// such a call cannot be interrupted; so the questions run on a thread of their own that the
// window merely stops waiting for after a bounded time, its event loop running meanwhile.
#pragma once

#include <QList>
#include <QPageSize>
#include <QPrinterInfo>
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
        QPrinterInfo info;
        // The papers its driver names (may be empty).
        QList<QPageSize> papers;
        // What its driver proposes: paper, orientation and unprintable edges.
        PrinterDevMode driverMode;
    };
    std::vector<Printer> printers;
    QString defaultName;
};

enum class PrintSystemAnswer
{
    Answered,
    // Nothing came back within the wait.
    NoAnswer,
    // The user cancelled the wait.
    Cancelled,
};

// Looks the printers up on a thread of its own and waits at most waitMs with the event loop
// running; a progress window with a Cancel button shows over owner while the wait lasts more
// than a moment (owner is disabled meanwhile). UI thread.
PrintSystemAnswer LookUpPrinters(QWidget* owner, PrinterListing& listing,
                                 int waitMs = kPrintServerWaitMs);
