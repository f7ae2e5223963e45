/*
 * Routes each request for the message adapter to the one installed at that moment, or to a single
 * silent object while the installed pointer is null.
 */
#include "main/catalogue/CatalogueMessages.h"

#include <atomic>
#include <cstdio>

#include "main/catalogue/CatalogueAccess.h"
#include "main/catalogue/ThumbnailDatabase.h"

MigrateChoice ICatalogueMessages::AskUpgradeChoice(QObject*) { return MigrateChoice::OfflineRows; }

void ICatalogueMessages::RunUpgrade(QObject*, const Upgrade& upgrade)
{
    // The poll answers false every time, so an upgrade run this way ends only by finishing or by
    // throwing.
    upgrade([] { return false; });
}

namespace {

// What the engine does with nobody to show messages: tells stderr, answers No and imports
// without progress.
class CSilentCatalogueMessages final : public ICatalogueMessages
{
public:
    void Tell(QObject*, const std::string& text) override
    {
        std::fprintf(stderr, "lumbra: %s\n", text.c_str());
    }
    bool AskDeleteCatalogue(QObject*) override { return false; }
    bool AskStopCaching(QObject*) override { return false; }
    bool RunImport(QObject*, const Import& import) override
    {
        return import(CCatalogueImportHooks{});
    }
};

CSilentCatalogueMessages g_silent;
std::atomic<ICatalogueMessages*> g_installed{nullptr};

}  // namespace

ICatalogueMessages& CatalogueMessages()
{
    // Read once into a local: a second load after the test could return null if another thread
    // uninstalls the adapter in between.
    ICatalogueMessages* installed = g_installed.load();
    return installed ? *installed : g_silent;
}

ICatalogueMessages* SetCatalogueMessages(ICatalogueMessages* messages)
{
    // The swap is one atomic step, so the result is exactly the pointer replaced; nothing is
    // deleted, and passing it back, null included, restores the earlier state.
    return g_installed.exchange(messages);
}
