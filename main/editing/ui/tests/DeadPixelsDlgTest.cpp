// The dead-pixel map editor as a user meets it: new maps found through its buttons in
// generated calibration pictures (shown marked in the viewer first), the choice of how general
// a map is, pixels added and deleted by hand, maps deleted, the file options kept, OK writing
// "deadpixels.ini" (read back with od) and Cancel dropping every change.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <algorithm>
#include <deque>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "framework/FileUtils.h"
#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/formats/QvImageSaverJPEG.h"
#include "imaging/image/QvImage.h"
#include "main/core/AppLinks.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/ProgressDlg.h"
#include "main/editing/DeadPixelsMgr.h"
#include "main/editing/tests/DeadPixelPictures.h"
#include "main/editing/ui/DeadPixelsDlg.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/Fixtures.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ModalDialogDriver.h"

using namespace deadpixeltest;

// gtest finds PrintTo through the type of the value, so this overload stands outside the unnamed
// namespace below. A failed comparison of pixel lists then prints positions such as (41,18)
// instead of raw bytes.
void PrintTo(const PixelPosition& p, std::ostream* os) { *os << "(" << p.x << "," << p.y << ")"; }

namespace {

// The expectation is not fatal: a missing control is reported with its id and null still comes
// back. Callers that dereference the result at once depend on the id being present in the dialog.
template <typename T>
T* Find(const QWidget* dialog, int id)
{
    T* control = FindControl<T>(dialog, id);
    EXPECT_NE(control, nullptr) << id;
    return control;
}

// Clicks near the button's left end, where a radio button's circle and text are.
void Click(const QWidget* dialog, int id)
{
    // ASSERT leaves only this helper, not the calling test, so a missing button marks the test as
    // failed while the test goes on.
    QAbstractButton* button = Find<QAbstractButton>(dialog, id);
    ASSERT_TRUE(button);
    // Half the width caps the offset so that the click stays inside narrow buttons: one 10 pixels
    // wide is hit at x 5, one 80 wide at x 8.
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier,
                      QPoint(std::min(8, button->width() / 2), button->height() / 2));
}

