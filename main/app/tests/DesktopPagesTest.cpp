// The wallpaper and desktop integration pages: every wallpaper setting from the hive to its
// control and back, the values the page refuses, the registrations the integration page writes
// on OK, and the start-at-log-on questions reading the boxes of the open sheet.
#include "main/app/DesktopPages.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/DialogHelpers.h"
#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/core/CameraLaunch.h"
#include "main/core/FileAssociations.h"
#include "main/core/ui/FilenameEdit.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/PrefsSheet.h"
#include "main/core/ui/RunAtStartup.h"
#include "main/core/ui/tests/PageTestSupport.h"
#include "platform/Elevation.h"
#include "platform/Registry.h"
#include "platform/ShellIntegration.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ModalDialogDriver.h"
#include "testsupport/TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

using pagetest::Control;

using platform::RegKey;
using platform::RegRoot;

bool Checked(const QWidget* page, int id) { return Control<QCheckBox>(page, id)->isChecked(); }

// Clicks a box so that it ends up in that state, as the user does.
void ClickTo(const QWidget* page, int id, bool checked)
{
    QCheckBox* box = Control<QCheckBox>(page, id);
    if (box->isChecked() != checked) box->click();
}

class DesktopPagesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(m_app));
        ClumMessageBox::ForgetAllAnswers();
        OverrideMachineWideRights(false);
        RemoveRunAtStartup();
        ASSERT_TRUE(UnregisterFolderVerb());
        for (const std::string& extension : GetAssociationExtensions())
            RestoreFileAssociation(extension);
        ::unlink(platform::UserMimeAppsPath().c_str());
        SetExchangeWarningHandler(
            [this](QWidget*, const std::string& text) { m_warnings.push_back(text); });
        m_folder = testsupport::PrivateHome() + "/wallpapers/";
        fs::create_directories(m_folder);
    }
    void TearDown() override
    {
        SetExchangeWarningHandler({});
        ClearPreferencePages();
        RemoveRunAtStartup();
        (void)UnregisterFolderVerb();
        OverrideMachineWideRights(std::nullopt);
        ClumMessageBox::ForgetAllAnswers();
    }

    // Answers every message box with the button and notes its text.
    ScopedMessageBoxResponder Answer(int button)
    {
        return ScopedMessageBoxResponder([this, button](const MessageBoxRequest& request) {
            m_messages.push_back(request.text);
            return MessageBoxResponse{button, false};
        });
    }

    // Counts the notices the integration page sends the desktop.
    ScopedShellPageSystem CountNotices()
    {
        ShellPageSystem system;
        system.notifyAssociationsChanged = [this] { ++m_notices; };
        return ScopedShellPageSystem(std::move(system));
    }

    // The sheet with the camera page's box, the wallpaper page and the integration page.
    static void RegisterPages()
    {
        RegisterPreferencePage(PrefsPage::Camera, IDS_PREFS_CAMERA_PAGE, [] {
            auto page = std::make_unique<CameraStandIn>();
            return std::unique_ptr<CSAPrefsSubDlg>(std::move(page));
        });
        RegisterPreferencePage(PrefsPage::Wallpaper, IDS_PREFS_WALLPAPER_PAGE,
                               [] { return std::make_unique<CWallpaperPage>(); });
        RegisterPreferencePage(
            PrefsPage::ShellIntegration, IDS_PREFS_SHELL_PAGE,
            [] { return std::make_unique<CShellIntegrationPage>(); }, 5);
    }

    // The camera page belongs to the download subsystem; this page has its box 1572.
    class CameraStandIn : public CSAPrefsSubDlg
    {
    public:
        CameraStandIn()
        {
            auto* box = new QCheckBox(QStringLiteral("Watch for cards"), this);
            SetControlId(box, 1572);
        }
        void OnOK() override {}
    };

    testsupport::EnglishTexts m_english;
    CqvApp m_app;
    std::vector<std::string> m_warnings;
    std::vector<std::string> m_messages;
    int m_notices = 0;
    std::string m_folder;
};

