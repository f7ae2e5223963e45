// Handing a finished print document to a CUPS queue. The CUPS client programs are run without
// a shell, each with a time limit after which it is killed (a print server that holds its
// connections would keep it waiting for minutes); their answer is what the user reads when the
// queue refuses the job. Called from the print job's worker thread.
#pragma once

#include <functional>
#include <string>

struct SpoolResult
{
    bool ok = false;
    // The print server did not answer in time.
    bool noAnswer = false;
    // What the queue or the client program said when it failed.
    std::string error;
};

enum class QueueState
{
    // Takes jobs and prints them (or its state could not be read: lp will say what is wrong).
    Printing,
    // Stopped: it would take the job and hold it, so nothing prints.
    Stopped,
    // The print server did not answer within the wait.
    NoAnswer,
    // cancelled answered true before the answer came.
    Cancelled,
};

// How long the queue state may take before the server counts as not answering.
inline constexpr int kQueueStateWaitMs = 10000;

// Asks the print server for the queue's state, giving up after waitMs; cancelled is asked
// every tenth of a second.
QueueState QueryQueueState(const std::string& printer, const std::function<bool()>& cancelled,
                           int waitMs = kQueueStateWaitMs);

// Sends the PDF file to the queue as one job named title.
SpoolResult SubmitPrintFile(const std::string& printer, const std::string& path,
                            const std::string& title);
