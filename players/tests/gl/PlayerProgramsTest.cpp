// The slideshow and screensaver programs of bin/ as a user meets them: shows built over the
// real programs, copied to an empty folder and started with a fresh home on an X server of
// their own; what they draw is read back from the screen and keys come from the X server.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <map>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <filesystem>

#include "platform/Paths.h"
#include "showformat/ResourcePack.h"
#include "testsupport/BuildPaths.h"
#include "testsupport/Fixtures.h"
#include "testsupport/SampleClips.h"
#include "players/tests/support/ShowFiles.h"

namespace {

std::string Program(const char* name) { return testsupport::BinaryDir() + "/bin/" + name; }

// Runs a short tool and gives its standard output; empty when it fails.
QString RunQuick(const QString& program, const QStringList& args, int* exitCode = nullptr)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    if (exitCode) *exitCode = process.exitCode();
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

void Pause(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
}

// A screenshot of an X window ("root" for the whole screen), through ImageMagick's import.
QImage Screenshot(const QString& window, const QString& folder)
{
    const QString file = folder + "/shot.png";
    QFile::remove(file);
    RunQuick("import", {"-window", window, file});
    return QImage(file);
}

// The mean difference per channel between the screenshot's area and the picture.
double Difference(const QImage& shot, const QRect& area, const QImage& picture)
{
    if (shot.isNull() || !shot.rect().contains(area)) return 255;
    double sum = 0;
    for (int y = 0; y < area.height(); y += 4)
        for (int x = 0; x < area.width(); x += 4) {
            const QColor a = shot.pixelColor(area.x() + x, area.y() + y);
            const QColor b = picture.pixelColor(x * picture.width() / area.width(),
                                                y * picture.height() / area.height());
            sum += (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                    std::abs(a.blue() - b.blue())) /
                   3.0;
        }
    return sum / ((area.width() / 4) * (area.height() / 4));
}

class PlayerPrograms : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_TOOL("xdotool");
        REQUIRE_TOOL("import");
        ASSERT_TRUE(m_dir.isValid());
        m_shows = m_dir.path() + "/shows";
        QDir().mkpath(m_shows);
    }

    void TearDown() override
    {
        for (QProcess* process : m_processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
            delete process;
        }
    }

    // Builds a show over the program, in a folder of its own holding nothing else.
    std::string Build(const char* program, const std::string& name, showtest::ShowContent content)
    {
        const QString folder = m_dir.path() + "/" + QString::fromStdString(name);
        QDir().mkpath(folder);
        const std::string path = (folder + "/" + QString::fromStdString(name)).toStdString();
        std::string error;
        EXPECT_TRUE(showtest::BuildShow(Program(program), path, std::move(content), error))
            << error;
        return path;
    }

    // The runtime folder the next program started gets; made now (private, as a session's is).
    QString NextRuntime()
    {
        const QString runtime =
            m_dir.path() + "/home" + QString::number(m_processes.size()) + "/runtime";
        QDir().mkpath(runtime);
        QFile::setPermissions(
            runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return runtime;
    }

    // Starts a program with an empty home and XDG folders of its own; extra adds to its
    // environment.
    QProcess* Start(const std::string& path, const QStringList& args = {},
                    const std::map<QString, QString>& extra = {})
    {
        const QString runtime = NextRuntime();
        const QString home = QFileInfo(runtime).path();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        for (const char* sub : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            env.insert(sub, home + "/" + sub);
        env.insert("XDG_RUNTIME_DIR", runtime);
        env.remove("XSCREENSAVER_WINDOW");
        for (const auto& [name, value] : extra) env.insert(name, value);
        env.insert("QT_QPA_PLATFORM", "xcb");
        auto* process = new QProcess;
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(QFileInfo(QString::fromStdString(path)).absolutePath());
        process->start(QString::fromStdString(path), args);
        m_processes.push_back(process);
        m_lastRuntime = runtime;
        EXPECT_TRUE(process->waitForStarted(10000));
        return process;
    }

    // The visible window of the process; empty when none comes within the time.
    QString WaitForWindow(QProcess* process, int timeoutMs = 60000)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs && process->state() == QProcess::Running) {
            const QString found = RunQuick("xdotool", {"search", "--onlyvisible", "--pid",
                                                       QString::number(process->processId())});
            if (!found.isEmpty()) return found.split('\n').last();
            Pause(200);
        }
        return {};
    }

    // Waits until the middle of the screen shows the picture (centred at its own size).
    bool WaitForPicture(const QString& window, const QImage& picture, int timeoutMs = 30000)
    {
        const QImage screen = Screenshot("root", m_dir.path());
        const QRect area(QPoint((screen.width() - picture.width()) / 2,
                                (screen.height() - picture.height()) / 2),
                         picture.size());
        QElapsedTimer timer;
        timer.start();
        double difference = 255;
        while (timer.elapsed() < timeoutMs) {
            difference = Difference(Screenshot(window, m_dir.path()), area, picture);
            if (difference < 12) return true;
            Pause(250);
        }
        ADD_FAILURE() << "picture not on screen, difference " << difference;
        return false;
    }

    static void Key(const QString& window, const char* key)
    {
        RunQuick("xdotool", {"windowfocus", "--sync", window});
        RunQuick("xdotool", {"key", key});
    }

    static bool WaitForEnd(QProcess* process, int timeoutMs = 30000)
    {
        return process->state() == QProcess::NotRunning || process->waitForFinished(timeoutMs);
    }

    static QImage Picture(const QColor& colour)
    {
        QImage image;
        image.loadFromData(QByteArray::fromStdString(showtest::MakeJpeg(320, 240, colour)), "JPEG");
        return image;
    }

    QTemporaryDir m_dir;
    QString m_shows;
    QString m_lastRuntime;
    std::vector<QProcess*> m_processes;
};