// Every bound wallpaper control: the default it shows on an empty hive, the value the user
// puts in, and what OK stores and a new page shows again.
TEST_F(DesktopPagesTest, WallpaperSettingsRoundTrip)
{
    enum Kind
    {
        Check,
        Edit,
        Path
    };
    struct Case
    {
        const char* key;
        int control;
        Kind kind;
        std::string shownByDefault;
        std::string entered;
    };
    const std::vector<Case> cases = {
        {"Rotate", CWallpaperPage::IDC_ROTATE, Check, "0", "1"},
        {"Hour", CWallpaperPage::IDC_HOUR, Edit, "0", "7200"},
        {"Minute", CWallpaperPage::IDC_MINUTE, Edit, "10", "60"},
        {"Second", CWallpaperPage::IDC_SECOND, Edit, "0", "60"},
        {"Directory", CWallpaperPage::IDC_DIRECTORY, Path, "", m_folder},
        {"Recursive", CWallpaperPage::IDC_RECURSIVE, Check, "1", "0"},
        {"Enlarge", CWallpaperPage::IDC_ENLARGE, Check, "0", "1"},
        {"Stretch", CWallpaperPage::IDC_STRETCH, Check, "1", "0"},
    };
    const auto shown = [](const QWidget* page, const Case& c) -> std::string {
        switch (c.kind) {
            case Check:
                return Checked(page, c.control) ? "1" : "0";
            case Edit:
                return Control<QLineEdit>(page, c.control)->text().toStdString();
            case Path:
                return Control<CFilenameEdit>(page, c.control)->GetPath();
        }
        return {};
    };
    const auto stored = [this](const Case& c) -> std::string {
        if (c.kind == Path) return m_app.GetProfileStdString("Wallpapering", c.key, "(missing)");
        return std::to_string(m_app.GetProfileInt("Wallpapering", c.key, 99));
    };

    auto responder = Answer(IDNO);
    {
        CWallpaperPage page;
        for (const Case& c : cases) {
            EXPECT_EQ(shown(&page, c), c.shownByDefault) << c.key;
            switch (c.kind) {
                case Check:
                    ClickTo(&page, c.control, c.entered == "1");
                    break;
                case Edit:
                    Control<QLineEdit>(&page, c.control)
                        ->setText(QString::fromStdString(c.entered));
                    break;
                case Path:
                    Control<CFilenameEdit>(&page, c.control)->SetPath(c.entered);
                    break;
            }
        }
        ASSERT_TRUE(page.Validate());
        page.OnOK();
    }
    EXPECT_TRUE(m_warnings.empty());
    CWallpaperPage again;
    for (const Case& c : cases) {
        EXPECT_EQ(stored(c), c.entered) << c.key;
        EXPECT_EQ(shown(&again, c), c.entered) << c.key;
    }
    // Rotation on enables its fields; the size boxes are always enabled.
    EXPECT_TRUE(Control<QLineEdit>(&again, CWallpaperPage::IDC_HOUR)->isEnabled());
    ClickTo(&again, CWallpaperPage::IDC_ROTATE, false);
    for (int id :
         {CWallpaperPage::IDC_HOUR, CWallpaperPage::IDC_MINUTE, CWallpaperPage::IDC_SECOND,
          CWallpaperPage::IDC_DIRECTORY, CWallpaperPage::IDC_RECURSIVE, CWallpaperPage::IDC_BROWSE})
        EXPECT_FALSE(FindControl(&again, id)->isEnabled()) << id;
    EXPECT_TRUE(FindControl(&again, CWallpaperPage::IDC_ENLARGE)->isEnabled());
    EXPECT_TRUE(FindControl(&again, CWallpaperPage::IDC_STRETCH)->isEnabled());
}

