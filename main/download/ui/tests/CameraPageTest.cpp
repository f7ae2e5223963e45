// The camera preference page: every setting from the hive to its control and back, the kinds a
// system cannot take, what the kind allows, the questions about who notices a camera, the USB
// camera choice and when the desktop's start registration changes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/core/CameraLaunch.h"
#include "main/core/ui/CommandHelpers.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/tests/PageTestSupport.h"
#include "main/download/FileTransferer.h"
#include "main/download/UsbEject.h"
#include "main/download/ui/CameraPage.h"
#include "platform/Registry.h"
#include "platform/UsbDevices.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ModalDialogDriver.h"
#include "testsupport/TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

using pagetest::Answers;
using pagetest::Control;
using pagetest::Message;

// udisks2 as the page sees it: present, with these drives.
class FakeUdisks : public platform::IUdisksClient
{
public:
    // GetDrives hands out this list as it stands at the moment of the call, so a test can add
    // drives while a page is open. The USB camera test does that between two clicks of the same
    // button.
    std::vector<platform::UdisksDrive> drives;
    // Set to false before the page is built to stand for a system that cannot eject.
    bool available = true;

    bool IsAvailable() override { return available; }
    bool GetDrives(std::vector<platform::UdisksDrive>& out) override
    {
        // Success is reported even for an empty list, so "no drives connected" reaches the page as
        // an empty answer and not as a failed call.
        out = drives;
        return true;
    }
    platform::UdisksStatus Unmount(const std::string&) override
    {
        // This call and the two below it report failure and do nothing. The tests here check
        // choices and settings, so no drive is ever released through this fake.
        return platform::UdisksStatus::Failed;
    }
    platform::UdisksStatus PowerOff(const std::string&) override
    {
        return platform::UdisksStatus::Failed;
    }
    platform::UdisksStatus Eject(const std::string&) override
    {
        return platform::UdisksStatus::Failed;
    }
};

// Builds a removable drive on the USB bus. Vendor and model form the description the page shows,
// and the id forms its location: "Canon", "EOS" and "Canon-EOS-2" become "Canon EOS @
// Canon-EOS-2". The id also ends the object path, so two drives of the same model stay distinct as
// long as their ids differ.
platform::UdisksDrive UsbDrive(const std::string& vendor, const std::string& model,
                               const std::string& id)
{
    platform::UdisksDrive drive;
    drive.objectPath = "/org/freedesktop/UDisks2/drives/" + id;
    drive.vendor = vendor;
    drive.model = model;
    drive.id = id;
    drive.connectionBus = "usb";
    drive.removable = true;
    return drive;
}

// What the page did to the desktop's start registration.
struct LaunchCalls
{
    // The camera kinds in the order they were registered. The list is not cleared between pages of
    // one test, so later checks see the running total.
    std::vector<int> registered;
    int unregistered = 0;
};

