// Row-major cells that own their storage.
#pragma once

#include "sim/bytes.h"

namespace sim {

template <class Cell>
struct grid {
    u16 width = 0;
    u16 height = 0;
    std::vector<Cell> cells;

    grid() = default;
    grid(u16 columns, u16 rows, const Cell& value = {})
        : width(columns), height(rows), cells(size_t{columns} * rows, value) {}

    Cell& operator()(i32 x, i32 y) { return cells[index_of(x, y)]; }
    const Cell& operator()(i32 x, i32 y) const { return cells[index_of(x, y)]; }

    // Sets the cells from `left` and `top` up to, but without, `right` and `bottom`.
    void fill(i32 left, i32 top, i32 right, i32 bottom, const Cell& value) {
        for (i32 y = top; y < bottom; ++y) {
            for (i32 x = left; x < right; ++x) (*this)(x, y) = value;
        }
    }

private:
    [[nodiscard]] size_t index_of(i32 x, i32 y) const {
        return static_cast<size_t>(y) * width + static_cast<size_t>(x);
    }
};

}  // namespace sim
