/*
 * Offers the folder layouts for downloaded pictures, explains the selected one and on Finish
 * writes it as a destination or a folder mask. The index in the list is the layout value
 * everywhere: ShowExplanation picks its text by it, and FinishLayout its settings.
 */
#include "main/download/ui/WizMaskPage.h"

#include <QComboBox>
#include <QLabel>

#include "framework/QvLocalization.h"
#include "framework/QvSerializer.h"
#include "framework/ResourceUi.h"
#include "main/core/FileHelpers.h"
#include "main/download/ui/WizPageLayout.h"
#include "main/download/ui/Wizard.h"
#include "resources/TextIds.h"
#include "main/download/DownloadOptions.h"

namespace {

// The Pictures folder without its trailing separator, as the explanations show it.
std::string PicturesFolderShown()
{
    // The loop below leaves at least one character, so "/" stays "/", while "/data/Pictures/"
    // becomes "/data/Pictures".
    std::string folder = GetMyPicturesFolder();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

}  // namespace

CWizMaskPage::CWizMaskPage(CWizard* /*wizard*/)
{
    // The texts must stand in the order of WizardFolderLayout, because Layout() returns the bare
    // index.
    const WizChoiceControls controls =
        BuildChoicePage(this, IDD_WIZ_MASK, IDS_WIZ_FOLDERS_TITLE, IDS_WIZ_FOLDERS_SUBTITLE,
                        IDS_WIZ_FOLDERS_INTRO, IDC_WIZ_LAYOUT,
                        {IDS_WIZ_LAYOUT_CHOICE_FLAT, IDS_WIZ_LAYOUT_CHOICE_BY_DATE,
                         IDS_WIZ_LAYOUT_CHOICE_BY_DATE_AND_DESCRIPTION, IDS_WIZ_LAYOUT_CHOICE_KEEP},
                        LayoutFolderPerDayWithDescription, IDC_WIZ_LAYOUT_TEXT);
    m_layout = controls.choices;
    m_explanation = controls.explanation;
    // Called once by hand, since the first selection was made before the signal is connected.
    ShowExplanation();
    connect(m_layout, &QComboBox::currentIndexChanged, this, &CWizMaskPage::ShowExplanation);
}

int CWizMaskPage::Layout() const { return m_layout->currentIndex(); }

int CWizMaskPage::nextId() const { return IDD_WIZ_RENAME; }

void CWizMaskPage::ShowExplanation()
{
    std::string text;
    switch (Layout()) {
        case LayoutPicturesFolder:
            text = LoadResString(IDS_WIZ_LAYOUT_FLAT);
            break;
        case LayoutFolderPerDay:
            text = FormatResString(IDS_WIZ_LAYOUT_BY_DATE, PicturesFolderShown());
            break;
        case LayoutFolderPerDayWithDescription:
            text = FormatResString(IDS_WIZ_LAYOUT_BY_DATE_AND_DESCRIPTION, PicturesFolderShown());
            break;
        // Also covers index -1, when nothing is selected.
        default:
            text = LoadResString(IDS_WIZ_LAYOUT_KEEP);
            break;
    }
    m_explanation->setText(QString::fromStdString(text));
}

void CWizMaskPage::FinishLayout()
{
    const int layout = Layout();
    // Keeping the settings, or having no selection (-1), writes nothing.
    if (layout < LayoutPicturesFolder || layout >= LayoutKeepSettings) return;
    std::string destination;
    bool useMask = false;
    std::string mask;
    CqvSerializer settings;
    Bind(settings, CameraOptions::kDestination, &destination);
    Bind(settings, RenamingOptions::kUseMask, &useMask);
    Bind(settings, RenamingOptions::kMask, &mask);
    // Loaded first because Save() writes all three values: a folder per day changes only the mask
    // and its switch, and the destination must go back as it was.
    settings.Load();
    const std::string pictures = GetMyPicturesFolder();
    switch (layout) {
        case LayoutPicturesFolder:
            destination = pictures;
            // The mask text is kept and only switched off.
            useMask = false;
            break;
        case LayoutFolderPerDay:
            useMask = true;
            // The pattern is appended directly, so the folder must end with its separator:
            // "/data/Pictures/" gives "/data/Pictures/%Y-%m-%d".
            mask = pictures + "%Y-%m-%d";
            break;
        case LayoutFolderPerDayWithDescription:
            useMask = true;
            mask = pictures + "[%Y-%m-%d] %P";
            break;
    }
    settings.Save();
}
