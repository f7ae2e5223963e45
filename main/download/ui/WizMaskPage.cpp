#include "main/download/ui/WizMaskPage.h"

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

#include "framework/QvLocalization.h"
#include "framework/QvSerializer.h"
#include "framework/ResourceUi.h"
#include "main/core/FileHelpers.h"
#include "main/download/ui/Wizard.h"
#include "resources/TextIds.h"

namespace {

// The Pictures folder without its trailing separator, as the explanations show it.
std::string PicturesFolderShown()
{
    std::string folder = GetMyPicturesFolder();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

}  // namespace

CWizMaskPage::CWizMaskPage(CWizard* /*wizard*/)
{
    setTitle(ResText(IDS_WIZ_FOLDERS_TITLE));
    setSubTitle(ResText(IDS_WIZ_FOLDERS_SUBTITLE));

    auto* intro = new QLabel(this);
    SetControlId(intro, IDC_WIZ_INTRO);
    intro->setWordWrap(true);
    m_layout = new QComboBox(this);
    SetControlId(m_layout, IDC_WIZ_LAYOUT);
    for (uint32_t text :
         {IDS_WIZ_LAYOUT_CHOICE_FLAT, IDS_WIZ_LAYOUT_CHOICE_BY_DATE,
          IDS_WIZ_LAYOUT_CHOICE_BY_DATE_AND_DESCRIPTION, IDS_WIZ_LAYOUT_CHOICE_KEEP})
        m_layout->addItem(ResText(text));
    m_layout->setCurrentIndex(LayoutFolderPerDayWithDescription);
    m_explanation = new QLabel(this);
    SetControlId(m_explanation, IDC_WIZ_LAYOUT_TEXT);
    m_explanation->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(m_layout);
    layout->addSpacing(8);
    layout->addWidget(m_explanation);
    layout->addStretch(1);

    ApplyDialogTexts(this, IDD_WIZ_MASK);
    intro->setText(ResText(IDS_WIZ_FOLDERS_INTRO));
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
        default:
            text = LoadResString(IDS_WIZ_LAYOUT_KEEP);
            break;
    }
    m_explanation->setText(QString::fromStdString(text));
}

void CWizMaskPage::FinishLayout()
{
    const int layout = Layout();
    if (layout < LayoutPicturesFolder || layout >= LayoutKeepSettings) return;
    std::string destination;
    bool useMask = false;
    std::string mask;
    CqvSerializer settings;
    settings.BindString("Transfer", "Destination", &destination, "");
    settings.BindBool("Mask and Renaming", "Use Mask", &useMask, false);
    settings.BindString("Mask and Renaming", "Mask", &mask, "");
    settings.Load();
    const std::string pictures = GetMyPicturesFolder();
    switch (layout) {
        case LayoutPicturesFolder:
            destination = pictures;
            useMask = false;
            break;
        case LayoutFolderPerDay:
            useMask = true;
            mask = pictures + "%Y-%m-%d";
            break;
        case LayoutFolderPerDayWithDescription:
            useMask = true;
            mask = pictures + "[%Y-%m-%d] %P";
            break;
    }
    settings.Save();
}