// The item's rectangle is in viewport coordinates, so the click goes to the viewport and not to
// the list itself. With ControlModifier the row joins the rows already selected, which is how the
// tests select several.
void ClickRow(QTreeWidget* list, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QRect rect = list->visualItemRect(list->topLevelItem(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, rect.center());
}

// The old text is cleared first, because typed keys would be added to it. An empty text leaves the
// field empty, which the pixel test uses for a missing number.
void Type(const QWidget* dialog, int id, const QString& text)
{
    auto* edit = Find<QLineEdit>(dialog, id);
    edit->clear();
    QTest::keyClicks(edit, text);
}

// A row that does not exist gives an empty vector, so comparing a whole row fails cleanly. Tests
// that index a single column must know that the row is there.
std::vector<std::string> RowTexts(const QTreeWidget* list, int row)
{
    std::vector<std::string> texts;
    const QTreeWidgetItem* item = list->topLevelItem(row);
    for (int column = 0; item && column < list->columnCount(); ++column)
        texts.push_back(item->text(column).toStdString());
    return texts;
}

// Parses what is on disk, independently of the list in memory, so tests can tell a stored change
// from one that is merely held by the editor. The span points into bytes, which lives until the
// parse has returned.
std::vector<DeadPixelMap> MapsOfFile()
{
    const std::string bytes = ReadAll(CDeadPixelsMgr::GetMapFilePath());
    return ParseDeadPixelMaps(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// The first numbers of the map file as od reads them: count, width, height.
std::string MapFileHead()
{
    QProcess process;
    // The options drop the offsets (-An) and read the first 12 bytes as three signed 4-byte
    // decimals. simplified() below reduces od's padding to single blanks, so one map of 320 x 240
    // reads "1 320 240".
    process.start("od", {"-An", "-t", "d4", "-N", "12",
                         QString::fromStdString(CDeadPixelsMgr::GetMapFilePath())});
    process.waitForFinished(60000);
    return process.readAllStandardOutput().simplified().toStdString();
}

// Picks the pictures in the open dialog of the new-map command.
ModalDialogDriver::Step PickFiles(const std::vector<std::string>& files)
{
    // The step runs after PickFiles has returned, so the list is captured by value; a captured
    // reference could outlive the caller's vector. A window that is not a file dialog is left
    // untouched and answered with false.
    return [=](QWidget* window) {
        auto* dialog = qobject_cast<QFileDialog*>(window);
        if (!dialog) return false;
        if (files.size() == 1) {
            dialog->selectFile(QString::fromStdString(files.front()));
        } else {
            // Several files go into the name field as quoted names separated by blanks, for
            // example "a.jpg" "b.jpg" "c.jpg".
            QStringList quoted;
            for (const std::string& file : files)
                quoted << '"' + QFileInfo(QString::fromStdString(file)).fileName() + '"';
            // The names carry no path, so the dialog must first stand in their folder. It is taken
            // from the first file, which means that the files of one call have to share a folder.
            dialog->setDirectory(QFileInfo(QString::fromStdString(files.front())).absolutePath());
            dialog->findChild<QLineEdit*>("fileNameEdit")->setText(quoted.join(' '));
        }
        // accept() is protected in QFileDialog but public in QDialog. The call through the base
        // class still reaches the file dialog's own override, because the function is virtual.
        static_cast<QDialog*>(dialog)->accept();
        return true;
    };
}

// What the kind dialog offered.
struct KindOffer
{
    // Stays -1 when no button was checked or the kind dialog did not come up, so a test can tell
    // this from preset 0.
    int preset = -1;
    bool enabled[3] = {};
};

// Records the kind dialog's offer, clicks the kind's button (none for -1) and OK.
ModalDialogDriver::Step ChooseKind(int kind, KindOffer* offer)
{
    // The capture copies the pointer and not the offer, so the caller's KindOffer must live until
    // the step has run.
    return [=](QWidget* window) {
        auto* dialog = qobject_cast<CDeadPixelsTypeDlg*>(window);
        if (!dialog) return false;
        for (int entry = 0; entry < 3; ++entry) {
            // The three radio buttons have consecutive ids starting at the size kind, so entry 0,
            // 1 or 2 is both the offset of the id and the value of the kind.
            auto* radio = Find<QRadioButton>(dialog, IDC_DEAD_PIXELS_KIND_SIZE + entry);
            if (radio->isChecked()) offer->preset = entry;
            offer->enabled[entry] = radio->isEnabled();
        }
        // The offer has been recorded by now. Clicking earlier would change which button is
        // checked, and preset would then report the test's own choice.
        if (kind >= 0) Click(dialog, IDC_DEAD_PIXELS_KIND_SIZE + kind);
        Click(dialog, IDOK);
        return true;
    };
}

// Watches for the progress window of the detection: sees it shown, however short a time it
// stays up (a look now and then could miss a window that a quick job closes again).
class ProgressWatch : public QObject
{
public:
    // A filter on the application object sees the events of the widgets, so the watch needs no
    // pointer to a window that does not exist yet. It has to be created before the command starts.
    ProgressWatch() { qApp->installEventFilter(this); }
    ~ProgressWatch() override { qApp->removeEventFilter(this); }
    bool seen = false;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Show && object->isWidgetType()) {
            auto* window = static_cast<QWidget*>(object);
            // Show events also arrive for child widgets. Only a top-level window that contains the
            // progress bar counts, so other dialogs opened by the same command do not set the
            // flag.
            if (window->isWindow() && FindControl(window, IDC_PROGRESS_BAR)) seen = true;
        }
        // False lets the event go on to its receiver; the watch only observes.
        return false;
    }
};

class DeadPixelsDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(m_app));
        REQUIRE_TOOL("od");
        REQUIRE_TOOL("identify");
        REQUIRE_FIXTURE(testsupport::FixturePath("Canon.jpg"));
        // The map list and the manager outlive a single test, so both the list and the file are
        // emptied here. The options are reloaded after the settings have been emptied, so that
        // values stored by an earlier test do not remain in the manager.
        GetDeadPixelMaps().clear();
        std::remove(CDeadPixelsMgr::GetMapFilePath().c_str());
        GetDeadPixelsMgr().ReloadOptions();
        m_folder = CreateTempFolder();
        // The EXIF segment of a real photo is put into the generated pictures, which gives them a
        // camera and a format. Without it the kind dialog would offer nothing but the most general
        // kind.
        m_exif = ExifSegmentOf("Canon.jpg");
        ASSERT_FALSE(m_exif.empty());
        m_dark = m_folder + "/dark.jpg";
        WriteJpegWithExif(m_dark, DarkFrame(), m_exif);
        // The expected keys are read from the dark frame itself, so the tests compare with them
        // without spelling out camera names.
        CDeadPixelsMgr::GetCameraKey(m_dark, m_cameraKey, m_formatKey);
        ASSERT_FALSE(m_cameraKey.empty());
        ASSERT_FALSE(m_formatKey.empty());
        // Replaces the image viewer by a recorder. The checks inside hold for each test that opens
        // it: no slideshow, not stand-alone, and an owner window that is disabled meanwhile.
        GetAppLinks().showImageViewer =
            [this](QWidget* owner, const std::vector<std::string>& files, bool slideshow,
                   bool standAlone, const std::string& first) {
                EXPECT_FALSE(slideshow);
                EXPECT_FALSE(standAlone);
                EXPECT_TRUE(owner && !owner->isEnabled());
                m_viewed = files;
                m_viewedFirst = first;
                // Runs while the command is still waiting for the viewer. This is the moment to
                // look at the marked picture, because it is deleted by the time the command ends.
                if (m_onViewer) m_onViewer(files);
                return false;
            };
    }
    void TearDown() override
    {
        // The hook captures this fixture, so it must be gone before the fixture is destroyed.
        GetAppLinks().showImageViewer = nullptr;
        GetDeadPixelMaps().clear();
        std::remove(CDeadPixelsMgr::GetMapFilePath().c_str());
    }

    // Runs the new-map command through its button: the pictures are picked, and the kind
    // dialog (when it comes) is answered with kind.
    KindOffer NewMap(const CDeadPixelsDlg& dialog, const std::vector<std::string>& files, int kind)
    {
        // The offer is declared before the driver and so outlives the steps that write to it. The
        // driver must be in place before the click, because the click returns only when the
        // command with its modal dialogs is over. Callers can therefore check the result at once.
        KindOffer offer;
        ModalDialogDriver driver({PickFiles(files), ChooseKind(kind, &offer)});
        Click(&dialog, IDC_DEAD_PIXELS_NEW_MAP);
        return offer;
    }

    std::string m_folder, m_exif, m_dark, m_cameraKey, m_formatKey;
    // Replaced at each viewer call, not appended to: it holds the files of the latest call only.
    std::vector<std::string> m_viewed;
    std::string m_viewedFirst;
    std::function<void(const std::vector<std::string>&)> m_onViewer;

    // Message boxes are answered from the queue (OK when it is empty); their texts are kept.
    std::deque<int> m_answers;
    // Grows over the whole test. Tests that count the messages of a single command clear it first
    // or include the earlier ones.
    std::vector<std::string> m_messages;
    // Style and icon bits of each box, at the same index as its text in m_messages.
    std::vector<uint32_t> m_styles;
    // Answers are taken from the front, in the order the boxes appear, so a test has to queue them
    // in that order before it starts the command. The responder uses the members declared above
    // it, which are constructed before it and destroyed after it.
    ScopedMessageBoxResponder m_responder{[this](const MessageBoxRequest& request) {
        m_messages.push_back(request.text);
        m_styles.push_back(request.style | request.icon);
        int button = IDOK;
        if (!m_answers.empty()) {
            button = m_answers.front();
            m_answers.pop_front();
        }
        return MessageBoxResponse{button, false};
    }};
    testsupport::EnglishTexts m_english;
    CqvApp m_app;
};

