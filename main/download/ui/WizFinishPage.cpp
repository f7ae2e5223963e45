/*
 * Builds the wizard's closing page and marks it final; nextId() returns -1, so nothing follows.
 */
#include "main/download/ui/WizFinishPage.h"

#include "main/download/ui/WizPageLayout.h"
#include "main/download/ui/Wizard.h"

CWizFinishPage::CWizFinishPage(QWidget* parent) : QWizardPage(parent)
{
    BuildTitlePage(this, IDD_WIZ_FINISH);
    setFinalPage(true);
}

int CWizFinishPage::nextId() const { return -1; }
