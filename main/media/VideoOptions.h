// The settings of the "Build Video" dialog in one place: the bound values, the sound list, the
// chosen transitions and audio formats, and the rules a build checks them by (frame sizes,
// MPEG-1 frame rates, the sound mode handed to the builder, the temporary movie's name).
//
// Threads: settings are read and written on the UI thread; the rules are plain functions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/Option.h"
#include "framework/QvSerializer.h"
#include "main/media/TransitionList.h"

namespace videooptions {

inline constexpr const char* kSection = "Build Video";
inline constexpr const char* kSoundFileKey = "Sound File";
inline constexpr const char* kTransitionsKey = "Transitions";
inline constexpr const char* kQtVideoKey = "QT Video Codec Settings";
inline constexpr const char* kQtAudioKey = "QT Audio Codec Settings";

// Output types, as "File Type" stores them.
enum FileType : int32_t
{
    kAvi = 0,
    kMpeg1 = 1,
    kQuickTime = 2,
};

// Accepted ranges of the frame size fields.
inline constexpr int kMinWidth = 1;
inline constexpr int kMinHeight = 100;
inline constexpr int kMaxSide = 10000;

}  // namespace videooptions

// The Cut Movie dialog's own settings: whether the preview loops, and whether the cut part is
// converted rather than copied.
struct CutVideoOptions
{
    static constexpr const char* kSection = "Cut Video";
    static constexpr BoolOption kLoop{kSection, "Loop", true};
    static constexpr BoolOption kConvert{kSection, "Convert", false};
};

class CVideoOptions
{
public:
    // Binds the values and loads them.
    CVideoOptions();
    CVideoOptions(const CVideoOptions&) = delete;
    CVideoOptions& operator=(const CVideoOptions&) = delete;

    void Load() { m_settings.Load(); }
    void Save() { m_settings.Save(); }

    int32_t fileType = videooptions::kAvi;
    std::string videoCodec;
    std::string audioCodec;
    bool listAllAudioCodecs = false;
    int32_t width = 320;
    int32_t height = 240;
    double fps = 15.0;
    double delay = 3.0;
    bool useTransitions = true;
    double transitionDuration = 1.5;
    int32_t soundType = 1;
    int32_t soundMix = 25;

private:
    CqvSerializer m_settings;
};

// The sound list: "Sound File 1", "Sound File 2", ... up to the first empty value.
std::vector<std::string> LoadSoundList();
// Writes the paths as values 1..n and an empty value n+1, which ends the list.
void SaveSoundList(const std::vector<std::string>& paths);

// The enabled transitions as the packed 20-byte records {effect identifier (16 bytes, in
// memory layout), wipe number (little-endian int32)}; empty when none is enabled.
std::string PackTransitions(const std::vector<DirectShowTransition>& transitions);
// Clears every flag, then enables the first entry matching each record of saved; a saved value
// that is empty or not a whole number of records enables the defaults instead (every SMPTE wipe
// and every entry named "Fade").
void ApplySavedTransitions(const std::string& saved, std::vector<DirectShowTransition>& list);
std::string LoadSavedTransitions();
void SaveTransitions(const std::vector<DirectShowTransition>& transitions);

// The chosen format's index of an audio encoder, kept under the encoder's name (default 0).
int LoadAudioFormatIndex(const std::string& codec);
void SaveAudioFormatIndex(const std::string& codec, int index);

// True when fps is one of the rates MPEG-1 movies are built at: 10, 12, 12.5, 15, 23.976, 24,
// 25, 29.97 and 30 exactly.
bool IsMpeg1BuildRate(double fps);
// True when the text can be a frame rate: digits, "-" and "." only, not empty.
bool IsFrameRateText(const std::string& text);

// The builder's sound mode for the dialog's state, and its mix level.
int SoundModeFor(bool conversion, int soundType, int soundMix);
double MixLevelFor(int soundMix);

// The output's extension for the file type (".avi", ".mpg", ".mov").
std::string ExtensionFor(int fileType);
