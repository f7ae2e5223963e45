// Contact sheets as picture files: pages drawn on white pictures, written one file per page
// under a naming pattern, with their EXIF, and the small page picture the dialog previews.
//
// Threads: the sinks run inside RenderPages on a worker; nothing here touches a widget.
#pragma once

#include <QImage>
#include <QPainter>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "main/printing/ContactSheet.h"

// File formats of the written pages, in the order of the dialog's list.
enum ContactSheetFormat : int
{
    kSheetBmp = 0,
    kSheetJpeg = 1,
    kSheetPng = 2,
    kSheetTiff = 3,
};

// Where the pages of a run go.
struct ContactSheetOutput
{
    std::string folder;
    // A run of "#" becomes the page number padded with zeros to its length; without "#" the
    // number is appended.
    std::string naming = "_index###";
    int format = kSheetJpeg;
    int jpegQuality = 85;
};

// The file of page `page` (from 1): folder, name and the format's extension.
std::string ContactSheetFileName(const ContactSheetOutput& output, int page);
// Whether the file is a contact sheet this program wrote: every page carries a mark (the text
// of its EXIF ImageDescription beside the program in Software for JPEG and TIFF, a
// "Description" text chunk for PNG, the header's reserved words for BMP). A picture that only
// has a sheet's name is none, and neither is a symbolic link (the program never writes one),
// whatever it points to.
bool IsContactSheetFile(const std::string& path);

// A file as it lies on disk (the entry itself, a symbolic link not followed), so that the file
// the user agreed to replace is told from another one that has taken its name since.
struct SheetFileIdentity
{
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const SheetFileIdentity&) const = default;
};
// The identity of whatever is at path (a link included); none when nothing is there.
std::optional<SheetFileIdentity> SheetFileIdentityOf(const std::string& path);
// The page files of an earlier run under the same output: of pages 1, 2... for as long as a
// file of that name exists, those that are contact sheets (IsContactSheetFile).
std::vector<std::string> FindPreviousSheets(const ContactSheetOutput& output);
// The job's paths without the given earlier outputs (told apart by the file, not its name).
std::vector<std::string> WithoutPreviousSheets(const std::vector<std::string>& paths,
                                               const std::vector<std::string>& previous);
// The pages 1 to pages whose file exists (or is a symbolic link) and is no contact sheet:
// writing the sheets would replace a file this program did not write.
std::vector<std::string> FindForeignPageFiles(const ContactSheetOutput& output, int pages);
// Why a page is not written over such a file, after its path.
std::string ForeignPageReason();

// A sink that draws each page on a white picture of the page's size. Derived sinks decide what
// happens to a finished page.
class CContactSheetPictureSink : public IContactSheetPageSink
{
public:
    QPainter* BeginPage(int width, int height, int page) override;
    bool EndPage(QPainter& painter, int page, bool abort) override;

protected:
    // A finished page (never an aborted one); its result is EndPage's.
    virtual bool PageDone(QImage& page, int number) = 0;

private:
    QImage m_page;
    std::unique_ptr<QPainter> m_painter;
};

// Writes every page to its file. FileRead and ContinuePage ask `progress`, which gets each path
// read or placed and answers false to cancel. A page that cannot be written (or its EXIF), or
// whose file exists and is no contact sheet (unless the user agreed to replace that very file:
// Replaceable), stops the run after it, with the reason in Error(). Files that could not be read
// are listed in LeftOut().
class CContactSheetFileWriter : public CContactSheetPictureSink
{
public:
    using Progress = std::function<bool(const std::string& path)>;

    CContactSheetFileWriter(ContactSheetOutput output, Progress progress);

    // Files of the user's that the user agreed to have replaced by pages; each only while it
    // is still the same file.
    void SetReplaceable(std::vector<SheetFileIdentity> files) { m_replaceable = std::move(files); }

    // A page too large to be drawn in memory ends the run with its error.
    QPainter* BeginPage(int width, int height, int page) override;
    bool FileRead(const std::string& path) override;
    bool ContinuePage(const std::string& path) override;
    void LeftOut(const std::string& path) override;
    // Empty while every page was written; else what failed and why.
    const std::string& Error() const { return m_error; }
    const std::vector<std::string>& Written() const { return m_written; }
    // The files that could not be read, each once, in the order met.
    const std::vector<std::string>& LeftOutFiles() const { return m_leftOut; }

protected:
    bool PageDone(QImage& page, int number) override;

private:
    ContactSheetOutput m_output;
    Progress m_progress;
    std::string m_error;
    std::vector<std::string> m_written;
    std::vector<std::string> m_leftOut;
    std::vector<SheetFileIdentity> m_replaceable;
};

// Writes one page picture to the file in the output's format, with the mark IsContactSheetFile
// looks for; for JPEG and TIFF its EXIF also names the program, the pixel size and carries a
// thumbnail of the page. Empty on success, else the reason.
std::string WriteContactSheetPage(const QImage& page, const std::string& path,
                                  const ContactSheetOutput& output);

// Keeps the one page it is given (a preview) and stops the rendering after it. Cells are
// answered by `cells` when set (a thumbnail cache), else by the default thumbnails.
class CContactSheetPreviewSink : public CContactSheetPictureSink
{
public:
    using CellSource = std::function<std::unique_ptr<CqvImage>(const std::string& path)>;

    explicit CContactSheetPreviewSink(CellSource cells = {}, std::function<bool()> cancelled = {});
    std::unique_ptr<CqvImage> LoadCellImage(const std::string& path) override;
    bool FileRead(const std::string& path) override;
    bool ContinuePage(const std::string& path) override;
    void PagesCounted(int total) override { m_pages = total; }
    QImage TakePage() { return std::move(m_kept); }
    // The pages the readable files make, once the rendering has counted them (else -1).
    int Pages() const { return m_pages; }

protected:
    bool PageDone(QImage& page, int number) override;

private:
    CellSource m_cells;
    std::function<bool()> m_cancelled;
    QImage m_kept;
    int m_pages = -1;
};
