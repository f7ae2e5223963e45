#include "main/catalogue/ui/CatalogueMessageBoxes.h"

#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <cstdio>
#include <exception>

#include "framework/Worker.h"
#include "main/catalogue/CatalogueAccess.h"
#include "main/core/ui/MessageBox.h"
#include "main/catalogue/ui/DatabaseConvertDlg.h"
#include "main/core/ui/ProgressDlg.h"
#include "main/core/ui/StatusDlg.h"
#include "resources/TextIds.h"

void CCatalogueMessageBoxes::Tell(QObject* owner, const std::string& text)
{
    (void)ShowMessageText(qobject_cast<QWidget*>(owner), text, MB_ICONEXCLAMATION, MB_OK);
}

bool CCatalogueMessageBoxes::AskDeleteCatalogue(QObject* owner)
{
    return ShowMessage(qobject_cast<QWidget*>(owner), IDS_CATALOGUE_RESET_ASK, MB_ICONQUESTION,
                       MB_YESNO | MB_DEFBUTTON2, IDS_CATALOGUE_RESET_ASK) == IDYES;
}

bool CCatalogueMessageBoxes::AskStopCaching(QObject* owner)
{
    return ShowMessage(qobject_cast<QWidget*>(owner), IDS_CATALOGUE_STOP_CACHING_ASK,
                       MB_ICONQUESTION, MB_YESNO, IDS_CATALOGUE_STOP_CACHING_ASK, true) == IDYES;
}

bool CCatalogueMessageBoxes::RunImport(QObject* owner, const Import& import)
{
    CProgressDlg dialog(qobject_cast<QWidget*>(owner));
    dialog.SetTextId(IDS_CATALOGUE_CONVERTING);

    // The job's posts, calls and progress come to this object on the UI thread.
    QObject receiver;
    QEventLoop loop;
    bool converted = false;
    int range = -1;
    // Declared after what the job uses, so that it is destroyed (the job cancelled and joined)
    // first, whatever way this function is left.
    CWorker worker;
    worker.Schedule(
        &receiver,
        [&import, &dialog, &converted, &loop](CWorker::CJobContext& context) {
            int total = 0;
            CCatalogueImportHooks hooks;
            hooks.begin = [&](int n) {
                total = n;
                context.ReportProgress(0, n);
            };
            // The dialog's flag is atomic; the dialog outlives the job.
            hooks.step = [&](int done) {
                context.ReportProgress(done, total);
                return context.IsCancelled() || dialog.IsCancelled();
            };
            hooks.confirmStop = [&] {
                bool stop = true;
                // The question is the dialog's; a call that cannot run (the job cancelled)
                // counts as Yes.
                const bool asked = context.Call([&] {
                    stop = ShowMessage(dialog.GetWindow(), IDS_CATALOGUE_STOP_CONVERTING,
                                       MB_ICONEXCLAMATION, MB_YESNO) == IDYES;
                    if (!stop) dialog.ResetCancel();
                });
                return !asked || stop;
            };
            // The wait below ends only with this post: an import that fails still sends it.
            bool result = false;
            try {
                result = import(hooks);
            } catch (const std::exception& error) {
                std::fprintf(stderr, "lumbra: the catalogue import failed: %s\n", error.what());
            } catch (...) {
                std::fprintf(stderr, "lumbra: the catalogue import failed\n");
            }
            context.Post([&converted, &loop, result] {
                converted = result;
                loop.quit();
            });
        },
        [&dialog, &range](int position, int total) {
            // The window shows once the import knows how many entries it converts.
            if (range < 0) dialog.ShowWindow();
            if (total != range) dialog.SetRange(range = total);
            dialog.SetPos(position);
        });
    // A modal wait with the progress window answering, as a dialog's own loop does; it ends with
    // the job's last post.
    loop.exec();
    dialog.Close();
    return converted;
}

MigrateChoice CCatalogueMessageBoxes::AskUpgradeChoice(QObject* owner)
{
    CDatabaseConvertDlg dialog(qobject_cast<QWidget*>(owner));
    (void)dialog.exec();
    return dialog.Choice();
}

void CCatalogueMessageBoxes::RunUpgrade(QObject* owner, const Upgrade& upgrade)
{
    CStatusDlg status(qobject_cast<QWidget*>(owner));
    status.SetTextId(IDS_CATALOGUE_CONVERTING);
    status.OfferCancel();
    status.ShowWindow();
    if (QWidget* window = status.GetWindow()) {
        window->raise();
        window->activateWindow();
    }

    QObject receiver;
    QEventLoop loop;
    // Declared after what the job uses, so that it is destroyed (the job cancelled and joined)
    // first, whatever way this function is left.
    CWorker worker;
    worker.Schedule(&receiver, [&upgrade, &status, &loop](CWorker::CJobContext& context) {
        // The status window's flag is atomic; the window outlives the job.
        try {
            upgrade([&] { return context.IsCancelled() || status.IsCancelled(); });
        } catch (const std::exception& error) {
            std::fprintf(stderr, "lumbra: the catalogue upgrade failed: %s\n", error.what());
        } catch (...) {
            std::fprintf(stderr, "lumbra: the catalogue upgrade failed\n");
        }
        // The wait below ends only with this post.
        context.Post([&loop] { loop.quit(); });
    });
    // A modal wait with the status window answering, as a dialog's own loop does.
    loop.exec();
    status.Close();
}

void InstallCatalogueMessageBoxes()
{
    static CCatalogueMessageBoxes messages;
    (void)SetCatalogueMessages(&messages);
}
