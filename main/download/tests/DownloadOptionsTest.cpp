// The download's settings as an empty settings root receives them: the keys and defaults the
// transfer engine, the download window, the camera pages and the wizard have always stored.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "framework/QvApp.h"
#include "framework/QvSerializer.h"
#include "main/download/DownloadOptions.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/SavedDefaults.h"

namespace {

// Pins down how the download settings are stored. The first test binds each option to a variable
// of its own in one serializer and has the result compared with a table of literal sections, keys
// and defaults. The second writes and reads the exclusion masks, which bypass the serializer and
// use numbered keys. Both start from an empty settings root, so whatever is found there was put
// there by the code under test.
TEST(DownloadOptionsTest, EveryKeyIsSavedWithTheDefaultItHasAlwaysHad)
{
    CqvApp app;
    // Values left from an earlier run would hide the defaults, so the test stops if the empty root
    // cannot be set up.
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    CqvSerializer bound;
    // Each option bound to a value of its own that starts away from the default.
    std::deque<bool> bools;
    // The serializer is given pointers to these elements. A deque's push_back leaves existing
    // elements where they are, while a growing vector could move them, and vector<bool> has no
    // bool to point at.
    std::deque<int32_t> ints;
    std::deque<std::string> strings;
    const auto bindBool = [&](const BoolOption& o) {
        bools.push_back(!o.defaultValue);
        Bind(bound, o, &bools.back());
    };
    const auto bindInt = [&](const IntOption& o) {
        // One above the default: the serial port, whose default is 1, starts at 2, so a variable
        // that never received its default shows up as a wrong number.
        ints.push_back(o.defaultValue + 1);
        Bind(bound, o, &ints.back());
    };
    const auto bindString = [&](const StringOption& o) {
        // No row of the table expects "?", so a string that was left untouched cannot pass for a
        // default.
        strings.emplace_back("?");
        Bind(bound, o, &strings.back());
    };
    using C = CameraOptions;
    using W = DownloadWindowOptions;
    using R = RenamingOptions;
    using D = DescriptionStateOptions;
    bindInt(C::kType);
    bindInt(C::kSerialPort);
    bindString(C::kMemoryCardDirectory);
    bindBool(C::kMonitorDeviceArrival);
    bindBool(C::kUnplugUsbDevice);
    bindString(C::kUsbDeviceDesc);
    bindString(C::kUsbDeviceLocation);
    bindString(C::kDestination);
    bindString(C::kSource);
    bindBool(C::kOverwrite);
    bindBool(C::kAutoDownload);
    bindBool(C::kShowThumbnail);
    bindString(C::kSourceFromTray);
    // Constant and key names need not agree: kChooseImages is the one behind the "Transfer All
    // Images" row.
    for (const BoolOption& o :
         {W::kCloseDialog, W::kSetReadOnly, W::kFixDeadPixels, W::kAutoTransform, W::kPostProcess,
          W::kViewFullScreen, W::kStartSlideshow, W::kChooseImages})
        bindBool(o);
    bindInt(W::kAction);
    bindInt(W::kDirectoryStructure);
    // The arrays count from 0 but the keys from 1: index 0 is stored as "Run Program 1", "Program
    // 1 Program" and so on.
    for (int i = 0; i < 2; ++i) {
        bindBool(W::kRunProgram[i]);
        bindString(W::kProgram[i]);
        bindString(W::kArguments[i]);
        bindBool(W::kProgramWait[i]);
        bindBool(W::kProgramHide[i]);
    }
    for (const BoolOption& o :
         {R::kUseMask, R::kRenameFiles, R::kAutoRename, R::kUseDescAsExifComment,
          R::kFillExifArtist, R::kFillExifCopyright, R::kRecordAlreadyTransfered})
        bindBool(o);
    // The last two belong to the "Transfer" section, although they are bound together with the
    // renaming strings.
    for (const StringOption& o : {R::kMask, R::kRenamingMask, R::kExifArtist, R::kExifCopyright,
                                  D::kPreviousDate, D::kPreviousDesc})
        bindString(o);
    for (const IntOption& o : {R::kDateInitialization, R::kAvoidDuplicates, R::kNextId}) bindInt(o);
    bindString(WizardOptions::kWebService);
    // Ports count from 1 and their device defaults from 0: port 1 is "COM1 Device" with
    // /dev/ttyS0, port 4 is "COM4 Device" with /dev/ttyS3. The four rows at the table's end need
    // kSerialPortCount to reach 4.
    for (int port = 1; port <= kSerialPortCount; ++port) {
        strings.emplace_back("?");
        BindSerialPortDevice(bound, port, &strings.back());
    }

    const char* c = "Camera";
    const char* t = "Transfer";
    const char* m = "Mask and Renaming";
    // Text values are given as std::string because a bare literal is a pointer, which C++ also
    // converts to bool.
    const std::string none;
    // The table repeats keys and defaults as literals instead of using the option constants, so a
    // change to a constant fails here. Keep spellings such as "Immediatly" and "Transfered": they
    // are the stored keys, and a corrected one would no longer find a user's saved value.
    testsupport::ExpectSavedDefaults(
        app, bound,
        {
            {c, "Type", 0},
            {c, "Serial Port", 1},
            {c, "Memory Card Directory", std::string("DCIM")},
            {c, "Monitor Device Arrival", false},
            {c, "Unplug USB Device", false},
            {c, "USB Device Desc", none},
            {c, "USB Device Location", none},
            {t, "Destination", none},
            {t, "Source", none},
            {t, "Overwrite", false},
            {t, "Auto Download", false},
            {t, "Show Thumbnail", true},
            {t, "Source From Tray", none},
            {t, "Close Download Dialog", true},
            {t, "Set Read-Only flag", false},
            {t, "Fix Dead Pixels", false},
            {t, "Auto-transform", true},
            {t, "Post Process Images", true},
            {t, "View Full-Screen", false},
            {t, "Start Slideshow Immediatly", false},
            {t, "Transfer All Images", false},
            {t, "Action", 0},
            {t, "Directory Structure", 1},
            {t, "Run Program 1", false},
            {t, "Program 1 Program", none},
            {t, "Program 1 Arguments", none},
            {t, "Program 1 Wait", true},
            {t, "Program 1 Hide", false},
            {t, "Run Program 2", false},
            {t, "Program 2 Program", none},
            {t, "Program 2 Arguments", none},
            {t, "Program 2 Wait", true},
            {t, "Program 2 Hide", false},
            {m, "Use Mask", false},
            {m, "Rename Files", false},
            {m, "Auto Rename", true},
            {m, "Use desc as Exif comment", true},
            {m, "Fill Exif Artist", false},
            {m, "Fill Exif Copyright", false},
            {m, "Record Already Transfered", false},
            {m, "Mask", none},
            {m, "Renaming Mask", std::string("DSCN%{num:4}.%{ext}")},
            {m, "Exif Artist", none},
            {m, "Exif Copyright", none},
            {t, "Previous Date", std::string("0.0")},
            {t, "Previous Desc",
             std::string("This is a dummy desc to show that info does not exist")},
            {m, "Date Initialization", 2},
            {m, "Avoid Duplicates", 0},
            {m, "Next ID", 0},
            {"General", "Web Service", none},
            {c, "COM1 Device", std::string("/dev/ttyS0")},
            {c, "COM2 Device", std::string("/dev/ttyS1")},
            {c, "COM3 Device", std::string("/dev/ttyS2")},
            {c, "COM4 Device", std::string("/dev/ttyS3")},
        });
}

// The exclusion masks are a list under numbered keys that ends at the first empty value: a
// shorter list written over a longer one hides the older entries after it.
TEST(DownloadOptionsTest, ExclusionMasksAreNumberedFromOneAndEndAtTheFirstEmptyValue)
{
    CqvApp app;
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    // With no "Exclusion 1" stored, the first value reads as empty and the list ends at once.
    EXPECT_TRUE(ReadExclusionMasks().empty());
    WriteExclusionMasks({"*.THM", "*.WAV", "MISC*"});
    EXPECT_EQ(app.GetProfileStdString("Transfer", "Exclusion 1", ""), "*.THM");
    EXPECT_EQ(app.GetProfileStdString("Transfer", "Exclusion 3", ""), "MISC*");
    // Key 1 becomes "*.CTG" and key 2 has to become empty; otherwise the old "*.WAV" would be read
    // as a second mask.
    WriteExclusionMasks({"*.CTG"});
    EXPECT_EQ(ReadExclusionMasks(), std::vector<std::string>{"*.CTG"});
    // The third key keeps its old value and is merely out of reach behind the empty second one.
    // Writing two masks later must therefore blank key 3, or "MISC*" would come back.
    EXPECT_EQ(app.GetProfileStdString("Transfer", "Exclusion 3", ""), "MISC*");
}

}  // namespace
