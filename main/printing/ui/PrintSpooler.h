// Handing a finished print document to a CUPS queue. The CUPS client programs are run without
// a shell, and waited for with the event loop running, so the window stays responsive; their
// answer is what the user reads when the queue refuses the job.
#pragma once

#include <string>

struct SpoolResult
{
    bool ok = false;
    // What the queue or the client program said when it failed.
    std::string error;
};

// True when the queue is stopped: it would take the job and hold it, so nothing prints.
bool IsQueueStopped(const std::string& printer);

// Sends the PDF file to the queue as one job named title.
SpoolResult SubmitPrintFile(const std::string& printer, const std::string& path,
                            const std::string& title);
