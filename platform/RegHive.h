// One root's hive file as the process sees it: the cached key tree, reloaded when another
// process replaced the file, and the locked read-modify-write that every change goes through.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/RegFile.h"
#include "platform/Registry.h"

namespace platform {

class RegHive
{
public:
    // folder: where the hive file lies; machine hives are readable by every user.
    RegHive(RegRoot root, std::string folder, bool machine);

    RegRoot Root() const { return m_root; }
    const std::string& File() const { return m_file; }

    // Runs fn on the current tree, reloaded first when the file changed on disk.
    void Read(const std::function<void(const RegNode&)>& fn);

    enum class Edit
    {
        Failed,
        Unchanged,
        Changed
    };
    // Runs fn under the exclusive file lock on the tree as the file holds it now, and writes
    // the file once when fn changed the tree. False when fn fails, when the process may not
    // write the hive, or when the file cannot be written.
    [[nodiscard]] bool Write(const std::function<Edit(RegNode&)>& fn);

    // Whether this process may change the hive (folder rights, no damaged file in the way).
    bool CanWrite();

private:
    struct FileStamp
    {
        bool exists = false;
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = 0;
        timespec mtime{};
        timespec ctime{};
        bool operator==(const FileStamp& other) const;
    };
    enum class Load
    {
        Ok,
        Deferred,
        Failed
    };
    enum class Damage
    {
        Defer,
        MoveAside,
        Keep
    };

    static FileStamp Stamp(const struct stat& st);
    FileStamp StatFile() const;
    void RefreshLocked();
    [[nodiscard]] Load LoadLocked(Damage damage);
    bool RightsToWrite() const;
    bool EnsureFolder() const;
    int OpenLockForWrite() const;
    void RemoveStaleTemporariesLocked() const;
    [[nodiscard]] bool WriteFileLocked();
    // Write's work under the locks; failure receives the path and the reason of a file that
    // could not be written (nothing when fn itself failed).
    [[nodiscard]] bool WriteUnderLock(const std::function<Edit(RegNode&)>& fn,
                                      std::pair<std::string, std::string>& failure);
    std::string SetAside(std::string* failure) const;

    const RegRoot m_root;
    const std::string m_folder;
    const std::string m_file;
    const std::string m_lockFile;
    const bool m_machine;

    std::mutex m_mutex;
    std::unique_ptr<RegNode> m_tree;
    bool m_loaded = false;
    FileStamp m_stamp;
    // A damaged file that could not be moved aside: kept as it is, and never written over.
    bool m_blocked = false;
    FileStamp m_damagedStamp;
    // The last wait for the lock ran out (its holder is stopped or hung): later waits are short.
    bool m_lockHolderSilent = false;
};

// Records a damaged hive for TakeRegHiveProblems and warns about it.
void ReportRegHiveProblem(RegHiveProblem problem);

}  // namespace platform
