// The camera set-up wizard driven as a user drives it: its buttons clicked, its questions
// answered, and the settings, registrations, report and opened pages it leaves behind checked.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/FileUtils.h"
#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/core/AppLinks.h"
#include "main/core/FileHelpers.h"
#include "main/core/ui/CommandHelpers.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/StatusDlg.h"
#include "main/download/FileTransferer.h"
#include "main/download/tests/TransferTestSupport.h"
#include "main/download/ui/DownloadDlg.h"
#include "main/download/ui/WindowsSetupDlg.h"
#include "main/download/ui/WizAutoDetectPage.h"
#include "main/download/ui/WizCameraPage.h"
#include "main/download/ui/WizMaskPage.h"
#include "main/download/ui/WizRenamePage.h"
#include "main/download/ui/Wizard.h"
#include "platform/Volumes.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/Fixtures.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ModalDialogDriver.h"
#include "testsupport/SerialCameraModel.h"
#include "testsupport/SerialCameraSim.h"
#include "testsupport/TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

// A camera behind a device back-end: its make and model, and the files it lists.
struct FakeCamera
{
    // Handed to the wizard as they stand, blanks included. Trimming and shortening are left to the
    // code under test.
    std::string make;
    std::string model;
    // Paths of real files on disk. They serve both as the camera's listing and as the source the
    // transfer copies from.
    std::vector<std::string> files;
};

// Stands in for the device back-ends. Being created is already the sign that a camera is there,
// since connecting, listing and naming succeed even when the camera has no names and no files. It
// keeps its own copy of the camera, so later changes to the fixture's map do not reach a
// transferer that exists.
class CFakeTransferer : public ITransferer
{
public:
    explicit CFakeTransferer(FakeCamera camera) : m_camera(std::move(camera)) {}

    bool Connect() override { return true; }
    void Disconnect(TransferItemList*) override {}
    bool ListFiles(TransferItemList& files, const std::string&) override
    {
        for (const std::string& path : m_camera.files) {
            TransferItem item;
            item.source = path;
            // fs::file_size throws for a missing path, so a test has to write the files before the
            // camera is listed.
            item.size = static_cast<int32_t>(fs::file_size(path));
            files.push_back(item);
        }
        return true;
    }
    QImage GetThumbnail(const TransferItem&) override { return {}; }
    bool TransferFile(bool, TransferItemList& files, size_t position) override
    {
        // A real copy that leaves the source in place, which the serial port test checks.
        return CopyFileTo(files[position].source, files[position].destination, false);
    }
    bool GetCameraModel(std::string& make, std::string& model) override
    {
        // Returns true even for empty names. That is how the serial port test brings the wizard to
        // name the camera by its first picture.
        make = m_camera.make;
        model = m_camera.model;
        return true;
    }

private:
    FakeCamera m_camera;
};

// What the desktop was asked to do for starting the program.
struct LaunchLog
{
    // Read when the wizard asks, so it has to be set before the camera is detected.
    bool kindSupported = true;
    // Calls as short texts in the order they came, such as "register 0" followed by "tray off", so
    // one comparison checks both the calls and their order.
    std::vector<std::string> calls;
};

// Every text the wizard showed, and the answers it got, in order.
struct MessageLog
{
    // Both lists grow together, so the same index in each belongs to the same message.
    std::vector<std::string> texts;
    std::vector<uint32_t> icons;
};

