// The transpose. Elements move as 32-bit patterns, never as floats.
#pragma once

#include "matrix/kernels/operands.h"

namespace zeq {
namespace {

inline constexpr int tile_size = 4;

template <class Spacing>
struct transpose_operands {
    source_matrix<Spacing> source;
    target_matrix<Spacing> target;
    isize width;  // of the source
    isize height;

    // Moves `Columns` neighbours in one source row.
    template <int Columns = 1>
    void move(isize row, isize first_column) const {
        ZEQ_UNROLL
        for (int i = 0; i < Columns; ++i) {
            store(target.row(first_column + i), row, load<u32>(source.row(row), first_column + i));
        }
    }
};

// Four rows of four neighbours, in registers.
inline void transpose_tile(source_matrix<packed> source, target_matrix<packed> target) {
    bundle<u32x4, tile_size> rows;
    ZEQ_UNROLL
    for (int row = 0; row < tile_size; ++row) rows[row] = load<u32x4>(source.row(row), 0);

    const u32x4 top_left = __builtin_shufflevector(rows[0], rows[1], 0, 4, 1, 5);
    const u32x4 top_right = __builtin_shufflevector(rows[0], rows[1], 2, 6, 3, 7);
    const u32x4 bottom_left = __builtin_shufflevector(rows[2], rows[3], 0, 4, 1, 5);
    const u32x4 bottom_right = __builtin_shufflevector(rows[2], rows[3], 2, 6, 3, 7);
    store(target.row(0), 0, __builtin_shufflevector(top_left, bottom_left, 0, 1, 4, 5));
    store(target.row(1), 0, __builtin_shufflevector(top_left, bottom_left, 2, 3, 6, 7));
    store(target.row(2), 0, __builtin_shufflevector(top_right, bottom_right, 0, 1, 4, 5));
    store(target.row(3), 0, __builtin_shufflevector(top_right, bottom_right, 2, 3, 6, 7));
}

template <int Size, class Spacing>
ZEQ_KERNEL void transpose_square(const transpose_operands<Spacing>& given) {
    const transpose_operands<Spacing> operands = given;
    ZEQ_UNROLL
    for (int row = 0; row < Size; ++row) operands.template move<Size>(row, 0);
}

// Packed, the first four rows and columns go as one tile.
template <int Size>
ZEQ_KERNEL void transpose_square(const transpose_operands<packed>& given) {
    const transpose_operands<packed> operands = given;
    if constexpr (Size < tile_size) {
        ZEQ_UNROLL
        for (int row = 0; row < Size; ++row) operands.template move<Size>(row, 0);
    } else {
        transpose_tile(operands.source, operands.target);
        ZEQ_UNROLL
        for (int row = 0; row < Size; ++row) {
            if (row >= tile_size) operands.template move<tile_size>(row, 0);
            operands.template move<Size - tile_size>(row, tile_size);
        }
    }
}

// A packed square of four is a single tile, copied without a call.
template <int Size, class Spacing>
void transpose_any_square(const transpose_operands<Spacing>& operands) {
    if constexpr (Size == tile_size && is_packed<Spacing>) {
        transpose_tile(operands.source, operands.target);
    } else {
        transpose_square<Size>(operands);
    }
}

template <class Spacing>
void transpose_unrolled(const transpose_operands<Spacing>& operands) {
    with_unrolled_size(operands.width,
                       [&]<int Size>() { transpose_any_square<Size, Spacing>(operands); });
}

ZEQ_KERNEL inline void transpose_strided(const transpose_operands<strided>& given) {
    if (is_unrolled_square(given.width, given.height)) return transpose_unrolled(given);
    const transpose_operands<strided> operands = given;
    isize column = 0;
    for (; column + tile_size <= operands.width; column += tile_size) {
        for (isize row = 0; row < operands.height; ++row) operands.move<tile_size>(row, column);
    }
    for (; column < operands.width; ++column) {
        for (isize row = 0; row < operands.height; ++row) operands.move(row, column);
    }
}

inline void transpose_in_tiles(const transpose_operands<packed>& band, isize first_column) {
    isize row = 0;
    for (; row + tile_size <= band.height; row += tile_size) {
        transpose_tile(band.source.from(row, first_column), band.target.from(first_column, row));
    }
    for (; row < band.height; ++row) band.move<tile_size>(row, first_column);
}

// Fills one target row, with aligned vector stores between its two ends. A row that never reaches
// a 16-byte boundary, or has no four elements after it, goes element by element.
inline void transpose_column(const transpose_operands<packed>& band, isize column) {
    const target_vector<packed> target = band.target.row(column);
    const source_vector<strided> source = band.source.column(column);
    const isize lead_in = lead_in_to(sizeof(u32x4), target, band.height, tile_size);
    const auto move_each = [&](isize first, isize end) {
        for (isize row = first; row < end; ++row) store(target, row, load<u32>(source, row));
    };

    move_each(0, lead_in);
    isize row = lead_in;
    for (; row + tile_size <= band.height; row += tile_size) {
        store(target, row, load<u32x4>(source, row));
    }
    move_each(row, band.height);
}

// Every access is a byte copy, so the tiles need no alignment: unaligned rows only make some of
// their loads and stores straddle a cache line, which costs less than moving each element alone.
ZEQ_KERNEL inline void transpose_band(const transpose_operands<packed>& given) {
    const transpose_operands<packed> band = given;
    isize column = 0;
    for (; column + tile_size <= band.width; column += tile_size) transpose_in_tiles(band, column);
    for (; column < band.width; ++column) transpose_column(band, column);
}

// A thin matrix is never worth bypassing the caches for.
inline bool is_large_both_ways(isize width, isize height) {
    constexpr isize thin_up_to = 128;
    return smaller(width, height) > thin_up_to;
}

// Bands of `band_rows` source rows, each of which fills its own target columns.
template <class Kernel>
void walk_bands(const Kernel& kernel, i32 band_rows, const float* src, i32 srcRowStride, float* dst,
                i32 dstRowStride, i32 width, i32 height) {
    const isize src_row_elements = srcRowStride / element_bytes;
    for (i32 done = 0; done < height;) {
        const i32 rows = band_rows < height - done ? band_rows : height - done;
        kernel(src + done * src_row_elements, srcRowStride, dst + done, dstRowStride, width, rows);
        done += rows;
    }
}

}  // namespace
}  // namespace zeq
