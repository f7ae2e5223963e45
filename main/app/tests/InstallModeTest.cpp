// The install and uninstall modes as the product's setup runs them: the real program in a
// clean home, with another program already the user's default for JPEG pictures.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "platform/Registry.h"
#include "testsupport/AnotherUser.h"
#include "testsupport/BuildPaths.h"
#include "testsupport/ElevationStandIn.h"
#include "testsupport/FileBytes.h"
#include "testsupport/Fixtures.h"
#include "testsupport/TestEnvironment.h"

using platform::RegKey;
using platform::RegRoot;
using platform::RegValue;

namespace {

// Every file below the folder with its content.
std::map<std::string, std::string> InstallTree(const std::string& folder)
{
    std::map<std::string, std::string> files;
    QDirIterator it(QString::fromStdString(folder), QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const std::string path = it.next().toStdString();
        files[path.substr(folder.size())] = testsupport::ReadWholeFile(path);
    }
    return files;
}

// Runs the program (or another tool) with this process's environment; its exit code.
int RunInstallTool(const QString& program, const QStringList& arguments,
                   std::string* output = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(output ? QProcess::SeparateChannels
                                         : QProcess::ForwardedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120000)) return -1;
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput()).trimmed().toStdString();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

std::string InstallDesktopDefault(const char* type)
{
    std::string answer;
    RunInstallTool("xdg-mime", {"query", "default", type}, &answer);
    return answer;
}

// A home of its own, with the hives in it: the program and the desktop's tools see only it.
class CleanInstallHome
{
public:
    CleanInstallHome()
    {
        m_root = QString::fromStdString(testsupport::PrivateHome()) + "/install-home";
        QDir(m_root).removeRecursively();
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                 "LUMBRA_MACHINE_REGISTRY", "XDG_DATA_DIRS"}) {
            const char* value = std::getenv(name);
            m_saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
        }
        Set("HOME", "");
        Set("XDG_CONFIG_HOME", "/.config");
        Set("XDG_DATA_HOME", "/.local/share");
        Set("XDG_CACHE_HOME", "/.cache");
        Set("LUMBRA_MACHINE_REGISTRY", "/machine");
        platform::ResetRegistryCache();
    }
    ~CleanInstallHome()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        platform::ResetRegistryCache();
    }
    std::string Path(const char* sub) const { return (m_root + sub).toStdString(); }

private:
    void Set(const char* name, const char* sub)
    {
        QDir().mkpath(m_root + sub);
        ::setenv(name, (m_root + sub).toUtf8().constData(), 1);
    }

    QString m_root;
    std::map<std::string, std::optional<std::string>> m_saved;
};

// What the install and uninstall modes may touch: the user's and the machine's files.
std::map<std::string, std::string> InstallSnapshot(const CleanInstallHome& home)
{
    std::map<std::string, std::string> all;
    for (const char* folder : {"/.config", "/.local/share", "/machine"})
        for (const auto& [path, text] : InstallTree(home.Path(folder))) all[folder + path] = text;
    return all;
}

void SetInstallStrings(RegRoot root, const std::string& path,
                       const std::vector<std::pair<std::string, std::string>>& values)
{
    RegKey key = RegKey::Create(root, path);
    ASSERT_TRUE(key.IsValid()) << path;
    for (const auto& [name, text] : values) ASSERT_TRUE(key.SetValue(name, RegValue::String(text)));
}

}  // namespace

