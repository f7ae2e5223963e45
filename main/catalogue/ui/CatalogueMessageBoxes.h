// The catalogue's messages as the program shows them: message boxes for its warnings and
// questions, and the old-archive import as a background job behind the progress window, whose
// Cancel asks whether to stop converting.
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
};

// Installs the message boxes as the catalogue's messages for the rest of the process (the
// program at start-up, and test programs that expect the catalogue's messages). Again: nothing.
void InstallCatalogueMessageBoxes();
