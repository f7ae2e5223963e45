// Qt's image readers on a file named by its bytes. Qt names files in UTF-16, so a name that is
// not UTF-8 (Latin-1 from an old card or archive) would not open through a QString; here the
// file is opened first and the reader reads the open file.
#pragma once

#include <QFile>
#include <QImageReader>
#include <string>

class CFileImageReader
{
public:
    // The format is told by the contents, which is also how Qt reads a file whose extension
    // does not fit. A file that cannot be opened leaves a reader that reads nothing.
    explicit CFileImageReader(const std::string& path);
    CFileImageReader(const CFileImageReader&) = delete;
    CFileImageReader& operator=(const CFileImageReader&) = delete;

    QImageReader& Reader() { return m_reader; }

private:
    QFile m_file;
    QImageReader m_reader;
};