TEST_F(DeadPixelsDlgTest, ADarkFrameGivesAMapOfItsHotPixelsShownInTheViewerAndSavedOnOk)
{
    CDeadPixelsDlg dialog(nullptr);
    dialog.show();
    ProgressWatch progress;
    // Yes, show them; yes, make the map.
    m_answers = {IDYES, IDYES};
    CqvImageLoader loader;
    // The reference is the decoded JPEG and not the generated frame, since lossy compression
    // changes pixel values. Only against the decoded picture can the marked copy be compared
    // exactly.
    const std::unique_ptr<CqvImage> original = loader.Load(m_dark);
    ASSERT_TRUE(original && original->PixelFormat() == QV_PIXEL_COLOR8);
    std::string marked;
    // The checks run inside the viewer call, while the marked file still exists. Its name is kept
    // in marked for the checks after the command.
    m_onViewer = [&](const std::vector<std::string>& files) {
        marked = files.front();
        QProcess identify;
        identify.start("identify", {"-format", "%m %wx%h", QString::fromStdString(marked)});
        identify.waitForFinished(60000);
        EXPECT_EQ(identify.readAllStandardOutput().toStdString(), "TIFF 320x240");
        // The found pixels and their neighbours are inverted, the rest is the picture.
        const std::unique_ptr<CqvImage> shown = loader.Load(marked);
        ASSERT_TRUE(shown && shown->PixelFormat() == QV_PIXEL_COLOR8);
        const auto& a = static_cast<const CqvImageColor8&>(*original);
        const auto& b = static_cast<const CqvImageColor8&>(*shown);
        // The mark reaches one pixel from a hot one: columns 40 to 42 around (41, 18) are inverted
        // and column 43 is not. The entries at x 0 and in the corner (319, 239) cover marks that
        // are cut by the picture's edge.
        for (const auto& [x, y, inverted] :
             std::vector<std::tuple<int, int, bool>>{{41, 18, true},
                                                     {40, 17, true},
                                                     {42, 19, true},
                                                     {319, 239, true},
                                                     {318, 238, true},
                                                     {0, 36, true},
                                                     {43, 18, false},
                                                     {100, 100, false}}) {
            // Inverted means 255 minus the value, so a red of 250 must come back as 5.
            EXPECT_EQ(b.At(x, y).red, inverted ? 255 - a.At(x, y).red : a.At(x, y).red)
                << x << "," << y;
            EXPECT_EQ(b.At(x, y).blue, inverted ? 255 - a.At(x, y).blue : a.At(x, y).blue);
        }
    };
    const KindOffer offer = NewMap(dialog, {m_dark}, CDeadPixelsTypeDlg::KIND_FORMAT);

    // One picture too is decoded and searched under the progress window.
    EXPECT_TRUE(progress.seen);
    ASSERT_EQ(m_messages.size(), 2u);
    EXPECT_EQ(m_messages[0], FormatResString(IDS_DEAD_PIXELS_FOUND, int(HotPixels().size())));
    EXPECT_EQ(m_messages[1], LoadResString(IDS_DEAD_PIXELS_MAKE_MAP));
    // The marked copy comes first and is the one shown first; the untouched original follows for
    // comparison.
    EXPECT_EQ(m_viewed, (std::vector<std::string>{marked, m_dark}));
    EXPECT_EQ(m_viewedFirst, marked);
    EXPECT_FALSE(marked.empty());
    // The marked copy is temporary and gone once the command has ended.
    EXPECT_FALSE(FileExists(marked));
    EXPECT_TRUE(dialog.isEnabled());
    // A picture with camera and kind offers every kind and presets the most specific.
    EXPECT_EQ(offer.preset, CDeadPixelsTypeDlg::KIND_FORMAT);
    EXPECT_TRUE(offer.enabled[0] && offer.enabled[1] && offer.enabled[2]);

    ASSERT_EQ(GetDeadPixelMaps().size(), 1u);
    const DeadPixelMap& map = GetDeadPixelMaps().front();
    EXPECT_EQ(map.width, 320);
    EXPECT_EQ(map.height, 240);
    EXPECT_EQ(map.cameraKey, m_cameraKey);
    EXPECT_EQ(map.formatKey, m_formatKey);
    // One picture gives just the hot pixels. Several pictures also give the surroundings of each,
    // as a later test checks.
    EXPECT_EQ(map.pixels, HotPixels());
    auto* maps = Find<QTreeWidget>(&dialog, IDC_DEAD_PIXELS_MAP_LIST);
    ASSERT_EQ(maps->topLevelItemCount(), 1);
    EXPECT_EQ(RowTexts(maps, 0),
              (std::vector<std::string>{"320 x 240", m_cameraKey, m_formatKey, "6"}));
    EXPECT_EQ(maps->headerItem()->text(1).toStdString(),
              LoadResString(IDS_DEAD_PIXELS_COLUMN_CAMERA));
    // Kept in memory only until OK.
    EXPECT_FALSE(FileExists(CDeadPixelsMgr::GetMapFilePath()));

    Click(&dialog, IDOK);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // One map of 320 x 240, read by an outside tool, so the check does not rest on the program's
    // own parser.
    EXPECT_EQ(MapFileHead(), "1 320 240");
    const std::vector<DeadPixelMap> stored = MapsOfFile();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].cameraKey, m_cameraKey);
    EXPECT_EQ(stored[0].pixels, HotPixels());
}