// Surrounds the wizard with replaceable outside parts: cameras come from a factory, cards from a
// list of volumes, web pages go to a fake xdg-open, and start-up calls to a log. The replacements
// look at the members whenever they are called, so a test can connect or remove a camera while a
// wizard is open. Tests usually call Answer() before MakeWizard(), so that a message box finds its
// answer instead of waiting for a user.
class CameraWizardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test starts from the settings of a first start: a camera type or layout that an
        // earlier test stored would otherwise steer the wizard and the download window.
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
        // A folder named after the test, so the cards, pictures and opener output of different
        // tests do not mix.
        root =
            transfertest::Scratch(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // No camera of any kind unless a test connects one.
        cameras.clear();
        // Each request is noted before the lookup, so probes that find nothing are in the record
        // as well. A null result means that no camera is there. The key is kind and port; the USB
        // kinds are entered with port 0.
        CFileTransferer::SetTransfererFactory([this](int type, int port) {
            asked.emplace_back(type, port);
            const auto found = cameras.find({type, port});
            return found == cameras.end() ? nullptr
                                          : std::make_unique<CFakeTransferer>(found->second);
        });
        // Gives a copy of the list as it is at that moment, so cards added after SetUp are found.
        platform::SetMountedVolumesSource([this] { return volumes; });
        // The report goes to a loopback server no test listens on, unless a test starts one.
        app.WriteProfileStdString("General", "Web Service", "http://127.0.0.1:9/");
        m_path = std::getenv("PATH") ? std::getenv("PATH") : "";
        // Comes last because it needs both the scratch folder and the remembered PATH.
        opened = InstallOpener();
    }

    void TearDown() override
    {
        // The factory and the volume source capture this fixture, so they must not stay installed
        // once it is destroyed.
        CFileTransferer::SetTransfererFactory(nullptr);
        platform::SetMountedVolumesSource(nullptr);
        // Two tests hook the wizard into the download window. The hook is global and would
        // otherwise act in later tests.
        GetAppLinks().runCameraWizard = nullptr;
        setenv("PATH", m_path.c_str(), 1);
    }

    // A folder first in PATH with an xdg-open that appends each address it gets to a file.
    std::string InstallOpener()
    {
        const std::string folder = root + "/bin";
        fs::create_directories(folder);
        const std::string output = root + "/opened.txt";
        const std::string script = folder + "/xdg-open";
        // The stream closes at the end of the statement, so the script is fully written before it
        // becomes executable. Each argument ends up on a line of its own.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << output << "'\n";
        fs::permissions(script, fs::perms::owner_all);
        // Starts from the saved PATH, which TearDown puts back.
        setenv("PATH", (folder + ":" + m_path).c_str(), 1);
        return output;
    }

    // The addresses the desktop's opener got; waits up to a minute for them when any is expected.
    std::vector<std::string> Opened(size_t expected)
    {
        // Polls for at most 6000 turns of 10 ms, one minute. With nothing expected the first turn
        // already satisfies the loop, so a fixed pause follows to give an unwanted page the time
        // to show up.
        std::vector<std::string> lines;
        for (int i = 0; i < 6000; ++i) {
            // The file is read from the start in each turn, so the lines of the turn before have
            // to go. A file that does not exist yet reads as no lines.
            lines.clear();
            std::ifstream in(opened);
            for (std::string line; std::getline(in, line);) lines.push_back(line);
            if (lines.size() >= expected) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (expected == 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::ifstream in(opened);
        // Read once more after the waiting. The result may hold more lines than expected, so a
        // test that compares the list also notices a page too many.
        lines.clear();
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // A removable card mounted at a folder of the scratch space, with these files below it.
    platform::Volume AddCard(const std::string& name, const std::string& label,
                             const std::map<std::string, std::string>& files, bool removable = true)
    {
        // The volume exists only in the fixture's list; its mount point is an ordinary folder.
        // Adding a second card under the same name uses the same folder again, so files left there
        // by the first would show on both.
        platform::Volume volume;
        volume.mountPoint = root + "/" + name;
        volume.label = label;
        volume.removable = removable;
        fs::create_directories(volume.mountPoint);
        for (const auto& [path, bytes] : files)
            transfertest::WriteText(volume.mountPoint + "/" + path, bytes);
        // The source installed in SetUp hands this list to the program, so from here on a search
        // can find the card.
        volumes.push_back(volume);
        return volume;
    }

    // The wizard with the desktop's start calls recorded.
    std::unique_ptr<CWizard> MakeWizard()
    {
        // Built anew for each run, with the desktop's calls replaced before the window is shown.
        // The functions capture the fixture, so the wizard must not outlive the test.
        auto wizard = std::make_unique<CWizard>(ResText(IDS_PRODUCT_NAME), nullptr);
        CameraLaunchCalls& calls = wizard->Launch();
        calls.isKindSupported = [this](int) { return launch.kindSupported; };
        // Nothing is registered at the start, whatever an earlier wizard of the same test has
        // logged.
        calls.isRegistered = [](int) { return false; };
        calls.registerLaunch = [this](int kind) {
            launch.calls.push_back("register " + std::to_string(kind));
        };
        calls.unregisterLaunch = [this] { launch.calls.push_back("unregister"); };
        calls.setRunAtStartup = [this] { launch.calls.push_back("tray on"); };
        calls.removeRunAtStartup = [this] { launch.calls.push_back("tray off"); };
        wizard->show();
        return wizard;
    }

    // Answers every message: the answer of the first entry whose text starts the message (Yes
    // for questions and OK otherwise when none matches); records texts and icons.
    std::unique_ptr<ScopedMessageBoxResponder> Answer(std::map<std::string, int> answers = {})
    {
        // The answers last as long as the returned object, so it has to be kept in a variable. A
        // plain call would drop it at once.
        return std::make_unique<ScopedMessageBoxResponder>(
            [this, answers](const MessageBoxRequest& request) {
                // Noted before an answer is looked up, so a message no test entry foresees is
                // still in the record.
                messages.texts.push_back(request.text);
                messages.icons.push_back(request.icon);
                // A std::map runs in the order of its keys, so when two entries match, the
                // alphabetically first one wins and not the one written first.
                for (const auto& [start, button] : answers)
                    if (request.text.rfind(start, 0) == 0) return MessageBoxResponse{button, false};
                // The mask leaves the part of the style that says which buttons there are. Only a
                // Yes/No box gets Yes; any other set of buttons gets OK.
                const uint32_t buttons = request.style & MB_TYPEMASK;
                return MessageBoxResponse{buttons == MB_YESNO ? IDYES : IDOK, false};
            });
    }

    // A failed assertion leaves this helper but not the test that called it, so the test goes on
    // and may report further failures after the first.
    static void Click(QWidget* window, int id)
    {
        auto* button = FindControl<QAbstractButton>(window, id);
        ASSERT_NE(button, nullptr) << id;
        // All pages of the wizard exist from the start, so a control can be found while its page
        // is hidden. A user could not press it then, and neither may a test.
        ASSERT_TRUE(button->isVisible() && button->isEnabled()) << id;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    static void Next(CWizard& wizard) { Click(&wizard, ID_WIZNEXT); }

    // Goes from the welcome page through the camera page without a camera (its question
    // answered Yes), then picks the folder layout and the renaming choice and finishes.
    void FinishWithoutCamera(CWizard& wizard, int layout, int renaming)
    {
        // Starts on the welcome page. The second Next raises the question about going on without a
        // camera, so a responder that says Yes has to be in place.
        Next(wizard);
        ASSERT_EQ(wizard.currentId(), IDD_WIZ_CAMERA);
        Next(wizard);
        ASSERT_EQ(wizard.currentId(), IDD_WIZ_MASK);
        PickAndFinish(wizard, layout, renaming);
    }
    void PickAndFinish(CWizard& wizard, int layout, int renaming)
    {
        // The caller must already have reached the folder page; from there the way to the end is
        // the same with and without a camera.
        ASSERT_EQ(wizard.currentId(), IDD_WIZ_MASK);
        FindControl<QComboBox>(&wizard, IDC_WIZ_LAYOUT)->setCurrentIndex(layout);
        Next(wizard);
        ASSERT_EQ(wizard.currentId(), IDD_WIZ_RENAME);
        FindControl<QComboBox>(&wizard, IDC_WIZ_RENAMING)->setCurrentIndex(renaming);
        Next(wizard);
        ASSERT_EQ(wizard.currentId(), IDD_WIZ_FINISH);
        Click(&wizard, ID_WIZFINISH);
        // Finish has to close the wizard as accepted, since Cancel is told apart by this result.
        EXPECT_EQ(wizard.result(), QDialog::Accepted);
    }

    // The stored settings as raw text, so that one comparison covers every value in the file and
    // not just the keys a test thinks of. XDG_CONFIG_HOME has to be set, as getenv gives null
    // otherwise.
    static std::string HiveText()
    {
        return transfertest::ReadText(std::string(getenv("XDG_CONFIG_HOME")) +
                                      "/dravelux/registry/HKCU.reg");
    }

    // Gives the folder and renaming settings known values. The destination and both masks differ
    // from anything the wizard writes, so a test can tell a kept value from an overwritten one.
    void StoreMaskSettings()
    {
        app.WriteProfileStdString("Transfer", "Destination", "/srv/photos/");
        app.WriteProfileBool("Mask and Renaming", "Use Mask", true);
        app.WriteProfileStdString("Mask and Renaming", "Mask", "/srv/photos/%Y/%m");
        app.WriteProfileBool("Mask and Renaming", "Rename Files", false);
        app.WriteProfileStdString("Mask and Renaming", "Renaming Mask", "IMG_%{num:5}.%{ext}");
        app.WriteProfileBool("Mask and Renaming", "Auto Rename", false);
        app.WriteProfileInt("Mask and Renaming", "Avoid Duplicates", 1);
    }

    // Built first and destroyed last, so the English texts are there for as long as the
    // application object is. The answers of Answer() are matched by English beginnings and depend
    // on them.
    testsupport::EnglishTexts m_english;
    CqvApp app;
    // The scratch folder, the file the fake opener writes to, and the PATH to restore.
    std::string root, opened, m_path;
    // Connected cameras by kind and port. {CameraSerialPort, 2} is a camera on COM2.
    std::map<std::pair<int, int>, FakeCamera> cameras;
    // The kinds and ports the program tried, in order.
    std::vector<std::pair<int, int>> asked;
    std::vector<platform::Volume> volumes;
    LaunchLog launch;
    MessageLog messages;
};

// Puts three volumes in place for each case, of which one is a camera card, and expects one
// question about that card. Its wording depends on what the card's first picture tells.
TEST_F(CameraWizardTest, MemoryCardsAreOfferedByTheirFirstPicturesCamera)
{
    REQUIRE_FIXTURE(testsupport::FixturePath("Canon.jpg"));
    const std::string canon = transfertest::ReadText(testsupport::FixturePath("Canon.jpg"));
    // A picture with a capture date but no camera name, which leads to the question for an unknown
    // camera.
    const std::string noMake = transfertest::JpegWithCaptureDate("2024:05:17 10:00:00");
    struct Case
    {
        std::map<std::string, std::string> files;
        std::string label;
        uint32_t question;
    };
    // The last row has its folder in lower case and still counts as a camera card. It also has no
    // label, so the question must name it by its mount point.
    const Case cases[] = {
        // The first picture in path order decides; the text file before it is no picture.
        {{{"DCIM/100CANON/IMG_0002.JPG", canon}, {"DCIM/100CANON/A.TXT", "x"}},
         "EOS_DIGITAL",
         IDS_WIZ_CARD_WITH_CAMERA},
        {{{"DCIM/100NIKON/DSC_0001.JPG", noMake}}, "NIKON", IDS_WIZ_CARD_UNKNOWN_CAMERA},
        {{{"dcim/README.TXT", "x"}}, "", IDS_WIZ_CARD_WITHOUT_PICTURES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.question);
        volumes.clear();
        messages = {};
        // Neither a fixed disk nor a removable volume without a DCIM folder is asked about.
        AddCard("disk", "DATA", {{"DCIM/100/IMG_0001.JPG", canon}}, false);
        AddCard("stick", "STICK", {{"Documents/IMG_0001.JPG", canon}});
        const platform::Volume card = AddCard("card", c.label, c.files);
        // What the question calls the card: its label, or the mount point when the label is empty.
        const std::string shown = c.label.empty() ? card.mountPoint : c.label;
        auto answers = Answer();
        auto wizard = MakeWizard();
        Next(*wizard);
        Click(wizard.get(), IDC_WIZ_DETECT);

        // One message for three volumes: the fixed disk and the stick raised no question, although
        // both hold the same picture.
        ASSERT_EQ(messages.texts.size(), 1u);
        const std::string expected =
            c.question == IDS_WIZ_CARD_WITH_CAMERA
                ? FormatResString(c.question, shown, "Canon", "Canon EOS DIGITAL REBEL")
                : FormatResString(c.question, shown);
        EXPECT_EQ(messages.texts[0], expected);
        EXPECT_EQ(messages.icons[0], MB_ICONQUESTION);
        EXPECT_EQ(wizard->currentId(), IDD_WIZ_AUTO_DETECT);
        EXPECT_EQ(wizard->CameraPage()->CameraType(), CameraMassStorage);
        // The next case mounts its card at the same folder. Pictures left there would give the
        // card without pictures a camera after all.
        fs::remove_all(card.mountPoint);
    }
}

// Goes through two searches in one wizard. The card is refused both times; the first search then
// ends with the USB serial link and the second, with the link gone, ends with nothing.
TEST_F(CameraWizardTest, RefusedCardsAndNoCameraEndInTheNoCameraMessage)
{
    // The name alone makes this a picture. Its content names no camera, so the card is asked about
    // and can be refused.
    AddCard("card", "CARD", {{"DCIM/100/IMG_0001.JPG", "not a picture"}});
    cameras[{CameraSerialUsb, 0}] = {};  // a USB serial link that lists nothing at all...
    // The card question gets No, so the search has to go on to the other kinds. The second entry
    // merely confirms the message that a camera was found.
    auto answers = Answer({{"The memory card", IDNO}, {"A camera answered", IDOK}});
    auto wizard = MakeWizard();
    Next(*wizard);
    // ...still answers: the probe succeeds and the camera is chosen as type 2 on port 0.
    Click(wizard.get(), IDC_WIZ_DETECT);
    EXPECT_EQ(wizard->currentId(), IDD_WIZ_AUTO_DETECT);
    EXPECT_EQ(wizard->CameraPage()->CameraType(), CameraSerialUsb);
    // The refused card comes first, the serial link second.
    ASSERT_EQ(messages.texts.size(), 2u);
    EXPECT_EQ(messages.texts[1], FormatResString(IDS_WIZ_SERIAL_FOUND, "USB"));

    // Back on the camera page the choice is forgotten; without the USB link nothing answers.
    cameras.clear();
    messages = {};
    Click(wizard.get(), ID_WIZBACK);
    ASSERT_EQ(wizard->currentId(), IDD_WIZ_CAMERA);
    // -1 stands for no camera chosen.
    EXPECT_EQ(wizard->CameraPage()->CameraType(), -1);
    Click(wizard.get(), IDC_WIZ_DETECT);
    // The card is still mounted, so it is offered and refused again before the search reports that
    // it found nothing.
    ASSERT_EQ(messages.texts.size(), 2u);
    EXPECT_EQ(messages.texts[1], LoadResString(IDS_WIZ_NO_CAMERA_FOUND));
    EXPECT_EQ(messages.icons[1], MB_ICONERROR);
    EXPECT_EQ(wizard->currentId(), IDD_WIZ_CAMERA);
    // After a search without result both buttons must work again and the status line must be
    // blank, or the user could not try another time.
    EXPECT_TRUE(FindControl<QPushButton>(wizard.get(), IDC_WIZ_DETECT)->isEnabled());
    EXPECT_TRUE(FindControl<QPushButton>(wizard.get(), IDC_WIZ_SEARCH_PORTS)->isEnabled());
    EXPECT_TRUE(FindControl<QLabel>(wizard.get(), IDC_WIZ_STATUS)->text().isEmpty());

    // Next without a camera asks first; No stays on the page.
    messages = {};
    // The earlier responder is still alive and would say Yes here. Staying on the page depends on
    // the newer one being asked first.
    auto refuse = Answer({{"No camera has been chosen", IDNO}});
    Next(*wizard);
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(messages.texts[0], LoadResString(IDS_WIZ_GO_ON_WITHOUT_CAMERA));
    EXPECT_EQ(messages.icons[0], MB_ICONEXCLAMATION);
    EXPECT_EQ(wizard->currentId(), IDD_WIZ_CAMERA);
}

// Runs the same camera twice, refusing the offer and then taking it. The answer decides about the
// web page alone; the camera is chosen either way.
TEST_F(CameraWizardTest, UsbCameraNamedCanonOffersTheCanonPageOnlyOnYes)
{
    for (const int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer);
        // The opener appends, so the record of the round before has to go.
        fs::remove(opened);
        messages = {};
        // The make says nothing of Canon and the model has it in lower case in the middle, so the
        // brand must be found in either name and without regard to case.
        cameras[{CameraWia, 0}] = {"Generic", "my canon powershot", {}};
        auto answers = Answer({{"Your camera is a Canon", answer}});
        auto wizard = MakeWizard();
        Next(*wizard);
        Click(wizard.get(), IDC_WIZ_DETECT);
        ASSERT_EQ(messages.texts.size(), 2u);
        EXPECT_EQ(messages.texts[0],
                  FormatResString(IDS_WIZ_USB_CAMERA_FOUND, "Generic", "my canon powershot"));
        EXPECT_EQ(messages.texts[1], LoadResString(IDS_WIZ_CANON_LAYER_OFFER));
        EXPECT_EQ(messages.icons[1], MB_ICONEXCLAMATION);
        EXPECT_EQ(wizard->CameraPage()->CameraType(), CameraWia);
        EXPECT_EQ(wizard->currentId(), IDD_WIZ_AUTO_DETECT);
        // With No the helper waits a moment to see that nothing opens. With Yes the address is the
        // web service setting followed by the path of the download page.
        if (answer == IDNO)
            EXPECT_TRUE(Opened(0).empty());
        else
            EXPECT_EQ(Opened(1),
                      std::vector<std::string>{"http://127.0.0.1:9/lumbra/download.php"});
    }
}

// Lets the wizard send its report to a small server inside the test and compares the request line
// it receives. The query is checked as sent, before anything decodes it.
TEST_F(CameraWizardTest, ReportCarriesMakeAndModelEscapedAndOpensTheCompatibilityPage)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    std::vector<std::string> requests;
    // The server lives in the test's own thread. It can answer only while an event loop runs
    // there, which has to happen while the wizard waits for its report.
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, [&requests, socket] {
            // The first line holds the address with make and model. The headers that follow are
            // read below and dropped.
            const QByteArray line = socket->readLine();
            // An empty read must not count as a request, since the number of requests is checked.
            if (line.isEmpty()) return;
            requests.push_back(line.trimmed().toStdString());
            socket->readAll();
            // The length of 2 matches the body "ok", so the client knows that the answer is
            // complete.
            socket->write("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok");
            socket->disconnectFromHost();
        });
    });
    const std::string service = "http://127.0.0.1:" + std::to_string(server.serverPort()) + "/";
    // The port is known only now, so this replaces the address SetUp stored.
    app.WriteProfileStdString("General", "Web Service", service);

    struct Case
    {
        std::string make, model, query;
    };
    // In the first row the model repeats the make, so "Canon PowerShot A70" is sent as "PowerShot
    // A70" with the space written as %20. The second row also has blanks around the make, which
    // are cut off before escaping.
    const Case cases[] = {
        {"Canon", "Canon PowerShot A70", "make=Canon&model=PowerShot%20A70"},
        // Reserved characters stay inside their value.
        {" Fuji & Co ", "X#1=2?&model=evil",
         "make=Fuji%20%26%20Co&model=X%231%3D2%3F%26model%3Devil"},
        // A model no longer than the make and one character keeps the make.
        {"Sony", "Sony1", "make=Sony&model=Sony1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        requests.clear();
        fs::remove(opened);
        cameras[{CameraWia, 0}] = {c.make, c.model, {}};
        // Only the Canon row raises this question; in the other rows the entry matches nothing.
        auto answers = Answer({{"Your camera is a Canon", IDNO}});
        auto wizard = MakeWizard();
        Next(*wizard);
        Click(wizard.get(), IDC_WIZ_DETECT);
        ASSERT_EQ(wizard->currentId(), IDD_WIZ_AUTO_DETECT);
        // The box belongs to the camera page, which is hidden by now. It is ticked without the
        // user doing anything.
        EXPECT_TRUE(FindControl<QCheckBox>(wizard.get(), IDC_WIZ_REPORT)->isChecked());
        Next(*wizard);
        // The note on the desktop's settings for a camera the desktop announces.
        ModalDialogDriver driver({[](QWidget* window) {
            // Leaves other windows alone, so the step counts as done only for the note itself.
            if (!qobject_cast<CWindowsSetupDlg*>(window)) return false;
            QTest::mouseClick(FindControl<QPushButton>(window, IDOK), Qt::LeftButton);
            return true;
        }});
        // The note opens while the wizard finishes, so the driver above has to be there first.
        PickAndFinish(*wizard, LayoutKeepSettings, RenamingKeepSettings);
        EXPECT_EQ(driver.Done(), 1u);
        // One report for one finished wizard; the list was emptied at the start of the case.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0], "GET /lumbra/addcam.php?" + c.query + " HTTP/1.1");
        EXPECT_EQ(Opened(1), std::vector<std::string>{service + "lumbra/compat.php"});
    }

    // Without the tick nothing is sent and no page opens.
    requests.clear();
    fs::remove(opened);
    auto answers = Answer({{"Your camera is a Canon", IDNO}});
    auto wizard = MakeWizard();
    Next(*wizard);
    // Unticked before the search, while its page is showing and the box can be clicked.
    Click(wizard.get(), IDC_WIZ_REPORT);
    Click(wizard.get(), IDC_WIZ_DETECT);
    Next(*wizard);
    // This time the note is closed with Cancel. The wizard must still end as accepted, which
    // PickAndFinish checks.
    ModalDialogDriver driver({[](QWidget* window) {
        QTest::mouseClick(FindControl<QPushButton>(window, IDCANCEL), Qt::LeftButton);
        return true;
    }});
    PickAndFinish(*wizard, LayoutKeepSettings, RenamingKeepSettings);
    // Lets the event loop run a little, so that a report sent late would still reach the server
    // and be noticed.
    QTest::qWait(50);
    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(Opened(0).empty());
}

