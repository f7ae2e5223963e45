// Lossless transforms over libjpeg's coefficient interface (jpeg_read_coefficients,
// jpeg_write_coefficients): the block grid of each component is rebuilt in the destination's
// orientation and every block's coefficients are rearranged in the frequency domain.
#include "imaging/jpeg/QvJpegLossless.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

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
// The most a marker segment holds besides its length.
constexpr size_t kMaxMarkerPayload = 65533;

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
    jvirt_barray_ptr dstArrays[MAX_COMPONENTS]{};
    jvirt_barray_ptr* srcArrays = nullptr;
    jvirt_barray_ptr* dropArrays = nullptr;
    Plan plan;
    // The EXIF block that goes into the result in place of the source's (exifMarker), when it
    // changes with the picture.
    jpeg_saved_marker_ptr exifMarker = nullptr;
    std::vector<uint8_t> exifCopy;
    // The coefficient arrays the decompressors asked for, with their sizes in bytes.
    std::vector<std::pair<jvirt_barray_ptr, size_t>> arrays;
    // The compressed result, handed to the caller only when the whole file is written.
    std::vector<uint8_t> result;
    jpeg_destination_mgr destination{};

    ~Session()
    {
        if (dstMade) jpeg_destroy_compress(&dst);
        if (dropMade) jpeg_destroy_decompress(&drop);
        if (srcMade) jpeg_destroy_decompress(&src);
    }
};

// The library's own methods that RequestArray and RealizeArrays wrap: the same functions for
// every codec object.
std::atomic<jvirt_barray_ptr (*)(j_common_ptr, int, boolean, JDIMENSION, JDIMENSION, JDIMENSION)>
    g_requestArray{nullptr};
std::atomic<void (*)(j_common_ptr)> g_realizeArrays{nullptr};

// Notes each coefficient array a decompressor of a session asks for, with its size.
jvirt_barray_ptr RequestArray(j_common_ptr cinfo, int pool, boolean preZero,
                              JDIMENSION blocksPerRow, JDIMENSION rows, JDIMENSION maxAccess)
{
    jvirt_barray_ptr array =
        g_requestArray.load()(cinfo, pool, preZero, blocksPerRow, rows, maxAccess);
    auto* session = static_cast<Session*>(cinfo->client_data);
    try {
        if (session && array)
            session->arrays.push_back({array, size_t(blocksPerRow) * rows * sizeof(JBLOCK)});
    } catch (const std::bad_alloc&) {
        // Only the advice for this array is lost.
    }
    return array;
}

// The coefficient arrays of a camera picture are tens of megabytes of fresh memory that the
// first write maps page by page: thousands of page faults, a good part of a turn's time. Once
// the library has allocated them (each array's rows lie in one block when it fits in memory, as
// here always), they are asked to be backed by huge pages before anything is written, which
// turns those faults into a few. Only advice: where huge pages are not to be had, nothing
// changes.
void RealizeArrays(j_common_ptr cinfo)
{
    g_realizeArrays.load()(cinfo);
    auto* session = static_cast<Session*>(cinfo->client_data);
    if (!session) return;
    constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
    for (const auto& [array, bytes] : session->arrays) {
        if (bytes < 2 * kHugePage) continue;
        // The first row, written first anyway: its address is where the array's block starts.
        JBLOCKARRAY row = (*cinfo->mem->access_virt_barray)(cinfo, array, 0, 1, TRUE);
        const uintptr_t begin = uintptr_t(row[0]);
        const uintptr_t start = (begin + kHugePage - 1) & ~(kHugePage - 1);
        const uintptr_t end = (begin + bytes) & ~(kHugePage - 1);
        if (end > start)
            (void)::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    }
    session->arrays.clear();
}

