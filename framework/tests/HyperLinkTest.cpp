// The hyperlink: its style changes, its fitting to the text, the colour of each state, when a
// click follows it, the error texts, and how an address reaches the desktop's programs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/HyperLink.h"
#include "platform/Paths.h"
#include "testsupport/TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

// Replaces both the error display and the opener with recorders, so tests can click links without
// starting a browser or showing a message box. What the link asked for lands in opened, what it
// reported lands in errors, and openerResult decides how an opening ends.
class HyperLinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetLinkErrorHandler([this](QWidget*, const std::string& text) { errors.push_back(text); });
        // The opener reads openerResult at the moment of the call, so a test can change the
        // outcome after SetUp has run.
        SetUrlOpener([this](const std::string& url, int) {
            opened.push_back(url);
            return openerResult;
        });
    }
    void TearDown() override
    {
        // Both handlers are shared by the whole program and hold a pointer to this fixture, so
        // they must be taken out before it is destroyed.
        SetLinkErrorHandler({});
        SetUrlOpener({});
    }

    // A link standing in a window, attached with that text and address.
    CqvHyperLink* MakeLink(const std::string& text, const std::string& url = std::string())
    {
        // The window owns the link and deletes it with itself. Tests that delete a link earlier
        // are fine too, because Qt then takes it off its parent's list.
        auto* link = new CqvHyperLink(&window);
        link->setGeometry(10, 20, 200, 40);
        link->setText(QString::fromStdString(text));
        // With no address given, SetURL is not called at all, which leaves PreSubclassWindow to
        // take the address from the text.
        if (!url.empty()) link->SetURL(url);
        // Has to come last: attaching looks at the text and address set above, fills in the empty
        // one and fits the control to its text.
        link->PreSubclassWindow();
        return link;
    }

    // Delivers one mouse event directly, without the event queue, so its effects are visible as
    // soon as this returns. On release the set of held buttons is empty, because the left button
    // has just gone up. A full click takes two calls.
    static void Press(QWidget* control, QEvent::Type type)
    {
        const QPointF at(2, 2);
        QMouseEvent event(type, at, control->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(control, &event);
    }

    QWidget window;
    std::vector<std::string> errors;
    std::vector<std::string> opened;
    int openerResult = kLinkOpened;
};

