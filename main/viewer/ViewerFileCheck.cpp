/*
 * Looks at a path with stat before opening it, so that only a regular file is ever opened, and
 * then only to learn whether reading is allowed.
 */
#include "main/viewer/ViewerFileCheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

bool NamesRegularFile(const std::string& path)
{
    struct stat status
    {
    };
    return !path.empty() && ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

ViewerFileCheck CheckViewerFile(const std::string& path)
{
    ViewerFileCheck check;
    struct stat status
    {
    };
    if (path.empty() || ::stat(path.c_str(), &status) != 0) {
        // An empty path never reaches stat, so errno would hold some earlier call's value; ENOENT
        // stands in.
        check.error = path.empty() ? ENOENT : errno;
        return check;
    }
    check.regular = S_ISREG(status.st_mode);
    if (!check.regular) return check;
    // Without waiting all the same: the name may have been given to a FIFO since.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        check.error = errno;
        return check;
    }
    ::close(fd);
    return check;
}