showtest::ShowContent ColourShow(bool loop, double delay)
{
    showtest::ShowContent content;
    for (const QColor& colour : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)})
        content.items.push_back(showtest::MakeJpeg(320, 240, colour));
    content.payload.loop = loop;
    content.payload.delay = delay;
    content.payload.useTransitions = true;
    content.payload.transitionDuration = 0.3;
    content.payload.effectFlags.fill(0);
    content.payload.effectFlags[0] = 1;  // the cross-fade
    return content;
}

}  // namespace

TEST_F(PlayerPrograms, SlideshowShowsPicturesInOrderAndFollowsKeys)
{
    const std::string show = Build("slideshow", "Holiday", ColourShow(false, 600));
    QProcess* player = Start(show);
    const QString window = WaitForWindow(player);
    ASSERT_FALSE(window.isEmpty()) << player->readAllStandardError().toStdString();

    ASSERT_TRUE(WaitForPicture("root", Picture(Qt::red)));
    Key(window, "Right");
    ASSERT_TRUE(WaitForPicture("root", Picture(Qt::green)));
    Key(window, "Right");
    ASSERT_TRUE(WaitForPicture("root", Picture(Qt::blue)));
    Key(window, "Left");
    ASSERT_TRUE(WaitForPicture("root", Picture(Qt::green)));
    Key(window, "Left");
    ASSERT_TRUE(WaitForPicture("root", Picture(Qt::red)));
    // Left on the first picture goes to the last.
    Key(window, "Left");
    ASSERT_TRUE(WaitForPicture("root", Picture(Qt::blue)));

    // The show's temporary files live only while it runs.
    Key(window, "Escape");
    ASSERT_TRUE(WaitForEnd(player));
    EXPECT_EQ(player->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(player->exitCode(), 0) << player->readAllStandardError().toStdString();
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(m_lastRuntime.toStdString()))
        EXPECT_TRUE(entry.is_directory()) << "left behind: " << entry.path();
}

TEST_F(PlayerPrograms, ShowWithoutLoopEndsByItselfAfterAMovie)
{
    REQUIRE_TOOL("ffmpeg");
    const std::string clip = (m_dir.path() + "/clip.mp4").toStdString();
    ASSERT_TRUE(testsupport::MakeTestPatternClip(clip, 160, 120, 1.0));
    showtest::ShowContent content;
    content.items = {testsupport::ReadWholeFile(clip), showtest::MakeJpeg(320, 240, Qt::blue)};
    content.extensions = {".mp4", ".jpg"};
    content.payload.delay = 2;
    const std::string show = Build("slideshow", "Movie", std::move(content));
    QProcess* player = Start(show);
    const QString window = WaitForWindow(player);
    ASSERT_FALSE(window.isEmpty()) << player->readAllStandardError().toStdString();
    // The movie ends like any picture's time, the next item follows, and the show without
    // loop ends after it.
    ASSERT_TRUE(WaitForPicture("root", Picture(Qt::blue), 60000));
    ASSERT_TRUE(WaitForEnd(player, 60000));
    EXPECT_EQ(player->exitCode(), 0) << player->readAllStandardError().toStdString();
}

