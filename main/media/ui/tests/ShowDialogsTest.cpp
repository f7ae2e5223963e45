// The show builder and the transitions dialog driven through their widgets: the shows they
// write are read back with the show format's own readers.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>

#include "framework/FileUtils.h"
#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "imaging/formats/QvImageLoader.h"
#include "main/core/ui/MessageBox.h"
#include "main/media/PlayerPrograms.h"
#include "showformat/ResourcePack.h"
#include "main/media/ShowBuilder.h"
#include "showformat/ShowPayload.h"
#include "main/media/ui/SlideshowDlg.h"
#include "main/media/ui/TransitionsDlg.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "testsupport/UserInput.h"
#include "platform/Process.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FileBytes.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/BuildPaths.h"
#include "testsupport/FixturePaths.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/KilledWriter.h"
#include "testsupport/ModalDialogDriver.h"

namespace fs = std::filesystem;

namespace {

const QColor kColours[] = {QColor(220, 30, 30), QColor(30, 200, 40), QColor(40, 50, 220)};

bool SpinUntil(const std::function<bool()>& done, int ms = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

template <typename Widget>
Widget* ShowControl(QWidget* dialog, int id)
{
    auto* widget = FindControl<Widget>(dialog, id);
    EXPECT_NE(widget, nullptr) << id;
    return widget;
}

void ClickLater(QWidget* dialog, int id)
{
    QPushButton* button = ShowControl<QPushButton>(dialog, id);
    QTimer::singleShot(0, button, &QPushButton::click);
}

// A file dialog step that chooses path.
ModalDialogDriver::Step ChooseFile(const std::string& path)
{
    return [path](QWidget* window) {
        auto* dialog = qobject_cast<QFileDialog*>(window);
        if (!dialog) return false;
        dialog->selectFile(QString::fromStdString(path));
        QTimer::singleShot(0, dialog, &QDialog::accept);
        return true;
    };
}

// The centre colour of a picture given as JPEG bytes.
QColor CentreColour(const std::string& bytes)
{
    QImage image;
    image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size()), "JPEG");
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

bool Near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 &&
           std::abs(a.blue() - b.blue()) < 24;
}

class ShowDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(m_app));
        ASSERT_TRUE(m_dir.isValid());
        // The player programs are built beside lumbra; a build tree that lacks one gets a
        // stand-in for this test (a show is a copy of whatever program is there).
        for (const uint32_t id :
             {media::kSlideshowProgram, media::kScreensaverProgram, media::kInstallerProgram}) {
            const std::string path = media::PlayerProgramPath(id);
            if (fs::exists(path)) continue;
            fs::copy_file("/bin/true", path);
            m_standIns.push_back(path);
        }
        for (int i = 0; i < 3; ++i) {
            const std::string path = Folder() + "/picture" + std::to_string(i) + ".jpg";
            QImage image(400 + 40 * i, 300, QImage::Format_RGB888);
            image.fill(kColours[i]);
            ASSERT_TRUE(image.save(QString::fromStdString(path), "JPEG", 95));
            m_pictures.push_back(path);
        }
    }
    void TearDown() override
    {
        for (const std::string& path : m_standIns) fs::remove(path);
    }

    std::string Folder() const { return m_dir.path().toStdString(); }
    // The names in the folder a user sees (hidden ones left out).
    std::set<std::string> VisibleNames() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(Folder()))
            if (entry.path().filename().string()[0] != '.')
                names.insert(entry.path().filename().string());
        return names;
    }

    // Answers every message box with No (or OK) and keeps its text.
    MessageBoxResponder Recorder()
    {
        return [this](const MessageBoxRequest& request) {
            m_messages.push_back(request.text);
            return MessageBoxResponse{(request.style & 0xF) == MB_YESNO ? IDNO : IDOK, false};
        };
    }
    bool Said(uint32_t id, const std::string& part = {}) const
    {
        const std::string text = part.empty() ? LoadResString(id) : part;
        for (const std::string& message : m_messages)
            if (message.find(text.substr(0, 30)) != std::string::npos) return true;
        return false;
    }

    // Runs the show builder on the pictures: setUp fills the fields, then OK and the steps
    // after it (the save dialog and so on).
    int RunBuilder(const std::function<void(CSlideshowDlg*)>& setUp,
                   std::vector<ModalDialogDriver::Step> after, size_t* done = nullptr)
    {
        CSlideshowDlg dialog(nullptr);
        dialog.SetFiles(m_pictures);
        std::vector<ModalDialogDriver::Step> steps{[&](QWidget* window) {
            auto* builder = qobject_cast<CSlideshowDlg*>(window);
            if (!builder) return false;
            setUp(builder);
            ClickLater(builder, IDOK);
            return true;
        }};
        steps.insert(steps.end(), after.begin(), after.end());
        ModalDialogDriver driver(steps);
        // A build that fails leaves the builder open: Cancel it once every step has run.
        QTimer closer;
        closer.setInterval(50);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (driver.Done() == steps.size() && QApplication::activeModalWidget() == &dialog)
                dialog.reject();
        });
        closer.start();
        const int result = dialog.DoModal();
        m_options = dialog.Options();
        if (done) *done = driver.Done();
        return result;
    }

    CqvApp m_app;
    testsupport::EnglishTexts m_english;
    QTemporaryDir m_dir;
    std::vector<std::string> m_standIns;
    std::vector<std::string> m_pictures;
    std::vector<std::string> m_messages;
    ShowOptions m_options;
};

