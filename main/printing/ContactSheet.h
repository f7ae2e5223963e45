// The layout engine behind every page that shows several pictures: contact sheets written as
// picture files and the print wizard's multi-picture and contact-sheet pages. It keeps the text
// settings of such a page (font, header, footer, captions), lays a list of pictures out in a
// grid of cells over as many pages as needed and draws pictures, captions, header and footer
// with a QPainter. Where a page comes from and where it goes is up to a page sink.
//
// Threads: RenderPages may run on a worker; it touches no widget and asks the sink for pages.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QStringList>
#include <QRect>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/image/QvImage.h"

class CqvSerializer;
class QPainter;

// A path that stands for a placeholder cell in previews: drawn as an outlined white cell,
// nothing is opened.
inline constexpr char kContactSheetPlaceholder[] =
    "This is a dummy image for creating preview of contact sheets";

// What a cell's caption shows.
enum ContactCaptionType : int
{
    kCaptionNone = 0,
    kCaptionFileName = 1,
    kCaptionNameAndSize = 2,
    kCaptionNameAndDimensions = 3,
    kCaptionChosenFields = 4,
};

// The items a caption of chosen fields may hold, in the order they are written.
enum ContactCaptionField : int
{
    kFieldFileName,
    kFieldFileSize,
    kFieldDimensions,
    kFieldDate,
    kFieldComment,
    kFieldFocalLength,
    kFieldExposureTime,
    kFieldExposureBias,
    kFieldAperture,
    kFieldWhiteBalance,
    kFieldFlash,
    kFieldIso,
    kCaptionFieldCount
};

// The label text id of each caption field, in field order.
extern const std::array<uint32_t, kCaptionFieldCount> kCaptionFieldLabels;

// One rendering: the pictures, the page and the grid. Left, top, cell size and gaps are all
// given, or one of them at -1 makes the whole geometry automatic.
struct ContactSheetJob
{
    // Only for measuring the font when set (its device's resolution is not used: see dpi);
    // the pages themselves are drawn with the painters the sink hands out.
    QPainter* painter = nullptr;
    std::vector<std::string> paths;
    // Source of the %{path} and %{dir} tokens.
    std::string folder;
    // Page size in device pixels.
    int pageWidth = 0;
    int pageHeight = 0;
    // Where the grid starts; with the cells and gaps below given (not -1) the grid is fixed,
    // and left and top may be negative: labels that start inside a printer's unprintable
    // margin are placed from the printable corner. -1 everywhere: an automatic grid.
    int left = -1;
    int top = -1;
    int columns = 1;
    int rows = 1;
    int cellWidth = -1;
    int cellHeight = -1;
    int hGap = -1;
    int vGap = -1;
    // False: along a row, then the next row; true: down a column, then the next column.
    bool downColumns = false;
    // The page to draw, from 1; -1 draws every page.
    int page = -1;
    // The font is scaled by multiplier / divisor (a preview at a tenth passes divisor 10).
    float fontDivisor = 1.0f;
    float fontMultiplier = 1.0f;
    // Vertical resolution of the device in dots per inch, for the font's point size: 96 for
    // pictures, the printer's resolution for paper.
    int dpi = 96;
};

// Where the pages go. RenderPages calls FileRead after each file's header, PagesCounted once
// the files are read, then BeginPage, ContinuePage after each picture placed, and EndPage once
// for every page it began.
class IContactSheetPageSink
{
public:
    virtual ~IContactSheetPageSink() = default;

    // The picture for a cell when only one page is drawn (previews); may answer from a cache.
    // The default is the file's thumbnail at 256 pixels; null lets the renderer decode the file.
    [[nodiscard]] virtual std::unique_ptr<CqvImage> LoadCellImage(const std::string& path);
    // Opens page `page` (from 1) of width x height device pixels and gives the painter to draw
    // it with, owned by the sink and valid until EndPage. Null stops the rendering (as EndPage
    // returning false would).
    virtual QPainter* BeginPage(int width, int height, int page) = 0;
    // After each picture; false stops the rendering as cancelled.
    virtual bool ContinuePage(const std::string& path) = 0;
    // Finishes the page; abort is set when the rendering was cancelled. False ends the
    // rendering after this page without counting as cancelled.
    virtual bool EndPage(QPainter& painter, int page, bool abort) = 0;
    // After each file of the job has been looked at, before any page: reading the headers of
    // many files takes a while, and a progress shown from the first file on moves meanwhile.
    // False stops the rendering as cancelled.
    virtual bool FileRead(const std::string& /*path*/) { return true; }
    // Before the first page: how many pages the readable files make.
    virtual void PagesCounted(int /*total*/) {}
    // A file that could not be read: one whose header is unreadable takes no cell (it is
    // reported before the pages are counted); one that fails to decode leaves its cell empty.
    virtual void LeftOut(const std::string& /*path*/) {}
};