TEST_F(DeadPixelsDlgTest, AFrameWithoutFindingsOrACancelledQuestionMakesNoMap)
{
    const std::string flat = m_folder + "/flat.jpg";
    CqvImageColor8 image(64, 48);
    // An even picture has no pixel that stands out from its neighbours, so the search finds
    // nothing and the single message ends the command.
    image.Fill({3, 3, 3});
    WriteJpegWithExif(flat, image, m_exif);
    CDeadPixelsDlg dialog(nullptr);
    dialog.show();

    NewMap(dialog, {flat}, CDeadPixelsTypeDlg::KIND_FORMAT);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], LoadResString(IDS_DEAD_PIXELS_NONE_FOUND));

    // Cancel at the count, and No after the viewer, end the command without a map.
    m_answers = {IDCANCEL};
    NewMap(dialog, {m_dark}, CDeadPixelsTypeDlg::KIND_FORMAT);
    m_answers = {IDYES, IDNO};
    NewMap(dialog, {m_dark}, CDeadPixelsTypeDlg::KIND_FORMAT);
    // One message from the flat frame, one from the cancelled count, and two from the last run:
    // the count and the question whether to make the map.
    EXPECT_EQ(m_messages.size(), 4u);
    // The two entries come from the last run, the marked copy and the original.
    EXPECT_EQ(m_viewed.size(), 2u);
    EXPECT_TRUE(GetDeadPixelMaps().empty());
    EXPECT_EQ(Find<QTreeWidget>(&dialog, IDC_DEAD_PIXELS_MAP_LIST)->topLevelItemCount(), 0);
}

TEST_F(DeadPixelsDlgTest, TheKindChosenGivesTheMapKeysAndAMapOfTheSameKindIsReplacedOnlyOnYes)
{
    CDeadPixelsDlg dialog(nullptr);
    dialog.show();
    auto* maps = Find<QTreeWidget>(&dialog, IDC_DEAD_PIXELS_MAP_LIST);
    const std::string any = LoadResString(IDS_DEAD_PIXELS_ANY);

    for (int kind : {0, 1, 2}) {
        // The No declines to show the pictures; the command still goes on to the kind dialog. The
        // three maps differ in at least one key, so no question about replacing comes up.
        m_answers = {IDNO};
        const KindOffer offer = NewMap(dialog, {m_dark}, kind);
        // The preset follows the picture and not the kind chosen in the round before.
        EXPECT_EQ(offer.preset, 2);
    }
    // Sorted by size, then camera key, then format key ("*" before letters and digits).
    ASSERT_EQ(GetDeadPixelMaps().size(), 3u);
    const std::vector<std::pair<std::string, std::string>> keys = {
        {"*", "*"}, {m_cameraKey, "*"}, {m_cameraKey, m_formatKey}};
    for (size_t row = 0; row < keys.size(); ++row) {
        EXPECT_EQ(GetDeadPixelMaps()[row].cameraKey, keys[row].first) << row;
        EXPECT_EQ(GetDeadPixelMaps()[row].formatKey, keys[row].second) << row;
        const std::vector<std::string> texts = RowTexts(maps, int(row));
        EXPECT_EQ(texts[1], keys[row].first == "*" ? any : keys[row].first) << row;
        EXPECT_EQ(texts[2], keys[row].second == "*" ? any : keys[row].second) << row;
    }

    // A portrait picture without EXIF: only "any camera" is offered, and its map is of the
    // kind of the first map (same pixel count, both keys "*"), so the user is asked.
    CqvImageColor8 portrait(240, 320);
    const CqvImageColor8 dark = DarkFrame();
    // Swaps the axes, so the hot pixels remain but the picture is 240 x 320. The pixel count stays
    // 76800, which makes the sizes equal for the comparison of kinds.
    for (int y = 0; y < 320; ++y)
        for (int x = 0; x < 240; ++x) portrait.At(x, y) = dark.At(y, x);
    // One hot pixel more than in the dark frame: the new map has 7 and the old one 6, so a
    // replacement can be recognised by its count as well.
    portrait.At(7, 300) = {255, 255, 255};
    const std::string plain = m_folder + "/plain.jpg";
    CqvSaverJPEG saver;
    saver.quality = 95;
    ASSERT_TRUE(saver.Save(&portrait, plain));

    m_messages.clear();
    // The first No skips the viewer, the second declines to replace the map.
    m_answers = {IDNO, IDNO};
    KindOffer offer = NewMap(dialog, {plain}, -1);
    EXPECT_EQ(offer.preset, 0);
    EXPECT_TRUE(offer.enabled[0]);
    EXPECT_FALSE(offer.enabled[1] || offer.enabled[2]);
    ASSERT_EQ(m_messages.size(), 2u);
    EXPECT_EQ(m_messages[1], LoadResString(IDS_DEAD_PIXELS_REPLACE_MAP));
    ASSERT_EQ(GetDeadPixelMaps().size(), 3u);
    // Still the landscape map, so the No has kept the old one.
    EXPECT_EQ(GetDeadPixelMaps()[0].width, 320);

    m_answers = {IDNO, IDYES};
    offer = NewMap(dialog, {plain}, -1);
    ASSERT_EQ(GetDeadPixelMaps().size(), 3u);
    const DeadPixelMap& replaced = GetDeadPixelMaps()[0];
    EXPECT_EQ(replaced.width, 240);
    EXPECT_EQ(replaced.cameraKey, "*");
    EXPECT_EQ(replaced.formatKey, "*");
    EXPECT_EQ(replaced.pixels.size(), HotPixels().size() + 1);
    EXPECT_EQ(RowTexts(maps, 0), (std::vector<std::string>{"240 x 320", any, any, "7"}));
}