std::set<std::string> operator+(std::set<std::string> a, const std::set<std::string>& b)
{
    a.insert(b.begin(), b.end());
    return a;
}

// A file dialog step that cancels.
bool CancelFileDialog(QWidget* window)
{
    auto* dialog = qobject_cast<QFileDialog*>(window);
    if (!dialog) return false;
    QTimer::singleShot(0, dialog, &QDialog::reject);
    return true;
}

void SetCombo(QWidget* dialog, int id, int index)
{
    auto* combo = ShowControl<QComboBox>(dialog, id);
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

void SetCheck(QWidget* dialog, int id, bool on)
{
    auto* box = ShowControl<QCheckBox>(dialog, id);
    if (box->isChecked() != on) box->click();
}

}  // namespace

// A slide show program built through the dialog holds the prepared pictures in the order
// chosen, its name, and the settings as set (transitions chosen in their own dialog); the
// settings and the flags are kept under the builder's keys.
TEST_F(ShowDialogs, ProgramShowHoldsThePicturesInOrderAndTheSettings)
{
    ScopedMessageBoxResponder answers(Recorder());
    const std::string output = Folder() + "/Holiday.exe";
    size_t done = 0;
    bool saysUncompressed = false;
    const int result = RunBuilder(
        [&](CSlideshowDlg* builder) {
            // Without a program compressor the window says that shows are stored uncompressed.
            saysUncompressed =
                ShowControl<QLabel>(builder, CSlideshowDlg::IDC_UNCOMPRESSED)->isVisibleTo(builder);
            SetCombo(builder, CSlideshowDlg::IDC_TYPE, 0);
            ShowControl<QLineEdit>(builder, CSlideshowDlg::IDC_DELAY)->setText("2.5");
            SetCheck(builder, CSlideshowDlg::IDC_LOOP, true);
            SetCheck(builder, CSlideshowDlg::IDC_USE_TRANSITION, true);
            SetCheck(builder, CSlideshowDlg::IDC_SHOW_COMMENTS, false);
            SetCombo(builder, CSlideshowDlg::IDC_ACTION, 1);
            SetCombo(builder, CSlideshowDlg::IDC_RESIZE_TYPE, 2);
        },
        {ChooseFile(output)}, &done);
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(done, 2u);
    EXPECT_EQ(saysUncompressed, !testsupport::HasTool("upx"));

    const std::optional<media::ResourcePack> pack = media::ResourcePack::Read(output);
    ASSERT_TRUE(pack.has_value());
    for (int i = 0; i < 3; ++i) {
        const std::string* picture = pack->Find(platform::RT_RCDATA, uint16_t(129 + i));
        ASSERT_NE(picture, nullptr) << i;
        EXPECT_TRUE(Near(CentreColour(*picture), kColours[i])) << i;
    }
    EXPECT_EQ(pack->Find(platform::RT_RCDATA, uint16_t(132)), nullptr);
    EXPECT_EQ(pack->Find(platform::RT_RCDATA, uint16_t(128)), nullptr);
    EXPECT_EQ(pack->String(102).value_or(""), "Holiday");

    const media::PayloadReadResult read = media::ReadSlideshowPayloadFile(output);
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_EQ(read.payload.extensions, (std::vector<std::string>{".jpg", ".jpg", ".jpg"}));
    EXPECT_TRUE(read.payload.loop);
    EXPECT_DOUBLE_EQ(read.payload.delay, 2.5);
    EXPECT_TRUE(read.payload.useTransitions);
    EXPECT_DOUBLE_EQ(read.payload.transitionDuration, 2.0);
    EXPECT_FALSE(read.payload.playMusic);
    EXPECT_TRUE(fs::perms::owner_exec ==
                (fs::status(output).permissions() & fs::perms::owner_exec));

    // The question whether to open the show was asked (and answered No); no autorun.inf.
    EXPECT_TRUE(Said(IDS_SHOW_OPEN_NOW));
    EXPECT_FALSE(fs::exists(Folder() + "/autorun.inf"));
    ShowOptions stored;
    CqvSerializer settings;
    stored.Bind(settings);
    settings.Load();
    EXPECT_DOUBLE_EQ(stored.delay, 2.5);
    EXPECT_TRUE(stored.loop);
    EXPECT_EQ(stored.action, 1);
    EXPECT_EQ(stored.resizeType, 2);
    EXPECT_FALSE(stored.showComments);
}