// Values outside the ranges are refused with the range message; a rotation that could not run
// (period 0, no folder) is refused with a message of the page; a refused page writes nothing.
TEST_F(DesktopPagesTest, WallpaperRefusesWhatTheSettingsCannotHold)
{
    const struct
    {
        const char* hour;
        const char* minute;
        const char* second;
        bool rotate;
        const char* folder;  // "": none; "ok": an existing folder
        bool accepted;
        uint32_t message;  // the page's own message, 0 for the range message or none
    } cases[] = {
        {"7201", "0", "0", false, "", false, 0},
        {"7200", "0", "0", false, "", true, 0},
        {"0", "60", "0", false, "", true, 0},
        {"0", "61", "0", false, "", false, 0},
        {"0", "0", "60", false, "", true, 0},
        {"0", "0", "-1", false, "", false, 0},
        {"0", "0", "0", false, "", true, 0},
        {"0", "0", "0", true, "ok", false, IDS_WALLPAPER_NO_PERIOD},
        {"0", "0", "1", true, "", false, IDS_WALLPAPER_FOLDER_NOT_CHOSEN},
        {"0", "0", "1", true, "/no/such/folder/", false, IDS_WALLPAPER_NO_FOLDER},
        {"0", "0", "1", true, "ok", true, 0},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(m_app));
        m_warnings.clear();
        m_messages.clear();
        auto responder = Answer(IDNO);
        CWallpaperPage page;
        ClickTo(&page, CWallpaperPage::IDC_ROTATE, c.rotate);
        Control<QLineEdit>(&page, CWallpaperPage::IDC_HOUR)->setText(c.hour);
        Control<QLineEdit>(&page, CWallpaperPage::IDC_MINUTE)->setText(c.minute);
        Control<QLineEdit>(&page, CWallpaperPage::IDC_SECOND)->setText(c.second);
        Control<CFilenameEdit>(&page, CWallpaperPage::IDC_DIRECTORY)
            ->SetPath(std::string(c.folder) == "ok" ? m_folder : c.folder);
        m_messages.clear();
        const std::string what = std::string(c.hour) + ":" + c.minute + ":" + c.second;
        EXPECT_EQ(page.Validate(), c.accepted) << what;
        if (!c.accepted) {
            if (c.message) {
                ASSERT_EQ(m_messages.size(), 1u) << what;
                EXPECT_EQ(m_messages[0], LoadResString(c.message));
            } else {
                ASSERT_EQ(m_warnings.size(), 1u) << what;
                EXPECT_NE(m_warnings[0].find("between"), std::string::npos) << m_warnings[0];
            }
        }
        // Never saved half: a refused page leaves the hive as it was even when told OK.
        page.OnOK();
        EXPECT_EQ(m_app.GetProfileInt("Wallpapering", "Hour", 99),
                  c.accepted ? std::stoul(c.hour) : 99u)
            << what;
    }
}

// A stored folder that is missing now (its disk unplugged) does not hold the sheet while the
// user changes something else; chosen again on the page, it is refused.
TEST_F(DesktopPagesTest, AStoredWallpaperFolderMissingNowStillLetsThePageClose)
{
    m_app.WriteProfileBool("Wallpapering", "Rotate", true);
    m_app.WriteProfileStdString("Wallpapering", "Directory", "/no/such/disk/pictures/");
    auto responder = Answer(IDOK);
    {
        CWallpaperPage page;
        Control<QLineEdit>(&page, CWallpaperPage::IDC_MINUTE)->setText("20");
        EXPECT_TRUE(page.Validate());
        page.OnOK();
        EXPECT_EQ(m_app.GetProfileInt("Wallpapering", "Minute", 0), 20u);
    }
    m_messages.clear();
    CWallpaperPage page;
    Control<CFilenameEdit>(&page, CWallpaperPage::IDC_DIRECTORY)->SetPath("/no/such/other/");
    EXPECT_FALSE(page.Validate());
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], LoadResString(IDS_WALLPAPER_NO_FOLDER));
}

// OK without any change of the list still writes the folder verb and the start at log-on as
// the boxes say, and sends no association notice.
TEST_F(DesktopPagesTest, ShellPageOkWithoutChangesWritesTheTwoRegistrations)
{
    auto notices = CountNotices();
    ASSERT_TRUE(RegisterFolderVerb());
    SetRunAtStartup();
    {
        CShellIntegrationPage page;
        EXPECT_TRUE(Checked(&page, CShellIntegrationPage::IDC_FOLDER_VERB));
        EXPECT_TRUE(Checked(&page, CShellIntegrationPage::IDC_RUN_AT_STARTUP));
        auto* list = Control<QListWidget>(&page, CShellIntegrationPage::IDC_EXTENSIONS);
        ASSERT_EQ(list->count(), 19);
        EXPECT_EQ(list->item(0)->text(), ".jpg");
        EXPECT_EQ(list->item(18)->text(), ".x3f");
        EXPECT_TRUE(list->selectedItems().isEmpty());
        // Gone behind the page's back: OK writes them again.
        ::unlink(platform::FolderVerbEntryPath().c_str());
        ::unlink(platform::AutostartEntryPath().c_str());
        page.OnOK();
    }
    EXPECT_TRUE(IsFolderVerbRegistered());
    EXPECT_TRUE(platform::HasAutostartEntry());
    EXPECT_EQ(m_notices, 0);

    {
        CShellIntegrationPage page;
        ClickTo(&page, CShellIntegrationPage::IDC_FOLDER_VERB, false);
        auto responder = Answer(IDYES);
        ClickTo(&page, CShellIntegrationPage::IDC_RUN_AT_STARTUP, false);
        EXPECT_TRUE(m_messages.empty()) << "nothing needs the start at log-on";
        page.OnOK();
    }
    EXPECT_FALSE(IsFolderVerbRegistered());
    EXPECT_FALSE(IsRunAtStartup());
    EXPECT_FALSE(platform::HasAutostartEntry());
    EXPECT_EQ(m_notices, 0);
}

