// The desktop's handler for cameras and cards and the autostart entry: what the desktop tools
// (xdg-mime, gio) read back from the files we write.
#include "platform/ShellIntegration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QStringList>
#include <QThread>
#include <cstdlib>
#include <fstream>

#include "platform/Paths.h"
#include "platform/Registry.h"
#include "testsupport/Fixtures.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/ToolOutput.h"

namespace {

using platform::kCardContentType;
using platform::kCardHandlerEntry;
using testsupport::ReadWholeFile;
using testsupport::RunTool;
using testsupport::ScopedEnv;

// The text replaces whatever the file held, and the temporary stream is closed at the end of the
// statement, so the next line of a test can read the whole text back. The open follows links, so
// writing to a link changes the file it leads to.
void WriteText(const std::string& path, const std::string& text)
{
    // The folder is the part before the last slash: "/h/lists/mimeapps.list" gives "/h/lists". The
    // path needs a slash; without one rfind finds nothing, substr returns the whole name, and a
    // folder would be made under the file's own name.
    QDir().mkpath(QString::fromStdString(path.substr(0, path.rfind('/'))));
    std::ofstream(path, std::ios::binary) << text;
}

// stat follows links, so a link whose target is not there counts as missing. The test with links
// relies on this to tell a written target from a dangling link.
bool Exists(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0;
}

// The program the desktop tools name for cards, as a user's session asks for it.
std::string QueryDefault()
{
    // With no default set the result is an empty string. The tool ends its answer with a newline,
    // which is trimmed so that tests can compare with the bare entry name.
    const std::string output =
        RunTool("xdg-mime", {"query", "default", QString::fromLatin1(kCardContentType)});
    return QString::fromStdString(output).trimmed().toStdString();
}

// Runs each test in a private user's home with the card handler, the autostart entry and the
// remembered state cleared. The environment member is set up before SetUp runs and stays for the
// whole test; a test that needs a named desktop sets its own on top.
class ShellIntegrationTest : public ::testing::Test
{
protected:
    // The results of unlink are ignored, since a file that is not there is the normal case.
    void SetUp() override
    {
        // Every test starts from a user who has chosen nothing.
        ::unlink(platform::UserMimeAppsPath().c_str());
        ::unlink(platform::CardHandlerEntryPath().c_str());
        ::unlink(platform::AutostartEntryPath().c_str());
        ::unlink(OtherEntryPath().c_str());
        // What an earlier test left under this key must go as well as the files, or a handler
        // remembered there could come back in a test that expects none.
        platform::RegKey::Create(platform::RegRoot::CurrentUser, "Software\\dravelux.\\lumbra")
            .DeleteSubKeyTree("Shell Integration");
    }

    // The entry lies in the user's applications folder, under the name that ChooseOtherHandler
    // then hands to xdg-mime.
    static std::string OtherEntryPath()
    {
        return platform::DataHome() + "/applications/other.desktop";
    }

    // Another program the user had chosen for cards (xdg-mime only names entries whose program
    // exists).
    static void ChooseOtherHandler()
    {
        WriteText(OtherEntryPath(),
                  "[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %f\n"
                  "MimeType=x-content/image-dcf;\n");
        // Starts as a failure, so a run that never sets the code cannot pass the check for 0.
        int code = -1;
        RunTool("xdg-mime", {"default", "other.desktop", QString::fromLatin1(kCardContentType)},
                &code);
        // A failed ASSERT in a helper leaves only the helper, and the calling test goes on. The
        // checks here still mark the test as failed, and they show that the starting point was
        // wrong, not the code under test.
        ASSERT_EQ(code, 0);
        ASSERT_EQ(QueryDefault(), "other.desktop");
    }

    // The entry the tests register. Its command and field code end up as one line, Exec=<program
    // path> /transfer %f, where the desktop puts the card's folder in place of %f.
    static platform::DesktopEntryText Handler()
    {
        platform::DesktopEntryText entry;
        entry.name = "lumbra";
        entry.comment = "Download pictures with lumbra";
        entry.command = {platform::ProgramPath(), "/transfer"};
        entry.fieldCode = "%f";
        return entry;
    }

