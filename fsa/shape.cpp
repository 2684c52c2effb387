/*
 * Rates how much a foreground mask looks like the head and shoulders of an upright figure and,
 * separately, how well its centroid lies in the frame. The mask is counted into a profile of its
 * rows and one of its columns, and the orientation decides which runs down the figure. That one is
 * split at the neck into head and body, the other into a head between two shoulders. Scores are
 * multiplied, so a single 0 rejects the shape. Nothing is kept between calls but the counts, which
 * go into room lent by the caller.
 */
#include "fsa/shape.h"

#include <algorithm>

#include "fsa/ramp.h"
#include "util/numeric.h"

namespace zeq {
namespace {

// Along the upright vertical.
constexpr ramp headroom{0, 0.05f, 20};                 // of the frame
// In each ramp here the third number is one over the distance between the first two, as in 1 /
// (0.35 - 0.25), so they must change together.
constexpr ramp head_height{0.25f, 0.35f, 10.000001f};  // of the frame
constexpr plateau body_to_head_height{{0.05f, 0.15f, 9.999999f}, {1.15f, 1.3f, 6.666668f}};
constexpr ramp long_body{0.35f, 0.65f, 3.3333335f};  // the same ratio; it must then be wider too
// Raises both limits below: the longest bodies must be 1.61 to 1.66 times as wide as the head,
// instead of 1.25 to 1.3.
constexpr float long_body_extra_width = 0.36f;
constexpr float min_body_to_head_width = 1.25f;
constexpr float full_body_to_head_width = 1.3f;
constexpr float low_neck_share = 0.8f;  // of the frame: a neck this far down is moved no further
constexpr float neck_widening_share = 0.04f;  // of the frame's width

// Along the upright horizontal.
constexpr plateau head_width{{0.05f, 0.1f, 20}, {0.35f, 0.4f, 19.999996f}};  // of the longer side
constexpr plateau shoulder_width{{0.02f, 0.05f, 33.333332f}, {0.45f, 0.5f, 19.999996f}};
constexpr plateau shoulders_to_head_width{{0.15f, 0.25f, 10.000001f}, {2.85f, 3.35f, 2}};
constexpr ramp head_flatness{0.8f, 0.9f, 10.000004f};  // half its width over its height
constexpr ramp figure_height{0.4f, 0.5f, 10.000001f};  // of the frame
constexpr ramp head_over_shoulder{1.5f, 1.7f, 4.999999f};
constexpr ramp ellipse_error{7.5f, 8, 2};
constexpr float head_margin_share = 0.03f;  // of the frame's height, above the figure's mean

// Of both.
constexpr ramp head_height_to_width{0.9f, 1, 9.999998f};
constexpr ramp head_height_to_span{0.2f, 0.3f, 9.999999f};

// Of the centroid, in the upright frame.
constexpr plateau centroid_across{{0, 0.1f, 10}, {0.9f, 1, 9.999998f}};
constexpr ramp centroid_down{0.15f, 0.25f, 10.000001f};

constexpr float noise_share = 0.08f;  // of an axis: what is smaller is no feature

float ratio(i32 numerator, i32 denominator) {
    return to_float(numerator) / to_float(denominator);
}

// Rounds down: 64 gives 5, and a size under 13 gives 0.
i32 noise_of(i32 size) {
    return trunc_to<i32>(noise_share * to_float(size));
}

// Indices from `first` to `last`, both included; none when `last` is lower.
struct index_run {
    i32 first = 0;
    i32 last = 0;

    // An empty run has `last` one below `first`. The default run {0, 0} is not empty: its length
    // is 1.
    [[nodiscard]] i32 length() const { return last - first + 1; }
};

// A profile, read from either end.
struct profile_view {
    std::span<const u16> counts;
    bool reversed = false;

    [[nodiscard]] i32 size() const { return wrap_to<i32>(counts.size()); }
    // Its own inverse, so it converts either way: of 10 counts read in reverse, 2 becomes 7 and 7
    // becomes 2.
    [[nodiscard]] i32 stored_index(i32 index) const {
        return reversed ? size() - 1 - index : index;
    }
    i32 operator[](i32 index) const { return counts[wrap_to<size_t>(stored_index(index))]; }

