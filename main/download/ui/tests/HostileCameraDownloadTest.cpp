// Downloads from cameras that misbehave, started with the download window's button as the user
// starts them: a serial camera that sends less than it announced, listings that would never
// end and a camera that falls silent, and names that no folder takes or that stand for the
// program's counter file, on every kind of camera.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>

#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/ProgressDlg.h"
#include "main/core/ui/StatusDlg.h"
#include "main/download/FileTransferer.h"
#include "main/download/TransferHistory.h"
#include "main/download/serial/CameraFolders.h"
#include "main/download/tests/DirectoryCameraSupport.h"
#include "main/download/tests/TransferTestSupport.h"
#include "main/download/ui/DownloadDlg.h"
#include "main/download/ui/tests/DownloadWindowFixture.h"
#include "resources/TextIds.h"
#include "testsupport/Fixtures.h"
#include "testsupport/ModalDialogDriver.h"
#include "testsupport/SerialCameraModel.h"
#include "testsupport/SerialCameraSim.h"

using namespace transfertest;
using testsupport::SerialCameraFrame;
using testsupport::SerialCameraModel;
using testsupport::SerialCameraSim;
namespace fs = std::filesystem;

namespace {

constexpr char kFolder[] = "DCIM/100TEST";

// The kinds of camera the download takes files from.
enum class CameraKind
{
    Card,    // a memory card, read as a folder
    Gphoto,  // a camera through libgphoto2 (its directory camera)
    Serial   // a camera of the serial protocol on a pseudo-terminal
};

const char* KindName(CameraKind kind)
{
    switch (kind) {
        case CameraKind::Card:
            return "card";
        case CameraKind::Gphoto:
            return "gphoto2 camera";
        case CameraKind::Serial:
            return "serial camera";
    }
    return "";
}

struct CameraFile
{
    std::string name;
    std::string bytes;
    // A serial camera's size register says this many bytes more than the picture has.
    int32_t overstated = 0;
};

// Whether cmp finds the file to hold exactly these bytes.
::testing::AssertionResult SameBytes(const std::string& path, const std::string& bytes,
                                     const std::string& scratch)
{
    const std::string expected = scratch + "/expected.bin";
    WriteText(expected, bytes);
    const int differ =
        QProcess::execute("cmp", {QString::fromStdString(expected), QString::fromStdString(path)});
    if (differ == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << path << " differs from what the camera holds";
}

bool IsUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUtf8() ==
           QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

std::string Repeat(const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// The status window on screen now, if any.
QWidget* VisibleStatusWindow()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && FindControl<QLabel>(window, IDC_STATUS_TEXT)) return window;
    return nullptr;
}

class HostileCameraDownload : public downloadtest::DownloadWindowTest
{
protected:
    void SetUp() override
    {
        DownloadWindowTest::SetUp();
        if (HasFatalFailure()) return;
        REQUIRE_TOOL("cmp");
        camera_reset_folder_mode();
        camera_set_trace_sink([](bool, const std::string&) {});
        app.WriteProfileString("Transfer", "Source", card);
        app.WriteProfileBool("Transfer", "Close Download Dialog", false);
        app.WriteProfileBool("Transfer", "Overwrite", false);
        app.WriteProfileBool("Mask and Renaming", "Record Already Transfered", false);
        // Clashing names are numbered without asking; no counter file is kept.
        app.WriteProfileBool("Mask and Renaming", "Auto Rename", true);
        app.WriteProfileInt("Mask and Renaming", "Avoid Duplicates", 0);
        app.WriteProfileBool("Transfer", "Transfer All Images", false);
        // The copies are compared with the camera's bytes: nothing is written into them.
        app.WriteProfileBool("Mask and Renaming", "Fill Exif Artist", false);
        app.WriteProfileBool("Mask and Renaming", "Fill Exif Copyright", false);
        // The engine lives as long as the program: it forgets the downloads of earlier tests.
        GetFileTransferer().ApplySettings();
        ASSERT_TRUE(GetFileTransferer().ClearHistory());
    }

