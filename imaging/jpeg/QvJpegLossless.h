// Lossless JPEG transforms on the DCT coefficients of a file held in memory: turns, flips,
// transposition, crop, and the drop of one JPEG's blocks into another, with the source's markers
// carried over and the picture size recorded in an EXIF block kept in step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

struct jpeg_decompress_struct;

// The coefficient transforms. A turn or flip moves whole blocks and rearranges the
// coefficients inside each block, so no pixel is decoded.
enum QvJpegXform : int
{
    QV_JXFORM_NONE = 0,
    QV_JXFORM_FLIP_H = 1,      // mirror left-right
    QV_JXFORM_FLIP_V = 2,      // flip top-bottom
    QV_JXFORM_TRANSPOSE = 3,   // across the main diagonal
    QV_JXFORM_TRANSVERSE = 4,  // across the other diagonal
    QV_JXFORM_ROT_90 = 5,      // clockwise
    QV_JXFORM_ROT_180 = 6,
    QV_JXFORM_ROT_270 = 7,  // counter-clockwise
    QV_JXFORM_DROP = 8,     // put another JPEG's blocks in
};

struct CqvJpegTransformRequest
{
    int transform = QV_JXFORM_NONE;
    // Blocks at a partial right or bottom edge cannot be mirrored in the block grid: a transform
    // that would move them fails unless trim drops them from the result. With a drop, trim
    // copies only whole blocks of the dropped picture except where it reaches the edge.
    bool trim = false;
    // QV_JXFORM_NONE: keep only this rectangle, its corner moved down to the block grid (the
    // part so added stays in the result). QV_JXFORM_DROP: where the dropped picture goes (its
    // corner moved down to the grid) and how much of it. Other transforms take no crop.
    bool crop = false;
    int cropX = 0;
    int cropY = 0;
    int cropWidth = 0;
    int cropHeight = 0;
    // QV_JXFORM_DROP: the JPEG file whose blocks go in. It must have the component count and
    // sampling of the source; its coefficients are requantised to the source's tables.
    const std::vector<uint8_t>* dropFile = nullptr;
    // Comments and APP0..APP15 blocks of the source go into the result.
    bool copyMarkers = true;
};

struct CqvJpegGeometry
{
    int width = 0;
    int height = 0;
    // The minimum coded unit: 8 x the largest sampling factors, 8 x 8 with one component.
    int blockWidth = 0;
    int blockHeight = 0;
    int components = 0;
};

// Reads the frame header; false for anything libjpeg does not take as a JPEG header.
bool ReadJpegGeometry(const uint8_t* data, size_t size, CqvJpegGeometry& geometry);

// Writes the transformed file into out (replaced). A turn or flip turns the EXIF thumbnail with
// the picture (TurnExifThumbnail), and a changed size goes into the EXIF block. False, with out
// untouched, when the source or dropped file is damaged, the request does not fit the picture, or a
// transform would have to move partial edge blocks without trim.
bool TransformJpegData(const std::vector<uint8_t>& source, const CqvJpegTransformRequest& request,
                       std::vector<uint8_t>& out);

// Turns or flips (QV_JXFORM_FLIP_H to QV_JXFORM_ROT_270) the JPEG thumbnail of an EXIF APP1
// payload with its picture: losslessly when its blocks allow, otherwise decoded, turned and
// compressed again (the thumbnails of camera pictures often end in partial blocks). Nothing
// else of the block changes but the thumbnail's length (and its offset when it must move to
// the end). False, with the block unchanged, when it has no thumbnail that can be turned and
// put back within the size of a marker segment.
bool TurnExifThumbnail(std::vector<uint8_t>& app1, int transform);

// Runs use with a decompressor that has read the header of data, for an encoder that copies its
// coding parameters or (saveMarkers: every comment and APP0..APP15 block is saved whole in
// marker_list, which use may change in place) its markers; false when the header cannot be
// read, otherwise what use returns. The decompressor is destroyed afterwards.
bool WithJpegHeader(const std::vector<uint8_t>& data,
                    const std::function<bool(jpeg_decompress_struct*)>& use,
                    bool saveMarkers = false);