    [[nodiscard]] float mean(index_run run) const {
        u32 sum = 0;
        for (i32 i = run.first; i <= run.last; ++i) sum += wrap_to<u32>((*this)[i]);
        return to_float(sum) / to_float(std::max(run.length(), 1));
    }

    // The last index when there is none.
    [[nodiscard]] i32 first_above(i32 level) const {
        i32 index = 0;
        while (index < size() - 1 && (*this)[index] <= level) ++index;
        return index;
    }
};

// The last index before the silhouette widens for good; 0 when it never does.
i32 find_neck(const profile_view& profile, i32 top, i32 extent) {
    const i32 size = profile.size();
    const float mean = profile.mean({top, size - 1});
    // Searches from the far end for the first count below the mean: in 2 6 6 3 9 12 12, with a
    // mean of 7.1, that is the 3. A flat profile has none.
    i32 narrow = size - 1;
    while (narrow >= top && to_float(profile[narrow]) >= mean) --narrow;
    if (narrow < top) narrow = 0;
    if (narrow >= trunc_to<i32>(low_neck_share * to_float(size))) return narrow;

    // Go on to where it has clearly widened. A reversed search leaves out the far end.
    const float widened = neck_widening_share * to_float(extent) + to_float(profile[narrow]);
    const i32 end = profile.reversed ? size - 1 : size;
    // With an extent of 100 the count must grow by 4: from a neck of 20 the search passes 22 and
    // stops in front of 25, which moves the neck to the 22.
    for (i32 index = narrow + 1; index < end; ++index) {
        if (to_float(profile[index]) >= widened) return index - 1;
    }
    return narrow;
}

// The first of the longest runs above `level`; {0, 0} when none is long enough.
index_run longest_run_above(const profile_view& profile, index_run object, i32 level) {
    index_run longest;
    // A run must reach the noise of the axis: 5 for a profile of 65. Later runs must be strictly
    // longer, so the first of equals stays.
    i32 length_to_beat = std::max(noise_of(profile.size() - 1) - 1, 0);
    i32 start = object.first;
    for (i32 index = object.first; index <= object.last; ++index) {
        const index_run run{start, index};
        if (profile[index] <= level) {
            start = index + 1;
        } else if (run.length() > length_to_beat) {
            longest = run;
            length_to_beat = run.length();
        }
    }
    return longest;
}

// Drops the ends that do not rise.
index_run trim(const profile_view& profile, index_run run) {
    // Compares with the count at the original end, not with the last one passed: 6 6 5 9 9 7 7
    // becomes 5 9 9 7. A flat run shrinks to one index, which the caller turns down.
    const i32 first_count = profile[run.first];
    while (run.first < run.last && profile[run.first + 1] <= first_count) ++run.first;
    const i32 last_count = profile[run.last];
    while (run.last > run.first && profile[run.last - 1] <= last_count) --run.last;
    return run;
}

// How far the profile goes on from `index` towards `end` before it clearly rises again.
i32 shoulder_end(const profile_view& profile, i32 index, i32 end, i32 extent) {
    const i32 step = end < index ? -1 : 1;
    const i32 noise = noise_of(extent);
    // The rise is measured from the lowest count so far, so a slow climb still ends the walk. With
    // an extent of 64 the noise is 5: after 30, the counts 20 18 22 are taken in and 24 is not.
    i32 lowest = profile[index];
    while (index != end && profile[index + step] <= lowest + noise) {
        index += step;
        lowest = std::min(lowest, profile[index]);
    }
    return index;
}

// How far the head falls short of a half ellipse that stands on `base`, mostly near its middle.
float shortfall_from_ellipse(const profile_view& profile, index_run head, float base,
                             float height) {
    // Needs a head of at least two indices and a height above 0, as it divides by both.
    const float centre = to_float(head.first + head.last) * 0.5f;
    const float half_width = to_float(head.last - head.first) * 0.5f;
    float sum = 0;
    for (i32 index = head.first; index <= head.last; ++index) {
        const float offset = to_float(index) - centre;
        const float squared = (1 - offset * offset / (half_width * half_width)) * (height * height);
        const float ellipse = std::sqrt(std::max(squared, 0.0f));
        const float excess = to_float(profile[index]) - base - ellipse;
        // In the middle, where the ellipse reaches `height`, a shortfall of 6 adds 2 * 36 = 72; at
        // the ends the ellipse is 0 and nothing is added.
        if (excess < 0) sum += 2 * ellipse * (excess * excess) / height;
    }
    return sum / to_float(head.length());
}

// An empty shoulder has mean 0 and passes here, without a division; its length is rated
// separately.
float prominence(float head_mean, float shoulder_mean) {
    return shoulder_mean > 0 ? head_over_shoulder.rising(head_mean / shoulder_mean) : 1;
}

}  // namespace

vertical_fit calculate_vertical_backlight_fitness(std::span<const u16> counts, i32 extent,
                                                  bool reversed) {
    if (counts.empty()) return {};
    const profile_view profile{counts, reversed};
    const i32 size = profile.size();
    const i32 top = profile.first_above(noise_of(extent));
    const i32 narrow = find_neck(profile, top, extent);
    if (narrow <= top) return {};

    // Head and body share the neck: of 20 counts with the top at 3 and the neck at 10, the head
    // has 8 and the body 10, or 9 when reversed.
    const index_run head{top, narrow};
    const index_run body{narrow, size - 1};
    // The headroom is measured from the stored start, and a reversed body excludes the neck.
    vertical_fit fit{.top = profile.stored_index(top),
                     .narrow = profile.stored_index(narrow),
                     .upper_length = head.length(),
                     .lower_length = body.length() - (reversed ? 1 : 0)};

    const float body_length = ratio(fit.lower_length, fit.upper_length);
    const float extra_width = long_body_extra_width * long_body.rising(body_length);
    // The head's mean is above 0: `top` comes before `narrow`, so it is not the last index and its
    // count does exceed the noise.
    const float widening = profile.mean(body) / profile.mean(head);
    fit.fitness = headroom.rising(ratio(fit.top, size - 1)) *
                  head_height.rising(ratio(fit.upper_length, size)) *
                  body_to_head_height(body_length) *
                  fade_in(widening, min_body_to_head_width + extra_width,
                          full_body_to_head_width + extra_width);
    return fit;
}

horizontal_fit calculate_horizontal_backlight_fitness(std::span<const u16> counts, i32 extent) {
    if (counts.empty()) return {};
    const profile_view profile{counts};
    const profile_view mirrored{counts, true};
    const i32 size = profile.size();
    // From the first column with a count to the last. Without counts the two ends cross, which
    // leads to mean 0 and no head.
    const index_run object{profile.first_above(0), mirrored.stored_index(mirrored.first_above(0))};
    const float mean = profile.mean(object);
    const i32 head_level = trunc_to<i32>(head_margin_share * to_float(extent) + mean);
    const index_run head = trim(profile, longest_run_above(profile, object, head_level));
    // The head must leave a column on each side for a shoulder, and have two columns or more for
    // the ellipse.
    if (head.first <= object.first || head.last <= head.first || head.last >= object.last)
        return {};

    const index_run left{shoulder_end(profile, head.first, object.first, extent), head.first - 1};
    const index_run right{head.last + 1, shoulder_end(profile, head.last, object.last, extent)};
    const u16 peak = std::ranges::max(
        counts.subspan(wrap_to<size_t>(head.first), wrap_to<size_t>(head.length())));
    // Above 0, since each count in the head exceeds `head_level` and thereby the mean.
    const float height = to_float(peak) - mean;
    const float head_mean = profile.mean({head.first + 1, head.last - 1});

    // The added 1 counts the head's end column in with its shoulder. For a head from 20 to 39 and
    // shoulders out to 10 and 49, each side has 11 columns, both make 22 / 20 of the head, and the
    // span is 40.
    const float fitness =
        head_width(ratio(head.length(), std::max(extent, size))) *
        shoulder_width(ratio(left.length() + 1, size)) *
        shoulder_width(ratio(right.length() + 1, size)) *
        shoulders_to_head_width(ratio(left.length() + right.length() + 2, head.length())) *
        head_flatness.falling(to_float(head.last - head.first) * 0.5f / height) *
        figure_height.rising(head_mean / to_float(extent)) *
        prominence(head_mean, profile.mean(left)) * prominence(head_mean, profile.mean(right)) *
        ellipse_error.falling(shortfall_from_ellipse(profile, head, mean, height));
    return {fitness, head.first, head.last, head.length(), right.last - left.first + 1};
}

foreground_shape analyze_foreground_shape(grid_view<const u8> mask, oq_zeq_orientation orientation,
                                          std::span<u16> row_room, std::span<u16> column_room) {
    const std::span<u16> rows = row_room.first(wrap_to<size_t>(mask.height));
    const std::span<u16> columns = column_room.first(wrap_to<size_t>(mask.width));
    // Columns add up over the rows and must start at 0, while each row count is written whole.
    std::ranges::fill(columns, 0);
    for (size_t y = 0; y < rows.size(); ++y) {
        const std::span<const u8> cells = mask.row(wrap_to<i32>(y));
        u16 row_count = 0;
        for (size_t x = 0; x < cells.size(); ++x) {
            const u16 counted = cells[x] != 0 ? 1 : 0;
            row_count += counted;
            columns[x] += counted;
        }
        rows[y] = row_count;
    }

    const bool sideways = is_sideways(orientation);
    const bool reversed = orientation == oq_zeq_orientation_rotate_180 ||
                          orientation == oq_zeq_orientation_rotate_270;
    const std::span<const u16> down = sideways ? columns : rows;
    const std::span<const u16> across = sideways ? rows : columns;
    const horizontal_fit horizontal =
        calculate_horizontal_backlight_fitness(across, wrap_to<i32>(down.size()));
    const vertical_fit vertical =
        calculate_vertical_backlight_fitness(down, wrap_to<i32>(across.size()), reversed);

    foreground_shape shape;
    // When reversed, the top has the higher stored index, so the two are put in order. The area is
    // filled in even when a fit has failed.
    const auto [start, end] = std::minmax(vertical.top, vertical.narrow);
    shape.head_area = sideways ? oq_coordinate_rect{start, horizontal.first, end, horizontal.last}
                               : oq_coordinate_rect{horizontal.first, start, horizontal.last, end};
    // A fitness above 0 means that a head was found, so neither the width nor the span below is 0.
    if (horizontal.fitness > 0 && vertical.fitness > 0) {
        shape.fitness =
            horizontal.fitness * vertical.fitness *
            head_height_to_width.rising(ratio(vertical.upper_length, horizontal.upper_width)) *
            head_height_to_span.rising(ratio(vertical.upper_length, horizontal.span));
    }
    return shape;
}

float calculate_object_location_backlight_fitness(oq_coordinate_point centroid, i32 width,
                                                  i32 height, oq_zeq_orientation orientation) {
    // Width and height must be at least 2. In a width of 21, x = 5 gives 0.25 from the left and
    // 0.75 from the right.
    const float from_left = ratio(centroid.x, width - 1);
    const float from_right = ratio(width - 1 - centroid.x, width - 1);
    const float from_top = ratio(centroid.y, height - 1);
    const float from_bottom = ratio(height - 1 - centroid.y, height - 1);
    // The limits across are the same from either side, so what matters in each case below is which
    // edge counts as the top.
    const auto fitness = [](float across, float down) {
        return centroid_across(across) * centroid_down.rising(down);
    };

    // For a sideways camera the top is taken to be opposite to where the shape has it.
    switch (orientation) {
        case oq_zeq_orientation_unknown:
        case oq_zeq_orientation_rotate_0:
            return fitness(from_left, from_top);
        case oq_zeq_orientation_rotate_180:
            return fitness(from_right, from_bottom);
        case oq_zeq_orientation_rotate_270:
            return fitness(from_bottom, from_left);
        default:
            return fitness(from_top, from_right);
    }
}

}  // namespace zeq