    void TearDown() override
    {
        cameras.reset();
        sim.reset();
        camera_set_trace_sink(nullptr);
        // The settings live on for the next tests of the program.
        for (const auto& [section, key] : std::vector<std::pair<const char*, const char*>>{
                 {"Camera", "Type"},
                 {"Camera", "Serial Port"},
                 {"Camera", "COM1 Device"},
                 {"Transfer", "Source"},
                 {"Transfer", "Action"},
                 {"Transfer", "Overwrite"},
                 {"Transfer", "Close Download Dialog"},
                 {"Transfer", "Transfer All Images"},
                 {"Mask and Renaming", "Rename Files"},
                 {"Mask and Renaming", "Renaming Mask"},
                 {"Mask and Renaming", "Auto Rename"},
                 {"Mask and Renaming", "Avoid Duplicates"},
                 {"Mask and Renaming", "Record Already Transfered"},
                 {"Mask and Renaming", "Fill Exif Artist"},
                 {"Mask and Renaming", "Fill Exif Copyright"}})
            app.DeleteProfileValue(section, key);
        DownloadWindowTest::TearDown();
    }

    // A serial camera holding model on COM1.
    void UseSerialCamera()
    {
        sim = std::make_unique<SerialCameraSim>(*model);
        ASSERT_TRUE(sim->Ok()) << "no pseudo-terminal";
        app.WriteProfileInt("Camera", "Type", CameraSerialPort);
        app.WriteProfileInt("Camera", "Serial Port", 1);
        app.WriteProfileString("Camera", "COM1 Device", sim->DevicePath());
    }

    // A camera of that kind holding the files in kFolder, shot a minute apart in list order.
    void UseCamera(CameraKind kind, const std::vector<CameraFile>& files)
    {
        const int shot = 1000000000;
        if (kind == CameraKind::Serial) {
            for (size_t i = 0; i < files.size(); ++i) {
                SerialCameraFrame frame;
                frame.name = files[i].name;
                frame.picture.assign(files[i].bytes.begin(), files[i].bytes.end());
                const std::string thumbnail = PlainJpeg(16, 12, Qt::gray, 90);
                frame.thumbnail.assign(thumbnail.begin(), thumbnail.end());
                frame.shotTime = shot + 60 * static_cast<int>(i);
                if (files[i].overstated != 0)
                    frame.sizeRegister =
                        static_cast<int32_t>(files[i].bytes.size()) + files[i].overstated;
                model->AddFrame(std::string("/") + kFolder, frame);
            }
            UseSerialCamera();
            return;
        }
        const std::string where = kind == CameraKind::Card ? card : root + "/camera";
        std::vector<cameratest::CameraFile> written;
        for (size_t i = 0; i < files.size(); ++i)
            written.push_back({std::string(kFolder) + "/" + files[i].name, files[i].bytes, 2001, 9,
                               9, 3, static_cast<int>(i), 0});
        cameratest::MakeCameraFolder(where, written);
        if (kind == CameraKind::Gphoto) {
            app.WriteProfileInt("Camera", "Type", CameraWia);
            cameras = std::make_unique<cameratest::ScopedCameras>(std::vector<std::string>{where});
        }
    }

