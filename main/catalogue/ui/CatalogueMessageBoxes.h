// The catalogue's messages as the program shows them: message boxes for its warnings and
// questions, the old-archive import as a background job behind the progress window, whose
// Cancel asks whether to stop converting, and the upgrade of a first-version catalogue: its
// question, then the conversion as a background job behind the status window.
#pragma once

#include "main/catalogue/CatalogueMessages.h"

class CCatalogueMessageBoxes final : public ICatalogueMessages
{
public:
    void Tell(QObject* owner, const std::string& text) override;
    bool AskDeleteCatalogue(QObject* owner) override;
    bool AskStopCaching(QObject* owner) override;
    // Runs import as a job of a worker of its own while the progress window shows; the window's
    // events (its Cancel button included) go on meanwhile, the owner stays disabled.
    bool RunImport(QObject* owner, const Import& import) override;
    // The convert dialog over owner.
    MigrateChoice AskUpgradeChoice(QObject* owner) override;
    // Runs upgrade as a job of a worker of its own while the status window (with Cancel)
    // shows; the window's events go on meanwhile, the owner stays disabled.
    void RunUpgrade(QObject* owner, const Upgrade& upgrade) override;
};

// Installs the message boxes as the catalogue's messages for the rest of the process (the
// program at start-up, and test programs that expect the catalogue's messages). Again: nothing.
void InstallCatalogueMessageBoxes();
