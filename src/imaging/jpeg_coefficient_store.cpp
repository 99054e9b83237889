#include "imaging/jpeg_coefficient_store.h"

#include <sys/mman.h>
#include <unistd.h>

#include <jerror.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "imaging/effect_image.h"

namespace moravin {

// One component's array. Whole arrays are one mapping of full blocks; compact arrays are one
// mapping of packed blocks (mask, then the zone's values) and a window of full blocks.
struct CoefficientArray {
    JDIMENSION blocksPerRow;
    JDIMENSION rows;
    JDIMENSION maxAccess;  // the most rows one access asks for
    int component;         // the request's place: components request their arrays in order
    unsigned char* base;   // the mapping (full or packed blocks)
    std::size_t bytes;
    std::size_t rowBytes;
    std::size_t released;    // bytes from the start given back
    JDIMENSION packedRows;   // compact: rows from this one on were never packed, so are zero
    JBLOCKROW* rowPointers;  // whole: every row
    // Compact only (zoneSize 0 for a whole array).
    int zoneSize;  // the reduced inverse DCT's size N, 1 to 7
    std::size_t blockBytes;
    JBLOCKROW* window;     // maxAccess rows from windowStart
    JBLOCKROW* spare;      // as many, to rebuild the window in
    JBLOCKROW* freed;      // as many, the buffers of the rows a move leaves
    unsigned char* dirty;  // per window row: written since it was unpacked
    unsigned char* spareDirty;
    JDIMENSION windowStart;
    bool windowLoaded;
    bool windowWritable;  // unpacked for the input scans (stand-ins outside the zone)
    CoefficientArray* next;
};

namespace {

[[noreturn]] void exitWith(j_common_ptr cinfo, int code) {
    cinfo->err->msg_code = code;
    (*cinfo->err->error_exit)(cinfo);
    std::abort();  // error_exit never returns
}

JpegCoefficientArrays& arraysOf(j_common_ptr cinfo) {
    return *static_cast<JpegCoefficientArrays*>(cinfo->client_data);
}

// The rows (and, the same, the columns) of a block that the inverse DCT of size N reads: the
// reduced kernels of sizes 2 and 4 skip some, the others read the top-left N x N.
template <int N>
constexpr auto kZoneLines = [] {
    if constexpr (N == 2) {
        return std::array<int, 5>{0, 1, 3, 5, 7};
    } else if constexpr (N == 4) {
        return std::array<int, 7>{0, 1, 2, 3, 5, 6, 7};
    } else {
        std::array<int, N> lines{};
        for (int i = 0; i < N; ++i) lines[i] = i;
        return lines;
    }
}();

std::size_t zoneCount(int n) {
    const std::size_t lines = n == 2 ? 5 : n == 4 ? 7 : std::size_t(n);
    return lines * lines;
}

// A nonzero value with bit (1 << Al) clear for every successive-approximation bit Al the decoder
// accepts (0 to 13): a refinement scan then treats it as any earlier nonzero coefficient, and
// what it adds never carries it to zero or beyond the type.
constexpr JCOEF kStandIn = 0x4000;

// For each byte of a mask, one block row with kStandIn where the byte's bits are set.
struct StandInRows {
    alignas(16) JCOEF rows[256][8];
};
constexpr StandInRows kStandInRows = [] {
    StandInRows t{};
    for (int m = 0; m < 256; ++m)
        for (int c = 0; c < 8; ++c) t.rows[m][c] = (m >> c) & 1 ? kStandIn : 0;
    return t;
}();

// Bit i set where coefficient i (natural order) is nonzero.
std::uint64_t nonzeroMask(const JCOEF* block) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    std::uint64_t mask = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i + 8));
        const __m128i zeros = _mm_packs_epi16(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b, zero));
        mask |= std::uint64_t(~unsigned(_mm_movemask_epi8(zeros)) & 0xFFFFu) << (16 * i);
    }
    return mask;