    // Opens the download window, presses its Download button and closes the window again. The
    // steps answer the windows that come up on the way; every message box is answered Yes (go
    // on) and its text kept.
    void DownloadWithTheButton(std::vector<ModalDialogDriver::Step> steps = {})
    {
        messages.clear();
        GetFileTransferer().ApplySettings();
        ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
            messages.push_back(request.text);
            return MessageBoxResponse{IDYES, false};
        });
        ModalDialogDriver driver(std::move(steps));
        CDownloadDlg dialog(nullptr);
        dialog.show();
        FindControl<QAbstractButton>(&dialog, ID_DOWNLOAD_START)->click();
        EXPECT_TRUE(downloadtest::WaitForDownload(dialog));
        stepsTaken = driver.Done();
        usableAfter = dialog.isEnabled() && !VisibleStatusWindow();
        dialog.OnCommand(ID_CLOSE);
    }

    std::vector<std::string> History() const
    {
        CTransferHistory history;
        (void)history.LoadHistory(CTransferHistory::DefaultPath());  // none: nothing recorded
        std::vector<std::string> sources;
        for (const TransferHistoryEntry& entry : history.Entries()) sources.push_back(entry.source);
        return sources;
    }

    std::unique_ptr<SerialCameraModel> model = std::make_unique<SerialCameraModel>();
    std::unique_ptr<SerialCameraSim> sim;
    std::unique_ptr<cameratest::ScopedCameras> cameras;
    std::vector<std::string> messages;
    size_t stepsTaken = 0;
    bool usableAfter = false;
};

// A camera that ends a picture sooner than its size register said: the cut copy is not kept,
// the move leaves the picture on the camera, the history does not take it, and the user learns
// which picture it was and why; the pictures around it come over whole.
TEST_F(HostileCameraDownload, APictureShorterThanAnnouncedStaysOnTheCameraAndIsNamed)
{
    REQUIRE_FIXTURE(testsupport::FixturePath("Canon.jpg"));
    const std::string canon = ReadText(testsupport::FixturePath("Canon.jpg"));
    const std::string nikon = ReadText(testsupport::FixturePath("Nikon.jpg"));
    const std::string olympus = ReadText(testsupport::FixturePath("Olympus.jpg"));
    UseCamera(CameraKind::Serial,
              {{"IMG_0001.JPG", canon}, {"IMG_0002.JPG", nikon, 4096}, {"IMG_0003.JPG", olympus}});
    if (HasFatalFailure()) return;
    app.WriteProfileInt("Transfer", "Action", 1);  // move
    DownloadWithTheButton();

    EXPECT_EQ(Tree(out), (std::vector<std::string>{"IMG_0001.JPG", "IMG_0003.JPG"}));
    EXPECT_TRUE(SameBytes(out + "/IMG_0001.JPG", canon, root));
    EXPECT_TRUE(SameBytes(out + "/IMG_0003.JPG", olympus, root));
    const std::vector<SerialCameraFrame> left = model->Frames("/DCIM/100TEST");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].name, "IMG_0002.JPG");
    EXPECT_TRUE(left[0].picture == std::vector<uint8_t>(nikon.begin(), nikon.end()));
    EXPECT_EQ(History(), (std::vector<std::string>{"/DCIM/100TEST/IMG_0001.JPG",
                                                   "/DCIM/100TEST/IMG_0003.JPG"}));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("IMG_0002.JPG"), std::string::npos) << messages[0];
    EXPECT_NE(
        messages[0].find(FormatResString(IDS_SERIAL_SHORT_PICTURE, std::to_string(nikon.size()),
                                         std::to_string(nikon.size() + 4096))),
        std::string::npos)
        << messages[0];
}

