/*
 * Builds the widgets and vertical layouts that several wizard pages have in common. The title and
 * choice builders create the controls and number them before ApplyDialogTexts runs, so that the
 * controls are there to receive the dialog's texts. A choice page gets its heading and
 * introduction through AddPageIntro and adds a list and an explanation below. No state is kept
 * here: the page owns its controls as their Qt parent, and callers must not delete the pointers
 * they get back.
 */
#include "main/download/ui/WizPageLayout.h"

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>
#include <QWizardPage>

#include "framework/ResourceUi.h"
#include "main/download/ui/Wizard.h"

namespace {

// The bold title font of the title pages: the system's face, 20 pixels high.
QFont WizardTitleFont(const QFont& base)
{
    QFont font(base);
    font.setBold(true);
    font.setPixelSize(20);
    return font;
}

}  // namespace

void BuildTitlePage(QWizardPage* page, int dialogId)
{
    auto* title = new QLabel(page);
    SetControlId(title, IDC_WIZ_TITLE);
    title->setFont(WizardTitleFont(page->font()));
    title->setWordWrap(true);
    auto* text = new QLabel(page);
    SetControlId(text, IDC_WIZ_INTRO);
    text->setWordWrap(true);

    // Constructing the layout with the page installs it there, and a widget takes only one, so the
    // caller must not set another.
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(title);
    layout->addSpacing(12);
    layout->addWidget(text);
    // The stretch takes up the spare height, which keeps the title and text together at the top.
    layout->addStretch(1);
    ApplyDialogTexts(page, dialogId);
    // The page's caption belongs to the wizard, not to this page.
    page->setWindowTitle(QString());
}

QLabel* AddPageIntro(QWizardPage* page, uint32_t title, uint32_t subtitle)
{
    page->setTitle(ResText(title));
    page->setSubTitle(ResText(subtitle));
    auto* intro = new QLabel(page);
    SetControlId(intro, IDC_WIZ_INTRO);
    intro->setWordWrap(true);
    return intro;
}

WizChoiceControls BuildChoicePage(QWizardPage* page, int dialogId, uint32_t title,
                                  uint32_t subtitle, uint32_t intro, int choicesId,
                                  std::initializer_list<uint32_t> choices, int initial,
                                  int explanationId)
{
    WizChoiceControls controls;
    controls.intro = AddPageIntro(page, title, subtitle);
    controls.choices = new QComboBox(page);
    SetControlId(controls.choices, choicesId);
    for (uint32_t text : choices) controls.choices->addItem(ResText(text));
    // A row number counted from 0 in the order of choices. Nothing is connected to the list yet,
    // so the caller has to fill in the explanation for this row itself.
    controls.choices->setCurrentIndex(initial);
    controls.explanation = new QLabel(page);
    SetControlId(controls.explanation, explanationId);
    controls.explanation->setWordWrap(true);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(controls.intro);
    layout->addWidget(controls.choices);
    layout->addSpacing(8);
    layout->addWidget(controls.explanation);
    layout->addStretch(1);

    ApplyDialogTexts(page, dialogId);
    // Set after the dialog's texts, so this text is the one that stays in the introduction.
    controls.intro->setText(ResText(intro));
    return controls;
}
