// Writes a PDF slideshow: one screen-sized black page per prepared JPEG picture, the picture
// centred at its pixel size, and document JavaScript that switches the reader to full screen
// with a timer and restores the reader's own full-screen settings when the document closes.
#pragma once

#include <string>
#include <vector>

namespace media {

struct PdfSlideshowRequest
{
    std::string path;                       // the PDF to write
    std::vector<std::string> pictures;      // prepared JPEG files, deleted once embedded
    int screenWidth = 0, screenHeight = 0;  // page size in points, one point per pixel
    double delay = 5;                       // seconds per page
    bool useTransition = false;             // the reader picks a random transition
};

// Writes the file; false with the reason when there is no picture, a picture cannot be read
// or the file cannot be written (no partial file is left then).
[[nodiscard]] bool WritePdfSlideshow(const PdfSlideshowRequest& request,
                                     std::string* error = nullptr);

// The size a picture of width x height takes on a page of pageWidth x pageHeight: the picture
// scaled down (never up) by its limiting side so that it lies wholly inside the page, keeping
// its aspect ratio (4000 x 3000 on 1440 x 900 gives 1200 x 900).
void FitPictureToPage(int width, int height, int pageWidth, int pageHeight, int& fitWidth,
                      int& fitHeight);

}  // namespace media