// A listing that would go on for minutes, or for ever, ends within moments of the user's
// Cancel, pressed on the status window in every way a window is dismissed; the status is up
// from the start, also while a camera that answered the wake-up says nothing more. Nothing is
// copied, no failure is reported, the window is usable again, and the camera serves the next
// download once it behaves.
TEST_F(HostileCameraDownload, CancelOnTheStatusWindowEndsAListingThatWouldNotEnd)
{
    REQUIRE_FIXTURE(testsupport::FixturePath("Canon.jpg"));
    const std::string canon = ReadText(testsupport::FixturePath("Canon.jpg"));
    const std::string nikon = ReadText(testsupport::FixturePath("Nikon.jpg"));
    enum class Dismiss
    {
        Button,
        Escape,
        CloseBox
    };
    const struct
    {
        const char* fault;
        Dismiss dismiss;
        // Makes the camera misbehave before the download starts.
        std::function<void(SerialCameraModel&, SerialCameraSim&)> before;
        // Tells once the camera's fault holds the listing up (and may make it misbehave then).
        std::function<bool(SerialCameraModel&, SerialCameraSim&)> holding;
    } cases[] = {
        {"answers the wake-up, then nothing", Dismiss::Button,
         [](SerialCameraModel&, SerialCameraSim& camera) { camera.SetSilentAfterInit(true); },
         [](SerialCameraModel&, SerialCameraSim& camera) {
             // The speed switch went out and waits for an answer that does not come.
             return !camera.ReceivedPackets().empty();
         }},
        {"claims thousands of frames", Dismiss::Escape,
         [](SerialCameraModel& frames, SerialCameraSim&) { frames.ClaimFrames(9999); },
         [](SerialCameraModel& frames, SerialCameraSim&) {
             const std::vector<std::string> log = frames.Log();
             return std::find(log.begin(), log.end(), "setint 4 12") != log.end();
         }},
        {"falls silent in the middle of the listing", Dismiss::CloseBox,
         [](SerialCameraModel&, SerialCameraSim&) {},
         [](SerialCameraModel& frames, SerialCameraSim& camera) {
             const std::vector<std::string> log = frames.Log();
             if (std::find(log.begin(), log.end(), "getvar 47") == log.end()) return false;
             camera.SetSilent(true);
             return true;
         }},
    };
    UseCamera(CameraKind::Serial, {{"IMG_0001.JPG", canon}, {"IMG_0002.JPG", nikon}});
    if (HasFatalFailure()) return;
    const std::string listing = FormatResString(IDS_SERIAL_LISTING_STATUS, "\\");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        camera_reset_folder_mode();
        model->ClearLog();
        c.before(*model, *sim);
        std::string shown;
        const Dismiss dismiss = c.dismiss;
        auto holding = c.holding;
        DownloadWithTheButton({[&, dismiss, holding](QWidget* window) {
            auto* text = FindControl<QLabel>(window, IDC_STATUS_TEXT);
            auto* cancel = FindControl<QPushButton>(window, IDCANCEL);
            if (!text || !cancel || !holding(*model, *sim)) return false;
            shown = text->text().toStdString();
            if (dismiss == Dismiss::Button)
                QTest::mouseClick(cancel, Qt::LeftButton);
            else if (dismiss == Dismiss::Escape)
                QTest::keyClick(window, Qt::Key_Escape);
            else
                window->close();
            return true;
        }});
        EXPECT_EQ(stepsTaken, 1u) << "no status window with Cancel while the camera held up";
        // The indicator may have moved on once.
        EXPECT_EQ(shown.substr(0, listing.size() - 1), listing.substr(0, listing.size() - 1));
        EXPECT_TRUE(messages.empty()) << messages.front();
        EXPECT_TRUE(usableAfter);
        EXPECT_TRUE(Tree(out).empty());
        EXPECT_EQ(model->Frames("/DCIM/100TEST").size(), 2u);

        // The camera behaves again: the next download takes everything.
        sim->SetSilentAfterInit(false);
        sim->SetSilent(false);
        model->ClaimFrames(0);
        DownloadWithTheButton();
        EXPECT_TRUE(messages.empty()) << messages.front();
        EXPECT_EQ(Tree(out), (std::vector<std::string>{"IMG_0001.JPG", "IMG_0002.JPG"}));
        EXPECT_TRUE(SameBytes(out + "/IMG_0002.JPG", nikon, root));
        fs::remove_all(out);
        fs::remove(CTransferHistory::DefaultPath());
    }
}

