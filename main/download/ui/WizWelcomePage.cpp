/*
 * Opens the wizard with a title page in the shared layout and leads to the camera page.
 */
#include "main/download/ui/WizWelcomePage.h"

#include "main/download/ui/WizPageLayout.h"
#include "main/download/ui/Wizard.h"

CWizWelcomePage::CWizWelcomePage(QWidget* parent) : QWizardPage(parent)
{
    BuildTitlePage(this, IDD_WIZ_WELCOME);
}

int CWizWelcomePage::nextId() const { return IDD_WIZ_CAMERA; }