TEST_F(DeadPixelsDlgTest, TheKindDialogOffersOnlyKindsAsGeneralAsThePresetOrMore)
{
    // A picture with a camera but no kind presets kind 1; the most specific kind is not offered.
    CDeadPixelsTypeDlg dialog(nullptr);
    // kind works both ways: set before DoModal it is the preset and the upper limit of what is
    // offered, and after OK it holds the user's choice.
    dialog.kind = CDeadPixelsTypeDlg::KIND_CAMERA;
    KindOffer offer;
    {
        // The block ends the first driver before the next one is set up, so each dialog meets only
        // its own step.
        ModalDialogDriver driver({ChooseKind(CDeadPixelsTypeDlg::KIND_SIZE, &offer)});
        EXPECT_EQ(dialog.DoModal(), IDOK);
    }
    EXPECT_EQ(offer.preset, 1);
    EXPECT_TRUE(offer.enabled[0] && offer.enabled[1]);
    EXPECT_FALSE(offer.enabled[2]);
    EXPECT_EQ(dialog.kind, CDeadPixelsTypeDlg::KIND_SIZE);
    {
        ModalDialogDriver driver({[](QWidget* window) {
            if (!qobject_cast<CDeadPixelsTypeDlg*>(window)) return false;
            Click(window, IDCANCEL);
            return true;
        }});
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    }
}

TEST_F(DeadPixelsDlgTest, SeveralPicturesShowProgressAndGiveOnlyPositionsInsideThePicture)
{
    std::vector<std::string> files;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        files.push_back(m_folder + "/" + name);
        WriteJpegWithExif(files.back(), DarkFrame(), m_exif);
    }
    CDeadPixelsDlg dialog(nullptr);
    dialog.show();
    ProgressWatch progress;
    m_answers = {IDNO};
    NewMap(dialog, files, CDeadPixelsTypeDlg::KIND_FORMAT);
    EXPECT_TRUE(progress.seen);
    EXPECT_TRUE(dialog.isEnabled());
    ASSERT_EQ(GetDeadPixelMaps().size(), 1u);
    const std::vector<PixelPosition>& pixels = GetDeadPixelMaps()[0].pixels;
    EXPECT_EQ(m_messages[0], FormatResString(IDS_DEAD_PIXELS_FOUND, int(pixels.size())));

    // Each hot pixel with its 5 x 5 surroundings, cut at the picture's edges, each once (the
    // frames' noise may add more).
    std::set<std::pair<int, int>> expected;
    // At an edge the square shrinks: (0, 37) keeps columns 0 to 2 and rows 35 to 39, which is 15
    // of 25 positions, and the corner (319, 239) keeps 9.
    for (const PixelPosition& p : HotPixels())
        for (int y = p.y - 2; y <= p.y + 2; ++y)
            for (int x = p.x - 2; x <= p.x + 2; ++x)
                if (x >= 0 && y >= 0 && x < 320 && y < 240) expected.insert({x, y});
    std::set<std::pair<int, int>> found;
    for (const PixelPosition& p : pixels) found.insert({p.x, p.y});
    // A set drops duplicates, so equal sizes prove that no position is listed twice.
    EXPECT_EQ(found.size(), pixels.size()) << "listed twice";
    EXPECT_TRUE(std::is_sorted(pixels.begin(), pixels.end(), [](const auto& a, const auto& b) {
        return std::tie(a.x, a.y) < std::tie(b.x, b.y);
    }));
    std::vector<std::pair<int, int>> missing;
    // Both inputs must be sorted alike, which the two sets are. Only expected positions that were
    // not found are collected; additional finds do not fail the test.
    std::set_difference(expected.begin(), expected.end(), found.begin(), found.end(),
                        std::back_inserter(missing));
    EXPECT_TRUE(missing.empty()) << testing::PrintToString(missing);
    // The detection names neighbours beyond the edges too (of (0, 37) and (319, 239)); the map
    // keeps none of them.
    for (const PixelPosition& p : pixels)
        EXPECT_TRUE(p.x >= 0 && p.y >= 0 && p.x < 320 && p.y < 240) << p.x << "," << p.y;
}

