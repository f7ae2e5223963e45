// What the enhance editor's tests share: written pictures decoded in 8-bit colour and compared
// with the expected ones, the crop entry as the editor records it, and the save's input over an
// edit history.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "imaging/formats/QvImageLoader.h"
#include "imaging/image/QvImage.h"
#include "imaging/image/QvImageConvert.h"
#include "main/editing/EditHistory.h"
#include "main/editing/EnhanceSave.h"

namespace enhancetest {

// The picture as the library decodes it, in 8-bit colour; null when it cannot be read.
inline std::unique_ptr<CqvImage> DecodeColor8(const std::string& path)
{
    CqvImageLoader loader;
    std::unique_ptr<CqvImage> picture = loader.Load(path);
    if (picture && picture->PixelFormat() != QV_PIXEL_COLOR8 &&
        !ConvertPixelFormat(&picture, QV_PIXEL_COLOR8)) {
        ADD_FAILURE() << "cannot convert " << path << " to 8-bit colour";
        return nullptr;
    }
    return picture;
}

// Mean absolute difference of two pictures of one size and format, per channel value.
inline double MeanDifference(const CqvImage& a, const CqvImage& b)
{
    double sum = 0;
    const int row = a.width * a.BytesPerPixel();
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < row; ++x) sum += std::abs(int(a.Row(y)[x]) - int(b.Row(y)[x]));
    return sum / (double(row) * a.height);
}

// Crops the history's working picture to the rectangle, with the entry the editor records for a
// crop on the block grid (its lossless flag set).
inline void PushLosslessCrop(CEditHistory& history, int left, int top, int width, int height)
{
    EditStep step;
    step.kind = EditKind::Crop;
    step.value2 = 1;
    step.left = left;
    step.top = top;
    step.right = left + width - 1;
    step.bottom = top + height - 1;
    ASSERT_TRUE(history.Push(step, history.Working().Crop(left, top, width, height)));
}

// What the editor hands the save: the history's working picture, edited from the source.
inline EnhanceSaveInput SaveInput(const std::string& source, int sourceFormat,
                                  const CEditHistory& history, bool keepMetadata,
                                  bool avoidOverwrite)
{
    EnhanceSaveInput input;
    input.sourcePath = source;
    input.sourceFormat = sourceFormat;
    input.working = &history.Working();
    input.history = &history;
    input.keepMetadata = keepMetadata;
    input.avoidOverwrite = avoidOverwrite;
    return input;
}

}  // namespace enhancetest
