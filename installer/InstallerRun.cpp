#include "installer/InstallerRun.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLockFile>
#include <QMessageBox>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <iterator>

#include "framework/DialogHelpers.h"
#include "framework/ResourceUi.h"
#include "framework/SessionChecks.h"
#include "installer/ScreensaverInstaller.h"
#include "platform/Paths.h"
#include "platform/Resources.h"
#include "resources/TextIds.h"
#include "platform/FileContents.h"

namespace installer {

namespace {

// The installer's own container lies before its pack: read from the program part of its file.
void UseOwnResources(const std::string& selfPath)
{
    const std::optional<std::string> bytes = platform::ReadFileContents(selfPath);
    if (!bytes) return;
    std::shared_ptr<const platform::ResourceModule> module = ProgramResources(*bytes);
    if (module) platform::SetCurrentResources(std::move(module));
}

QString Own(uint32_t id, const char* fallback)
{
    const QString text = ResText(id);
    return text.isEmpty() ? QString::fromUtf8(fallback) : text;
}

// Held while this copy runs; another copy with the same title finds it taken.
std::unique_ptr<QLockFile> LockTitle(const std::string& title)
{
    const QByteArray hash =
        QCryptographicHash::hash(QByteArray::fromStdString(title), QCryptographicHash::Sha1);
    auto lock = std::make_unique<QLockFile>(QDir::tempPath() + "/pelorama-install-" +
                                            QString::fromLatin1(hash.toHex().left(16)) + ".lock");
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) return nullptr;
    return lock;
}

// Root with a home or XDG folder of another user's (sudo -E, su -m): everything this program
// writes belongs in that user's folders, where root's files would stay out of the user's reach,
// and root's own folders are not whom it was meant for. The run does nothing and says so on
// the error output, and in a box when it shows boxes; true when it must end.
bool RefusedForAnotherUsersFolder(bool showBox, const QString& title)
{
    const std::string foreign = platform::AnotherUsersFolder();
    if (foreign.empty()) return false;
    const QString text =
        Own(IDS_INSTALLER_OTHER_USERS_FOLDER,
            "Running as root with a folder of another user (%s): nothing is installed or "
            "removed. That user runs this installer themselves, without sudo.")
            .replace(QStringLiteral("%s"), QString::fromStdString(foreign));
    std::fprintf(stderr, "pelorama-install: %s\n", text.toLocal8Bit().constData());
    if (showBox) (void)ShowPlainMessageBox(nullptr, QMessageBox::Warning, title, text);
    return true;
}

}  // namespace

bool ReadyToStart(const std::string& selfPath, int argc, char** argv)
{
    UseOwnResources(selfPath);
    const bool windowless = argc > 1 && (std::strcmp(argv[1], kAnswerYesSwitch) == 0 ||
                                         std::strcmp(argv[1], kUninstallSwitch) == 0);
    const StartLineTexts texts = StandAloneStartTexts();
    if (!DisplayUsableBeforeQt("pelorama-install", argc, argv, texts, windowless)) return false;
    (void)LeaveSilentSessionBus("pelorama-install", texts);
    return true;
}

int RunInstaller(const std::string& selfPath, const std::vector<std::string>& arguments)
{
    if (arguments.size() == 2 && arguments[0] == kUninstallSwitch) {
        if (RefusedForAnotherUsersFolder(false, {})) return 1;
        std::string error, warning;
        if (!Uninstall(arguments[1], &error, &warning)) {
            std::fprintf(stderr, "pelorama-install: %s\n", error.c_str());
            return 1;
        }
        if (warning.empty()) return 0;
        // The screensaver is gone, but xscreensaver would still run it: the user must know.
        UseOwnResources(selfPath);
        const QString text = Own(IDS_INSTALLER_XS_NOT_CHANGED,
                                 "The screensaver has been removed, but xscreensaver's settings "
                                 "could not be changed and still name it (%s). Choose another "
                                 "screen saver in its settings.")
                                 .replace(QStringLiteral("%s"), QString::fromStdString(warning));
        std::fprintf(stderr, "pelorama-install: %s\n", text.toLocal8Bit().constData());
        return 1;
    }
    const bool answerYes = arguments.size() == 1 && arguments[0] == kAnswerYesSwitch;
    if (!arguments.empty() && !answerYes) {
        std::fprintf(stderr, "usage: pelorama-install [%s | %s <name>]\n", kAnswerYesSwitch,
                     kUninstallSwitch);
        return 1;
    }

    UseOwnResources(selfPath);
    std::string error;
    const std::optional<InstallerContent> content = ReadInstallerContent(selfPath, &error);
    if (!content) {
        const QString text = Own(IDS_INSTALLER_DAMAGED,
                                 "This installer is damaged and installs "
                                 "nothing: %s.")
                                 .replace(QStringLiteral("%s"), QString::fromStdString(error));
        std::fprintf(stderr, "pelorama-install: %s\n", text.toLocal8Bit().constData());
        if (!answerYes)
            (void)ShowPlainMessageBox(nullptr, QMessageBox::Critical,
                                      Own(IDS_INSTALLER_TITLE, "Screensaver setup"), text);
        return 1;
    }

    const QString title = QString::fromStdString(content->title);
    if (RefusedForAnotherUsersFolder(!answerYes, title)) return 1;
    const std::unique_ptr<QLockFile> lock = LockTitle(content->title);
    if (!lock) return 0;
    if (!answerYes && ShowPlainMessageBox(nullptr, QMessageBox::Question, title,
                                          QString::fromStdString(content->question),
                                          QMessageBox::Yes | QMessageBox::No,
                                          QMessageBox::No) != QMessageBox::Yes)
        return 0;

    const InstallResult result = Install(*content, selfPath, InstallPlaces::FromEnvironment());
    if (!result.ok) std::fprintf(stderr, "pelorama-install: %s\n", result.reason.c_str());
    std::string report = result.ok ? content->success : content->failure;
    // Installed but not chosen: the user is told how to choose it rather than left to think
    // it now runs.
    if (result.ok && !result.madeCurrent)
        report +=
            "\n\n" + Own(IDS_INSTALLER_CHOOSE_BY_HAND,
                         "It is not yet your screen saver. To use it, choose this command "
                         "in your screen saver's settings: %s")
                         .replace(QStringLiteral("%s"), QString::fromStdString(result.command))
                         .toStdString();
    if (answerYes)
        std::printf("%s\n", report.c_str());
    else
        (void)ShowPlainMessageBox(nullptr, QMessageBox::Information, title,
                                  QString::fromStdString(report));
    return result.ok ? 0 : 1;
}

}  // namespace installer
