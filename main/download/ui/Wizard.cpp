/*
 * Assembles the wizard from its six pages, tells pages when they are shown, and carries out the
 * choices on Finish. Each page change arrives in OnPageChanged, which passes it to the pages that
 * have work to do on activation. Pages reach each other and the launch calls through the wizard.
 * Settings are written only in accept, which runs the pages' finish steps and then has the
 * transfer engine reload; cancelling skips all of that.
 */
#include "main/download/ui/Wizard.h"

#include <QAbstractButton>
#include <QFont>
#include <QPixmap>
#include <iterator>
#include <string>

#include "framework/ResourceUi.h"
#include "main/core/CameraLaunch.h"
#include "main/download/FileTransferer.h"
#include "main/download/ui/WizAutoDetectPage.h"
#include "main/download/ui/WizCameraPage.h"
#include "main/download/ui/WizFinishPage.h"
#include "main/download/ui/WizMaskPage.h"
#include "main/download/ui/WizRenamePage.h"
#include "main/download/ui/WizWelcomePage.h"
#include "resources/TextIds.h"

CameraLaunchCalls CameraLaunchCalls::Desktop()
{
    // Every member needs a function here, since calling an empty std::function throws.
    CameraLaunchCalls calls;
    calls.isKindSupported = [](int kind) { return IsDeviceKindSupported(kind); };
    calls.isRegistered = [](int kind) { return IsCameraLaunchRegistered(kind); };
    calls.registerLaunch = [](int kind) { RegisterCameraLaunch(kind); };
    calls.unregisterLaunch = [] { UnregisterCameraLaunch(); };
    calls.setRunAtStartup = [] { SetRunAtStartup(); };
    calls.removeRunAtStartup = [] { RemoveRunAtStartup(); };
    return calls;
}

// Members are initialised in their declared order, so m_launch is set up only after all the pages:
// a page's constructor may store the wizard pointer but must not use Launch().
CWizard::CWizard(const QString& caption, QWidget* parent, int firstPage)
    : QWizard(parent),
      m_welcomePage(new CWizWelcomePage),
      m_cameraPage(new CWizCameraPage(this)),
      m_autoDetectPage(new CWizAutoDetectPage(this)),
      m_maskPage(new CWizMaskPage(this)),
      m_renamePage(new CWizRenamePage(this)),
      m_finishPage(new CWizFinishPage)
{
    setWindowTitle(caption);
    setWizardStyle(QWizard::ModernStyle);
    setOption(QWizard::NoBackButtonOnStartPage, true);
    setOption(QWizard::NoCancelButtonOnLastPage, false);
    // The title pages show the tall picture at their side and no heading; the pages between
    // them carry the small picture in their heading.
    const QPixmap watermark = ResBitmap(IDB_WIZ_WATERMARK);
    m_welcomePage->setPixmap(QWizard::WatermarkPixmap, watermark);
    m_finishPage->setPixmap(QWizard::WatermarkPixmap, watermark);
    setPixmap(QWizard::LogoPixmap, ResBitmap(IDB_WIZ_HEADER));
    // setPage makes each page a child of the wizard, which deletes it in the end.
    setPage(IDD_WIZ_WELCOME, m_welcomePage);
    setPage(IDD_WIZ_CAMERA, m_cameraPage);
    setPage(IDD_WIZ_AUTO_DETECT, m_autoDetectPage);
    setPage(IDD_WIZ_MASK, m_maskPage);
    setPage(IDD_WIZ_RENAME, m_renamePage);
    setPage(IDD_WIZ_FINISH, m_finishPage);
    // Serves only to turn firstPage into a page id: 2 gives the auto-detect page, while -1 or 6
    // falls back to the welcome page. The ids do not rise in this order (auto-detect is 2060, mask
    // 2032), so QWizard's default of going to the next higher id would not follow it; a page names
    // its successor in nextId.
    constexpr int kPageOrder[] = {IDD_WIZ_WELCOME, IDD_WIZ_CAMERA, IDD_WIZ_AUTO_DETECT,
                                  IDD_WIZ_MASK,    IDD_WIZ_RENAME, IDD_WIZ_FINISH};
    const int first = firstPage >= 0 && firstPage < static_cast<int>(std::size(kPageOrder))
                          ? kPageOrder[firstPage]
                          : IDD_WIZ_WELCOME;
    setStartId(first);

    // The buttons carry the ids of a wizard's buttons, so tests and tools find them.
    SetControlId(button(QWizard::BackButton), ID_WIZBACK);
    SetControlId(button(QWizard::NextButton), ID_WIZNEXT);
    SetControlId(button(QWizard::FinishButton), ID_WIZFINISH);
    SetControlId(button(QWizard::CancelButton), 2);
    // Connected before the wizard is first shown, so the start page gets its activation too.
    connect(this, &QWizard::currentIdChanged, this, &CWizard::OnPageChanged);
    setMinimumSize(640, 420);
}

CWizard::~CWizard() = default;

void CWizard::OnPageChanged(int id)
{
    // The signal also comes when the user goes back, so OnSetActive can run more than once for a
    // page.
    switch (id) {
        case IDD_WIZ_CAMERA:
            m_cameraPage->OnSetActive();
            break;
        case IDD_WIZ_AUTO_DETECT:
            m_autoDetectPage->OnSetActive();
            break;
        case IDD_WIZ_RENAME:
            m_renamePage->OnSetActive();
            break;
        default:
            break;
    }
}

void CWizard::accept()
{
    // These steps run even for pages the user never saw, for instance when the wizard started at a
    // later one; such a page acts on its initial choice.
    m_cameraPage->FinishCameraType();
    m_autoDetectPage->FinishStartup();
    m_maskPage->FinishLayout();
    m_renamePage->FinishRenaming();
    m_cameraPage->FinishReport();
    // The reload would also take the stored download source in place of the card that the
    // download window was opened for (the wizard runs as that window opens): keep it.
    CFileTransferer& engine = GetFileTransferer();
    // A copy, so that the reload below cannot change it.
    const std::string source = engine.GetSource();
    // Has to follow the finish steps, or the engine would load the settings from before them.
    engine.ApplySettings();
    if (!source.empty()) engine.SetSource(source);
    // Closes the dialog with Accepted, which ends exec in RunWizard.
    QWizard::accept();
}

bool RunWizard(QWidget* parent)
{
    CWizard wizard(ResText(IDS_PRODUCT_NAME), parent);
    // By the time exec returns Accepted, the settings are written and the engine has reloaded
    // them.
    return wizard.exec() == QDialog::Accepted;
}
