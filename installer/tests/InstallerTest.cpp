// The screensaver installer as a user meets it: a copy of bin/pelorama-install filled with a
// screensaver as the show builder fills it, run with its question box or as a program, its
// screensaver run, and its uninstaller leaving the user's folders and settings as they were.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <span>

#include "framework/ResourceUi.h"
#include "installer/InstallerRun.h"
#include "installer/ScreensaverInstaller.h"
#include "showformat/ResourcePack.h"
#include "platform/Registry.h"
#include "platform/Resources.h"
#include "resources/TextIds.h"
#include "testsupport/BuildPaths.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FileBytes.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/ModalDialogDriver.h"

namespace {

using namespace installer;

const std::string kSaverName = "Holiday Show.scr";
const std::string kBaseName = "Holiday Show";

// A small real program (it ends with status 0) carrying a container of the given version, as a
// built screensaver carries its own.
std::string SaverProgram(uint16_t major)
{
    std::string bytes = testsupport::ReadWholeFile("/bin/true");
    platform::ResourceBuilder container;
    platform::ResVersion version;
    version.file[0] = major;
    version.file[1] = 6;
    container.SetVersion(version);
    return bytes + container.Serialize();
}

// What the user's folders hold: every path below root with its bytes ("/" for folders).
std::map<std::string, std::string> Snapshot(const QString& root)
{
    std::map<std::string, std::string> tree;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        tree[path.toStdString()] =
            it.fileInfo().isDir() ? "/" : testsupport::ReadWholeFile(path.toStdString());
    }
    return tree;
}

class InstallerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_saved = {std::getenv("HOME") ? std::getenv("HOME") : "",
                   std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : ""};
        setenv("HOME", m_home.path().toUtf8().constData(), 1);
        setenv("XDG_DATA_HOME", (m_home.path() + "/data").toUtf8().constData(), 1);
        m_saver = SaverProgram(4);
        m_installer = Filled(m_saver);
    }
    void TearDown() override
    {
        setenv("HOME", m_saved.first.c_str(), 1);
        if (m_saved.second.empty())
            unsetenv("XDG_DATA_HOME");
        else
            setenv("XDG_DATA_HOME", m_saved.second.c_str(), 1);
    }

    // A copy of the built installer whose pack holds saver and the texts, as the show builder
    // writes it.
    std::string Filled(const std::string& saver, const std::string& name = "installer")
    {
        std::string program =
            testsupport::ReadWholeFile(testsupport::BinaryDir() + "/bin/pelorama-install");
        const auto* data = reinterpret_cast<const uint8_t*>(program.data());
        const std::optional<media::ShowParts> parts =
            media::LocateShowParts(std::span<const uint8_t>(data, program.size()));
        EXPECT_TRUE(parts && parts->hasPack) << "bin/pelorama-install ships no pack";
        if (parts) program.resize(parts->programEnd);
        InstallerContent content;
        content.title = "Holiday Show setup " + name;
        content.question = "Install Holiday Show?";
        content.fileName = kSaverName;
        content.success = "Holiday Show is installed.";
        content.failure = "Holiday Show could not be installed.";
        content.saver = saver;
        program += BuildInstallerPack(content, program.size());
        const std::string path = m_work.filePath(QString::fromStdString(name)).toStdString();
        std::ofstream(path, std::ios::binary) << program;
        chmod(path.c_str(), 0755);
        return path;
    }

    std::string Target() const
    {
        return m_home.path().toStdString() + "/data/dravelux/screensavers/" + kSaverName;
    }
    std::string Hive() const
    {
        return platform::ExportRegKey(platform::RegRoot::CurrentUser, "Software");
    }

    // Runs a program with the test's folders; its exit code, output in out and errors.
    int Run(const std::string& program, const QStringList& arguments, std::string* out = nullptr,
            std::string* errors = nullptr,
            const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
    {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QString::fromStdString(program), arguments);
        const bool ended = process.waitForFinished(60000);
        if (out) *out = process.readAllStandardOutput().toStdString();
        if (errors) *errors = process.readAllStandardError().toStdString();
        return ended && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    QTemporaryDir m_home;
    QTemporaryDir m_work;
    std::pair<std::string, std::string> m_saved;
    std::string m_saver;
    std::string m_installer;
};

