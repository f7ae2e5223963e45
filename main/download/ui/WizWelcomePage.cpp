#include "main/download/ui/WizWelcomePage.h"

#include <QLabel>
#include <QVBoxLayout>

#include "framework/ResourceUi.h"
#include "main/download/ui/Wizard.h"

CWizWelcomePage::CWizWelcomePage(QWidget* parent) : QWizardPage(parent)
{
    auto* title = new QLabel(this);
    SetControlId(title, IDC_WIZ_TITLE);
    title->setFont(WizardTitleFont(font()));
    title->setWordWrap(true);
    auto* text = new QLabel(this);
    SetControlId(text, IDC_WIZ_INTRO);
    text->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addSpacing(12);
    layout->addWidget(text);
    layout->addStretch(1);
    ApplyDialogTexts(this, IDD_WIZ_WELCOME);
    // The page's caption belongs to the wizard, not to this page.
    setWindowTitle(QString());
}

int CWizWelcomePage::nextId() const { return IDD_WIZ_CAMERA; }