TEST_F(PlayerPrograms, DamagedShowsReportAndEnd)
{
    // A pack that lacks an item the settings count.
    showtest::ShowContent lacking = ColourShow(true, 5);
    lacking.extensions = {".jpg", ".jpg", ".jpg", ".jpg"};
    const std::string missing = Build("slideshow", "Missing", std::move(lacking));
    // Settings cut short, their offset and magic still at the end.
    const std::string whole = Build("slideshow", "Cut", ColourShow(true, 5));
    std::string bytes = testsupport::ReadWholeFile(whole);
    ASSERT_GT(bytes.size(), 200u);
    bytes = bytes.substr(0, bytes.size() - 60) + bytes.substr(bytes.size() - 8);
    ASSERT_TRUE(showtest::WriteWholeFile(whole, bytes));

    // A copy that stopped half-way, and one with bytes added behind it.
    const std::string half = Build("slideshow", "Half", ColourShow(true, 5));
    const std::string full = testsupport::ReadWholeFile(half);
    // Stopped in the middle of the pictures (the program before them is whole).
    const std::optional<media::ShowParts> parts = media::LocateShowParts(half);
    ASSERT_TRUE(parts && parts->hasPack);
    ASSERT_TRUE(showtest::WriteWholeFile(
        half, full.substr(0, size_t(parts->packOffset + parts->packSize / 2))));
    const std::string extended = Build("slideshow", "Extended", ColourShow(true, 5));
    ASSERT_TRUE(showtest::WriteWholeFile(extended, full + std::string(512, 'x')));

    for (const std::string& show : {missing, whole, half, extended}) {
        QProcess* player = Start(show);
        const QString box = WaitForWindow(player);
        ASSERT_FALSE(box.isEmpty()) << show;
        const QString title = RunQuick("xdotool", {"getwindowname", box});
        EXPECT_EQ(title.toStdString(),
                  QFileInfo(QString::fromStdString(show)).fileName().toStdString());
        Key(box, "Return");
        ASSERT_TRUE(WaitForEnd(player)) << show;
        EXPECT_EQ(player->exitCode(), 2) << show;
        const std::string error = player->readAllStandardError().toStdString();
        EXPECT_NE(error.find("This show cannot be played"), std::string::npos) << error;
    }

    // The bare program has nothing to play and ends at once, silently.
    QProcess* bare = Start(Program("slideshow"));
    ASSERT_TRUE(WaitForEnd(bare));
    EXPECT_EQ(bare->exitCode(), 0);
}