// A single calibration picture is decoded and searched on the worker too, under the progress
// window: the editor answers meanwhile, and the window's Cancel ends the command during the
// decode of a large picture, with no map and no message.
TEST_F(DeadPixelsDlgTest, TheFirstPicturesDecodeRunsUnderTheProgressWindowAndItsCancelEndsIt)
{
    const std::string large = m_folder + "/large.jpg";
    // Twelve million pixels keep the decoder busy long enough for the timer below to reach the
    // Cancel button.
    CqvImageColor8 image(4000, 3000);
    image.Fill({3, 3, 3});
    WriteJpegWithExif(large, image, m_exif);
    CDeadPixelsDlg dialog(nullptr);
    dialog.show();

    bool pressed = false;
    bool editorDisabled = false;
    QTimer user;
    // NewMap does not return until the command is over, so the press has to come from a timer that
    // fires in the event loop running meanwhile. The flag limits it to one press.
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (pressed) return;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* cancel = FindControl<QAbstractButton>(window, IDCANCEL);
            // Passes over hidden windows, windows without a progress bar such as the file dialog,
            // and a Cancel button that cannot be pressed yet; the next tick looks again.
            if (!window->isVisible() || !FindControl(window, IDC_PROGRESS_BAR) || !cancel ||
                !cancel->isEnabled())
                continue;
            // Read before the click, because the editor is enabled again once the command has
            // ended.
            editorDisabled = !dialog.isEnabled();
            QTest::mouseClick(cancel, Qt::LeftButton);
            pressed = true;
        }
    });
    user.start(2);
    NewMap(dialog, {large}, CDeadPixelsTypeDlg::KIND_FORMAT);

    EXPECT_TRUE(pressed);
    EXPECT_TRUE(editorDisabled);
    EXPECT_TRUE(dialog.isEnabled());
    // gtest evaluates the streamed text only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(m_messages.empty()) << m_messages.front();
    EXPECT_TRUE(GetDeadPixelMaps().empty());
}

TEST_F(DeadPixelsDlgTest, PixelsAreAddedInsideThePictureOnlyAndDeletedBySelection)
{
    // The map is put in before the editor is built, which then lists it.
    GetDeadPixelMaps().push_back({100, 50, "Canon EOS", "JPEG", {{5, 5}, {20, 3}}});
    CDeadPixelsDlg dialog(nullptr);
    dialog.show();
    auto* maps = Find<QTreeWidget>(&dialog, IDC_DEAD_PIXELS_MAP_LIST);
    auto* pixels = Find<QTreeWidget>(&dialog, IDC_DEAD_PIXELS_PIXEL_LIST);
    auto* add = Find<QPushButton>(&dialog, IDC_DEAD_PIXELS_ADD_PIXEL);
    auto* expand = Find<QPushButton>(&dialog, IDC_DEAD_PIXELS_EXPAND);

    // Collapsed at first; the pixel part opens with the button and the dialog grows.
    EXPECT_EQ(expand->text().toStdString(), LoadResString(IDS_DEAD_PIXELS_EXPAND));
    EXPECT_FALSE(pixels->isVisible());
    const int narrow = dialog.width();
    Click(&dialog, IDC_DEAD_PIXELS_EXPAND);
    EXPECT_EQ(expand->text().toStdString(), LoadResString(IDS_DEAD_PIXELS_COLLAPSE));
    EXPECT_TRUE(pixels->isVisible());
    EXPECT_TRUE(Find<QWidget>(&dialog, IDC_DEAD_PIXELS_PIXELS_CAPTION)->isVisible());
    EXPECT_GT(dialog.width(), narrow);

    // Nothing to edit before a map is chosen.
    EXPECT_FALSE(add->isEnabled());
    EXPECT_FALSE(Find<QWidget>(&dialog, IDC_DEAD_PIXELS_X)->isEnabled());
    EXPECT_FALSE(Find<QWidget>(&dialog, IDC_DEAD_PIXELS_DELETE_MAPS)->isEnabled());
    ClickRow(maps, 0);
    ASSERT_TRUE(add->isEnabled());
    EXPECT_TRUE(Find<QWidget>(&dialog, IDC_DEAD_PIXELS_DELETE_MAPS)->isEnabled());
    ASSERT_EQ(pixels->topLevelItemCount(), 2);
    EXPECT_EQ(RowTexts(pixels, 1), (std::vector<std::string>{"20", "3"}));

    struct Case
    {
        const char* x;
        const char* y;
        uint32_t message;  // 0: added
    };
    // In a picture of 100 x 50 the last position is (99, 49), so x 100 and y 50 are the first
    // values outside. An empty field is reported as not being an integer. The final case adds a
    // position that is already in the map.
    for (const Case& c : {Case{"99", "49", 0}, Case{"100", "0", IDS_DEAD_PIXELS_OUTSIDE},
                          Case{"0", "50", IDS_DEAD_PIXELS_OUTSIDE},
                          Case{"", "1", IDS_EXCHANGE_NOT_AN_INTEGER}, Case{"5", "5", 0}}) {
        m_messages.clear();
        Type(&dialog, IDC_DEAD_PIXELS_X, c.x);
        Type(&dialog, IDC_DEAD_PIXELS_Y, c.y);
        Click(&dialog, IDC_DEAD_PIXELS_ADD_PIXEL);
        if (c.message) {
            ASSERT_EQ(m_messages.size(), 1u) << c.x << "," << c.y;
            EXPECT_EQ(m_messages[0], LoadResString(c.message));
        } else {
            EXPECT_TRUE(m_messages.empty()) << c.x << "," << c.y;
        }
    }
    // Sorted, and a position already listed is listed again.
    const std::vector<PixelPosition> added = {{5, 5}, {5, 5}, {20, 3}, {99, 49}};
    // The exact list also shows that the three refused entries left nothing behind.
    EXPECT_EQ(GetDeadPixelMaps()[0].pixels, added);
    ASSERT_EQ(pixels->topLevelItemCount(), 4);
    EXPECT_EQ(RowTexts(pixels, 3), (std::vector<std::string>{"99", "49"}));
    EXPECT_EQ(RowTexts(maps, 0)[3], "4");

    ClickRow(pixels, 0);
    // Rows 0 and 2 are one of the two (5, 5) entries and (20, 3). Deletion goes by row and not by
    // position, so the other (5, 5) stays.
    ClickRow(pixels, 2, Qt::ControlModifier);
    Click(&dialog, IDC_DEAD_PIXELS_DELETE_PIXELS);
    // Accepts the deletion with or without a confirming message box; with the queue empty such a
    // box is answered with OK.
    EXPECT_TRUE(m_messages.size() <= 1u);
    EXPECT_EQ(GetDeadPixelMaps()[0].pixels, (std::vector<PixelPosition>{{5, 5}, {99, 49}}));
    EXPECT_EQ(pixels->topLevelItemCount(), 2);
    EXPECT_EQ(RowTexts(maps, 0)[3], "2");

    Click(&dialog, IDOK);
    const std::vector<DeadPixelMap> stored = MapsOfFile();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].pixels, (std::vector<PixelPosition>{{5, 5}, {99, 49}}));
    EXPECT_EQ(m_app.GetProfileInt("Dead Pixels", "Expanded Dialog", 0), 1u);
}