TEST_F(InstallerTest, TheShippedTemplateHoldsThePlaceholders)
{
    std::string error;
    const std::optional<media::ResourcePack> pack =
        media::ResourcePack::Read(testsupport::BinaryDir() + "/bin/pelorama-install", &error);
    ASSERT_TRUE(pack) << error;
    EXPECT_EQ(pack->String(kTitleText), "pelorama setup");
    EXPECT_EQ(pack->String(kFileNameText), "pelorama.scr");
    EXPECT_EQ(pack->String(kQuestionText), "This will install pelorama. Do you wish to continue?");
    const std::string* saver =
        pack->Find(media::ResourceKey(kRawDataType), media::ResourceKey(kSaverResource));
    ASSERT_NE(saver, nullptr);
    EXPECT_EQ(*saver, std::string(2, '\0'));
    // The unfilled template installs nothing.
    EXPECT_FALSE(ReadInstallerContent(testsupport::BinaryDir() + "/bin/pelorama-install"));
}

TEST_F(InstallerTest, InstallRunAndUninstallLeaveFoldersAndSettingsAsTheyWere)
{
    // Once without xscreensaver (installed, and the report says how to choose it), once in the
    // list of the user's xscreensaver settings, where it becomes the current saver.
    const testsupport::EnglishTexts english;
    const std::string xscreensaver = m_home.path().toStdString() + "/.xscreensaver";
    const std::string xsSettings = "timeout: 0:10:00\nprograms:\t\\\n  qix -root \\n\\\n\n";
    for (const bool withXScreensaver : {false, true}) {
        SCOPED_TRACE(withXScreensaver ? "xscreensaver" : "none");
        if (withXScreensaver) std::ofstream(xscreensaver) << xsSettings;
        const std::map<std::string, std::string> before = Snapshot(m_home.path());
        const std::string hiveBefore = Hive();

        std::string out;
        ASSERT_EQ(Run(m_installer, {kAnswerYesSwitch}, &out), 0);
        EXPECT_EQ(testsupport::ReadWholeFile(Target()), m_saver);
        EXPECT_EQ(Run(Target(), {"/s"}), 0);
        // No desktop entry that no screen locker reads.
        EXPECT_FALSE(QDir(m_home.path() + "/data/applications").exists());
        if (withXScreensaver) {
            EXPECT_EQ(out, "Holiday Show is installed.\n");
            EXPECT_NE(testsupport::ReadWholeFile(xscreensaver).find(Target()), std::string::npos);
        } else {
            EXPECT_EQ(out, "Holiday Show is installed.\n\n" +
                               ResText(IDS_INSTALLER_CHOOSE_BY_HAND)
                                   .replace(QStringLiteral("%s"),
                                            QString::fromStdString("\"" + Target() + "\" /s"))
                                   .toStdString() +
                               "\n");
        }

        const platform::RegKey entry =
            platform::RegKey::Open(platform::RegRoot::CurrentUser, UninstallKey(kBaseName));
        ASSERT_TRUE(entry.Exists());
        const std::string uninstaller = entry.QueryValue("UninstallProgram")->ToString();
        EXPECT_EQ(entry.QueryValue("DisplayName")->ToString(), kBaseName);
        ASSERT_EQ(Run(uninstaller, {kUninstallSwitch, QString::fromStdString(kBaseName)}), 0);
        EXPECT_EQ(Snapshot(m_home.path()), before);
        EXPECT_EQ(Hive(), hiveBefore);
        // Nothing is left to uninstall a second time.
        EXPECT_EQ(Run(m_installer, {kUninstallSwitch, QString::fromStdString(kBaseName)}), 1);
    }
}