TEST_F(PlayerPrograms, ScreensaverDrawsIntoAGivenWindowAndRunsFullScreen)
{
    showtest::ShowContent content = ColourShow(true, 600);
    content.items.resize(1);
    content.name = "Garden";
    const std::string saver = Build("screensaver", "Garden", std::move(content));

    // A window of this test stands for the desktop's preview area.
    auto area = std::make_unique<QWidget>();
    area->setAttribute(Qt::WA_NativeWindow);
    area->resize(160, 120);
    area->setStyleSheet("background: white");
    area->show();
    Pause(500);
    // Given in hex, as X11 tools write window ids.
    const QString id = "0x" + QString::number(area->winId(), 16);
    QProcess* preview = Start(saver, {"/p", id});
    // The picture, fitted into the small window: its middle shows red.
    QElapsedTimer timer;
    timer.start();
    QColor middle;
    while (timer.elapsed() < 30000) {
        const QImage shot = Screenshot(id, m_dir.path());
        if (!shot.isNull()) middle = shot.pixelColor(shot.width() / 2, shot.height() / 2);
        if (middle.red() > 200 && middle.green() < 60 && middle.blue() < 60) break;
        Pause(250);
    }
    EXPECT_GT(middle.red(), 200) << preview->readAllStandardError().toStdString();
    EXPECT_LT(middle.green(), 60);
    // The preview ends with its window.
    area.reset();
    EXPECT_TRUE(WaitForEnd(preview));

    // Started by xscreensaver ("/s" with the window it made in $XSCREENSAVER_WINDOW) it draws
    // into that window and opens none over the screen.
    auto given = std::make_unique<QWidget>();
    given->setAttribute(Qt::WA_NativeWindow);
    given->resize(200, 150);
    given->setStyleSheet("background: white");
    given->show();
    Pause(500);
    const QString givenId = "0x" + QString::number(given->winId(), 16);
    QProcess* hosted = Start(saver, {"/s"}, {{"XSCREENSAVER_WINDOW", givenId}});
    timer.restart();
    middle = QColor();
    while (timer.elapsed() < 30000) {
        const QImage shot = Screenshot(givenId, m_dir.path());
        if (!shot.isNull()) middle = shot.pixelColor(shot.width() / 2, shot.height() / 2);
        if (middle.red() > 200 && middle.green() < 60 && middle.blue() < 60) break;
        Pause(250);
    }
    EXPECT_GT(middle.red(), 200) << hosted->readAllStandardError().toStdString();
    const QImage screen = Screenshot("root", m_dir.path());
    ASSERT_FALSE(screen.isNull());
    EXPECT_LT(screen.pixelColor(screen.width() / 2, screen.height() / 2).red(), 200)
        << "the saver covered the screen";
    given.reset();
    EXPECT_TRUE(WaitForEnd(hosted));

    // "/s": over the whole screen until a key comes.
    QProcess* full = Start(saver, {"/s"});
    const QString window = WaitForWindow(full);
    ASSERT_FALSE(window.isEmpty());
    // The window may show before its first picture is drawn on a loaded machine.
    QImage shot;
    timer.restart();
    while (timer.elapsed() < 30000) {
        shot = Screenshot("root", m_dir.path());
        if (!shot.isNull() && shot.pixelColor(shot.width() / 2, shot.height() / 2).red() > 200)
            break;
        Pause(250);
    }
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.pixelColor(shot.width() / 2, shot.height() / 2).red() > 200, true);
    EXPECT_EQ(shot.pixelColor(5, 5), QColor(Qt::black));
    Key(window, "x");
    ASSERT_TRUE(WaitForEnd(full));
    EXPECT_EQ(full->exitCode(), 0);

    // The pointer may jitter by the threshold; a larger move ends the saver.
    RunQuick("xdotool", {"mousemove", "100", "100"});
    QProcess* watched = Start(saver, {"/s"});
    const QString watchedWindow = WaitForWindow(watched);
    ASSERT_FALSE(watchedWindow.isEmpty());
    RunQuick("xdotool", {"mousemove", "103", "97"});
    Pause(1500);
    EXPECT_EQ(watched->state(), QProcess::Running);
    RunQuick("xdotool", {"mousemove", "104", "100"});
    ASSERT_TRUE(WaitForEnd(watched));
    EXPECT_EQ(watched->exitCode(), 0);

    // "/c": the set-up dialog, titled with the show's name.
    QProcess* setup = Start(saver, {"/c"});
    const QString dialog = WaitForWindow(setup);
    ASSERT_FALSE(dialog.isEmpty());
    EXPECT_EQ(RunQuick("xdotool", {"getwindowname", dialog}).toStdString(), "Garden");
    Key(dialog, "Return");
    ASSERT_TRUE(WaitForEnd(setup));

    // Passwords are not the saver's: "/a" does nothing and ends.
    QProcess* password = Start(saver, {"/a", "1"});
    ASSERT_TRUE(WaitForEnd(password));
    EXPECT_EQ(password->exitCode(), 0);
}

