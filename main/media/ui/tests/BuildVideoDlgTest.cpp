// The video build dialog's rules as the user meets them: its first-start values, the refused
// fields, the MPEG-1 frame rates, conversion of a turned movie, the sound list's order, the
// sound format list and the movie transitions dialog; and how a build that fails, or that
// leaves items out, tells the user.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/statvfs.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/QvLocalization.h"
#include "framework/DialogHelpers.h"
#include "framework/FileUtils.h"
#include "framework/QvApp.h"
#include "framework/ResourceUi.h"
#include "main/core/ui/MessageBox.h"
#include "playback/MediaPlayer.h"
#include "main/core/ui/ProgressDlg.h"
#include "main/media/MediaFiles.h"
#include "main/media/ui/BuildVideoDlg.h"
#include "main/media/ui/ChooseBitrateDlg.h"
#include "main/media/ui/CodecSettingsDlg.h"
#include "main/media/ui/DirectShowTransitionsDlg.h"
#include "resources/TextIds.h"
#include "testsupport/Ceilings.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/Fixtures.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ModalDialogDriver.h"
#include "testsupport/MovieProbe.h"
#include "testsupport/ReadOnlyFolder.h"
#include "testsupport/SampleClips.h"
#include "testsupport/SmallDisk.h"

namespace {

// A control that is not found fails the test with its id, but the test runs on and gets null.
// SetText and Click therefore check the result, while tests that use it directly count on the
// control being there.
template <typename T>
T* Control(QWidget* window, int id)
{
    T* control = FindControl<T>(window, id);
    EXPECT_NE(control, nullptr) << id;
    return control;
}

void SetText(QWidget* window, int id, const QString& text)
{
    if (auto* field = Control<QLineEdit>(window, id)) field->setText(text);
}

void Click(QWidget* window, int id)
{
    // Qt's click() does nothing on a disabled button, so a test can press a button without first
    // asking whether it is enabled.
    if (auto* button = Control<QAbstractButton>(window, id)) button->click();
}

void ChooseFileType(QWidget* window, int index)
{
    auto* combo = Control<QComboBox>(window, IDC_VIDEO_FILE_TYPE);
    combo->setCurrentIndex(index);
    // QComboBox emits activated for a user's choice but not for setCurrentIndex, so the signal is
    // sent by hand to make the dialog react as it would to the user.
    emit combo->activated(index);
}

// The entries of a choice list, in order.
QStringList Entries(QWidget* window, int id)
{
    QStringList entries;
    if (auto* combo = Control<QComboBox>(window, id))
        for (int i = 0; i < combo->count(); ++i) entries << combo->itemText(i);
    return entries;
}

QPushButton* OkButton(QWidget* window)
{
    for (QPushButton* button : window->findChildren<QPushButton*>())
        if (ControlId(button) == 1) return button;
    return nullptr;
}

// Pictures of random pixels (which no encoder shrinks much) named 0.jpg, 1.jpg, ... in folder.
std::vector<std::string> NoisePictures(const QString& folder, int count)
{
    std::vector<std::string> pictures;
    for (int i = 0; i < count; ++i) {
        QImage picture(320, 240, QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, QRandomGenerator::global()->generate() | 0xff000000u);
        const QString path = folder + "/" + QString::number(i) + ".jpg";
        EXPECT_TRUE(picture.save(path, "JPG", 90));
        pictures.push_back(path.toStdString());
    }
    return pictures;
}

// The files a folder holds, hidden ones included.
QStringList FilesIn(const QString& folder)
{
    // Folders are listed too, without "." and "..", so a work folder left behind shows up just
    // like a stray file.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot);
}

// Settings as at a first start, English texts, every message box answered and its text kept.
// A red and a blue 320x240 picture in dir, in that order (fewer when one could not be saved).
std::vector<std::string> RedAndBluePictures(const QTemporaryDir& dir)
{
    std::vector<std::string> pictures;
    for (const QColor colour : {QColor(Qt::red), QColor(Qt::blue)}) {
        QImage picture(320, 240, QImage::Format_RGB32);
        picture.fill(colour);
        // The name is the number of pictures saved so far, so red becomes 0.jpg and blue 1.jpg. A
        // failed save ends the loop, and callers assert that they got two.
        const QString path = dir.filePath(QString::number(pictures.size()) + ".jpg");
        if (!picture.save(path, "JPG")) break;
        pictures.push_back(path.toStdString());
    }
    return pictures;
}

// Gives each test a program with empty settings and English texts, and gathers what the user would
// be told in m_messages. Field warnings and message boxes both land there, so a test can demand an
// exact list of messages, or none. The helpers drive modal windows from inside their event loops,
// because DoModal does not return until the dialog has closed.
class BuildVideoDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(m_app));
        // The fields' own prompts, as the program routes them to its message boxes.
        SetExchangeWarningHandler(
            [this](QWidget*, const std::string& text) { m_messages.push_back(text); });
    }
    // The handler captures this test and is kept outside it, so it has to be cleared before the
    // test object goes.
    void TearDown() override { SetExchangeWarningHandler({}); }

    // Runs a dialog and offers it to steps while it shows; the last step should close it.
    int Run(CBuildVideoDlg& dialog, std::vector<ModalDialogDriver::Step> steps)
    {
        // The driver must exist before DoModal is called, because nothing after that call runs
        // until the dialog has closed.
        ModalDialogDriver driver(std::move(steps));
        return dialog.DoModal();
    }

    static ModalDialogDriver::Step OnDialog(std::function<void(CBuildVideoDlg&)> act)
    {
        // A step answers false for a window of another kind and true once it has dealt with its
        // own, so steps for the dialog, the file dialog and others can stand in one list.
        return [act](QWidget* window) {
            auto* dialog = qobject_cast<CBuildVideoDlg*>(window);
            if (!dialog) return false;
            act(*dialog);
            return true;
        };
    }

    // Answers the file dialog with output.
    static ModalDialogDriver::Step SaveAs(const std::string& output)
    {
        return [output](QWidget* window) {
            auto* files = qobject_cast<QFileDialog*>(window);
            if (!files) return false;
            // Put off to the next turn of the event loop, so the step returns first and the file
            // dialog is accepted from within its own loop. Having files as the context drops the
            // call if the dialog has gone by then.
            QTimer::singleShot(0, files, [files, output] {
                const QFileInfo info(QString::fromStdString(output));
                files->setDirectory(info.absolutePath());
                // This is the object name of the name field in Qt's own file dialog. The folder is
                // set separately and the field gets just the file name.
                if (auto* name = files->findChild<QLineEdit*>("fileNameEdit"))
                    name->setText(info.fileName());
                // accept is protected in QFileDialog but public in QDialog; the cast makes the
                // call compile, and the virtual call still runs the file dialog's version.
                static_cast<QDialog*>(files)->accept();
            });
            return true;
        };
    }

    // Sets the dialog up, clicks OK and saves as output: the build runs, its messages are
    // answered No and kept; a dialog left open by a failure is closed.
    void Build(CBuildVideoDlg& dialog, const std::string& output,
               std::function<void(CBuildVideoDlg&)> setUp)
    {
        (void)Run(dialog, {OnDialog([setUp](CBuildVideoDlg& shown) {
                               setUp(shown);
                               // The set-up runs at once and the click waits for the next turn of
                               // the loop, after the step has returned. The line after the click
                               // counts on it returning when the file dialog, the build and the
                               // messages are over: a dialog still visible then did not succeed,
                               // and without the reject Run would never return.
                               QTimer::singleShot(0, &shown, [&shown] {
                                   OkButton(&shown)->click();
                                   if (shown.isVisible()) shown.reject();
                               });
                           }),
                           SaveAs(output)});
    }

    static ModalDialogDriver::Step CancelFileDialog(bool* seen)
    {
        // Notes that the dialog got as far as asking for a file and then cancels, so nothing is
        // built.
        return [seen](QWidget* window) {
            auto* files = qobject_cast<QFileDialog*>(window);
            if (!files) return false;
            *seen = true;
            QTimer::singleShot(0, files, [files] { files->reject(); });
            return true;
        };
    }

    CqvApp m_app;
    testsupport::EnglishTexts m_english;
    // Declared before m_answers, whose callback writes to it: members are destroyed in reverse
    // order, so the responder goes first.
    std::vector<std::string> m_messages;
    ScopedMessageBoxResponder m_answers{[this](const MessageBoxRequest& request) {
        m_messages.push_back(request.text);
        // Each box is answered No, so a test never waits for a user, and a question put to the
        // user is declined.
        return MessageBoxResponse{IDNO, false};
    }};
};

