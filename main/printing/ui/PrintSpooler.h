// Handing a finished print document to a CUPS queue. The CUPS client programs are run without
// a shell, each with a bound on how long the print server may stay silent, after which the
// program is killed (a print server that holds its connections would keep it waiting for
// minutes), and with a Cancel read every tenth of a second; their answer is what the user reads
// when the queue refuses the job. Called from the print job's worker thread.
#pragma once

#include <functional>
#include <string>

struct SpoolResult
{
    bool ok = false;
    // The print server stopped answering while the job was sent: it took no more of the
    // document, or did not confirm it, within the wait.
    bool noAnswer = false;
    // cancelled answered true before the server confirmed the job.
    bool cancelled = false;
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

// How long the print server may stay silent while a job is sent (taking none of the document,
// or not confirming it once it has all of it) before it counts as not answering. A large
// document on a slow link takes as long as it needs, as long as the server goes on taking it.
inline constexpr int kSubmitSilenceMs = 10000;

// Sends the PDF file to the queue as one job named title: the document is fed to lp through
// its standard input, so that every part the server takes shows that it answers. cancelled is
// asked every tenth of a second.
SpoolResult SubmitPrintFile(const std::string& printer, const std::string& path,
                            const std::string& title, const std::function<bool()>& cancelled = {},
                            int silenceMs = kSubmitSilenceMs);
