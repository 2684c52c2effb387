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

template <int Size, class Spacing>
ZEQ_KERNEL void transpose_square(const transpose_operands<Spacing>& given) {
    const transpose_operands<Spacing> operands = given;
    ZEQ_UNROLL
    for (int row = 0; row < Size; ++row) operands.template move<Size>(row, 0);
}

template <class Spacing>
void transpose_unrolled(const transpose_operands<Spacing>& operands) {
    with_unrolled_size(operands.width, [&]<int Size>() { transpose_square<Size>(operands); });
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

inline void transpose_in_tiles(const transpose_operands<packed>& band, isize first_column) {
    isize row = 0;
    for (; row + tile_size <= band.height; row += tile_size) {
        transpose_tile(band.source.from(row, first_column), band.target.from(first_column, row));
    }
    for (; row < band.height; ++row) band.move<tile_size>(row, first_column);
}

// Fills one target row, with aligned vector stores between its two ends.
inline void transpose_column(const transpose_operands<packed>& band, isize column) {
    const target_vector<packed> target = band.target.row(column);
    isize row = 0;
    for (; row < band.height && target.from(row).address() % sizeof(u32x4) != 0; ++row) {
        band.move(row, column);
    }
    for (; row + tile_size <= band.height; row += tile_size) {
        store(target, row, load<u32x4>(band.source.column(column), row));
    }
    for (; row < band.height; ++row) band.move(row, column);
}

template <class Byte>
bool are_rows_aligned(matrix_view<Byte, packed> matrix, size_t bytes) {
    return (matrix.first_row.address() | static_cast<size_t>(matrix.row_bytes)) % bytes == 0;
}

ZEQ_KERNEL inline void transpose_band(const transpose_operands<packed>& given) {
    const transpose_operands<packed> band = given;
    isize column = 0;
    if (are_rows_aligned(band.source, sizeof(u64)) &&
        are_rows_aligned(band.target, sizeof(u32x4))) {
        for (; column + tile_size <= band.width; column += tile_size) {
            transpose_in_tiles(band, column);
        }
    }
    for (; column < band.width; ++column) transpose_column(band, column);
}

}  // namespace
}  // namespace zeq