TEST_F(CameraWizardTest, AnUnansweredReportIsGivenUpAfterItsTimeOut)
{
    // A server that accepts and never answers.
    QTcpServer server;
    // The system completes the connection as soon as the server listens, although nobody takes it
    // up. The client is therefore connected and waits for an answer that does not come.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const std::string address = "http://127.0.0.1:" + std::to_string(server.serverPort()) +
                                "/lumbra/addcam.php?make=A&model=B";
    // A steady clock, so a change of the system time cannot spoil the measurement.
    const auto start = std::chrono::steady_clock::now();
    SendCameraReport(address);
    const auto waited = std::chrono::steady_clock::now() - start;
    // The two limits are set wide for slow machines. The lower one shows that the report does wait
    // for an answer, the upper one that it gives up.
    EXPECT_GE(waited, std::chrono::milliseconds(2500));
    EXPECT_LT(waited, std::chrono::milliseconds(9500));
    // Nobody listening: over at once.
    server.close();
    // A closed port refuses the connection, so there is no answer to wait for. The three seconds
    // leave room for a busy machine.
    const auto again = std::chrono::steady_clock::now();
    SendCameraReport(address);
    EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::seconds(3));
}

TEST_F(CameraWizardTest, SerialPortsAreProbedInOrderAndTheFirstPictureNamesTheCamera)
{
    REQUIRE_FIXTURE(testsupport::FixturePath("Canon.jpg"));
    // Lies in the scratch folder and is listed as the camera's own file, so the test can see
    // afterwards whether it is still there.
    const std::string picture = root + "/camera/IMG_0001.JPG";
    transfertest::WriteText(picture, transfertest::ReadText(testsupport::FixturePath("Canon.jpg")));
    // COM2 with empty names. The wizard has to copy the first picture and read make and model from
    // it.
    cameras[{CameraSerialPort, 2}] = {"", "", {picture}};
    // Taken before the search, to show afterwards that the copied picture was removed again.
    const std::string temp = GetTempFolder();
    const auto tempBefore = transfertest::Tree(temp);
    auto answers = Answer();
    auto wizard = MakeWizard();
    Next(*wizard);
    Click(wizard.get(), IDC_WIZ_SEARCH_PORTS);

    // COM1 is asked and has no camera, COM2 answers, and COM3 and COM4 are not asked any more.
    const std::vector<std::pair<int, int>> probed = {{CameraSerialPort, 1}, {CameraSerialPort, 2}};
    EXPECT_EQ(asked, probed);
    // The missing camera on COM1 raises no message of its own.
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(messages.texts[0], FormatResString(IDS_WIZ_SERIAL_FOUND_MODEL, "Canon",
                                                 "Canon EOS DIGITAL REBEL", "COM2:"));
    EXPECT_EQ(transfertest::Tree(temp), tempBefore) << "the copy of the first picture is gone";
    EXPECT_TRUE(fs::exists(picture)) << "the camera's file was copied, not moved";
    ASSERT_EQ(wizard->currentId(), IDD_WIZ_AUTO_DETECT);
    Next(*wizard);
    PickAndFinish(*wizard, LayoutKeepSettings, RenamingKeepSettings);
    // What the search found is what gets stored, kind and port. The fallback 99 would reveal a
    // value that was not written.
    EXPECT_EQ(app.GetProfileInt("Camera", "Type", 99), static_cast<uint32_t>(CameraSerialPort));
    EXPECT_EQ(app.GetProfileInt("Camera", "Serial Port", 99), 2u);
}

