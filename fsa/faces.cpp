#include "fsa/faces.h"

#include <algorithm>

#include "frame/coordinate/coordinate.h"
#include "fsa/cache.h"
#include "fsa/cell_lanes.h"
#include "fsa/cell_words.h"
#include "fsa/light.h"
#include "fsa/region_levels.h"

namespace zeq {
namespace {

constexpr i32 min_segmented_size = 6;  // cells, each way
constexpr i32 min_sample_size = 3;
constexpr float skin_highlight_margin = 0.08f;  // of the full scale

// Along one axis, as shares of the face.
struct patch_placement {
    float centre;
    float half_extent;
};

struct patch_layout {
    patch_placement x;
    patch_placement y;
};

// By camera orientation.
constexpr std::array<patch_layout, 5> patch_layouts{{
    {{0.5f, 0.2f}, {0.22f, 0.1f}},
    {{0.5f, 0.2f}, {0.22f, 0.1f}},
    {{0.22f, 0.1f}, {0.5f, 0.2f}},
    {{0.5f, 0.2f}, {0.78f, 0.1f}},
    {{0.78f, 0.1f}, {0.5f, 0.2f}},
}};

// Cells along one axis; `end` is exclusive.
struct cell_range {
    i32 start;
    i32 end;
};

oq_coordinate_rect rect_of(cell_range x, cell_range y) {
    return {x.start, y.start, x.end, y.end};
}

cell_range place_patch(cell_range face, patch_placement placement) {
    const i32 size = face.end - face.start;
    const float half = to_float(size) * placement.half_extent;
    const float centre = to_float(face.start) + to_float(size - 1) * placement.centre;
    return {std::max(face.start, trunc_to<i32>(centre - half)),
            std::min(face.end, trunc_to<i32>(half + 0.5f + centre) + 1)};
}

oq_coordinate_rect forehead_of(const oq_coordinate_rect& face, oq_zeq_orientation orientation) {
    const patch_layout& layout =
        patch_layouts[orientation < patch_layouts.size() ? orientation : 0u];
    return rect_of(place_patch({face.left, face.right}, layout.x),
                   place_patch({face.top, face.bottom}, layout.y));
}

cell_range middle_half(cell_range face) {
    const i32 size = face.end - face.start;
    i32 margin = (size + 2) / 4;
    if (size - 2 * margin < min_sample_size) --margin;
    return {face.start + margin, face.end - margin};
}

template <class Visit>
void for_each_cell(const oq_coordinate_rect& rect, Visit visit) {
    for (i32 y = rect.top; y < rect.bottom; ++y) {
        for (i32 x = rect.left; x < rect.right; ++x) visit(x, y);
    }
}

hsv_color hsv_of(const oq_zeq_rgbs_cell& cell) {
    constexpr float per_level = 0.003921569f;
    constexpr float per_two_levels = 0.0019607844f;
    return rgb2hsv(to_float(cell.avg_r) * per_level,
                   to_float(cell.avg_gr + cell.avg_gb) * per_two_levels,
                   to_float(cell.avg_b) * per_level);
}

// The value alone, which `rgb2hsv` takes as the largest of the three.
float value_of(const oq_zeq_rgbs_cell& cell) {
    constexpr float per_level = 0.003921569f;
    constexpr float per_two_levels = 0.0019607844f;
    return std::max({to_float(cell.avg_r) * per_level,
                     to_float(cell.avg_gr + cell.avg_gb) * per_two_levels,
                     to_float(cell.avg_b) * per_level});
}

// The colours of four cells from `first`, as `hsv_of` gives them; only the first `count` (1 to 4)
// are read, and the lanes past them hold black.
[[gnu::always_inline]] inline hsv_lanes hsv_of_four(const oq_zeq_rgbs_cell* first, size_t count) {
    std::array<oq_zeq_rgbs_cell, lane_count> tail{};
    if (count < lane_count) {
        std::copy_n(first, count, tail.begin());
        first = tail.data();
    }
    const cell_word_levels<u32_lanes> levels =
        split_cell_words(std::bit_cast<u32_lanes>(load_four_cells(first)));
    const auto level = [&](u32_lanes lanes) {
        return lanes_to_float(std::bit_cast<int_lanes>(lanes));
    };
    constexpr float per_level = 0.003921569f;
    constexpr float per_two_levels = 0.0019607844f;
    return rgb2hsv_lanes(level(levels.red) * all_lanes(per_level),
                         level(levels.greens) * all_lanes(per_two_levels),
                         level(levels.blue) * all_lanes(per_level));
}

oq_coordinate_rect middle_of(const oq_coordinate_rect& face) {
    return rect_of(middle_half({face.left, face.right}), middle_half({face.top, face.bottom}));
}

// The colours of the middle of the face, and up to a little brighter than it or the forehead. Lanes
// past the middle's right edge take the colour of its first cell, which changes no least or
// greatest value.
fill_range<hsv_color> skin_colors(grid_view<const oq_zeq_rgbs_cell> grid,
                                  const fsa_face_analysis& face, const oq_coordinate_rect& middle) {
    const hsv_color first = hsv_of(grid(middle.left, middle.top));
    hsv_lanes low{all_lanes(first.hue), all_lanes(0), all_lanes(first.value)};
    hsv_lanes high{all_lanes(first.hue), all_lanes(1), all_lanes(first.value)};
    const i32 width = middle.right - middle.left;
    for (i32 y = middle.top; y < middle.bottom; ++y) {
        for (i32 x = 0; x < width; x += wrap_to<i32>(lane_count)) {
            const size_t count = std::min(lane_count, wrap_to<size_t>(width - x));
            const int_lanes in_middle = first_lanes(count);
            const hsv_lanes color = hsv_of_four(&grid(middle.left + x, y), count);
            const float_lanes hue = lanes_select(in_middle, color.hue, all_lanes(first.hue));
            const float_lanes value = lanes_select(in_middle, color.value, all_lanes(first.value));
            low.hue = lanes_min(low.hue, hue);
            low.value = lanes_min(low.value, value);
            high.hue = lanes_max(high.hue, hue);
            high.value = lanes_max(high.value, value);
        }
    }
    const auto least = [](float_lanes lanes) {
        return std::min({lanes[0], lanes[1], lanes[2], lanes[3]});
    };
    const auto greatest = [](float_lanes lanes) {
        return std::max({lanes[0], lanes[1], lanes[2], lanes[3]});
    };
    hsv_color low_color{least(low.hue), 0, least(low.value)};
    hsv_color high_color{greatest(high.hue), 1, greatest(high.value)};
    for_each_cell(face.patch_rect, [&](i32 x, i32 y) {
        high_color.value = std::max(high_color.value, value_of(grid(x, y)));
    });
    high_color.value += skin_highlight_margin;
    return {low_color, high_color};
}

// Both ends belong to the range.
bool is_within(const hsv_color& color, const fill_range<hsv_color>& range) {
    const auto within = [](float value, float low, float high) {
        return value >= low && value <= high;
    };
    return within(color.hue, range.low.hue, range.high.hue) &&
           within(color.saturation, range.low.saturation, range.high.saturation) &&
           within(color.value, range.low.value, range.high.value);
}

bool contains(const oq_coordinate_rect& rect, i32 x, i32 y) {
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

constexpr u8 skin_colored = 1;

// `skin_colored` where the colour of a cell of the face lies in the skin's range, else 0. The cells
// of the middle need no test: the range reaches from their least hue and value to their greatest,
// and takes every saturation. Nothing outside the face is written, or read by the fill.
grid_view<const u8> mark_skin(std::span<u8> room, grid_view<const oq_zeq_rgbs_cell> grid,
                              const oq_coordinate_rect& rect, const oq_coordinate_rect& middle,
                              const fill_range<hsv_color>& skin) {
    const grid_view<u8> marks = as_grid(room, grid.width, grid.height);
    for_each_cell(rect, [&](i32 x, i32 y) {
        const bool is_skin = contains(middle, x, y) || is_within(hsv_of(grid(x, y)), skin);
        marks(x, y) = is_skin ? skin_colored : 0;
    });
    return marks;
}

// What is not skin and reaches the border is background; eyes and mouth are enclosed and stay.
void remove_background(fill_request request) {
    const oq_coordinate_rect rect = request.bounds;
    request.label = face_mask_none;
    const auto remove_from = [&](i32 x, i32 y) {
        // Most border cells are skin, or were removed from an earlier seed: no fill would start.
        if (request.mask(x, y) != face_mask_inside) return;
        request.seed = {wrap_to<u16>(x), wrap_to<u16>(y)};
        scanline_flood_fill(request, request.mask, {face_mask_inside, face_mask_inside},
                            fill_source::mask);
    };
    for (i32 x = rect.left; x < rect.right; ++x) {
        remove_from(x, rect.top);
        remove_from(x, rect.bottom - 1);
    }
    for (i32 y = rect.top; y < rect.bottom; ++y) {
        remove_from(rect.left, y);
        remove_from(rect.right - 1, y);
    }
}

fill_seed centre_of(const oq_coordinate_rect& rect) {
    return {wrap_to<u16>((rect.left + rect.right) / 2), wrap_to<u16>((rect.top + rect.bottom) / 2)};
}

// Any face: skin marks in bytes, and scanline fills.
void segment_in_bytes(const fsa_frame_storage& storage, grid_view<const oq_zeq_rgbs_cell> grid,
                      const oq_coordinate_rect& rect, const oq_coordinate_rect& middle,
                      const fill_range<hsv_color>& skin, fill_mask mask) {
    const grid_view<const u8> marks = mark_skin(storage.skin_room, grid, rect, middle, skin);
    const fill_request request{storage.fill_stack, mask, rect, centre_of(rect), face_mask_skin};
    scanline_flood_fill(request, marks, {skin_colored, skin_colored});
    remove_background(request);
}

bool fits_in_bit_rows(const oq_coordinate_rect& rect) {
    return rect.right - rect.left <= fill_bit_row_cells &&
           rect.bottom - rect.top <= fill_bit_row_cells;
}

// The first `count` cells of a row, 0 to 64.
fill_bit_row first_cells(i32 count) {
    return count == fill_bit_row_cells ? ~fill_bit_row{0} : (fill_bit_row{1} << count) - 1;
}

// Bit i for `first[i]`, of `count` cells (1 to 4), when its colour lies in the range.
u32 skin_colored_of_four(const oq_zeq_rgbs_cell* first, size_t count,
                         const fill_range<hsv_color>& skin) {
    const hsv_lanes color = hsv_of_four(first, count);
    const auto within = [](float_lanes value, float low, float high) {
        return (value >= all_lanes(low)) & (value <= all_lanes(high));
    };
    const int_lanes in_range = within(color.hue, skin.low.hue, skin.high.hue) &
                               within(color.saturation, skin.low.saturation, skin.high.saturation) &
                               within(color.value, skin.low.value, skin.high.value);
    return lane_bits(in_range) & ((1u << count) - 1);
}

// The lowest sixteen cells of a bit row as bytes: all ones where a cell is set, else 0.
__m128i as_bytes(fill_bit_row cells) {
    const __m128i low_two = _mm_cvtsi32_si128(wrap_to<i32>(cells & 0xFFFF));
    const __m128i pairs = _mm_unpacklo_epi8(low_two, low_two);
    const __m128i fours = _mm_unpacklo_epi16(pairs, pairs);
    const __m128i eights =
        _mm_unpacklo_epi32(fours, fours);  // the low byte eight times, then the high
    const __m128i bit_of_cell =
        _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    return _mm_cmpeq_epi8(_mm_and_si128(eights, bit_of_cell), bit_of_cell);
}

// A face of up to 64 x 64 cells, a row of it in one word: the same regions as the fills in bytes
// give, four colours and a whole row at a time. Only the face's rows of each array are written.
void segment_in_bit_rows(grid_view<const oq_zeq_rgbs_cell> grid, const oq_coordinate_rect& rect,
                         const oq_coordinate_rect& middle, const fill_range<hsv_color>& skin,
                         fill_mask mask) {
    using bit_rows = std::array<fill_bit_row, fill_bit_row_cells>;
    const i32 width = rect.right - rect.left;
    const auto rows = wrap_to<size_t>(rect.bottom - rect.top);
    // The cells `start` to `end` of the face's row `y`, of which those with the skin's colour.
    const auto colored_cells = [&](i32 y, i32 start, i32 end) {
        fill_bit_row cells = 0;
        for (i32 x = start; x < end; x += wrap_to<i32>(lane_count)) {
            const size_t count = std::min(lane_count, wrap_to<size_t>(end - x));
            cells |= fill_bit_row{skin_colored_of_four(&grid(rect.left + x, y), count, skin)} << x;
        }
        return cells;
    };
    bit_rows colored;
    const i32 middle_start = middle.left - rect.left;
    const i32 middle_end = middle.right - rect.left;
    const fill_bit_row middle_cells = first_cells(middle_end - middle_start) << middle_start;
    for (size_t row = 0; row < rows; ++row) {
        const i32 y = rect.top + wrap_to<i32>(row);
        const bool in_middle = y >= middle.top && y < middle.bottom;
        colored[row] = in_middle ? colored_cells(y, 0, middle_start) | middle_cells |
                                       colored_cells(y, middle_end, width)
                                 : colored_cells(y, 0, width);
    }

    bit_rows skin_region;
    std::fill_n(skin_region.begin(), rows, 0);
    const fill_seed centre = centre_of(rect);
    skin_region[wrap_to<size_t>(centre.y - rect.top)] = fill_bit_row{1} << (centre.x - rect.left);
    flood_fill_bit_rows(std::span(colored).first(rows), std::span(skin_region).first(rows));

    // What is not skin and reaches the border is background; eyes and mouth are enclosed and stay.
    bit_rows rest;
    bit_rows background;
    const fill_bit_row row_cells = first_cells(width);
    const fill_bit_row sides = fill_bit_row{1} | fill_bit_row{1} << (width - 1);
    for (size_t row = 0; row < rows; ++row) {
        rest[row] = row_cells & ~skin_region[row];
        const bool is_edge_row = row == 0 || row == rows - 1;
        background[row] = rest[row] & (is_edge_row ? row_cells : sides);
    }
    flood_fill_bit_rows(std::span(rest).first(rows), std::span(background).first(rows));

    for (size_t row = 0; row < rows; ++row) {
        const std::span<u8> labels =
            mask.row(rect.top + wrap_to<i32>(row))
                .subspan(wrap_to<size_t>(rect.left), wrap_to<size_t>(width));
        const fill_bit_row enclosed = rest[row] & ~background[row];
        for (size_t x = 0; x < labels.size(); x += 16) {
            const __m128i skin_cells = as_bytes(skin_region[row] >> x);
            const __m128i inside_cells = as_bytes(enclosed >> x);
            const __m128i values = _mm_or_si128(
                _mm_and_si128(skin_cells, _mm_set1_epi8(face_mask_skin)),
                _mm_and_si128(inside_cells, _mm_set1_epi8(wrap_to<char>(face_mask_inside))));
            std::array<u8, 16> bytes{};
            _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes.data()), values);
            std::copy_n(bytes.begin(), std::min<size_t>(16, labels.size() - x), &labels[x]);
        }
    }
}

void segment_face(const fsa_frame_storage& storage, grid_view<const oq_zeq_rgbs_cell> grid,
                  const fsa_face_analysis& face, fill_mask mask) {
    const oq_coordinate_rect& rect = face.face_rect;
    if (std::min(rect.right - rect.left, rect.bottom - rect.top) < min_segmented_size) {
        clear_mask(mask, rect, face_mask_inside);
        return;
    }

    const oq_coordinate_rect middle = middle_of(rect);
    const fill_range<hsv_color> skin = skin_colors(grid, face, middle);
    if (fits_in_bit_rows(rect)) {
        segment_in_bit_rows(grid, rect, middle, skin, mask);  // writes every cell of the face
    } else {
        clear_mask(mask, rect, face_mask_inside);
        segment_in_bytes(storage, grid, rect, middle, skin, mask);
    }
}

// False for a face that covers no cell. Any other lies in the grid, by the intake's clamping.
bool analyze_face(const fsa_frame& frame, grid_view<const oq_zeq_rgbs_cell> grid,
                  const oq_zeq_face& input, fill_mask mask, fsa_face_analysis& face) {
    const oq_coordinate_system cells = grid_system(grid.width, grid.height);
    oq_coordinate_rect rect{input.left, input.top, input.right, input.bottom};
    oq_coordinate_convert_rect(&internal_system, &rect, &cells, &rect);
    if (rect.right <= rect.left || rect.bottom <= rect.top) return false;

    face.face_rect = rect;
    face.patch_rect = forehead_of(rect, frame.camera_orientation);
    face.area_share = to_float((input.bottom - input.top) * (input.right - input.left)) /
                      to_float(oq_coordinate_extent * oq_coordinate_extent);
    face.mask = mask;
    segment_face(frame.cache->storage, grid, face, mask);
    // The faces of a slot take turns with its bins, under the faces' mutex.
    measure_region_in(frame.cache->storage.face_bins, face.levels, frame, grid, rect,
                      percentile_list::faces, {mask.data, face_mask_none + 1, 255});
    return true;
}

}  // namespace

