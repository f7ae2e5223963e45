// How the catalogue engine speaks to the user: its warnings, its questions and the progress of
// the old-archive import. The engine knows nothing of windows; the program installs the adapter
// that shows message boxes and the progress window at start-up. Until one is installed the
// engine stays silent: warnings go to stderr, every question is answered No and the import runs
// without progress and without a way to stop it.
#pragma once

#include <functional>
#include <string>

class QObject;
struct CCatalogueImportHooks;
enum class MigrateChoice;

class ICatalogueMessages
{
public:
    virtual ~ICatalogueMessages() = default;

    // Every owner is the window the message or the progress window belongs to (a widget), or
    // null; the engine knows it only as an object.

    // A warning with an OK button. UI thread.
    virtual void Tell(QObject* owner, const std::string& text) = 0;
    // The reset command's first question, whether to delete the catalogue; true for Yes. UI
    // thread.
    virtual bool AskDeleteCatalogue(QObject* owner) = 0;
    // The reset command's second question, whether to switch caching off; true for Yes. UI
    // thread.
    virtual bool AskStopCaching(QObject* owner) = 0;

    // The body of an old-archive import: converts, reporting through the hooks it is given;
    // true when the archive was converted completely. It may run on any thread.
    using Import = std::function<bool(const CCatalogueImportHooks& hooks)>;
    // Runs import (UI thread), showing its progress over owner and letting the user stop it;
    // returns what import returned.
    virtual bool RunImport(QObject* owner, const Import& import) = 0;

    // A catalogue of the first version is found: what the converted one keeps. UI thread.
    // Without an adapter: the offline entries, the question's initial answer.
    virtual MigrateChoice AskUpgradeChoice(QObject* owner);
    // The body of the upgrade: converts, polling cancelled (true once the user asked to stop).
    // It may run on any thread.
    using Upgrade = std::function<void(const std::function<bool()>& cancelled)>;
    // Runs upgrade (UI thread) while the status window shows over owner; the window's events go
    // on meanwhile. Without an adapter it runs on the calling thread.
    virtual void RunUpgrade(QObject* owner, const Upgrade& upgrade);

    // The background filling of the search table of a catalogue that an earlier version made:
    // done rows of total so far; done equals total at its end. UI thread. The search works
    // meanwhile, only slower, so nothing needs to be shown.
    virtual void SearchTableProgress(int done, int total)
    {
        (void)done;
        (void)total;
    }
};

// The installed adapter, or the silent default; never null.
[[nodiscard]] ICatalogueMessages& CatalogueMessages();
// Installs messages (null: the silent default again) and returns the one it replaces. The
// caller keeps messages alive while installed.
ICatalogueMessages* SetCatalogueMessages(ICatalogueMessages* messages);