TEST_F(BuildVideoDlgTest, FirstStartShowsTheDefaults)
{
    // An empty movie path opens the dialog for building from files; a path there makes it a
    // conversion, as the turned-movie test shows.
    CBuildVideoDlg dialog(nullptr, std::string(), 0);
    // The picture does not exist, which does not matter here because nothing is built.
    dialog.SetFiles({"/nowhere/a.jpg"});
    const int result =
        Run(dialog, {OnDialog([](CBuildVideoDlg& shown) {
                EXPECT_EQ(Control<QComboBox>(&shown, IDC_VIDEO_FILE_TYPE)->currentIndex(), 0);
                // The fixed lists read the language library, one entry per stored index.
                EXPECT_EQ(Entries(&shown, IDC_VIDEO_FILE_TYPE),
                          QStringList({"AVI", "MPEG-1", "QuickTime (.mov)"}));
                EXPECT_EQ(Entries(&shown, IDC_VIDEO_SOUND_TYPE),
                          QStringList({"No sound", "The movies' own sound", "Sound files"}));
                EXPECT_EQ(Control<QLineEdit>(&shown, IDC_VIDEO_WIDTH)->text(), "320");
                EXPECT_EQ(Control<QLineEdit>(&shown, IDC_VIDEO_HEIGHT)->text(), "240");
                EXPECT_EQ(Control<QLineEdit>(&shown, IDC_VIDEO_FPS)->text(), "15");
                EXPECT_EQ(Control<QLineEdit>(&shown, IDC_VIDEO_DELAY)->text(), "3");
                EXPECT_TRUE(Control<QCheckBox>(&shown, IDC_VIDEO_USE_TRANSITIONS)->isChecked());
                EXPECT_EQ(Control<QLineEdit>(&shown, IDC_VIDEO_TRANSITION_DURATION)->text(), "1.5");
                // Index 1 is the movies' own sound in the list checked above, which is why the
                // sound file list is expected to be disabled further down.
                EXPECT_EQ(Control<QComboBox>(&shown, IDC_VIDEO_SOUND_TYPE)->currentIndex(), 1);
                EXPECT_EQ(Control<QSlider>(&shown, IDC_VIDEO_SOUND_MIX)->value(), 25);
                // The none entries are chosen; the sound list holds it alone.
                auto* video = Control<QComboBox>(&shown, IDC_VIDEO_CODEC);
                auto* audio = Control<QComboBox>(&shown, IDC_VIDEO_AUDIO_CODEC);
                // Entry data of -1 marks the none entry. The count above 1 then shows that real
                // encoders are offered beside it.
                EXPECT_EQ(video->currentData().toInt(), -1);
                EXPECT_GT(video->count(), 1);
                EXPECT_EQ(audio->count(), 1);
                EXPECT_EQ(audio->currentText(), ResText(IDS_VIDEO_CODEC_NONE));
                // The sound file controls wait for "Sound files".
                EXPECT_FALSE(Control<QWidget>(&shown, IDC_VIDEO_SOUND_LIST)->isEnabled());
                // MPEG-1 shows its fixed encoders in place of the lists.
                ChooseFileType(&shown, videooptions::kMpeg1);
                // isVisible needs a dialog that is really showing, so these checks have to run
                // inside the step and not after DoModal.
                EXPECT_FALSE(Control<QWidget>(&shown, IDC_VIDEO_CODEC)->isVisible());
                EXPECT_TRUE(Control<QWidget>(&shown, IDC_VIDEO_CODEC_FIELD)->isVisible());
                EXPECT_FALSE(Control<QWidget>(&shown, IDC_VIDEO_CODEC_SETTINGS)->isEnabled());
                shown.reject();
            })});
    EXPECT_EQ(result, IDCANCEL);
}

TEST_F(BuildVideoDlgTest, FieldsAndRatesAreCheckedBeforeTheFileIsAskedFor)
{
    struct Case
    {
        int fileType;
        const char *width, *height, *fps;
        bool asksForFile;
    };
    // The cases sit on the edges. A width of 1 and a height of 100 pass, while height 99, width 0
    // and width 10001 are refused, as is a rate with text behind the number. For MPEG-1, 29.97 is
    // one of the format's frame rates; 29.976 is close to it but refused, and 20 is refused
    // although it is a plain number.
    const Case cases[] = {
        {videooptions::kAvi, "1", "100", "15", true},
        {videooptions::kAvi, "320", "99", "15", false},
        {videooptions::kAvi, "0", "240", "15", false},
        {videooptions::kAvi, "320", "10001", "15", false},
        {videooptions::kAvi, "320", "240", "15 fps", false},
        {videooptions::kMpeg1, "320", "240", "29.97", true},
        {videooptions::kMpeg1, "320", "240", "29.976", false},
        {videooptions::kMpeg1, "320", "240", "20", false},
    };
    for (const Case& c : cases) {
        // Messages from the previous case would otherwise count against this one.
        m_messages.clear();
        bool asked = false;
        CBuildVideoDlg dialog(nullptr, std::string(), 0);
        dialog.SetFiles({"/nowhere/a.jpg"});
        (void)Run(dialog, {OnDialog([&](CBuildVideoDlg& shown) {
                               ChooseFileType(&shown, c.fileType);
                               SetText(&shown, IDC_VIDEO_WIDTH, c.width);
                               SetText(&shown, IDC_VIDEO_HEIGHT, c.height);
                               SetText(&shown, IDC_VIDEO_FPS, c.fps);
                               // Both outcomes leave the dialog open, either after a refused field
                               // or after the cancelled file dialog, so it is closed here each
                               // time.
                               QTimer::singleShot(0, &shown, [&shown] {
                                   OkButton(&shown)->click();
                                   shown.reject();
                               });
                           }),
                           CancelFileDialog(&asked)});
        EXPECT_EQ(asked, c.asksForFile) << c.width << "x" << c.height << " at " << c.fps;
        // The two results exclude each other: a case that reaches the file dialog gives no
        // message, and a refused one gives at least one.
        EXPECT_EQ(m_messages.empty(), c.asksForFile) << c.fps;
        // The special text is expected just for a refused MPEG-1 rate; the AVI cases fail on the
        // fields' own prompts.
        if (c.fileType == videooptions::kMpeg1 && !c.asksForFile && !m_messages.empty()) {
            EXPECT_EQ(m_messages.front(), ResText(IDS_VIDEO_MPEG1_RATE).toStdString());
        }
    }
    // The accepted fields were stored before the file was asked for.
    EXPECT_EQ(m_app.GetProfileInt(videooptions::kSection, "Width", 0), 320u);
}