// The entries of xscreensaver's programs list, as xscreensaver counts them for "selected:".
std::vector<std::string> XScreensaverPrograms(const std::string& text)
{
    const size_t start = text.find("programs:");
    if (start == std::string::npos) return {};
    std::string value;
    for (size_t at = start + 9; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        std::string line = text.substr(at, end - at);
        const bool more = !line.empty() && line.back() == '\\';
        if (more) line.pop_back();
        value += line;
        at = end + 1;
        if (!more) break;
    }
    std::vector<std::string> entries;
    for (const QString& entry : QString::fromStdString(value).split("\\n"))
        if (!entry.trimmed().isEmpty()) entries.push_back(entry.simplified().toStdString());
    return entries;
}

std::string XScreensaverSetting(const std::string& text, const std::string& name)
{
    const QRegularExpression pattern(QString::fromStdString("(^|\n)" + name + ":\\s*(\\S+)"));
    return pattern.match(QString::fromStdString(text)).captured(2).toStdString();
}

// A user's xscreensaver settings: the saver joins the end of the list, so each index names the
// program it named, and it becomes the selected one; the uninstaller puts the settings back
// byte for byte, the user's selection with them.
TEST_F(InstallerTest, XScreensaverSelectsTheNewSaverAndKeepsTheUsersIndices)
{
    const std::string xscreensaver = m_home.path().toStdString() + "/.xscreensaver";
    const std::string listEndsWithAnEntry =
        "timeout:\t0:10:00\nmode:\t\trandom\nselected:\t1\nprograms:\t\t\t\\\n"
        "\t\t\t\tmaze -root\t\t\t\t    \\n\\\n"
        "  \"Qix (solid)\"\tqix -root -solid\t\t\t    \\n\\\n"
        "- GL: \t\t\t\tsuperquadrics -root\t\t    \\n\\\n"
        "\t\t\t\tunicrud -root\t\t\t\t    \\n\n\n\npointerPollTime:    0:00:05\n";
    const std::string listEndsWithABlankLine =
        "mode:\t\tone\nselected:\t0\nprograms:\t\\\n  qix -root \\n\\\n  maze -root \\n\\\n\n";
    const std::string noSelectionYet = "programs:\tqix -root\n";
    const struct
    {
        const char* text;
        const std::string& settings;
        size_t programs;
    } cases[] = {{"ends with an entry", listEndsWithAnEntry, 4},
                 {"ends with a blank line", listEndsWithABlankLine, 2},
                 {"no selection", noSelectionYet, 1}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.text);
        std::ofstream(xscreensaver, std::ios::trunc) << each.settings;
        const std::vector<std::string> programs = XScreensaverPrograms(each.settings);
        ASSERT_EQ(programs.size(), each.programs);

        std::string out;
        ASSERT_EQ(Run(m_installer, {kAnswerYesSwitch}, &out), 0);
        EXPECT_EQ(out, "Holiday Show is installed.\n");
        const std::string installed = testsupport::ReadWholeFile(xscreensaver);
        const std::vector<std::string> after = XScreensaverPrograms(installed);
        ASSERT_EQ(after.size(), programs.size() + 1) << installed;
        EXPECT_TRUE(std::equal(programs.begin(), programs.end(), after.begin())) << installed;
        EXPECT_EQ(after.back(), "\"" + kBaseName + "\" '" + Target() + "' /s");
        EXPECT_EQ(XScreensaverSetting(installed, "selected"), std::to_string(programs.size()));
        EXPECT_EQ(XScreensaverSetting(installed, "mode"), "one");

        EXPECT_TRUE(Uninstall(kBaseName));
        EXPECT_EQ(testsupport::ReadWholeFile(xscreensaver), each.settings);
    }

    // A selection the user changed after the installation stays as the user left it.
    std::ofstream(xscreensaver, std::ios::trunc) << listEndsWithAnEntry;
    ASSERT_EQ(Run(m_installer, {kAnswerYesSwitch}), 0);
    std::string changed = testsupport::ReadWholeFile(xscreensaver);
    const std::string ours = "selected:\t\t4";
    ASSERT_NE(changed.find(ours), std::string::npos) << changed;
    changed.replace(changed.find(ours), ours.size(), "selected:\t\t2");
    std::ofstream(xscreensaver, std::ios::trunc) << changed;
    EXPECT_TRUE(Uninstall(kBaseName));
    const std::string left = testsupport::ReadWholeFile(xscreensaver);
    EXPECT_EQ(XScreensaverSetting(left, "selected"), "2");
    EXPECT_EQ(XScreensaverSetting(left, "mode"), "one");
    EXPECT_EQ(XScreensaverPrograms(left), XScreensaverPrograms(listEndsWithAnEntry));
}