// The grid of one rendering, in device pixels.
struct ContactSheetGeometry
{
    int marginX = 0;
    int marginY = 0;
    int usableWidth = 0;
    int usableHeight = 0;
    int gridLeft = 0;
    int gridTop = 0;
    int cellWidth = 0;
    int cellHeight = 0;
    int hGap = 0;
    int vGap = 0;

    // Top left corner of the cell in column c and row r (from 0).
    QPoint CellOrigin(int column, int row) const
    {
        return {gridLeft + column * (cellWidth + hGap), gridTop + row * (cellHeight + vGap)};
    }
};

class CContactSheetOptions
{
public:
    // Which header or footer text ExpandHeaderFooter takes.
    enum Slot : int
    {
        kHeaderLeft,
        kHeaderCenter,
        kHeaderRight,
        kFooterLeft,
        kFooterCenter,
        kFooterRight,
    };

    std::string fontName = "Verdana";
    double fontSize = 11.0;
    bool bold = false;
    bool italic = false;
    std::string headerLeft;
    std::string headerCenter = "%{dir}";
    std::string headerRight;
    int captionType = kCaptionFileName;
    std::array<bool, kCaptionFieldCount> captionFields{true, true, true, true, true, true,
                                                       true, true, true, true, true, true};
    std::string footerLeft;
    std::string footerCenter = "%{page}/%{total}";
    std::string footerRight;
    // Put between the items of a caption; the text between two separators is one line.
    std::string captionSeparator = "\r\n";
    // How a picture sits in its cell (DrawImageMode), whether it is turned to the cell's
    // orientation, and whether a dashed frame is drawn around it. Not stored.
    int fittingMode = 1;
    bool turnToCell = false;
    bool frame = false;

    // Binds the stored members under `section` ("Contact Sheet" for files, "Print" for the
    // print wizard).
    void BindSettings(CqvSerializer& settings, const std::string& section);
    // Copies every member; option editors work on a copy and copy back on OK.
    void CopyFrom(const CContactSheetOptions& other) { *this = other; }

    bool HasHeader() const;
    bool HasFooter() const;
    bool NeedsText() const { return HasHeader() || HasFooter() || captionType != kCaptionNone; }
    int CaptionLineCount() const;
    static int PageCount(int pathCount, int rows, int columns);

    // The font of the job (into font) and its line height in device pixels.
    int MeasureLineHeight(const ContactSheetJob& job, QFont& font) const;
    // The header or footer text with its tokens replaced.
    std::string ExpandHeaderFooter(Slot slot, const std::string& folder, int page, int total) const;
    // The caption of one file, its items joined by the separator.
    std::string BuildCaption(const std::string& path) const;
    // The lines a caption is drawn in: cut at each separator, each elided to the width.
    QStringList CaptionLines(const std::string& caption, const QFontMetrics& metrics,
                             int width) const;
    // The grid of the job for the given line height (0 without text).
    ContactSheetGeometry ComputeGeometry(const ContactSheetJob& job, int lineHeight) const;

    // Draws the job's pages into the sink. True when it ran to its end or a page end stopped
    // it; false when ContinuePage cancelled it.
    bool RenderPages(const ContactSheetJob& job, IContactSheetPageSink& sink) const;

    bool operator==(const CContactSheetOptions&) const = default;
};

// The size item of a caption: bytes in kilobytes to one decimal, "%g KB".
std::string ContactSheetSizeText(uint64_t bytes);

// The size hint for decoding a picture of that header into a cell of that size (DrawImageMode,
// turn flag, natural-size scale): the JPEG decoder then reduces by the largest power of two up
// to 8 that still leaves at least the drawn size. 0 asks for the full size.
int CellDecodeSizeHint(const CqvImageHeader& header, int cellWidth, int cellHeight, int mode,
                       bool turn, double naturalScale);

// A pseudo-random integer from low to high inclusive.
int RandomInRange(int low, int high);