// The transitions button opens the transitions dialog; after OK the flags and the duration
// are the builder's, stored under its keys when it builds; Cancel leaves them as they were.
TEST_F(ShowDialogs, TransitionsChosenInTheirDialogReachTheShow)
{
    ScopedMessageBoxResponder answers(Recorder());
    const std::string output = Folder() + "/Chosen.exe";
    const auto chooseTransitions = [](bool ok) {
        return [ok](QWidget* window) {
            auto* transitions = qobject_cast<CTransitionsDlg*>(window);
            if (!transitions) return false;
            ClickLater(transitions, CTransitionsDlg::IDC_UNCHECK_ALL);
            QTimer::singleShot(0, transitions, [transitions, ok] {
                transitions->List()->item(5)->setCheckState(Qt::Checked);
                transitions->List()->item(92)->setCheckState(Qt::Checked);
                ShowControl<QLineEdit>(transitions, CTransitionsDlg::IDC_DURATION)->setText("1.5");
                if (ok)
                    transitions->accept();
                else
                    transitions->reject();
            });
            return true;
        };
    };
    const auto openTransitions = [](QWidget* window) {
        auto* builder = qobject_cast<CSlideshowDlg*>(window);
        if (!builder) return false;
        ClickLater(builder, CSlideshowDlg::IDC_TRANSITIONS);
        return true;
    };
    const auto pressOk = [](QWidget* window) {
        auto* builder = qobject_cast<CSlideshowDlg*>(window);
        if (!builder) return false;
        ClickLater(builder, IDOK);
        return true;
    };
    CSlideshowDlg dialog(nullptr);
    dialog.SetFiles(m_pictures);
    std::vector<uint8_t> afterCancel;
    const auto reopenTransitions = [&](QWidget* window) {
        if (window != &dialog) return false;
        afterCancel = dialog.Options().transitions;
        return openTransitions(window);
    };
    ModalDialogDriver driver({openTransitions, chooseTransitions(false), reopenTransitions,
                              chooseTransitions(true), pressOk, ChooseFile(output)});
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(afterCancel, std::vector<uint8_t>(kShowTransitionFlagCount, 1));

    std::vector<uint8_t> expected(kShowTransitionFlagCount, 0);
    expected[5] = expected[92] = 1;
    std::string stored;
    ASSERT_TRUE(m_app.GetProfileBinary("Build Slideshow", "Transitions", stored));
    EXPECT_EQ(std::vector<uint8_t>(stored.begin(), stored.end()), expected);
    EXPECT_DOUBLE_EQ(m_app.GetProfileDouble("Build Slideshow", "Transition Duration", 0), 1.5);
    const media::PayloadReadResult read = media::ReadSlideshowPayloadFile(output);
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_DOUBLE_EQ(read.payload.transitionDuration, 1.5);
    EXPECT_EQ(
        std::vector<uint8_t>(read.payload.effectFlags.begin(), read.payload.effectFlags.end()),
        expected);
}

// A PDF show made through the dialog is a valid PDF document.
TEST_F(ShowDialogs, PdfShowPassesQpdfCheck)
{
    ASSERT_TRUE(testsupport::HasTool("qpdf"));
    ScopedMessageBoxResponder answers(Recorder());
    const std::string output = Folder() + "/Holiday.pdf";
    ASSERT_EQ(
        RunBuilder([](CSlideshowDlg* builder) { SetCombo(builder, CSlideshowDlg::IDC_TYPE, 1); },
                   {ChooseFile(output)}),
        IDOK);
    const platform::ProgramRun check =
        platform::RunProgramCapturingErrors("qpdf", {"--check", output}, 30000);
    ASSERT_TRUE(check.started);
    EXPECT_EQ(check.exitStatus.value_or(-1), 0) << check.errorOutput;
}