// xscreensaver ends its saver with SIGTERM at every unblank, a terminal with SIGINT or SIGHUP:
// started from an empty home, the players leave nothing in their work folder, and a player
// that was killed outright has its folder removed by the next one.
TEST_F(PlayerPrograms, SignalsLeaveNothingBehindAndStaleFoldersAreSwept)
{
    showtest::ShowContent content = ColourShow(true, 600);
    content.payload.playMusic = true;
    content.payload.musicExtension = ".wav";
    content.music = std::string("RIFF") + std::string(64, '\0');
    const std::string slideshow = Build("slideshow", "Music", content);
    const std::string saver = Build("screensaver", "Saver", content);

    // A number no process can have (one above the kernel's highest pid_max; a reaped child's
    // number may be handed out again) stands for a player that was killed. Work names carry
    // this machine's mark after the process number: a name of another machine is never swept.
    const qint64 deadPid = 4194305;
    const std::string pattern = platform::WorkNamePattern("player-");
    const size_t afterNumber = pattern.find('-', std::string("player-").size());
    const QString machine =
        QString::fromStdString(pattern.substr(afterNumber, pattern.rfind('-') - afterNumber + 1));

    const struct
    {
        const std::string& program;
        QStringList args;
        int signal;
    } cases[] = {{slideshow, {}, SIGTERM},
                 {saver, {"/s"}, SIGTERM},
                 {slideshow, {}, SIGINT},
                 {slideshow, {}, SIGHUP}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.program + " " + each.args.join(' ').toStdString() + " signal " +
                     std::to_string(each.signal));
        const QString runtime = NextRuntime();
        // Work files are on disk, under the player's cache folder.
        const QString own = QFileInfo(runtime).path() + "/XDG_CACHE_HOME/dravelux/lumbra/work";
        QDir().mkpath(own);
        QFile::setPermissions(
            own, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Left by a player that was killed, by one that still runs (this process), and a
        // folder of someone else's.
        const QString stale = own + "/player-" + QString::number(deadPid) + machine + "AbCdEf";
        const QString running = own + "/player-" + QString::number(getpid()) + machine + "GhIjKl";
        const QString other = own + "/holiday";
        for (const QString& folder : {stale, running, other}) {
            QDir().mkpath(folder);
            ASSERT_TRUE(showtest::WriteWholeFile((folder + "/item1.wav").toStdString(), "RIFF"));
        }

        QProcess* player = Start(each.program, each.args);
        const QString window = WaitForWindow(player);
        ASSERT_FALSE(window.isEmpty()) << player->readAllStandardError().toStdString();
        ASSERT_TRUE(WaitForPicture("root", Picture(Qt::red)));
        EXPECT_FALSE(QFile::exists(stale));
        EXPECT_TRUE(QFile::exists(running + "/item1.wav"));
        EXPECT_TRUE(QFile::exists(other + "/item1.wav"));
        // The music is in the player's own folder while it plays.
        const QStringList folders = QDir(own).entryList(
            {"player-" + QString::number(player->processId()) + "-*"}, QDir::Dirs);
        ASSERT_EQ(folders.size(), 1) << QDir(own).entryList().join(' ').toStdString();
        EXPECT_FALSE(QDir(own + "/" + folders[0]).entryList(QDir::Files).isEmpty());

        ASSERT_EQ(::kill(pid_t(player->processId()), each.signal), 0);
        ASSERT_TRUE(WaitForEnd(player));
        // It ends by the signal, as its sender expects.
        EXPECT_EQ(player->exitStatus(), QProcess::CrashExit);
        EXPECT_FALSE(QFile::exists(own + "/" + folders[0]))
            << player->readAllStandardError().toStdString();
        for (const QString& folder : {running, other}) QDir(folder).removeRecursively();
        for (const auto& entry : std::filesystem::recursive_directory_iterator(own.toStdString()))
            EXPECT_TRUE(entry.is_directory() &&
                        entry.path().filename().string().rfind("player-", 0) != 0)
                << "left behind: " << entry.path();
    }
}

TEST(PlayerBuild, ProgramsLinkOnlyTheJpegAndBmpDecoders)
{
    REQUIRE_TOOL("readelf");
    for (const char* name : {"slideshow", "screensaver"}) {
        const QString needed = RunQuick("readelf", {"-d", QString::fromStdString(Program(name))});
        ASSERT_FALSE(needed.isEmpty()) << name;
        EXPECT_TRUE(needed.contains("libjpeg")) << name;
        for (const char* library : {"libtiff", "libpng", "libgif", "libraw", "liblumbra"})
            EXPECT_FALSE(needed.contains(library)) << name << " needs " << library;
    }
}
