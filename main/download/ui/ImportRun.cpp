#include "main/download/ui/ImportRun.h"

#include <QEventLoop>
#include <QObject>

#include "framework/Worker.h"
#include "main/core/ui/MessageBox.h"
#include "main/download/FileTransferer.h"
#include "main/download/TransferEngineUse.h"
#include "main/download/ui/DownloadPrompts.h"
#include "resources/TextIds.h"

bool RunImport(QWidget* owner, const std::vector<std::string>& files, bool move)
{
    // The window answers while the run goes on, so its import command can come again, and the
    // download window can start a download: the one transfer engine serves one run at a time.
    const CTransferEngineHold hold(TransferEngineUser::Import);
    if (!hold.IsHeld()) {
        ::ShowMessage(owner,
                      TransferEngineHolder() == TransferEngineUser::Download
                          ? IDS_IMPORT_WHILE_DOWNLOADING
                          : IDS_IMPORT_WHILE_IMPORTING,
                      MB_ICONEXCLAMATION, MB_OK);
        return false;
    }

    CFileTransferer& engine = GetFileTransferer();
    ITransferPrompts* const previous = engine.GetPrompts();
    CDownloadPrompts prompts(owner);
    engine.SetPrompts(&prompts);
    engine.ApplySettings();
    // From here until the job has ended it owns the engine: what the window's thread asks of
    // it meanwhile changes nothing under the job.
    engine.BeginRun();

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
    engine.EndRun();
    engine.SetPrompts(previous);
    return imported;
}
