/*
 * Checks the About box: how its version, labels and links look, how the version template is
 * filled, where the links lead, and that its modal run ends on OK. Two tests build a CAboutDlg
 * directly, one calls just its static formatter, and one goes through ShowAboutBox. The links are
 * followed through PATH: a recording xdg-open in a private folder writes down the address it was
 * given, and the test waits for that file. PATH belongs to the whole process, so the fixture keeps
 * its value before a test and puts it back afterwards.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "framework/HyperLink.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/app/AboutDlg.h"
#include "main/app/AppCommands.h"
#include "main/core/ui/CommandHelpers.h"
#include "main/core/ui/MessageBox.h"
#include "platform/Resources.h"
#include "resources/TextIds.h"
#include "testsupport/RecordingProgram.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/EnglishTexts.h"

namespace {

class AboutDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(platform::CurrentResources(), nullptr);
        // getenv gives null for an unset variable, and a std::string must not be built from null.
        m_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    }
    // Runs after a failed assertion too, so a test that stopped with its own PATH does not pass it
    // on to the next one.
    void TearDown() override { setenv("PATH", m_path.c_str(), 1); }

    // A folder put first in PATH holding an xdg-open that writes its arguments to output.
    static std::string InstallOpener(const std::string& name)
    {
        // Callers get the output file's path back and take its parent as the folder to put into
        // PATH.
        const std::string folder = testsupport::PrivateHome() + "/" + name;
        std::filesystem::create_directories(folder);
        const std::string output = folder + "/opened.txt";
        const std::string script = folder + "/xdg-open";
        testsupport::WriteRecordingProgram(script, output);
        return output;
    }
    // Polls every 10 ms, up to 6000 times, so for about a minute, and stops at the first read that
    // finds text. A file that does not exist yet reads as empty; after the last try the empty text
    // goes back and fails the caller's comparison.
    static std::string WaitForFile(const std::string& path)
    {
        std::string text;
        for (int i = 0; i < 6000 && text.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::ifstream in(path);
            text.assign(std::istreambuf_iterator<char>(in), {});
        }
        return text;
    }
    // Sends the events straight to the control, so its handlers have run by the time this returns.
    // The point is in the control's own coordinates, which must reach beyond 3 pixels each way.
    static void Click(QWidget* control)
    {
        const QPointF at(3, 3);
        QMouseEvent press(QEvent::MouseButtonPress, at, control->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        // On release the left button is the one that changed but is no longer held, hence NoButton
        // as the state.
        QMouseEvent release(QEvent::MouseButtonRelease, at, control->mapToGlobal(at),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(control, &press);
        QApplication::sendEvent(control, &release);
    }

    testsupport::EnglishTexts m_english;
    std::string m_path;
};

TEST_F(AboutDlgTest, VersionFillsTheTemplateWhereTheLabelStood)
{
    CAboutDlg dialog(nullptr);
    dialog.SetVersion(5, 2, 1);
    auto* version = FindControl<CqvHyperLink>(&dialog, IDC_ABOUT_VERSION);
    auto* label = FindControl<CqvHyperLink>(&dialog, IDC_ABOUT_LABEL);
    auto* placeHolder = FindControl<CqvHyperLink>(&dialog, IDC_ABOUT_PLACE_HOLDER);
    ASSERT_TRUE(version && label && placeHolder);
    // The three numbers in their place of the template's text, drawn where the label stood,
    // and the label where the place holder stood; each fitted to its own text.
    EXPECT_EQ(version->text(), "Version 5.2.1");
    EXPECT_EQ(version->geometry().topLeft(), CAboutDlg::TemplateLabelRect().topLeft());
    // A size of the text in the label's own font is the measure, so the check holds whatever font
    // the machine has.
    EXPECT_EQ(version->width(), QFontMetrics(version->font()).size(0, version->text()).width());
    EXPECT_EQ(label->geometry().topLeft(), CAboutDlg::TemplatePlaceHolderRect().topLeft());
    EXPECT_EQ(label->width(), QFontMetrics(label->font()).size(0, label->text()).width());
    EXPECT_FALSE(label->text().isEmpty());
    // The test does not show the dialog, so isVisible would be false for its controls whatever
    // SetVersion did; isHidden tells an explicit hide.
    EXPECT_TRUE(placeHolder->isHidden());

    // Both are plain black labels: no address, no underline, no hand.
    for (CqvHyperLink* plain : {version, label}) {
        EXPECT_EQ(plain->GetURL(), "");
        EXPECT_EQ(plain->CurrentColour(), 0x000000u);
        EXPECT_FALSE(plain->font().underline());
        EXPECT_EQ(plain->cursor().shape(), Qt::ArrowCursor);
    }

    EXPECT_EQ(dialog.windowTitle(), "About lumbra");
    const std::pair<int, uint32_t> links[] = {{IDC_ABOUT_WEB_LINK, IDS_ABOUT_WEB_LINK},
                                              {IDC_ABOUT_FORUM_LINK, IDS_ABOUT_FORUM_LINK}};
    for (const auto& [id, text] : links) {
        auto* link = FindControl<CqvHyperLink>(&dialog, id);
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->text(), ResText(text));
        // White, bold and underlined in every state, with the hand cursor.
        uint32_t colour = 0, active = 0, visited = 0, hover = 0;
        // The hover colour is fetched because the call fills all four; it is not compared, as the
        // style check below demands that hovering is switched off.
        link->GetColours(colour, active, visited, hover);
        EXPECT_EQ(colour, 0xFFFFFFu);
        EXPECT_EQ(active, 0xFFFFFFu);
        EXPECT_EQ(visited, 0xFFFFFFu);
        EXPECT_FALSE(link->GetStyle() & CqvHyperLink::StyleUseHover);
        EXPECT_TRUE(link->font().bold());
        EXPECT_TRUE(link->font().underline());
        EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    }
    EXPECT_EQ(FindControl<CqvHyperLink>(&dialog, IDC_ABOUT_WEB_LINK)->GetURL(), kProductWebPage);
    EXPECT_EQ(FindControl<CqvHyperLink>(&dialog, IDC_ABOUT_FORUM_LINK)->GetURL(), kForumWebPage);
    EXPECT_FALSE(FindControl<QLabel>(&dialog, IDC_ABOUT_PICTURE)->pixmap().isNull());
}

TEST_F(AboutDlgTest, VersionTemplateTakesOnlyItsThreeNumbers)
{
    struct Case
    {
        const char* format;
        const char* text;
    };
    // Filled with 5, 2 and 1: a fourth %d finds no number left and stays as it is, %% becomes one
    // percent sign, and %s and %n are copied without using up a number, so the %d after them still
    // gets 5. printf would read arguments nobody passed for such templates.
    const Case cases[] = {
        {"%d.%d.%d", "5.2.1"},          {"v%d.%d (build %d), 100%%", "v5.2 (build 1), 100%"},
        {"%d.%d.%d.%d", "5.2.1.%d"},    {"%s %n %d", "%s %n 5"},
        {"ends with %", "ends with %"}, {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CAboutDlg::FormatVersionText(c.format, 5, 2, 1), c.text) << c.format;
}

TEST_F(AboutDlgTest, LinksOpenTheMakersPagesAndReportAFailure)
{
    CAboutDlg dialog(nullptr);
    dialog.show();
    const std::string output = InstallOpener("opener");
    // The old folders stay behind the new one, so the recording opener is found first and other
    // programs are still found.
    setenv("PATH", (std::filesystem::path(output).parent_path().string() + ":" + m_path).c_str(),
           1);
    Click(FindControl(&dialog, IDC_ABOUT_WEB_LINK));
    EXPECT_EQ(WaitForFile(output), std::string(kProductWebPage) + "\n");
    // Without this the next wait would return the first link's address at once.
    std::filesystem::remove(output);
    Click(FindControl(&dialog, IDC_ABOUT_FORUM_LINK));
    EXPECT_EQ(WaitForFile(output), std::string(kForumWebPage) + "\n");

    // No opener at all: a warning in the program's message boxes, and the box stays open.
    RegisterAppLinks();
    const std::string empty = testsupport::PrivateHome() + "/no-programs";
    std::filesystem::create_directories(empty);
    // PATH is replaced here, not extended: with the old folders left in it, an xdg-open of the
    // machine could be found and no warning would come.
    setenv("PATH", empty.c_str(), 1);
    std::vector<MessageBoxRequest> shown;
    // Answers the box in the user's place and keeps the request. The list is declared first, so it
    // outlives the responder that writes to it.
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        shown.push_back(request);
        return MessageBoxResponse{IDOK, false};
    });
    Click(FindControl(&dialog, IDC_ABOUT_WEB_LINK));
    // Stops the test before shown[0] is read from an empty list. The count is taken right after
    // the click, so the failure has to be reported within it.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, LinkErrorText(kLinkNoAssociation));
    EXPECT_EQ(shown[0].icon, MB_ICONWARNING);
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(AboutDlgTest, ShowAboutBoxRunsTheDialogUntilOk)
{
    bool seen = false;
    // Queued before the box opens and run by the box's own event loop, since ShowAboutBox does not
    // return until the dialog is closed.
    QTimer::singleShot(0, [&] {
        auto* about = dynamic_cast<CAboutDlg*>(QApplication::activeModalWidget());
        if (!about) {
            // Another modal window is closed so that the call below can come back; the test then
            // fails on seen instead of hanging.
            if (QWidget* other = QApplication::activeModalWidget()) other->close();
            return;
        }
        seen = true;
        FindControl<QPushButton>(about, IDOK)->click();
    });
    RegisterAppLinks();  // the About box is reached through the application's link
    ShowAboutBox(nullptr);
    EXPECT_TRUE(seen);
}

}  // namespace
