// The one transfer engine of the program. So far it keeps the two camera settings that
// start-up and the main window read; the engine's download work comes with the download
// subsystem.
#pragma once

#include "framework/QvSerializer.h"
#include "main/core/OptionsWatcher.h"

#include <string>

// Camera kinds of "Camera"/"Type".
enum CameraType : int { CameraMassStorage = 0, CameraWia = 1, CameraSerialUsb = 2,
                        CameraSerialPort = 3, CameraCanonSdk = 4 };

class CFileTransferer : public COptionsWatcher
{
public:
    CFileTransferer();

    // Reloads the settings (called at start-up and before a download without a source).
    void ApplySettings();
    int GetCameraType() const { return m_cameraType; }
    const std::string& GetMemoryCardDirectory() const { return m_memoryCardDirectory; }
    // The download source: a folder or volume, or "sti:" for a device event.
    void SetSource(const std::string& source) { m_source = source; }
    const std::string& GetSource() const { return m_source; }

    void OnOptionsChanged() override;
    void OnSaveOptions() override;

private:
    CqvSerializer m_settings;
    int32_t m_cameraType = CameraMassStorage;
    std::string m_memoryCardDirectory;
    std::string m_source;
};

CFileTransferer& GetFileTransferer();