fsa_face_list fsa_analyze_faces(const fsa_frame* frame, u32 exposure_index) {
    const grid_view<const oq_zeq_rgbs_cell> grid = fsa_rgbs_cells(frame, exposure_index);
    if (grid.empty() || frame->faces.empty()) return {};

    fsa_frame_cache& cache = *frame->cache;
    return cached_value(*frame, frame_mutex::faces, cache.exposures[exposure_index].faces, [&] {
        const fsa_exposure_storage& storage = cache.storage.exposures[exposure_index];
        const fill_mask mask = as_grid(storage.face_mask_room, grid.width, grid.height);
        clear_mask(mask, face_mask_none);
        size_t count = 0;
        for (const oq_zeq_face& face : frame->faces) {
            if (analyze_face(*frame, grid, face, mask, storage.face_records[count])) ++count;
        }
        return storage.face_records.first(count);
    });
}

float fsa_calculate_face_coverage_in_segment(const fsa_frame* frame, u8 low, u8 high,
                                             const fsa_face_analysis& face) {
    const grid_view<const u8> luminance = fsa_get_luminance_grid(frame);
    if (luminance.empty() || !same_size(luminance, face.mask)) return 0;

    u32 total = 0;
    u32 inside = 0;
    for_each_cell(face.face_rect, [&](i32 x, i32 y) {
        if (face.mask(x, y) == face_mask_none) return;
        ++total;
        if (low <= luminance(x, y) && luminance(x, y) <= high) ++inside;
    });
    return total != 0 ? to_float(inside) / to_float(total) : 0;
}

}  // namespace zeq