TEST_F(BuildVideoDlgTest, ConversionOfATurnedMovieSwapsItsSize)
{
    REQUIRE_TOOL("ffmpeg");
    QTemporaryDir dir;
    const std::string movie = dir.filePath("clip.avi").toStdString();
    ASSERT_TRUE(testsupport::MakeClipWithFfmpeg(
        movie, {"-f", "lavfi", "-i", "testsrc=size=640x480:rate=25:duration=1"}));
    // The last argument tells how the movie is turned: with 1 the clip's 640 x 480 becomes 480 x
    // 640, while the conversion test further down passes 0 and keeps the width at 640.
    CBuildVideoDlg dialog(nullptr, movie, 1);
    (void)Run(dialog, {OnDialog([](CBuildVideoDlg& shown) {
                  EXPECT_TRUE(shown.IsConversion());
                  EXPECT_EQ(shown.Options().width, 480);
                  EXPECT_EQ(shown.Options().height, 640);
                  // The rate comes from the clip, which was made at 25 frames a second, and not
                  // from the first-start value of 15.
                  EXPECT_DOUBLE_EQ(shown.Options().fps, 25.0);
                  // A conversion has one movie as its source, so the controls for sound files and
                  // transitions are hidden, not just disabled.
                  EXPECT_FALSE(Control<QWidget>(&shown, IDC_VIDEO_SOUND_LIST)->isVisible());
                  EXPECT_FALSE(Control<QWidget>(&shown, IDC_VIDEO_TRANSITIONS)->isVisible());
                  shown.reject();
              })});
    EXPECT_EQ(m_messages.size(), 1u);  // the note on what a conversion keeps
}

TEST_F(BuildVideoDlgTest, SoundRowsMoveWithinTheList)
{
    SaveSoundList({"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"});
    // Type 2 is "Sound files", the choice under which the sound list is enabled. It is stored
    // before the dialog is made, so the dialog opens with it.
    m_app.WriteProfileInt(videooptions::kSection, "Sound Type", 2);
    CBuildVideoDlg dialog(nullptr, std::string(), 0);
    (void)Run(dialog, {OnDialog([](CBuildVideoDlg& shown) {
                  auto* list = Control<QTreeWidget>(&shown, IDC_VIDEO_SOUND_LIST);
                  ASSERT_EQ(list->topLevelItemCount(), 3);
                  EXPECT_TRUE(list->isEnabled());
                  // Reads the rows back as one letter each, so a.mp3, b.mp3, c.mp3 gives "abc".
                  const auto order = [list] {
                      std::string text;
                      for (int i = 0; i < list->topLevelItemCount(); ++i)
                          text += list->topLevelItem(i)->text(0).toStdString().substr(0, 1);
                      return text;
                  };
                  // Makes the row both current and selected, because a list widget keeps the two
                  // apart.
                  const auto select = [list](int row) {
                      list->setCurrentItem(list->topLevelItem(row));
                      list->topLevelItem(row)->setSelected(true);
                  };
                  // Moving the first row up, and below it the last row down, must change nothing.
                  select(0);
                  Click(&shown, IDC_VIDEO_SOUND_UP);
                  EXPECT_EQ(order(), "abc");
                  select(2);
                  Click(&shown, IDC_VIDEO_SOUND_DOWN);
                  EXPECT_EQ(order(), "abc");
                  // From here the selection has to follow the moved row: b goes up (bac), then
                  // down twice (abc, acb), and Remove takes b away (ac) without any new selection
                  // in between.
                  select(1);
                  Click(&shown, IDC_VIDEO_SOUND_UP);
                  EXPECT_EQ(order(), "bac");
                  EXPECT_EQ(list->currentItem()->text(0), "b.mp3");
                  Click(&shown, IDC_VIDEO_SOUND_DOWN);
                  Click(&shown, IDC_VIDEO_SOUND_DOWN);
                  EXPECT_EQ(order(), "acb");
                  Click(&shown, IDC_VIDEO_SOUND_REMOVE);
                  EXPECT_EQ(order(), "ac");
                  shown.reject();
              })});
}