// The screensaver with installer: the installer carries the built screensaver (which always
// loops) and the texts that name it; the intermediate screensaver is gone.
TEST_F(ShowDialogs, ScreensaverInstallerCarriesTheScreensaver)
{
    ScopedMessageBoxResponder answers(Recorder());
    const std::string output = Folder() + "/Garden Saver.exe";
    const std::string usersSaver(300000, 'u');
    std::ofstream(Folder() + "/Garden Saver.scr", std::ios::binary) << usersSaver;
    const std::set<std::string> namesBefore = VisibleNames();
    ASSERT_EQ(RunBuilder(
                  [](CSlideshowDlg* builder) {
                      SetCombo(builder, CSlideshowDlg::IDC_TYPE, 2);
                      SetCheck(builder, CSlideshowDlg::IDC_EXTRA_DATA, true);
                      SetCheck(builder, CSlideshowDlg::IDC_LOOP, false);
                  },
                  {ChooseFile(output)}),
              IDOK);
    // A screensaver of the user's under the name the built one gets stays as it was: the
    // intermediate one is made elsewhere, and nothing else appears beside the installer.
    EXPECT_EQ(testsupport::ReadWholeFile(Folder() + "/Garden Saver.scr"), usersSaver);
    EXPECT_EQ(VisibleNames(), namesBefore + std::set<std::string>{"Garden Saver.exe"});
    EXPECT_FALSE(Said(IDS_SHOW_OPEN_NOW));
    const std::optional<media::ResourcePack> pack = media::ResourcePack::Read(output);
    ASSERT_TRUE(pack.has_value());
    EXPECT_EQ(pack->String(102).value_or(""), "Garden Saver.scr");
    EXPECT_EQ(pack->String(101).value_or(""),
              FormatResString(IDS_SHOW_INSTALLER_QUESTION, "Garden Saver"));
    EXPECT_EQ(pack->String(104).value_or(""), LoadResString(IDS_SHOW_INSTALLER_FAILED));
    EXPECT_EQ(pack->String(57344).value_or(""),
              FormatResString(IDS_SHOW_INSTALLER_TITLE, "Garden Saver"));
    const std::string* saver = pack->Find(platform::RT_RCDATA, uint16_t(129));
    ASSERT_NE(saver, nullptr);
    const media::PayloadReadResult read = media::ReadSlideshowPayload(
        std::span(reinterpret_cast<const uint8_t*>(saver->data()), saver->size()));
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_TRUE(read.payload.loop);
    EXPECT_EQ(read.payload.extensions.size(), 3u);

    // Each type keeps its own box: the next builder opens with the installer ticked for the
    // screensaver and "Prepare for a CD" clear for the program and the PDF.
    CSlideshowDlg next(nullptr);
    next.SetFiles(m_pictures);
    std::vector<bool> ticked;
    ModalDialogDriver driver({[&](QWidget* window) {
        auto* builder = qobject_cast<CSlideshowDlg*>(window);
        if (!builder) return false;
        for (const int type : {2, 0, 1, 2}) {
            SetCombo(builder, CSlideshowDlg::IDC_TYPE, type);
            ticked.push_back(
                ShowControl<QCheckBox>(builder, CSlideshowDlg::IDC_EXTRA_DATA)->isChecked());
        }
        QTimer::singleShot(0, builder, &QDialog::reject);
        return true;
    }});
    EXPECT_EQ(next.DoModal(), IDCANCEL);
    EXPECT_EQ(ticked, (std::vector<bool>{true, false, false, true}));
}

// Test Run of a screensaver starts it running ("/s"), not its set-up dialog; the temporary
// show goes once it has ended.
TEST_F(ShowDialogs, TestRunStartsTheScreensaverRunning)
{
    ScopedMessageBoxResponder answers(Recorder());
    CSlideshowDlg dialog(nullptr);
    dialog.SetFiles(m_pictures);
    std::vector<std::string> started;
    ModalDialogDriver driver({[&](QWidget* window) {
        auto* builder = qobject_cast<CSlideshowDlg*>(window);
        if (!builder) return false;
        SetCombo(builder, CSlideshowDlg::IDC_TYPE, 2);
        ClickLater(builder, CSlideshowDlg::IDC_TEST_RUN);
        return true;
    }});
    // The show started by the test run is a child of this process: its command line is read,
    // and it is ended as a desktop ends a screensaver.
    QTimer watch;
    QElapsedTimer clock;
    clock.start();
    pid_t child = 0;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // Processes come and go while the list is read: nothing here may throw.
        for (const QString& name : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            bool number = false;
            const pid_t pid = pid_t(name.toInt(&number));
            if (!number) continue;
            const std::string folder = "/proc/" + name.toStdString();
            const std::string stat = testsupport::ReadWholeFile(folder + "/stat");
            const size_t close = stat.rfind(')');
            if (close == std::string::npos) continue;
            int parent = 0;
            char state = 0;
            if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) != 2 ||
                parent != getpid())
                continue;
            const std::string line = testsupport::ReadWholeFile(folder + "/cmdline");
            std::vector<std::string> words;
            for (size_t at = 0; at < line.size();) {
                const size_t end = std::min(line.find('\0', at), line.size());
                words.push_back(line.substr(at, end - at));
                at = end + 1;
            }
            if (words.empty() || GetFileExt(words[0]) != ".scr") continue;
            started = words;
            child = pid;
        }
        if (child != 0 || clock.elapsed() > 60000) {
            watch.stop();
            if (child != 0) kill(child, SIGTERM);
            dialog.reject();
        }
    });
    watch.start(100);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    ASSERT_EQ(driver.Done(), 1u);
    ASSERT_EQ(started.size(), 2u) << "no screensaver started, or started as set-up";
    EXPECT_EQ(started[1], "/s");
    EXPECT_TRUE(SpinUntil([&] { return !fs::exists(started[0]); })) << started[0];
}