// xscreensaver's settings tool writes the whole file anew with blanks of its own: the
// uninstaller still finds the saver's entry by the program it runs and takes it out; the
// selection before the installation comes back, a later entry the user selected stays
// selected under its new index, and a selection of the user's own stays. When the file cannot
// be changed, the uninstaller says so.
TEST_F(InstallerTest, UninstallFindsItsEntryInSettingsTheSettingsToolRewrote)
{
    const testsupport::EnglishTexts english;
    const std::string xscreensaver = m_home.path().toStdString() + "/.xscreensaver";
    const std::string settings =
        "timeout:\t0:10:00\nmode:\t\trandom\nselected:\t1\nprograms:\t\t\t\\\n"
        "\t\t\t\tmaze -root\t\t\t\t    \\n\\\n"
        "  \"Qix (solid)\"\tqix -root -solid\t\t\t    \\n\\\n"
        "\t\t\t\tunicrud -root\t\t\t\t    \\n\n\npointerPollTime:    0:00:05\n";
    // The tool's layout: runs of blanks become one tab, and each line starts with four.
    const auto rewritten = [](const std::string& text) {
        QString out = QString::fromStdString(text);
        out.replace(QRegularExpression("[ \t]{2,}"), "\t");
        out.replace(QRegularExpression("\n[ \t]+"), "\n\t\t\t\t");
        return out.toStdString();
    };
    const std::string added = "\t\t\t\txmatrix -root\t\\n\n";
    const struct
    {
        const char* text;
        // After the rewrite: what the user changed, and the selection and mode expected after
        // the uninstaller.
        std::function<void(std::string&)> change;
        std::string selected, mode;
        std::vector<std::string> programs;
    } cases[] = {
        {"selection as installed", [](std::string&) {}, "1", "random",
         XScreensaverPrograms(settings)},
        {"a later entry selected",
         [&](std::string& text) {
             // A program added after ours and selected (index 4).
             text.replace(text.find("/s \\n\n") + 5, 1, "\\\n" + added);
             text.replace(text.find("selected:\t3"), 11, "selected:\t4");
         },
         "3",
         "one",
         {}},
        {"another selected",
         [](std::string& text) { text.replace(text.find("selected:\t3"), 11, "selected:\t2"); },
         "2", "one", XScreensaverPrograms(settings)},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.text);
        std::ofstream(xscreensaver, std::ios::trunc) << settings;
        ASSERT_EQ(Run(m_installer, {kAnswerYesSwitch}), 0);
        std::string text = rewritten(testsupport::ReadWholeFile(xscreensaver));
        ASSERT_NE(text.find("selected:\t3"), std::string::npos) << text;
        each.change(text);
        std::ofstream(xscreensaver, std::ios::trunc) << text;

        const std::string uninstaller =
            Target().substr(0, Target().rfind('/') + 1) + kBaseName + "-uninstall";
        std::string errors;
        ASSERT_EQ(Run(uninstaller, {kUninstallSwitch, QString::fromStdString(kBaseName)}, nullptr,
                      &errors),
                  0)
            << errors;
        const std::string left = testsupport::ReadWholeFile(xscreensaver);
        EXPECT_EQ(left.find(Target()), std::string::npos) << left;
        EXPECT_EQ(XScreensaverSetting(left, "selected"), each.selected) << left;
        EXPECT_EQ(XScreensaverSetting(left, "mode"), each.mode) << left;
        std::vector<std::string> programs = each.programs;
        if (programs.empty()) {
            programs = XScreensaverPrograms(settings);
            programs.push_back("xmatrix -root");
        }
        EXPECT_EQ(XScreensaverPrograms(left), programs) << left;
        EXPECT_NE(left.find("pointerPollTime:"), std::string::npos) << left;
    }

    // Settings that cannot be written: the saver goes, and the user hears that xscreensaver
    // still names it.
    std::ofstream(xscreensaver, std::ios::trunc) << settings;
    ASSERT_EQ(Run(m_installer, {kAnswerYesSwitch}), 0);
    const std::string rewrittenSettings = rewritten(testsupport::ReadWholeFile(xscreensaver));
    std::ofstream(xscreensaver, std::ios::trunc) << rewrittenSettings;
    ASSERT_EQ(chmod(xscreensaver.c_str(), 0444), 0);
    const std::string uninstaller =
        Target().substr(0, Target().rfind('/') + 1) + kBaseName + "-uninstall";
    std::string errors;
    EXPECT_EQ(
        Run(uninstaller, {kUninstallSwitch, QString::fromStdString(kBaseName)}, nullptr, &errors),
        1);
    const std::string told = ResText(IDS_INSTALLER_XS_NOT_CHANGED).toStdString();
    EXPECT_NE(errors.find(told.substr(0, told.find("%s"))), std::string::npos) << errors;
    EXPECT_NE(errors.find(xscreensaver), std::string::npos) << errors;
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Target())));
    chmod(xscreensaver.c_str(), 0644);
}