#else
    std::uint64_t mask = 0;
    for (int i = 0; i < DCTSIZE2; ++i) mask |= std::uint64_t(block[i] != 0) << i;
    return mask;
#endif
}

// Zones of the top-left N x N are copied a row of N at a time.
template <int N>
constexpr bool kSquareZone = N != 2 && N != 4;

template <int N>
void packRow(const JBLOCK* blocks, unsigned char* out, JDIMENSION count) {
    constexpr auto lines = kZoneLines<N>;
    constexpr std::size_t zone = lines.size() * lines.size();
    for (JDIMENSION b = 0; b < count; ++b, out += 8 + 2 * zone) {
        const JCOEF* block = blocks[b];
        const std::uint64_t mask = nonzeroMask(block);
        std::memcpy(out, &mask, 8);
        if constexpr (kSquareZone<N>) {
            for (int r = 0; r < N; ++r) std::memcpy(out + 8 + 2 * N * r, block + 8 * r, 2 * N);
        } else {
            JCOEF values[zone];
            std::size_t k = 0;
            for (const int r : lines)
                for (const int c : lines) values[k++] = block[r * 8 + c];
            std::memcpy(out + 8, values, sizeof values);
        }
    }
}

template <int N>
void unpackRow(const unsigned char* in, JBLOCK* blocks, JDIMENSION count, bool writable) {
    constexpr auto lines = kZoneLines<N>;
    constexpr std::size_t zone = lines.size() * lines.size();
    for (JDIMENSION b = 0; b < count; ++b, in += 8 + 2 * zone) {
        JCOEF* block = blocks[b];
        if (writable) {
            std::uint64_t mask;
            std::memcpy(&mask, in, 8);
            for (int r = 0; r < 8; ++r)
                std::memcpy(block + 8 * r, kStandInRows.rows[(mask >> (8 * r)) & 0xFF], 16);
        } else {
            std::memset(block, 0, sizeof(JBLOCK));
        }
        if constexpr (kSquareZone<N>) {
            for (int r = 0; r < N; ++r) std::memcpy(block + 8 * r, in + 8 + 2 * N * r, 2 * N);
        } else {
            JCOEF values[zone];
            std::memcpy(values, in + 8, sizeof values);
            std::size_t k = 0;
            for (const int r : lines)
                for (const int c : lines) block[r * 8 + c] = values[k++];
        }
    }
}

void packRowOf(CoefficientArray& a, JDIMENSION row, const JBLOCK* blocks) {
    a.packedRows = std::max(a.packedRows, row + 1);
    unsigned char* out = a.base + a.rowBytes * row;
    switch (a.zoneSize) {
        case 1:
            return packRow<1>(blocks, out, a.blocksPerRow);
        case 2:
            return packRow<2>(blocks, out, a.blocksPerRow);
        case 3:
            return packRow<3>(blocks, out, a.blocksPerRow);
        case 4:
            return packRow<4>(blocks, out, a.blocksPerRow);
        case 5:
            return packRow<5>(blocks, out, a.blocksPerRow);
        case 6:
            return packRow<6>(blocks, out, a.blocksPerRow);
        default:
            return packRow<7>(blocks, out, a.blocksPerRow);
    }
}

void unpackRowOf(const CoefficientArray& a, JDIMENSION row, JBLOCK* blocks, bool writable) {
    if (row >= a.packedRows) {
        std::memset(blocks, 0, sizeof(JBLOCK) * a.blocksPerRow);
        return;
    }
    const unsigned char* in = a.base + a.rowBytes * row;
    switch (a.zoneSize) {
        case 1:
            return unpackRow<1>(in, blocks, a.blocksPerRow, writable);
        case 2:
            return unpackRow<2>(in, blocks, a.blocksPerRow, writable);
        case 3:
            return unpackRow<3>(in, blocks, a.blocksPerRow, writable);
        case 4:
            return unpackRow<4>(in, blocks, a.blocksPerRow, writable);
        case 5:
            return unpackRow<5>(in, blocks, a.blocksPerRow, writable);
        case 6:
            return unpackRow<6>(in, blocks, a.blocksPerRow, writable);
        default:
            return unpackRow<7>(in, blocks, a.blocksPerRow, writable);
    }
}

