// Lossless transforms over libjpeg's coefficient interface (jpeg_read_coefficients,
// jpeg_write_coefficients): the block grid of each component is rebuilt in the destination's
// orientation and every block's coefficients are rearranged in the frequency domain.
#include "imaging/jpeg/QvJpegLossless.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "imaging/formats/JpegErrorTrap.h"
#include "imaging/jpeg/QvJpegExif.h"

namespace {

// Beyond this many pixels a header is taken as damaged rather than as a picture whose
// coefficients to hold (a 268-megapixel picture is far above any camera or scanner).
constexpr uint64_t kMaxPixels = uint64_t(1) << 28;
// What one codec object may allocate; libjpeg here has no backing store, so a file that needs
// more fails instead of exhausting memory.
constexpr long kMaxCodecMemory = 1536L * 1024 * 1024;

bool Transposes(int transform)
{
    return transform == QV_JXFORM_TRANSPOSE || transform == QV_JXFORM_TRANSVERSE ||
           transform == QV_JXFORM_ROT_90 || transform == QV_JXFORM_ROT_270;
}

// Whether a transform moves the blocks of the source's right column / bottom row to another
// place in the grid, where a partial block would show its padding.
bool MovesRightEdge(int transform)
{
    return transform == QV_JXFORM_FLIP_H || transform == QV_JXFORM_TRANSVERSE ||
           transform == QV_JXFORM_ROT_180 || transform == QV_JXFORM_ROT_270;
}

bool MovesBottomEdge(int transform)
{
    return transform == QV_JXFORM_FLIP_V || transform == QV_JXFORM_TRANSVERSE ||
           transform == QV_JXFORM_ROT_180 || transform == QV_JXFORM_ROT_90;
}

int RoundUp(int value, int multiple) { return (value + multiple - 1) / multiple * multiple; }

int DivRoundUp(int64_t value, int64_t divisor) { return int((value + divisor - 1) / divisor); }

// The block layout of one component in the source and the destination.
struct ComponentPlan
{
    // Rows and columns of the coefficient arrays (whole MCUs).
    int srcCols = 0, srcRows = 0;
    int dstCols = 0, dstRows = 0;
    // Sampling factors of the destination (swapped by a transposing transform).
    int dstH = 1, dstV = 1;
    // Blocks of the source that a mirror spans: the whole-MCU part of the picture.
    int spanCols = 0, spanRows = 0;
    // Crop: the source block of the destination's first block.
    int offsetCols = 0, offsetRows = 0;
    // Drop: where the dropped blocks go, how many, and the dropped file's array size.
    int dropCols = 0, dropRows = 0;
    int dropSrcCols = 0, dropSrcRows = 0;
};

struct Plan
{
    int outWidth = 0, outHeight = 0;
    bool sizeChanged = false;
    // The source's arrays are written as they are (after any drop went into them).
    bool direct = false;
    ComponentPlan comps[MAX_COMPONENTS];
};

// Everything the work touches after setjmp lives here, on the heap, so that a longjmp finds it
// as it was and the destructor can release what was made.
struct Session
{
    // Library errors leave the operation through the trap's jump; warnings (a premature end
    // of data) are not failures, as with any libjpeg reader.
    JpegErrorTrap errors{};
    jpeg_decompress_struct src{};
    jpeg_decompress_struct drop{};
    jpeg_compress_struct dst{};
    bool srcMade = false, dropMade = false, dstMade = false;
    unsigned char* outBuffer = nullptr;
    unsigned long outSize = 0;
    jvirt_barray_ptr dstArrays[MAX_COMPONENTS]{};
    jvirt_barray_ptr* srcArrays = nullptr;
    jvirt_barray_ptr* dropArrays = nullptr;
    Plan plan;
    std::vector<uint8_t> exifCopy;

