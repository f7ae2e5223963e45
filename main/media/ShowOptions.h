// The settings of the show builder (section "Build Slideshow"): what kind of show it writes,
// how the pictures are prepared, how the show plays and which transitions it may pick. The
// builder's dialog and any page that offers these values bind the same keys with the same
// defaults through this type.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/Option.h"

inline constexpr const char* kShowSection = "Build Slideshow";
// One flag per built-in transition effect (0 to 100), stored as one binary value.
inline constexpr size_t kShowTransitionFlagCount = 101;

// The kinds of show.
enum ShowType : int32_t
{
    kShowProgram = 1,      // the slideshow program with the show inside
    kShowPdf = 2,          // a PDF document that plays full screen
    kShowScreensaver = 3,  // the screensaver program with the show inside
};

struct ShowOptions
{
    static constexpr IntOption kType{kShowSection, "Type", kShowProgram, 1, 3};
    // Types 1 and 2: prepare the file for a CD (8.3 name, autorun.inf).
    static constexpr BoolOption kExtraData{kShowSection, "Extra Data", false};
    // Type 3: wrap the screensaver in an installer. A value of its own, so that building an
    // installer does not tick "Prepare for a CD" for the other types, nor the other way round.
    static constexpr BoolOption kBuildInstaller{kShowSection, "Build Installer", false};
    // 0 keeps the pictures' size, 1 resizes them.
    static constexpr IntOption kAction{kShowSection, "Action", 0, 0, 1};
    // The longer side after resizing: 0 = 1600, 1 = 1024, 2 = 640 pixels, 3 = kImageSize.
    static constexpr IntOption kResizeType{kShowSection, "Resize Type", 1, 0, 3};
    static constexpr IntOption kImageSize{kShowSection, "Image Size", 640, 1, 20000};
    static constexpr IntOption kCompression{kShowSection, "Compression", 70, 1, 100};
    static constexpr BoolOption kLoop{kShowSection, "Loop", false};
    static constexpr DoubleOption kDelay{kShowSection, "Delay", 3.0, 0.5, 999.0};
    static constexpr BoolOption kUseTransition{kShowSection, "Use Transition", true};
    static constexpr DoubleOption kTransitionDuration{kShowSection, "Transition Duration", 2.0, 0.5,
                                                      99.0};
    static constexpr BoolOption kPlaySound{kShowSection, "Play Sound", false};
    static constexpr StringOption kSoundFile{kShowSection, "Sound File", ""};
    static constexpr BoolOption kSoundOverride{kShowSection, "Sound Override Sound Track", false};
    static constexpr BoolOption kShowComments{kShowSection, "Show Comments", true};
    // The transition flags: exactly kShowTransitionFlagCount bytes, else all are on.
    static constexpr BinaryOption kTransitions{kShowSection, "Transitions"};

    int32_t type = kType.defaultValue;
    bool extraData = kExtraData.defaultValue;
    bool buildInstaller = kBuildInstaller.defaultValue;
    int32_t action = kAction.defaultValue;
    int32_t resizeType = kResizeType.defaultValue;
    int32_t imageSize = kImageSize.defaultValue;
    int32_t compression = kCompression.defaultValue;
    bool loop = kLoop.defaultValue;
    double delay = kDelay.defaultValue;
    bool useTransition = kUseTransition.defaultValue;
    double transitionDuration = kTransitionDuration.defaultValue;
    bool playSound = kPlaySound.defaultValue;
    std::string soundFile = kSoundFile.defaultValue;
    bool soundOverride = kSoundOverride.defaultValue;
    bool showComments = kShowComments.defaultValue;
    std::vector<uint8_t> transitions = std::vector<uint8_t>(kShowTransitionFlagCount, 1);

    // Binds the values above (not the flags) in the order listed.
    void Bind(CqvSerializer& s);
    // Reads and writes the transition flags; a missing value or one of another length reads
    // as all flags on.
    void LoadTransitions();
    bool SaveTransitions() const;

    // The extra the show's type offers (a CD's files, or an installer for a screensaver).
    bool Extra() const { return type == kShowScreensaver ? buildInstaller : extraData; }
    bool& Extra() { return type == kShowScreensaver ? buildInstaller : extraData; }

    // The longer side pictures are resized to.
    int32_t TargetLength() const;
};
