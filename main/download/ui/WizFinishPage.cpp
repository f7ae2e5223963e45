#include "main/download/ui/WizFinishPage.h"

#include <QLabel>
#include <QVBoxLayout>

#include "framework/ResourceUi.h"
#include "main/download/ui/Wizard.h"

CWizFinishPage::CWizFinishPage(QWidget* parent) : QWizardPage(parent)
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
    ApplyDialogTexts(this, IDD_WIZ_FINISH);
    setWindowTitle(QString());
    setFinalPage(true);
}

int CWizFinishPage::nextId() const { return -1; }
