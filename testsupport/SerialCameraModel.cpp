/*
 * Simulates a camera that is driven through numbered registers, so that callers can talk to
 * folders and frames held in memory. Tests build a folder tree and tune the answers. The register
 * methods then move through that tree: one call selects a frame, subfolder or current folder, and
 * later calls read or delete whatever is selected. A request that cannot be met returns false. One
 * mutex guards the tree, selections, settings and log, so a test may set up or inspect the model
 * while another thread talks to it.
 */
#include "testsupport/SerialCameraModel.h"

#include <thread>

namespace testsupport {

namespace {

// Camera registers.
constexpr int kRegFrame = 4;
constexpr int kRegDelete = 7;
constexpr int kRegFrameCount = 10;
constexpr int kRegPictureSize = 12;
constexpr int kRegThumbnailSize = 13;
constexpr int kRegPicture = 14;
constexpr int kRegThumbnail = 15;
constexpr int kRegUsbBlock = 32;
constexpr int kRegFrameCountAlt = 40;
constexpr int kRegSummary = 47;
constexpr int kRegUsbInit = 77;
constexpr int kRegFileName = 79;
// The meaning depends on the operation: SetInt selects a subfolder by number, SetNullInt clears
// that selection, and GetInt counts the subfolders.
constexpr int kRegSubFolder = 83;
constexpr int kRegFolderName = 84;

// Splits at slashes and drops empty parts, so "/a//b/" gives "a" and "b", while "" and "/" give
// nothing and thus lead FindFolder to the root.
std::vector<std::string> Components(const std::string& path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

}  // namespace

SerialCameraModel::SerialCameraModel(bool hasFolders) : m_hasFolders(hasFolders) {}

SerialCameraModel::~SerialCameraModel() = default;

// The caller must hold m_mutex; locking it again here would deadlock, as std::mutex is not
// recursive. With create, each missing part is added on the way down. Children are held by
// unique_ptr, so a growing list does not move the folders that m_current or next point to.
SerialCameraModel::Folder* SerialCameraModel::FindFolder(const std::string& path, bool create)
{
    Folder* folder = &m_root;
    for (const std::string& part : Components(path)) {
        Folder* next = nullptr;
        for (const auto& child : folder->children)
            if (child->name == part) next = child.get();
        if (!next) {
            if (!create) return nullptr;
            folder->children.push_back(std::make_unique<Folder>());
            next = folder->children.back().get();
            next->name = part;
        }
        folder = next;
    }
    return folder;
}

// Casting const away is harmless here because create is false, so the walk changes nothing.
const SerialCameraModel::Folder* SerialCameraModel::FindFolder(const std::string& path) const
{
    return const_cast<SerialCameraModel*>(this)->FindFolder(path, false);
}

void SerialCameraModel::AddFolder(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    FindFolder(path, true);
}

void SerialCameraModel::AddFrame(const std::string& folder, SerialCameraFrame frame)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    FindFolder(folder, true)->frames.push_back(std::move(frame));
}

// Returns a copy, which the caller can read after the lock is released. An unknown folder gives
// the same empty list as one without frames.
std::vector<SerialCameraFrame> SerialCameraModel::Frames(const std::string& folder) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Folder* found = FindFolder(folder);
    return found ? found->frames : std::vector<SerialCameraFrame>();
}

void SerialCameraModel::SetRegister40(bool answers)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_register40 = answers;
}

void SerialCameraModel::SetGetVarDelay(int reg, std::chrono::milliseconds delay)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_getVarDelay[reg] = delay;
}

void SerialCameraModel::ClaimFrames(int32_t count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_claimedFrames = count;
}

std::vector<std::string> SerialCameraModel::Log() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_log;
}

void SerialCameraModel::ClearLog()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_log.clear();
}

// Call with m_mutex held, and drop the pointer before releasing it, since adding or deleting
// frames can move them. Frame numbers start at 1. Numbers past the real frames but within the
// claimed count wrap around: with 3 frames and 10 claimed, number 5 has index 4, and 4 % 3 gives
// the second frame.
SerialCameraFrame* SerialCameraModel::SelectedFrame()
{
    const size_t count = m_current->frames.size();
    if (m_selectedFrame < 1 || count == 0) return nullptr;
    const auto index = static_cast<size_t>(m_selectedFrame) - 1;
    if (index < count) return &m_current->frames[index];
    return m_selectedFrame <= m_claimedFrames ? &m_current->frames[index % count] : nullptr;
}

bool SerialCameraModel::SetInt(int reg, int32_t value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Logged before any check, so refused requests appear in the log too.
    m_log.push_back("setint " + std::to_string(reg) + " " + std::to_string(value));
    switch (reg) {
        case kRegFrame:
            // The test for value < 1 comes first, so that a negative number is never cast to a
            // huge size_t. A refused number leaves the earlier selection in place.
            if (value < 1 || (static_cast<size_t>(value) > m_current->frames.size() &&
                              (value > m_claimedFrames || m_current->frames.empty())))
                return false;
            m_selectedFrame = value;
            return true;
        case kRegSubFolder:
            if (!m_hasFolders || value < 1 ||
                static_cast<size_t>(value) > m_current->children.size())
                return false;
            m_selectedFolder = value;
            return true;
        case kRegUsbInit:
        case kRegUsbBlock:
            return true;
        default:
            return false;
    }
}

