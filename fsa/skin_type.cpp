/*
 * Grades each face by the ratio of its eye and mouth luminance to that of its cheek, all read from
 * the RGBS grid. measure_contrast finds the landmarks' cells, derives a cheek position from the
 * line between them and returns the ratio, or nothing if a step fails. The ratio passes through
 * the filter for the face's position, and grade_of turns it into a grade. The mean grade then
 * passes through a summary filter, so the result depends on earlier calls as well as on this
 * frame.
 */
#include "fsa/skin_type.h"

#include <algorithm>
#include <optional>

#include "frame/coordinate/coordinate.h"
#include "fsa/cache.h"

namespace zeq {
namespace {

using point = oq_coordinate_point;

constexpr u8 neutral_grade = 50;
constexpr u8 min_face_size = 8;  // cells, each way

// The cheek lies beside the middle of the line from eye to mouth, by this share of its length.
constexpr float cheek_offset = 0.6f;

struct cheek {
    point cell;
    float slope = 0;  // of the line from eye to mouth; 0 also when that is vertical
};

// Exposure 0 as the pipeline renders it.
struct rendered_grid {
    const fsa_frame& frame;
    grid_view<const oq_zeq_rgbs_cell> cells;

    [[nodiscard]] i32 luminance(point at) const {
        return calculate_wb_cc_luminance_value(cells(at.x, at.y), frame.wb_gains,
                                               frame.color_matrix);
    }
    [[nodiscard]] point cell_at(i32 x, i32 y) const {
        const oq_coordinate_system system = grid_system(cells.width, cells.height);
        return oq_coordinate_convert(&internal_system, &system, {x, y});
    }
};

// Visits nine cells, the centre included, without checking the grid's bounds; that is left to the
// caller or to `visit`.
template <class Visit>
void for_each_around(point centre, Visit visit) {
    for (i32 y = centre.y - 1; y <= centre.y + 1; ++y) {
        for (i32 x = centre.x - 1; x <= centre.x + 1; ++x) visit(point{x, y});
    }
}

std::optional<i32> darkest_around(const rendered_grid& grid, point centre) {
    const bool has_all_neighbours = centre.x > 0 && centre.x < grid.cells.width - 1 &&
                                    centre.y > 0 && centre.y < grid.cells.height - 1;
    // A landmark on the grid's border has no full neighbourhood, and the face then counts as not
    // measurable.
    if (!has_all_neighbours) return std::nullopt;
    i32 darkest = std::numeric_limits<u8>::max();
    for_each_around(centre, [&](point at) { darkest = std::min(darkest, grid.luminance(at)); });
    return darkest;
}

// Where the perpendicular bisector meets the parallel that lies towards the origin.
cheek find_cheek_of_slanted(point eye, point mouth) {
    constexpr float quarter_turn = 1.5707964f;
    const float dx = to_float(eye.x - mouth.x);
    const float dy = to_float(eye.y - mouth.y);
    const float slope = dy / dx;
    const float intercept = to_float(mouth.y) - to_float(mouth.x) * slope;
    const float bisector_slope = -1 / slope;
    const float bisector_intercept =
        (to_float(eye.y + mouth.y) - to_float(eye.x + mouth.x) * bisector_slope) * 0.5f;

    // The sine of the complement is the cosine of the line's angle. Dividing by it turns the
    // distance between the parallels into a shift along the y axis: 0.6 * 5 / 0.6 = 5 in the
    // example.
    const double cosine = std::sin(double{quarter_turn - std::atan(slope)});
    const float shift = to_float(cheek_offset * std::sqrt(dx * dx + dy * dy) / cosine);
    const float parallel_intercept = intercept >= 0 ? intercept - shift : intercept + shift;

    const float scale = 1 / (slope - bisector_slope);
    const float x = (bisector_intercept - parallel_intercept) * scale;
    const float y = scale * (bisector_intercept * slope - bisector_slope * parallel_intercept);
    return {{round_to<i32>(x), round_to<i32>(y)}, slope};
}

cheek find_cheek(point eye, point mouth) {
    // The length keeps its sign, so the side depends on which landmark comes first. Eye (20, 10)
    // above mouth (20, 20) gives an offset of -6 and the cheek (26, 15).
    const auto offset = [](i32 length) { return trunc_to<i32>(to_float(length) * cheek_offset); };
    if (eye.x == mouth.x) return {{mouth.x - offset(eye.y - mouth.y), (eye.y + mouth.y) >> 1}};
    if (eye.y == mouth.y) return {{(eye.x + mouth.x) >> 1, mouth.y - offset(mouth.x - eye.x)}};
    return find_cheek_of_slanted(eye, mouth);
}

// The cheek's cell, or a brighter neighbour within the face.
std::optional<point> brightest_near(const rendered_grid& grid, point start, point top_left,
                                    point bottom_right) {
    const auto skips_search = [](i32 coordinate) { return coordinate == 1 || coordinate == -1; };
    // This returns before the grid check, so the point may lie outside the grid; skin_level tests
    // each cell before it reads it.
    if (skips_search(start.x) || skips_search(start.y)) return start;
    if (!grid.cells.contains(start.x, start.y)) return std::nullopt;

    point brightest = start;
    for_each_around(start, [&](point at) {
        // The test comes first in the condition below, so the luminance of a cell outside the face
        // is not read.
        const bool in_face = at.x > top_left.x && at.x < bottom_right.x && at.y > top_left.y &&
                             at.y < bottom_right.y;
        if (in_face && grid.luminance(at) > grid.luminance(brightest)) brightest = at;
    });
    return brightest;
}

// The slope's sign is dropped, so every line between the two limits gets the same diagonal.
point walk_direction(float slope) {
    constexpr float max_level_slope = 0.2f;
    constexpr float min_upright_slope = 20;
    if (std::abs(slope) <= max_level_slope) return {1, 0};
    return std::abs(slope) >= min_upright_slope ? point{0, 1} : point{1, 1};
}

// The mean of up to three cells in a line, at least 1. Row 0 and column 0 are never used.
std::optional<i32> skin_level(const rendered_grid& grid, point seed, point direction) {
    i32 sum = 0;
    i32 count = 0;
    for (const i32 step : {-1, 0, 1}) {
        // With a seed of (1, 5) and direction (1, 0), column 0 is skipped and the mean is that of
        // columns 1 and 2.
        const point at{wrapping_add(seed.x, step * direction.x),
                       wrapping_add(seed.y, step * direction.y)};
        if (at.x == 0 || at.y == 0 || !grid.cells.contains(at.x, at.y)) continue;
        sum += grid.luminance(at);
        ++count;
    }
    if (count == 0) return std::nullopt;
    // The minimum of 1 keeps the division in measure_contrast from having a zero divisor.
    return std::max(sum / count, 1);
}

// The darkness of eye and mouth over the level of the cheek; none when it cannot be measured.
std::optional<float> measure_contrast(const rendered_grid& grid, const oq_zeq_face& face) {
    const point top_left = grid.cell_at(face.left, face.top);
    const point bottom_right = grid.cell_at(face.right, face.bottom);
    const u8 size = std::min(wrap_to<u8>(wrapping_sub(bottom_right.x, top_left.x)),
                             wrap_to<u8>(wrapping_sub(bottom_right.y, top_left.y)));
    // The landmarks are read only below this check, as they mean nothing without the valid flag.
    if (size < min_face_size || face.landmarks_valid == 0) return std::nullopt;

    const point eye = grid.cell_at(face.right_eye_x, face.right_eye_y);
    const point mouth = grid.cell_at(face.mouth_x, face.mouth_y);
    const std::optional<i32> eye_level = darkest_around(grid, eye);
    const std::optional<i32> mouth_level = darkest_around(grid, mouth);
    if (!eye_level || !mouth_level) return std::nullopt;

    const cheek found = find_cheek(eye, mouth);
    const std::optional<point> seed = brightest_near(grid, found.cell, top_left, bottom_right);
    if (!seed) return std::nullopt;
    const std::optional<i32> skin = skin_level(grid, *seed, walk_direction(found.slope));
    if (!skin) return std::nullopt;
    // Eye 30 and mouth 41 give 71 >> 1 = 35; over a skin level of 140 that is 0.25, which grade_of
    // puts on its plateau.
    return to_float((*eye_level + *mouth_level) >> 1) / to_float(*skin);
}

float smoothed_once_full(filter_state_f* filter, float contrast) {
    filter_put_value_f(filter, contrast);
    // Until the filter is full, and also without a filter, the contrast is used as it is.
    if (filter == nullptr || filter->count < filter->depth) return contrast;
    // The filter's own output divides, which can round the other way.
    constexpr float per_kept_sample = 1.0f / (fsa_skin_type::filter_depth - 2);
    // Leaves out the smallest and the largest sample. Six samples of 0.25 with 0.1 and 0.9 sum to
    // 2.5, and 1.5 / 6 = 0.25. The constant holds only for filters created with `filter_depth`.
    return (filter->sum[0] - filter->min[0] - filter->max[0]) * per_kept_sample;
}

// Two ramps, with a plateau at the neutral grade between them.
u8 grade_of(float contrast) {
    if (contrast <= 0.1f) return 0;
    if (contrast <= 0.2f) return trunc_to<u8>((contrast - 0.1f) * 500);
    if (contrast <= 0.3f) return neutral_grade;
    if (contrast < 0.5f) return trunc_to<u8>((contrast - 0.3f) * 250.00003f + neutral_grade);
    return 100;
}

}  // namespace

const fsa_skin_type* fsa_analyze_faces_skin_type(const fsa_frame* frame) {
    const grid_view<const oq_zeq_rgbs_cell> cells = fsa_rgbs_cells(frame);
    // An empty face list must leave here, because the sum is divided by the face count below.
    if (cells.empty() || frame->faces.empty()) return nullptr;

    fsa_skin_type& skin = frame->cache->state->skin_type;
    i32 sum = 0;
    // The list must not be longer than oq_zeq_max_faces, the size of both arrays indexed here.
    for (size_t i = 0; i < frame->faces.size(); ++i) {
        const std::optional<float> contrast = measure_contrast({*frame, cells}, frame->faces[i]);
        // A face that cannot be measured adds nothing to its filter, which keeps its earlier
        // samples, but its neutral grade still counts in the mean.
        skin.face_types[i] = contrast
                                 ? grade_of(smoothed_once_full(skin.face_filters[i], *contrast))
                                 : neutral_grade;
        sum += skin.face_types[i];
    }
    skin.face_count = wrap_to<i32>(frame->faces.size());

    const i32 mean = sum / skin.face_count;
    filter_put_value(skin.summary_filter, mean);
    // The summary filter is used without a null check, because fsa_init fails when it cannot be
    // created. Until it is full, the mean of this frame is the result.
    const bool is_full = skin.summary_filter->count == skin.summary_filter->depth;
    skin.overall_skin_type = wrap_to<u8>(is_full ? filter_value_or(skin.summary_filter, 0) : mean);
    return &skin;
}

}  // namespace zeq