// A camera that claims more frames than any camera numbers (2,147,483,647) is not walked frame
// by frame until the user gives up: the download ends at once with the camera's error, asks
// the camera for no frame, copies nothing and leaves the camera as it was.
TEST_F(HostileCameraDownload, AFrameCountNoCameraHoldsIsTheCamerasErrorAtOnce)
{
    REQUIRE_FIXTURE(testsupport::FixturePath("Canon.jpg"));
    const std::string canon = ReadText(testsupport::FixturePath("Canon.jpg"));
    UseCamera(CameraKind::Serial, {{"IMG_0001.JPG", canon}});
    if (HasFatalFailure()) return;
    app.WriteProfileInt("Transfer", "Action", 1);  // move
    model->ClaimFrames(std::numeric_limits<int32_t>::max());
    model->ClearLog();
    DownloadWithTheButton();

    EXPECT_EQ(messages.size(), 1u);
    EXPECT_TRUE(usableAfter);
    EXPECT_TRUE(Tree(out).empty());
    EXPECT_EQ(model->Frames("/DCIM/100TEST").size(), 1u);
    const std::vector<std::string> log = model->Log();
    EXPECT_EQ(std::find(log.begin(), log.end(), "setint 4 1"), log.end());
}

// A camera that falls silent in the middle of a picture holds the transfer only until the user
// presses Cancel on the progress window: the run ends quietly, nothing half copied is left, and
// the move takes nothing off the camera.
TEST_F(HostileCameraDownload, CancelOnTheProgressWindowEndsAWaitForASilentCamera)
{
    REQUIRE_FIXTURE(testsupport::FixturePath("Canon.jpg"));
    const std::string canon = ReadText(testsupport::FixturePath("Canon.jpg"));
    const std::string nikon = ReadText(testsupport::FixturePath("Nikon.jpg"));
    UseCamera(CameraKind::Serial, {{"IMG_0001.JPG", canon}, {"IMG_0002.JPG", nikon}});
    if (HasFatalFailure()) return;
    app.WriteProfileInt("Transfer", "Action", 1);  // move
    // The first packet of the first picture is all the camera sends.
    sim->SetSilentInRegister(14);
    bool cancelled = false;
    QTimer user;
    user.setInterval(5);
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (cancelled) return;
        const std::vector<std::string> log = model->Log();
        if (std::find(log.begin(), log.end(), "getvar 14") == log.end()) return;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && FindControl<QWidget>(window, IDC_PROGRESS_TIME_LEFT))
                if (auto* cancel = FindControl<QPushButton>(window, IDCANCEL)) {
                    QTest::mouseClick(cancel, Qt::LeftButton);
                    cancelled = true;
                }
    });
    user.start();
    DownloadWithTheButton();
    EXPECT_TRUE(cancelled) << "no progress window while the camera held up";
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_TRUE(usableAfter);
    EXPECT_TRUE(Tree(out).empty());
    EXPECT_EQ(model->Frames("/DCIM/100TEST").size(), 2u);
    EXPECT_TRUE(History().empty());
}