bool SerialCameraModel::SetNullInt(int reg)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_log.push_back("setnullint " + std::to_string(reg));
    if (reg != kRegSubFolder || !m_hasFolders) return false;
    m_selectedFolder = 0;
    return true;
}

bool SerialCameraModel::GetInt(int reg, int32_t& value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_log.push_back("getint " + std::to_string(reg));
    const SerialCameraFrame* frame = SelectedFrame();
    switch (reg) {
        case kRegFrameCount:
            // A claim replaces the real count in this answer only: with 5 frames and 2 claimed it
            // reports 2, yet SetInt still accepts frame 4.
            value = m_claimedFrames > 0 ? m_claimedFrames
                                        : static_cast<int32_t>(m_current->frames.size());
            return true;
        case kRegFrameCountAlt:
            value = 0;
            return m_register40;
        case kRegPictureSize:
            if (!frame) return false;
            // A frame's sizeRegister, when set, lets the reported size differ from the bytes
            // GetVar delivers.
            value = frame->sizeRegister ? *frame->sizeRegister
                                        : static_cast<int32_t>(frame->picture.size());
            return true;
        case kRegThumbnailSize:
            if (!frame) return false;
            value = static_cast<int32_t>(frame->thumbnail.size());
            return true;
        case kRegSubFolder:
            if (!m_hasFolders) return false;
            value = static_cast<int32_t>(m_current->children.size());
            return true;
        default:
            return false;
    }
}

bool SerialCameraModel::Action(int reg, const std::vector<uint8_t>& args)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_log.push_back("action " + std::to_string(reg));
    // The argument must be exactly one zero byte.
    if (reg != kRegDelete || args != std::vector<uint8_t>{0} || !SelectedFrame()) return false;
    // The frames after the deleted one move up by one number.
    m_current->frames.erase(m_current->frames.begin() + (m_selectedFrame - 1));
    // The old number would now name the following frame, so a new frame must be selected before
    // the next read or delete.
    m_selectedFrame = 0;
    return true;
}

// Changes the current folder: a single backslash returns to the root, other text must exactly
// match the name of a direct child. Deeper folders are therefore reached one call at a time, and a
// failed call changes nothing.
bool SerialCameraModel::SetVar(int reg, const std::vector<uint8_t>& value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::string text(value.begin(), value.end());
    m_log.push_back("setvar " + std::to_string(reg) + " " + text);
    if (reg != kRegFolderName || !m_hasFolders) return false;
    if (text == "\\") {
        m_current = &m_root;
    } else {
        Folder* next = nullptr;
        for (const auto& child : m_current->children)
            if (child->name == text) next = child.get();
        if (!next) return false;
        m_current = next;
    }
    // Both numbers counted within the folder just left.
    m_selectedFolder = 0;
    m_selectedFrame = 0;
    return true;
}

bool SerialCameraModel::GetVar(int reg, std::vector<uint8_t>& value)
{
    std::chrono::milliseconds delay{0};
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_log.push_back("getvar " + std::to_string(reg));
        if (const auto found = m_getVarDelay.find(reg); found != m_getVarDelay.end())
            delay = found->second;
    }
    // Sleeps without the lock, so other threads can use the model meanwhile. The request is
    // already logged by then, and the selected frame is looked up only afterwards, as it may have
    // changed during the wait.
    if (delay.count() > 0) std::this_thread::sleep_for(delay);

    std::lock_guard<std::mutex> lock(m_mutex);
    const SerialCameraFrame* frame = SelectedFrame();
    switch (reg) {
        case kRegPicture:
            if (!frame) return false;
            value = frame->picture;
            return true;
        case kRegThumbnail:
            if (!frame) return false;
            value = frame->thumbnail;
            return true;
        case kRegSummary: {
            if (!frame || !frame->summaryReadable) return false;
            value.assign(32, 0);
            const uint32_t size = frame->summarySize ? *frame->summarySize
                                                     : static_cast<uint32_t>(frame->picture.size());
            // Low byte first, in three bytes: 70000 (0x011170) is stored as 0x70, 0x11, 0x01. The
            // time below uses the same order in four bytes from offset 20, and the remaining bytes
            // stay zero.
            for (int i = 0; i < 3; ++i) value[i] = static_cast<uint8_t>(size >> (8 * i));
            const auto time = static_cast<uint32_t>(frame->shotTime);
            for (int i = 0; i < 4; ++i) value[20 + i] = static_cast<uint8_t>(time >> (8 * i));
            return true;
        }
        case kRegFileName:
            if (!frame || !frame->nameReadable) return false;
            value.assign(frame->name.begin(), frame->name.end());
            value.push_back(0);
            return true;
        case kRegFolderName: {
            if (!m_hasFolders || m_selectedFolder < 1 ||
                static_cast<size_t>(m_selectedFolder) > m_current->children.size())
                return false;
            const std::string& name = m_current->children[m_selectedFolder - 1]->name;
            value.assign(name.begin(), name.end());
            value.push_back(0);
            return true;
        }
        default:
            return false;
    }
}

}  // namespace testsupport
