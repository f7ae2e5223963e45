// The start registrations for cameras and cards and the start at log-on: the registry as the
// system's camera services read it, and what the desktop's own tools read from the user's files.
#include "main/core/CameraLaunch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QProcess>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "framework/FileUtils.h"
#include "testsupport/TestEnvironment.h"
#include "framework/QvLocalization.h"
#include "framework/WindowsVersion.h"
#include "main/core/FileHelpers.h"
#include "platform/OsVersion.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/ShellIntegration.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/Fixtures.h"

namespace {

using platform::RegAccess;
using platform::RegKey;
using platform::RegRoot;

// The tests spell out each key themselves, so a path that changes in the registration code shows
// up as a failure here. The handler key and the next one belong together: the handler's
// InvokeProgID "dravelux.AutoPlay" and InvokeVerb "lumbra.Transfer" are the two names that make up
// the path of kShellKey.
constexpr char kHandlersKey[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\AutoplayHandlers\\Handlers\\"
    "lumbra.Transfer";
constexpr char kShellKey[] = "SOFTWARE\\Classes\\dravelux.AutoPlay\\shell\\lumbra.Transfer";
constexpr char kStiAppsKey[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\StillImage\\Registered Applications";
constexpr char kStiEventsKey[] =
    "System\\CurrentControlSet\\Control\\StillImage\\Events\\STIProxyEvent";
constexpr char kWiaKey[] = "SYSTEM\\CurrentControlSet\\Control\\StillImage\\Events\\Connected";
constexpr char kRunKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// A file that cannot be opened gives an empty text, so a search in it finds nothing and the
// expectation fails with an empty printout.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The marker "(missing)" keeps an absent value apart from one that is present but empty; a plain
// empty string could not tell the two.
std::string Value(RegRoot root, const std::string& key, const std::string& name)
{
    const auto value = RegKey::Open(root, key).QueryValue(name);
    return value ? value->ToString() : std::string("(missing)");
}

// What the desktop answers for cards and cameras, asked with its own tool.
std::string DesktopDefault()
{
    QProcess process;
    process.start("xdg-mime", {"query", "default", "x-content/image-dcf"});
    // The wait is bounded to 20 seconds, so a tool that hangs or never started leads to a failed
    // comparison and not to a stuck run. The tool ends its answer with a newline, which trimmed()
    // takes off.
    process.waitForFinished(20000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed().toStdString();
}

// Builds the answer of a simulated Windows NT workstation, for example Nt(5, 1, 2600) for XP. It
// takes effect in two steps: SetOsVersionQuery installs it and DetectWindowsVersion then evaluates
// it.
platform::OsVersionQuery Nt(uint32_t major, uint32_t minor, uint32_t build)
{
    platform::OsVersionQuery q;
    q.major = major;
    q.minor = minor;
    q.build = build;
    q.platformId = platform::OsPlatformId::NT;
    q.productType = platform::OsProductType::Workstation;
    return q;
}

// One call of the messenger, kept for comparison. The defaulted equality compares all three
// fields, so whole message lists can be checked at once, order included.
struct Message
{
    uint32_t textId;
    LaunchMessageIcon icon;
    // The tests expect 0 with the error messages and the text's own id with the warning that the
    // camera launch was changed.
    int remember;
    bool operator==(const Message&) const = default;
};

// Gives each test empty registrations and replaces the user messages by a recording in m_messages.
// The state lives in the registry and in the user's files, outside the fixture object, so it is
// cleared before a test as well as after it.
class CameraLaunchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::ResetOsVersionQuery();
        DetectWindowsVersion();
        ClearEverything();
        // The lambda holds a pointer to this fixture, so it must not stay installed longer than
        // the fixture lives; TearDown replaces it with an empty messenger.
        SetCameraLaunchMessenger([this](uint32_t id, LaunchMessageIcon icon, int remember) {
            m_messages.push_back({id, icon, remember});
        });
    }
    void TearDown() override
    {
        SetCameraLaunchMessenger({});
        // The override of the rights outlives a single test; without this reset the next test
        // would start with the rights the last one chose.
        OverrideMachineWideRights(std::nullopt);
        platform::ResetOsVersionQuery();
        DetectWindowsVersion();
        ClearEverything();
    }

    static void ClearEverything()
    {
        RegKey machine = RegKey::Open(RegRoot::LocalMachine, "", RegAccess::ReadWrite);
        // Whole branches go, not just the keys named above, so subkeys whose names the tests do
        // not know in advance (the Still Image and WIA events) disappear too.
        for (const char* key : {"SOFTWARE\\Classes\\dravelux.AutoPlay",
                                "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer",
                                "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\StillImage",
                                "SYSTEM\\CurrentControlSet\\Control\\StillImage"})
            if (machine.OpenSubKey(key).IsValid()) machine.DeleteSubKeyTree(key);
        RegKey user = RegKey::Create(RegRoot::CurrentUser, "Software");
        for (const char* key :
             {"Microsoft\\Windows\\CurrentVersion\\Run", "dravelux.\\lumbra\\Shell Integration"})
            if (user.OpenSubKey(key).IsValid()) user.DeleteSubKeyTree(key);
        // A file that is not there is the normal case, so the results of unlink are ignored. The
        // entries go first because rmdir removes only an empty folder. The applications path is
        // then tried as a plain file as well, since AUserFileThatCannotBeWrittenIsReported puts
        // one there; whichever call does not fit fails without effect.
        for (const std::string& file :
             {platform::UserMimeAppsPath(), platform::CardHandlerEntryPath(),
              platform::AutostartEntryPath(), OtherEntryPath()})
            ::unlink(file.c_str());
        ::rmdir((platform::DataHome() + "/applications").c_str());
        ::unlink((platform::DataHome() + "/applications").c_str());
    }

    static std::string OtherEntryPath()
    {
        return platform::DataHome() + "/applications/other.desktop";
    }

    // The program the user had for cards before.
    static void ChooseOtherHandler()
    {
        // An output stream does not create folders, so the folder must exist before the entry is
        // written.
        QDir().mkpath(QString::fromStdString(platform::DataHome() + "/applications"));
        // The temporary stream closes at the end of the statement, so the entry is complete on
        // disk before xdg-mime reads it.
        std::ofstream(OtherEntryPath()) << "[Desktop Entry]\nType=Application\nName=Other\n"
                                           "Exec=/bin/true %f\nMimeType=x-content/image-dcf;\n";
        ASSERT_EQ(
            QProcess::execute("xdg-mime", {"default", "other.desktop", "x-content/image-dcf"}), 0);
        // Confirms the starting point: a later check that "other.desktop" came back means
        // something only if it was the default before the registration.
        ASSERT_EQ(DesktopDefault(), "other.desktop");
    }

    // The position in the result is the device kind, so {true, false, false, false, false} means
    // that kind 0 alone is registered. Kinds 2 and 3 do not show at their own positions after
    // registering: the tests expect them at position 4.
    static std::vector<bool> RegisteredKinds()
    {
        std::vector<bool> kinds;
        for (int kind = 0; kind <= 4; ++kind) kinds.push_back(IsCameraLaunchRegistered(kind));
        return kinds;
    }

    testsupport::EnglishTexts m_english;
    // Grows in the order of the calls. ClearEverything leaves it alone, so a test that loops also
    // sees the messages of its earlier rounds.
    std::vector<Message> m_messages;
    // The desktop's own default list would take precedence over the user's.
    testsupport::ScopedEnv m_noDesktop{"XDG_CURRENT_DESKTOP", nullptr};
};

TEST_F(CameraLaunchTest, SupportedKindsFollowTheSystemGeneration)
{
    // The array is indexed by device kind. Kinds 2 and 3 are unsupported in every row, yet
    // RegisterCameraLaunch accepts them in the tests below and the result counts as kind 4.
    const struct
    {
        const char* name;
        platform::OsVersionQuery query;
        bool kinds[5];
    } cases[] = {
        {"Vista", Nt(6, 0, 6000), {true, true, false, false, true}},
        {"XP", Nt(5, 1, 2600), {true, true, false, false, true}},
        {"2000", Nt(5, 0, 2195), {false, false, false, false, true}},
        {"NT 4", Nt(4, 0, 1381), {false, false, false, false, false}},
    };
    for (const auto& c : cases) {
        platform::SetOsVersionQuery(c.query);
        DetectWindowsVersion();
        for (int kind = 0; kind < 5; ++kind)
            EXPECT_EQ(IsDeviceKindSupported(kind), c.kinds[kind]) << c.name << " kind " << kind;
    }
}

// Kind 0 (cards and cameras that mount): the AutoPlay handler in the machine hive when the
// process may write it, and in every case the desktop's default handler for cards; taking it
// back gives the user's earlier handler back.
TEST_F(CameraLaunchTest, CardHandlerRegistersAndTheEarlierOneComesBack)
{
    REQUIRE_TOOL("xdg-mime");
    const std::string installed = GetInstalledProgramPath();
    const std::string verb = LoadResString(IDS_TRANSFER_VERB);
    // An empty verb would make the later comparisons with "Action" and the shell key accept blank
    // values.
    ASSERT_FALSE(verb.empty());
    for (const bool rights : {true, false}) {
        SCOPED_TRACE(rights ? "with administrator rights" : "as an ordinary user");
        OverrideMachineWideRights(rights);
        // Needed in each round, because the ClearEverything at the end of the round also deletes
        // the other program's entry.
        ChooseOtherHandler();

        RegisterCameraLaunch(0);
        EXPECT_EQ(DesktopDefault(), platform::kCardHandlerEntry);
        const std::string entry = ReadText(platform::CardHandlerEntryPath());
        // The newlines on both sides pin the whole line, so an extra switch or quotation marks
        // around the path would fail.
        EXPECT_NE(entry.find("\nExec=" + installed + " /transfer %f\n"), std::string::npos)
            << entry;
        EXPECT_EQ(RegisteredKinds(), (std::vector<bool>{true, false, false, false, false}));
        // The handler key must exist in the round with rights and must be absent in the other,
        // while the desktop's default and the registered kinds are the same in both.
        EXPECT_EQ(RegKey::Open(RegRoot::LocalMachine, kHandlersKey).IsValid(), rights);
        if (rights) {
            EXPECT_EQ(Value(RegRoot::LocalMachine, kHandlersKey, "Action"), verb);
            EXPECT_EQ(Value(RegRoot::LocalMachine, kHandlersKey, "Provider"), "lumbra");
            EXPECT_EQ(Value(RegRoot::LocalMachine, kHandlersKey, "InvokeProgID"),
                      "dravelux.AutoPlay");
            EXPECT_EQ(Value(RegRoot::LocalMachine, kHandlersKey, "InvokeVerb"), "lumbra.Transfer");
            EXPECT_EQ(Value(RegRoot::LocalMachine, kHandlersKey, "DefaultIcon"), installed + ",0");
            EXPECT_EQ(Value(RegRoot::LocalMachine, kShellKey, ""), verb);
            // The registry command puts the program path in quotation marks and passes the item as
            // %L; the desktop entry checked above has the bare path and %f.
            EXPECT_EQ(Value(RegRoot::LocalMachine, std::string(kShellKey) + "\\command", ""),
                      "\"" + installed + "\" /transfer %L");
        }

        UnregisterCameraLaunch();
        EXPECT_EQ(DesktopDefault(), "other.desktop");
        EXPECT_EQ(RegisteredKinds(), (std::vector<bool>(5, false)));
        EXPECT_FALSE(RegKey::Open(RegRoot::LocalMachine, kHandlersKey).IsValid());
        EXPECT_FALSE(RegKey::Open(RegRoot::LocalMachine, kShellKey).IsValid());
        // An ordinary user's registration is complete without the machine hive: no message.
        EXPECT_TRUE(m_messages.empty());
        ClearEverything();
    }
}

// Kinds 2 to 4 start the program through the Still Image launch; kind 1 through the WIA
// connection event. Each replaces the other.
TEST_F(CameraLaunchTest, StillImageAndWiaRegistrations)
{
    REQUIRE_TOOL("xdg-mime");
    OverrideMachineWideRights(true);
    const std::string installed = GetInstalledProgramPath();
    // The warning expected each time kind 2 or kind 1 is registered here. The final change to kind
    // 0 adds none, so the count ends at two.
    const Message changed{IDS_CAMERA_LAUNCH_CHANGED, LaunchMessageIcon::Warning,
                          static_cast<int>(IDS_CAMERA_LAUNCH_CHANGED)};

    RegisterCameraLaunch(2);
    EXPECT_EQ(Value(RegRoot::LocalMachine, kStiAppsKey, "lumbra"), installed);
    const auto events = RegKey::Open(RegRoot::LocalMachine, kStiEventsKey).SubKeyNames();
    // The name of the event's subkey is not fixed by the test, which takes whatever single subkey
    // it finds. The assertion guards the index below and also rules out a second registration.
    ASSERT_EQ(events.size(), 1u);
    const std::string event = std::string(kStiEventsKey) + "\\" + events[0];
    EXPECT_EQ(Value(RegRoot::LocalMachine, event, "Name"), "lumbra");
    EXPECT_EQ(Value(RegRoot::LocalMachine, event, "Desc"), LoadResString(IDS_TRANSFER_VERB));
    EXPECT_EQ(Value(RegRoot::LocalMachine, event, "Icon"), "sti_ci.dll,0");
    // The desktop's card handler is set for this kind too, but that alone does not make kind 0
    // count as registered: position 0 in the next check is false.
    EXPECT_EQ(DesktopDefault(), platform::kCardHandlerEntry);
    EXPECT_EQ(RegisteredKinds(), (std::vector<bool>{false, false, false, false, true}));
    EXPECT_EQ(m_messages, std::vector<Message>{changed});

    // Registered already: nothing happens, nothing is said.
    RegisterStillImage();
    EXPECT_EQ(m_messages.size(), 1u);

    RegisterCameraLaunch(1);
    EXPECT_EQ(m_messages, (std::vector<Message>{changed, changed}));
    // Switching to WIA must take away both halves of the Still Image launch, the application value
    // and the event subkey; either one left over would still point the system at the program.
    EXPECT_FALSE(RegKey::Open(RegRoot::LocalMachine, kStiAppsKey).QueryValue("lumbra"));
    EXPECT_TRUE(RegKey::Open(RegRoot::LocalMachine, kStiEventsKey).SubKeyNames().empty());
    const auto connected = RegKey::Open(RegRoot::LocalMachine, kWiaKey).SubKeyNames();
    ASSERT_EQ(connected.size(), 1u);
    const std::string wia = std::string(kWiaKey) + "\\" + connected[0];
    EXPECT_EQ(Value(RegRoot::LocalMachine, wia, "Name"), "lumbra");
    // Unlike the card handler's command, this one passes no %L: the program is started for the
    // transfer without being told a folder.
    EXPECT_EQ(Value(RegRoot::LocalMachine, wia, "Cmdline"), "\"" + installed + "\" /transfer");
    EXPECT_EQ(Value(RegRoot::LocalMachine, wia, "Icon"), installed + ",0");
    EXPECT_EQ(RegisteredKinds(), (std::vector<bool>{false, true, false, false, false}));
    EXPECT_EQ(DesktopDefault(), platform::kCardHandlerEntry);

    RegisterCameraLaunch(0);
    EXPECT_TRUE(RegKey::Open(RegRoot::LocalMachine, kWiaKey).SubKeyNames().empty());
    EXPECT_EQ(RegisteredKinds(), (std::vector<bool>{true, false, false, false, false}));
    EXPECT_EQ(m_messages.size(), 2u);
}

TEST_F(CameraLaunchTest, OlderSystemsRegisterOnlyWhatTheyKnow)
{
    REQUIRE_TOOL("xdg-mime");
    OverrideMachineWideRights(true);
    // Registered under the default system version first, so that the simulated Windows 2000 below
    // has something to remove.
    RegisterCameraLaunch(0);
    ASSERT_TRUE(IsCameraLaunchRegistered(0));

    // Windows 2000 has no AutoPlay handlers: kind 0 only removes what was there.
    platform::SetOsVersionQuery(Nt(5, 0, 2195));
    DetectWindowsVersion();
    RegisterCameraLaunch(0);
    EXPECT_FALSE(RegKey::Open(RegRoot::LocalMachine, kHandlersKey).IsValid());
    EXPECT_FALSE(platform::IsCardHandlerRegistered());
    // No earlier handler was chosen in this test, so the machine's own lists may answer with
    // anything or nothing; only our entry is ruled out.
    EXPECT_NE(DesktopDefault(), platform::kCardHandlerEntry);

    // On XP kind 3 (serial cameras) uses the Still Image launch.
    platform::SetOsVersionQuery(Nt(5, 1, 2600));
    DetectWindowsVersion();
    RegisterCameraLaunch(3);
    EXPECT_EQ(RegisteredKinds(), (std::vector<bool>{false, false, false, false, true}));
}

// Without administrator rights a machine-wide registration made earlier cannot be removed: the
// user is told, and the user's own handler goes all the same.
TEST_F(CameraLaunchTest, MachineRegistrationWithoutRightsIsReported)
{
    REQUIRE_TOOL("xdg-mime");
    // Rights are granted for the registration and withdrawn before the removal, which leaves a
    // machine key behind that the process may not delete.
    OverrideMachineWideRights(true);
    RegisterCameraLaunch(0);
    OverrideMachineWideRights(false);
    UnregisterCameraLaunch();
    // Exactly one error is expected. In CardHandlerRegistersAndTheEarlierOneComesBack the same
    // removal without rights stays silent, because no machine key was there.
    EXPECT_EQ(m_messages,
              (std::vector<Message>{{IDS_SYSTEM_HELPER_MISSING, LaunchMessageIcon::Error, 0}}));
    EXPECT_TRUE(RegKey::Open(RegRoot::LocalMachine, kHandlersKey).IsValid());
    EXPECT_FALSE(platform::IsCardHandlerRegistered());
}

TEST_F(CameraLaunchTest, AUserFileThatCannotBeWrittenIsReported)
{
    // Without rights the machine hive cannot stand in, so the registration depends wholly on the
    // user's files.
    OverrideMachineWideRights(false);
    // A file where the folder of desktop entries belongs.
    std::ofstream(platform::DataHome() + "/applications") << "not a folder";
    RegisterCameraLaunch(0);
    EXPECT_EQ(m_messages,
              (std::vector<Message>{{IDS_SYSTEM_HELPER_MISSING, LaunchMessageIcon::Error, 0}}));
    EXPECT_FALSE(IsCameraLaunchRegistered(0));
}

TEST_F(CameraLaunchTest, RunAtStartupRoundTrip)
{
    // The start at log-on uses the path of the running module, whereas the camera registrations
    // above expect GetInstalledProgramPath.
    const std::string program = GetModulePath();
    ASSERT_FALSE(IsRunAtStartup());

    SetRunAtStartup();
    // The registration has two parts, this Run value and the desktop's autostart entry, and both
    // must appear and disappear together.
    EXPECT_EQ(Value(RegRoot::CurrentUser, kRunKey, "lumbra"), "\"" + program + "\" /tray");
    EXPECT_TRUE(IsRunAtStartup());
    EXPECT_TRUE(platform::HasAutostartEntry());
    const std::string entry = ReadText(platform::AutostartEntryPath());
    EXPECT_NE(entry.find("\nExec=" + program + " /tray\n"), std::string::npos) << entry;

    RemoveRunAtStartup();
    EXPECT_EQ(Value(RegRoot::CurrentUser, kRunKey, "lumbra"), "(missing)");
    EXPECT_FALSE(IsRunAtStartup());
    EXPECT_FALSE(platform::HasAutostartEntry());
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(CameraLaunchTest, RunValueIsReadIgnoringCaseAndSwitches)
{
    std::string upper = GetModulePath();
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    // The value may be quoted or bare, in another case and followed by further switches; only the
    // program path decides. An empty value is present in the registry but names no program, so it
    // counts as not registered.
    const struct
    {
        std::string value;
        bool running;
    } cases[] = {
        {"\"" + upper + "\" /tray", true},
        {"\"" + GetModulePath() + "\" /tray /forcemulti", true},
        {GetModulePath(), true},
        {"\"/usr/bin/other\" /tray", false},
        {"", false},
    };
    for (const auto& c : cases) {
        RegKey run = RegKey::Create(RegRoot::CurrentUser, kRunKey);
        // Written directly, without SetRunAtStartup, so no autostart entry is made: the rows that
        // expect true show that the Run value is enough by itself. Each row overwrites the one
        // before.
        ASSERT_TRUE(run.SetValue("lumbra", platform::RegValue::String(c.value)));
        EXPECT_EQ(IsRunAtStartup(), c.running) << c.value;
    }
}

}  // namespace
