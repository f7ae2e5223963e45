#include "main/download/ui/ImportRun.h"

#include <QEventLoop>
#include <QObject>

#include "framework/Worker.h"
#include "main/download/FileTransferer.h"
#include "main/download/ui/DownloadPrompts.h"

bool RunImport(QWidget* owner, const std::vector<std::string>& files, bool move)
{
    // The window answers while the run goes on, so its import command can come again: the one
    // transfer engine serves one run at a time.
    static bool running = false;
    if (running) return false;
    running = true;

    CFileTransferer& engine = GetFileTransferer();
    ITransferPrompts* const previous = engine.GetPrompts();
    CDownloadPrompts prompts(owner);
    engine.SetPrompts(&prompts);
    engine.ApplySettings();

    bool imported = false;
    bool ended = false;
    QEventLoop loop;
    QObject receiver;
    {
        CWorker worker;
        worker.Schedule(
            &receiver,
            [&](CWorker::CJobContext& context) {
                prompts.SetJob(&context);
                bool done = false;
                try {
                    done = engine.ImportFolder(files, move);
                } catch (...) {
                    // A run that broke off imported what it had copied by then.
                }
                prompts.SetJob(nullptr);
                context.Post([&, done] {
                    imported = done;
                    ended = true;
                    loop.quit();
                });
            },
            [&](int position, int range) { prompts.ShowProgress(position, range); });
        if (!ended) loop.exec();
        // Should the loop end early (the program quits), the job ends here: its questions are
        // answered as cancelled, and the worker's end joins it.
    }
    engine.SetPrompts(previous);
    running = false;
    return imported;
}