// A search of the serial ports that finds nothing says so of the ports it searched, rather than
// advising the button the user just pressed.
TEST_F(CameraWizardTest, ASerialSearchThatFindsNothingNamesThePortsSearched)
{
    // No camera is connected in this test, so the factory answers each port with null.
    auto answers = Answer();
    auto wizard = MakeWizard();
    Next(*wizard);
    Click(wizard.get(), IDC_WIZ_SEARCH_PORTS);
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(messages.texts[0], LoadResString(IDS_WIZ_NO_SERIAL_CAMERA));
    EXPECT_EQ(messages.icons[0], MB_ICONERROR);
    EXPECT_TRUE(FindControl<QPushButton>(wizard.get(), IDC_WIZ_SEARCH_PORTS)->isEnabled());
    EXPECT_TRUE(FindControl<QLabel>(wizard.get(), IDC_WIZ_STATUS)->text().isEmpty());
}

// A camera on COM1 that never answers: the status window says which port is being asked (not
// that files are listed), and its Cancel ends the whole search without a message.
TEST_F(CameraWizardTest, CancelEndsASerialSearchQuietlyAndTheWindowNamesThePort)
{
    // Takes the fixture's factory away so that the program's own serial back-end runs, here
    // against a simulated camera on a pseudo-terminal.
    CFileTransferer::SetTransfererFactory(nullptr);
    // Declared before the camera that is built on it, and so destroyed after it.
    testsupport::SerialCameraModel model;
    testsupport::SerialCameraSim camera(model);
    ASSERT_TRUE(camera.Ok()) << "no pseudo-terminal";
    // The port can be opened but no reply comes. This keeps the search on COM1 long enough for the
    // status window to appear.
    camera.SetSilent(true);
    app.WriteProfileString("Camera", "COM1 Device", camera.DevicePath());
    // The other ports point to a path that does not exist, so the test does not depend on serial
    // devices of the machine it runs on.
    for (int port = 2; port <= 4; ++port)
        app.WriteProfileString("Camera", "COM" + std::to_string(port) + " Device",
                               root + "/no-such-port");
    auto answers = Answer();
    auto wizard = MakeWizard();
    Next(*wizard);
    std::string shown;
    // Gives false until a window with both the status text and a Cancel button is there. The text
    // is read before the click, as the window goes away with it.
    ModalDialogDriver driver({[&](QWidget* window) {
        auto* text = FindControl<QLabel>(window, IDC_STATUS_TEXT);
        auto* cancel = FindControl<QPushButton>(window, IDCANCEL);
        if (!text || !cancel) return false;
        shown = text->text().toStdString();
        QTest::mouseClick(cancel, Qt::LeftButton);
        return true;
    }});
    // Returns when the search is over, so the checks below see the final state.
    Click(wizard.get(), IDC_WIZ_SEARCH_PORTS);
    EXPECT_EQ(driver.Done(), 1u) << "no status window with Cancel while the port was asked";
    EXPECT_EQ(shown, FormatResString(IDS_WIZ_ASKING_PORT, "COM1:"));
    // The text after << is evaluated only when the check fails, and then the list has a first
    // entry.
    EXPECT_TRUE(messages.texts.empty()) << messages.texts.front();
    EXPECT_EQ(wizard->currentId(), IDD_WIZ_CAMERA);
    // A cancelled search leaves no camera chosen, just like one that found nothing.
    EXPECT_EQ(wizard->CameraPage()->CameraType(), -1);
    EXPECT_TRUE(FindControl<QPushButton>(wizard.get(), IDC_WIZ_SEARCH_PORTS)->isEnabled());
    EXPECT_TRUE(FindControl<QLabel>(wizard.get(), IDC_WIZ_STATUS)->text().isEmpty());
}