TEST(InstallModeTest, InstallTakesThePictureTypesAndUninstallLeavesEverythingAsBefore)
{
    REQUIRE_TOOL("xdg-mime");
    const CleanInstallHome home;
    // Where the machine's hive runs the program through the elevation program, it is the
    // stand-in; a program that runs as root writes the machine's hive itself.
    const testsupport::ElevationStandIn standIn;
    const QString lumbra = QString::fromStdString(testsupport::BinaryDir() + "/bin/lumbra");

    // Another viewer is the user's default for JPEG pictures.
    const std::string applications = home.Path("/.local/share/applications");
    QDir().mkpath(QString::fromStdString(applications));
    std::ofstream(applications + "/viewer.desktop")
        << "[Desktop Entry]\nType=Application\nName=Viewer\nExec=/bin/true %f\n"
           "MimeType=image/jpeg;image/png;\n";
    // As installing it would, where the desktop keeps a cache of the types' handlers.
    (void)RunInstallTool("update-desktop-database", {QString::fromStdString(applications)});
    ASSERT_EQ(RunInstallTool("xdg-mime", {"default", "viewer.desktop", "image/jpeg"}), 0);
    ASSERT_EQ(InstallDesktopDefault("image/jpeg"), "viewer.desktop");

    // The settings the setup leaves, and the keys a lived-in system has.
    SetInstallStrings(RegRoot::CurrentUser, "Software\\dravelux.\\lumbra",
                      {{"AssocInstall", "ALL"}});
    SetInstallStrings(RegRoot::CurrentUser, "Software\\dravelux.\\lumbra\\Image Browser",
                      {{"Start Folder Name", home.Path("/Pictures")}});
    SetInstallStrings(RegRoot::CurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                      {{"other", "/usr/bin/other"}});
    SetInstallStrings(RegRoot::CurrentUser,
                      "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.jpg",
                      {{"ProgID", "viewer.jpg"}});
    SetInstallStrings(RegRoot::ClassesRoot, ".jpg", {{"", "viewer.jpg"}});
    SetInstallStrings(RegRoot::ClassesRoot, "viewer.jpg\\shell\\open\\command",
                      {{"", "/bin/true"}});
    SetInstallStrings(RegRoot::ClassesRoot, "Folder\\shell\\open", {{"", "Open"}});
    SetInstallStrings(RegRoot::LocalMachine, "SOFTWARE\\Classes\\other.AutoPlay", {{"", "Other"}});
    SetInstallStrings(RegRoot::LocalMachine,
                      "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\AutoplayHandlers\\"
                      "EventHandlers\\ShowPicturesOnArrival",
                      {{"OtherHandler", ""}});
    SetInstallStrings(RegRoot::LocalMachine,
                      "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\AutoplayHandlers\\"
                      "Handlers\\OtherHandler",
                      {{"Action", "Other"}});
    std::map<std::string, std::string> before = InstallSnapshot(home);
    // The setup's choice is read once and gone.
    const std::string hkcu = "/.config/dravelux/registry/HKCU.reg";
    const std::string choice = "\"AssocInstall\"=\"ALL\"\n";
    ASSERT_NE(before[hkcu].find(choice), std::string::npos);
    before[hkcu].erase(before[hkcu].find(choice), choice.size());

    ASSERT_EQ(RunInstallTool(lumbra, {"/install"}), 0);
    EXPECT_EQ(InstallDesktopDefault("image/jpeg"), "lumbra-open.desktop");
    EXPECT_EQ(InstallDesktopDefault("image/png"), "lumbra-open.desktop");
    EXPECT_EQ(RegKey::Open(RegRoot::ClassesRoot, ".jpg").QueryValue("")->ToString(), "lumbra.jpg");
    EXPECT_EQ(RegKey::Open(RegRoot::ClassesRoot, ".jpg").QueryValue("Previous Type")->ToString(),
              "viewer.jpg");
    EXPECT_TRUE(RegKey::Open(RegRoot::ClassesRoot, "lumbra.raw\\shell\\open\\command").IsValid());
    EXPECT_TRUE(RegKey::Open(RegRoot::LocalMachine,
                             "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\"
                             "AutoplayHandlers\\Handlers\\lumbra.Browse")
                    .IsValid());
    EXPECT_FALSE(RegKey::Open(RegRoot::CurrentUser, "Software\\dravelux.\\lumbra")
                     .QueryValue("AssocInstall"));
    // The desktop offers browsing a connected card beside its default handler: our entry, listed
    // for cards, runs the browser on the card.
    {
        std::ifstream entryFile(
            home.Path("/.local/share/applications/lumbra-browse-media.desktop"));
        const std::string entry((std::istreambuf_iterator<char>(entryFile)),
                                std::istreambuf_iterator<char>());
        EXPECT_NE(entry.find("MimeType=x-content/image-dcf;"), std::string::npos) << entry;
        EXPECT_NE(entry.find(" /browse %f\n"), std::string::npos) << entry;
    }

    ASSERT_EQ(RunInstallTool(lumbra, {"/uninstall"}), 0);
    EXPECT_EQ(InstallDesktopDefault("image/jpeg"), "viewer.desktop");
    const std::map<std::string, std::string> after = InstallSnapshot(home);
    for (const auto& [path, text] : before) {
        const auto found = after.find(path);
        if (found == after.end())
            ADD_FAILURE() << path << " is gone";
        else
            EXPECT_EQ(found->second, text) << path;
    }
    for (const auto& [path, text] : after)
        if (!before.count(path)) ADD_FAILURE() << path << " is new:\n" << text;
}

// A display number whose X server does not run: no socket and no lock file of its.
std::string DeadDisplay()
{
    for (int n = 129; n < 400; ++n) {
        const std::string number = std::to_string(n);
        if (!QFile::exists(QString::fromStdString("/tmp/.X11-unix/X" + number)) &&
            !QFile::exists(QString::fromStdString("/tmp/.X" + number + "-lock")))
            return ":" + number;
    }
    return ":399";
}