    // A deterministic desktop: no desktop-specific lists.
    ScopedEnv m_desktop{"XDG_CURRENT_DESKTOP", nullptr};
};

TEST(ShellIntegrationExec, ArgumentsAreQuotedAsTheDesktopEntryRulesSay)
{
    // Quoting and percent doubling are separate steps. A blank or an apostrophe brings quotes; a
    // double quote, backslash, dollar or backtick also gets a backslash inside them. A percent
    // sign is doubled with or without quotes, so 100% stays bare as 100%% while "a b%f" becomes
    // quoted with %%f. An empty argument needs its pair of quotes, or it would vanish from the
    // command.
    const struct
    {
        const char* argument;
        const char* quoted;
    } cases[] = {
        {"/usr/bin/lumbra", "/usr/bin/lumbra"},
        {"/transfer", "/transfer"},
        {"", "\"\""},
        {"/opt/my apps/lumbra", "\"/opt/my apps/lumbra\""},
        {"/opt/\"q\"/lumbra", "\"/opt/\\\"q\\\"/lumbra\""},
        {"/opt/a\\b", "\"/opt/a\\\\b\""},
        {"/opt/$HOME/`x`", "\"/opt/\\$HOME/\\`x\\`\""},
        {"/opt/it's", "\"/opt/it's\""},
        {"/opt/100%", "/opt/100%%"},
        {"/opt/a b%f", "\"/opt/a b%%f\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::QuoteExecArgument(c.argument), c.quoted) << c.argument;

    // The file's own string escaping comes on top: every backslash doubles once more.
    EXPECT_EQ(platform::EscapeDesktopValue(platform::BuildExecCommand({"/a \"b\"", "/tray"})),
              "\"/a \\\\\"b\\\\\"\" /tray");
    // A blank at the start of a value is written as \s because readers of the format skip blanks
    // after the equals sign. Newline and tab get their letter forms so that the value stays on one
    // line.
    EXPECT_EQ(platform::EscapeDesktopValue(" lead\nline\ttab"), "\\slead\\nline\\ttab");
}

// The desktop's own launcher runs the program named in our entry with the card's folder,
// whatever blanks, quotes and shell characters the program's path and the folder hold.
TEST(ShellIntegrationExec, TheDesktopLauncherRunsTheProgramWithAnAwkwardPath)
{
    REQUIRE_TOOL("gio");
    const std::string root = testsupport::PrivateHome() + "/launch";
    // One folder name holds the characters that the quoting rules treat specially, and some that
    // matter just to a shell. The output file lies outside it, because its path is pasted into the
    // script below between plain double quotes.
    const std::string folder = root + "/my \"odd\" $apps `x` \\ it's (1) & co";
    const std::string program = folder + "/lumbra prog";
    const std::string output = root + "/argv.txt";
    ::unlink(output.c_str());
    // The script prints one argument per line into a .tmp file and then renames it. The test waits
    // for the final name to appear, so without the rename it could read a file that is only half
    // written.
    WriteText(program, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + output +
                           ".tmp\" && mv \"" + output + ".tmp\" \"" + output + "\"\n");
    // The launcher starts the script directly, which needs the execute bit that WriteText does not
    // set.
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);

    platform::DesktopEntryText entry;
    entry.name = "lumbra";
    // The percent sign has to survive a round trip: it is written to the entry as 50%% and must
    // reach the program as 50%, not be taken for a field code.
    entry.command = {program, "/transfer", "50%"};
    entry.fieldCode = "%f";
    const std::string desktopFile = root + "/entry.desktop";
    WriteText(desktopFile, platform::BuildDesktopEntry(entry, {kCardContentType}, true));

    // The blank in the folder name shows that %f is passed on as a single argument and not split
    // in two.
    const std::string card = root + "/CARD 1/DCIM";
    QDir().mkpath(QString::fromStdString(card));
    int code = -1;
    // An exit code of 0 says that the launch was accepted, not that the program has finished,
    // hence the wait below.
    RunTool("gio", {"launch", QString::fromStdString(desktopFile), QString::fromStdString(card)},
            &code);
    ASSERT_EQ(code, 0) << ReadWholeFile(desktopFile);
    // The file is looked for every 20 ms for up to 10 seconds. Running out of time does not fail
    // by itself; the comparison after the loop then does.
    QElapsedTimer waited;
    waited.start();
    while (!Exists(output) && waited.elapsed() < 10000) QThread::msleep(20);
    // The script lists its arguments without its own path, so three lines are expected: the fixed
    // argument, the one with the percent sign, and the card's folder in the place of %f.
    EXPECT_EQ(ReadWholeFile(output), "/transfer\n50%\n" + card + "\n")
        << ReadWholeFile(desktopFile);
}

// Each case is one edit of a list given as text, compared byte for byte, so comments, blank lines
// and other groups count too. No desktop tool takes part.
TEST(ShellIntegrationMimeApps, DefaultLineIsSetOrRemovedKeepingEveryOtherLine)
{
    const std::string file = testsupport::PrivateHome() + "/lists/mimeapps.list";
    // A missing group is added at the end after a blank line. A new line goes after the last entry
    // of the first default group, before the blank line that closes it. An existing line is
    // rewritten in place, and "type = old" loses the blanks around the equals sign. The same type
    // under other groups stays as it was, and a last line without a newline does not gain one.
    const struct
    {
        const char* before;  // null: no file
        // No value means that the type's default lines are removed. Removing from a list that has
        // none leaves the text unchanged.
        std::optional<std::string> value;
        const char* after;
    } cases[] = {
        {nullptr, "a.desktop;", "[Default Applications]\nx-content/image-dcf=a.desktop;\n"},
        {"[Added Associations]\nimage/png=v.desktop;\n", "a.desktop;",
         "[Added Associations]\nimage/png=v.desktop;\n\n[Default Applications]\n"
         "x-content/image-dcf=a.desktop;\n"},
        {"# mine\n[Default Applications]\ntext/plain=e.desktop\nx-content/image-dcf = old.desktop\n"
         "\n[Added Associations]\nimage/png=v.desktop;\n",
         "a.desktop;",
         "# mine\n[Default Applications]\ntext/plain=e.desktop\nx-content/image-dcf=a.desktop;\n"
         "\n[Added Associations]\nimage/png=v.desktop;\n"},
        {"[Default Applications]\ntext/plain=e.desktop\n\n[Removed Associations]\n"
         "x-content/image-dcf=z.desktop;",
         "a.desktop;",
         "[Default Applications]\ntext/plain=e.desktop\nx-content/image-dcf=a.desktop;\n\n"
         "[Removed Associations]\nx-content/image-dcf=z.desktop;"},
        {"[Default Applications]\nx-content/image-dcf=a.desktop;\ntext/plain=e.desktop\n",
         std::nullopt, "[Default Applications]\ntext/plain=e.desktop\n"},
        {"[Removed Associations]\nx-content/image-dcf=z.desktop;\n", std::nullopt,
         "[Removed Associations]\nx-content/image-dcf=z.desktop;\n"},
        // A group that appears twice, and a type set twice: every line changes, or goes.
        {"[Default Applications]\nx-content/image-dcf=a.desktop;\n\n[Added Associations]\n"
         "x-content/image-dcf=v.desktop;\n[Default Applications]\ntext/plain=e.desktop\n"
         "x-content/image-dcf=b.desktop;\nx-content/image-dcf=c.desktop;\n",
         "n.desktop;",
         "[Default Applications]\nx-content/image-dcf=n.desktop;\n\n[Added Associations]\n"
         "x-content/image-dcf=v.desktop;\n[Default Applications]\ntext/plain=e.desktop\n"
         "x-content/image-dcf=n.desktop;\nx-content/image-dcf=n.desktop;\n"},
        {"[Default Applications]\nx-content/image-dcf=a.desktop;\n\n[Default Applications]\n"
         "text/plain=e.desktop\nx-content/image-dcf=b.desktop;\n",
         std::nullopt, "[Default Applications]\n\n[Default Applications]\ntext/plain=e.desktop\n"},
        {"[Default Applications]\ntext/plain=e.desktop\n\n[Default Applications]\n"
         "image/png=v.desktop;\n",
         "n.desktop;",
         "[Default Applications]\ntext/plain=e.desktop\nx-content/image-dcf=n.desktop;\n\n"
         "[Default Applications]\nimage/png=v.desktop;\n"},
    };
    for (const auto& c : cases) {
        ::unlink(file.c_str());
        // The file of the case before was unlinked, so a null text really means no file, and the
        // write has to create it.
        if (c.before) WriteText(file, c.before);
        ASSERT_TRUE(platform::WriteMimeAppsDefault(file, kCardContentType, c.value));
        EXPECT_EQ(ReadWholeFile(file), c.after) << (c.before ? c.before : "(no file)");
        // Reading gives the raw value with its closing semicolon, and nothing after a removal. A
        // line for the type under Removed Associations must not be taken for a default.
        const auto read = platform::ReadMimeAppsDefault(file, kCardContentType);
        EXPECT_EQ(read, c.value) << c.after;
    }
}

TEST_F(ShellIntegrationTest, RegisteredHandlerIsTheDesktopDefaultAndTheOldOneComesBack)
{
    REQUIRE_TOOL("xdg-mime");
    // The other program has to be the default before ours is registered, since that is the choice
    // to be given back at the end.
    ChooseOtherHandler();

    ASSERT_TRUE(platform::RegisterCardHandler(Handler()));
    EXPECT_EQ(QueryDefault(), kCardHandlerEntry);
    EXPECT_TRUE(platform::IsCardHandlerRegistered());
    const std::string entry = ReadWholeFile(platform::CardHandlerEntryPath());
    // The newlines on both sides make this match a whole line and not a part of one. The program
    // path is expected without quotes, which holds as long as the test program lies in a path that
    // needs none.
    EXPECT_NE(entry.find("\nExec=" + platform::ProgramPath() + " /transfer %f\n"),
              std::string::npos)
        << entry;
    EXPECT_NE(entry.find("\nMimeType=x-content/image-dcf;\n"), std::string::npos) << entry;

    // A second registration must not take our own entry for the user's earlier choice.
    ASSERT_TRUE(platform::RegisterCardHandler(Handler()));
    // One call undoes both registrations, and the handler given back is the one from before the
    // first. Had the second call remembered our own entry, the query below would still name it.
    ASSERT_TRUE(platform::UnregisterCardHandler());
    EXPECT_EQ(QueryDefault(), "other.desktop");
    EXPECT_FALSE(platform::IsCardHandlerRegistered());
    // The entry file goes too, not just the line that made it the default.
    EXPECT_FALSE(Exists(platform::CardHandlerEntryPath()));
}

TEST_F(ShellIntegrationTest, WithoutAnEarlierChoiceUnregisteringRemovesOurLine)
{
    REQUIRE_TOOL("xdg-mime");
    // A list with one unrelated line and no default for cards, so there is nothing to give back
    // and our line simply has to go.
    WriteText(platform::UserMimeAppsPath(), "[Default Applications]\ntext/plain=e.desktop\n");
    ASSERT_TRUE(platform::RegisterCardHandler(Handler()));
    EXPECT_EQ(QueryDefault(), kCardHandlerEntry);
    ASSERT_TRUE(platform::UnregisterCardHandler());
    EXPECT_EQ(ReadWholeFile(platform::UserMimeAppsPath()),
              "[Default Applications]\ntext/plain=e.desktop\n");
}

TEST_F(ShellIntegrationTest, AChoiceMadeAfterUsIsLeftAlone)
{
    REQUIRE_TOOL("xdg-mime");
    ASSERT_TRUE(platform::RegisterCardHandler(Handler()));
    // The order is the point: the user picks another program after our registration, so
    // unregistering has to see that the default is no longer ours and leave it.
    ChooseOtherHandler();
    // Nothing has unregistered us yet, but the answer follows the current default rather than the
    // fact that we once registered.
    EXPECT_FALSE(platform::IsCardHandlerRegistered());
    ASSERT_TRUE(platform::UnregisterCardHandler());
    EXPECT_EQ(QueryDefault(), "other.desktop");
}

// Without xdg-mime the user's mimeapps.list is written directly, every other line kept; the
// real tool then reads our entry from it.
TEST_F(ShellIntegrationTest, WithoutXdgMimeTheListIsWrittenDirectly)
{
    // The tool is left out during registration but needed for the query afterwards.
    REQUIRE_TOOL("xdg-mime");
    const std::string before =
        "# kept\n[Default Applications]\ntext/plain=e.desktop\n\n"
        "[Added Associations]\nimage/png=v.desktop;\n";
    WriteText(platform::UserMimeAppsPath(), before);
    // PATH is pointed at a folder that exists and is empty, so a lookup by name finds no desktop
    // tool.
    const std::string emptyPath = testsupport::PrivateHome() + "/no-tools";
    QDir().mkpath(QString::fromStdString(emptyPath));
    {
        // The changed PATH lasts to the end of this block. It has to be over before QueryDefault,
        // which runs the real xdg-mime.
        ScopedEnv path("PATH", emptyPath.c_str());
        ASSERT_TRUE(platform::RegisterCardHandler(Handler()));
        EXPECT_TRUE(platform::IsCardHandlerRegistered());
    }
    // The new line joins the end of its group, before the blank line, and the comment and the
    // other group keep their places.
    EXPECT_EQ(ReadWholeFile(platform::UserMimeAppsPath()),
              "# kept\n[Default Applications]\ntext/plain=e.desktop\n"
              "x-content/image-dcf=lumbra-transfer.desktop;\n\n"
              "[Added Associations]\nimage/png=v.desktop;\n");
    EXPECT_EQ(QueryDefault(), kCardHandlerEntry);
    ASSERT_TRUE(platform::UnregisterCardHandler());
    EXPECT_EQ(ReadWholeFile(platform::UserMimeAppsPath()), before);
}

// A list with its groups twice, as hand edits and other programs leave it: the line the desktop
// reads is the last one of the type (GIO's rule), registering makes ours the default for GIO and
// for xdg-mime alike, and unregistering gives the earlier handler back everywhere and leaves our
// entry in no list.
TEST_F(ShellIntegrationTest, RepeatedGroupsAreReadAsTheDesktopReadsThemAndEveryLineIsEdited)
{
    REQUIRE_TOOL("xdg-mime");
    REQUIRE_TOOL("gio");
    // Both entries name a program that exists, so either could be the default and the choice
    // depends on the list alone. SetUp clears other.desktop but not stale.desktop, which this test
    // unlinks at its end.
    for (const char* name : {"other", "stale"})
        WriteText(platform::DataHome() + "/applications/" + name + ".desktop",
                  std::string("[Desktop Entry]\nType=Application\nName=") + name +
                      "\nExec=/bin/true %f\nMimeType=x-content/image-dcf;\n");
    // The first default group says stale and the second says other, so a reader that stops at the
    // first match gives the wrong answer. The last group already names our entry among the added
    // associations, which lets the test see that unregistering cleans that group too.
    WriteText(platform::UserMimeAppsPath(),
              "[Default Applications]\nx-content/image-dcf=stale.desktop;\ntext/plain=e.desktop\n\n"
              "[Added Associations]\nx-content/image-dcf=stale.desktop;\n\n"
              "[Default Applications]\nx-content/image-dcf=other.desktop;\n\n"
              "[Added Associations]\nx-content/image-dcf=lumbra-transfer.desktop;other.desktop;\n");
    // What GIO, which opens the user's files and cards, takes for the default.
    auto gioDefault = [] {
        // The default stands in the first line of the output, after the first colon and blank.
        // Another opening, as when there is no default, gives an empty string. The match is on the
        // tool's English wording.
        const QString output =
            QString::fromStdString(RunTool("gio", {"mime", QString::fromLatin1(kCardContentType)}));
        const QString first = output.section('\n', 0, 0);
        return first.startsWith("Default application")
                   ? first.section(": ", 1).trimmed().toStdString()
                   : std::string();
    };
    // Checks the tool's own reading of the starting list before our reader is held to the same
    // answer.
    ASSERT_EQ(gioDefault(), "other.desktop");
    EXPECT_EQ(platform::UserDefaultHandler(kCardContentType), "other.desktop");

    ASSERT_TRUE(platform::RegisterCardHandler(Handler()));
    EXPECT_EQ(gioDefault(), kCardHandlerEntry);
    EXPECT_EQ(QueryDefault(), kCardHandlerEntry);
    EXPECT_TRUE(platform::IsCardHandlerRegistered());

    ASSERT_TRUE(platform::UnregisterCardHandler());
    EXPECT_EQ(gioDefault(), "other.desktop");
    EXPECT_EQ(QueryDefault(), "other.desktop");
    const std::string after = ReadWholeFile(platform::UserMimeAppsPath());
    // The search covers the whole text, so a mention left in an added associations group would
    // fail as well.
    EXPECT_EQ(after.find(kCardHandlerEntry), std::string::npos) << after;
    EXPECT_NE(after.find("text/plain=e.desktop\n"), std::string::npos) << after;
    ::unlink((platform::DataHome() + "/applications/stale.desktop").c_str());
}

TEST_F(ShellIntegrationTest, TheDesktopsOwnListComesFirst)
{
    // Registered while no desktop is named, so the entry goes into the user's general list. The
    // desktop's name is set only after that.
    ASSERT_TRUE(platform::RegisterCardHandler(Handler()));
    EXPECT_TRUE(platform::IsCardHandlerRegistered());
    // The variable is a list separated by colons, and each name in lower case gives a possible
    // file. There is no list for ubuntu here, so gnome-mimeapps.list is the one found.
    ScopedEnv desktop("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
    WriteText(platform::ConfigHome() + "/gnome-mimeapps.list",
              "[Default Applications]\nx-content/image-dcf=other.desktop\n");
    // SetUp removed other.desktop and this test does not write it, so the name comes from the list
    // without a check that the entry exists. The value also has no closing semicolon here.
    EXPECT_EQ(platform::UserDefaultHandler(kCardContentType), "other.desktop");
    EXPECT_FALSE(platform::IsCardHandlerRegistered());
    ::unlink((platform::ConfigHome() + "/gnome-mimeapps.list").c_str());
    // With the desktop's list gone the general list counts again, so the answer has to be read
    // afresh on each call.
    EXPECT_TRUE(platform::IsCardHandlerRegistered());
}

TEST_F(ShellIntegrationTest, AutostartEntryStartsTheProgramInTheTray)
{
    platform::DesktopEntryText entry;
    entry.name = "lumbra";
    entry.command = {"/opt/my apps/lumbra", "/tray"};
    ASSERT_TRUE(platform::WriteAutostartEntry(entry));
    EXPECT_TRUE(platform::HasAutostartEntry());
    const std::string text = ReadWholeFile(platform::AutostartEntryPath());
    // Only the argument with a blank is quoted. The program does not have to exist, since the
    // entry is written and read but not launched.
    EXPECT_NE(text.find("\nExec=\"/opt/my apps/lumbra\" /tray\n"), std::string::npos) << text;

    // A desktop that switches the entry off leaves the file with Hidden=true.
    WriteText(platform::AutostartEntryPath(), text + "Hidden=true\n");
    // The file is still there, so the answer has to come from its contents and not from its
    // presence.
    EXPECT_FALSE(platform::HasAutostartEntry());

    ASSERT_TRUE(platform::RemoveAutostartEntry());
    EXPECT_FALSE(Exists(platform::AutostartEntryPath()));
    // Removing an entry that is already gone counts as success, so callers need not ask first.
    EXPECT_TRUE(platform::RemoveAutostartEntry());
}

// The user's list of defaults and our entries kept as links (dotfiles) stay links: what we write
// goes where they lead, also for a link to a file not made yet, and the desktop's tool, which
// would move a new list over the link, is left out.
TEST_F(ShellIntegrationTest, FilesKeptAsLinksAreWrittenWhereTheLinksLead)
{
    const std::string dotfiles = testsupport::PrivateHome() + "/dotfiles-shell";
    QDir().mkpath(QString::fromStdString(dotfiles));
    const std::string autostart = platform::AutostartEntryPath();
    // symlink does not make missing folders, and SetUp removes files without making any.
    for (const std::string& file : {autostart, platform::CardHandlerEntryPath()})
        QDir().mkpath(QString::fromStdString(file.substr(0, file.rfind('/'))));
    // A link has its own path, the text stored in it, and the file it finally leads to. The last
    // two differ when the stored text is relative.
    struct Link
    {
        std::string name, to, lead;
    };
    // A relative target is resolved from the folder the link lies in, not from the working
    // directory. The three steps up take the applications folder back to the private home, from
    // which dotfiles-shell is reached.
    const Link links[] = {
        {platform::UserMimeAppsPath(), dotfiles + "/mimeapps.list", dotfiles + "/mimeapps.list"},
        {platform::CardHandlerEntryPath(), "../../../dotfiles-shell/transfer.desktop",
         dotfiles + "/transfer.desktop"},
        {autostart, dotfiles + "/autostart.desktop", dotfiles + "/autostart.desktop"},
    };
    // Only the list has a target so far. The two entries start as dangling links, so writing them
    // has to create the files they lead to.
    WriteText(dotfiles + "/mimeapps.list",
              "# mine\n[Default Applications]\ntext/plain=e.desktop\n");
    for (const Link& link : links) {
        ::unlink(link.name.c_str());
        ASSERT_EQ(::symlink(link.to.c_str(), link.name.c_str()), 0) << link.name;
    }
    ASSERT_TRUE(platform::RegisterCardHandler(Handler()));
    platform::DesktopEntryText entry;
    entry.name = "lumbra";
    entry.command = {"/opt/lumbra", "/tray"};
    ASSERT_TRUE(platform::WriteAutostartEntry(entry));
    for (const Link& link : links) {
        SCOPED_TRACE(link.name);
        struct stat st = {};
        // lstat looks at the link itself while Exists follows it. Together they show that the link
        // was not replaced by a plain file and that its target was written.
        ASSERT_EQ(::lstat(link.name.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_TRUE(Exists(link.lead));
    }
    EXPECT_EQ(ReadWholeFile(dotfiles + "/mimeapps.list"),
              "# mine\n[Default Applications]\ntext/plain=e.desktop\n"
              "x-content/image-dcf=lumbra-transfer.desktop;\n");
    EXPECT_NE(ReadWholeFile(dotfiles + "/transfer.desktop").find("/transfer"), std::string::npos);
    EXPECT_NE(ReadWholeFile(dotfiles + "/autostart.desktop").find("/tray"), std::string::npos);
    // Unregistering gives the list back as it was, still through the link.
    ASSERT_TRUE(platform::UnregisterCardHandler());
    EXPECT_EQ(ReadWholeFile(dotfiles + "/mimeapps.list"),
              "# mine\n[Default Applications]\ntext/plain=e.desktop\n");
    // A removal rewrites the list as well, so the link is checked again after it.
    struct stat st = {};
    ASSERT_EQ(::lstat(platform::UserMimeAppsPath().c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // unlink removes the links themselves; the files in the dotfiles folder stay.
    for (const Link& link : links) ::unlink(link.name.c_str());
}

// Our entries are written only when their text differs, so a repeated registration changes
// nothing on disk.
TEST_F(ShellIntegrationTest, DesktopEntryFilesAreWrittenOnlyWhenTheyDiffer)
{
    // SetUp does not clear this path. A file left from an earlier run with the same text would
    // make the first write report no change.
    const std::string path = platform::FolderVerbEntryPath();
    ::unlink(path.c_str());
    platform::DesktopEntryText entry;
    entry.name = "Browse with lumbra";
    entry.command = {"/opt/my apps/lumbra", "/browse"};
    entry.fieldCode = "%f";
    const std::string text = platform::BuildDesktopEntry(entry, {"inode/directory"}, true);
    bool changed = false;
    ASSERT_TRUE(platform::WriteDesktopEntryFile(path, text, &changed));
    EXPECT_TRUE(changed);
    // The flag is still true from the first write, so this also checks that the function sets it
    // to false itself when the text is the same.
    ASSERT_TRUE(platform::WriteDesktopEntryFile(path, text, &changed));
    EXPECT_FALSE(changed);
    EXPECT_EQ(ReadWholeFile(path), text);
    EXPECT_NE(text.find("\nExec=\"/opt/my apps/lumbra\" /browse %f\n"), std::string::npos);
    // Without update-desktop-database installed nothing happens and nothing fails.
    platform::RefreshDesktopDatabase();

    // Blanks around a name and empty items are dropped, and joining ends each name with a
    // semicolon. Splitting and joining therefore tidies a list: " a.desktop;;b.desktop ;" would
    // come back as "a.desktop;b.desktop;".
    EXPECT_EQ(platform::SplitDesktopList(" a.desktop;;b.desktop ;"),
              (std::vector<std::string>{"a.desktop", "b.desktop"}));
    EXPECT_EQ(platform::JoinDesktopList({"a.desktop", "b.desktop"}), "a.desktop;b.desktop;");

    ASSERT_TRUE(platform::RemoveDesktopEntryFile(path));
    EXPECT_FALSE(platform::DesktopEntryFileExists(path));
    // As with the autostart entry, a file that is already gone is no failure.
    EXPECT_TRUE(platform::RemoveDesktopEntryFile(path));
}

}  // namespace
