#include "fsa/brush.h"

#include <algorithm>
#include <functional>

namespace zeq {
namespace {

void merge(std::span<const u8> marks, std::span<u8> into) {
    std::transform(marks.begin(), marks.end(), into.begin(), into.begin(), std::bit_or<u8>{});
}

// Lets each mark of `source` reach its four neighbours in `target`, which starts as a copy. The
// grid is merged with itself shifted by a row and by a cell as one run, which also lets the first
// cell of a row reach the last of the one above and the reverse; those two columns are then set
// again from their own neighbours.
void spread_once(grid_view<const u8> source, grid_view<u8> target) {
    const std::span<const u8> cells = source.cells();
    if (cells.empty()) return;
    const auto width = wrap_to<size_t>(source.width);
    merge(cells.subspan(width), target.cells());
    merge(cells.first(cells.size() - width), target.cells().subspan(width));
    merge(cells.subspan(1), target.cells());
    merge(cells.first(cells.size() - 1), target.cells().subspan(1));

    const auto mark_at = [&](i32 x, i32 y) { return source.contains(x, y) ? source(x, y) : u8{0}; };
    for (i32 y = 0; y < source.height; ++y) {
        for (const i32 x : {0, source.width - 1}) {
            target(x, y) = mark_at(x, y) | mark_at(x - 1, y) | mark_at(x + 1, y) |
                           mark_at(x, y - 1) | mark_at(x, y + 1);
        }
    }
}

}  // namespace

void mark_brush_positions(grid_view<const u8> values, i32 low, i32 high, grid_view<u8> marks,
                          grid_view<u8> scratch) {
    std::ranges::transform(values.cells(), marks.data,
                           [=](u8 value) { return value >= low && value <= high; });
    // A diamond is what so many steps to a neighbour reach.
    for (i32 step = 0; step < brush_reach; ++step) {
        std::ranges::copy(marks.cells(), scratch.data);
        spread_once(scratch, marks);
    }
}

bool brush_covers_any(grid_view<const u8> mask, i32 centre_x, i32 centre_y) {
    for (i32 y = 0; y < brush_size; ++y) {
        for (i32 x = 0; x < brush_size; ++x) {
            const u8 label = mask(centre_x - brush_reach + x, centre_y - brush_reach + y);
            if (diamond_brush(x, y) != 0 && label != 0) return true;
        }
    }
    return false;
}

}  // namespace zeq