// The compressor's output goes straight into the session's vector, sized once for about the
// source's length, so that the file is neither grown step by step nor copied again at the end.
void StartVectorDestination(Session& s, size_t expected)
{
    s.result.resize(expected + expected / 8 + 65536);
    s.destination.next_output_byte = s.result.data();
    s.destination.free_in_buffer = s.result.size();
    s.destination.init_destination = [](j_compress_ptr) {};
    s.destination.term_destination = [](j_compress_ptr) {};
    // The library calls this with the whole buffer full.
    s.destination.empty_output_buffer = [](j_compress_ptr cinfo) -> boolean {
        auto& session = *static_cast<Session*>(cinfo->client_data);
        const size_t used = session.result.size();
        bool grown = true;
        try {
            session.result.resize(used * 2);
        } catch (const std::bad_alloc&) {
            grown = false;
        }
        if (!grown) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
        session.destination.next_output_byte = session.result.data() + used;
        session.destination.free_in_buffer = session.result.size() - used;
        return TRUE;
    };
    s.dst.client_data = &s;
    s.dst.dest = &s.destination;
}

void MakeDecompressor(Session& s, jpeg_decompress_struct& cinfo, bool& made)
{
    cinfo.err = &s.errors.pub;
    jpeg_create_decompress(&cinfo);
    made = true;
    cinfo.mem->max_memory_to_use = kMaxCodecMemory;
    cinfo.client_data = &s;
    g_requestArray.store(cinfo.mem->request_virt_barray);
    g_realizeArrays.store(cinfo.mem->realize_virt_arrays);
    cinfo.mem->request_virt_barray = RequestArray;
    cinfo.mem->realize_virt_arrays = RealizeArrays;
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
// frequencies of the mirrored direction, transposing swaps u and v. One loop per transform,
// fixed when compiled, so that the inner loop has no decisions left.
template <int T>
void TransformBlock(const JCOEF* in, JCOEF* out)
{
    constexpr bool transposes = T == QV_JXFORM_TRANSPOSE || T == QV_JXFORM_TRANSVERSE ||
                                T == QV_JXFORM_ROT_90 || T == QV_JXFORM_ROT_270;
    for (int v = 0; v < DCTSIZE; ++v) {
        for (int u = 0; u < DCTSIZE; ++u) {
            const int value = transposes ? in[u * 8 + v] : in[v * 8 + u];
            bool negate = false;
            if constexpr (T == QV_JXFORM_FLIP_H || T == QV_JXFORM_ROT_90) negate = u & 1;
            if constexpr (T == QV_JXFORM_FLIP_V || T == QV_JXFORM_ROT_270) negate = v & 1;
            if constexpr (T == QV_JXFORM_TRANSVERSE || T == QV_JXFORM_ROT_180) negate = (u + v) & 1;
            out[v * 8 + u] = JCOEF(negate ? -value : value);
        }
    }
}

// The row pointers of a whole coefficient array. The arrays here always lie wholly in memory
// (the library has no backing store: a picture that does not fit fails while it is read), so
// the rows never move and each pointer stays valid until the array is freed. A writable array
// is walked from its first row on, so that the library counts every row as defined without
// clearing it first; the caller then writes every block.
std::vector<JBLOCKROW> ArrayRows(jpeg_decompress_struct& cinfo, jvirt_barray_ptr array, int rows,
                                 bool writable)
{
    std::vector<JBLOCKROW> pointers(size_t(std::max(rows, 0)));
    j_common_ptr common = reinterpret_cast<j_common_ptr>(&cinfo);
    for (int y = 0; y < rows; ++y)
        pointers[size_t(y)] = (*cinfo.mem->access_virt_barray)(common, array, JDIMENSION(y), 1,
                                                               writable ? TRUE : FALSE)[0];
    return pointers;
}

template <int T>
void FillComponent(const ComponentPlan& cp, const std::vector<JBLOCKROW>& in,
                   const std::vector<JBLOCKROW>& out)
{
    for (int y = 0; y < cp.dstRows; ++y) {
        JBLOCKROW row = out[size_t(y)];
        for (int x = 0; x < cp.dstCols; ++x) {
            int sx = 0, sy = 0;
            SourceBlock(T, cp, x, y, sx, sy);
            // Blocks with no source (the padding of a cropped or trimmed grid) stay zero.
            if (sx < 0 || sy < 0 || sx >= cp.srcCols || sy >= cp.srcRows)
                std::memset(row[x], 0, sizeof(JBLOCK));
            else
                TransformBlock<T>(in[size_t(sy)][sx], row[x]);
        }
    }
}

// FillComponent for each transform code from QV_JXFORM_NONE to QV_JXFORM_ROT_270.
using FillFunction = void (*)(const ComponentPlan&, const std::vector<JBLOCKROW>&,
                              const std::vector<JBLOCKROW>&);
constexpr FillFunction kFills[] = {
    FillComponent<QV_JXFORM_NONE>,       FillComponent<QV_JXFORM_FLIP_H>,
    FillComponent<QV_JXFORM_FLIP_V>,     FillComponent<QV_JXFORM_TRANSPOSE>,
    FillComponent<QV_JXFORM_TRANSVERSE>, FillComponent<QV_JXFORM_ROT_90>,
    FillComponent<QV_JXFORM_ROT_180>,    FillComponent<QV_JXFORM_ROT_270>,
};

// Fills the destination arrays from the source's, block by block in the destination's order.
void FillDestination(Session& s, int t)
{
    for (int c = 0; c < s.src.num_components; ++c) {
        const ComponentPlan& cp = s.plan.comps[c];
        const std::vector<JBLOCKROW> in = ArrayRows(s.src, s.srcArrays[c], cp.srcRows, false);
        const std::vector<JBLOCKROW> out = ArrayRows(s.src, s.dstArrays[c], cp.dstRows, true);
        kFills[t >= QV_JXFORM_NONE && t <= QV_JXFORM_ROT_270 ? t : QV_JXFORM_NONE](cp, in, out);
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
// in for the source's, and the EXIF block goes as PrepareExif made it.
void WriteMarkers(Session& s)
{
    for (jpeg_saved_marker_ptr m = s.src.marker_list; m; m = m->next) {
        if (s.dst.write_JFIF_header && m->marker == JPEG_APP0 && StartsWith(m, "JFIF\0", 5))
            continue;
        if (s.dst.write_Adobe_marker && m->marker == JPEG_APP0 + 14 && StartsWith(m, "Adobe", 5))
            continue;
        if (m == s.exifMarker) {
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

bool TurnsOrFlips(int transform)
{
    return transform >= QV_JXFORM_FLIP_H && transform <= QV_JXFORM_ROT_270;
}

// Everything one decode and encode of a small picture touches after setjmp.
struct SmallPictureSession
{
    JpegErrorTrap errors{};
    jpeg_decompress_struct in{};
    jpeg_compress_struct out{};
    bool inMade = false, outMade = false;
    std::vector<JSAMPLE> pixels, turned;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;

    ~SmallPictureSession()
    {
        if (outMade) jpeg_destroy_compress(&out);
        if (inMade) jpeg_destroy_decompress(&in);
        std::free(buffer);
    }
};

// A picture whose partial edge blocks cannot be moved (as the thumbnail of a camera picture
// often has) decoded, turned and compressed again; only for small pictures.
bool ReencodeTurned(const std::vector<uint8_t>& source, int t, std::vector<uint8_t>& out)
{
    constexpr uint64_t kMaxSmallPixels = uint64_t(1) << 20;
    auto s = std::make_unique<SmallPictureSession>();
    s->in.err = InstallJpegErrorTrap(s->errors);
    if (setjmp(s->errors.jump)) return false;
    jpeg_create_decompress(&s->in);
    s->inMade = true;
    jpeg_mem_src(&s->in, source.data(), static_cast<unsigned long>(source.size()));
    if (jpeg_read_header(&s->in, TRUE) != JPEG_HEADER_OK) return false;
    const bool grey = s->in.num_components == 1;
    if (!grey && s->in.num_components != 3) return false;
    s->in.out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&s->in);
    const int w = int(s->in.output_width), h = int(s->in.output_height);
    const int n = int(s->in.output_components);
    if (uint64_t(w) * uint64_t(h) > kMaxSmallPixels || w == 0 || h == 0) return false;
    s->pixels.resize(size_t(w) * size_t(h) * size_t(n));
    while (s->in.output_scanline < s->in.output_height) {
        JSAMPROW row = s->pixels.data() + size_t(s->in.output_scanline) * size_t(w) * size_t(n);
        jpeg_read_scanlines(&s->in, &row, 1);
    }
    jpeg_finish_decompress(&s->in);

    // The same mapping as the blocks', with the whole picture as the span.
    ComponentPlan whole;
    whole.spanCols = w;
    whole.spanRows = h;
    const int tw = Transposes(t) ? h : w, th = Transposes(t) ? w : h;
    s->turned.resize(s->pixels.size());
    for (int y = 0; y < th; ++y) {
        for (int x = 0; x < tw; ++x) {
            int sx = 0, sy = 0;
            SourceBlock(t, whole, x, y, sx, sy);
            std::memcpy(&s->turned[(size_t(y) * size_t(tw) + size_t(x)) * size_t(n)],
                        &s->pixels[(size_t(sy) * size_t(w) + size_t(sx)) * size_t(n)], size_t(n));
        }
    }

    s->out.err = &s->errors.pub;
    jpeg_create_compress(&s->out);
    s->outMade = true;
    jpeg_mem_dest(&s->out, &s->buffer, &s->size);
    s->out.image_width = JDIMENSION(tw);
    s->out.image_height = JDIMENSION(th);
    s->out.input_components = n;
    s->out.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&s->out);
    jpeg_set_quality(&s->out, 90, TRUE);
    jpeg_start_compress(&s->out, TRUE);
    while (s->out.next_scanline < s->out.image_height) {
        JSAMPROW row = s->turned.data() + size_t(s->out.next_scanline) * size_t(tw) * size_t(n);
        jpeg_write_scanlines(&s->out, &row, 1);
    }
    jpeg_finish_compress(&s->out);
    out.assign(s->buffer, s->buffer + s->size);
    return true;
}

// The EXIF block of the source as the result must carry it, in s.exifCopy (empty when the
// block goes over as it is): the picture size when it changes, and for a turn or flip the
// thumbnail turned with the picture.
void PrepareExif(Session& s, const CqvJpegTransformRequest& request)
{
    const int t = request.transform;
    const bool turns = TurnsOrFlips(t);
    for (jpeg_saved_marker_ptr m = s.src.marker_list; m; m = m->next) {
        if (m->marker != JPEG_APP0 + 1 || !IsExifBlock(m->data, m->data_length)) continue;
        if (!s.plan.sizeChanged && !turns) return;
        s.exifMarker = m;
        s.exifCopy.assign(m->data, m->data + m->data_length);
        if (s.plan.sizeChanged)
            UpdateExifPictureSize(s.exifCopy, uint32_t(s.plan.outWidth),
                                  uint32_t(s.plan.outHeight));
        if (turns) (void)TurnExifThumbnail(s.exifCopy, t);
        return;
    }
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
    if (request.copyMarkers) PrepareExif(*s, request);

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
                reinterpret_cast<j_common_ptr>(&s->src), JPOOL_IMAGE, FALSE, JDIMENSION(cp.dstCols),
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

    StartVectorDestination(*s, source.size());
    jpeg_write_coefficients(&s->dst, s->plan.direct ? s->srcArrays : s->dstArrays);
    if (request.copyMarkers) WriteMarkers(*s);
    if (!s->plan.direct) FillDestination(*s, t);
    jpeg_finish_compress(&s->dst);
    jpeg_finish_decompress(&s->src);
    if (dropping) jpeg_finish_decompress(&s->drop);

    s->result.resize(s->result.size() - s->destination.free_in_buffer);
    out.swap(s->result);
    return true;
}

bool TurnExifThumbnail(std::vector<uint8_t>& app1, int transform)
{
    if (!TurnsOrFlips(transform)) return false;
    size_t offset = 0, length = 0;
    if (!FindExifThumbnail(app1.data(), app1.size(), offset, length)) return false;
    const std::vector<uint8_t> thumbnail(app1.begin() + std::ptrdiff_t(offset),
                                         app1.begin() + std::ptrdiff_t(offset + length));
    CqvJpegTransformRequest turn;
    turn.transform = transform;
    std::vector<uint8_t> turned;
    return (TransformJpegData(thumbnail, turn, turned) ||
            ReencodeTurned(thumbnail, transform, turned)) &&
           ReplaceExifThumbnail(app1, turned, kMaxMarkerPayload);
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