// A folder where xscreensaver's settings file belongs is no settings file: the installer and
// the uninstaller pass it by (reading it made the stream throw and ended the program), and it
// stays as it was.
TEST_F(InstallerTest, AFolderInPlaceOfTheSettingsIsPassedBy)
{
    const QString xscreensaver = m_home.path() + "/.xscreensaver";
    ASSERT_TRUE(QDir().mkdir(xscreensaver));
    std::string errors;
    EXPECT_EQ(Run(m_installer, {kAnswerYesSwitch}, nullptr, &errors), 0) << errors;
    EXPECT_EQ(testsupport::ReadWholeFile(Target()), m_saver);
    const std::string uninstaller =
        Target().substr(0, Target().rfind('/') + 1) + kBaseName + "-uninstall";
    EXPECT_GE(
        Run(uninstaller, {kUninstallSwitch, QString::fromStdString(kBaseName)}, nullptr, &errors),
        0)
        << errors;
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Target())));
    EXPECT_TRUE(QFileInfo(xscreensaver).isDir());
}

// A new user's home, without settings of any kind: after install and uninstall it is empty
// again, the settings hive's file, its lock and their folders included.
TEST_F(InstallerTest, UninstallLeavesAnEmptyHomeEmpty)
{
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        environment.remove(name);
    std::string out, errors;
    ASSERT_EQ(Run(m_installer, {kAnswerYesSwitch}, &out, &errors, environment), 0) << errors;
    const std::string target =
        home.path().toStdString() + "/.local/share/dravelux/screensavers/" + kSaverName;
    EXPECT_EQ(testsupport::ReadWholeFile(target), m_saver);
    EXPECT_TRUE(QFile::exists(home.path() + "/.config/dravelux/registry/HKCU.reg"));
    const std::string uninstaller = home.path().toStdString() +
                                    "/.local/share/dravelux/screensavers/" + kBaseName +
                                    "-uninstall";
    ASSERT_EQ(Run(uninstaller, {kUninstallSwitch, QString::fromStdString(kBaseName)}, &out, &errors,
                  environment),
              0)
        << errors;
    EXPECT_EQ(Snapshot(home.path()), (std::map<std::string, std::string>{}));
}

