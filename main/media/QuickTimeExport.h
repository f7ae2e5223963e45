// Export of a movie (in practice the temporary AVI a build renders) into a QuickTime-format
// movie whose video is recompressed with the user's video compression settings and whose sound
// is converted with the user's sound settings. It also keeps those two settings as binary
// values of the settings tree; the dialogs that edit them live with the windows
// (main/media/ui/QuickTimeSettingsDlg.h).
//
// Threads: Export runs on a worker; the settings are read and written on the UI thread.
#pragma once

#include <string>

#include "main/media/MovieEncodeModule.h"

class CQuickTimeCompress
{
public:
    // Ready when the encoder module can be loaded.
    CQuickTimeCompress();
    ~CQuickTimeCompress();
    CQuickTimeCompress(const CQuickTimeCompress&) = delete;
    CQuickTimeCompress& operator=(const CQuickTimeCompress&) = delete;

    // Names the section and the two values the settings are kept under, then loads them.
    void SetSettingsKeys(const std::string& section, const std::string& videoKey,
                         const std::string& soundKey);
    // Both only when all three names are set. A missing or empty value leaves the current
    // settings as they are. SaveSettings is false when a value could not be written (true when
    // there is nothing to write).
    void LoadSettings();
    [[nodiscard]] bool SaveSettings() const;

    movieencode::MovSettings& Settings() { return m_settings; }
    const movieencode::MovSettings& Settings() const { return m_settings; }

    void SetProgressFunction(movieencode::ProgressFunction progress, void* user);
    // Writes output from source; false (and no output left) when a step fails, the progress
    // function said stop, or the compressors are closed. The first pass reports the video's
    // percentage, a second one the sound's.
    bool Export(const std::string& source, const std::string& output);
    // Why the last Export failed.
    const std::string& LastError() const { return m_lastError; }

    // After this, Export fails.
    void CloseCompressors() { m_ready = false; }
    bool IsReady() const { return m_ready; }

    // The stored forms of the two settings: "name=value" lines.
    static std::string VideoBlob(const movieencode::MovSettings& settings);
    static std::string SoundBlob(const movieencode::MovSettings& settings);
    // Reads what a blob holds into settings; unknown names and bad values are skipped.
    static void ApplyBlob(const std::string& blob, movieencode::MovSettings& settings);

private:
    bool m_ready = false;
    movieencode::MovSettings m_settings;
    movieencode::ProgressFunction m_progress = nullptr;
    void* m_user = nullptr;
    std::string m_section, m_videoKey, m_soundKey;
    std::string m_lastError;
};