TEST_F(BuildVideoDlgTest, AudioFormatListChoosesByDoubleClick)
{
    CChooseBitrateDlg dialog(
        {"44100 Hz, 1411 kbps, 16 bits, Stereo", "22050 Hz, 352 kbps, 16 bits, Mono "}, 0, nullptr);
    auto* list = Control<QListWidget>(&dialog, IDC_CHOOSE_BITRATE_LIST);
    // Queued before exec and run by the dialog's own loop. The signal is emitted by hand, since no
    // mouse takes part, and has to both choose the row and close the dialog.
    QTimer::singleShot(0, &dialog, [list] {
        list->setCurrentRow(1);
        emit list->itemDoubleClicked(list->item(1));
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.Selected(), 1);
    // Without a codec the text includes the plain data rate, cut to whole kilobits: 44100 x 2
    // channels x 16 bits is 1411200 bits a second, so 1411 kbps. With a codec named, that rate
    // would not be true and is left out. The space after "Mono" is part of the expected text.
    EXPECT_EQ(DescribeAudioFormat({2, 44100, 16}, ""), "44100 Hz, 1411 kbps, 16 bits, Stereo");
    EXPECT_EQ(DescribeAudioFormat({1, 22050, 16}, "mp3"), "22050 Hz, 16 bits, Mono ");
}

// The first format of a sound encoder's list is what a movie gets when nobody opens Format...:
// it is good sound, stereo at 48 or 44.1 kHz, whatever order the encoder names its rates in.
TEST_F(BuildVideoDlgTest, AMoviesSoundIsGoodUnlessAnotherFormatIsChosen)
{
    REQUIRE_TOOL("ffmpeg");
    REQUIRE_TOOL("ffprobe");
    for (const char* codec : {"pcm_s16le", "pcm_u8", "mp2", "ac3"}) {
        SCOPED_TRACE(codec);
        AudioCodecFormats list;
        list.Fill(codec);
        ASSERT_FALSE(list.formats.empty());
        // The channel count has to be 2, while either common rate is accepted, since encoders
        // differ in which rates they offer.
        EXPECT_EQ(list.formats[0].channels, 2);
        EXPECT_TRUE(list.formats[0].sampleRate == 48000 || list.formats[0].sampleRate == 44100)
            << list.formats[0].sampleRate;
    }

    // A movie with music, built with the first start's choices: its sound is the first format.
    QTemporaryDir dir;
    const std::string tone = dir.filePath("tone.wav").toStdString();
    // The tone is mono at 22050 Hz, unlike any format expected of the movie, so the 48000 and 2 at
    // the end cannot simply have been carried over from the source.
    ASSERT_TRUE(testsupport::MakeClipWithFfmpeg(
        tone, {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=22050:duration=2"}));
    SaveSoundList({tone});
    m_app.WriteProfileInt(videooptions::kSection, "Sound Type", 2);
    const std::vector<std::string> pictures = RedAndBluePictures(dir);
    ASSERT_EQ(pictures.size(), 2u);
    const std::string output = dir.filePath("music.avi").toStdString();
    CBuildVideoDlg dialog(nullptr, std::string(), 0);
    dialog.SetFiles(pictures);
    // A small picture and one second for each keep the build short; the sound's format is not
    // touched, because the default is what is being tested.
    Build(dialog, output, [](CBuildVideoDlg& shown) {
        ChooseFileType(&shown, videooptions::kAvi);
        SetText(&shown, IDC_VIDEO_WIDTH, "160");
        SetText(&shown, IDC_VIDEO_HEIGHT, "120");
        SetText(&shown, IDC_VIDEO_DELAY, "1");
    });
    // Comparing the whole list shows that the success message came and that nothing else was said.
    EXPECT_EQ(m_messages, std::vector<std::string>{LoadResString(IDS_VIDEO_BUILD_DONE)});
    EXPECT_EQ(testsupport::ProbeMovie(output, "a", "stream=sample_rate"), "48000");
    EXPECT_EQ(testsupport::ProbeMovie(output, "a", "stream=channels"), "2");
}

TEST_F(BuildVideoDlgTest, TransitionsDialogNeedsOneCheckedAndLeavesNoFiles)
{
    std::vector<DirectShowTransition> list;
    ListDirectShowTransitions(list);
    std::vector<std::string> made;
    {
        // The dialog lives in a block of its own, so that its destructor has run before the check
        // that the files are gone.
        CDirectShowTransitionsDlg dialog(list, 1.5, nullptr);
        // Taken while the dialog exists. The preview made for the later selection is not among
        // these, so its path is added after exec.
        made = dialog.TemporaryFiles();
        EXPECT_GE(made.size(), 3u);  // two sample pictures and the first preview
        QTimer::singleShot(0, &dialog, [&dialog, this] {
            Click(&dialog, IDC_MOVIE_TRANSITIONS_UNCHECK_ALL);
            dialog.accept();
            // With everything unchecked, accept has to refuse: the dialog stays open and has said
            // so once.
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_EQ(m_messages.size(), 1u);
            auto* checks = Control<QListWidget>(&dialog, IDC_MOVIE_TRANSITIONS_LIST);
            checks->item(1)->setCheckState(Qt::Checked);
            // Noted before the row changes, because PreviewPath tells the current preview and will
            // soon name another file.
            const std::string first = dialog.PreviewPath();
            checks->setCurrentRow(1);
            // Another selection drops the older preview file at once.
            EXPECT_FALSE(FileExists(first));
            dialog.accept();
        });
        ASSERT_EQ(dialog.exec(), QDialog::Accepted);
        for (size_t i = 0; i < list.size(); ++i)
            EXPECT_EQ(dialog.Transitions()[i].enabled, i == 1) << i;
        made.push_back(dialog.PreviewPath());
    }
    for (const std::string& path : made) EXPECT_FALSE(FileExists(path)) << path;
}

TEST_F(BuildVideoDlgTest, CancelWhileEncodingMpeg1LeavesNothingAndSaysNothing)
{
    QTemporaryDir dir;
    const std::vector<std::string> pictures = RedAndBluePictures(dir);
    ASSERT_EQ(pictures.size(), 2u);
    const std::string output = dir.filePath("movie.mpg").toStdString();
    CBuildVideoDlg dialog(nullptr, std::string(), 0);
    dialog.SetFiles(pictures);

    // Once the encoding's window shows, its Cancel is clicked; the build must end soon after.
    QElapsedTimer sinceCancel;
    qint64 stoppedAfter = -1;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // Two phases share one timer. Until Cancel has been clicked it looks for the encoding
        // window; afterwards it waits for the build to end, notes the time once and closes the
        // dialog. The timer keeps firing while modal windows are open, because their nested event
        // loops serve it too.
        if (sinceCancel.isValid()) {
            if (!dialog.IsBuilding() && stoppedAfter < 0) {
                stoppedAfter = sinceCancel.elapsed();
                dialog.reject();
            }
            return;
        }
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* text = FindControl<QLabel>(window, IDC_PROGRESS_TEXT);
            // The text is compared so that Cancel hits the encoding stage and not an earlier one
            // that uses the same kind of progress window.
            if (!window->isVisible() || !text || text->text() != ResText(IDS_VIDEO_ENCODING))
                continue;
            // Started before the click, so the time measured includes whatever the click itself
            // has to do.
            sinceCancel.start();
            Click(window, IDCANCEL);
            return;
        }
    });
    watch.start();
    bool asked = false;
    (void)Run(dialog, {OnDialog([](CBuildVideoDlg& shown) {
                           ChooseFileType(&shown, videooptions::kMpeg1);
                           // Two pictures of 30 seconds make a movie of about a minute, which
                           // gives the 20 ms timer time to catch the encoding.
                           SetText(&shown, IDC_VIDEO_DELAY, "30");
                           auto* sound = Control<QComboBox>(&shown, IDC_VIDEO_SOUND_TYPE);
                           sound->setCurrentIndex(0);
                           QTimer::singleShot(0, &shown, [&shown] { OkButton(&shown)->click(); });
                       }),
                       [&](QWidget* window) {
                           auto* files = qobject_cast<QFileDialog*>(window);
                           if (!files) return false;
                           asked = true;
                           QTimer::singleShot(0, files, [files, output] {
                               files->selectFile(QString::fromStdString(output));
                               static_cast<QDialog*>(files)->accept();
                           });
                           return true;
                       }});
    EXPECT_TRUE(asked);
    // The timer is valid once Cancel has been clicked. If it is not, the remaining checks would
    // pass or fail for the wrong reason, so the test ends here.
    ASSERT_TRUE(sinceCancel.isValid()) << "the encoding's progress window never showed";
    // -1 means that the build was never seen to end after Cancel.
    EXPECT_GE(stoppedAfter, 0);
    EXPECT_LT(stoppedAfter, testsupport::kAtOnceCeilingMs);
    // gtest evaluates the streamed text only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(m_messages.empty()) << m_messages.front();
    // Besides the movie itself, files of the same base name with the endings of the separate video
    // and sound streams and of an AVI must be gone too.
    for (const char* name : {"movie.mpg", "movie.m1v", "movie.mp2", "movie.avi"})
        EXPECT_FALSE(QFile::exists(dir.filePath(name))) << name;
}

TEST_F(BuildVideoDlgTest, SettingsFormatAndTransitionsButtonsStoreTheChoice)
{
    CBuildVideoDlg dialog(nullptr, std::string(), 0);
    dialog.SetFiles({"/nowhere/a.jpg"});
    // Each further step answers the window one button opened, in the order clicked.
    (void)Run(
        dialog,
        {OnDialog([](CBuildVideoDlg& shown) {
             // Each click opens a modal window and returns after its step has closed it, so the
             // clicks run strictly one after another. The file type is changed in between because
             // the same sound button opens the settings dialog for QuickTime and the format list
             // for AVI.
             QTimer::singleShot(0, &shown, [&shown] {
                 ChooseFileType(&shown, videooptions::kQuickTime);
                 Click(&shown, IDC_VIDEO_CODEC_SETTINGS);
                 Click(&shown, IDC_VIDEO_AUDIO_FORMAT);
                 ChooseFileType(&shown, videooptions::kAvi);
                 Click(&shown, IDC_VIDEO_AUDIO_FORMAT);
                 Click(&shown, IDC_VIDEO_TRANSITIONS);
                 // The dialog is cancelled on purpose: the values checked below must have been
                 // stored when the inner windows were accepted, not by OK here.
                 shown.reject();
             });
         }),
         ModalDialogDriver::Step([](QWidget* window) {
             if (!qobject_cast<CVideoCompressionDlg*>(window)) return false;
             auto* encoder = Control<QComboBox>(window, IDC_CODEC_ENCODER);
             encoder->setCurrentIndex(encoder->findText("mjpeg"));
             Control<QSlider>(window, IDC_CODEC_QUALITY)->setValue(60);
             SetText(window, IDC_CODEC_RATE, "12.5");
             // Accepted a turn later, after the step has returned and the values above are set.
             QTimer::singleShot(0, window, [window] { static_cast<QDialog*>(window)->accept(); });
             return true;
         }),
         ModalDialogDriver::Step([](QWidget* window) {
             if (!qobject_cast<CSoundCompressionDlg*>(window)) return false;
             SetText(window, IDC_CODEC_SAMPLE_RATE, "22050");
             QTimer::singleShot(0, window, [window] { static_cast<QDialog*>(window)->accept(); });
             return true;
         }),
         ModalDialogDriver::Step([](QWidget* window) {
             if (!qobject_cast<CChooseBitrateDlg*>(window)) return false;
             auto* list = Control<QListWidget>(window, IDC_CHOOSE_BITRATE_LIST);
             // Row 3 is the index expected back from the settings at the end.
             list->setCurrentRow(3);
             QTimer::singleShot(0, window, [window] { static_cast<QDialog*>(window)->accept(); });
             return true;
         }),
         ModalDialogDriver::Step([](QWidget* window) {
             if (!qobject_cast<CDirectShowTransitionsDlg*>(window)) return false;
             Click(window, IDC_MOVIE_TRANSITIONS_UNCHECK_ALL);
             auto* checks = Control<QListWidget>(window, IDC_MOVIE_TRANSITIONS_LIST);
             checks->item(0)->setCheckState(Qt::Checked);
             QTimer::singleShot(0, window, [window] { static_cast<QDialog*>(window)->accept(); });
             return true;
         })});
    std::string video, sound;
    ASSERT_TRUE(m_app.GetProfileBinary(videooptions::kSection, videooptions::kQtVideoKey, video));
    ASSERT_TRUE(m_app.GetProfileBinary(videooptions::kSection, videooptions::kQtAudioKey, sound));
    movieencode::MovSettings stored;
    // Video and sound are stored under two keys and read back as one block, video first.
    CQuickTimeCompress::ApplyBlob(video + sound, stored);
    EXPECT_STREQ(stored.videoCodec, "mjpeg");
    EXPECT_EQ(stored.quality, 60);
    EXPECT_DOUBLE_EQ(stored.frameRate, 12.5);
    EXPECT_EQ(stored.sampleRate, 22050);
    // The uncompressed sound's format is kept under the none entry's name.
    EXPECT_EQ(LoadAudioFormatIndex(ResText(IDS_VIDEO_CODEC_NONE).toStdString()), 3);
    // The transitions came back from their dialog with only the first enabled.
    ASSERT_FALSE(dialog.Transitions().empty());
    for (size_t i = 0; i < dialog.Transitions().size(); ++i)
        EXPECT_EQ(dialog.Transitions()[i].enabled, i == 0) << i;
}

TEST_F(BuildVideoDlgTest, FailedBuildSaysSoKeepsTheDialogOpenAndLeavesNoFile)
{
    QTemporaryDir dir;
    const std::string output = dir.filePath("broken.mov").toStdString();
    CBuildVideoDlg dialog(nullptr, std::string(), 0);
    // The one file to build from does not exist, so the build has no item left to work with.
    dialog.SetFiles({dir.filePath("missing.jpg").toStdString()});
    bool stillOpen = false;
    (void)Run(dialog, {OnDialog([&](CBuildVideoDlg& shown) {
                           ChooseFileType(&shown, videooptions::kQuickTime);
                           QTimer::singleShot(0, &shown, [&] {
                               OkButton(&shown)->click();
                               // Read straight after the click and before the reject, since the
                               // reject closes the dialog in any case.
                               stillOpen = shown.isVisible();
                               shown.reject();
                           });
                       }),
                       [&](QWidget* window) {
                           auto* files = qobject_cast<QFileDialog*>(window);
                           if (!files) return false;
                           QTimer::singleShot(0, files, [files, output] {
                               const QFileInfo info(QString::fromStdString(output));
                               files->setDirectory(info.absolutePath());
                               if (auto* name = files->findChild<QLineEdit*>("fileNameEdit"))
                                   name->setText(info.fileName());
                               static_cast<QDialog*>(files)->accept();
                           });
                           return true;
                       }});
    EXPECT_TRUE(stillOpen);
    // The message says why.
    EXPECT_EQ(m_messages,
              std::vector<std::string>{ResText(IDS_VIDEO_BUILD_FAILED).toStdString() +
                                       FormatResString(IDS_MEDIA_FAILED_CAUSE,
                                                       "none of the pictures and movies could "
                                                       "be read")});
    // The missing picture was never made, so the folder must be entirely empty; a partly written
    // movie would show here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());
    EXPECT_TRUE(dialog.OutputName().empty());
}

// Run by the test below in a child process under a file-size limit, as the program runs: with
// the file-size signal ignored from its start.
TEST_F(BuildVideoDlgTest, DISABLED_BuildsUnderAFileSizeLimit)
{
    // The test below passes the folder in the environment. Run without it, this test ends at once.
    const char* folder = std::getenv("LUMBRA_TEST_LIMITED_FOLDER");
    ASSERT_NE(folder, nullptr);
    // By default, writing past the file-size limit raises SIGXFSZ, which ends the process. With
    // the signal ignored the write fails with EFBIG, an error the build can report.
    media::IgnoreFileSizeSignal();
    // The inputs go into a folder of their own, so that whatever turns up in "out" was left by the
    // build.
    const std::vector<std::string> pictures = NoisePictures(QString(folder) + "/in", 3);
    for (const auto& [type, name] : {std::pair{int(videooptions::kAvi), "movie.avi"},
                                     std::pair{int(videooptions::kMpeg1), "movie.mpg"}}) {
        m_messages.clear();
        CBuildVideoDlg dialog(nullptr, std::string(), 0);
        dialog.SetFiles(pictures);
        Build(dialog, std::string(folder) + "/out/" + name, [type](CBuildVideoDlg& shown) {
            ChooseFileType(&shown, type);
            SetText(&shown, IDC_VIDEO_DELAY, "4");
            Control<QComboBox>(&shown, IDC_VIDEO_SOUND_TYPE)->setCurrentIndex(0);
        });
        ASSERT_EQ(m_messages.size(), 1u) << name;
        // The message names the movie the user chose, never a work file of ours.
        const std::string& text = m_messages.front();
        // The path must be the one chosen in the file dialog, and the next check makes sure that
        // no path in the temporary folder appears, even if that is where the write failed.
        EXPECT_NE(text.find(std::string(folder) + "/out/" + name), std::string::npos) << text;
        EXPECT_EQ(text.find(GetTempFolder()), std::string::npos) << text;
        // The test below looks for this line in the child's output, so its wording has to match
        // there.
        std::printf("MESSAGE %s: %s\n", name, text.c_str());
    }
}

TEST_F(BuildVideoDlgTest, AFileSizeLimitFailsTheBuildWithItsReasonAndLeavesNoFile)
{
    QTemporaryDir dir;
    for (const char* sub : {"in", "out", "tmp"}) ASSERT_TRUE(QDir(dir.path()).mkdir(sub));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LUMBRA_TEST_LIMITED_FOLDER", dir.path());
    // Sends the child's temporary files to a folder of this test, where leftovers can be seen.
    environment.insert("TMPDIR", dir.filePath("tmp"));
    child.setProcessEnvironment(environment);
    // Messages and test failures arrive in one stream, so a failed child can be shown whole.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Large enough for the pictures and the settings, far too small for either movie.
    child.setChildProcessModifier([] {
        const rlimit limit{256 * 1024, 256 * 1024};
        (void)::setrlimit(RLIMIT_FSIZE, &limit);
    });
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests",
                 "--gtest_filter=BuildVideoDlgTest.DISABLED_BuildsUnderAFileSizeLimit"});
    ASSERT_TRUE(child.waitForFinished(240000));
    const QString output = QString::fromUtf8(child.readAll());
    // An exit that is not normal means a signal ended the child, as would happen if the file-size
    // signal were not ignored.
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // Each build said it failed and why; the AVI names the system's reason.
    const QString failed = ResText(IDS_VIDEO_BUILD_FAILED);
    EXPECT_TRUE(output.contains("MESSAGE movie.avi: " + failed)) << output.toStdString();
    EXPECT_TRUE(output.contains("MESSAGE movie.mpg: " + failed)) << output.toStdString();
    EXPECT_TRUE(output.contains(QString::fromUtf8(std::strerror(EFBIG)))) << output.toStdString();
    // No movie, no temporary beside it, no work folder.
    EXPECT_EQ(FilesIn(dir.filePath("out")), QStringList());
    // Only names beginning with "qv" count; other entries in the temporary folder are let pass.
    for (const QString& name : FilesIn(dir.filePath("tmp")))
        EXPECT_FALSE(name.startsWith("qv")) << name.toStdString();
}

