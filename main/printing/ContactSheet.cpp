/*
 * Lays pictures out in a grid of captioned cells, page after page, and draws them through a sink
 * that supplies the painters and may stop the run. RenderPages first reads the headers to settle
 * which files take a cell and how many pages there are, then measures the text line, and from that
 * height computes the grid. It then walks the cells, drawing picture and caption, with header and
 * footer around them. Line height links the steps: geometry, picture area and caption strip all
 * use the same value. Captions travel as one string joined by captionSeparator and are split at it
 * again for drawing.
 */
#include "main/printing/ContactSheet.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "framework/QvLocalization.h"
#include "framework/QvSerializer.h"
#include "framework/StringUtils.h"
#include "framework/SystemUtils.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/image/QvImageConvert.h"
#include "main/core/FileThumbnails.h"
#include "main/core/UprightPicture.h"
#include "main/metadata/ExifInfo.h"
#include "resources/TextIds.h"

// Indexed by the kField values, like captionFields and the settings keys in BindSettings. The
// three lists must keep one order, or a caption would show one field's label with another field's
// value.
const std::array<uint32_t, kCaptionFieldCount> kCaptionFieldLabels = {
    IDS_RESIZE_FILE_COLUMN,
    IDS_RESIZE_FILE_SIZE_COLUMN,
    IDS_RESIZE_DIMENSIONS_COLUMN,
    IDS_DETAILS_CREATED,
    IDS_OSD_COMMENT,
    IDS_TIP_FOCAL_LENGTH,
    IDS_TIP_EXPOSURE_TIME,
    IDS_TIP_EXPOSURE_BIAS,
    IDS_TIP_APERTURE,
    IDS_TIP_WHITE_BALANCE,
    IDS_TIP_FLASH,
    IDS_TIP_ISO,
};