TEST_F(HyperLinkTest, AttachingFillsTheEmptyOneOfTextAndAddress)
{
    CqvHyperLink* fromUrl = MakeLink("", "https://www.example.org/");
    EXPECT_EQ(fromUrl->text().toStdString(), "https://www.example.org/");
    CqvHyperLink* fromText = MakeLink("https://forum.example.org/");
    EXPECT_EQ(fromText->GetURL(), "https://forum.example.org/");
    // The link font is the control's own, underlined; the hand cursor shows.
    EXPECT_TRUE(fromText->font().underline());
    EXPECT_EQ(fromText->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(fromText->GetStyle(), CqvHyperLink::kDefaultStyle);
}

TEST_F(HyperLinkTest, ChangeStyleTakesAddedBitsAndKeepsTheOthers)
{
    struct Case
    {
        uint32_t remove, add;
        bool result;
        uint32_t style;
        bool underlined;
    };
    // Each case starts from the default style 0x15. Removed bits are cleared first and added ones
    // set after: removing 0x14 leaves 0x01, and adding 0x40 makes 0x41. The last column follows
    // bit 0x01, the underline. If the two masks share even one bit, the call returns false and the
    // whole style stays, as with 0x05 and 0x04.
    const Case cases[] = {
        {0x00, 0x00, true, 0x15, true},
        {0x01, 0x00, true, 0x14, false},
        {0x00, 0x0A, true, 0x1F, true},
        {0x14, 0x40, true, 0x41, true},
        // A bit both removed and added changes nothing.
        {0x05, 0x04, false, 0x15, true},
        {0x02, 0x02, false, 0x15, true},
        {0x0B, 0x60, true, 0x74, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.remove << " " << c.add);
        // A new link for each case, since a style change would otherwise carry over into the next
        // one.
        CqvHyperLink* link = MakeLink("Visit us", "https://www.example.org/");
        EXPECT_EQ(link->ChangeStyle(c.remove, c.add, true), c.result);
        EXPECT_EQ(link->GetStyle(), c.style);
        EXPECT_EQ(link->font().underline(), c.underlined);
        // The bit test binds tighter than the question mark, so the cursor is chosen by whether
        // the bit is set in the expected style.
        EXPECT_EQ(link->cursor().shape(), c.style & CqvHyperLink::StyleNoHandCursor
                                              ? Qt::ArrowCursor
                                              : Qt::PointingHandCursor);
        delete link;
    }
}

TEST_F(HyperLinkTest, FitToTextKeepsTheSideItsAlignmentNames)
{
    struct Case
    {
        Qt::Alignment alignment;
        bool autoSize;
        char horizontal;  // 'l'eft, 'c'entre, 'r'ight kept
        bool verticalCentre;
    };
    const Case cases[] = {
        {Qt::AlignLeft | Qt::AlignTop, true, 'l', false},
        {Qt::AlignHCenter | Qt::AlignTop, true, 'c', false},
        {Qt::AlignRight | Qt::AlignTop, true, 'r', false},
        {Qt::AlignLeft | Qt::AlignVCenter, true, 'l', true},
        {Qt::AlignCenter, true, 'c', true},
        {Qt::AlignLeft | Qt::AlignTop, false, 'l', false},
    };
    for (const Case& c : cases) {
        // Doubling the alignment leaves the lowest bit free for autoSize, so each case has its own
        // number: left and top is 33, giving 67 with fitting and 66 without.
        SCOPED_TRACE(static_cast<int>(c.alignment) * 2 + c.autoSize);
        auto* link = new CqvHyperLink(&window);
        link->setGeometry(10, 20, 200, 40);
        link->setAlignment(c.alignment);
        link->setText("Visit the web site");
        // The bit is taken away before attaching, because attaching would already shrink the
        // control.
        if (!c.autoSize) link->ChangeStyle(CqvHyperLink::StyleAutoSize, 0, false);
        link->PreSubclassWindow();
        // Measured with the link font, which may differ from the font the control had before it
        // was attached.
        const QSize text = QFontMetrics(link->GetLinkFont()).size(0, link->text());
        const QRect got = link->geometry();
        if (!c.autoSize) {
            EXPECT_EQ(got, QRect(10, 20, 200, 40));
        } else {
            EXPECT_EQ(got.size(), text);
            // The control starts at x 10 and is 200 wide, so its right edge is at 210. For a text
            // 100 wide the left side lands at 10, 60 or 110 for left, centre and right.
            const int left = c.horizontal == 'l'   ? 10
                             : c.horizontal == 'c' ? 10 + (200 - text.width()) / 2
                                                   : 210 - text.width();
            EXPECT_EQ(got.left(), left);
            // The same idea downwards: a text 16 high, centred in the 40 from y 20, starts at 32.
            // Otherwise the top stays at 20.
            EXPECT_EQ(got.top(), c.verticalCentre ? 20 + (40 - text.height()) / 2 : 20);
        }
        delete link;
    }
}

TEST_F(HyperLinkTest, TheColourFollowsHoverFocusAndVisits)
{
    // Four small, distinct values, so that a mix-up between two states shows as a wrong number.
    constexpr uint32_t link = 0x000001, active = 0x000002, visited = 0x000003, hover = 0x000004;
    struct Case
    {
        uint32_t addStyle;
        bool hovering, focused, visits;
        uint32_t colour;
    };
    // The states have a fixed rank. Hover wins if its style bit is set, then focus unless
    // StyleNoActiveColour is set, then visited, and the plain link colour comes last. The third
    // case has all three states on and must still show hover.
    const Case cases[] = {
        {0, false, false, false, link},
        {0, true, false, false, link},  // no hover bit: the hover colour is not used
        {CqvHyperLink::StyleUseHover, true, true, true, hover},
        {0, false, true, false, active},
        {0, false, true, true, active},
        {0, false, false, true, visited},
        {CqvHyperLink::StyleNoActiveColour, false, true, false, link},
        {CqvHyperLink::StyleNoActiveColour, false, true, true, visited},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.addStyle << c.hovering << c.focused << c.visits);
        CqvHyperLink* control = MakeLink("Visit us", "https://www.example.org/");
        control->SetColours(link, active, visited, hover);
        control->ChangeStyle(0, c.addStyle, true);
        // Goes through the fixture's opener, which reports success, and that is what marks the
        // link as visited.
        if (c.visits) control->FollowLink();
        if (c.hovering) {
            // Sent straight to the control, so the result does not depend on where the real
            // pointer is.
            QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
            QApplication::sendEvent(control, &enter);
        }
        if (c.focused) {
            QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
            QApplication::sendEvent(control, &in);
        }
        EXPECT_EQ(control->CurrentColour(), c.colour);
        const QColor shown = control->palette().color(QPalette::Active, QPalette::WindowText);
        // Packs the colour with red in the lowest byte, then green, then blue, the order that
        // SetColours takes. Comparing the palette as well shows that the colour reaches the
        // drawing and not just CurrentColour.
        EXPECT_EQ(static_cast<uint32_t>(shown.red() | shown.green() << 8 | shown.blue() << 16),
                  c.colour);
        // Losing the focus ends hover and active alike.
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(control, &out);
        // Visited is the one state that outlasts the loss of focus. Hover ends here although no
        // leave event was sent.
        EXPECT_EQ(control->CurrentColour(), c.visits ? visited : link);
        delete control;
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(HyperLinkTest, AClickFollowsOnReleaseOrWithTheDownClickBitOnPress)
{
    CqvHyperLink* control = MakeLink("Visit us", "https://www.example.org/");
    window.show();
    Press(control, QEvent::MouseButtonPress);
    // By default the press makes the link active and nothing more. The address is opened on
    // release.
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(control->IsActive());
    Press(control, QEvent::MouseButtonRelease);
    EXPECT_EQ(opened, std::vector<std::string>{"https://www.example.org/"});
    EXPECT_TRUE(control->IsVisited());

    opened.clear();
    ASSERT_TRUE(control->ChangeStyle(0, CqvHyperLink::StyleDownClick, true));
    Press(control, QEvent::MouseButtonPress);
    EXPECT_EQ(opened.size(), 1u);
    Press(control, QEvent::MouseButtonRelease);
    // The press has already followed the link, so the release must not open the address a second
    // time.
    EXPECT_EQ(opened.size(), 1u);

    // Space follows it too.
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    // StyleDownClick is still set here, and the count goes from one to two with a single key
    // press.
    QApplication::sendEvent(control, &space);
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_TRUE(errors.empty());
}

TEST_F(HyperLinkTest, AFailedOpenSaysWhyAndTheLinkStaysUnvisited)
{
    // Set before the click, since the opener hands this value back and the link turns it into the
    // message below.
    openerResult = kLinkNoAssociation;
    CqvHyperLink* control = MakeLink("Visit us", "https://www.example.org/");
    Press(control, QEvent::MouseButtonPress);
    Press(control, QEvent::MouseButtonRelease);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0],
              "Can't open link:\n\nThere is no application associated\nwith the given filename "
              "extension.");
    EXPECT_FALSE(control->IsVisited());
}

