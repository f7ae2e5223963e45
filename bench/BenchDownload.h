// The download as the download window runs it, timed, for the benchmarks that compare it with
// another program's copy.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bench/BenchCard.h"
#include "main/core/ui/MessageBox.h"
#include "main/download/FileTransferer.h"
#include "main/download/ui/DownloadPrompts.h"

namespace bench {

// The engine calls of the download window's Download (list, then copy) with the settings as
// they are, answered by the window's own prompts. The seconds it took, or -1 when it failed,
// found nothing or left a file behind.
inline double TimeWindowDownload()
{
    const auto start = std::chrono::steady_clock::now();
    CDownloadPrompts prompts;
    CFileTransferer engine;
    engine.SetPrompts(&prompts);
    engine.ApplySettings();
    const bool ok = engine.ListCameraFiles(false) && engine.TransferFiles(false, true);
    const auto end = std::chrono::steady_clock::now();
    size_t copied = 0;
    for (const TransferItem& item : engine.Files()) copied += item.transferred ? 1 : 0;
    if (!ok || copied != engine.Files().size() || copied == 0) return -1;
    return Seconds(end - start);
}

// Without a display the windows go to the offscreen platform; before the QApplication is made.
inline void UseOffscreenWithoutDisplay()
{
    if (!getenv("QT_QPA_PLATFORM") && !getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

// A question would wait for a person: while this lives every question is answered with Cancel
// and said on stderr, and the benchmark stops when Asked().
class NoQuestions
{
public:
    bool Asked() const { return m_asked; }

private:
    bool m_asked = false;
    ScopedMessageBoxResponder m_responder{[this](const MessageBoxRequest& request) {
        std::fprintf(stderr, "the download asked: %s\n", request.text.c_str());
        m_asked = true;
        return MessageBoxResponse{IDCANCEL, false};
    }};
};

}  // namespace bench