// Packs the window's written rows back and forgets it.
void flushWindow(CoefficientArray& a) {
    if (!a.windowLoaded) return;
    for (JDIMENSION i = 0; i < a.maxAccess; ++i) {
        const JDIMENSION row = a.windowStart + i;
        if (a.dirty[i] && row < a.rows) packRowOf(a, row, a.window[i]);
        a.dirty[i] = 0;
    }
    a.windowLoaded = false;
}

// Moves the window to start at `start`: the rows it keeps stay as they are, the rows it leaves
// are packed if written, the rows it gains are unpacked.
void moveWindow(CoefficientArray& a, JDIMENSION start) {
    const JDIMENSION size = a.maxAccess, old = a.windowStart;
    const bool loaded = a.windowLoaded;
    auto within = [size](JDIMENSION row, JDIMENSION from) {
        return row >= from && row - from < size;
    };
    JDIMENSION freeCount = 0;
    for (JDIMENSION i = 0; i < size; ++i) {
        const JDIMENSION row = old + i;
        if (loaded && within(row, start)) continue;
        if (loaded && a.dirty[i] && row < a.rows) packRowOf(a, row, a.window[i]);
        a.freed[freeCount++] = a.window[i];
    }
    for (JDIMENSION j = 0; j < size; ++j) {
        const JDIMENSION row = start + j;
        if (loaded && within(row, old)) {
            a.spare[j] = a.window[row - old];
            a.spareDirty[j] = a.dirty[row - old];
        } else {
            a.spare[j] = a.freed[--freeCount];
            a.spareDirty[j] = 0;
            if (row < a.rows) unpackRowOf(a, row, a.spare[j], a.windowWritable);
        }
    }
    std::swap(a.window, a.spare);
    std::swap(a.dirty, a.spareDirty);
    a.windowStart = start;
    a.windowLoaded = true;
}

// Gives the memory of an array's rows above `row` back to the system, a megabyte at a time:
// the picture's pixels take the place of the coefficients as the output pass goes, and each
// call costs the other threads' address translations, so a call a row would cost more than
// the memory is worth.
void releaseRowsAbove(CoefficientArray& a, JDIMENSION row) {
    constexpr std::size_t kStep = std::size_t(1) << 20;
    static const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    const std::size_t done = a.rowBytes * row / page * page;
    if (done < a.released + kStep) return;
    ::madvise(a.base + a.released, done - a.released, MADV_DONTNEED);
    a.released = done;
}

JBLOCKARRAY accessCompact(j_common_ptr cinfo, CoefficientArray& a, JDIMENSION start,
                          JDIMENSION count, boolean writable) {
    if (count > a.maxAccess) exitWith(cinfo, JERR_BAD_VIRTUAL_ACCESS);
    const bool forInput = writable != FALSE;
    if (a.windowLoaded && a.windowWritable != forInput) flushWindow(a);
    a.windowWritable = forInput;
    const JDIMENSION end = start + count;
    if (!a.windowLoaded || start < a.windowStart || end > a.windowStart + a.maxAccess) {
        // As libjpeg's own arrays: moving forward, the window starts at the rows asked for;
        // moving back, it ends with them.
        const JDIMENSION to = a.windowLoaded && start <= a.windowStart
                                  ? (end > a.maxAccess ? end - a.maxAccess : 0)
                                  : start;
        moveWindow(a, to);
    }
    if (forInput) {
        std::memset(a.dirty + (start - a.windowStart), 1, count);
    } else {
        // The output pass: the packed rows above are never read again.
        releaseRowsAbove(a, a.windowStart);
    }
    return a.window + (start - a.windowStart);
}

