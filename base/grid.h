// A view of row-major cells together with their width and height.
#pragma once

#include <cassert>
#include <span>

#include "base/convert.h"

namespace zeq {

// Sizes and positions are signed, so that differences near an edge cannot wrap.
template <class Cell>
struct grid_view {
    Cell* data = nullptr;
    i32 width = 0;
    i32 height = 0;

    [[nodiscard]] size_t size() const {
        return static_cast<size_t>(width) * static_cast<size_t>(height);
    }
    [[nodiscard]] bool empty() const { return size() == 0; }
    [[nodiscard]] bool contains(i32 x, i32 y) const {
        return x >= 0 && x < width && y >= 0 && y < height;
    }

    [[nodiscard]] std::span<Cell> cells() const { return {data, size()}; }
    [[nodiscard]] std::span<Cell> row(i32 y) const {
        assert(y >= 0 && y < height);
        return {data + std::ptrdiff_t{y} * width, static_cast<size_t>(width)};
    }
    Cell& operator()(i32 x, i32 y) const {
        assert(contains(x, y));
        return data[std::ptrdiff_t{y} * width + x];
    }

    operator grid_view<const Cell>() const { return {data, width, height}; }
};

// The start of `storage`, which must have the room, seen as a grid.
template <class Cell, size_t Extent>
grid_view<Cell> as_grid(std::span<Cell, Extent> storage, i32 width, i32 height) {
    const grid_view<Cell> grid{storage.data(), width, height};
    assert(width >= 0 && height >= 0 && grid.size() <= storage.size());
    return grid;
}

template <class A, class B>
bool same_size(const A& a, const B& b) {
    return a.width == b.width && a.height == b.height;
}

}  // namespace zeq