// Without a camera the wizard keeps the camera that was stored before but switches off whatever
// would start the program for it: the watch, the desktop's registration and the tray start.
TEST_F(CameraWizardTest, FinishingWithoutACameraStartsNothingByItself)
{
    // Straight past the camera page, and after visiting the start-up page with a card that was
    // then given up: either way no camera counts.
    for (const bool visitedStartPage : {false, true}) {
        SCOPED_TRACE(visitedStartPage);
        // A serial camera on COM3 from an earlier set-up. These two values must come through
        // unchanged.
        app.WriteProfileInt("Camera", "Type", CameraSerialPort);
        app.WriteProfileInt("Camera", "Serial Port", 3);
        app.WriteProfileBool("Camera", "Monitor Device Arrival", true);
        launch = {};
        // With a kind the desktop cannot start, the start-up page ticks the tray start. The second
        // round thus has a choice to give up, and the tray must still end up off.
        launch.kindSupported = false;
        // Otherwise the second round would have the card in the list twice and be asked about it
        // twice.
        volumes.clear();
        AddCard("card", "CARD", {{"DCIM/100/IMG_0001.JPG", "x"}});
        auto answers = Answer();
        auto wizard = MakeWizard();
        Next(*wizard);
        if (visitedStartPage) {
            Click(wizard.get(), IDC_WIZ_DETECT);
            ASSERT_EQ(wizard->currentId(), IDD_WIZ_AUTO_DETECT);
            ASSERT_TRUE(FindControl<QCheckBox>(wizard.get(), IDC_WIZ_TRAY_START)->isChecked());
            // Going back drops the chosen card, so the Next that follows asks about going on
            // without a camera and skips the start-up page.
            Click(wizard.get(), ID_WIZBACK);
            ASSERT_EQ(wizard->currentId(), IDD_WIZ_CAMERA);
        }
        Next(*wizard);
        ASSERT_EQ(wizard->currentId(), IDD_WIZ_MASK);
        Click(wizard.get(), ID_WIZBACK);
        EXPECT_EQ(wizard->currentId(), IDD_WIZ_CAMERA) << "back past the start-up page";
        Next(*wizard);
        PickAndFinish(*wizard, LayoutKeepSettings, RenamingKeepSettings);
        EXPECT_EQ(app.GetProfileInt("Camera", "Type", 99), static_cast<uint32_t>(CameraSerialPort));
        EXPECT_EQ(app.GetProfileInt("Camera", "Serial Port", 99), 3u);
        // The fallback is true, the value stored above, so the check passes only when false was
        // really written.
        EXPECT_FALSE(app.GetProfileBool("Camera", "Monitor Device Arrival", true));
        // Both removals are expected even though nothing was registered; the wizard does not ask
        // first whether there is something to remove.
        EXPECT_EQ(launch.calls, (std::vector<std::string>{"unregister", "tray off"}));
    }
}