// Opening may take a while with windows painting, and the window holding the link may close
// meanwhile: the failure is still told, and nothing of the link is touched.
TEST_F(HyperLinkTest, ALinkClosedWhileOpeningIsLeftAlone)
{
    CqvHyperLink* control = MakeLink("Visit us", "https://www.example.org/");
    // Deletes the link from within its own FollowLink, so that call returns into an object that is
    // gone. FollowLink must therefore have whatever it needs for the report in local variables,
    // and must check that the link still exists before marking it or changing its colour.
    SetUrlOpener([&](const std::string& url, int) {
        delete control;
        opened.push_back(url);
        return static_cast<int>(kLinkNoAssociation);
    });
    control->FollowLink();
    EXPECT_EQ(opened, std::vector<std::string>{"https://www.example.org/"});
    // The error is still reported once, though there is no link left to report it for.
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(HyperLinkTest, APlainLabelIsNoLink)
{
    CqvHyperLink* label = MakeLink("Version 4.6.0");
    // Attaching has just copied the text into the empty address, so this call has to clear it
    // again or a click would try to open the version text.
    label->MakePlainLabel();
    EXPECT_EQ(label->GetURL(), "");
    // The default 0x15 without 0x0B is 0x14, and with 0x60 added it is 0x74, the same change as
    // the last case of the ChangeStyle table.
    EXPECT_EQ(label->GetStyle(), 0x74u);
    EXPECT_FALSE(label->font().underline());
    EXPECT_EQ(label->cursor().shape(), Qt::ArrowCursor);
    Press(label, QEvent::MouseButtonPress);
    Press(label, QEvent::MouseButtonRelease);
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(errors.empty());
}

TEST_F(HyperLinkTest, ErrorTextsOfEveryCode)
{
    // The texts are compared to the letter, including line breaks and the blank that ends the one
    // for 26. A code without a text of its own is quoted in the message, negative ones too.
    const std::pair<int, const char*> cases[] = {
        {0, "The operating system is out\nof memory or resources."},
        {2, "The specified file was not found."},
        {3, "The specified path was not found."},
        {5, "The operating system denied\naccess to the specified file."},
        {8, "There was not enough memory to complete the operation."},
        {11, "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image)."},
        {26, "A sharing violation occurred. "},
        {27, "The filename association is\nincomplete or invalid."},
        {28, "The DDE transaction could not\nbe completed because the request timed out."},
        {29, "The DDE transaction failed."},
        {30,
         "The DDE transaction could not\nbe completed because other DDE transactions\nwere "
         "being processed."},
        {31, "There is no application associated\nwith the given filename extension."},
        {32, "The specified dynamic-link library was not found."},
        {42, "Unknown Error (42) occurred."},
        {-1, "Unknown Error (-1) occurred."},
    };
    for (const auto& [code, reason] : cases) {
        // Emptied for each code so that the count below speaks for this one call.
        errors.clear();
        ReportLinkError(code, &window);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], std::string("Can't open link:\n\n") + reason);
    }
}

