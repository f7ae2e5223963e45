// A folder that takes no file for the length of a test, the administrator included, for tests
// of what the program tells when it cannot write.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace testsupport {

// A folder nobody may write into, the administrator included: marked immutable where the file
// system allows it (root ignores permission bits), else with its write bits taken away. False
// when neither holds.
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const std::string& path) : m_path(path)
    {
        std::filesystem::create_directories(path);
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            const int immutable = flags | FS_IMMUTABLE_FL;
            m_immutable = ::ioctl(fd, FS_IOC_SETFLAGS, &immutable) == 0;
        }
        if (fd >= 0) ::close(fd);
        if (!m_immutable) ::chmod(path.c_str(), 0555);
    }
    ~ReadOnlyFolder()
    {
        const int fd = ::open(m_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int flags = 0;
        if (fd >= 0 && m_immutable && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        if (fd >= 0) ::close(fd);
        ::chmod(m_path.c_str(), 0755);
    }
    // Whether a file can really not be made in it.
    bool Holds() const
    {
        const std::string probe = m_path + "/probe";
        const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) return true;
        ::close(fd);
        ::unlink(probe.c_str());
        return false;
    }

private:
    std::string m_path;
    bool m_immutable = false;
};

}  // namespace testsupport
