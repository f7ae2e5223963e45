/*
 * Loads and saves the video build settings and holds the small rules that go with them. Plain
 * values pass through the serializer bound in the constructor, while sound files, transitions and
 * audio format indexes are read and written directly in the same profile section. Transitions are
 * packed to bytes on saving and matched against the current list on loading, so entries are found
 * by identifier and wipe number, not by position. Without an application object loads give empty
 * or zero results and saves do nothing.
 */
#include "main/media/VideoOptions.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "framework/FileUtils.h"
#include "framework/QvApp.h"

using namespace videooptions;

namespace {

CqvApp* App() { return CqvApp::Current(); }

constexpr size_t kRecordSize = 20;

bool HexValue(char c, int& value)
{
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    else
        return false;
    return true;
}

// The 16 bytes of an identifier "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" as a GUID lies in
// memory: the first three groups little-endian, the rest as written. Empty when malformed.
std::string IdentifierBytes(const std::string& text)
{
    // Only the hex digits are kept and counted, so braces and dashes may be missing or misplaced;
    // the count must be 32.
    std::string hex;
    for (char c : text)
        if (std::isxdigit(static_cast<unsigned char>(c))) hex += c;
    if (hex.size() != 32) return {};
    uint8_t bytes[16];
    for (size_t i = 0; i < 16; ++i) {
        int high = 0, low = 0;
        if (!HexValue(hex[2 * i], high) || !HexValue(hex[2 * i + 1], low)) return {};
        bytes[i] = static_cast<uint8_t>(high * 16 + low);
    }
    std::string out(16, '\0');
    // Each entry names the source byte for that place. A first group written 01020304 is stored as
    // 04 03 02 01.
    const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    for (size_t i = 0; i < 16; ++i) out[i] = static_cast<char>(bytes[order[i]]);
    return out;
}

std::string WipeBytes(int32_t wipe)
{
    // The unsigned copy makes the shifts well defined for negative numbers: -1 becomes four FF
    // bytes, and 258 becomes 02 01 00 00.
    const uint32_t value = static_cast<uint32_t>(wipe);
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

bool EqualsIgnoringCase(const std::string& a, const char* b)
{
    // The length check comes first, so a longer name that merely begins with b does not match.
    return a.size() == std::strlen(b) && strncasecmp(a.c_str(), b, a.size()) == 0;
}

std::string SoundKey(size_t number)
{
    return std::string(kSoundFileKey) + " " + std::to_string(number);
}

}  // namespace

CVideoOptions::CVideoOptions()
{
    // Load and Save take no arguments, so the serializer works through the field addresses given
    // here. Binding must come before Load, and the object must stay in place while it is used.
    m_settings.BindInt(kSection, "File Type", &fileType, kAvi);
    m_settings.BindString(kSection, "Video Codec", &videoCodec, "");
    m_settings.BindString(kSection, "Audio Codec", &audioCodec, "");
    m_settings.BindBool(kSection, "List All Audio Codecs", &listAllAudioCodecs, false);
    m_settings.BindInt(kSection, "Width", &width, 320);
    m_settings.BindInt(kSection, "Height", &height, 240);
    m_settings.BindDouble(kSection, "FPS", &fps, 15.0);
    m_settings.BindDouble(kSection, "Delay", &delay, 3.0);
    m_settings.BindBool(kSection, "Use Transitions", &useTransitions, true);
    m_settings.BindDouble(kSection, "Transition Durations", &transitionDuration, 1.5);
    m_settings.BindInt(kSection, "Sound Type", &soundType, 1);
    m_settings.BindInt(kSection, "Sound Mix", &soundMix, 25);
    m_settings.Load();
}

std::vector<std::string> LoadSoundList()
{
    std::vector<std::string> paths;
    if (!App()) return paths;
    for (size_t number = 1;; ++number) {
        const std::string path = App()->GetProfileStdString(kSection, SoundKey(number), "");
        if (path.empty()) break;
        paths.push_back(path);
    }
    return paths;
}

void SaveSoundList(const std::vector<std::string>& paths)
{
    if (!App()) return;
    for (size_t i = 0; i < paths.size(); ++i)
        App()->WriteProfileStdString(kSection, SoundKey(i + 1), paths[i]);
    // Values of an earlier, longer list may remain after this one, but LoadSoundList stops here
    // and does not reach them. An empty path inside the list would end it early in the same way.
    App()->WriteProfileStdString(kSection, SoundKey(paths.size() + 1), "");
}

std::string PackTransitions(const std::vector<DirectShowTransition>& transitions)
{
    std::string packed;
    for (const DirectShowTransition& transition : transitions) {
        if (!transition.enabled) continue;
        std::string id = IdentifierBytes(transition.effect);
        // An identifier that does not parse still fills its 16 bytes, so the records after it stay
        // on 20-byte boundaries.
        if (id.empty()) id.assign(16, '\0');
        packed += id + WipeBytes(transition.wipeNumber);
    }
    return packed;
}

void ApplySavedTransitions(const std::string& saved, std::vector<DirectShowTransition>& list)
{
    for (DirectShowTransition& transition : list) transition.enabled = false;
    if (!saved.empty() && saved.size() % kRecordSize == 0) {
        for (size_t at = 0; at < saved.size(); at += kRecordSize) {
            const std::string record = saved.substr(at, kRecordSize);
            for (DirectShowTransition& transition : list)
                if (IdentifierBytes(transition.effect) + WipeBytes(transition.wipeNumber) ==
                    record) {
                    transition.enabled = true;
                    // One record enables one entry at most, even when the list holds duplicates. A
                    // record that matches nothing is ignored.
                    break;
                }
        }
        return;
    }
    // Reached for an empty value and for a broken one, such as 30 bytes, where 30 % 20 leaves 10.
    for (DirectShowTransition& transition : list)
        transition.enabled =
            IdentifierBytes(transition.effect) == IdentifierBytes(kSmpteWipeEffect) ||
            EqualsIgnoringCase(transition.name, "Fade");
}

std::string LoadSavedTransitions()
{
    std::string bytes;
    if (App()) (void)App()->GetProfileBinary(kSection, kTransitionsKey, bytes);
    return bytes;
}

void SaveTransitions(const std::vector<DirectShowTransition>& transitions)
{
    if (App())
        (void)App()->WriteProfileBinary(kSection, kTransitionsKey, PackTransitions(transitions));
}

int LoadAudioFormatIndex(const std::string& codec)
{
    // The encoder's name is itself the profile key, so an empty name has nothing to look up.
    if (!App() || codec.empty()) return 0;
    return static_cast<int>(App()->GetProfileInt(kSection, codec, 0));
}

void SaveAudioFormatIndex(const std::string& codec, int index)
{
    if (App() && !codec.empty())
        (void)App()->WriteProfileInt(kSection, codec, static_cast<uint32_t>(index));
}

bool IsMpeg1BuildRate(double fps)
{
    // The comparison is exact: 23.976 matches, but 24000.0 / 1001 does not.
    for (double rate : {10.0, 12.0, 12.5, 15.0, 23.976, 24.0, 25.0, 29.97, 30.0})
        if (fps == rate) return true;
    return false;
}

bool IsFrameRateText(const std::string& text)
{
    if (text.empty()) return false;
    // Checks characters only, not the form of the number: "1.2.3" passes too.
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '-' && c != '.') return false;
    return true;
}

int SoundModeFor(bool conversion, int soundType, int soundMix)
{
    // A conversion overrides both the sound type and the mix.
    if (conversion) return 1;
    switch (soundType) {
        case 0:
            return 0;
        case 1:
            return 1;
        case 2:
            // Only sound type 2 looks at the mix: 0 gives mode 2, 100 gives mode 4, and anything
            // between, such as 25, gives mode 3.
            return soundMix == 0 ? 2 : soundMix == 100 ? 4 : 3;
        default:
            return 3;
    }
}

// A mix of 25 gives 0.75. Nothing is clamped, so the result stays within 0 to 1 only for a mix
// from 0 to 100.
double MixLevelFor(int soundMix) { return (100 - soundMix) / 100.0; }

std::string ExtensionFor(int fileType)
{
    switch (fileType) {
        case kMpeg1:
            return ".mpg";
        case kQuickTime:
            return ".mov";
        default:
            return ".avi";
    }
}