// For a CD the file gets a short name (asked first; No opens the save dialog again on the
// short name) and autorun.inf is written beside it.
TEST_F(ShowDialogs, CdShowGetsAShortNameAndAutorun)
{
    int questions = 0;
    std::string offered;
    ScopedMessageBoxResponder answers([&](const MessageBoxRequest& request) {
        m_messages.push_back(request.text);
        if (request.text.find("8 characters") != std::string::npos)
            return MessageBoxResponse{++questions == 1 ? IDNO : IDYES, false};
        return MessageBoxResponse{(request.style & 0xF) == MB_YESNO ? IDNO : IDOK, false};
    });
    const std::string chosen = Folder() + "/My Holiday Photos.exe";
    ModalDialogDriver::Step again = [&](QWidget* window) {
        auto* dialog = qobject_cast<QFileDialog*>(window);
        if (!dialog) return false;
        offered = dialog->selectedFiles().value(0).toStdString();
        dialog->selectFile(QString::fromStdString(chosen));
        QTimer::singleShot(0, dialog, &QDialog::accept);
        return true;
    };
    ASSERT_EQ(RunBuilder(
                  [](CSlideshowDlg* builder) {
                      SetCombo(builder, CSlideshowDlg::IDC_TYPE, 0);
                      SetCheck(builder, CSlideshowDlg::IDC_EXTRA_DATA, true);
                  },
                  {ChooseFile(chosen), again}),
              IDOK);
    EXPECT_EQ(questions, 2);
    EXPECT_EQ(GetFileName(offered), "MyHolida.exe");
    EXPECT_TRUE(fs::exists(Folder() + "/MyHolida.exe"));
    EXPECT_FALSE(fs::exists(chosen));
    std::ifstream autorun(Folder() + "/autorun.inf");
    std::string text((std::istreambuf_iterator<char>(autorun)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "[AutoRun]\nopen=MyHolida.exe\nicon=MyHolida.exe,0\n");
    EXPECT_TRUE(Said(IDS_SHOW_AUTORUN_WRITTEN));
}

// No show is called built without its pictures or its music: the dialog stays open, says why
// and leaves no file.
TEST_F(ShowDialogs, ShowWithoutItsPicturesOrMusicIsNotBuilt)
{
    ScopedMessageBoxResponder answers(Recorder());
    const std::string output = Folder() + "/Music.exe";
    // The music chosen earlier is gone by the time the show is built.
    m_app.WriteProfileBool("Build Slideshow", "Play Sound", true);
    m_app.WriteProfileStdString("Build Slideshow", "Sound File", Folder() + "/gone.mp3");
    EXPECT_EQ(
        RunBuilder([](CSlideshowDlg* builder) { SetCombo(builder, CSlideshowDlg::IDC_TYPE, 0); },
                   {ChooseFile(output)}),
        IDCANCEL);
    EXPECT_TRUE(Said(0, FormatResString(IDS_SHOW_BUILD_FAILED, "")));
    EXPECT_TRUE(std::any_of(m_messages.begin(), m_messages.end(), [](const std::string& text) {
        return text.find("gone.mp3") != std::string::npos;
    }));
    EXPECT_FALSE(fs::exists(output));

    // Pictures that all fail to prepare.
    m_messages.clear();
    for (const std::string& picture : m_pictures) std::ofstream(picture) << "not a picture";
    EXPECT_EQ(RunBuilder(
                  [](CSlideshowDlg* builder) {
                      SetCheck(builder, CSlideshowDlg::IDC_PLAY_SOUND, false);
                      SetCombo(builder, CSlideshowDlg::IDC_TYPE, 0);
                  },
                  {ChooseFile(output)}),
              IDCANCEL);
    EXPECT_FALSE(fs::exists(output));
    EXPECT_TRUE(Said(IDS_SHOW_NOTHING_PREPARED));
}

// The transitions dialog: every item unchecked refuses OK with a message; item 92 plays effect
// 92 under its own label; closing while a preview plays ends the preview first.
TEST_F(ShowDialogs, TransitionsDialogRefusesNoChoiceAndPreviews)
{
    ScopedMessageBoxResponder answers(Recorder());
    CTransitionsDlg dialog(nullptr);
    bool stillOpen = false;
    bool previewed = false;
    int effect = -2;
    std::string label;
    ModalDialogDriver driver({[&](QWidget* window) {
        if (window != &dialog) return false;
        QTimer::singleShot(0, &dialog, [&] {
            ShowControl<QPushButton>(&dialog, CTransitionsDlg::IDC_UNCHECK_ALL)->click();
            QTimer::singleShot(10, &dialog, [&] {
                int checked = 0;
                for (int i = 0; i < dialog.List()->count(); ++i)
                    checked += dialog.List()->item(i)->checkState() == Qt::Checked;
                EXPECT_EQ(checked, 0);
                dialog.accept();
                stillOpen = dialog.isVisible();
                dialog.List()->setCurrentRow(92);
                effect = dialog.SelectedEffect();
                label = dialog.List()->item(92)->text().toStdString();
                previewed = SpinUntil([&] { return dialog.PreviewRunning(); }, 5000);
                dialog.reject();
            });
        });
        return true;
    }});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(Said(IDS_TRANSITIONS_NONE_CHECKED));
    EXPECT_EQ(effect, 92);
    EXPECT_EQ(label, LoadResString(IDS_TRANSITION_0 + 93));
    EXPECT_TRUE(previewed);
    EXPECT_FALSE(dialog.PreviewRunning());
}

// The preview as the user meets it: a click on an effect in the list starts its preview; a click
// on another while it plays stops it (its end never counted) and starts the new one; a key
// pressed meanwhile waits for the change and is then handled; Escape in the middle of a preview
// closes the dialog without a hang.
TEST_F(ShowDialogs, TransitionsDialogPreviewFollowsTheClickedEffectAndEndsWithTheDialog)
{
    CTransitionsDlg dialog(nullptr);
    dialog.duration = 99;  // no preview ends by itself during the test
    const auto clickRow = [&](int row) {
        QListWidget* list = dialog.List();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
    };
    bool firstPlayed = false, secondPlayed = false, stillOpen = false;
    int rowAfterKey = -1;
    ModalDialogDriver driver({[&](QWidget* window) {
        if (window != &dialog) return false;
        QTimer::singleShot(0, &dialog, [&] {
            clickRow(0);
            firstPlayed = SpinUntil([&] { return dialog.PreviewRunning(); }, 5000);
            // Down, sent to the list while the click below stops the preview, moves the
            // selection on once the new preview has started.
            QCoreApplication::postEvent(dialog.List(),
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, {}));
            clickRow(1);
            secondPlayed = dialog.PreviewRunning() && dialog.SelectedEffect() == 1;
            SpinUntil([&] { return dialog.List()->currentRow() == 2; }, 5000);
            rowAfterKey = dialog.List()->currentRow();
            stillOpen = dialog.PreviewRunning() && dialog.CompletedPreviews() == 0;
            QTest::keyClick(&dialog, Qt::Key_Escape);
        });
        return true;
    }});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(firstPlayed);
    EXPECT_TRUE(secondPlayed);
    EXPECT_EQ(rowAfterKey, 2);
    EXPECT_TRUE(stillOpen);
    EXPECT_FALSE(dialog.PreviewRunning());
    EXPECT_EQ(dialog.CompletedPreviews(), 0);
}

