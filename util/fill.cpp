#include "util/fill.h"

#include <algorithm>

namespace zeq {
namespace {

template <class Value>
bool within(Value value, Value low, Value high) {
    return value >= low && value <= high;
}

bool contains(const oq_coordinate_rect& bounds, i32 x, i32 y) {
    return x >= bounds.left && x < bounds.right && y >= bounds.top && y < bounds.bottom;
}

struct region_sums {
    u64 x = 0;
    u64 y = 0;
    u64 value = 0;
    u32 count = 0;

    void add(i32 cell_x, i32 cell_y, u8 cell_value) {
        x += wrap_to<u32>(cell_x);
        y += wrap_to<u32>(cell_y);
        value += cell_value;
        ++count;
    }

    [[nodiscard]] fill_stats stats(fill_seed seed) const {
        if (count == 0) return {0, 0, seed.x, seed.y};
        return {to_float(value) / to_float(count), count, wrap_to<u16>(x / count),
                wrap_to<u16>(y / count)};
    }
};

// The walk that all fills share. `belongs` says whether a position is in range, `take` fills it and
// `is_taken` says whether that has happened.
template <class Belongs, class IsTaken, class Take>
void scan_region(const fill_request& request, Belongs belongs, IsTaken is_taken, Take take) {
    const oq_coordinate_rect bounds = request.bounds;
    size_t pending = 0;

    // One seed for each run of cells in a neighbouring row.
    const auto look_at = [&](i32 x, i32 y, bool& in_run) {
        if (in_run) {
            in_run = belongs(x, y);
        } else if (!is_taken(x, y) && belongs(x, y) && pending < request.stack.size()) {
            request.stack[pending++] = {wrap_to<u16>(x), wrap_to<u16>(y)};
            in_run = true;
        }
    };
    const auto scan_run = [&](i32 x, i32 y) {
        while (x > bounds.left && belongs(x - 1, y)) --x;
        bool in_run_above = false;
        bool in_run_below = false;
        for (; x < bounds.right && belongs(x, y); ++x) {
            take(x, y);
            if (y > bounds.top) look_at(x, y - 1, in_run_above);
            if (y < bounds.bottom - 1) look_at(x, y + 1, in_run_below);
        }
    };

    const fill_seed seed = request.seed;
    if (!contains(bounds, seed.x, seed.y) || !belongs(seed.x, seed.y)) return;
    scan_run(seed.x, seed.y);
    while (pending > 0) {
        const fill_seed next = request.stack[--pending];
        // A run can be reached from above and from below before it is scanned.
        if (!is_taken(next.x, next.y)) scan_run(next.x, next.y);
    }
}

// Calls `visit` for the brush's cells within the bounds until it returns false; true if none did.
template <class Visit>
bool all_brush_cells(fill_brush brush, const oq_coordinate_rect& bounds, i32 centre_x, i32 centre_y,
                     Visit visit) {
    const i32 left = centre_x - brush.width / 2;
    const i32 top = centre_y - brush.height / 2;
    const i32 end_x = std::min(left + brush.width, bounds.right);
    const i32 end_y = std::min(top + brush.height, bounds.bottom);
    for (i32 y = std::max(top, bounds.top); y < end_y; ++y) {
        for (i32 x = std::max(left, bounds.left); x < end_x; ++x) {
            if (brush(x - left, y - top) != 0 && !visit(x, y)) return false;
        }
    }
    return true;
}

}  // namespace

fill_stats scanline_flood_fill(const fill_request& request, grid_view<const u8> values,
                               fill_range<u8> range, fill_source source) {
    const fill_mask mask = request.mask;
    const grid_view<const u8> tested =
        source == fill_source::mask ? grid_view<const u8>(mask) : values;
    region_sums sums;
    scan_region(
        request, [&](i32 x, i32 y) { return within(tested(x, y), range.low, range.high); },
        [&](i32 x, i32 y) { return mask(x, y) == request.label; },
        [&](i32 x, i32 y) {
            mask(x, y) = request.label;
            sums.add(x, y, values(x, y));
        });
    return sums.stats(request.seed);
}

void scanline_flood_fill_hsv(const fill_request& request, grid_view<const hsv_color> cells,
                             const fill_range<hsv_color>& range) {
    const fill_mask mask = request.mask;
    const auto belongs = [&](i32 x, i32 y) {
        const hsv_color& cell = cells(x, y);
        return within(cell.hue, range.low.hue, range.high.hue) &&
               within(cell.saturation, range.low.saturation, range.high.saturation) &&
               within(cell.value, range.low.value, range.high.value);
    };
    scan_region(
        request, belongs, [&](i32 x, i32 y) { return mask(x, y) == request.label; },
        [&](i32 x, i32 y) { mask(x, y) = request.label; });
}

fill_stats scanline_brush_fill(const fill_request& request, grid_view<u8> visited,
                               grid_view<const u8> values, fill_range<u8> range, fill_brush brush) {
    const fill_mask mask = request.mask;
    const oq_coordinate_rect bounds = request.bounds;
    region_sums sums;
    const auto in_range = [&](i32 x, i32 y) { return within(values(x, y), range.low, range.high); };
    const auto paint = [&](i32 x, i32 y) {
        if (mask(x, y) == 0) {
            mask(x, y) = request.label;
            sums.add(x, y, values(x, y));
        }
        return true;
    };
    scan_region(
        request, [&](i32 x, i32 y) { return all_brush_cells(brush, bounds, x, y, in_range); },
        [&](i32 x, i32 y) { return visited(x, y) == 1; },
        [&](i32 x, i32 y) {
            all_brush_cells(brush, bounds, x, y, paint);
            visited(x, y) = 1;
        });
    return sums.stats(request.seed);
}

bool can_start_hysteresis_with_brush(grid_view<const u8> values, const oq_coordinate_rect& bounds,
                                     fill_brush brush, fill_seed position, fill_range<u8> range) {
    const i32 reach = brush.width / 2;
    const bool fits = contains(bounds, position.x - reach, position.y - reach) &&
                      contains(bounds, position.x + reach, position.y + reach);
    if (!fits) return false;

    bool covers_low = false;
    const bool none_above =
        all_brush_cells(brush, bounds, position.x, position.y, [&](i32 x, i32 y) {
            covers_low = covers_low || values(x, y) <= range.low;
            return values(x, y) <= range.high;
        });
    return none_above && covers_low;
}

void clear_mask(fill_mask mask, u8 value) {
    std::ranges::fill(mask.cells(), value);
}

void clear_mask(fill_mask mask, const oq_coordinate_rect& area, u8 value) {
    for (i32 y = area.top; y < area.bottom; ++y) {
        for (i32 x = area.left; x < area.right; ++x) mask(x, y) = value;
    }
}

}  // namespace zeq