// Takes the same card through two desktops. One can start the program by itself, the other cannot,
// so there the program has to wait in the tray and watch.
TEST_F(CameraWizardTest, StartUpChoicesFollowWhatTheDesktopCanStart)
{
    AddCard("card", "CARD", {{"DCIM/100/IMG_0001.JPG", "x"}});
    struct Case
    {
        bool kindSupported;
        // The expected ticks on the start-up page right after the card was found, before the user
        // touches anything.
        bool autoStart, systemHandler, trayStart;
        bool systemHandlerEnabled, trayStartEnabled;
        // What the watch setting must hold after Finish. It is on only where the desktop cannot do
        // the starting.
        bool monitorDeviceArrival;
        std::vector<std::string> calls;
    };
    // "register 0" carries the number of the memory card kind.
    const Case cases[] = {
        // The desktop starts the program for cards: no tray needed.
        {true, true, true, false, true, true, false, {"register 0", "tray off"}},
        // It cannot: the program watches from the tray, and the tray start is locked on.
        {false, true, false, true, false, false, true, {"unregister", "tray on"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kindSupported);
        // Empties the list of calls, which would otherwise still hold those of the first case.
        launch = {};
        launch.kindSupported = c.kindSupported;
        auto answers = Answer();
        auto wizard = MakeWizard();
        Next(*wizard);
        Click(wizard.get(), IDC_WIZ_DETECT);
        ASSERT_EQ(wizard->currentId(), IDD_WIZ_AUTO_DETECT);
        auto* autoStart = FindControl<QCheckBox>(wizard.get(), IDC_WIZ_AUTO_START);
        auto* handler = FindControl<QCheckBox>(wizard.get(), IDC_WIZ_SYSTEM_HANDLER);
        auto* tray = FindControl<QCheckBox>(wizard.get(), IDC_WIZ_TRAY_START);
        EXPECT_EQ(autoStart->isChecked(), c.autoStart);
        EXPECT_TRUE(autoStart->isEnabled());
        EXPECT_EQ(handler->isChecked(), c.systemHandler);
        EXPECT_EQ(handler->isEnabled(), c.systemHandlerEnabled);
        EXPECT_EQ(tray->isChecked(), c.trayStart);
        EXPECT_EQ(tray->isEnabled(), c.trayStartEnabled);
        // Ends with the boxes as they were at first, so the calls expected after Finish are the
        // same as without these clicks.
        if (!c.kindSupported) {
            // Without the automatic start the tray start is free again, and locked once more
            // when the automatic start comes back.
            QTest::mouseClick(autoStart, Qt::LeftButton);
            EXPECT_TRUE(tray->isEnabled());
            QTest::mouseClick(tray, Qt::LeftButton);
            EXPECT_FALSE(tray->isChecked());
            QTest::mouseClick(autoStart, Qt::LeftButton);
            EXPECT_TRUE(tray->isChecked());
            EXPECT_FALSE(tray->isEnabled());
        }
        Next(*wizard);
        PickAndFinish(*wizard, LayoutKeepSettings, RenamingKeepSettings);
        EXPECT_EQ(app.GetProfileInt("Camera", "Type", 99),
                  static_cast<uint32_t>(CameraMassStorage));
        // A card has no serial port, and 0 is stored to say so.
        EXPECT_EQ(app.GetProfileInt("Camera", "Serial Port", 99), 0u);
        // The fallback is the opposite of what is expected, so a value that was not written fails.
        EXPECT_EQ(app.GetProfileBool("Camera", "Monitor Device Arrival", !c.monitorDeviceArrival),
                  c.monitorDeviceArrival);
        EXPECT_EQ(launch.calls, c.calls);
    }
}

// Each case starts from the same stored settings, picks one folder layout and one way of naming,
// and checks all the settings involved, including those the choice must leave alone.
TEST_F(CameraWizardTest, FolderAndNameChoicesWriteTheirSettings)
{
    // Comes with a slash at its end, so the masks below are formed by simply adding the pattern.
    const std::string pictures = GetMyPicturesFolder();
    ASSERT_FALSE(pictures.empty());
    // The flat layout changes the destination and turns the mask off but leaves its text. The
    // layouts by day do the reverse: the destination stays and the mask is written and used. The
    // counter is the one naming choice here that sets "Avoid Duplicates" to 2 instead of leaving
    // the stored 1.
    struct Case
    {
        int layout, renaming;
        std::string destination;
        bool useMask;
        std::string mask;
        bool renameFiles;
        std::string renamingMask;
        uint32_t avoidDuplicates;
    };
    // The stored values of StoreMaskSettings where a choice leaves them.
    const Case cases[] = {
        {LayoutPicturesFolder, RenamingLowerCase, pictures, false, "/srv/photos/%Y/%m", true,
         "%{name}.%{ext}", 1},
        {LayoutFolderPerDay, RenamingUpperCase, "/srv/photos/", true, pictures + "%Y-%m-%d", true,
         "%{NAME}.%{EXT}", 1},
        {LayoutFolderPerDayWithDescription, RenamingDateAndTime, "/srv/photos/", true,
         pictures + "[%Y-%m-%d] %P", true, "%Y_%m_%d_%h_%u_%s.%e", 1},
        {LayoutFolderPerDay, RenamingCounter, "/srv/photos/", true, pictures + "%Y-%m-%d", true,
         "DSCN%{num:4}.%{EXT}", 2},
        {LayoutKeepSettings, RenamingKeepSettings, "/srv/photos/", true, "/srv/photos/%Y/%m", false,
         "IMG_%{num:5}.%{ext}", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.layout) + "/" + std::to_string(c.renaming));
        // Puts back what the case before has changed.
        StoreMaskSettings();
        auto answers = Answer();
        auto wizard = MakeWizard();
        // The suggestions before the user has chosen: a folder per day with description, and names
        // left as they are. The boxes can be read although their pages have not been shown yet.
        EXPECT_EQ(FindControl<QComboBox>(wizard.get(), IDC_WIZ_LAYOUT)->currentIndex(),
                  LayoutFolderPerDayWithDescription);
        EXPECT_EQ(FindControl<QComboBox>(wizard.get(), IDC_WIZ_RENAMING)->currentIndex(),
                  RenamingKeepSettings);
        FinishWithoutCamera(*wizard, c.layout, c.renaming);
        EXPECT_EQ(app.GetProfileStdString("Transfer", "Destination", "?"), c.destination);
        // Asked with the opposite as fallback, so that a missing value cannot pass for the
        // expected one.
        EXPECT_EQ(app.GetProfileBool("Mask and Renaming", "Use Mask", !c.useMask), c.useMask);
        EXPECT_EQ(app.GetProfileStdString("Mask and Renaming", "Mask", "?"), c.mask);
        EXPECT_EQ(app.GetProfileBool("Mask and Renaming", "Rename Files", !c.renameFiles),
                  c.renameFiles);
        EXPECT_EQ(app.GetProfileStdString("Mask and Renaming", "Renaming Mask", "?"),
                  c.renamingMask);
        EXPECT_EQ(app.GetProfileInt("Mask and Renaming", "Avoid Duplicates", 99),
                  c.avoidDuplicates);
        // Stored as false at the start of the case; none of the choices may turn it on.
        EXPECT_FALSE(app.GetProfileBool("Mask and Renaming", "Auto Rename", true));
        // The engine took the new settings at once.
        EXPECT_EQ(GetFileTransferer().GetUseMask(), c.useMask);
    }
}