TEST_F(InstallerTest, ADamagedInstallerReportsAndChangesNothing)
{
    const std::string program = testsupport::ReadWholeFile(m_installer);
    const std::map<std::string, std::string> before = Snapshot(m_home.path());
    const std::string hiveBefore = Hive();
    const auto* data = reinterpret_cast<const uint8_t*>(program.data());
    const std::optional<media::ShowParts> parts =
        media::LocateShowParts(std::span<const uint8_t>(data, program.size()));
    ASSERT_TRUE(parts);
    // Cut inside the pack's trailer, inside the screensaver's bytes, and the whole pack.
    for (const size_t cut : {size_t(5), m_saver.size() / 2, program.size() - parts->programEnd}) {
        std::ofstream(m_installer, std::ios::binary | std::ios::trunc)
            << program.substr(0, program.size() - cut);
        std::string out;
        std::string errors;
        EXPECT_EQ(Run(m_installer, {kAnswerYesSwitch}, &out, &errors), 1) << cut;
        EXPECT_EQ(out, "");
        EXPECT_NE(errors.find("This installer is damaged and installs nothing"), std::string::npos)
            << errors;
        EXPECT_EQ(Snapshot(m_home.path()), before);
        EXPECT_EQ(Hive(), hiveBefore);
    }
}

TEST_F(InstallerTest, TheQuestionBoxDecidesAndASecondCopyEndsSilently)
{
    // No: nothing happens.
    std::vector<std::string> texts;
    const auto answer = [&texts](QMessageBox::StandardButton button) {
        return [&texts, button](QWidget* window) {
            auto* box = qobject_cast<QMessageBox*>(window);
            if (!box) return false;
            texts.push_back(box->text().toStdString());
            QTimer::singleShot(0, box, [box, button] { box->button(button)->click(); });
            return true;
        };
    };
    {
        ModalDialogDriver driver({answer(QMessageBox::No)});
        EXPECT_EQ(RunInstaller(m_installer, {}), 0);
        EXPECT_EQ(driver.Done(), 1u);
    }
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Target())));

    // Yes: while the question is up, another copy of the same installer ends at once; then the
    // installation and its report.
    int secondCopy = -1;
    std::string secondOut = "unset";
    {
        ModalDialogDriver driver({[&](QWidget* window) {
                                      secondCopy = Run(m_installer, {kAnswerYesSwitch}, &secondOut);
                                      EXPECT_FALSE(QFile::exists(QString::fromStdString(Target())));
                                      return answer(QMessageBox::Yes)(window);
                                  },
                                  answer(QMessageBox::Ok)});
        EXPECT_EQ(RunInstaller(m_installer, {}), 0);
        EXPECT_EQ(driver.Done(), 2u);
    }
    EXPECT_EQ(secondCopy, 0);
    EXPECT_EQ(secondOut, "");
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[1], "Install Holiday Show?");
    // Without xscreensaver settings the report says how to choose it.
    EXPECT_EQ(texts[2].rfind("Holiday Show is installed.\n\n", 0), 0u) << texts[2];
    EXPECT_NE(texts[2].find(Target() + "\" /s"), std::string::npos) << texts[2];
    EXPECT_EQ(testsupport::ReadWholeFile(Target()), m_saver);
    EXPECT_TRUE(Uninstall(kBaseName));
}

TEST_F(InstallerTest, ANewerInstalledCopyStaysAndTheSameOrAnOlderOneIsReplaced)
{
    const struct
    {
        uint16_t installed;
        uint16_t embedded;
        bool replaced;
    } cases[] = {{5, 4, false}, {3, 4, true}, {4, 4, true}, {0, 4, true}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.installed);
        const std::string installed =
            each.installed ? SaverProgram(each.installed) : testsupport::ReadWholeFile("/bin/true");
        QDir().mkpath(QString::fromStdString(Target()).section('/', 0, -2));
        std::ofstream(Target(), std::ios::binary | std::ios::trunc) << installed;
        InstallerContent content;
        content.fileName = kSaverName;
        content.saver = SaverProgram(each.embedded);
        const InstallResult result =
            Install(content, m_installer, InstallPlaces::FromEnvironment());
        EXPECT_TRUE(result.ok) << result.reason;
        EXPECT_EQ(testsupport::ReadWholeFile(Target()), each.replaced ? content.saver : installed);
        EXPECT_TRUE(Uninstall(kBaseName));
    }
    EXPECT_EQ(ProgramVersion(SaverProgram(4)), 0x04060000u);
}