// The counter file of a destination folder is the program's own: a file that would arrive
// under its name, as the camera names it or as the renaming mask does, arrives under a numbered
// name whatever kind of camera it comes from, and the counter keeps its value, also when
// existing files are to be replaced without asking.
TEST_F(HostileCameraDownload, TheCounterFileIsNeverWrittenOver)
{
    const std::string picture = CameraJpeg("2001:09:09 03:00:00");
    const std::string named = CameraJpeg("2001:09:09 03:01:00", Qt::red);
    const struct
    {
        CameraKind kind;
        std::string name;          // of the second file on the camera
        std::string renamingMask;  // empty: the camera's names are kept
        std::string firstArrives;  // the first file's name in the destination
    } cases[] = {
        {CameraKind::Card, "lumbra.count", "", "IMG_0001.JPG"},
        {CameraKind::Serial, "lumbra.count", "", "IMG_0001.JPG"},
        // libgphoto2's directory camera shows only pictures, movies and sounds.
        {CameraKind::Gphoto, "lumbra.JPG", "%f.count", "IMG_0001.count"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(KindName(c.kind));
        fs::remove_all(root + "/camera");
        fs::remove_all(card + "/DCIM");
        fs::remove_all(out);
        app.WriteProfileInt("Camera", "Type", CameraMassStorage);
        camera_reset_folder_mode();
        model = std::make_unique<SerialCameraModel>();
        WriteText(out + "/lumbra.count", "41");
        app.WriteProfileBool("Transfer", "Overwrite", true);
        app.WriteProfileBool("Mask and Renaming", "Rename Files", !c.renamingMask.empty());
        app.WriteProfileString("Mask and Renaming", "Renaming Mask", c.renamingMask);
        UseCamera(c.kind, {{"IMG_0001.JPG", picture}, {c.name, named}});
        if (HasFatalFailure()) return;
        DownloadWithTheButton();
        EXPECT_TRUE(messages.empty()) << messages.front();
        EXPECT_EQ(Names(out),
                  (std::vector<std::string>{c.firstArrives, "lumbra (1).count", "lumbra.count"}));
        EXPECT_EQ(ReadText(out + "/lumbra.count"), "41");
        EXPECT_TRUE(SameBytes(out + "/lumbra (1).count", named, root));
        EXPECT_TRUE(SameBytes(out + "/" + c.firstArrives, picture, root));
        cameras.reset();
        sim.reset();
    }
}

// A name longer than a folder takes, from the camera itself or from the renaming mask, is
// shortened to the limit with its extension kept and without cutting a character in two; two
// names that become the same are numbered, still within the limit.
TEST_F(HostileCameraDownload, LongNamesKeepTheirExtensionWithinTheLimit)
{
    const std::string euro = "\xE2\x82\xAC";  // three bytes in UTF-8
    const std::string first = CameraJpeg("2001:09:09 03:00:00");
    const std::string second = CameraJpeg("2001:09:09 03:01:00", Qt::red);
    const struct
    {
        CameraKind kind;
        std::vector<CameraFile> files;
        std::string renamingMask;  // empty: the camera's names are kept
    } cases[] = {
        {CameraKind::Serial,
         {{Repeat(euro, 100) + "A.JPG", first}, {Repeat(euro, 100) + "B.JPG", second}},
         ""},
        {CameraKind::Card,
         {{"IMG_0001.JPG", first}, {"IMG_0002.JPG", second}},
         Repeat(euro, 90) + "%f.%e"},
    };
    // 82 whole characters, the number and the extension: 254 bytes.
    const std::vector<std::string> expected = {Repeat(euro, 82) + " (1).JPG",
                                               Repeat(euro, 82) + " (2).JPG"};
    for (const auto& c : cases) {
        SCOPED_TRACE(KindName(c.kind));
        fs::remove_all(out);
        fs::remove_all(card + "/DCIM");
        app.WriteProfileInt("Camera", "Type", CameraMassStorage);
        camera_reset_folder_mode();
        model = std::make_unique<SerialCameraModel>();
        app.WriteProfileBool("Mask and Renaming", "Rename Files", !c.renamingMask.empty());
        app.WriteProfileString("Mask and Renaming", "Renaming Mask", c.renamingMask);
        UseCamera(c.kind, c.files);
        if (HasFatalFailure()) return;
        DownloadWithTheButton();
        EXPECT_TRUE(messages.empty()) << messages.front();
        const std::vector<std::string> names = Names(out);
        EXPECT_EQ(names, expected);
        for (const std::string& name : names) {
            EXPECT_LE(name.size(), 255u) << name;
            EXPECT_TRUE(IsUtf8(name)) << name;
        }
        if (names.size() == 2) {
            EXPECT_TRUE(SameBytes(out + "/" + names[0], first, root));
            EXPECT_TRUE(SameBytes(out + "/" + names[1], second, root));
        }
        sim.reset();
    }
}

}  // namespace
