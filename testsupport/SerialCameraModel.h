// What a simulated serial camera holds: a folder tree (or one list of frames on a model without
// folders) with frames made of real JPEG bytes, a thumbnail, a summary and a name each, and the
// camera registers that select, describe, fetch and delete them. Tests put it behind the
// simulated camera's line and look at it afterwards.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "testsupport/SerialCameraSim.h"

namespace testsupport {

struct SerialCameraFrame
{
    std::string name;                // register 79 (sent with a closing NUL)
    std::vector<uint8_t> picture;    // register 14
    std::vector<uint8_t> thumbnail;  // register 15
    int32_t shotTime = 0;            // seconds since 1970, summary bytes 20 to 23
    // What register 12 says instead of the picture's size (some models give it negative).
    std::optional<int32_t> sizeRegister;
    // What the summary's size field (bytes 0 to 2) says instead of the picture's size.
    std::optional<uint32_t> summarySize;
    bool summaryReadable = true;  // false: register 47 is refused for this frame
    bool nameReadable = true;     // false: register 79 is refused for this frame
};

class SerialCameraModel : public ISerialCameraRegisters
{
public:
    // A camera with folders has a root "/" with sub-folders; one without refuses every folder
    // register and keeps its frames in the root.
    explicit SerialCameraModel(bool hasFolders = true);
    ~SerialCameraModel() override;

    // Makes the folder (with its parents): "/DCIM/100ABCDE". A component is the name the
    // camera gives, whatever bytes it holds.
    void AddFolder(const std::string& path);
    // Adds a frame at the end of the folder ("/" is the root), which is made when missing.
    void AddFrame(const std::string& folder, SerialCameraFrame frame);
    // The frames of a folder as they are now (after deletions).
    std::vector<SerialCameraFrame> Frames(const std::string& folder) const;
    // Whether register 40 answers (with 0); models without it refuse it.
    void SetRegister40(bool answers);
    // Each answer to a getvar of reg waits this long first (a slow camera).
    void SetGetVarDelay(int reg, std::chrono::milliseconds delay);
    // Register 10 claims this many frames in every folder (0: as many as there are), and each
    // number up to it selects a frame, the real ones over again: a listing that goes on for
    // ever.
    void ClaimFrames(int32_t count);
    // Every register command the camera received, as "setint 4 1", "getvar 47", ...
    std::vector<std::string> Log() const;
    void ClearLog();

    bool SetInt(int reg, int32_t value) override;
    bool SetNullInt(int reg) override;
    bool GetInt(int reg, int32_t& value) override;
    bool Action(int reg, const std::vector<uint8_t>& args) override;
    bool SetVar(int reg, const std::vector<uint8_t>& value) override;
    bool GetVar(int reg, std::vector<uint8_t>& value) override;

private:
    struct Folder
    {
        std::string name;
        std::vector<std::unique_ptr<Folder>> children;
        std::vector<SerialCameraFrame> frames;
    };

    Folder* FindFolder(const std::string& path, bool create);
    const Folder* FindFolder(const std::string& path) const;
    SerialCameraFrame* SelectedFrame();

    mutable std::mutex m_mutex;
    const bool m_hasFolders;
    bool m_register40 = true;
    int32_t m_claimedFrames = 0;
    std::map<int, std::chrono::milliseconds> m_getVarDelay;
    Folder m_root;
    Folder* m_current = &m_root;
    int32_t m_selectedFolder = 0;  // from 1; 0 none
    int32_t m_selectedFrame = 0;   // from 1; 0 none
    std::vector<std::string> m_log;
};

}  // namespace testsupport