TEST_F(BuildVideoDlgTest, AReadOnlyFolderIsNamedWithTheSystemsReason)
{
    QTemporaryDir dir;
    const std::vector<std::string> pictures = NoisePictures(dir.path(), 2);
    const std::string locked = dir.filePath("locked").toStdString();
    testsupport::ReadOnlyFolder folder(locked);
    // If the folder could still be written to, the builds would succeed and the test would say
    // nothing about refusals.
    ASSERT_TRUE(folder.Holds());
    for (const char* name : {"movie.avi", "movie.mpg"}) {
        SCOPED_TRACE(name);
        m_messages.clear();
        const std::string output = locked + "/" + name;
        CBuildVideoDlg dialog(nullptr, std::string(), 0);
        dialog.SetFiles(pictures);
        Build(dialog, output, [name](CBuildVideoDlg& shown) {
            ChooseFileType(&shown, std::string(name) == "movie.avi" ? videooptions::kAvi
                                                                    : videooptions::kMpeg1);
            Control<QComboBox>(&shown, IDC_VIDEO_SOUND_TYPE)->setCurrentIndex(0);
        });
        ASSERT_EQ(m_messages.size(), 1u);
        const std::string& text = m_messages.front();
        // rfind from position 0 can match nowhere but at the start, so this checks that the
        // message begins with the failure text.
        EXPECT_EQ(text.rfind(ResText(IDS_VIDEO_BUILD_FAILED).toStdString(), 0), 0u) << text;
        EXPECT_NE(text.find(output), std::string::npos) << text;
        // The system may refuse with either of two errors, so the text of one of them is enough.
        EXPECT_TRUE(text.find(std::strerror(EPERM)) != std::string::npos ||
                    text.find(std::strerror(EACCES)) != std::string::npos)
            << text;
        EXPECT_TRUE(dialog.OutputName().empty());
    }
    // Checked once for both builds: neither a movie nor a temporary file may have got into the
    // folder.
    EXPECT_EQ(FilesIn(QString::fromStdString(locked)), QStringList());
}