// Keeps the page away from the real desktop: udisks is replaced in SetUp, and the Canon layer,
// supported kinds and start registration are answered by System(). A test has to hold System() in
// a ScopedCameraPageSystem before it builds its page. The answers are read from the members below
// whenever they are asked for, so changing a member changes what the next page is told.
class CameraPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so no test works on settings left
        // by another.
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
        // The desktop start is a file of the private home, not a setting: a test before this
        // one may have left it on, and the page asks about it only while it is off.
        RemoveRunAtStartup();
        platform::ReplaceUdisksClient(udisks);
        // Remembered before InstallOpener changes it. getenv gives null for an unset variable, and
        // a std::string must not be built from null, hence the test.
        m_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    }
    void TearDown() override
    {
        platform::ReplaceUdisksClient(nullptr);
        // PATH belongs to the whole process. Without this the folder with the fake xdg-open would
        // stay in front for the tests that follow.
        setenv("PATH", m_path.c_str(), 1);
    }

    // A system where every kind is there, nothing is registered, and the registration calls
    // are counted.
    CameraPageSystem System()
    {
        // The functions capture this fixture, so the returned object must not be used after the
        // test has ended.
        CameraPageSystem system;
        system.isCanonSdkReady = [this] { return canonReady; };
        system.isDeviceKindSupported = [this](int kind) {
            // A kind counts as supported unless it is listed, so the empty default list supports
            // every kind.
            return std::find(unsupported.begin(), unsupported.end(), kind) == unsupported.end();
        };
        // With registeredKind at -1, which is no camera kind, nothing is registered.
        system.isLaunchRegistered = [this](int kind) { return kind == registeredKind; };
        // The call is noted but registeredKind stays as it was. A test that opens another page
        // afterwards has to set registeredKind itself to what the desktop would then report.
        system.registerLaunch = [this](int kind) { launch.registered.push_back(kind); };
        system.unregisterLaunch = [this] { ++launch.unregistered; };
        return system;
    }

    // Puts an xdg-open first in PATH that notes the address it was given.
    std::string InstallOpener()
    {
        const std::string folder = testsupport::PrivateHome() + "/camera-page-opener";
        fs::create_directories(folder);
        const std::string output = folder + "/opened.txt";
        // The script appends, and the tests compare the whole file, so the output of an earlier
        // test or case has to go first.
        fs::remove(output);
        const std::string script = folder + "/xdg-open";
        // The temporary stream is closed at the end of this statement, so the script is complete
        // on disk before it is made executable and can be run. printf repeats its format for each
        // argument, which gives one line per address.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << output << "'\n";
        ::chmod(script.c_str(), 0755);
        // Built from the remembered PATH and not the current one, so calling this once per case
        // does not pile up the same folder.
        setenv("PATH", (folder + ":" + m_path).c_str(), 1);
        return output;
    }

    // Members are built in this order and destroyed in reverse, so the English texts are in place
    // before the application object and outlast it.
    testsupport::EnglishTexts m_english;
    CqvApp app;
    // Shared with the installed client, so a test can still change the drives after SetUp has
    // handed it over.
    std::shared_ptr<FakeUdisks> udisks = std::make_shared<FakeUdisks>();
    bool canonReady = true;
    std::vector<int> unsupported;
    int registeredKind = -1;
    LaunchCalls launch;
    std::string m_path;
};