    ~Session()
    {
        if (dstMade) jpeg_destroy_compress(&dst);
        if (dropMade) jpeg_destroy_decompress(&drop);
        if (srcMade) jpeg_destroy_decompress(&src);
        // jpeg_mem_dest allocates with malloc and leaves the buffer to the caller, failed or not.
        std::free(outBuffer);
    }
};

void MakeDecompressor(Session& s, jpeg_decompress_struct& cinfo, bool& made)
{
    cinfo.err = &s.errors.pub;
    jpeg_create_decompress(&cinfo);
    made = true;
    cinfo.mem->max_memory_to_use = kMaxCodecMemory;
}

bool PictureSizeAcceptable(const jpeg_decompress_struct& cinfo)
{
    return cinfo.image_width > 0 && cinfo.image_height > 0 &&
           uint64_t(cinfo.image_width) * cinfo.image_height <= kMaxPixels &&
           cinfo.num_components >= 1 && cinfo.num_components <= MAX_COMPONENTS;
}

// The MCU of the whole picture in pixels. A single-component file is coded block by block
// whatever sampling factors it declares.
void McuSize(const jpeg_decompress_struct& cinfo, int& width, int& height)
{
    width = cinfo.num_components == 1 ? DCTSIZE : cinfo.max_h_samp_factor * DCTSIZE;
    height = cinfo.num_components == 1 ? DCTSIZE : cinfo.max_v_samp_factor * DCTSIZE;
}

// The blocks per MCU of one component in the block-grid sense of McuSize.
void McuBlocks(const jpeg_decompress_struct& cinfo, int c, int& h, int& v)
{
    h = cinfo.num_components == 1 ? 1 : cinfo.comp_info[c].h_samp_factor;
    v = cinfo.num_components == 1 ? 1 : cinfo.comp_info[c].v_samp_factor;
}

// Works out the destination's size and each component's block layout; false when the request
// does not fit the picture. Pure arithmetic: nothing here can raise a library error.
bool MakePlan(Session& s, const CqvJpegTransformRequest& request)
{
    const jpeg_decompress_struct& src = s.src;
    Plan& plan = s.plan;
    const int t = request.transform;
    const int width = int(src.image_width), height = int(src.image_height);
    int mcuW = 0, mcuH = 0;
    McuSize(src, mcuW, mcuH);

    int usedW = width, usedH = height;
    if (MovesRightEdge(t) && width % mcuW != 0) {
        if (!request.trim) return false;
        usedW = width / mcuW * mcuW;
    }
    if (MovesBottomEdge(t) && height % mcuH != 0) {
        if (!request.trim) return false;
        usedH = height / mcuH * mcuH;
    }
    // A picture smaller than one MCU in a mirrored direction has nothing left to turn.
    if (usedW == 0 || usedH == 0) return false;

    int x0 = 0, y0 = 0;
    plan.outWidth = Transposes(t) ? usedH : usedW;
    plan.outHeight = Transposes(t) ? usedW : usedH;
    if (request.crop && t == QV_JXFORM_NONE) {
        if (request.cropX < 0 || request.cropY < 0 || request.cropWidth <= 0 ||
            request.cropHeight <= 0)
            return false;
        x0 = request.cropX / mcuW * mcuW;
        y0 = request.cropY / mcuH * mcuH;
        if (x0 >= width || y0 >= height) return false;
        plan.outWidth =
            int(std::min<int64_t>(int64_t(request.cropX - x0) + request.cropWidth, width - x0));
        plan.outHeight =
            int(std::min<int64_t>(int64_t(request.cropY - y0) + request.cropHeight, height - y0));
    } else if (request.crop && t != QV_JXFORM_DROP) {
        return false;
    }
    plan.sizeChanged = plan.outWidth != width || plan.outHeight != height;
    plan.direct = t == QV_JXFORM_DROP || (t == QV_JXFORM_NONE && !plan.sizeChanged);

    const int dstMaxH = Transposes(t) ? src.max_v_samp_factor : src.max_h_samp_factor;
    const int dstMaxV = Transposes(t) ? src.max_h_samp_factor : src.max_v_samp_factor;
    for (int c = 0; c < src.num_components; ++c) {
        const jpeg_component_info& comp = src.comp_info[c];
        ComponentPlan& cp = plan.comps[c];
        int h = 1, v = 1;
        McuBlocks(src, c, h, v);
        cp.srcCols = RoundUp(int(comp.width_in_blocks), comp.h_samp_factor);
        cp.srcRows = RoundUp(int(comp.height_in_blocks), comp.v_samp_factor);
        cp.spanCols = usedW / mcuW * h;
        cp.spanRows = usedH / mcuH * v;
        cp.offsetCols = x0 / mcuW * h;
        cp.offsetRows = y0 / mcuH * v;
        cp.dstH = Transposes(t) ? comp.v_samp_factor : comp.h_samp_factor;
        cp.dstV = Transposes(t) ? comp.h_samp_factor : comp.v_samp_factor;
        // The compressor sizes a component as ceil(size x factor / (max factor x 8)) blocks.
        cp.dstCols =
            RoundUp(DivRoundUp(int64_t(plan.outWidth) * cp.dstH, dstMaxH * DCTSIZE), cp.dstH);
        cp.dstRows =
            RoundUp(DivRoundUp(int64_t(plan.outHeight) * cp.dstV, dstMaxV * DCTSIZE), cp.dstV);
    }
    return true;
}

// The drop's placement, once the dropped file's header is known.
bool PlanDrop(Session& s, const CqvJpegTransformRequest& request)
{
    const jpeg_decompress_struct& src = s.src;
    const jpeg_decompress_struct& drop = s.drop;
    if (drop.num_components != src.num_components) return false;
    int mcuW = 0, mcuH = 0, dropMcuW = 0, dropMcuH = 0;
    McuSize(src, mcuW, mcuH);
    McuSize(drop, dropMcuW, dropMcuH);
    if (mcuW != dropMcuW || mcuH != dropMcuH) return false;
    for (int c = 0; c < src.num_components; ++c) {
        if (src.num_components > 1 &&
            (src.comp_info[c].h_samp_factor != drop.comp_info[c].h_samp_factor ||
             src.comp_info[c].v_samp_factor != drop.comp_info[c].v_samp_factor))
            return false;
    }
    const int width = int(src.image_width), height = int(src.image_height);
    const int x = request.crop ? request.cropX : 0, y = request.crop ? request.cropY : 0;
    int dropW = int(drop.image_width), dropH = int(drop.image_height);
    if (request.crop) {
        if (request.cropWidth <= 0 || request.cropHeight <= 0) return false;
        dropW = std::min(dropW, request.cropWidth);
        dropH = std::min(dropH, request.cropHeight);
    }
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    const int x0 = x / mcuW * mcuW, y0 = y / mcuH * mcuH;
    // Partial blocks of the dropped picture would show its padding inside the picture; at the
    // picture's own edge that padding is out of sight.
    const bool reachesRight = int64_t(x0) + dropW >= width;
    const bool reachesBottom = int64_t(y0) + dropH >= height;
    int mcuCols = request.trim && !reachesRight ? dropW / mcuW : DivRoundUp(dropW, mcuW);
    int mcuRows = request.trim && !reachesBottom ? dropH / mcuH : DivRoundUp(dropH, mcuH);
    mcuCols = std::min(mcuCols, DivRoundUp(width, mcuW) - x0 / mcuW);
    mcuRows = std::min(mcuRows, DivRoundUp(height, mcuH) - y0 / mcuH);
    for (int c = 0; c < src.num_components; ++c) {
        ComponentPlan& cp = s.plan.comps[c];
        int h = 1, v = 1;
        McuBlocks(src, c, h, v);
        cp.offsetCols = x0 / mcuW * h;
        cp.offsetRows = y0 / mcuH * v;
        cp.dropSrcCols =
            RoundUp(int(drop.comp_info[c].width_in_blocks), drop.comp_info[c].h_samp_factor);
        cp.dropSrcRows =
            RoundUp(int(drop.comp_info[c].height_in_blocks), drop.comp_info[c].v_samp_factor);
        cp.dropCols = std::min(mcuCols * h, cp.dropSrcCols);
        cp.dropRows = std::min(mcuRows * v, cp.dropSrcRows);
    }
    return true;
}

// The source block that lands at destination block (x, y) of a component.
void SourceBlock(int t, const ComponentPlan& cp, int x, int y, int& sx, int& sy)
{
    switch (t) {
        case QV_JXFORM_FLIP_H:
            sx = cp.spanCols - 1 - x, sy = y;
            break;
        case QV_JXFORM_FLIP_V:
            sx = x, sy = cp.spanRows - 1 - y;
            break;
        case QV_JXFORM_TRANSPOSE:
            sx = y, sy = x;
            break;
        case QV_JXFORM_TRANSVERSE:
            sx = cp.spanCols - 1 - y, sy = cp.spanRows - 1 - x;
            break;
        case QV_JXFORM_ROT_90:
            sx = y, sy = cp.spanRows - 1 - x;
            break;
        case QV_JXFORM_ROT_180:
            sx = cp.spanCols - 1 - x, sy = cp.spanRows - 1 - y;
            break;
        case QV_JXFORM_ROT_270:
            sx = cp.spanCols - 1 - y, sy = x;
            break;
        default:
            sx = x + cp.offsetCols, sy = y + cp.offsetRows;
            break;
    }
}

// Coefficient (u across, v down) of a block in natural order: mirroring negates the odd
// frequencies of the mirrored direction, transposing swaps u and v.
void TransformBlock(int t, const JCOEF* in, JCOEF* out)
{
    for (int v = 0; v < DCTSIZE; ++v) {
        for (int u = 0; u < DCTSIZE; ++u) {
            int value = 0;
            switch (t) {
                case QV_JXFORM_FLIP_H:
                    value = (u & 1) ? -in[v * 8 + u] : in[v * 8 + u];
                    break;
                case QV_JXFORM_FLIP_V:
                    value = (v & 1) ? -in[v * 8 + u] : in[v * 8 + u];
                    break;
                case QV_JXFORM_TRANSPOSE:
                    value = in[u * 8 + v];
                    break;
                case QV_JXFORM_TRANSVERSE:
                    value = ((u + v) & 1) ? -in[u * 8 + v] : in[u * 8 + v];
                    break;
                case QV_JXFORM_ROT_90:
                    value = (u & 1) ? -in[u * 8 + v] : in[u * 8 + v];
                    break;
                case QV_JXFORM_ROT_180:
                    value = ((u + v) & 1) ? -in[v * 8 + u] : in[v * 8 + u];
                    break;
                case QV_JXFORM_ROT_270:
                    value = (v & 1) ? -in[u * 8 + v] : in[u * 8 + v];
                    break;
                default:
                    value = in[v * 8 + u];
                    break;
            }
            out[v * 8 + u] = JCOEF(value);
        }
    }
}

// Fills the destination arrays from the source's. Rows are taken one at a time, and a row
// pointer is used only until the next access of its array, as the virtual-array rules ask.
void FillDestination(Session& s, int t)
{
    j_common_ptr common = reinterpret_cast<j_common_ptr>(&s.src);
    for (int c = 0; c < s.src.num_components; ++c) {
        const ComponentPlan& cp = s.plan.comps[c];
        for (int y = 0; y < cp.dstRows; ++y) {
            for (int x = 0; x < cp.dstCols; ++x) {
                int sx = 0, sy = 0;
                SourceBlock(t, cp, x, y, sx, sy);
                // Blocks with no source (the padding of a cropped or trimmed grid) stay zero.
                if (sx < 0 || sy < 0 || sx >= cp.srcCols || sy >= cp.srcRows) continue;
                JBLOCKARRAY in = (*s.src.mem->access_virt_barray)(common, s.srcArrays[c],
                                                                  JDIMENSION(sy), 1, FALSE);
                JCOEF block[DCTSIZE2];
                TransformBlock(t, in[0][sx], block);
                JBLOCKARRAY out = (*s.src.mem->access_virt_barray)(common, s.dstArrays[c],
                                                                   JDIMENSION(y), 1, TRUE);
                std::memcpy(out[0][x], block, sizeof(block));
            }
        }
    }
}

const JQUANT_TBL* ComponentTable(const jpeg_decompress_struct& cinfo, int c)
{
    const jpeg_component_info& comp = cinfo.comp_info[c];
    if (comp.quant_table) return comp.quant_table;
    const int slot = comp.quant_tbl_no;
    return slot >= 0 && slot < NUM_QUANT_TBLS ? cinfo.quant_tbl_ptrs[slot] : nullptr;
}

// Puts the dropped blocks into the source's arrays, requantised from the dropped file's tables
// to the ones the destination writes (value x its step / new step, rounded half away from 0).
bool DropBlocks(Session& s)
{
    j_common_ptr srcCommon = reinterpret_cast<j_common_ptr>(&s.src);
    j_common_ptr dropCommon = reinterpret_cast<j_common_ptr>(&s.drop);
    for (int c = 0; c < s.src.num_components; ++c) {
        const ComponentPlan& cp = s.plan.comps[c];
        const JQUANT_TBL* from = ComponentTable(s.drop, c);
        const int slot = s.dst.comp_info[c].quant_tbl_no;
        const JQUANT_TBL* to =
            slot >= 0 && slot < NUM_QUANT_TBLS ? s.dst.quant_tbl_ptrs[slot] : nullptr;
        if (!from || !to) return false;
        for (int y = 0; y < cp.dropRows; ++y) {
            const int row = cp.offsetRows + y;
            if (row >= cp.srcRows) break;
            for (int x = 0; x < cp.dropCols; ++x) {
                const int col = cp.offsetCols + x;
                if (col >= cp.srcCols) break;
                JBLOCKARRAY in = (*s.drop.mem->access_virt_barray)(dropCommon, s.dropArrays[c],
                                                                   JDIMENSION(y), 1, FALSE);
                JCOEF block[DCTSIZE2];
                for (int k = 0; k < DCTSIZE2; ++k) {
                    const long q1 = from->quantval[k], q2 = to->quantval[k];
                    long value = in[0][x][k];
                    if (q1 != q2 && q2 > 0) {
                        value *= q1;
                        value = value < 0 ? -((-value + q2 / 2) / q2) : (value + q2 / 2) / q2;
                    }
                    block[k] = JCOEF(std::clamp(value, -32767L, 32767L));
                }
                JBLOCKARRAY out = (*s.src.mem->access_virt_barray)(srcCommon, s.srcArrays[c],
                                                                   JDIMENSION(row), 1, TRUE);
                std::memcpy(out[0][col], block, sizeof(block));
            }
        }
    }
    return true;
}

bool StartsWith(const jpeg_saved_marker_ptr marker, const char* text, size_t length)
{
    return marker->data_length >= length && std::memcmp(marker->data, text, length) == 0;
}

// Copies the saved markers in their order; the compressor's own JFIF APP0 or Adobe APP14 stands
// in for the source's, and a changed picture size goes into the EXIF block.
void WriteMarkers(Session& s)
{
    for (jpeg_saved_marker_ptr m = s.src.marker_list; m; m = m->next) {
        if (s.dst.write_JFIF_header && m->marker == JPEG_APP0 && StartsWith(m, "JFIF\0", 5))
            continue;
        if (s.dst.write_Adobe_marker && m->marker == JPEG_APP0 + 14 && StartsWith(m, "Adobe", 5))
            continue;
        if (s.plan.sizeChanged && m->marker == JPEG_APP0 + 1 &&
            IsExifBlock(m->data, m->data_length)) {
            s.exifCopy.assign(m->data, m->data + m->data_length);
            UpdateExifPictureSize(s.exifCopy, uint32_t(s.plan.outWidth),
                                  uint32_t(s.plan.outHeight));
            jpeg_write_marker(&s.dst, m->marker, s.exifCopy.data(), unsigned(s.exifCopy.size()));
            continue;
        }
        jpeg_write_marker(&s.dst, m->marker, m->data, m->data_length);
    }
}

// A transposed picture keeps its look when its coding parameters turn with it: sampling
// factors, quantisation steps and pixel aspect.
void TransposeParameters(jpeg_compress_struct& dst)
{
    for (int c = 0; c < dst.num_components; ++c)
        std::swap(dst.comp_info[c].h_samp_factor, dst.comp_info[c].v_samp_factor);
    for (JQUANT_TBL* table : dst.quant_tbl_ptrs) {
        if (!table) continue;
        for (int v = 0; v < DCTSIZE; ++v)
            for (int u = v + 1; u < DCTSIZE; ++u)
                std::swap(table->quantval[v * 8 + u], table->quantval[u * 8 + v]);
    }
    std::swap(dst.X_density, dst.Y_density);
}

}  // namespace