// A user without administrator rights learns on the page, where registrations are chosen,
// that they are the user's own; with the rights the page says nothing of it.
TEST_F(DesktopPagesTest, ShellPageTellsAUserWithoutRightsThatTheRegistrationsAreTheirOwn)
{
    // The rights as the platform reports them, not the fixture's stand-in.
    OverrideMachineWideRights(std::nullopt);
    for (const bool elevated : {false, true}) {
        SCOPED_TRACE(elevated);
        platform::OverrideProcessElevation(elevated);
        CShellIntegrationPage page;
        auto* note =
            page.findChild<QLabel*>(QString::number(CShellIntegrationPage::IDC_FOR_YOU_NOTE));
        if (elevated) {
            EXPECT_EQ(note, nullptr);
        } else {
            ASSERT_NE(note, nullptr);
            EXPECT_EQ(note->text(), ResText(IDS_DESKTOP_REGISTRATIONS_FOR_YOU));
        }
    }
    platform::OverrideProcessElevation(std::nullopt);
    OverrideMachineWideRights(false);
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(DesktopPagesTest, UntickingTheTrayStartWhileRotatingAsksAndNoKeepsIt)
{
    SetRunAtStartup();
    m_app.WriteProfileInt("Wallpapering", "Rotate", 1);
    CShellIntegrationPage page;
    {
        auto responder = Answer(IDNO);
        ClickTo(&page, CShellIntegrationPage::IDC_RUN_AT_STARTUP, false);
    }
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], LoadResString(IDS_CONFIRM_STOP_RUN_AT_STARTUP));
    EXPECT_TRUE(Checked(&page, CShellIntegrationPage::IDC_RUN_AT_STARTUP));
    page.OnOK();
    EXPECT_TRUE(IsRunAtStartup());
}

// While the sheet is open the questions read the open pages' boxes, not the settings: the
// wallpaper page's rotation box ticked (not yet saved) makes unticking the tray start ask; a
// Yes to the tray-start question ticks the integration page's box so its OK keeps the start.
TEST_F(DesktopPagesTest, QuestionsReadTheOpenPages)
{
    RegisterPages();
    ModalDialogDriver driver({[&](QWidget* window) {
        auto* sheet = qobject_cast<CSAPrefsDialog*>(window);
        if (!sheet) return false;
        // The integration page is shown first (start code 5), with the start at log-on off.
        auto* shell =
            qobject_cast<CShellIntegrationPage*>(OpenPreferencePage(PrefsPage::ShellIntegration));
        EXPECT_NE(shell, nullptr);
        EXPECT_EQ(OpenPreferencePage(PrefsPage::Wallpaper), nullptr);
        {
            // Rotation ticked on the page: the question comes, Yes ticks the shell page's box.
            auto responder = Answer(IDYES);
            EXPECT_TRUE(sheet->SelectPage(PrefsPage::Wallpaper));
            const QWidget* wallpaper = OpenPreferencePage(PrefsPage::Wallpaper);
            ClickTo(wallpaper, CWallpaperPage::IDC_ROTATE, true);
            Control<CFilenameEdit>(wallpaper, CWallpaperPage::IDC_DIRECTORY)->SetPath(m_folder);
        }
        EXPECT_EQ(m_messages, std::vector<std::string>{LoadResString(IDS_ASK_RUN_AT_STARTUP)});
        EXPECT_TRUE(Checked(shell, CShellIntegrationPage::IDC_RUN_AT_STARTUP));
        EXPECT_TRUE(IsRunAtStartup());
        // The setting still says no rotation, the open page says yes: unticking asks.
        m_messages.clear();
        {
            auto responder = Answer(IDNO);
            EXPECT_TRUE(sheet->SelectPage(PrefsPage::ShellIntegration));
            ClickTo(shell, CShellIntegrationPage::IDC_RUN_AT_STARTUP, false);
        }
        EXPECT_EQ(m_messages,
                  std::vector<std::string>{LoadResString(IDS_CONFIRM_STOP_RUN_AT_STARTUP)});
        EXPECT_TRUE(Checked(shell, CShellIntegrationPage::IDC_RUN_AT_STARTUP));
        // The camera page's box counts the same way.
        EXPECT_TRUE(sheet->SelectPage(PrefsPage::Camera));
        ClickTo(OpenPreferencePage(PrefsPage::Wallpaper), CWallpaperPage::IDC_ROTATE, false);
        ClickTo(OpenPreferencePage(PrefsPage::Camera), 1572, true);
        m_messages.clear();
        {
            auto responder = Answer(IDNO);
            EXPECT_FALSE(ConfirmStopRunAtStartup(sheet));
        }
        EXPECT_EQ(m_messages.size(), 1u);
        ClickTo(OpenPreferencePage(PrefsPage::Camera), 1572, false);
        EXPECT_TRUE(ConfirmStopRunAtStartup(sheet));
        ClickTo(OpenPreferencePage(PrefsPage::Wallpaper), CWallpaperPage::IDC_ROTATE, true);
        Control<QPushButton>(sheet, IDOK)->click();
        return true;
    }});
    EXPECT_TRUE(RunPreferencesSheet(5, nullptr));
    EXPECT_EQ(driver.Done(), 1u);
    EXPECT_TRUE(IsRunAtStartup()) << "the page's OK kept the start at log-on";
    EXPECT_TRUE(m_app.GetProfileBool("Wallpapering", "Rotate", false));
    // With the sheet closed, the settings count again.
    m_app.WriteProfileInt("Wallpapering", "Rotate", 0);
    EXPECT_TRUE(ConfirmStopRunAtStartup(nullptr));
}