// The modes that open no window run and end normally where there is no display to be had: none
// at all (a package's script, ssh, a root shell), or a display variable that nothing answers (a
// stale ssh session, su): no "could not connect to display" abort, and the registrations are
// made and taken away.
TEST(InstallModeTest, WindowlessModesRunWithoutADisplay)
{
    REQUIRE_TOOL("xdg-mime");
    const CleanInstallHome home;
    const testsupport::ElevationStandIn standIn;
    const QString lumbra = QString::fromStdString(testsupport::BinaryDir() + "/bin/lumbra");
    const QString deadWayland =
        QString::fromStdString(home.Path("/.cache")) + "/wayland-nothing-listens";
    const struct
    {
        const char* what;
        std::vector<std::pair<QString, QString>> variables;
    } cases[] = {
        {"no display", {}},
        {"an X display nothing listens on", {{"DISPLAY", QString::fromStdString(DeadDisplay())}}},
        {"a Wayland socket nothing listens on", {{"WAYLAND_DISPLAY", deadWayland}}},
    };
    const auto registered = [] {
        platform::ResetRegistryCache();
        return RegKey::Open(RegRoot::LocalMachine,
                            "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\"
                            "AutoplayHandlers\\Handlers\\lumbra.Browse")
            .IsValid();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(name);
        for (const auto& [name, value] : c.variables) environment.insert(name, value);
        for (const char* mode : {"/install", "/quit", "/uninstall"}) {
            QProcess process;
            process.setProcessEnvironment(environment);
            process.setProcessChannelMode(QProcess::ForwardedChannels);
            process.start(lumbra, {mode});
            ASSERT_TRUE(process.waitForFinished(120000)) << mode;
            EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << mode;
            EXPECT_EQ(process.exitCode(), 0) << mode;
            if (std::string(mode) == "/install") {
                EXPECT_TRUE(registered()) << mode;
            }
        }
        EXPECT_FALSE(registered());
    }
}

// A plain user with no way to get administrator rights (the elevation program refuses, as a
// cancelled prompt does, or is missing): each mode makes the user's own half, says what could
// not be made and ends with status 1, so that a setup or script does not count on a machine-wide
// registration that is not there. Run by root, the program drops to another user first.
TEST(InstallModeTest, WithoutAdministratorRightsEachModeSaysSoAndEndsWithOne)
{
    REQUIRE_TOOL("xdg-mime");
    const CleanInstallHome home;
    const uid_t user = ::geteuid() == 0 ? testsupport::kActingUser : ::geteuid();
    const QString lumbra = QString::fromStdString(testsupport::BinaryDir() + "/bin/lumbra");
    const testsupport::ElevationStandIn refusing("pkexec-refuses", 126);
    ::chmod(refusing.Path().c_str(), 0755);  // the other user runs it
    const struct
    {
        const char* what;
        std::string program;
    } elevations[] = {
        {"refused", refusing.Path()},
        {"missing", testsupport::PrivateHome() + "/no-pkexec-here"},
    };
    // The other user reaches the home and the program through the test's own folder.
    const std::string top = testsupport::PrivateHome();
    struct stat topInfo = {};
    ASSERT_EQ(::stat(top.c_str(), &topInfo), 0);
    if (user != ::geteuid()) ::chmod(top.c_str(), 0711);
    for (const auto& elevation : elevations) {
        SCOPED_TRACE(elevation.what);
        ASSERT_EQ(
            RunInstallTool("chown", {"-R", QString::number(user) + ":" + QString::number(user),
                                     QString::fromStdString(home.Path(""))}),
            0);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LUMBRA_PKEXEC", QString::fromStdString(elevation.program));
        if (user != ::geteuid()) environment.remove("XDG_RUNTIME_DIR");  // the test's own
        for (const char* mode : {"/install", "/uninstall"}) {
            QProcess process;
            process.setProcessEnvironment(environment);
            if (user != ::geteuid())
                process.setChildProcessModifier([user] {
                    if (::setresgid(user, user, user) != 0 || ::setresuid(user, user, user) != 0)
                        ::_exit(99);
                });
            process.start(lumbra, {mode});
            ASSERT_TRUE(process.waitForFinished(120000)) << mode;
            const std::string errors =
                QString::fromUtf8(process.readAllStandardError()).toStdString();
            EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << mode;
            EXPECT_EQ(process.exitCode(), 1) << mode << "\n" << errors;
            EXPECT_NE(errors.find("could not be made completely"), std::string::npos)
                << mode << "\n"
                << errors;
            // The user's own half is made all the same: the browser's start folder.
            if (std::string(mode) == "/install") {
                const std::string settings =
                    testsupport::ReadWholeFile(home.Path("/.config/dravelux/registry/HKCU.reg"));
                EXPECT_NE(settings.find("\"Start Folder Name\""), std::string::npos) << settings;
            }
        }
    }
    ::chmod(top.c_str(), topInfo.st_mode & 07777);
}