// The OpenGL effects move in the preview as the software ones do: each of them, clicked in the
// list, draws frames of its own into the pane while it plays (without the offscreen surface the
// runner's thread showed none: a still picture, then a cut).
TEST_F(ShowDialogs, TransitionsDialogPreviewsTheOpenGlEffectsFrameByFrame)
{
    CTransitionsDlg dialog(nullptr);
    dialog.duration = 99;  // no preview ends by itself during the test
    std::vector<int> withoutFrames;
    ModalDialogDriver driver({[&](QWidget* window) {
        if (window != &dialog) return false;
        QTimer::singleShot(0, &dialog, [&] {
            for (int effect = 91; effect <= 100; ++effect) {
                QListWidget* list = dialog.List();
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                  list->visualItemRect(list->item(effect)).center());
                const bool drawn =
                    dialog.SelectedEffect() == effect &&
                    SpinUntil([&] { return !dialog.PreviewFrame().isNull(); }, 20000);
                if (!drawn) withoutFrames.push_back(effect);
            }
            dialog.reject();
        });
        return true;
    }});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(withoutFrames, std::vector<int>{});
    EXPECT_FALSE(dialog.PreviewRunning());
}

// Cancel in the progress window while large pictures are prepared: no show, no prepared file
// left in the temporary folder, the size shown as not computed, the builder still open.
TEST_F(ShowDialogs, CancelWhilePreparingLeavesNothing)
{
    ScopedMessageBoxResponder answers(Recorder());
    std::vector<std::string> large;
    for (int i = 0; i < 12; ++i) {
        const std::string path = Folder() + "/large" + std::to_string(i) + ".jpg";
        QImage image(3000, 2000, QImage::Format_RGB888);
        image.fill(kColours[i % 3]);
        ASSERT_TRUE(image.save(QString::fromStdString(path), "JPEG", 95));
        large.push_back(path);
    }
    m_pictures = large;
    const auto temporaryFiles = [] {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(GetTempFolder()))
            names.insert(entry.path().string());
        return names;
    };
    const std::set<std::string> before = temporaryFiles();
    bool cancelled = false;
    QTimer canceller;
    QObject::connect(&canceller, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (cancelled || !window->isVisible() || qobject_cast<CSlideshowDlg*>(window)) continue;
            if (auto* cancel = FindControl<QPushButton>(window, IDCANCEL)) {
                cancelled = true;
                cancel->click();
            }
        }
    });
    canceller.start(5);
    const std::string output = Folder() + "/Cancelled.exe";
    std::string sizeText;
    EXPECT_EQ(RunBuilder(
                  [&](CSlideshowDlg* builder) {
                      SetCombo(builder, CSlideshowDlg::IDC_TYPE, 0);
                      builder->OnComputeSize();
                      sizeText = ShowControl<QLabel>(builder, CSlideshowDlg::IDC_SIZE_TEXT)
                                     ->text()
                                     .toStdString();
                      cancelled = false;
                  },
                  {ChooseFile(output)}),
              IDCANCEL);
    EXPECT_EQ(sizeText, LoadResString(IDS_MAIL_SIZE_UNKNOWN));
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(fs::exists(output));
    EXPECT_EQ(temporaryFiles(), before);
}