jvirt_barray_ptr requestCoefficients(j_common_ptr cinfo, int, boolean, JDIMENSION blocksPerRow,
                                     JDIMENSION rows, JDIMENSION maxAccess) {
    JpegCoefficientArrays& arrays = arraysOf(cinfo);
    auto* a = static_cast<CoefficientArray*>(
        arrays.original.alloc_small(cinfo, JPOOL_IMAGE, sizeof(CoefficientArray)));
    *a = CoefficientArray{};
    a->blocksPerRow = blocksPerRow;
    a->rows = rows;
    a->maxAccess = maxAccess;
    a->component = arrays.requested++;
    a->next = arrays.first;
    arrays.first = a;
    return reinterpret_cast<jvirt_barray_ptr>(a);
}

// The reduced inverse DCT size of the array's component, or 0 when its blocks are read whole
// (or the array is not a component's, as far as its size tells).
int reducedSize(j_common_ptr cinfo, const CoefficientArray& a) {
    if (!cinfo->is_decompressor) return 0;
    const auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (a.component >= d->num_components || !d->comp_info) return 0;
    const jpeg_component_info& c = d->comp_info[a.component];
    auto roundUp = [](JDIMENSION n, int m) {
        return JDIMENSION((n + JDIMENSION(m) - 1) / JDIMENSION(m) * JDIMENSION(m));
    };
    if (a.blocksPerRow != roundUp(c.width_in_blocks, c.h_samp_factor) ||
        a.rows != roundUp(c.height_in_blocks, c.v_samp_factor))
        return 0;
    return c.DCT_scaled_size >= 1 && c.DCT_scaled_size < DCTSIZE ? c.DCT_scaled_size : 0;
}

unsigned char* mapZeroed(j_common_ptr cinfo, std::size_t bytes) {
    if (!bytes) return nullptr;
    // Fresh anonymous memory is zero, as the decoder needs it (and zero packed blocks are zero).
    // The first scan writes every block, so all of it is mapped at once: one call instead of a
    // page fault for every 4 KB.
    void* base = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (base == MAP_FAILED || !base) exitWith(cinfo, JERR_OUT_OF_MEMORY);
    return static_cast<unsigned char*>(base);
}

void realizeWhole(j_common_ptr cinfo, JpegCoefficientArrays& arrays, CoefficientArray& a) {
    a.rowBytes = std::size_t(a.blocksPerRow) * sizeof(JBLOCK);
    a.bytes = a.rowBytes * a.rows;
    a.base = mapZeroed(cinfo, a.bytes);
    a.rowPointers = static_cast<JBLOCKROW*>(arrays.original.alloc_large(
        cinfo, JPOOL_IMAGE, std::size_t(a.rows) * sizeof(JBLOCKROW) + 1));
    for (JDIMENSION r = 0; r < a.rows; ++r)
        a.rowPointers[r] = reinterpret_cast<JBLOCKROW>(a.base + a.rowBytes * r);
    arrays.heldBytes += a.bytes;
}

void realizeCompact(j_common_ptr cinfo, JpegCoefficientArrays& arrays, CoefficientArray& a,
                    int zoneSize) {
    a.zoneSize = zoneSize;
    a.blockBytes = 8 + 2 * zoneCount(zoneSize);
    a.rowBytes = std::size_t(a.blocksPerRow) * a.blockBytes;
    a.bytes = a.rowBytes * a.rows;
    a.base = mapZeroed(cinfo, a.bytes);
    const std::size_t windowRowBytes = std::size_t(a.blocksPerRow) * sizeof(JBLOCK);
    auto* blocks = static_cast<unsigned char*>(
        arrays.original.alloc_large(cinfo, JPOOL_IMAGE, windowRowBytes * a.maxAccess));
    a.window = static_cast<JBLOCKROW*>(
        arrays.original.alloc_small(cinfo, JPOOL_IMAGE, 3 * sizeof(JBLOCKROW) * a.maxAccess));
    a.spare = a.window + a.maxAccess;
    a.freed = a.spare + a.maxAccess;
    a.dirty = static_cast<unsigned char*>(
        arrays.original.alloc_small(cinfo, JPOOL_IMAGE, 2 * std::size_t(a.maxAccess)));
    a.spareDirty = a.dirty + a.maxAccess;
    for (JDIMENSION i = 0; i < a.maxAccess; ++i) {
        a.window[i] = reinterpret_cast<JBLOCKROW>(blocks + windowRowBytes * i);
        a.dirty[i] = 0;
    }
    arrays.heldBytes += a.bytes + windowRowBytes * a.maxAccess;
}