// Walks through both lists without showing their pages and expects the text beside each to change
// with the selection.
TEST_F(CameraWizardTest, ExplanationsFollowTheChoices)
{
    std::string pictures = GetMyPicturesFolder();
    // The explanations name the folder without the slash at its end.
    pictures.pop_back();
    auto wizard = MakeWizard();
    auto* layout = FindControl<QComboBox>(wizard.get(), IDC_WIZ_LAYOUT);
    auto* layoutText = FindControl<QLabel>(wizard.get(), IDC_WIZ_LAYOUT_TEXT);
    // In the order of the list, so that the index picks both the entry and its text.
    const std::string layouts[] = {
        LoadResString(IDS_WIZ_LAYOUT_FLAT), FormatResString(IDS_WIZ_LAYOUT_BY_DATE, pictures),
        FormatResString(IDS_WIZ_LAYOUT_BY_DATE_AND_DESCRIPTION, pictures),
        LoadResString(IDS_WIZ_LAYOUT_KEEP)};
    for (int i = 0; i < 4; ++i) {
        layout->setCurrentIndex(i);
        EXPECT_EQ(layoutText->text().toStdString(), layouts[i]) << i;
    }
    auto* renaming = FindControl<QComboBox>(wizard.get(), IDC_WIZ_RENAMING);
    auto* renamingText = FindControl<QLabel>(wizard.get(), IDC_WIZ_RENAMING_TEXT);
    // In the order of the renaming list, like the layouts above.
    const uint32_t names[] = {IDS_WIZ_NAMES_KEEP, IDS_WIZ_NAMES_LOWER, IDS_WIZ_NAMES_UPPER,
                              IDS_WIZ_NAMES_DATE, IDS_WIZ_NAMES_COUNTER};
    for (int i = 0; i < 5; ++i) {
        renaming->setCurrentIndex(i);
        EXPECT_EQ(renamingText->text(), ResText(names[i])) << i;
    }
}

TEST_F(CameraWizardTest, FujiS602GetsTheRunningNumberProposed)
{
    // The renaming page otherwise suggests keeping the settings. For this make and model it has to
    // suggest the counter and explain it with its own text.
    cameras[{CameraWia, 0}] = {"FUJIFILM", "FinePixS602 ZOOM", {}};
    auto answers = Answer();
    auto wizard = MakeWizard();
    Next(*wizard);
    Click(wizard.get(), IDC_WIZ_DETECT);
    ASSERT_EQ(wizard->currentId(), IDD_WIZ_AUTO_DETECT);
    Next(*wizard);
    ASSERT_EQ(wizard->currentId(), IDD_WIZ_MASK);
    Next(*wizard);
    ASSERT_EQ(wizard->currentId(), IDD_WIZ_RENAME);
    EXPECT_EQ(FindControl<QComboBox>(wizard.get(), IDC_WIZ_RENAMING)->currentIndex(),
              RenamingCounter);
    // Looked up below the renaming page and not the whole wizard, so the introduction of another
    // page cannot be taken for it.
    EXPECT_EQ(FindControl<QLabel>(wizard->RenamePage(), IDC_WIZ_INTRO)->text(),
              ResText(IDS_WIZ_NAMES_INTRO_S602));
}

namespace {

// Where the grab shows the picture at its own size, pixel for pixel; nothing when nowhere.
std::optional<QPoint> FindPicture(const QImage& grab, const QImage& picture)
{
    // Both pictures are brought to the same pixel format, so that pixels and whole images can be
    // compared directly.
    const QImage shot = grab.convertToFormat(QImage::Format_RGB32);
    const QImage wanted = picture.convertToFormat(QImage::Format_RGB32);
    const QRgb corner = wanted.pixel(0, 0);
    // The limits keep the picture fully inside the grab. A picture larger than the grab gives no
    // turn at all and counts as not found.
    for (int y = 0; y + wanted.height() <= shot.height(); ++y)
        for (int x = 0; x + wanted.width() <= shot.width(); ++x) {
            // A quick test of one pixel. The costly copy and comparison are done only where the
            // first corner fits.
            if (shot.pixel(x, y) != corner) continue;
            // Rows are searched from the top and each from the left, so the topmost place is
            // returned when there are several.
            if (shot.copy(x, y, wanted.width(), wanted.height()) == wanted) return QPoint(x, y);
        }
    return std::nullopt;
}

}  // namespace

// The welcome and finish pages show the tall picture at their side; the pages between them
// show the small one in their heading instead. Each page is grabbed as it shows on screen.
TEST_F(CameraWizardTest, TitlePagesShowTheTallPictureAndThePagesBetweenTheSmallOne)
{
    const QImage watermark = ResBitmap(IDB_WIZ_WATERMARK).toImage();
    const QImage header = ResBitmap(IDB_WIZ_HEADER).toImage();
    // Makes sure that both pictures were loaded at the size the search relies on, before their
    // absence on a page is taken as a result.
    ASSERT_EQ(watermark.size(), QSize(164, 314));
    ASSERT_EQ(header.size(), QSize(49, 49));
    auto answers = Answer();
    auto wizard = MakeWizard();
    // Checks the page that is showing now. A failed assertion leaves this function only, and the
    // walk through the pages goes on.
    const auto expectPictures = [&](int page, bool tall, bool small) {
        SCOPED_TRACE(page);
        ASSERT_EQ(wizard->currentId(), page);
        // Lets pending layout and paint events run, so the grab shows the page as it finally
        // looks.
        QCoreApplication::processEvents();
        const QImage grab = wizard->grab().toImage();
        const std::optional<QPoint> tallAt = FindPicture(grab, watermark);
        EXPECT_EQ(tallAt.has_value(), tall);
        // Beside the page: at the wizard's left edge.
        if (tallAt) {
            EXPECT_LT(tallAt->x(), 20);
        }
        const std::optional<QPoint> smallAt = FindPicture(grab, header);
        EXPECT_EQ(smallAt.has_value(), small);
        // In the heading: at its top right.
        if (smallAt) {
            // The grab covers the whole wizard, so these are distances from its top edge and its
            // middle.
            EXPECT_LT(smallAt->y(), 40);
            EXPECT_GT(smallAt->x(), grab.width() / 2);
        }
    };
    expectPictures(IDD_WIZ_WELCOME, true, false);
    Next(*wizard);
    expectPictures(IDD_WIZ_CAMERA, false, true);
    Next(*wizard);  // on without a camera
    expectPictures(IDD_WIZ_MASK, false, true);
    Next(*wizard);
    expectPictures(IDD_WIZ_RENAME, false, true);
    Next(*wizard);
    expectPictures(IDD_WIZ_FINISH, true, false);
    // Button 2 is Cancel, which closes the wizard without storing anything.
    Click(wizard.get(), 2);
}