TEST_F(BuildVideoDlgTest, AMovieTooLargeForTheDiskIsRefusedBeforeItIsWritten)
{
    // Uncompressed 10000 x 10000 pictures at 60 a second for twenty minutes: petabytes.
    QTemporaryDir dir;
    const std::vector<std::string> pictures = NoisePictures(dir.path(), 1);
    const std::string output = dir.filePath("huge.avi").toStdString();
    CBuildVideoDlg dialog(nullptr, std::string(), 0);
    dialog.SetFiles(pictures);
    Build(dialog, output, [](CBuildVideoDlg& shown) {
        ChooseFileType(&shown, videooptions::kAvi);
        SetText(&shown, IDC_VIDEO_WIDTH, "10000");
        SetText(&shown, IDC_VIDEO_HEIGHT, "10000");
        SetText(&shown, IDC_VIDEO_FPS, "60");
        // With one picture the delay is the movie's length: 60 x 1200 gives 72000 frames of 100
        // million pixels each, about 21.6 TB at three bytes a pixel.
        SetText(&shown, IDC_VIDEO_DELAY, "1200");
        Control<QComboBox>(&shown, IDC_VIDEO_SOUND_TYPE)->setCurrentIndex(0);
    });
    ASSERT_EQ(m_messages.size(), 1u);
    const std::string& text = m_messages.front();
    // The message names the movie that does not fit.
    const std::string noSpace = ResText(IDS_VIDEO_NO_SPACE_FOR).toStdString();
    // The message is a format string. Its part before the first placeholder, followed by the
    // output path, must appear, which ties the path to the statement about space.
    EXPECT_NE(text.find(noSpace.substr(0, noSpace.find('%')) + output), std::string::npos) << text;
    // Only the input picture is left, so the refusal came without leaving a started movie behind.
    EXPECT_EQ(FilesIn(dir.path()), QStringList{"0.jpg"});
}