void realizeArrays(j_common_ptr cinfo) {
    JpegCoefficientArrays& arrays = arraysOf(cinfo);
    arrays.original.realize_virt_arrays(cinfo);
    std::size_t wholeBytes = 0;
    for (CoefficientArray* a = arrays.first; a; a = a->next)
        wholeBytes += std::size_t(a->blocksPerRow) * a->rows * sizeof(JBLOCK);
    const bool compact = arrays.layout == JpegCoefficientLayout::Compact ||
                         (arrays.layout == JpegCoefficientLayout::Automatic &&
                          wholeBytes > kCompactCoefficientsAbove);
    // Large arrays come on top of the screen memory kept for the next picture change.
    if (wholeBytes > kCompactCoefficientsAbove) LetGoOfKeptScreenMemory();
    for (CoefficientArray* a = arrays.first; a; a = a->next) {
        if (a->base || a->window) continue;
        const int zoneSize = compact && a->maxAccess > 0 && a->blocksPerRow > 0 && a->rows > 0
                                 ? reducedSize(cinfo, *a)
                                 : 0;
        if (zoneSize)
            realizeCompact(cinfo, arrays, *a, zoneSize);
        else
            realizeWhole(cinfo, arrays, *a);
    }
}

JBLOCKARRAY accessCoefficients(j_common_ptr cinfo, jvirt_barray_ptr ptr, JDIMENSION start,
                               JDIMENSION count, boolean writable) {
    auto* a = reinterpret_cast<CoefficientArray*>(ptr);
    if ((!a->rowPointers && !a->window) || start + count > a->rows || start + count < start)
        exitWith(cinfo, JERR_BAD_VIRTUAL_ACCESS);
    if (a->zoneSize) return accessCompact(cinfo, *a, start, count, writable);
    if (!writable) {
        // The output pass: the rows above are never read again.
        releaseRowsAbove(*a, start);
    }
    return a->rowPointers + start;
}

void unmapArrays(j_common_ptr cinfo) {
    JpegCoefficientArrays& arrays = arraysOf(cinfo);
    for (CoefficientArray* a = arrays.first; a; a = a->next)
        if (a->base) ::munmap(a->base, a->bytes);
    arrays.first = nullptr;
    arrays.requested = 0;
}

void freePool(j_common_ptr cinfo, int pool) {
    if (pool == JPOOL_IMAGE) unmapArrays(cinfo);
    arraysOf(cinfo).original.free_pool(cinfo, pool);
}

void selfDestruct(j_common_ptr cinfo) {
    unmapArrays(cinfo);
    arraysOf(cinfo).original.self_destruct(cinfo);
}

}  // namespace

void JpegCoefficientArrays::install(jpeg_decompress_struct& cinfo, JpegCoefficientLayout chosen) {
    layout = chosen;
    cinfo.client_data = this;
    original = *cinfo.mem;
    cinfo.mem->request_virt_barray = requestCoefficients;
    cinfo.mem->realize_virt_arrays = realizeArrays;
    cinfo.mem->access_virt_barray = accessCoefficients;
    cinfo.mem->free_pool = freePool;
    cinfo.mem->self_destruct = selfDestruct;
}

}  // namespace moravin