// Associations made and given back through the list and its two buttons.
TEST_F(DesktopPagesTest, AssociationsAppliedAndRestoredThroughTheList)
{
    auto notices = CountNotices();
    {
        CShellIntegrationPage page;
        auto* list = Control<QListWidget>(&page, CShellIntegrationPage::IDC_EXTENSIONS);
        Control<QPushButton>(&page, CShellIntegrationPage::IDC_SELECT_ALL)->click();
        EXPECT_EQ(list->selectedItems().size(), 19);
        // The user leaves ".gif" out.
        list->item(7)->setSelected(false);
        ASSERT_EQ(list->item(7)->text(), ".gif");
        page.OnOK();
    }
    EXPECT_EQ(m_notices, 1);
    for (const std::string& extension : GetAssociationExtensions())
        EXPECT_EQ(IsFileAssociated(extension), extension != ".gif") << extension;
    EXPECT_EQ(platform::UserDefaultHandler("image/png"), platform::kPictureHandlerEntry);

    {
        CShellIntegrationPage page;
        auto* list = Control<QListWidget>(&page, CShellIntegrationPage::IDC_EXTENSIONS);
        EXPECT_EQ(list->selectedItems().size(), 18);
        EXPECT_FALSE(list->item(7)->isSelected());
        Control<QPushButton>(&page, CShellIntegrationPage::IDC_SELECT_NONE)->click();
        EXPECT_TRUE(list->selectedItems().isEmpty());
        page.OnOK();
    }
    EXPECT_EQ(m_notices, 2);
    for (const std::string& extension : GetAssociationExtensions())
        EXPECT_FALSE(IsFileAssociated(extension)) << extension;
    EXPECT_EQ(platform::UserDefaultHandler("image/png"), "");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(platform::PictureHandlerEntryPath())));
}

// Every text the two pages show comes from their templates.
TEST_F(DesktopPagesTest, EveryControlHasItsText)
{
    CWallpaperPage wallpaper;
    CShellIntegrationPage shell;
    for (const QWidget* page :
         {static_cast<const QWidget*>(&wallpaper), static_cast<const QWidget*>(&shell)}) {
        for (const QAbstractButton* button : page->findChildren<QAbstractButton*>())
            EXPECT_FALSE(button->text().isEmpty() && button->toolTip().isEmpty())
                << ControlId(button);
        for (const QLabel* label : page->findChildren<QLabel*>())
            EXPECT_FALSE(label->text().isEmpty()) << ControlId(label);
    }
}

}  // namespace
