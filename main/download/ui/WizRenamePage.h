// The wizard's file name page: proposes how downloaded files are named (as they are, the
// camera's names in small or capital letters, by date and time, or with a running number) and
// writes the choice on Finish.
#pragma once

#include <QWizardPage>

class CWizard;
class QComboBox;
class QLabel;

// The renaming choices of the page, in the order of its list.
enum WizardRenaming : int
{
    RenamingKeepSettings = 0,
    RenamingLowerCase = 1,
    RenamingUpperCase = 2,
    RenamingDateAndTime = 3,
    RenamingCounter = 4
};

class CWizRenamePage : public QWizardPage
{
    Q_OBJECT
public:
    explicit CWizRenamePage(CWizard* wizard);

    int Renaming() const;
    // The page became current; the first time it proposes names for the camera found.
    void OnSetActive();
    int nextId() const override;

    // Finish step 4: the renaming settings of the chosen scheme.
    void FinishRenaming();

private:
    void ShowExplanation();

    CWizard* m_wizard;
    QLabel* m_intro;
    QComboBox* m_renaming;
    QLabel* m_explanation;
    bool m_initialised = false;
};
