/*
 * Lets the user pick a naming scheme and turns it into renaming settings. The current row of the
 * list is the only record of the choice: ShowExplanation reads it to describe the scheme, and
 * FinishRenaming reads it to choose a mask. On the first activation the page may preselect the
 * running number, depending on what the camera page reports. Nothing is stored until the wizard
 * calls FinishRenaming.
 */
#include "main/download/ui/WizRenamePage.h"

#include <QComboBox>
#include <QLabel>
#include <string>

#include "framework/QvSerializer.h"
#include "framework/ResourceUi.h"
#include "main/download/ui/WizCameraPage.h"
#include "main/download/ui/WizPageLayout.h"
#include "main/download/ui/Wizard.h"
#include "resources/TextIds.h"
#include "main/download/DownloadOptions.h"

CWizRenamePage::CWizRenamePage(CWizard* wizard) : m_wizard(wizard)
{
    // The texts must stand in the order of WizardRenaming, because the row number is used directly
    // as its value: row 3, the date text, is RenamingDateAndTime.
    const WizChoiceControls controls = BuildChoicePage(
        this, IDD_WIZ_RENAME, IDS_WIZ_NAMES_TITLE, IDS_WIZ_NAMES_SUBTITLE, IDS_WIZ_NAMES_INTRO,
        IDC_WIZ_RENAMING,
        {IDS_WIZ_NAMES_CHOICE_KEEP, IDS_WIZ_NAMES_CHOICE_LOWER, IDS_WIZ_NAMES_CHOICE_UPPER,
         IDS_WIZ_NAMES_CHOICE_DATE, IDS_WIZ_NAMES_CHOICE_COUNTER},
        RenamingKeepSettings, IDC_WIZ_RENAMING_TEXT);
    m_intro = controls.intro;
    m_renaming = controls.choices;
    m_explanation = controls.explanation;
    // The initial row was set before the connection below exists, so its explanation has to be
    // shown by hand.
    ShowExplanation();
    connect(m_renaming, &QComboBox::currentIndexChanged, this, &CWizRenamePage::ShowExplanation);
}

int CWizRenamePage::Renaming() const { return m_renaming->currentIndex(); }

int CWizRenamePage::nextId() const { return IDD_WIZ_FINISH; }

void CWizRenamePage::OnSetActive()
{
    // The wizard calls this on every return to the page, too; proposing again would overwrite what
    // the user has chosen meanwhile.
    if (m_initialised) return;
    m_initialised = true;
    // This camera starts its numbers again on every card: a running number keeps names apart.
    const CWizCameraPage* camera = m_wizard->CameraPage();
    // Both parts must match, as case-sensitive substrings; any other camera keeps the current row
    // and introduction.
    if (camera->Make().find("FUJI") != std::string::npos &&
        camera->Model().find("S602") != std::string::npos) {
        m_intro->setText(ResText(IDS_WIZ_NAMES_INTRO_S602));
        m_renaming->setCurrentIndex(RenamingCounter);
    }
    ShowExplanation();
}

void CWizRenamePage::ShowExplanation()
{
    // Stands for row 0 and also for -1, which the list reports when nothing is selected.
    uint32_t text = IDS_WIZ_NAMES_KEEP;
    switch (Renaming()) {
        case RenamingLowerCase:
            text = IDS_WIZ_NAMES_LOWER;
            break;
        case RenamingUpperCase:
            text = IDS_WIZ_NAMES_UPPER;
            break;
        case RenamingDateAndTime:
            text = IDS_WIZ_NAMES_DATE;
            break;
        case RenamingCounter:
            text = IDS_WIZ_NAMES_COUNTER;
            break;
    }
    m_explanation->setText(ResText(text));
}

void CWizRenamePage::FinishRenaming()
{
    const int renaming = Renaming();
    // Keeping the settings, or having no row selected (-1), leaves before Load and Save, so the
    // stored options stay untouched.
    if (renaming <= RenamingKeepSettings || renaming > RenamingCounter) return;
    bool renameFiles = false;
    std::string renamingMask;
    bool autoRename = true;
    int32_t avoidDuplicates = 0;
    CqvSerializer settings;
    // The serializer holds pointers to these locals, which must therefore outlive Save.
    Bind(settings, RenamingOptions::kRenameFiles, &renameFiles);
    Bind(settings, RenamingOptions::kRenamingMask, &renamingMask);
    Bind(settings, RenamingOptions::kAutoRename, &autoRename);
    Bind(settings, RenamingOptions::kAvoidDuplicates, &avoidDuplicates);
    settings.Load();
    // Changes come after Load, which would otherwise replace them with the stored values. What is
    // not changed here, such as autoRename, goes back as it was loaded.
    renameFiles = true;
    switch (renaming) {
        case RenamingLowerCase:
            // Small letters for both parts: IMG_0001.JPG becomes img_0001.jpg.
            renamingMask = "%{name}.%{ext}";
            break;
        case RenamingUpperCase:
            renamingMask = "%{NAME}.%{EXT}";
            break;
        case RenamingDateAndTime:
            renamingMask = "%Y_%m_%d_%h_%u_%s.%e";
            break;
        case RenamingCounter:
            renamingMask = "DSCN%{num:4}.%{EXT}";
            // Only the running number changes this option; the other schemes keep the loaded
            // value.
            avoidDuplicates = 2;
            break;
    }
    settings.Save();
}