// Picks a line of a combo box as a click in its list does.
void Choose(QComboBox* combo, int index)
{
    // Setting the index from code does not emit activated, which Qt keeps for choices made by the
    // user. It is emitted by hand so that the page reacts as it does to a real click.
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

// Gives an empty string for a missing file as well, because the iterator of an unopened stream is
// at its end at once. The tests rely on this when they wait for the opener or expect that it did
// not run.
std::string PageFileContents(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One setting: what the hive holds before, what its control shows, what the user puts in and
// what OK stores.
struct SettingCase
{
    const char* section;
    const char* key;
    using Kind = pagetest::ValueControl;
    static constexpr Kind Check = Kind::Check;
    static constexpr Kind Combo = Kind::Combo;
    static constexpr Kind Edit = Kind::Edit;
    Kind kind;
    int control;
    // Kept as text for each kind of control. Rows that are not Edit rows pass it through
    // std::stoi, so there it must be a number.
    std::string stored;
    // For a combo box this is the index and not the stored number. COM3 is stored as "3" and shown
    // as "2".
    std::string shown;
    std::string entered;
    std::string saved;
    // The rows for the serial port and its device set this to CameraSerialPort, the kind for which
    // those controls can be used.
    int type = CameraMassStorage;  // the camera kind the page starts with
    int port = 1;
};

// Reads the control as text, whatever its kind, so that one comparison serves the whole table: "1"
// or "0" for a check box, the index for a combo box, the text for an edit field.
std::string Shown(const CCameraPage& page, const SettingCase& row)
{
    return pagetest::ShownValue(page, row.kind, row.control);
}

void Enter(CCameraPage& page, const SettingCase& row)
{
    pagetest::EnterValue(page, row.kind, row.control, row.entered);
}

// Runs one table of settings through the same path: write the stored value, open a page, compare
// what is shown, enter a new value, press OK and read the hive again.
TEST_F(CameraPageTest, EverySettingGoesFromTheHiveToItsControlAndBackOnOk)
{
    // Serial port rows show the shift between index and port number: the hive holds 3, the list
    // shows index 2, index 3 is entered and 4 is saved. The type rows have no such shift, index
    // and stored number being equal.
    const std::vector<SettingCase> cases = {
        {"Transfer", "Overwrite", SettingCase::Check, 1015, "1", "1", "0", "0"},
        {"Transfer", "Auto Download", SettingCase::Check, 1008, "1", "1", "0", "0"},
        {"Transfer", "Show Thumbnail", SettingCase::Check, 1829, "0", "0", "1", "1"},
        {"Camera", "Type", SettingCase::Combo, 1345, "3", "3", "2", "2", CameraSerialPort},
        {"Camera", "Type", SettingCase::Combo, 1345, "0", "0", "4", "4"},
        {"Camera", "Serial Port", SettingCase::Combo, 1086, "3", "2", "3", "4", CameraSerialPort},
        // A port below COM1 is shown and stored as COM1.
        {"Camera", "Serial Port", SettingCase::Combo, 1086, "0", "0", "0", "1", CameraSerialPort},
        {"Camera", "Memory Card Directory", SettingCase::Edit, 1012, "PICS", "PICS", "DCIM/100",
         "DCIM/100"},
        {"Camera", "Monitor Device Arrival", SettingCase::Check, 1572, "1", "1", "0", "0"},
        {"Camera", "Monitor Device Arrival", SettingCase::Check, 1572, "0", "0", "1", "1"},
        {"Camera", "Unplug USB Device", SettingCase::Check, 1218, "1", "1", "0", "0"},
        {"Camera", "Unplug USB Device", SettingCase::Check, 1218, "0", "0", "1", "1"},
        {"Camera", "COM2 Device", SettingCase::Edit, 1088, "/dev/ttyUSB7", "/dev/ttyUSB7",
         "/dev/ttyACM0", "/dev/ttyACM0", CameraSerialPort, 2},
        // An emptied device field stands for the port's usual device.
        {"Camera", "COM3 Device", SettingCase::Edit, 1088, "/dev/ttyUSB1", "/dev/ttyUSB1", "",
         "/dev/ttyS2", CameraSerialPort, 3},
    };
    const ScopedCameraPageSystem system(System());
    for (const SettingCase& row : cases) {
        SCOPED_TRACE(std::string(row.key) + " " + row.stored + " -> " + row.entered);
        // Drops what the row before has stored, so that a row meets its own values and otherwise
        // the defaults.
        platform::RegKey::Create(platform::RegRoot::CurrentUser, "Software")
            .DeleteSubKeyTree("dravelux.");
        // Type and port are written before the row's own value, because some rows test these very
        // keys. The row that stores port 3 must overwrite the default port 1, not the other way
        // round.
        app.WriteProfileInt("Camera", "Type", row.type);
        app.WriteProfileInt("Camera", "Serial Port", row.port);
        if (row.kind == SettingCase::Edit)
            app.WriteProfileStdString(row.section, row.key, row.stored);
        else
            app.WriteProfileInt(row.section, row.key, std::stoi(row.stored));

        // No refuses the tray start that is offered when the watch is switched on. The row still
        // expects the watch to be saved as "1", so refusing the offer does not take the watch
        // back.
        Answers answers(IDNO);
        CCameraPage page;
        EXPECT_EQ(Shown(page, row), row.shown);
        Enter(page, row);
        page.OnOK();
        // No row expects "?" or 99, so a value that was not written shows up as a failure instead
        // of matching by chance.
        const std::string saved = row.kind == SettingCase::Edit
                                      ? app.GetProfileStdString(row.section, row.key, "?")
                                      : std::to_string(app.GetProfileInt(row.section, row.key, 99));
        EXPECT_EQ(saved, row.saved);
        // Switching the watch on offers the tray start; nothing else asks anything.
        for (const Message& message : answers.messages)
            EXPECT_EQ(message.text, LoadResString(IDS_ASK_RUN_AT_STARTUP));
    }
}

// Follows the device text while the port changes. A name typed for COM1 must survive a visit to
// COM4 and be stored on OK even though COM2 is the port finally chosen.
TEST_F(CameraPageTest, TheSerialPortDeviceFollowsTheChosenPort)
{
    const ScopedCameraPageSystem system(System());
    app.WriteProfileInt("Camera", "Type", CameraSerialPort);
    app.WriteProfileInt("Camera", "Serial Port", 1);
    CCameraPage page;
    auto* port = Control<QComboBox>(page, CCameraPage::IDC_SERIAL_PORT);
    auto* device = Control<QLineEdit>(page, CCameraPage::IDC_PORT_DEVICE);
    EXPECT_EQ(port->itemText(0), "COM1");
    EXPECT_EQ(port->itemText(3), "COM4");
    EXPECT_EQ(device->text(), "/dev/ttyS0");
    // Typed for COM1 but not yet saved, so the page has to keep it itself when the port changes.
    device->setText("/dev/ttyUSB0");
    Choose(port, 3);
    EXPECT_EQ(device->text(), "/dev/ttyS3");
    Choose(port, 0);
    EXPECT_EQ(device->text(), "/dev/ttyUSB0");
    // Index 1 is COM2, which is stored as port 2.
    Choose(port, 1);
    page.OnOK();
    EXPECT_EQ(app.GetProfileInt("Camera", "Serial Port", 0), 2u);
    EXPECT_EQ(app.GetProfileStdString("Camera", "COM1 Device", ""), "/dev/ttyUSB0");
    // Nobody typed this name: the usual device of the chosen port is written too, as the empty
    // fallback shows.
    EXPECT_EQ(app.GetProfileStdString("Camera", "COM2 Device", ""), "/dev/ttyS1");
}

TEST_F(CameraPageTest, AStoredCanonChoiceWithoutTheCanonLayerOpensQuietlyAsTheCard)
{
    canonReady = false;
    // Registered for the card and not for the stored Canon kind. A ticked switch then proves that
    // the page looked up the kind it fell back to.
    registeredKind = CameraMassStorage;
    const ScopedCameraPageSystem system(System());
    app.WriteProfileInt("Camera", "Type", CameraCanonSdk);
    // In place before the page is built, so that a download page opened by the constructor would
    // leave a trace.
    const std::string opened = InstallOpener();

    Answers answers;
    CCameraPage page;
    EXPECT_EQ(Control<QComboBox>(page, CCameraPage::IDC_TYPE)->currentIndex(), 0);
    // The switch now tells the card's registration.
    EXPECT_TRUE(Control<QCheckBox>(page, CCameraPage::IDC_SYSTEM_HANDLER)->isChecked());
    EXPECT_TRUE(answers.messages.empty());
    EXPECT_EQ(PageFileContents(opened), "");
    page.OnOK();
    EXPECT_EQ(app.GetProfileInt("Camera", "Type", 9), 0u);
}

// Both cases end the same way, with an error message and the card chosen and saved, but the
// missing Canon layer opens the download page as well.
TEST_F(CameraPageTest, ChoosingAKindTheSystemCannotTakeSaysWhyAndGoesBackToTheCard)
{
    struct Case
    {
        int kind;
        bool canonReady;
        std::vector<int> unsupported;
        uint32_t message;
        bool opensDownloadPage;
    };
    const Case cases[] = {
        {CameraCanonSdk, false, {}, IDS_CANON_LAYER_MISSING, true},
        {CameraWia, true, {CameraWia}, IDS_PTP_START_UNSUPPORTED, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.kind);
        // Copied into the fixture, since the functions made by System() take their answers from
        // there.
        canonReady = row.canonReady;
        unsupported = row.unsupported;
        const ScopedCameraPageSystem system(System());
        app.WriteProfileInt("Camera", "Type", CameraMassStorage);
        const std::string opened = InstallOpener();

        Answers answers;
        CCameraPage page;
        auto* type = Control<QComboBox>(page, CCameraPage::IDC_TYPE);
        // The kind doubles as the list index, as the entries stand in the order of the kind
        // numbers.
        Choose(type, row.kind);
        ASSERT_EQ(answers.messages.size(), 1u);
        EXPECT_EQ(answers.messages[0].text, LoadResString(row.message));
        EXPECT_EQ(answers.messages[0].icon, static_cast<uint32_t>(MB_ICONERROR));
        EXPECT_EQ(type->currentIndex(), 0);
        // The wait below lasts at most 3000 turns of 20 ms, one minute, and ends as soon as the
        // file has content.
        if (row.opensDownloadPage) {
            // The opener runs on its own; give it a moment to write.
            for (int i = 0; i < 3000 && PageFileContents(opened).empty(); ++i) QThread::msleep(20);
            // The whole file is compared, so a second address written by then would fail the test
            // too.
            EXPECT_EQ(PageFileContents(opened), std::string(kProductWebPage) + "/download.php\n");
        }
        page.OnOK();
        EXPECT_EQ(app.GetProfileInt("Camera", "Type", 9), 0u);
    }
}

TEST_F(CameraPageTest, TheKindDecidesWhichControlsCanBeUsed)
{
    // The desktop cannot start the program for this kind, yet it may be chosen without a message.
    // It costs the page the handler switch and not the choice itself, unlike CameraWia in the test
    // above.
    unsupported = {CameraSerialUsb};
    const ScopedCameraPageSystem system(System());
    // Both settings start switched on, so that a control found off later was put off by the page.
    app.WriteProfileBool("Camera", "Monitor Device Arrival", true);
    app.WriteProfileBool("Camera", "Unplug USB Device", true);

    Answers answers;
    CCameraPage page;
    auto* monitor = Control<QCheckBox>(page, CCameraPage::IDC_MONITOR_ARRIVAL);
    auto* unplug = Control<QCheckBox>(page, CCameraPage::IDC_UNPLUG_USB);
    auto* usbDevice = Control<QPushButton>(page, CCameraPage::IDC_USB_DEVICE);
    auto* port = Control<QComboBox>(page, CCameraPage::IDC_SERIAL_PORT);
    auto* handler = Control<QCheckBox>(page, CCameraPage::IDC_SYSTEM_HANDLER);
    EXPECT_TRUE(monitor->isEnabled());
    EXPECT_TRUE(monitor->isChecked());
    EXPECT_TRUE(unplug->isEnabled());
    EXPECT_TRUE(usbDevice->isEnabled());
    EXPECT_FALSE(port->isEnabled());
    EXPECT_TRUE(handler->isEnabled());

    // Without ejection wanted there is no camera to choose.
    unplug->click();
    EXPECT_FALSE(usbDevice->isEnabled());
    // Ticked again, so that the button going off below is due to the camera kind and not to this
    // box.
    unplug->click();

    Choose(Control<QComboBox>(page, CCameraPage::IDC_TYPE), CameraSerialUsb);
    EXPECT_FALSE(monitor->isChecked());
    EXPECT_FALSE(monitor->isEnabled());
    EXPECT_FALSE(unplug->isEnabled());
    EXPECT_FALSE(usbDevice->isEnabled());
    EXPECT_FALSE(port->isEnabled());
    // The desktop cannot start lumbra for this kind.
    EXPECT_FALSE(handler->isEnabled());
    EXPECT_FALSE(handler->isChecked());

    Choose(Control<QComboBox>(page, CCameraPage::IDC_TYPE), CameraSerialPort);
    EXPECT_TRUE(port->isEnabled());
    EXPECT_TRUE(Control<QLineEdit>(page, CCameraPage::IDC_PORT_DEVICE)->isEnabled());
    EXPECT_TRUE(handler->isEnabled());
    EXPECT_TRUE(answers.messages.empty());

    page.OnOK();
    // The watch was on in the hive. Choosing CameraSerialUsb unticked it, and moving on to the
    // serial port did not bring it back. The fallback is true, so a missing value would fail.
    EXPECT_FALSE(app.GetProfileBool("Camera", "Monitor Device Arrival", true));
}

// The stored setting asks for ejection, but without udisks neither the box nor the camera button
// can be used.
TEST_F(CameraPageTest, WithoutEjectionOnThisSystemItsControlsStayOff)
{
    udisks->available = false;
    const ScopedCameraPageSystem system(System());
    app.WriteProfileBool("Camera", "Unplug USB Device", true);
    CCameraPage page;
    EXPECT_FALSE(Control<QCheckBox>(page, CCameraPage::IDC_UNPLUG_USB)->isEnabled());
    EXPECT_FALSE(Control<QPushButton>(page, CCameraPage::IDC_USB_DEVICE)->isEnabled());
}

TEST_F(CameraPageTest, WatchingAndTheDesktopStartTogetherAreAskedAbout)
{
    // The card is already started by the desktop, so ticking the watch is enough to raise the
    // question.
    registeredKind = CameraMassStorage;
    const ScopedCameraPageSystem system(System());
    const std::string twice = LoadResString(IDS_CAMERA_STARTS_TWICE);
    const std::string runAtStartup = LoadResString(IDS_ASK_RUN_AT_STARTUP);

    {
        // No: the box just ticked goes off again, and nothing more is asked.
        Answers answers(IDNO);
        // This page is dropped without OK, so nothing is stored and the next block starts again
        // with the watch off.
        CCameraPage page;
        auto* monitor = Control<QCheckBox>(page, CCameraPage::IDC_MONITOR_ARRIVAL);
        monitor->click();
        ASSERT_EQ(answers.messages.size(), 1u);
        EXPECT_EQ(answers.messages[0].text, twice);
        EXPECT_EQ(answers.messages[0].icon, static_cast<uint32_t>(MB_ICONEXCLAMATION));
        EXPECT_FALSE(monitor->isChecked());
    }
    {
        // Yes keeps both, and then the tray start is offered for the watch to work.
        Answers answers(IDYES);
        CCameraPage page;
        auto* monitor = Control<QCheckBox>(page, CCameraPage::IDC_MONITOR_ARRIVAL);
        monitor->click();
        ASSERT_EQ(answers.messages.size(), 2u);
        EXPECT_EQ(answers.messages[0].text, twice);
        EXPECT_EQ(answers.messages[1].text, runAtStartup);
        EXPECT_TRUE(monitor->isChecked());
    }
    {
        // Ticking the desktop start while watching asks the same; No takes it back.
        app.WriteProfileBool("Camera", "Monitor Device Arrival", true);
        registeredKind = -1;
        Answers answers(IDNO);
        CCameraPage page;
        auto* handler = Control<QCheckBox>(page, CCameraPage::IDC_SYSTEM_HANDLER);
        // Checked first, because a click on a ticked box would untick it and the question would
        // not be put to the test.
        ASSERT_FALSE(handler->isChecked());
        handler->click();
        ASSERT_EQ(answers.messages.size(), 1u);
        EXPECT_EQ(answers.messages[0].text, twice);
        EXPECT_FALSE(handler->isChecked());
        page.OnOK();
        // The switch ended where it began, so OK has nothing to register or remove.
        EXPECT_TRUE(launch.registered.empty());
        EXPECT_EQ(launch.unregistered, 0);
    }
}

// Three pages share one record of calls. The first leaves the registration alone, the second adds
// one for another kind and the third removes it.
TEST_F(CameraPageTest, TheRegistrationChangesOnlyWhenTheKindOrItsSwitchChanged)
{
    registeredKind = CameraMassStorage;
    const ScopedCameraPageSystem system(System());
    Answers answers(IDYES);
    {
        // Other settings change; the registration does not.
        CCameraPage page;
        Control<QCheckBox>(page, CCameraPage::IDC_OVERWRITE)->click();
        Control<QLineEdit>(page, CCameraPage::IDC_CARD_FOLDER)->setText("PICS");
        page.OnOK();
        EXPECT_TRUE(launch.registered.empty());
        EXPECT_EQ(launch.unregistered, 0);
        EXPECT_EQ(app.GetProfileStdString("Camera", "Memory Card Directory", ""), "PICS");
    }
    {
        // Another kind with the switch on registers that kind.
        CCameraPage page;
        ASSERT_TRUE(Control<QCheckBox>(page, CCameraPage::IDC_SYSTEM_HANDLER)->isChecked());
        Choose(Control<QComboBox>(page, CCameraPage::IDC_TYPE), CameraCanonSdk);
        page.OnOK();
        EXPECT_EQ(launch.registered, std::vector<int>{CameraCanonSdk});
        EXPECT_EQ(launch.unregistered, 0);
    }
    {
        // The switch turned off removes the registrations.
        registeredKind = CameraCanonSdk;
        // The page before stored CameraCanonSdk, and the line above makes the desktop report that
        // kind. This page therefore opens with the switch on, and the click turns it off.
        CCameraPage page;
        Control<QCheckBox>(page, CCameraPage::IDC_SYSTEM_HANDLER)->click();
        page.OnOK();
        // Still the one entry from the block before; turning the switch off adds none.
        EXPECT_EQ(launch.registered.size(), 1u);
        EXPECT_EQ(launch.unregistered, 1);
    }
}

TEST_F(CameraPageTest, TheUsbCameraIsChosenThroughItsButton)
{
    const ScopedCameraPageSystem system(System());
    // Needed for the button to be usable, as the camera can be chosen only while ejection is
    // wanted.
    app.WriteProfileBool("Camera", "Unplug USB Device", true);
    app.WriteProfileStdString("Camera", "USB Device Desc", "Card Reader");
    app.WriteProfileStdString("Camera", "USB Device Location", "");

    CCameraPage page;
    auto* button = Control<QPushButton>(page, CCameraPage::IDC_USB_DEVICE);
    // No location: the description alone.
    EXPECT_EQ(button->text(), "Card Reader");

    {
        Answers answers;
        // With no drive to offer the page shows a message instead of the list.
        button->click();
        ASSERT_EQ(answers.messages.size(), 1u);
        EXPECT_EQ(answers.messages[0].text, LoadResString(IDS_NO_USB_DEVICE));
        EXPECT_EQ(answers.messages[0].icon, static_cast<uint32_t>(MB_ICONEXCLAMATION));
    }

    // Same vendor and model on purpose: only the id tells the two apart, so the location must come
    // from the row that was picked.
    udisks->drives = {UsbDrive("Canon", "EOS", "Canon-EOS-1"),
                      UsbDrive("Canon", "EOS", "Canon-EOS-2")};
    // Set up before the click, because the click returns only after the modal window has closed.
    // The step gives false for a window without the list and true once it has picked the second
    // row and pressed OK.
    ModalDialogDriver driver({[](QWidget* window) {
        auto* list = FindControl<QListWidget>(window, 1018);
        if (!list) return false;
        list->setCurrentRow(1);
        FindControl<QPushButton>(window, IDOK)->click();
        return true;
    }});
    button->click();
    EXPECT_EQ(driver.Done(), 1u);
    EXPECT_EQ(button->text(), "Canon EOS @ Canon-EOS-2");
    EXPECT_EQ(page.GetUsbDeviceText(), "Canon EOS @ Canon-EOS-2");
    page.OnOK();
    // The button shows one text, but OK stores its two parts under separate keys, without the " @
    // " between them.
    EXPECT_EQ(app.GetProfileStdString("Camera", "USB Device Desc", ""), "Canon EOS");
    EXPECT_EQ(app.GetProfileStdString("Camera", "USB Device Location", ""), "Canon-EOS-2");
}

}  // namespace