// Run by the test below on a file system of 1 MB. Movies of still pictures that fit are built,
// however high a rate their encoder may reach: pictures shown for seconds cost it little. A
// movie whose constant-rate sound alone cannot fit is refused before anything is rendered,
// and the message names it.
TEST_F(BuildVideoDlgTest, DISABLED_BuildsIntoASmallFolder)
{
    // Set to the mount point of the small disk by the helper that runs this test; the pictures go
    // to an ordinary temporary folder, so they take none of its space.
    const char* small = std::getenv("LUMBRA_TEST_SMALL_DISK");
    ASSERT_NE(small, nullptr);
    QTemporaryDir dir;
    std::vector<std::string> pictures;
    for (const QColor colour : {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan}) {
        QImage picture(320, 240, QImage::Format_RGB32);
        picture.fill(colour);
        const QString path = dir.filePath(QString::number(pictures.size()) + ".jpg");
        ASSERT_TRUE(picture.save(path, "JPG"));
        pictures.push_back(path.toStdString());
    }
    // Five pictures of 3 seconds make 15 seconds each. Both movies stay on the disk, so the second
    // has to fit beside the first.
    for (const auto& [type, name] : {std::pair{int(videooptions::kMpeg1), "movie.mpg"},
                                     std::pair{int(videooptions::kQuickTime), "movie.mov"}}) {
        SCOPED_TRACE(name);
        m_messages.clear();
        const std::string output = std::string(small) + "/" + name;
        CBuildVideoDlg dialog(nullptr, std::string(), 0);
        dialog.SetFiles(pictures);
        Build(dialog, output, [type](CBuildVideoDlg& shown) {
            ChooseFileType(&shown, type);
            SetText(&shown, IDC_VIDEO_WIDTH, "320");
            SetText(&shown, IDC_VIDEO_HEIGHT, "240");
            SetText(&shown, IDC_VIDEO_FPS, "15");
            SetText(&shown, IDC_VIDEO_DELAY, "3");
            Control<QComboBox>(&shown, IDC_VIDEO_SOUND_TYPE)->setCurrentIndex(0);
        });
        EXPECT_EQ(m_messages, std::vector<std::string>{LoadResString(IDS_VIDEO_BUILD_DONE)});
        EXPECT_EQ(testsupport::ProbeMovie(output, "v", "stream=width"), "320");
    }

    // Music for 75 seconds: MPEG-1's sound alone takes more than the disk has left.
    const std::string tone = dir.filePath("tone.wav").toStdString();
    ASSERT_TRUE(testsupport::MakeClipWithFfmpeg(
        tone, {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=22050:duration=2"}));
    SaveSoundList({tone});
    m_messages.clear();
    const std::string output = std::string(small) + "/music.mpg";
    CBuildVideoDlg dialog(nullptr, std::string(), 0);
    dialog.SetFiles(pictures);
    Build(dialog, output, [](CBuildVideoDlg& shown) {
        ChooseFileType(&shown, videooptions::kMpeg1);
        // 5 x 15 seconds is 75 seconds. Over that time, a constant sound rate above roughly 112
        // kbit/s needs more than 1 MB, whatever the pictures take.
        SetText(&shown, IDC_VIDEO_DELAY, "15");
        // Index 2 is "Sound files", so the list saved above is used; the two builds before it had
        // no sound.
        Control<QComboBox>(&shown, IDC_VIDEO_SOUND_TYPE)->setCurrentIndex(2);
    });
    ASSERT_EQ(m_messages.size(), 1u);
    const std::string& text = m_messages.front();
    const std::string noSpace = LoadResString(IDS_VIDEO_NO_SPACE_FOR);
    EXPECT_NE(text.find(noSpace.substr(0, noSpace.find('%')) + output), std::string::npos) << text;
    // Less than a megabyte is left: the message tells it in kilobytes, as the disk has it.
    struct statvfs disk = {};
    ASSERT_EQ(::statvfs(small, &disk), 0);
    // The blocks open to an ordinary user times the block size, which is the free space in bytes.
    // It can be measured after the refusal because a refused build leaves nothing on the disk.
    const uint64_t free = uint64_t(disk.f_bavail) * uint64_t(disk.f_frsize);
    ASSERT_LT(free, uint64_t(1024 * 1024));
    // Whole kilobytes, rounded down: 500000 free bytes would read as 488 KB. In megabytes the same
    // figure would round to 0, which the next check rules out.
    EXPECT_NE(text.find(", and " + std::to_string(free / 1024) + " KB are free"), std::string::npos)
        << text;
    EXPECT_EQ(text.find(" 0 MB"), std::string::npos) << text;
    // The listing is sorted by name, and music.mpg must not be in it.
    EXPECT_EQ(FilesIn(small), QStringList({"movie.mov", "movie.mpg"}));
}

// A movie is refused before it is rendered and converted only when its folder surely cannot
// hold it (a refusal at the end took minutes, a needless one refused movies that fit), and the
// message names the movie.
TEST_F(BuildVideoDlgTest, AMovieIsRefusedBeforeEncodingOnlyWhenItsFolderSurelyCannotHoldIt)
{
    // The small disk is set up with unshare; the other two tools are used by the test that runs on
    // it.
    REQUIRE_TOOL("unshare");
    REQUIRE_TOOL("ffmpeg");
    REQUIRE_TOOL("ffprobe");
    EXPECT_TRUE(testsupport::PassesOnASmallDisk("BuildVideoDlgTest.DISABLED_BuildsIntoASmallFolder",
                                                240000));
}

TEST_F(BuildVideoDlgTest, ItemsThatCannotBeReadAreNamedWhenTheMovieIsReady)
{
    REQUIRE_TOOL("ffmpeg");
    QTemporaryDir dir;
    std::vector<std::string> files = NoisePictures(dir.path(), 3);
    // A picture whose header reads but whose scan is no longer marked as one (its marker
    // made a comment's), and a clip cut off after its header.
    const std::string picture = dir.filePath("corrupt.jpg").toStdString();
    {
        QFile source(QString::fromStdString(files[0]));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        QByteArray bytes = source.readAll();
        // FF DA is the JPEG marker that starts a scan. Turning its second byte into FE makes it a
        // comment marker, so the size can still be read from the header but no picture data
        // follows.
        const qsizetype scan = bytes.indexOf(QByteArray("\xff\xda", 2));
        ASSERT_GT(scan, 0);
        bytes[scan + 1] = char(0xfe);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before anything reads it.
        std::ofstream(picture, std::ios::binary).write(bytes.constData(), bytes.size());
    }
    const std::string clip = dir.filePath("truncated.avi").toStdString();
    ASSERT_TRUE(testsupport::MakeClipWithFfmpeg(
        clip, {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=15:duration=2"}));
    std::filesystem::resize_file(clip, 4000);
    // One bad item stands second and the other last, so the build has to go on past a failure in
    // the middle as well as finish after one at the end.
    files.insert(files.begin() + 1, picture);
    files.push_back(clip);
    const std::string output = dir.filePath("album.avi").toStdString();
    CBuildVideoDlg dialog(nullptr, std::string(), 0);
    dialog.SetFiles(files);
    Build(dialog, output, [](CBuildVideoDlg& shown) {
        ChooseFileType(&shown, videooptions::kAvi);
        Control<QComboBox>(&shown, IDC_VIDEO_SOUND_TYPE)->setCurrentIndex(0);
    });
    // One message reports both that the movie is ready and what was left out, naming the items in
    // the order they were given.
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages.front(),
              FormatResString(IDS_VIDEO_BUILD_DONE_LEFT_OUT, (picture + "\n" + clip).c_str()));
    EXPECT_EQ(dialog.OutputName(), output);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(output)));
}

TEST_F(BuildVideoDlgTest, ConvertingAMovieLeavesTheBuildSettingsAlone)
{
    REQUIRE_TOOL("ffmpeg");
    {
        CVideoOptions stored;
        stored.width = 1280;
        stored.height = 720;
        stored.fps = 30;
        stored.fileType = videooptions::kMpeg1;
        stored.Save();
    }
    QTemporaryDir dir;
    const std::string movie = dir.filePath("clip.avi").toStdString();
    ASSERT_TRUE(testsupport::MakeClipWithFfmpeg(
        movie, {"-f", "lavfi", "-i", "testsrc=size=640x480:rate=25:duration=1"}));
    const std::string output = dir.filePath("converted.avi").toStdString();
    CBuildVideoDlg dialog(nullptr, movie, 0);
    Build(dialog, output, [](CBuildVideoDlg& shown) {
        // The dialog opens with the movie's own width and not the stored 1280.
        EXPECT_EQ(shown.Options().width, 640);
        ChooseFileType(&shown, videooptions::kAvi);
    });
    EXPECT_EQ(dialog.OutputName(), output);
    // Loaded into a fresh object, so the values come from the settings and not from the dialog.
    CVideoOptions after;
    after.Load();
    EXPECT_EQ(after.width, 1280);
    EXPECT_EQ(after.height, 720);
    EXPECT_DOUBLE_EQ(after.fps, 30.0);
    EXPECT_EQ(after.fileType, videooptions::kMpeg1);
    // A later build from pictures opens with them.
    CBuildVideoDlg build(nullptr, std::string(), 0);
    (void)Run(build, {OnDialog([](CBuildVideoDlg& shown) {
                  EXPECT_EQ(shown.Options().width, 1280);
                  EXPECT_EQ(shown.Options().height, 720);
                  shown.reject();
              })});
}

// Run by the test below in a child process whose media back-end lacks the MPEG program-stream
// demultiplexer: the player says the movie failed, and why, instead of showing black.
TEST_F(BuildVideoDlgTest, DISABLED_PlaysTheMovieGiven)
{
    const char* movie = std::getenv("LUMBRA_TEST_MOVIE");
    ASSERT_NE(movie, nullptr);
    QWidget parent;
    parent.resize(320, 256);
    parent.show();
    CMediaPlayer player;
    // The spy is attached before Open, so a failure reported early is not missed.
    QSignalSpy failed(&player, &CMediaPlayer::clipFailed);
    player.Open(movie, &parent, QRect(0, 0, 320, 256));
    // Opening succeeds at first even for a movie that cannot be played; the failure arrives later
    // as a signal, after which the player must count as closed.
    ASSERT_TRUE(player.IsOpen());
    ASSERT_TRUE(failed.wait(20000));
    EXPECT_FALSE(player.IsOpen());
    // The signal carries the movie's path and then the reason. The test below searches for this
    // line.
    std::printf("FAILED %s: %s\n", failed.front().at(0).toString().toUtf8().constData(),
                failed.front().at(1).toString().toUtf8().constData());
}

TEST_F(BuildVideoDlgTest, OurMpeg1MoviePlaysInOurPlayer)
{
    QTemporaryDir dir;
    const std::vector<std::string> pictures = RedAndBluePictures(dir);
    ASSERT_EQ(pictures.size(), 2u);
    const std::string movie = dir.filePath("movie.mpg").toStdString();
    CBuildVideoDlg dialog(nullptr, std::string(), 0);
    dialog.SetFiles(pictures);
    Build(dialog, movie, [](CBuildVideoDlg& shown) {
        ChooseFileType(&shown, videooptions::kMpeg1);
        Control<QComboBox>(&shown, IDC_VIDEO_SOUND_TYPE)->setCurrentIndex(0);
    });
    // With no output there is nothing to play, so the test ends here and shows the build's message
    // if there is one.
    ASSERT_EQ(dialog.OutputName(), movie) << (m_messages.empty() ? "" : m_messages.front());

    // Played as the viewer plays it: frames come and the position moves on.
    QWidget parent;
    parent.resize(320, 256);
    parent.show();
    CMediaPlayer player;
    QSignalSpy failed(&player, &CMediaPlayer::clipFailed);
    player.Open(movie, &parent, QRect(0, 0, 320, 256));
    ASSERT_TRUE(player.IsOpen());
    // Waits at most 200 x 100 ms, about 20 seconds, for the position to pass half a second, and
    // stops early when the player closes itself.
    for (int wait = 0; wait < 200 && player.IsOpen() && player.GetPositionMs() <= 500; ++wait)
        QTest::qWait(100);
    EXPECT_GT(player.GetPositionMs(), 500);
    EXPECT_TRUE(player.IsOpen());
    EXPECT_EQ(failed.count(), 0);
    ASSERT_NE(player.Window(), nullptr);
    // The first picture shows: red in the middle of the frame.
    const QColor middle = player.Window()->grab().toImage().pixelColor(160, 110);
    EXPECT_GT(middle.red(), 150) << middle.name().toStdString();
    EXPECT_LT(middle.blue(), 100) << middle.name().toStdString();
    player.Close();

    // Without the demultiplexer the player says it cannot play the movie.
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LUMBRA_TEST_MOVIE", QString::fromStdString(movie));
    // GStreamer reads this variable at its start. Rank NONE keeps the element from being chosen
    // automatically, and as it is set just for the child, this process can still play the movie.
    environment.insert("GST_PLUGIN_FEATURE_RANK", "mpegpsdemux:NONE");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests",
                 "--gtest_filter=BuildVideoDlgTest.DISABLED_PlaysTheMovieGiven"});
    ASSERT_TRUE(child.waitForFinished(120000));
    const std::string output = child.readAll().toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output;
    // The path in the line shows that the failure was reported for this very movie, while the exit
    // code above shows that the child's own checks held.
    EXPECT_NE(output.find("FAILED " + movie), std::string::npos) << output;
}

}  // namespace
