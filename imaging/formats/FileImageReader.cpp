#include "imaging/formats/FileImageReader.h"

#include <fcntl.h>
#include <unistd.h>

CFileImageReader::CFileImageReader(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    if (!m_file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        close(fd);
        return;
    }
    m_reader.setDevice(&m_file);
}
