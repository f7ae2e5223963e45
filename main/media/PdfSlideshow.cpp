#include "main/media/PdfSlideshow.h"

namespace media {

bool WritePdfSlideshow(const PdfSlideshowRequest&, std::string*) { return false; }
void FitPictureToPage(int, int, int, int, int& fitWidth, int& fitHeight)
{
    fitWidth = fitHeight = 0;
}

}  // namespace media