TEST_F(InstallerTest, AFailedWriteKeepsTheOldScreensaver)
{
    const std::string old = SaverProgram(3);
    QDir().mkpath(QString::fromStdString(Target()).section('/', 0, -2));
    std::ofstream(Target(), std::ios::binary) << old;
    InstallerContent content;
    content.fileName = kSaverName;
    content.saver = m_saver;
    InstallResult result;
    {
        // The disk fills up half-way through the new screensaver.
        const testsupport::FileSizeLimit full(m_saver.size() / 2);
        result = Install(content, m_installer, InstallPlaces::FromEnvironment());
    }
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.reason.empty());
    EXPECT_EQ(testsupport::ReadWholeFile(Target()), old);
    EXPECT_EQ(QDir(QString::fromStdString(Target()).section('/', 0, -2)).entryList(QDir::Files),
              QStringList{QString::fromStdString(kSaverName)});
    EXPECT_FALSE(
        platform::RegKey::Open(platform::RegRoot::CurrentUser, UninstallKey(kBaseName)).Exists());
}

// Root with a home or an XDG folder of another user's (sudo -E; su -m with root's home but the
// user's XDG_DATA_HOME): the installer, with or without its question box, and the uninstaller
// change nothing there, in the user's folders or the settings, and say why in one line; the
// box says it too.
TEST_F(InstallerTest, RootWithAnotherUsersFoldersInstallsAndRemovesNothing)
{
    if (::geteuid() != 0) GTEST_SKIP() << "runs as root with another user's folders";
    const testsupport::EnglishTexts english;
    const std::string home = m_home.path().toStdString();
    const struct
    {
        const char* what;
        std::string users;  // the folder given to another user, with all below it
    } cases[] = {{"sudo -E", home}, {"su -m", home + "/data"}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        std::filesystem::create_directories(each.users + "/dravelux");
        for (const auto& entry : std::filesystem::recursive_directory_iterator(each.users))
            ASSERT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chown(each.users.c_str(), 65534, 65534), 0);
        const std::map<std::string, std::string> before = Snapshot(m_home.path());
        const std::string hiveBefore = Hive();
        const std::string line =
            ResText(IDS_INSTALLER_OTHER_USERS_FOLDER)
                .replace(QStringLiteral("%s"), QString::fromStdString(each.users))
                .toStdString();
        ASSERT_NE(line.find("runs this installer themselves"), std::string::npos);

        std::string out, errors;
        EXPECT_EQ(Run(m_installer, {kAnswerYesSwitch}, &out, &errors), 1);
        EXPECT_EQ(out, "");
        EXPECT_NE(errors.find("pelorama-install: " + line + "\n"), std::string::npos) << errors;
        EXPECT_EQ(
            Run(m_installer, {kUninstallSwitch, QString::fromStdString(kBaseName)}, &out, &errors),
            1);
        EXPECT_NE(errors.find("pelorama-install: " + line + "\n"), std::string::npos) << errors;

        // With its boxes: no question, the one box says why.
        std::vector<std::string> shown;
        {
            ModalDialogDriver driver({[&shown](QWidget* window) {
                auto* box = qobject_cast<QMessageBox*>(window);
                if (!box) return false;
                shown.push_back(box->text().toStdString());
                QTimer::singleShot(0, box, [box] { box->button(QMessageBox::Ok)->click(); });
                return true;
            }});
            EXPECT_EQ(RunInstaller(m_installer, {}), 1);
        }
        EXPECT_EQ(shown, std::vector<std::string>{line});

        EXPECT_EQ(Snapshot(m_home.path()), before);
        EXPECT_EQ(Hive(), hiveBefore);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(each.users)) {
            struct stat info = {};
            ASSERT_EQ(::lstat(entry.path().c_str(), &info), 0);
            EXPECT_EQ(info.st_uid, 65534u) << entry.path();
        }
        // Back to root's, as a home of root's own for the next case.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home))
            ASSERT_EQ(::lchown(entry.path().c_str(), 0, 0), 0);
        ASSERT_EQ(::chown(home.c_str(), 0, 0), 0);
    }
}

}  // namespace
