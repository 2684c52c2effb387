#include "fsa/brush.h"

#include <algorithm>
#include <functional>

namespace zeq {
namespace {

void merge(std::span<const u8> marks, std::span<u8> into) {
    std::transform(marks.begin(), marks.end(), into.begin(), into.begin(), std::bit_or<u8>{});
}

// Lets each mark of `source` reach its four neighbours in `target`, which starts as a copy.
void spread_once(grid_view<const u8> source, grid_view<u8> target) {
    const auto width = wrap_to<size_t>(source.width);
    merge(source.cells().subspan(width), target.cells());
    merge(source.cells().first(source.size() - width), target.cells().subspan(width));
    for (i32 y = 0; y < source.height; ++y) {
        merge(source.row(y).subspan(1), target.row(y));
        merge(source.row(y).first(width - 1), target.row(y).subspan(1));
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
