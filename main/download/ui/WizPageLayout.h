// The layouts the camera wizard's pages share: the title pages (welcome, finish) with a large
// title and a text, the inner pages' heading with their introduction, and the choice pages
// (folders, names) with a list of choices and the explanation of the one chosen.
#pragma once

#include <cstdint>
#include <initializer_list>

class QComboBox;
class QLabel;
class QWizardPage;

// Lays out a title page: the title in the wizard's title font and the text below it, both
// from the dialog's texts; the caption stays the wizard's.
void BuildTitlePage(QWizardPage* page, int dialogId);

// Gives an inner page its heading and returns its introduction (IDC_WIZ_INTRO), still empty
// and not yet in a layout.
QLabel* AddPageIntro(QWizardPage* page, uint32_t title, uint32_t subtitle);

// The controls of a choice page.
struct WizChoiceControls
{
    QLabel* intro = nullptr;
    QComboBox* choices = nullptr;
    QLabel* explanation = nullptr;
};

// Lays out a choice page: its heading, the introduction, the list (control choicesId, one
// entry per text, initial chosen) and the explanation below it (control explanationId), with
// the dialog's texts applied and the introduction's text set.
WizChoiceControls BuildChoicePage(QWizardPage* page, int dialogId, uint32_t title,
                                  uint32_t subtitle, uint32_t intro, int choicesId,
                                  std::initializer_list<uint32_t> choices, int initial,
                                  int explanationId);
