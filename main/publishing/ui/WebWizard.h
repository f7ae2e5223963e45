// The web gallery wizard: a tabbed sheet of eight pages that all edit one gallery settings
// record, with its own button row (the layout menu, Back, Next, Close), layout files (".wgl")
// kept and reopened, the last layout remembered, and a last page that generates the gallery,
// opens its start page and uploads it. F9 generates from any page.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "main/core/ui/PropertySheet.h"
#include "main/publishing/WebGallerySettings.h"
#include "main/publishing/ui/WebGalleryRun.h"

class CDialogHeader;
class CWebWizard;
class QPushButton;

// The sheet's own buttons and its layout menu's commands.
inline constexpr int IDC_WEBWIZ_LAYOUT = 1132;
inline constexpr int IDC_WEBWIZ_BACK = 1356;
inline constexpr int IDC_WEBWIZ_NEXT = 1352;
inline constexpr int IDC_WEBWIZ_CLOSE = 1355;
inline constexpr int ID_WEBWIZ_LAYOUT_NEW = 57600;
inline constexpr int ID_WEBWIZ_LAYOUT_OPEN = 57601;
inline constexpr int ID_WEBWIZ_LAYOUT_SAVE_AS = 57603;

// The Generate page's controls.
inline constexpr int IDD_WEBWIZ_GENERATE = 2059;
inline constexpr int IDC_WEBWIZ_REGEN_PAGES = 1570;
inline constexpr int IDC_WEBWIZ_REGEN_THUMBS = 1484;
inline constexpr int IDC_WEBWIZ_REGEN_PICTURES = 1485;
inline constexpr int IDC_WEBWIZ_OPEN_START = 1486;
inline constexpr int IDC_WEBWIZ_SAVE_LAYOUT = 1503;
inline constexpr int IDC_WEBWIZ_UPLOAD = 1748;
inline constexpr int IDC_WEBWIZ_GENERATE = 1487;

// A page of the wizard: it edits the sheet's record through a pointer and never owns it. It
// writes its controls into the record when the user leaves it (a failed check keeps it) and
// reads the record again whenever it is shown.
class CWebWizPage : public CPropertyPage
{
    Q_OBJECT
public:
    CWebWizPage(uint32_t templateId, uint32_t descriptionId, WebGallerySettings* settings);

    uint32_t DescriptionId() const { return m_descriptionId; }
    // The page becomes the shown one: it shows the record again.
    virtual void OnSetActive();
    // The page is left: false keeps it shown.
    virtual bool OnKillActive() { return UpdateData(true); }

protected:
    // Enables the controls that the record's choices make meaningful; every exchange ends with
    // it.
    virtual void UpdateControls() {}
    // A choice that changes what else is meaningful: the page's values into the record, then
    // the enabled controls again.
    void Recheck()
    {
        (void)UpdateData(true);
        UpdateControls();
    }

    WebGallerySettings* m_settings;

private:
    uint32_t m_descriptionId;
};

// The last page: what a generation makes and what follows it. Its check boxes live as long as
// the page; they are kept neither in the settings nor in layouts.
class CWebWizGeneratePage : public CWebWizPage
{
    Q_OBJECT
public:
    CWebWizGeneratePage(WebGallerySettings* settings, CWebWizard* sheet);

    bool regeneratePages = true;
    bool regenerateThumbnails = true;
    bool regeneratePictures = true;
    bool openStartPage = true;
    bool saveLayout = true;
    bool uploadAfterwards = false;

    // One generation of the sheet's pictures: the layout saved first when asked to, the old
    // files removed when the settings say so, the gallery generated behind its progress window,
    // the start page opened after a success and the gallery uploaded when asked to.
    void Generate(bool pages, bool thumbnails, bool pictures);
    // The Generate button: the page's check boxes decide.
    void OnGenerate();

    void OnSetActive() override;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;

private:
    CWebWizard* m_sheet;
};

class CWebWizard : public CPropertySheet
{
    Q_OBJECT
public:
    // The record starts at its defaults; the caption is text 5231.
    explicit CWebWizard(QWidget* parent);
    ~CWebWizard() override;

    // The pictures, in order, filled by the opener before the sheet runs.
    std::vector<std::string> files;
    // How a generated start page is opened and how a gallery is uploaded: the HTML browser and
    // the FTP account unless a test puts others.
    std::function<void(const std::string& page, QWidget* owner)> openPage;
    GalleryFolderUpload upload;

    WebGallerySettings& Settings() { return m_settings; }
    CWebWizGeneratePage* GeneratePage() const { return m_generate; }
    CDialogHeader* Header() const { return m_header; }

    // Called by each page when it is shown: Back and Next follow the page's place, and the
    // header describes the page.
    void OnPageActivated(uint32_t descriptionId);
    // Caption "<caption> - <layout file name>"; the layout path is remembered for the next run.
    void UpdateCaption();

    // The layout menu's commands.
    void NewLayout();
    void OpenLayout();
    void SaveLayoutAs();
    // Pops the layout menu up beside its button and runs the command chosen.
    void ShowLayoutMenu();

    // The F9 keys: Shift regenerates everything, Ctrl the pages only, F9 alone does what the
    // Generate page's check boxes say.
    void GenerateFromKey(Qt::KeyboardModifiers modifiers);

    // The start page of the last successful generation in this process; empty before one.
    static const std::string& LastStartPage();
    static void SetLastStartPage(const std::string& page);

protected:
    bool OnInitDialog() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnTabChanged(int index);
    CWebWizPage* PageAt(int index) const;

    WebGallerySettings m_settings;
    CWebWizGeneratePage* m_generate = nullptr;
    CDialogHeader* m_header = nullptr;
    QPushButton* m_layout = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_close = nullptr;
    QString m_baseCaption;
    int m_active = 0;
    bool m_switching = false;
};

// The layout and HTML filters of the wizard's file dialogs, built anew with each wizard.
const std::string& WebWizLayoutFilter();
const std::string& WebWizHtmlFilter();

// The wizard's open and save dialogs: a filter string of ImageFileDialog.h, the extension a
// name without one gets (empty: none), and the file proposed. True with path set on OK.
bool AskWebWizFile(QWidget* owner, bool save, const std::string& filter,
                   const std::string& defaultExtension, const std::string& proposed,
                   std::string& path);

// Shows the wizard modally for the pictures; a non-empty galleryName becomes the title and
// the last folder of the output folder.
void RunWebWizard(QWidget* owner, const std::vector<std::string>& files,
                  const std::string& galleryName);
