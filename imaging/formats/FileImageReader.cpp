#include "imaging/formats/FileImageReader.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/FileContents.h"

CFileImageReader::CFileImageReader(const std::string& path)
{
    // A FIFO at the name is refused rather than waited on.
    const int fd = platform::OpenRegularFileDescriptor(path, O_RDONLY);
    if (fd < 0) return;
    if (!m_file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        close(fd);
        return;
    }
    m_reader.setDevice(&m_file);
}