TEST_F(DeadPixelsDlgTest, SelectedMapsAreDeletedAfterYesAndOkWithNoMapRemovesTheFile)
{
    GetDeadPixelMaps() = {{100, 50, "*", "*", {{1, 1}}}, {200, 100, "Canon EOS", "*", {{2, 2}}}};
    // The file must exist beforehand, otherwise its absence at the end would prove nothing.
    ASSERT_TRUE(GetDeadPixelsMgr().SaveMaps());
    CDeadPixelsDlg dialog(nullptr);
    dialog.show();
    auto* maps = Find<QTreeWidget>(&dialog, IDC_DEAD_PIXELS_MAP_LIST);
    EXPECT_EQ(RowTexts(maps, 0)[1], LoadResString(IDS_DEAD_PIXELS_ANY));
    ClickRow(maps, 0);
    ClickRow(maps, 1, Qt::ControlModifier);
    ASSERT_EQ(maps->selectedItems().size(), 2);
    ASSERT_TRUE(Find<QWidget>(&dialog, IDC_DEAD_PIXELS_DELETE_MAPS)->isEnabled());
    // Several maps selected: none is current, so there are no pixels to edit.
    EXPECT_FALSE(Find<QWidget>(&dialog, IDC_DEAD_PIXELS_ADD_PIXEL)->isEnabled());

    // No is the default answer, and keeps the maps.
    m_answers = {IDNO};
    Click(&dialog, IDC_DEAD_PIXELS_DELETE_MAPS);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], LoadResString(IDS_DEAD_PIXELS_DELETE_MAPS));
    // The mask picks the default-button bits out of the combined style and icon value.
    EXPECT_EQ(m_styles[0] & MB_DEFMASK, uint32_t(MB_DEFBUTTON2));
    EXPECT_EQ(GetDeadPixelMaps().size(), 2u);

    m_answers = {IDYES};
    Click(&dialog, IDC_DEAD_PIXELS_DELETE_MAPS);
    EXPECT_TRUE(GetDeadPixelMaps().empty());
    EXPECT_EQ(maps->topLevelItemCount(), 0);
    EXPECT_FALSE(Find<QWidget>(&dialog, IDC_DEAD_PIXELS_DELETE_MAPS)->isEnabled());
    // Deleting has changed only the list in memory so far; the file goes with the OK below.
    ASSERT_TRUE(FileExists(CDeadPixelsMgr::GetMapFilePath()));
    Click(&dialog, IDOK);
    EXPECT_FALSE(FileExists(CDeadPixelsMgr::GetMapFilePath()));
}

