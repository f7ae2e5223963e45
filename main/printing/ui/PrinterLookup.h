// Asking the print system (CUPS) for its printers without ever blocking the window's thread. A
// print server that holds its connections keeps libcups waiting for a minute per request, and
// such a call cannot be interrupted; so the questions run on a thread of their own that the
// window merely stops waiting for after a bounded time, its event loop running meanwhile.
#pragma once

#include <QList>
#include <QPageSize>
#include <QPrinterInfo>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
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

// One question to the print system, run on a thread of its own; Run stores the answer.
class PrintSystemCall
{
public:
    virtual ~PrintSystemCall() = default;
    virtual void Run() = 0;

    std::mutex mutex;
    bool done = false;
};

// Runs call on a detached thread that shares it, and waits at most waitMs with the event loop
// running; a progress window with a Cancel button (text textId) shows over owner while the wait
// lasts more than a moment, owner disabled meanwhile. Answered once Run has returned. UI thread.
PrintSystemAnswer RunPrintSystemCall(QWidget* owner, uint32_t textId,
                                     std::shared_ptr<PrintSystemCall> call,
                                     int waitMs = kPrintServerWaitMs);

// The same for a question whose answer is a value: answer receives it when Answered. What a
// call given up on returns later is dropped on its thread.
template <typename T>
PrintSystemAnswer AskPrintSystem(QWidget* owner, uint32_t textId, std::function<T()> ask, T& answer,
                                 int waitMs = kPrintServerWaitMs)
{
    struct Call : PrintSystemCall
    {
        std::function<T()> ask;
        T result{};
        void Run() override { result = ask(); }
    };
    auto call = std::make_shared<Call>();
    call->ask = std::move(ask);
    const PrintSystemAnswer outcome = RunPrintSystemCall(owner, textId, call, waitMs);
    if (outcome == PrintSystemAnswer::Answered) answer = std::move(call->result);
    return outcome;
}

// Looks the printers up on a thread of its own and waits at most waitMs with the event loop
// running; a progress window with a Cancel button shows over owner while the wait lasts more
// than a moment (owner is disabled meanwhile). UI thread.
PrintSystemAnswer LookUpPrinters(QWidget* owner, PrinterListing& listing,
                                 int waitMs = kPrintServerWaitMs);