TEST(HyperLinkHandlerCommand, TheAddressTakesTheCodesPlaceOrGoesLast)
{
    // Holds a blank, an ampersand and a command substitution, which a shell would split or run.
    // The address must come through as part of a single argument, unchanged.
    const std::string url = "https://example.org/a b?x=1&y=$(id)";
    struct Case
    {
        const char* exec;
        std::vector<std::string> command;
    };
    // The address replaces its code even inside a word, as in --url=, and words after it are
    // dropped, so --later disappears. Without a code it goes last. %i and %c vanish, and %%
    // becomes one percent sign. Quotes keep a blank inside a word, and a backslash protects a
    // quote. An empty line or an open quote gives an empty command, which means there is nothing
    // to run.
    const Case cases[] = {
        {"firefox %u", {"firefox", url}},
        {"firefox", {"firefox", url}},
        {"browser --new-window %U --later", {"browser", "--new-window", url}},
        {"browser --url=%u", {"browser", "--url=" + url}},
        {"\"/opt/My Browser/run\" %i %c 100%% %f", {"/opt/My Browser/run", "100%", url}},
        {"\"/opt/esc\\\"aped\" %u", {"/opt/esc\"aped", url}},
        {"", {}},
        {"\"unterminated %u", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(detail::HandlerCommand(c.exec, url), c.command) << c.exec;
}

// OpenUrl with the desktop's programs played by scripts in a PATH of the test's own.
class OpenUrlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Saved for TearDown. getenv may return null, which a std::string must not be built from.
        m_path = std::getenv("PATH") ? std::getenv("PATH") : "";
        m_bin = testsupport::PrivateHome() + "/hyperlink-bin";
        // Clears what an interrupted earlier run may have left, so an old script or output file
        // cannot answer for this one.
        fs::remove_all(m_bin);
        fs::create_directories(m_bin);
        // PATH holds this one folder, so the machine's own xdg-open and browsers are not found.
        // For the same reason the scripts call mv and sleep by their full paths.
        setenv("PATH", m_bin.c_str(), 1);
        m_entry = platform::DataHome() + "/applications/lumbra-test-browser.desktop";
    }
    void TearDown() override
    {
        setenv("PATH", m_path.c_str(), 1);
        // The entry lies outside m_bin, so it needs its own removal, or later tests would find a
        // browser installed.
        fs::remove(m_entry);
        fs::remove_all(m_bin);
    }

    // A script that writes each of its arguments on a line of output.
    std::string Recorder(const std::string& name)
    {
        const std::string script = m_bin + "/" + name;
        const std::string output = m_bin + "/" + name + ".txt";
        // printf repeats its format for each argument, so the number of lines shows how many
        // arguments arrived. The output is written under a .tmp name and then renamed, which makes
        // it appear complete in one step for WaitFor.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << output << ".tmp'\n"
                              << "/bin/mv '" << output << ".tmp' '" << output << "'\n";
        ::chmod(script.c_str(), 0755);
        return output;
    }
    // Overwrites a script of the same name, which lets a test change how a program behaves between
    // two calls.
    void Script(const std::string& name, const std::string& body)
    {
        const std::string script = m_bin + "/" + name;
        std::ofstream(script) << "#!/bin/sh\n" << body << "\n";
        ::chmod(script.c_str(), 0755);
    }
    static std::string WaitFor(const std::string& path)
    {
        // Looks every 10 ms, up to 6000 times, so it gives up after about a minute. A file that
        // never came reads as an empty string, and the caller's comparison fails instead of
        // hanging.
        for (int i = 0; i < 6000 && !fs::exists(path); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string m_path;
    std::string m_bin;
    std::string m_entry;
};

TEST_F(OpenUrlTest, TheOpenerGetsTheAddressAsOneArgument)
{
    const std::string output = Recorder("xdg-open");
    const std::string url = "https://example.org/a b?x=1&y=$(id)";
    EXPECT_EQ(OpenUrl(url), kLinkOpened);
    // One line means one argument: the blank did not split the address, and $(id) was not run.
    EXPECT_EQ(WaitFor(output), url + "\n");
}

TEST_F(OpenUrlTest, OnlyWebPagesMailAndFilesAreFollowed)
{
    const std::string output = Recorder("xdg-open");
    struct Case
    {
        const char* url;
        int result;
    };
    // Text with a scheme outside the accepted ones is denied, and so is a web address with a line
    // break in it. Text without a scheme counts as a file not found. That also keeps --help from
    // reaching the opener, which would read it as an option.
    const Case cases[] = {
        {"javascript:alert(1)", kLinkAccessDenied},
        {"ftp://example.org/", kLinkAccessDenied},
        {"smb://server/share", kLinkAccessDenied},
        {"https://example.org/\nsecond line", kLinkAccessDenied},
        {"--help", kLinkFileNotFound},
        {"Visit the web site", kLinkFileNotFound},
        {"", kLinkFileNotFound},
    };
    for (const Case& c : cases) EXPECT_EQ(OpenUrl(c.url), c.result) << c.url;
    // The opener runs as a separate process, so one started by mistake gets a moment to leave its
    // output before the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(fs::exists(output));

    // The scheme is matched regardless of case, but the address is passed on as written, capitals
    // included.
    for (const char* url : {"HTTP://example.org/", "mailto:someone@example.org",
                            "file:///tmp/index.html", "https://example.org/"}) {
        // Without this WaitFor would find the file of the previous address and return at once.
        fs::remove(output);
        EXPECT_EQ(OpenUrl(url), kLinkOpened) << url;
        EXPECT_EQ(WaitFor(output), std::string(url) + "\n");
    }
}

TEST_F(OpenUrlTest, WithoutTheOpenerTheDefaultWebPageProgramOpensIt)
{
    // No xdg-open script is made in this test, so OpenUrl has to look up the default program
    // through xdg-mime.
    const std::string output = Recorder("browser");
    fs::create_directories(fs::path(m_entry).parent_path());
    // The action group comes first on purpose: its Exec line must be skipped and the one under
    // Desktop Entry used.
    std::ofstream(m_entry) << "[Desktop Action new]\nExec=wrong %u\n\n[Desktop Entry]\n"
                           << "Type=Application\nName=Browser\nExec=" << m_bin
                           << "/browser --new-window %u --ignored\n";
    // Answers this exact query and fails on others, so the test also fixes how xdg-mime is called.
    Script("xdg-mime",
           "[ \"$*\" = 'query default text/html' ] && echo "
           "lumbra-test-browser.desktop");
    const std::string url = "https://example.org/a b";
    EXPECT_EQ(OpenUrl(url), kLinkOpened);
    // The option before the code is kept, the address stays whole despite its blank, and --ignored
    // is dropped.
    EXPECT_EQ(WaitFor(output), "--new-window\n" + url + "\n");

    // A handler without a program, and no handler at all.
    std::ofstream(m_entry) << "[Desktop Entry]\nType=Application\nName=Broken\nExec=\n";
    // A program is registered but its Exec line yields an empty command, which gets its own code,
    // apart from having no program at all.
    EXPECT_EQ(OpenUrl(url), kLinkAssociationIncomplete);
    Script("xdg-mime", "exit 0");
    EXPECT_EQ(OpenUrl(url), kLinkNoAssociation);
    fs::remove(m_bin + "/xdg-mime");
    // A missing xdg-mime and one that prints nothing give the same answer.
    EXPECT_EQ(OpenUrl(url), kLinkNoAssociation);
}

// The opener may start and then find nothing to open the address with: the web-page program
// is tried next, and when that fails too the link says why and stays unvisited.
TEST_F(OpenUrlTest, AnOpenerThatFailsIsNoSuccess)
{
    std::vector<std::string> errors;
    // This test has no fixture that replaces the opener, so the click goes through the real
    // OpenUrl and the scripts. Errors are gathered in a local variable.
    SetLinkErrorHandler([&](QWidget*, const std::string& text) { errors.push_back(text); });
    QWidget window;
    auto* link = new CqvHyperLink(&window);
    link->setText("Visit us");
    link->SetURL("https://example.org/");
    link->PreSubclassWindow();
    window.show();

    // No program for the address, and none for web pages: the click says so.
    Script("xdg-open", "exit 4");
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    QApplication::sendEvent(link, &space);
    // There is no xdg-mime script yet, so the second attempt finds nothing either. Both failures
    // together give one message, not two.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0],
              "Can't open link:\n\nThere is no application associated\nwith the given filename "
              "extension.");
    EXPECT_FALSE(link->IsVisited());
    // A file the opener did not find is named as such.
    Script("xdg-open", "exit 2");
    // Here the opener's own exit code decides the result, as there is no other program to fall
    // back on.
    EXPECT_EQ(OpenUrl("file:///no/such/page.html"), kLinkFileNotFound);

    // With a program for web pages, that one opens it.
    const std::string output = Recorder("browser");
    fs::create_directories(fs::path(m_entry).parent_path());
    std::ofstream(m_entry) << "[Desktop Entry]\nType=Application\nName=Browser\nExec=" << m_bin
                           << "/browser %u\n";
    Script("xdg-mime", "echo lumbra-test-browser.desktop");
    // The first two end with an exit code. The third is ended by a signal and so has none, and
    // that must count as a failure as well.
    for (const char* failure : {"exit 3", "exit 4", "kill -9 $$"}) {
        SCOPED_TRACE(failure);
        fs::remove(output);
        errors.clear();
        Script("xdg-open", failure);
        QApplication::sendEvent(link, &space);
        EXPECT_EQ(WaitFor(output), "https://example.org/\n");
        EXPECT_TRUE(errors.empty());
        EXPECT_TRUE(link->IsVisited());
    }
    // The handler refers to the local errors list, so it must be removed before the test returns.
    SetLinkErrorHandler({});
}

// An opener that is still running after a while has handed the address on (some run the
// program themselves and wait for it): it counts as opened and is left running, and windows
// go on painting meanwhile.
TEST_F(OpenUrlTest, AnOpenerStillRunningHasOpenedIt)
{
    const std::string browser = Recorder("browser");
    fs::create_directories(fs::path(m_entry).parent_path());
    // A working fallback is set up so that falling back by mistake would leave a trace, which the
    // last check looks for.
    std::ofstream(m_entry) << "[Desktop Entry]\nType=Application\nName=Browser\nExec=" << m_bin
                           << "/browser %u\n";
    Script("xdg-mime", "echo lumbra-test-browser.desktop");
    const std::string done = m_bin + "/done.txt";
    // Written whole and then renamed, as the recorders do: the test must not read it half made.
    Script("xdg-open", "/bin/sleep 6\necho \"$1\" > '" + done + ".tmp'\n/bin/mv '" + done +
                           ".tmp' '" + done + "'\nexit 4");

    bool timerRan = false;
    // Fires only if events are handled while OpenUrl waits. A wait that blocked the thread would
    // leave timerRan false.
    QTimer::singleShot(100, [&] { timerRan = true; });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(OpenUrl("https://example.org/"), kLinkOpened);
    const auto waited = std::chrono::steady_clock::now() - start;
    // The script needs at least 6 seconds. Returning after 4 or more shows that OpenUrl gave it
    // time to fail, and returning before 6 shows that it did not wait for the end.
    EXPECT_GE(waited, std::chrono::seconds(4));
    EXPECT_LT(waited, std::chrono::seconds(6));
    EXPECT_TRUE(timerRan);
    // The script writes this after its sleep, so it was not killed when OpenUrl returned. Its
    // later exit code 4 comes too late to change the result.
    EXPECT_EQ(WaitFor(done), "https://example.org/\n");
    // Checked after the opener has finished its work, by which time a fallback started during the
    // wait would have left its file.
    EXPECT_FALSE(fs::exists(browser));
}

}  // namespace