// Makes real choices on the way, a card and a folder layout, and cancels on the very last page,
// where the most could have been written too early.
TEST_F(CameraWizardTest, CancelWritesNothing)
{
    StoreMaskSettings();
    AddCard("card", "CARD", {{"DCIM/100/IMG_0001.JPG", "x"}});
    // Taken before the wizard is built, so even a value written while it opens would show.
    const std::string before = HiveText();
    auto answers = Answer();
    auto wizard = MakeWizard();
    Next(*wizard);
    Click(wizard.get(), IDC_WIZ_DETECT);
    Next(*wizard);
    Next(*wizard);
    // By now the renaming page is showing. The layout box is changed on its hidden page, which the
    // wizard would use on Finish just the same.
    FindControl<QComboBox>(wizard.get(), IDC_WIZ_LAYOUT)->setCurrentIndex(LayoutPicturesFolder);
    Next(*wizard);
    Click(wizard.get(), 2);
    EXPECT_EQ(wizard->result(), QDialog::Rejected);
    EXPECT_EQ(HiveText(), before);
    // The desktop's registrations are not settings in the hive, so they need a check of their own.
    EXPECT_TRUE(launch.calls.empty());
}

TEST_F(CameraWizardTest, DownloadWindowRunsTheWizardOnlyOnItsFirstOpening)
{
    // Marks the wizard as not run yet, which is what makes the first window start it.
    app.WriteProfileBool("General", "Wizard 3.1 Run", false);
    app.WriteProfileStdString("Transfer", "Destination", root + "/out");
    app.WriteProfileBool("Transfer", "Auto Download", false);
    StoreMaskSettings();
    // The window reaches the wizard through this link. RunWizard builds its own wizard, so the
    // calls recorded by MakeWizard() play no part here.
    GetAppLinks().runCameraWizard = [](QWidget* parent) { return RunWizard(parent); };
    auto answers = Answer();

    // The user clicks through the wizard: Next on every page, the folder per day, Finish.
    const auto press = [](QWidget* window, int id) {
        // Unlike Click(), this does not check that the button is visible and enabled. A press that
        // had no effect shows in the mask checked at the end.
        QTest::mouseClick(FindControl<QAbstractButton>(window, id), Qt::LeftButton);
    };
    int wizardsShown = 0;
    // Runs while the modal wizard waits inside the first window, and takes it from the welcome
    // page to Finish in one go. Any other window gives null in the cast and is left alone.
    ModalDialogDriver driver({[&](QWidget* window) {
        auto* wizard = qobject_cast<CWizard*>(window);
        if (!wizard) return false;
        ++wizardsShown;
        press(wizard, ID_WIZNEXT);  // to the camera page
        press(wizard, ID_WIZNEXT);  // no camera: the question is answered Yes
        FindControl<QComboBox>(wizard, IDC_WIZ_LAYOUT)->setCurrentIndex(LayoutFolderPerDay);
        press(wizard, ID_WIZNEXT);
        press(wizard, ID_WIZNEXT);
        press(wizard, ID_WIZFINISH);
        return true;
    }});
    const std::string card = root + "/card";
    fs::create_directories(card + "/DCIM");
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        // A new window for each round, so the second one learns from the stored mark alone that
        // the wizard has been run.
        CDownloadDlg dialog(nullptr);
        dialog.SetSource(card);
        dialog.show();
        // In the second round the wait below ends at once, because the counter is already 1. This
        // pause is what gives a wrongly started second wizard time to appear.
        QTest::qWait(20);
        (void)QTest::qWaitFor([&] { return wizardsShown != 0; }, 30000);
        // The card the window was opened for is still its source after the wizard.
        EXPECT_EQ(FindControl<QLineEdit>(&dialog, 1000)->text().toStdString(), card);
        dialog.close();
    }
    // Counted over both openings.
    EXPECT_EQ(wizardsShown, 1);
    EXPECT_TRUE(app.GetProfileBool("General", "Wizard 3.1 Run", false));
    // The mask from StoreMaskSettings has been replaced, so the wizard really finished and was not
    // merely shown.
    EXPECT_EQ(app.GetProfileStdString("Mask and Renaming", "Mask", ""),
              GetMyPicturesFolder() + "%Y-%m-%d");
    // Finished, so the "set up later" note did not show.
    for (const std::string& text : messages.texts)
        EXPECT_NE(text, LoadResString(IDS_CAMERA_SETUP_LATER));
}

TEST_F(CameraWizardTest, DownloadWindowsToolsMenuRunsTheWizard)
{
    // Keeps the window from starting the wizard by itself, so the one seen below comes from the
    // menu.
    app.WriteProfileBool("General", "Wizard 3.1 Run", true);
    app.WriteProfileBool("Transfer", "Auto Download", false);
    GetAppLinks().runCameraWizard = [](QWidget* parent) { return RunWizard(parent); };
    auto answers = Answer();
    std::vector<QWidget*> parents;
    ModalDialogDriver driver({[&](QWidget* window) {
        auto* wizard = qobject_cast<CWizard*>(window);
        if (!wizard) return false;
        // Kept to show that the wizard belongs to this window and that it was opened once.
        parents.push_back(wizard->parentWidget());
        EXPECT_EQ(wizard->windowTitle(), ResText(IDS_PRODUCT_NAME));
        EXPECT_EQ(wizard->currentId(), IDD_WIZ_WELCOME);
        QTest::mouseClick(FindControl<QAbstractButton>(wizard, 2), Qt::LeftButton);
        return true;
    }});
    CDownloadDlg dialog(nullptr);
    dialog.show();
    auto* bar = dialog.findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    // The item is clicked in the menu that drops down from its title, as the user does.
    const auto click = [](QWidget* widget, const QPoint& at) {
        // Sent straight to the widget. As with a real mouse, the button counts as held during the
        // press and no longer during the release.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(widget->mapToGlobal(at)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at),
                            QPointF(widget->mapToGlobal(at)), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(widget, &press);
        QApplication::sendEvent(widget, &release);
    };
    bool clicked = false;
    for (QAction* title : bar->actions()) {
        QMenu* menu = title->menu();
        if (!menu) continue;
        for (QAction* item : menu->actions()) {
            // The item is found by its command number, so its wording and its place in the menus
            // may change.
            if (MenuItemCommand(item) != ID_DOWNLOAD_CAMERA_WIZARD) continue;
            // Opens the menu through its title first. The position of the item is asked for only
            // once the menu is visible.
            click(bar, bar->actionGeometry(title).center());
            ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 30000));
            click(menu, menu->actionGeometry(item).center());
            clicked = true;
        }
    }
    // Without this a missing menu item would show up only as a wizard that does not come, after
    // half a minute of waiting.
    ASSERT_TRUE(clicked);
    // The wizard may open after the click has already returned, so the test waits for the driver
    // to finish with it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return driver.Done() != 0; }, 30000));
    EXPECT_EQ(driver.Done(), 1u);
    EXPECT_EQ(parents, std::vector<QWidget*>{&dialog});
    dialog.close();
}

}  // namespace
