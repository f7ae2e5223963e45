// The wizard's folder page: proposes where downloaded pictures go (the Pictures folder itself,
// a folder per day, a folder per day with a description, or the current settings) and writes
// the choice on Finish.
#pragma once

#include <QWizardPage>
#include <string>

class CWizard;
class QComboBox;
class QLabel;

// The folder layouts of the page, in the order of its list.
enum WizardFolderLayout : int
{
    LayoutPicturesFolder = 0,
    LayoutFolderPerDay = 1,
    LayoutFolderPerDayWithDescription = 2,
    LayoutKeepSettings = 3
};

class CWizMaskPage : public QWizardPage
{
    Q_OBJECT
public:
    explicit CWizMaskPage(CWizard* wizard);

    int Layout() const;
    int nextId() const override;

    // Finish step 3: the destination and the folder mask of the chosen layout.
    void FinishLayout();

private:
    void ShowExplanation();

    QComboBox* m_layout;
    QLabel* m_explanation;
};