// A show built again over one that exists replaces it only when the new one is whole: a build
// that fails (the disk fills up) or is killed half way leaves the old show byte for byte, for
// each kind of show, and leaves nothing of its own beside it.
TEST_F(ShowDialogs, RebuildOverAShowKeepsTheOldOneOnFailureOrKill)
{
    struct Case
    {
        const char* name;
        int typeIndex;
        bool installer;
    };
    const Case cases[] = {
        {"Holiday.exe", 0, false}, {"Holiday.pdf", 1, false}, {"Saver.exe", 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedMessageBoxResponder answers(Recorder());
        const std::string output = Folder() + "/" + c.name;
        const auto setUp = [&c](CSlideshowDlg* builder) {
            SetCombo(builder, CSlideshowDlg::IDC_TYPE, c.typeIndex);
            SetCheck(builder, CSlideshowDlg::IDC_EXTRA_DATA, c.installer);
        };
        ASSERT_EQ(RunBuilder(setUp, {ChooseFile(output)}), IDOK);
        const std::string old = testsupport::ReadWholeFile(output);
        ASSERT_GT(old.size(), 2000u);
        const std::set<std::string> names = VisibleNames();

        // The disk fills up before the new show is whole: the build fails and says why.
        m_messages.clear();
        {
            testsupport::FileSizeLimit full(old.size() - 1000);
            // The save dialog's own question whether to replace the file is answered Yes.
            ModalDialogDriver::Step choose = [&](QWidget* window) {
                auto* dialog = qobject_cast<QFileDialog*>(window);
                if (!dialog) return false;
                dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
                dialog->selectFile(QString::fromStdString(output));
                QTimer::singleShot(0, dialog, &QDialog::accept);
                return true;
            };
            EXPECT_EQ(RunBuilder(setUp, {choose}), IDCANCEL);
        }
        EXPECT_TRUE(Said(0, FormatResString(IDS_SHOW_BUILD_FAILED, "")));
        EXPECT_EQ(testsupport::ReadWholeFile(output), old);
        EXPECT_EQ(VisibleNames(), names);

        // The build is killed while it writes.
        ShowBuildRequest request;
        request.options = m_options;
        request.output = output;
        const bool killed = testsupport::KilledWhileWriting(
            [&] {
                for (const std::string& picture : m_pictures)
                    request.prepared.push_back(
                        PrepareShowPicture(picture, request.options, request.screen));
                (void)BuildShowFile(request);
            },
            old.size() - 1000);
        EXPECT_TRUE(killed);
        EXPECT_EQ(testsupport::ReadWholeFile(output), old);
        EXPECT_EQ(VisibleNames(), names);
    }
}

// A build killed before its rename left a large hidden show beside the chosen one: the next
// build there removes it and tells the user; a temporary file that a running writer holds and
// a file of the user's that only looks alike stay.
TEST_F(ShowDialogs, BuildRemovesALargeShowAKilledBuildLeftAndSaysSo)
{
    ScopedMessageBoxResponder answers(Recorder());
    const std::string output = Folder() + "/Big.exe";
    const std::string stale = Folder() + "/.Big.exe.~lumbra0a1b2c3d.tmp";
    const std::string alike = Folder() + "/.Big.exe.~lumbra-mine.tmp";
    for (const std::string& path : {stale, alike}) {
        ASSERT_TRUE(std::ofstream(path) << "x");
        fs::resize_file(path, 40 * 1024 * 1024);
    }
    std::string held;
    const int fd = platform::CreateTemporaryBeside(output, 0600, held);
    ASSERT_GE(fd, 0);

    ASSERT_EQ(
        RunBuilder([](CSlideshowDlg* builder) { SetCombo(builder, CSlideshowDlg::IDC_TYPE, 0); },
                   {ChooseFile(output)}),
        IDOK);
    EXPECT_TRUE(fs::exists(output));
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(alike));
    EXPECT_TRUE(fs::exists(held));
    EXPECT_TRUE(Said(0, FormatResString(IDS_SHOW_LEFTOVERS_REMOVED, "40", Folder().c_str())))
        << (m_messages.empty() ? std::string() : m_messages.front());
    ::close(fd);
    fs::remove(held);
}

