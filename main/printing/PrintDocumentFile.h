// A print document written to a file through platform::AtomicFile, as the device a PDF writer
// draws into. Qt's PDF engine does not look at what its device answers, and a QFile forgets a
// write error once it is closed, so a document cut short by a full disk or a file-size limit
// would otherwise take the file's name. Here every write error is kept, and Commit gives the
// file its name only when every byte reached the temporary file, the document ends with its
// trailer and the bytes are on the disk; otherwise the temporary file goes and a file already
// at the name stays as it was.
//
// Threads: one at a time (the print job's worker writes and commits it).
#pragma once

#include <QIODevice>
#include <string>

#include "platform/AtomicFile.h"

class CPrintDocumentFile : public QIODevice
{
public:
    // A new output: a link at path gives way to the document (platform::Links::Replace).
    explicit CPrintDocumentFile(std::string path);
    ~CPrintDocumentFile() override;

    // Makes the temporary file beside the path and opens the device for writing; false with
    // Error() set when it cannot be made.
    [[nodiscard]] bool Create();
    // Whether a write has failed: a writer may stop early, the document being lost anyway.
    bool Failed() const { return m_error != 0; }
    // Checks that the document is whole, then syncs and renames it over the path. False, the
    // temporary file removed and the path as it was, when a write failed before or any step
    // fails now; Error() says why. The device is closed afterwards either way.
    [[nodiscard]] bool Commit();
    // Gives up: the temporary file is removed and the path stays as it was.
    void Discard();

    // The system's reason for the first failure (an errno value), 0 when none.
    int Error() const { return m_error; }
    // The same in words ("No space left on device").
    std::string ErrorText() const;
    // The file that is replaced (the path given).
    const std::string& Path() const { return m_path; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    // Whether the temporary file holds exactly the bytes written and ends with a PDF trailer.
    bool IsWhole();

    std::string m_path;
    platform::AtomicFile m_file;
    qint64 m_written = 0;
    int m_error = 0;
};