namespace {

// Given both to the default LoadCellImage and to the loader in RenderPages, so that the two ways
// of getting a cell picture work with the same color.
constexpr uint32_t kWhite = 0xFFFFFF;

// The conversion truncates toward zero, so this rounds to the nearest for values from zero up:
// 47.5 becomes 48, 47.4 becomes 47.
int RoundHalfUp(double value) { return int(value + 0.5); }

// The folder without its trailing separator ("/" stays as it is).
std::string FolderWithoutSlash(const std::string& folder)
{
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// "/home/pics/" gives "pics". For the root "/" the result is empty, since nothing follows its
// slash.
std::string LastComponent(const std::string& folder)
{
    const std::string path = FolderWithoutSlash(folder);
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FileNameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool FileSizeOf(const std::string& path, uint64_t& bytes)
{
    // With an error_code, file_size reports a missing or unreadable file here instead of throwing.
    // On failure bytes keeps its old value, so callers must look at the result first.
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    if (error) return false;
    bytes = size;
    return true;
}

std::string DimensionsText(const CqvImageHeader& header)
{
    return std::to_string(header.width) + "x" + std::to_string(header.height);
}

// The clip keeps text wider than the box from running into its surroundings. Save and restore
// confine it to this one line, so later drawing on the same painter is not cut.
void DrawTextLine(QPainter& painter, const QRect& box, const std::string& text, int alignment)
{
    painter.save();
    painter.setClipRect(box);
    painter.drawText(box, alignment | Qt::TextSingleLine, QString::fromStdString(text));
    painter.restore();
}

}  // namespace

namespace {

// The scale the picture is shown at in a cell of that size: the decode needs no more.
double DrawnScale(const CqvImageHeader& header, int cellWidth, int cellHeight, int mode, bool turn,
                  double naturalScale)
{
    // Guards the divisions below. A scale of 1 makes CellDecodeSizeHint answer 0, which is also
    // its answer for a picture that is not shrunk.
    if (header.width <= 0 || header.height <= 0 || cellWidth <= 0 || cellHeight <= 0) return 1;
    if (mode == kDrawNaturalSize) return 1 / naturalScale;
    double w = header.width, h = header.height;
    // Turning swaps the sides only when picture and cell have opposite orientations. A 4000x3000
    // picture in a 300x400 cell is taken as 3000x4000 and fits at 0.1 instead of 0.075; square
    // pictures or cells change nothing.
    if (turn && ((w > h && cellWidth < cellHeight) || (w < h && cellWidth > cellHeight)))
        std::swap(w, h);
    const double sx = cellWidth / w, sy = cellHeight / h;
    // Filling takes the larger ratio so that both sides of the cell are covered, fitting the
    // smaller so that the whole picture stays inside.
    return mode == kDrawFill ? std::max(sx, sy) : std::min(sx, sy);
}

}  // namespace

int CellDecodeSizeHint(const CqvImageHeader& header, int cellWidth, int cellHeight, int mode,
                       bool turn, double naturalScale)
{
    const double drawnScale = DrawnScale(header, cellWidth, cellHeight, mode, turn, naturalScale);
    if (header.width <= 0 || drawnScale >= 1) return 0;
    int reduction = 1;
    while (reduction < 8 && drawnScale * reduction * 2 <= 1) reduction *= 2;
    return reduction == 1 ? 0 : header.width / reduction;
}

// RenderPages asks for this only when a single page is wanted. A null result is no failure there:
// the file is then decoded by the loader.
std::unique_ptr<CqvImage> IContactSheetPageSink::LoadCellImage(const std::string& path)
{
    return LoadThumbnail(path, 256, true, kWhite);
}

void CContactSheetOptions::BindSettings(CqvSerializer& settings, const std::string& section)
{
    settings.BindString(section, "Font Name", &fontName, "Verdana");
    settings.BindDouble(section, "Font Size", &fontSize, 11.0);
    settings.BindBool(section, "Font Bold", &bold, false);
    settings.BindBool(section, "Font Italic", &italic, false);
    settings.BindString(section, "Header Left", &headerLeft, "");
    settings.BindString(section, "Header Center", &headerCenter, "%{dir}");
    settings.BindString(section, "Header Right", &headerRight, "");
    settings.BindInt(section, "Caption Type", &captionType, kCaptionFileName);
    // Position i must be the kField value that BuildCaption uses for the same field, because the
    // loop binds key i to captionFields[i].
    static const char* const fieldKeys[kCaptionFieldCount] = {
        "Caption FileName", "Caption FileSize", "Caption Dimension", "Caption Date",
        "Caption Comment",  "Caption Focal",    "Caption ExpoTime",  "Caption ExpoBias",
        "Caption Aperture", "Caption WhiteBal", "Caption Flash",     "Caption ISO",
    };
    for (int i = 0; i < kCaptionFieldCount; ++i)
        settings.BindBool(section, fieldKeys[i], &captionFields[size_t(i)], true);
    settings.BindString(section, "Footer Left", &footerLeft, "");
    settings.BindString(section, "Footer Center", &footerCenter, "%{page}/%{total}");
    settings.BindString(section, "Footer Right", &footerRight, "");
}

// Blank text counts as no header, in line with ExpandHeaderFooter, which trims before expanding.
// ComputeGeometry relies on this to reserve no band for spaces alone.
bool CContactSheetOptions::HasHeader() const
{
    return !Trim(headerLeft).empty() || !Trim(headerCenter).empty() || !Trim(headerRight).empty();
}

bool CContactSheetOptions::HasFooter() const
{
    return !Trim(footerLeft).empty() || !Trim(footerCenter).empty() || !Trim(footerRight).empty();
}

// This is the room reserved in each cell, not the number of lines drawn. BuildCaption can return
// fewer when a file lacks a value, yet the picture areas stay equally high across the sheet.
int CContactSheetOptions::CaptionLineCount() const
{
    switch (captionType) {
        case kCaptionFileName:
            return 1;
        case kCaptionNameAndSize:
        case kCaptionNameAndDimensions:
            return 2;
        case kCaptionChosenFields:
            return int(std::count(captionFields.begin(), captionFields.end(), true));
        default:
            return 0;
    }
}

// Rounds up, so a partly filled sheet counts: 25 pictures on 4 rows of 3 give (25 + 11) / 12 = 3.
// The product is taken in 64 bits so that a large grid cannot overflow, and an empty grid or list
// gives 0 before the division.
int CContactSheetOptions::PageCount(int pathCount, int rows, int columns)
{
    const int64_t perPage = int64_t(rows) * columns;
    if (perPage <= 0 || pathCount <= 0) return 0;
    return int((pathCount + perPage - 1) / perPage);
}

int CContactSheetOptions::MeasureLineHeight(const ContactSheetJob& job, QFont& font) const
{
    // Points to device pixels as a 72-to-dpi ratio rounded to the nearest pixel, then divided
    // (a preview at a tenth) and truncated; never 0, so that text stays one pixel high.
    const int points = int(fontSize + 0.5);
    const int dpi = int(float(job.dpi) * job.fontMultiplier);
    // Adding 36, half of 72, rounds the integer division: 11 points at 300 dpi give 3336 / 72 =
    // 46. A divisor of 10 then makes that 4 pixels.
    const int64_t scaled = (int64_t(points) * dpi + 36) / 72;
    int height = job.fontDivisor > 0 ? int(float(scaled) / job.fontDivisor) : int(scaled);
    if (height <= 0) height = 1;

    font = QFont(QString::fromStdString(fontName));
    font.setPixelSize(height);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setItalic(italic);
    const QFontMetrics metrics(font, job.painter ? job.painter->device() : nullptr);
    // The line height comes from the font's metrics, not from the pixel size set above. The font
    // is handed back too, because RenderPages must draw with the one that was measured here.
    return metrics.height();
}

std::string CContactSheetOptions::ExpandHeaderFooter(Slot slot, const std::string& folder, int page,
                                                     int total) const
{
    // The order must follow the Slot values, since slot is the index. RenderPages also steps from
    // the left slot to center and right by adding 1 and 2.
    const std::string* const texts[] = {&headerLeft, &headerCenter, &headerRight,
                                        &footerLeft, &footerCenter, &footerRight};
    if (slot < kHeaderLeft || slot > kFooterRight) return {};
    std::string text = Trim(*texts[slot]);
    ReplaceAll(text, "%{path}", FolderWithoutSlash(folder));
    ReplaceAll(text, "%{dir}", LastComponent(folder));
    ReplaceAll(text, "%{page}", std::to_string(page));
    ReplaceAll(text, "%{total}", std::to_string(total));
    return text;
}

std::string ContactSheetSizeText(uint64_t bytes)
{
    // Adding 0.5 before the cut to int rounds to one decimal, and %g drops a trailing zero: 1536
    // bytes read "1.5 KB", 2048 read "2 KB".
    const float kb = float(int(float(bytes) / 1024.0f * 10.0f + 0.5f)) / 10.0f;
    char text[64];
    std::snprintf(text, sizeof text, "%g KB", double(kb));
    return text;
}

// A value that can't be read is dropped instead of failing the caption, so the two-line types fall
// back to the name alone. In the chosen-fields type the file is opened only for fields that are
// switched on.
std::string CContactSheetOptions::BuildCaption(const std::string& path) const
{
    const std::string name = FileNameOf(path);
    uint64_t bytes = 0;
    switch (captionType) {
        case kCaptionFileName:
            return name;
        case kCaptionNameAndSize:
            return FileSizeOf(path, bytes) ? name + captionSeparator + ContactSheetSizeText(bytes)
                                           : name;
        case kCaptionNameAndDimensions: {
            CqvImageLoader loader;
            const CqvImageHeader header = loader.ReadHeader(path);
            return header.width > 0 && header.height > 0
                       ? name + captionSeparator + DimensionsText(header)
                       : name;
        }
        case kCaptionChosenFields:
            break;
        default:
            return {};
    }

    std::string caption;
    // Unchosen and empty fields are skipped here, which lets the calls below pass whatever they
    // found. The separator goes in only between entries, because CaptionLines adds the closing one
    // itself.
    const auto add = [&](int field, const std::string& value) {
        if (!captionFields[size_t(field)] || value.empty()) return;
        if (!caption.empty()) caption += captionSeparator;
        caption += LoadResString(kCaptionFieldLabels[size_t(field)]) + ": " + value;
    };
    add(kFieldFileName, name);
    if (captionFields[kFieldFileSize] && FileSizeOf(path, bytes))
        add(kFieldFileSize, ContactSheetSizeText(bytes));
    if (captionFields[kFieldDimensions]) {
        CqvImageLoader loader;
        const CqvImageHeader header = loader.ReadHeader(path);
        if (header.width > 0 && header.height > 0) add(kFieldDimensions, DimensionsText(header));
    }
    // Tests everything from kFieldDate to the end of the array, so fields that need no EXIF data
    // must stay before it. Without such a field the EXIF load is skipped.
    const bool wantsExif = std::any_of(captionFields.begin() + kFieldDate, captionFields.end(),
                                       [](bool on) { return on; });
    if (!wantsExif) return caption;
    CExifInfo exif;
    if (!exif.Load(path)) return caption;
    // A tag the file doesn't have arrives as a null pointer and becomes an empty string, which add
    // leaves out.
    const auto text = [](const ExifTagInfo* line) { return line ? line->value : std::string(); };
    add(kFieldDate, text(exif.DateTimeOriginal()));
    add(kFieldComment, exif.ExifFile().GetUserComment());
    add(kFieldFocalLength, text(exif.FocalLength()));
    add(kFieldExposureTime, text(exif.ExposureTime()));
    add(kFieldExposureBias, text(exif.ExposureBias()));
    // Most cameras record the f-number only; the aperture value is the APEX form of it.
    add(kFieldAperture, exif.FNumber() ? text(exif.FNumber()) : text(exif.ApertureValue()));
    add(kFieldWhiteBalance, text(exif.LightSource()));
    add(kFieldFlash, text(exif.Flash()));
    add(kFieldIso, text(exif.IsoSpeed()));
    return caption;
}

ContactSheetGeometry CContactSheetOptions::ComputeGeometry(const ContactSheetJob& job,
                                                           int lineHeight) const
{
    ContactSheetGeometry g;
    const int columns = std::max(job.columns, 1), rows = std::max(job.rows, 1);
    // A fixed grid may start left of or above the printable corner; only the unset cells and
    // gaps (-1) ask for an automatic one.
    const bool fixedGrid = !(job.left == -1 && job.top == -1) && job.cellWidth >= 0 &&
                           job.cellHeight >= 0 && job.hGap >= 0 && job.vGap >= 0;
    // The corner counts as unset only when left and top are both -1; left -1 with top 0 is still a
    // position. This path leaves margins and usable size unset, and RenderPages tells from
    // usableWidth that there is no room for header or footer.
    if (fixedGrid) {
        g.gridLeft = job.left;
        g.gridTop = job.top;
        g.cellWidth = job.cellWidth;
        g.cellHeight = job.cellHeight;
        g.hGap = job.hGap;
        g.vGap = job.vGap;
        return g;
    }
    const int width = job.pageWidth, height = job.pageHeight;
    g.marginX = RoundHalfUp(width / 40.0);
    g.marginY = RoundHalfUp(height / 40.0);
    g.usableWidth = width - 2 * g.marginX;
    g.usableHeight = height - 2 * g.marginY;
    g.gridTop = g.marginY;
    if (HasHeader()) {
        g.usableHeight -= g.marginY + lineHeight;
        g.gridTop = 2 * g.marginY + lineHeight;
    }
    if (HasFooter()) g.usableHeight -= g.marginY + lineHeight;
    // About a tenth of the usable width goes to gaps, split as if there were one on each outer
    // side too. For a page 2000 wide with 4 columns, the margin is 50, usable width 1900 and the
    // gap 1900 / 10 / 5 = 38.
    g.hGap = RoundHalfUp(g.usableWidth / 10.0 / (columns + 1));
    g.vGap = RoundHalfUp(g.usableHeight / 10.0 / (rows + 1));
    const bool allPages = job.page == -1;
    g.hGap = std::max(g.hGap, allPages ? 10 : 2);
    g.vGap = std::max(g.vGap, allPages ? 20 : 2);
    g.cellWidth = (g.usableWidth - (columns - 1) * g.hGap) / columns;
    g.cellHeight = (g.usableHeight - (rows - 1) * g.vGap) / rows;
    // Integer division leaves a few pixels over, which are halved to center the grid. In the
    // 2000-wide example cells are (1900 - 114) / 4 = 446 wide, the grid 1898, and gridLeft becomes
    // 50 + 1 = 51.
    const int gridWidth = (g.cellWidth + g.hGap) * columns - g.hGap;
    const int gridHeight = (g.cellHeight + g.vGap) * rows - g.vGap;
    g.gridLeft = g.marginX + (g.usableWidth - gridWidth) / 2;
    g.gridTop += (g.usableHeight - gridHeight) / 2;
    return g;
}

QStringList CContactSheetOptions::CaptionLines(const std::string& caption,
                                               const QFontMetrics& metrics, int width) const
{
    // The caption ends with a separator, so that every line, the last included, is the text
    // before one; a line too wide for the cell ends in an ellipsis.
    const std::string text = caption + captionSeparator;
    QStringList lines;
    // An empty separator would be found at start every time without moving start on, and the loop
    // below would never end. The caption is then one line.
    if (captionSeparator.empty()) {
        lines.append(metrics.elidedText(QString::fromStdString(caption), Qt::ElideRight, width));
        return lines;
    }
    size_t start = 0;
    for (size_t at = text.find(captionSeparator); at != std::string::npos;
         at = text.find(captionSeparator, start)) {
        lines.append(metrics.elidedText(QString::fromStdString(text.substr(start, at - start)),
                                        Qt::ElideRight, width));
        start = at + captionSeparator.size();
    }
    return lines;
}

// Returns false when the sink stops the run through FileRead or ContinuePage. A null painter from
// BeginPage or a false EndPage also ends the work early, but the result is then true.
bool CContactSheetOptions::RenderPages(const ContactSheetJob& job,
                                       IContactSheetPageSink& sink) const
{
    const int columns = std::max(job.columns, 1), rows = std::max(job.rows, 1);
    CqvImageLoader loader(CqvColorT<unsigned char>::FromRgb(kWhite));
    // The pages are counted from the files that can be read, so that "page/total" and the
    // number of sheets agree; the others are named to the sink and take no cell.
    std::vector<std::string> paths;
    std::vector<CqvImageHeader> headers;
    paths.reserve(job.paths.size());
    headers.reserve(job.paths.size());
    for (const std::string& path : job.paths) {
        CqvImageHeader header;
        // A placeholder has no file to read. It keeps an empty header so that paths and headers
        // stay parallel, and it takes a cell like a picture.
        if (path != kContactSheetPlaceholder) {
            header = loader.ReadHeader(path);
            if (header.width <= 0 || header.height <= 0) {
                sink.LeftOut(path);
                if (!sink.FileRead(path)) return false;
                continue;
            }
        }
        paths.push_back(path);
        headers.push_back(header);
        if (!sink.FileRead(path)) return false;
    }
    // Must wait until the list is filtered, because total also goes into the %{total} text of
    // header and footer.
    const int total = PageCount(int(paths.size()), rows, columns);
    sink.PagesCounted(total);
    QFont font;
    int lineHeight = 0, captionHeight = 0;
    if (NeedsText()) {
        lineHeight = MeasureLineHeight(job, font);
        captionHeight = lineHeight * CaptionLineCount();
    }
    const ContactSheetGeometry g = ComputeGeometry(job, lineHeight);
    // Explicit geometry has no margins, so header and footer have no room and are left out.
    const bool drawsHeader = HasHeader() && g.usableWidth > 0;
    const bool drawsFooter = HasFooter() && g.usableWidth > 0;
    const double scale = job.fontDivisor > 0 ? double(job.fontDivisor) : 1.0;
    const bool onePage = job.page != -1;

    // The three texts share one full-width box and differ only in alignment, so long ones can
    // overlap.
    const auto drawBand = [&](QPainter& painter, int y, Slot first, int page) {
        const int alignments[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
        const QRect box(g.marginX, y, g.usableWidth, lineHeight);
        for (int i = 0; i < 3; ++i) {
            const std::string text = ExpandHeaderFooter(Slot(first + i), job.folder, page, total);
            if (!text.empty()) DrawTextLine(painter, box, text, alignments[i] | Qt::AlignTop);
        }
    };
    const auto finishPage = [&](QPainter& painter, int page) {
        if (drawsFooter)
            drawBand(painter, job.pageHeight - g.marginY - lineHeight, kFooterLeft, page);
        return sink.EndPage(painter, page, false);
    };

    int page = 1, column = 0, row = 0;
    QPainter* painter = nullptr;
    for (size_t index = 0; index < paths.size(); ++index) {
        const std::string& path = paths[index];
        // When one page is wanted, the cells of the others are still stepped through without
        // drawing, since that is how page reaches job.page. A page is begun at its first drawn
        // cell, so no empty sheet is started.
        if (!onePage || page == job.page) {
            if (!painter) {
                painter = sink.BeginPage(job.pageWidth, job.pageHeight, page);
                if (!painter) return true;
                if (NeedsText()) painter->setFont(font);
                painter->setPen(Qt::black);
                if (drawsHeader) drawBand(*painter, g.marginY, kHeaderLeft, page);
            }
            const QPoint origin = g.CellOrigin(column, row);
            if (path == kContactSheetPlaceholder) {
                painter->save();
                painter->setPen(QPen(Qt::black, 1));
                painter->setBrush(Qt::white);
                // A one-pixel outline reaches one pixel past the given width and height, so 1 is
                // taken off to keep it inside the cell.
                painter->drawRect(origin.x(), origin.y(), g.cellWidth - 1, g.cellHeight - 1);
                painter->restore();
            } else {
                const CqvImageHeader& stored = headers[index];
                // Scale and turning are worked out on the upright size, while the loader reads the
                // picture as stored and TurnUpright acts only afterwards. The size hint therefore
                // goes through StoredWidthHint with both headers.
                const CqvImageHeader header = UprightHeader(stored, path);
                // Keeps the caption strip free plus half a line as spacing: a 500-pixel cell with
                // two lines of 46 leaves 500 - 92 - 23 = 385. In small cells this can drop to zero
                // or below, hence the check before drawing.
                const QRect pictureRect(origin.x(), origin.y(), g.cellWidth,
                                        g.cellHeight - captionHeight - lineHeight / 2);
                std::unique_ptr<CqvImage> picture;
                if (onePage) picture = sink.LoadCellImage(path);
                if (!picture) {
                    picture = loader.Load(
                        path, false,
                        StoredWidthHint(
                            CellDecodeSizeHint(header, pictureRect.width(), pictureRect.height(),
                                               fittingMode, turnToCell, scale),
                            stored, header));
                }
                // A file whose header was read but whose pixels cannot be decoded keeps its
                // cell, empty, so that the counted pages stay right.
                const bool decoded = TurnUpright(picture, path) && picture &&
                                     ConvertPixelFormat(&picture, QV_PIXEL_COLOR8);
                if (!decoded)
                    sink.LeftOut(path);
                else if (pictureRect.width() > 0 && pictureRect.height() > 0)
                    DrawImageInRect(*painter, picture.get(), header, pictureRect, fittingMode,
                                    turnToCell, frame, scale);
            }
            if (captionType != kCaptionNone && lineHeight > 0) {
                const QStringList lines =
                    CaptionLines(BuildCaption(path),
                                 QFontMetrics(painter->font(), painter->device()), g.cellWidth);
                for (int k = 0; k < lines.size(); ++k) {
                    // Lines fill the reserved strip from its top, so a caption with fewer lines
                    // than CaptionLineCount leaves the space at the bottom.
                    const QRect box(origin.x(),
                                    origin.y() + g.cellHeight - captionHeight + k * lineHeight,
                                    g.cellWidth, lineHeight);
                    painter->save();
                    painter->setClipRect(box);
                    painter->drawText(box, Qt::AlignCenter | Qt::TextSingleLine, lines[k]);
                    painter->restore();
                }
            }
        }

        bool pageFull = false;
        // Moves to the next cell, down the column first or along the row first. With 2 rows and 3
        // columns, going down visits column 0 rows 0 and 1, then column 1. Both ways wrap to the
        // first cell when the page is full.
        if (job.downColumns) {
            if (++row == rows) {
                row = 0;
                pageFull = ++column == columns;
                if (pageFull) column = 0;
            }
        } else if (++column == columns) {
            column = 0;
            pageFull = ++row == rows;
            if (pageFull) row = 0;
        }
        if (pageFull) {
            if (painter) {
                // The pointer is cleared before the page is finished, so the next cell begins a
                // new page and the code after the loop can't end this one twice.
                QPainter* finished = std::exchange(painter, nullptr);
                if (!finishPage(*finished, page)) return true;
            }
            ++page;
        }
        // Asked after every cell, including those on pages that aren't drawn. On a stop, an open
        // page is ended directly with true as the last argument and gets no footer.
        if (!sink.ContinuePage(path)) {
            if (painter) (void)sink.EndPage(*painter, page, true);  // the result only ends it
            return false;
        }
    }
    // Closes a last page that is only partly filled; if it was exactly full, the loop has already
    // ended it and painter is null.
    if (painter) (void)finishPage(*painter, page);  // the rendering ends here either way
    return true;
}

// Scales the raw number over the span, both ends included: for 1 to 6, a raw 16384 gives 1 + 16384
// * 6 / 32768 = 4. The raw number must lie from 0 to 32767 for the result to stay in range, and
// the 64-bit product keeps wide spans from overflowing.
int RandomInRange(int low, int high)
{
    return low + int(int64_t(RandomNumber()) * (high - low + 1) / 32768);
}