// A show build killed outright half way leaves its work folder behind (nothing of the process
// runs any more to remove it); the next start of lumbra removes it, and keeps the work of a
// process that still runs and whatever is not ours.
TEST_F(ShowDialogs, NextStartRemovesTheWorkOfAKilledBuild)
{
    const std::string lumbra = testsupport::BinaryDir() + "/bin/lumbra";
    ASSERT_TRUE(fs::exists(lumbra));
    ASSERT_EQ(
        RunBuilder([](CSlideshowDlg* builder) { SetCombo(builder, CSlideshowDlg::IDC_TYPE, 0); },
                   {CancelFileDialog}),
        IDCANCEL);
    const std::string work = platform::WorkFolder();
    ASSERT_FALSE(work.empty());

    // The child stops itself at its first write past the limit, in the middle of its work, and
    // is then killed with SIGKILL.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, [](int) { ::raise(SIGSTOP); });
        const rlimit limit{30000, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ShowBuildRequest request;
        request.options = m_options;
        request.output = Folder() + "/Killed.exe";
        for (const std::string& picture : m_pictures)
            request.prepared.push_back(
                PrepareShowPicture(picture, request.options, request.screen));
        (void)BuildShowFile(request);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status));
    const std::string tag = "qv" + std::to_string(child) + "-";
    const auto childsWork = [&] {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(work))
            if (entry.path().filename().string().rfind(tag, 0) == 0) found.push_back(entry.path());
        return found;
    };
    const std::vector<fs::path> left = childsWork();
    ASSERT_TRUE(std::any_of(left.begin(), left.end(), [](const fs::path& path) {
        return fs::is_directory(path) && !fs::is_empty(path);
    }));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(childsWork(), left);

    // This process's own work, and a folder of someone else's in the same place.
    std::string live = work + "/" + platform::WorkNamePattern("qv");
    live.replace(live.size() - 6, 6, "LiVeWk");
    const std::string other = work + "/holiday";
    for (const std::string& folder : {live, other}) {
        ASSERT_TRUE(fs::create_directory(folder));
        ASSERT_TRUE(std::ofstream(folder + "/picture.jpg") << "kept");
    }

    // A start that opens windows sweeps (the windowless modes leave the folder alone); it stays
    // in the tray until "lumbra /quit", sent once it has published itself, ends it.
    QProcess start;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    start.setProcessEnvironment(environment);
    start.setProcessChannelMode(QProcess::MergedChannels);
    start.start(QString::fromStdString(lumbra), QStringList());
    const std::string published = platform::PrivateTempFolder() + "/lumbra-instance-checker.socket";
    const bool running = testsupport::SpinUntil(
        [&] { return fs::exists(published) || start.state() == QProcess::NotRunning; }, 60000);
    QProcess quit;
    quit.setProcessEnvironment(environment);
    quit.start(QString::fromStdString(lumbra), {"/quit"});
    EXPECT_TRUE(quit.waitForFinished(60000));
    ASSERT_TRUE(start.waitForFinished(60000));
    EXPECT_EQ(start.exitStatus(), QProcess::NormalExit) << start.readAll().toStdString();
    ASSERT_TRUE(running);

    EXPECT_EQ(childsWork(), std::vector<fs::path>());
    EXPECT_TRUE(fs::exists(live + "/picture.jpg"));
    EXPECT_TRUE(fs::exists(other + "/picture.jpg"));
    fs::remove_all(live);
    fs::remove_all(other);
}

// "Prepare for a CD" finds an autorun.inf in the chosen folder: it is replaced only after Yes
// to the replace question; No opens the save dialog again, and cancelling it leaves the file
// and writes no show.
TEST_F(ShowDialogs, CdShowAsksBeforeReplacingAnAutorun)
{
    const std::string autorun = Folder() + "/autorun.inf";
    const std::string output = Folder() + "/SHOW.EXE";
    const std::string replaceQuestion = FormatResString(IDS_OVERWRITE_EXISTS, "autorun.inf");
    const auto setUp = [](CSlideshowDlg* builder) {
        SetCombo(builder, CSlideshowDlg::IDC_TYPE, 0);
        SetCheck(builder, CSlideshowDlg::IDC_EXTRA_DATA, true);
    };
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "Yes" : "No");
        std::ofstream(autorun) << "[AutoRun]\nopen=mine.exe\n";
        int asked = 0;
        ScopedMessageBoxResponder answers([&](const MessageBoxRequest& request) {
            m_messages.push_back(request.text);
            if (request.text.find(replaceQuestion) != std::string::npos) {
                ++asked;
                return MessageBoxResponse{replace ? IDYES : IDNO, false};
            }
            return MessageBoxResponse{(request.style & 0xF) == MB_YESNO ? IDNO : IDOK, false};
        });
        std::vector<ModalDialogDriver::Step> after{ChooseFile(output)};
        if (!replace) after.push_back(CancelFileDialog);
        size_t done = 0;
        EXPECT_EQ(RunBuilder(setUp, after, &done), replace ? IDOK : IDCANCEL);
        EXPECT_EQ(done, after.size() + 1);
        EXPECT_EQ(asked, 1);
        if (replace) {
            EXPECT_EQ(testsupport::ReadWholeFile(autorun),
                      "[AutoRun]\nopen=SHOW.EXE\nicon=SHOW.EXE,0\n");
            EXPECT_TRUE(fs::exists(output));
        } else {
            EXPECT_EQ(testsupport::ReadWholeFile(autorun), "[AutoRun]\nopen=mine.exe\n");
            EXPECT_FALSE(fs::exists(output));
        }
    }
}
