/*
 * Reads a print size out of an entry's text and computes the rectangle that a single picture takes
 * on the page. ParsePrintSize returns millimetres whichever unit the text used, and
 * LayOutSinglePicture compares them with the printable area. The layout is worked out in printer
 * dots first and divided by zoom at the end, so print and preview share one calculation.
 */
#include "main/printing/PrintSize.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

constexpr double kSizeMmPerInch = 25.4;

bool ReadSizeNumber(const char*& at, const char* end, double& value)
{
    if (at < end && *at == '+') ++at;
    const auto [next, error] = std::from_chars(at, end, value);
    if (error != std::errc() || !std::isfinite(value)) return false;
    at = next;
    return true;
}

}  // namespace

std::optional<PrintSizeMm> ParsePrintSize(const std::string& text)
{
    std::string compact;
    for (char c : text)
        if (c != ' ') compact += c;
    bool inches = false;
    size_t unit = compact.rfind("mm");
    if (unit == std::string::npos) {
        unit = compact.rfind("in");
        inches = true;
    }
    if (unit == std::string::npos || unit < 2) return std::nullopt;

    // Walks back from the unit over digits, separators and x: in "A5(148x210mm)" the unit is at 10
    // and the walk stops at the bracket, so start is 3 and the numbers are "148x210".
    size_t start = unit;
    while (start > 0) {
        const char c = compact[start - 1];
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != 'x' && c != '.' && c != ',') break;
        --start;
    }
    if (!std::isdigit(static_cast<unsigned char>(compact[start]))) return std::nullopt;

    // Either separator is taken as the decimal point, whatever the locale.
    std::string numbers = compact.substr(start, unit - start);
    std::replace(numbers.begin(), numbers.end(), ',', '.');
    const char* at = numbers.data();
    const char* end = at + numbers.size();
    PrintSizeMm size;
    if (!ReadSizeNumber(at, end, size.width) || at == end || *at++ != 'x' ||
        !ReadSizeNumber(at, end, size.height))
        return std::nullopt;
    if (inches) {
        size.width *= kSizeMmPerInch;
        size.height *= kSizeMmPerInch;
    }
    return size;
}

SinglePictureLayout LayOutSinglePicture(const PrinterGeometry& geometry, double zoom,
                                        const std::optional<PrintSizeMm>& requested)
{
    SinglePictureLayout layout;
    const bool printing = zoom == 1.0;
    double originX = printing ? 0 : geometry.offsetX;
    double originY = printing ? 0 : geometry.offsetY;
    double width = geometry.printableWidth;
    double height = geometry.printableHeight;

    if (requested) {
        const double w = requested->width;
        const double h = requested->height;
        const double dW = geometry.printableWidthMm - w;
        const double dH = geometry.printableHeightMm - h;
        if (dW < 0 || dH < 0 || w <= 0 || h <= 0) {
            layout.tooLarge = true;
            return layout;
        }
        const double sx = geometry.DotsPerMmX();
        const double sy = geometry.DotsPerMmY();
        // Centres the size: 100 mm on a 200 mm wide area of 2000 dots leaves 100 mm over, and half
        // of that at 10 dots per mm moves the corner by 500.
        originX += RoundWiz(dW * sx / 2);
        originY += RoundWiz(dH * sy / 2);
        width = static_cast<int>(w * sx);
        // Derived from the width already truncated, so that the rectangle keeps the ratio of w to
        // h.
        height = RoundWiz(width * h / w);
    }

    int x = RoundWiz(originX / zoom);
    int y = RoundWiz(originY / zoom);
    const int scaledWidth = RoundWiz(width / zoom);
    const int scaledHeight = RoundWiz(height / zoom);
    if (!printing) {
        // An offset of 10 dots at zoom 8 rounds to 1 and is raised to 2.
        if (geometry.offsetX != 0) x = std::max(x, 2);
        if (geometry.offsetY != 0) y = std::max(y, 2);
    }
    if (scaledWidth >= 1 && scaledHeight >= 1) layout.rect = QRect(x, y, scaledWidth, scaledHeight);
    return layout;
}

// Floor, not rounding: 210 mm is about 8.267 inches and gives 8.26.
double MmToInchesTruncated(double mm) { return std::floor(mm / kSizeMmPerInch * 100) / 100; }
