#include "util/fill.h"

#include <algorithm>
#include <cassert>
#include <cstring>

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

    void add(const region_sums& more) {
        x += more.x;
        y += more.y;
        value += more.value;
        count += more.count;
    }

    [[nodiscard]] fill_stats stats(fill_seed seed) const {
        if (count == 0) return {0, 0, seed.x, seed.y};
        return {to_float(value) / to_float(count), count, wrap_to<u16>(x / count),
                wrap_to<u16>(y / count)};
    }
};

// Neighbouring positions of row `y`; `end` is exclusive.
struct cell_run {
    i32 start;
    i32 end;
    i32 y;
};

// The walk that all fills share. `belongs` says whether a position is in range, `take` fills a run
// of them and `is_taken` says whether that has happened.
template <class Belongs, class IsTaken, class Take>
void scan_region(const fill_request& request, Belongs belongs, IsTaken is_taken, Take take) {
    const oq_coordinate_rect bounds = request.bounds;
    size_t pending = 0;

    // One seed for each run of cells in a neighbouring row.
    const auto look_at = [&](cell_run beside) {
        bool in_run = false;
        for (i32 x = beside.start; x < beside.end; ++x) {
            if (in_run) {
                in_run = belongs(x, beside.y);
            } else if (!is_taken(x, beside.y) && belongs(x, beside.y) &&
                       pending < request.stack.size()) {
                request.stack[pending++] = {wrap_to<u16>(x), wrap_to<u16>(beside.y)};
                in_run = true;
            }
        }
    };
    const auto scan_run = [&](i32 x, i32 y) {
        cell_run run{x, x + 1, y};
        while (run.start > bounds.left && belongs(run.start - 1, y)) --run.start;
        while (run.end < bounds.right && belongs(run.end, y)) ++run.end;
        take(run);
        if (y > bounds.top) look_at({run.start, run.end, y - 1});
        if (y < bounds.bottom - 1) look_at({run.start, run.end, y + 1});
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

void set_run(grid_view<u8> grid, cell_run run, u8 value) {
    std::fill_n(&grid(run.start, run.y), run.end - run.start, value);
}

// Calls `visit` for runs that together are what the brush covers, within the bounds, along `path`.
template <class Visit>
void sweep_brush(fill_brush brush, const oq_coordinate_rect& bounds, cell_run path, Visit visit) {
    const i32 left = -(brush.width / 2);
    for (i32 row = 0; row < brush.height; ++row) {
        const i32 y = path.y + row - brush.height / 2;
        if (y < bounds.top || y >= bounds.bottom) continue;
        i32 covered = bounds.left;
        for (i32 column = 0; column < brush.width; ++column) {
            if (brush(column, row) == 0) continue;
            const i32 start = std::max(covered, path.start + left + column);
            covered = std::min(path.end + left + column, bounds.right);
            if (start < covered) visit(cell_run{start, covered, y});
            covered = std::max(covered, bounds.left);
        }
    }
}

template <class Fits>
fill_stats brush_fill(const fill_request& request, grid_view<u8> visited,
                      grid_view<const u8> values, fill_brush brush, Fits fits) {
    const fill_mask mask = request.mask;
    region_sums sums;
    const u8 label = request.label;
    const auto paint = [&](cell_run run) {
        const std::span<u8> labels(&mask(run.start, run.y), wrap_to<size_t>(run.end - run.start));
        // Most runs were painted from the rows beside them.
        if (std::memchr(labels.data(), 0, labels.size()) == nullptr) return;
        // The run's own sums stay in registers: a label written through a pointer might be any of
        // the sums' bytes, as far as the compiler knows.
        const u8* const levels = &values(run.start, run.y);
        region_sums painted;
        for (size_t i = 0; i < labels.size(); ++i) {
            if (labels[i] != 0) continue;
            labels[i] = label;
            painted.add(run.start + wrap_to<i32>(i), run.y, levels[i]);
        }
        sums.add(painted);
    };
    scan_region(
        request, fits, [=](i32 x, i32 y) { return visited(x, y) == 1; },
        [&](cell_run run) {
            sweep_brush(brush, request.bounds, run, paint);
            set_run(visited, run, 1);
        });
    return sums.stats(request.seed);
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
        [&](cell_run run) {
            set_run(mask, run, request.label);
            for (i32 x = run.start; x < run.end; ++x) sums.add(x, run.y, values(x, run.y));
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
        [&](cell_run run) { set_run(mask, run, request.label); });
}

fill_stats scanline_brush_fill(const fill_request& request, grid_view<u8> visited,
                               grid_view<const u8> values, fill_range<u8> range, fill_brush brush) {
    const auto in_range = [&](i32 x, i32 y) { return within(values(x, y), range.low, range.high); };
    return brush_fill(request, visited, values, brush, [&](i32 x, i32 y) {
        return all_brush_cells(brush, request.bounds, x, y, in_range);
    });
}

fill_stats scanline_brush_fill_mapped(const fill_request& request, grid_view<u8> visited,
                                      grid_view<const u8> values, grid_view<const u8> blocked,
                                      fill_brush brush) {
    return brush_fill(request, visited, values, brush,
                      [=](i32 x, i32 y) { return blocked(x, y) == 0; });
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

namespace {

// The runs of `allowed` that hold a bit of `seeds`, which lies within it. Upward, each seed borrows
// from the first cell above it that is a seed or not allowed, and the borrow turns over every cell
// between; downward, each step spreads the seeds over twice as many cells as the step before.
fill_bit_row spread_along_row(fill_bit_row seeds, fill_bit_row allowed) {
    const fill_bit_row stops = ~allowed | seeds;
    const fill_bit_row upward = (((stops - (seeds << 1)) ^ stops) & allowed) | seeds;
    fill_bit_row downward = seeds;
    fill_bit_row open_down = allowed;
    for (u32 step = 1; step < fill_bit_row_cells; step *= 2) {
        downward |= open_down & (downward >> step);
        open_down &= open_down >> step;
    }
    return upward | downward;
}

// Adds to `row`, whole runs of `allowed`, what of `allowed` connects to `beside`; whether that
// added anything. Most rows have nothing new beside them, and cost one test.
bool grow_row(fill_bit_row& row, fill_bit_row beside, fill_bit_row allowed) {
    const fill_bit_row reached = beside & allowed & ~row;
    if (reached == 0) return false;
    row = spread_along_row(row | reached, allowed);
    return true;
}

}  // namespace

void flood_fill_bit_rows(std::span<const fill_bit_row> allowed, std::span<fill_bit_row> region) {
    assert(allowed.size() == region.size());
    const size_t rows = region.size();
    for (size_t y = 0; y < rows; ++y)
        region[y] = spread_along_row(region[y] & allowed[y], allowed[y]);
    // Down and up again until a pass adds nothing; a region that winds back and forth takes more.
    for (bool changed = rows > 1; changed;) {
        changed = false;
        for (size_t y = 1; y < rows; ++y) changed |= grow_row(region[y], region[y - 1], allowed[y]);
        for (size_t y = rows - 1; y-- > 0;)
            changed |= grow_row(region[y], region[y + 1], allowed[y]);
    }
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
