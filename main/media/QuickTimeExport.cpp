/*
 * Keeps the settings of a movie export, stores them in the application's profile and runs the
 * export through the encoder module. The profile holds two texts of name=value lines, one for the
 * picture and one for the sound. SetSettingsKeys names both entries and loads them at once;
 * SaveSettings writes them back. Export passes on the current settings and progress function, so
 * both must be set before it.
 */
#include "main/media/QuickTimeExport.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "framework/QvApp.h"

namespace {

template <size_t N>
void SetName(char (&target)[N], const std::string& value)
{
    // N comes from the array itself, so a long name is cut to N - 1 characters and still ends in a
    // null.
    std::snprintf(target, N, "%s", value.c_str());
}

// The whole text must be a number: "30x" is refused because parsing stops at the x. Overflow is
// clamped by strtol to a value outside the range and refused too; value then stays as it was.
bool ToInt(const std::string& text, int& value)
{
    char* end = nullptr;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || parsed < 0 || parsed > 1000000000) return false;
    value = static_cast<int>(parsed);
    return true;
}

bool ToDouble(const std::string& text, double& value)
{
    char* end = nullptr;
    const double parsed = std::strtod(text.c_str(), &end);
    // Written as a negated range so that "nan", which strtod accepts, fails as well.
    if (text.empty() || *end != '\0' || !(parsed >= 0 && parsed <= 1000)) return false;
    value = parsed;
    return true;
}

}  // namespace

CQuickTimeCompress::CQuickTimeCompress() : m_ready(movieencode::LoadModule() != nullptr) {}

CQuickTimeCompress::~CQuickTimeCompress() { CloseCompressors(); }

void CQuickTimeCompress::SetSettingsKeys(const std::string& section, const std::string& videoKey,
                                         const std::string& soundKey)
{
    m_section = section;
    m_videoKey = videoKey;
    m_soundKey = soundKey;
    LoadSettings();
}

void CQuickTimeCompress::LoadSettings()
{
    CqvApp* app = CqvApp::Current();
    if (!app || m_section.empty() || m_videoKey.empty() || m_soundKey.empty()) return;
    for (const std::string* key : {&m_videoKey, &m_soundKey}) {
        std::string bytes;
        if (app->GetProfileBinary(m_section, *key, bytes) && !bytes.empty())
            ApplyBlob(bytes, m_settings);
    }
}

bool CQuickTimeCompress::SaveSettings() const
{
    CqvApp* app = CqvApp::Current();
    // Having nowhere to save counts as success.
    if (!app || m_section.empty() || m_videoKey.empty() || m_soundKey.empty()) return true;
    // Both writes finish before the results are combined, so a failed video entry does not skip
    // the sound entry.
    const bool video = app->WriteProfileBinary(m_section, m_videoKey, VideoBlob(m_settings));
    const bool sound = app->WriteProfileBinary(m_section, m_soundKey, SoundBlob(m_settings));
    return video && sound;
}

void CQuickTimeCompress::SetProgressFunction(movieencode::ProgressFunction progress, void* user)
{
    m_progress = progress;
    m_user = user;
}

bool CQuickTimeCompress::Export(const std::string& source, const std::string& output)
{
    m_lastError.clear();
    const movieencode::Api* api = m_ready ? movieencode::LoadModule() : nullptr;
    if (!api) {
        m_lastError = "the movie encoder is not available";
        return false;
    }
    // Zeroed so that m_lastError gets a valid, empty text if the module fails without writing a
    // reason.
    char error[256] = {};
    const bool ok = api->exportMov(source.c_str(), output.c_str(), &m_settings, m_progress, m_user,
                                   error, sizeof(error));
    if (!ok) m_lastError = error;
    return ok;
}

std::string CQuickTimeCompress::VideoBlob(const movieencode::MovSettings& settings)
{
    std::ostringstream out;
    // ApplyBlob looks for these same names; a name changed only here would no longer load.
    out << "codec=" << settings.videoCodec << "\nquality=" << settings.quality
        << "\nrate=" << settings.frameRate << "\nkeyframes=" << settings.keyFrameRate
        << "\ndatarate=" << settings.dataRate << "\n";
    return out.str();
}

std::string CQuickTimeCompress::SoundBlob(const movieencode::MovSettings& settings)
{
    std::ostringstream out;
    out << "soundcodec=" << settings.audioCodec << "\nsamplerate=" << settings.sampleRate
        << "\nchannels=" << settings.channels << "\nbitrate=" << settings.audioBitRate << "\n";
    return out.str();
}

void CQuickTimeCompress::ApplyBlob(const std::string& blob, movieencode::MovSettings& settings)
{
    std::istringstream in(blob);
    std::string line;
    while (std::getline(in, line)) {
        // Split at the first '=', so a value may contain more of them.
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string name = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        int number = 0;
        double rate = 0;
        // The checks are part of the conditions, so an unknown name or a bad value matches no
        // branch and the setting keeps its value. "quality=150" parses but fails the limit of 100.
        if (name == "codec" && !value.empty())
            SetName(settings.videoCodec, value);
        else if (name == "soundcodec" && !value.empty())
            SetName(settings.audioCodec, value);
        else if (name == "quality" && ToInt(value, number) && number <= 100)
            settings.quality = number;
        else if (name == "rate" && ToDouble(value, rate))
            settings.frameRate = rate;
        else if (name == "keyframes" && ToInt(value, number))
            settings.keyFrameRate = number;
        else if (name == "datarate" && ToInt(value, number))
            settings.dataRate = number;
        else if (name == "samplerate" && ToInt(value, number))
            settings.sampleRate = number;
        else if (name == "channels" && ToInt(value, number) && number <= 2)
            settings.channels = number;
        else if (name == "bitrate" && ToInt(value, number))
            settings.audioBitRate = number;
    }
}