bool ReadJpegGeometry(const uint8_t* data, size_t size, CqvJpegGeometry& geometry)
{
    if (!data || size == 0) return false;
    auto s = std::make_unique<Session>();
    InstallJpegErrorTrap(s->errors);
    if (setjmp(s->errors.jump)) return false;
    MakeDecompressor(*s, s->src, s->srcMade);
    jpeg_mem_src(&s->src, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&s->src, TRUE) != JPEG_HEADER_OK) return false;
    if (!PictureSizeAcceptable(s->src)) return false;
    geometry.width = int(s->src.image_width);
    geometry.height = int(s->src.image_height);
    McuSize(s->src, geometry.blockWidth, geometry.blockHeight);
    geometry.components = s->src.num_components;
    return true;
}

bool TransformJpegData(const std::vector<uint8_t>& source, const CqvJpegTransformRequest& request,
                       std::vector<uint8_t>& out)
{
    const int t = request.transform;
    if (source.empty() || t < QV_JXFORM_NONE || t > QV_JXFORM_DROP) return false;
    const bool dropping = t == QV_JXFORM_DROP;
    if (dropping && (!request.dropFile || request.dropFile->empty())) return false;

    auto s = std::make_unique<Session>();
    InstallJpegErrorTrap(s->errors);
    if (setjmp(s->errors.jump)) return false;

    MakeDecompressor(*s, s->src, s->srcMade);
    jpeg_mem_src(&s->src, source.data(), static_cast<unsigned long>(source.size()));
    if (request.copyMarkers) {
        jpeg_save_markers(&s->src, JPEG_COM, 0xFFFF);
        for (int i = 0; i < 16; ++i) jpeg_save_markers(&s->src, JPEG_APP0 + i, 0xFFFF);
    }
    if (jpeg_read_header(&s->src, TRUE) != JPEG_HEADER_OK || !PictureSizeAcceptable(s->src))
        return false;
    if (!MakePlan(*s, request)) return false;

    if (dropping) {
        MakeDecompressor(*s, s->drop, s->dropMade);
        jpeg_mem_src(&s->drop, request.dropFile->data(),
                     static_cast<unsigned long>(request.dropFile->size()));
        if (jpeg_read_header(&s->drop, TRUE) != JPEG_HEADER_OK || !PictureSizeAcceptable(s->drop))
            return false;
        if (!PlanDrop(*s, request)) return false;
    }

    // The destination's arrays come from the source's memory manager, which makes them real
    // while it reads the coefficients.
    if (!s->plan.direct) {
        for (int c = 0; c < s->src.num_components; ++c) {
            const ComponentPlan& cp = s->plan.comps[c];
            s->dstArrays[c] = (*s->src.mem->request_virt_barray)(
                reinterpret_cast<j_common_ptr>(&s->src), JPOOL_IMAGE, TRUE, JDIMENSION(cp.dstCols),
                JDIMENSION(cp.dstRows), JDIMENSION(cp.dstV));
        }
    }
    s->srcArrays = jpeg_read_coefficients(&s->src);
    if (dropping) s->dropArrays = jpeg_read_coefficients(&s->drop);

    s->dst.err = &s->errors.pub;
    jpeg_create_compress(&s->dst);
    s->dstMade = true;
    s->dst.mem->max_memory_to_use = kMaxCodecMemory;
    jpeg_copy_critical_parameters(&s->src, &s->dst);
    s->dst.image_width = JDIMENSION(s->plan.outWidth);
    s->dst.image_height = JDIMENSION(s->plan.outHeight);
    if (Transposes(t)) TransposeParameters(s->dst);
    s->dst.optimize_coding = TRUE;
    // An EXIF block must stay the first block of the file to be found by EXIF readers.
    if (request.copyMarkers && s->src.marker_list && s->src.marker_list->marker == JPEG_APP0 + 1 &&
        IsExifBlock(s->src.marker_list->data, s->src.marker_list->data_length))
        s->dst.write_JFIF_header = FALSE;

    if (dropping && !DropBlocks(*s)) return false;

    jpeg_mem_dest(&s->dst, &s->outBuffer, &s->outSize);
    jpeg_write_coefficients(&s->dst, s->plan.direct ? s->srcArrays : s->dstArrays);
    if (request.copyMarkers) WriteMarkers(*s);
    if (!s->plan.direct) FillDestination(*s, t);
    jpeg_finish_compress(&s->dst);
    jpeg_finish_decompress(&s->src);
    if (dropping) jpeg_finish_decompress(&s->drop);

    out.assign(s->outBuffer, s->outBuffer + s->outSize);
    return true;
}

bool WithJpegHeader(const std::vector<uint8_t>& data,
                    const std::function<bool(jpeg_decompress_struct*)>& use, bool saveMarkers)
{
    if (data.empty() || !use) return false;
    auto s = std::make_unique<Session>();
    InstallJpegErrorTrap(s->errors);
    if (setjmp(s->errors.jump)) return false;
    MakeDecompressor(*s, s->src, s->srcMade);
    jpeg_mem_src(&s->src, data.data(), static_cast<unsigned long>(data.size()));
    if (saveMarkers) {
        jpeg_save_markers(&s->src, JPEG_COM, 0xFFFF);
        for (int i = 0; i < 16; ++i) jpeg_save_markers(&s->src, JPEG_APP0 + i, 0xFFFF);
    }
    if (jpeg_read_header(&s->src, TRUE) != JPEG_HEADER_OK || !PictureSizeAcceptable(s->src))
        return false;
    // The callback's own libjpeg work reports through its own error manager; nothing it does
    // can jump back here.
    return use(&s->src);
}
