// The download's settings, each with its one key and default: the transfer engine, the download
// window, the camera and renaming pages and the set-up wizard bind them from here. The two the
// browser and the tray read as well live in main/core (SharedDownloadOptions).
#pragma once

#include <string>
#include <vector>

#include "framework/Option.h"
#include "main/core/GeneralOptions.h"

class CqvSerializer;

inline constexpr const char* kCameraSection = "Camera";
inline constexpr const char* kTransferSection = "Transfer";
inline constexpr const char* kMaskSection = "Mask and Renaming";

// Where the pictures come from and go to.
struct CameraOptions
{
    // The kind of camera: the values of CameraType, 0 the memory card.
    static constexpr IntOption kType{kCameraSection, "Type", 0};
    static constexpr IntOption kSerialPort{kCameraSection, "Serial Port", 1, 1, 4};
    // Where a camera keeps its pictures, and where a card's listing starts.
    static constexpr StringOption kMemoryCardDirectory{kCameraSection, "Memory Card Directory",
                                                       "DCIM"};
    static constexpr BoolOption kMonitorDeviceArrival =
        SharedDownloadOptions::kMonitorDeviceArrival;
    static constexpr BoolOption kUnplugUsbDevice{kCameraSection, "Unplug USB Device", false};
    // The program is registered as the desktop's handler for a connected camera or card.
    static constexpr BoolOption kRegisterHandler{kCameraSection, "Register Handler", false};
    static constexpr StringOption kUsbDeviceDesc{kCameraSection, "USB Device Desc", ""};
    static constexpr StringOption kUsbDeviceLocation{kCameraSection, "USB Device Location", ""};

    static constexpr StringOption kDestination{kTransferSection, "Destination", ""};
    static constexpr StringOption kSource{kTransferSection, "Source", ""};
    static constexpr BoolOption kOverwrite{kTransferSection, "Overwrite", false};
    static constexpr BoolOption kAutoDownload{kTransferSection, "Auto Download", false};
    // A picture of each file in the progress window while it comes in.
    static constexpr BoolOption kShowThumbnail{kTransferSection, "Show Thumbnail", true};
    // The folder a download started from the tray or the command line takes; emptied once read.
    static constexpr StringOption kSourceFromTray{kTransferSection, "Source From Tray", ""};
};

// How the download window takes the pictures, and what it does afterwards.
struct DownloadWindowOptions
{
    static constexpr BoolOption kCloseDialog{kTransferSection, "Close Download Dialog", true};
    static constexpr BoolOption kSetReadOnly{kTransferSection, "Set Read-Only flag", false};
    static constexpr BoolOption kFixDeadPixels{kTransferSection, "Fix Dead Pixels", false};
    static constexpr BoolOption kAutoTransform{kTransferSection, "Auto-transform", true};
    static constexpr BoolOption kPostProcess{kTransferSection, "Post Process Images", true};
    static constexpr BoolOption kViewFullScreen{kTransferSection, "View Full-Screen", false};
    static constexpr BoolOption kStartSlideshow{kTransferSection, "Start Slideshow Immediatly",
                                                false};
    // 0 copy, 1 move.
    static constexpr IntOption kAction{kTransferSection, "Action", 0, 0, 1};
    // 0 the card's folders kept, 1 everything into the destination.
    static constexpr IntOption kDirectoryStructure{kTransferSection, "Directory Structure", 1, 0,
                                                   1};
    // On: the user picks the pictures (the key says the opposite, as it always has).
    static constexpr BoolOption kChooseImages{kTransferSection, "Transfer All Images", false};
    // The two programs run after a download, by their number less one.
    static constexpr BoolOption kRunProgram[2] = {{kTransferSection, "Run Program 1", false},
                                                  {kTransferSection, "Run Program 2", false}};
    static constexpr StringOption kProgram[2] = {{kTransferSection, "Program 1 Program", ""},
                                                 {kTransferSection, "Program 2 Program", ""}};
    static constexpr StringOption kArguments[2] = {{kTransferSection, "Program 1 Arguments", ""},
                                                   {kTransferSection, "Program 2 Arguments", ""}};
    static constexpr BoolOption kProgramWait[2] = {{kTransferSection, "Program 1 Wait", true},
                                                   {kTransferSection, "Program 2 Wait", true}};
    static constexpr BoolOption kProgramHide[2] = {{kTransferSection, "Program 1 Hide", false},
                                                   {kTransferSection, "Program 2 Hide", false}};
};

// How the downloaded pictures are named and sorted into folders.
struct RenamingOptions
{
    static constexpr BoolOption kUseMask = SharedDownloadOptions::kUseMask;
    static constexpr StringOption kMask{kMaskSection, "Mask", ""};
    // Which date names the folders: 2 each file's own.
    static constexpr IntOption kDateInitialization{kMaskSection, "Date Initialization", 2};
    static constexpr BoolOption kRenameFiles{kMaskSection, "Rename Files", false};
    static constexpr StringOption kRenamingMask{kMaskSection, "Renaming Mask",
                                                "DSCN%{num:4}.%{ext}"};
    static constexpr IntOption kAvoidDuplicates{kMaskSection, "Avoid Duplicates", 0};
    static constexpr BoolOption kAutoRename{kMaskSection, "Auto Rename", true};
    static constexpr BoolOption kUseDescAsExifComment{kMaskSection, "Use desc as Exif comment",
                                                      true};
    static constexpr BoolOption kFillExifArtist{kMaskSection, "Fill Exif Artist", false};
    static constexpr BoolOption kFillExifCopyright{kMaskSection, "Fill Exif Copyright", false};
    static constexpr StringOption kExifArtist{kMaskSection, "Exif Artist", ""};
    static constexpr StringOption kExifCopyright{kMaskSection, "Exif Copyright", ""};
    static constexpr BoolOption kRecordAlreadyTransfered{kMaskSection, "Record Already Transfered",
                                                         false};
    // The running number the next renamed picture gets.
    static constexpr IntOption kNextId{kMaskSection, "Next ID", 0};
};

// What the engine keeps between downloads: the description given last and its date, offered
// again with the next download's description prompt.
struct DescriptionStateOptions
{
    static constexpr StringOption kPreviousDate{kTransferSection, "Previous Date", "0.0"};
    // The stored text while no description was given yet.
    static constexpr StringOption kPreviousDesc{
        kTransferSection, "Previous Desc", "This is a dummy desc to show that info does not exist"};
};

// The set-up wizard's settings.
struct WizardOptions
{
    // The maker's web service the wizard sends camera reports to and opens pages of; empty for
    // the product web page's host.
    static constexpr StringOption kWebService{"General", "Web Service", ""};
};

// Settings stored under numbered keys, read and written through these only.
//
// The masks of the files a download leaves on the card: "Transfer"/"Exclusion 1",
// "Exclusion 2", ... up to the first empty value.
std::string ExclusionKey(int number);
std::vector<std::string> ReadExclusionMasks();
// Stores the masks from "Exclusion 1" on and an empty value right after the last, which ends
// the list for every reader (keys after it may hold older entries).
void WriteExclusionMasks(const std::vector<std::string>& masks);

// The serial ports COM1 to COM4 and the settings ("Camera"/"COMn Device") naming their ttys,
// "/dev/ttyS0" to "/dev/ttyS3" while none is stored.
inline constexpr int kSerialPortCount = 4;
std::string SerialPortDeviceKey(int port);
std::string DefaultSerialPortDevice(int port);
std::string ReadSerialPortDevice(int port);
void BindSerialPortDevice(CqvSerializer& s, int port, std::string* device);