TEST_F(DeadPixelsDlgTest, TheFileOptionsFollowTheRadiosAndAreStoredOnOkOnly)
{
    CDeadPixelsDlg dialog(nullptr);
    dialog.show();
    auto* moveFolder = Find<QLineEdit>(&dialog, IDC_DEAD_PIXELS_MOVE_FOLDER);
    auto* moveTarget = Find<QComboBox>(&dialog, IDC_DEAD_PIXELS_MOVE_TARGET);
    auto* prefix = Find<QLineEdit>(&dialog, IDC_DEAD_PIXELS_RENAME_PREFIX);
    auto* suffix = Find<QLineEdit>(&dialog, IDC_DEAD_PIXELS_RENAME_SUFFIX);
    auto* renameTarget = Find<QComboBox>(&dialog, IDC_DEAD_PIXELS_RENAME_TARGET);

    // The defaults: the original goes into "original".
    EXPECT_TRUE(Find<QRadioButton>(&dialog, IDC_DEAD_PIXELS_MOVE)->isChecked());
    EXPECT_EQ(moveFolder->text(), "original");
    EXPECT_EQ(moveTarget->currentIndex(), 0);
    EXPECT_EQ(moveTarget->count(), 2);
    EXPECT_EQ(suffix->text(), "_retouched");
    EXPECT_EQ(renameTarget->currentIndex(), 1);
    struct Case
    {
        int radio;
        bool move, rename;
    };
    // Each option enables its own fields and no others, and overwriting needs none of them. The
    // order visits the default option in the middle, so its fields are seen going off, on and off
    // again.
    for (const Case& c :
         {Case{IDC_DEAD_PIXELS_OVERWRITE, false, false}, Case{IDC_DEAD_PIXELS_MOVE, true, false},
          Case{IDC_DEAD_PIXELS_RENAME, false, true}}) {
        Click(&dialog, c.radio);
        EXPECT_EQ(moveFolder->isEnabled(), c.move) << c.radio;
        EXPECT_EQ(moveTarget->isEnabled(), c.move) << c.radio;
        for (QWidget* control : std::initializer_list<QWidget*>{prefix, suffix, renameTarget})
            EXPECT_EQ(control->isEnabled(), c.rename) << c.radio;
    }
    Type(&dialog, IDC_DEAD_PIXELS_RENAME_PREFIX, "fixed_");
    Type(&dialog, IDC_DEAD_PIXELS_RENAME_SUFFIX, "_ok");
    renameTarget->setCurrentIndex(0);
    Click(&dialog, IDOK);

    // The fallback 9 is not an option value, so an entry that was not written would show up here
    // instead of passing for a stored one.
    EXPECT_EQ(m_app.GetProfileInt("Dead Pixels", "File Option", 9), 2u);
    EXPECT_EQ(m_app.GetProfileStdString("Dead Pixels", "Rename Prefix", ""), "fixed_");
    EXPECT_EQ(m_app.GetProfileStdString("Dead Pixels", "Rename Suffix", ""), "_ok");
    EXPECT_EQ(m_app.GetProfileInt("Dead Pixels", "Rename Target", 9), 0u);
    // The folder of the option that was not chosen is stored as well, so it is there when the user
    // goes back to moving.
    EXPECT_EQ(m_app.GetProfileStdString("Dead Pixels", "Move Folder", ""), "original");
    // The repair uses them at once.
    EXPECT_EQ(GetDeadPixelsMgr().fileOption, CDeadPixelsMgr::FILE_OPTION_RENAME);
    EXPECT_EQ(GetDeadPixelsMgr().renamePrefix, "fixed_");
    EXPECT_EQ(GetDeadPixelsMgr().renameTarget, CDeadPixelsMgr::TARGET_ORIGINAL);

    // Shown again next time; a change that is cancelled is not stored.
    CDeadPixelsDlg again(nullptr);
    again.show();
    EXPECT_TRUE(Find<QRadioButton>(&again, IDC_DEAD_PIXELS_RENAME)->isChecked());
    EXPECT_EQ(Find<QLineEdit>(&again, IDC_DEAD_PIXELS_RENAME_PREFIX)->text(), "fixed_");
    Click(&again, IDC_DEAD_PIXELS_OVERWRITE);
    Click(&again, IDCANCEL);
    EXPECT_EQ(again.result(), QDialog::Rejected);
    // Still the rename option from the first dialog, in the settings and in the manager alike.
    EXPECT_EQ(m_app.GetProfileInt("Dead Pixels", "File Option", 9), 2u);
    EXPECT_EQ(GetDeadPixelsMgr().fileOption, CDeadPixelsMgr::FILE_OPTION_RENAME);
}

TEST_F(DeadPixelsDlgTest, CancelDropsEveryChangeToTheMapsAndLeavesTheFileAsItWas)
{
    GetDeadPixelMaps() = {{100, 50, "Canon EOS", "JPEG", {{5, 5}}}};
    ASSERT_TRUE(GetDeadPixelsMgr().SaveMaps());
    // The raw bytes are kept, so the later comparison catches even a rewrite that would parse to
    // the same maps.
    const std::string before = ReadAll(CDeadPixelsMgr::GetMapFilePath());

    CDeadPixelsDlg dialog(nullptr);
    dialog.show();
    Click(&dialog, IDC_DEAD_PIXELS_EXPAND);
    ClickRow(Find<QTreeWidget>(&dialog, IDC_DEAD_PIXELS_MAP_LIST), 0);
    Type(&dialog, IDC_DEAD_PIXELS_X, "7");
    Type(&dialog, IDC_DEAD_PIXELS_Y, "8");
    Click(&dialog, IDC_DEAD_PIXELS_ADD_PIXEL);
    m_answers = {IDNO};
    NewMap(dialog, {m_dark}, CDeadPixelsTypeDlg::KIND_FORMAT);
    // Makes sure that there is something to drop: the editor works directly on the shared list,
    // which now has a second map and an added pixel. The 100 x 50 map stays first because it is
    // the smaller one.
    ASSERT_EQ(GetDeadPixelMaps().size(), 2u);
    ASSERT_EQ(GetDeadPixelMaps()[0].pixels.size(), 2u);

    Click(&dialog, IDCANCEL);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(ReadAll(CDeadPixelsMgr::GetMapFilePath()), before);
    // Cancel must put the shared list back too. Leaving the file alone would not be enough, since
    // the edits were already made in memory.
    ASSERT_EQ(GetDeadPixelMaps().size(), 1u);
    EXPECT_EQ(GetDeadPixelMaps()[0].pixels, (std::vector<PixelPosition>{{5, 5}}));
    // The expanded state is kept on OK only.
    EXPECT_EQ(m_app.GetProfileInt("Dead Pixels", "Expanded Dialog", 0), 0u);
}

}  // namespace
