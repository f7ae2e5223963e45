// A show built through the dialog, copied to an empty folder and started with a home of its
// own, plays the pictures in order on the X server; Right and Left move, Escape ends it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <filesystem>

#include "framework/QvApp.h"
#include "framework/ResourceUi.h"
#include "main/core/ui/MessageBox.h"
#include "main/media/ui/SlideshowDlg.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/Fixtures.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ModalDialogDriver.h"

namespace {

// Builds a slideshow program through the dialog from three plain-coloured JPEGs, runs a copy of it
// as a child process and checks the real screen after each key press. Outside tools do the looking
// and typing: import grabs the root window, xdotool finds the player's window, focuses it and
// sends keys. RunQuick runs such a tool for at most 20 seconds and gives its trimmed output, or an
// empty string on a timeout, which the window search takes as nothing found yet. Screenshots are
// compared with the pictures kept in memory, again and again until one matches or time runs out.
QString RunQuick(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

// Waits while Qt events still run, which is how a QProcess in this thread learns that its child
// has ended. The sleep keeps the loop from taking a whole core.
void Pause(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
}

QImage Screenshot(const QString& folder)
{
    const QString file = folder + "/shot.png";
    // Without this, a failed grab would load the previous shot; now it gives a null image, which
    // Difference rates as 255.
    QFile::remove(file);
    RunQuick("import", {"-window", "root", file});
    return QImage(file);
}

// The mean difference per channel between the middle of the screen and the picture, drawn
// centred at its own size.
double Difference(const QImage& shot, const QImage& picture)
{
    const QRect area(
        QPoint((shot.width() - picture.width()) / 2, (shot.height() - picture.height()) / 2),
        picture.size());
    // 255 is the largest difference there can be, so a missing shot or a screen smaller than the
    // picture never matches. The check also keeps pixelColor inside the shot.
    if (shot.isNull() || !shot.rect().contains(area)) return 255;
    double sum = 0;
    int count = 0;
    // Every fourth pixel each way is enough for plain colours: a 320 by 240 picture gives 80 * 60
    // = 4800 samples.
    for (int y = 0; y < area.height(); y += 4)
        for (int x = 0; x < area.width(); x += 4, ++count) {
            const QColor a = shot.pixelColor(area.x() + x, area.y() + y);
            const QColor b = picture.pixelColor(x, y);
            sum += (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                    std::abs(a.blue() - b.blue())) /
                   3.0;
        }
    return sum / count;
}

}  // namespace

TEST(BuiltShowPlays, PicturesInOrderWithKeys)
{
    REQUIRE_TOOL("xdotool");
    REQUIRE_TOOL("import");
    CqvApp app;
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    testsupport::EnglishTexts english;
    // The low four bits of the style select the buttons: a Yes/No question gets No, any other box
    // OK.
    ScopedMessageBoxResponder answers([](const MessageBoxRequest& request) {
        return MessageBoxResponse{(request.style & 0xF) == MB_YESNO ? IDNO : IDOK, false};
    });
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::vector<std::string> files;
    std::vector<QImage> pictures;
    // The colours lie far apart: red against green differs by (170 + 150 + 20) / 3 = 113 on
    // average, and the closest pair, green and blue, by about 97.
    for (const QColor& colour : {QColor(210, 40, 40), QColor(40, 190, 60), QColor(50, 60, 210)}) {
        QImage image(320, 240, QImage::Format_RGB888);
        image.fill(colour);
        const QString path = dir.path() + QString("/picture%1.jpg").arg(files.size());
        ASSERT_TRUE(image.save(path, "JPEG", 95));
        files.push_back(path.toStdString());
        pictures.push_back(image);
    }

    // Built through the dialog: a program show, pictures kept at their size, a long delay so
    // that only the keys move on.
    const std::string built = (dir.path() + "/Colours.exe").toStdString();
    CSlideshowDlg dialog(nullptr);
    dialog.SetFiles(files);
    ModalDialogDriver driver(
        {[&](QWidget* window) {
             if (window != &dialog) return false;
             auto* type = FindControl<QComboBox>(&dialog, CSlideshowDlg::IDC_TYPE);
             type->setCurrentIndex(0);
             // setCurrentIndex does not emit activated, which Qt keeps for a choice by the user,
             // so it is emitted by hand for whatever listens to it.
             emit type->activated(0);
             FindControl<QLineEdit>(&dialog, CSlideshowDlg::IDC_DELAY)->setText("600");
             // Queued so that the step returns first: the click opens the file dialog that the
             // next step handles.
             QTimer::singleShot(0, FindControl<QPushButton>(&dialog, IDOK), &QPushButton::click);
             return true;
         },
         [&](QWidget* window) {
             auto* save = qobject_cast<QFileDialog*>(window);
             if (!save) return false;
             save->selectFile(QString::fromStdString(built));
             // QFileDialog::accept is protected; named through QDialog it can be used here and the
             // virtual call still reaches the override.
             QTimer::singleShot(0, save, &QDialog::accept);
             return true;
         }});
    ASSERT_EQ(dialog.DoModal(), IDOK);

    // Copied alone into an empty folder and started with a fresh home.
    const QString alone = dir.path() + "/alone";
    QDir().mkpath(alone);
    const QString show = alone + "/Colours.exe";
    std::filesystem::copy_file(built, show.toStdString());
    const QString home = dir.path() + "/home";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    // Inherited XDG variables would take precedence over HOME and lead the player back to the
    // folders of the user running the test.
    for (const char* sub : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        env.insert(sub, home + "/" + sub);
    env.insert("XDG_RUNTIME_DIR", home + "/runtime");
    QDir().mkpath(home + "/runtime");
    // The XDG rules ask for a runtime folder that its owner alone can access.
    QFile::setPermissions(home + "/runtime",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The player must draw on the X server that import and xdotool look at, whatever platform the
    // test itself runs on.
    env.insert("QT_QPA_PLATFORM", "xcb");
    QProcess player;
    player.setProcessEnvironment(env);
    player.setWorkingDirectory(alone);
    player.start(show, {});
    ASSERT_TRUE(player.waitForStarted(10000));

    QString window;
    QElapsedTimer timer;
    timer.start();
    // Ends early when the player dies, so that the assertion below can print its error output
    // instead of waiting out the minute.
    while (window.isEmpty() && timer.elapsed() < 60000 && player.state() == QProcess::Running) {
        // xdotool prints one window id per line and the last is taken. Empty output still splits
        // into one empty string, so last() is valid.
        window = RunQuick("xdotool",
                          {"search", "--onlyvisible", "--pid", QString::number(player.processId())})
                     .split('\n')
                     .last();
        if (window.isEmpty()) Pause(200);
    }
    ASSERT_FALSE(window.isEmpty()) << player.readAllStandardError().toStdString();
    const auto shows = [&](const QImage& picture) {
        QElapsedTimer wait;
        wait.start();
        double difference = 255;
        while (wait.elapsed() < 30000) {
            difference = Difference(Screenshot(dir.path()), picture);
            // 12 leaves room for JPEG loss, yet lies far below the 97 or more between two of the
            // colours.
            if (difference < 12) return true;
            Pause(250);
        }
        ADD_FAILURE() << "picture not on screen, difference " << difference;
        return false;
    };
    const auto key = [&](const char* name) {
        // xdotool sends the key to whichever window has the focus, so the focus must have arrived
        // first; --sync waits for that.
        RunQuick("xdotool", {"windowfocus", "--sync", window});
        RunQuick("xdotool", {"key", name});
    };
    EXPECT_TRUE(shows(pictures[0]));
    key("Right");
    EXPECT_TRUE(shows(pictures[1]));
    key("Right");
    EXPECT_TRUE(shows(pictures[2]));
    key("Left");
    EXPECT_TRUE(shows(pictures[1]));
    key("Escape");
    // waitForFinished returns false for a process that has already ended, hence the look at the
    // state first.
    EXPECT_TRUE(player.state() == QProcess::NotRunning || player.waitForFinished(30000));
    EXPECT_EQ(player.exitCode(), 0) << player.readAllStandardError().toStdString();
    if (player.state() != QProcess::NotRunning) {
        player.kill();
        player.waitForFinished(5000);
    }
}
