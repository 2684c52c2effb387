/*
 * Scores how backlit a frame looks by growing dark objects in its luminance grid and weighing the
 * best one by size, position, contrast and shape. A valley in the luma histogram, smoothed from
 * call to call, sets the level above which no cell may lie under the growing brush. Objects share
 * one mask, from which a loser is erased at once, so that shape and head level are then read off
 * the winner alone. A doubtful winner is grown once more from its own seed, and one of the two
 * results is returned. The grids are reused between these steps, so their order matters.
 */
#include "fsa/backlight.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <bit>

#include "fsa/brush.h"
#include "fsa/histograms.h"
#include "fsa/light.h"
#include "fsa/ramp.h"
#include "fsa/shape.h"
#include "fsa/valley.h"
#include "util/maker_note.h"
#include "util/numeric.h"

namespace zeq {
namespace {

constexpr i32 brightest = 255;
constexpr u8 first_label = 2;
constexpr u32 threshold_window_us = 1'000'000;
constexpr u32 min_threshold_samples = 4;

// The third number of each edge is one over its width, 1 / (0.13 - 0.08) = 20 and 1 / (0.75 - 0.6)
// = 6.67, so it must change together with the limits. The same holds for the ramps below.
constexpr plateau object_size{{0.08f, 0.13f, 20.000002f},
                              {0.6f, 0.75f, 6.666668f}};  // of the frame
// A background near clipping is brighter than it reads, so less contrast is asked of it.
constexpr ramp background_clipping{125, 250, 0.008f};
// Taken off both ratio limits in full for a background of 250, which leaves 1.1 and 1.9.
constexpr float clipping_allowance = 5;

// The background over the subject, and less the subject: from no contrast to full contrast.
constexpr float min_contrast_ratio = 6.1f;
constexpr float full_contrast_ratio = 6.9f;
constexpr ramp contrast_difference{5, 6, 1};

// When an object is grown a second time, and when that has gone too far. Shares are of the frame.
constexpr float convincing_weight = 0.9f;
// Compared with the score before shape fitness is multiplied in, so a poor shape alone does not
// rule out a second growth.
constexpr float promising_score = 0.1f;
constexpr float max_part_share = 0.25f;
constexpr float max_subject_share = 0.6f;

// Luminances at percentiles of the frame.
struct landmarks {
    u8 seed;  // an object must reach down to this
    u32 first_search_start;
    u32 second_search_start;
    u32 search_end;
};

landmarks find_landmarks(const fsa_frame* frame, const fsa_histogram_analysis& analysis,
                         oq_zeq_orientation orientation) {
    const auto level_at = [&](float fraction) {
        return std::max<u32>(1, fsa_get_percentile(frame, percentile_list::frame, fraction,
                                                   analysis.raw_luma_percentiles));
    };
    // Keeps a search bound at least `valley_look_ahead` bins short of the histogram's end.
    const auto bound_at = [&](float fraction) {
        return std::min(level_at(fraction), fsa_bin_count - valley_look_ahead);
    };
    const u8 seed = wrap_to<u8>(level_at(0.12f));
    // A person fills more of a portrait frame.
    if (is_sideways(orientation)) return {seed, bound_at(0.4f), bound_at(0.5f), bound_at(0.6f)};
    return {seed, bound_at(0.3f), bound_at(0.4f), bound_at(0.5f)};
}

// Counts only cells strictly above the threshold. Without any, the sum is 0 and the divisor 1, so
// the mean is 0.
float mean_above(grid_view<const u8> luminance, u8 threshold) {
    u64 sum = 0;
    u32 count = 0;
    for (const u8 level : luminance.cells()) {
        sum += level > threshold ? level : 0u;
        count += level > threshold ? 1 : 0;
    }
    return to_float(sum) / to_float(std::max<u32>(count, 1));
}

struct dark_object {
    fill_seed seed;
    u8 label = 0;  // 0: there is none
    fill_stats statistics;
    float weight = 0;  // by size and position
};

struct contrast_scores {
    float by_ratio;
    float by_difference;
};

// Levels below 1 count as 1 in the ratio, which also keeps a black subject from dividing by zero.
// Example: a background of 187.5 gives an allowance of 2.5, so the limits become 3.6 and 4.4, and
// a subject of 46.875, with a ratio of 4, lies halfway between them. Without the allowance it
// would miss even the lower limit of 6.1.
contrast_scores score_contrast(float background, float subject) {
    const float allowance = clipping_allowance * background_clipping.rising(background);
    const float ratio = std::max(1.0f, background) / std::max(1.0f, subject);
    return {fade_in(ratio, min_contrast_ratio - allowance, full_contrast_ratio - allowance),
            contrast_difference.rising(background - subject)};
}

// The grids of one call.
struct object_search {
    // Callers give the first three members; the grids below are views made from them, so
    // `luminance` must stay declared before them. The methods are const, yet write to the
    // workspace through these views.
    const fsa_backlight_workspace& workspace;
    grid_view<const u8> luminance;
    oq_zeq_orientation orientation;
    fill_mask mask = as_grid(workspace.mask, luminance.width, luminance.height);
    grid_view<u8> visited = as_grid(workspace.visited, luminance.width, luminance.height);
    grid_view<u8> too_bright = as_grid(workspace.too_bright, luminance.width, luminance.height);
    grid_view<u8> dark_enough = as_grid(workspace.dark_enough, luminance.width, luminance.height);
    oq_coordinate_rect bounds{0, 0, luminance.width, luminance.height};

    // Starts without objects; they will grow where the brush covers nothing above `threshold`.
    void start(u8 threshold) const {
        // The sum is an i32, so a threshold of 255 gives 256 and marks nothing instead of wrapping
        // to 0. The mask serves as scratch here and must be cleared afterwards, not before.
        mark_brush_positions(luminance, threshold + 1, brightest, too_bright, mask);
        clear_mask(mask, 0);
        clear_mask(visited, 0);
    }

    // Bit i for the position `x` + i of row `y`, of `count` (1 to 16): whether it is not visited,
    // not too bright and dark enough, as a seed must be. Sixteen bytes are read where the grid has
    // them; else they are copied, and the rest taken as 0.
    [[nodiscard]] u32 may_seed(i32 x, i32 y, i32 count) const {
        const size_t first =
            wrap_to<size_t>(y) * wrap_to<size_t>(luminance.width) + wrap_to<size_t>(x);
        const bool within = first + 16 <= luminance.size();
        const auto is_zero = [&](grid_view<const u8> grid) {
            std::array<u8, 16> copy{};
            const u8* bytes = grid.data + first;
            if (!within) {
                std::copy_n(bytes, count, copy.begin());
                bytes = copy.data();
            }
            return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)),
                                  _mm_setzero_si128());
        };
        const __m128i open = _mm_and_si128(is_zero(visited), is_zero(too_bright));
        // The andnot inverts its first operand, so this keeps the open positions whose
        // `dark_enough` byte is not 0.
        const __m128i seeds = _mm_andnot_si128(is_zero(dark_enough), open);
        // Bits from `count` on belong to the margin or to the next row and are cut off: a count of
        // 5 keeps 0x1F.
        return wrap_to<u32>(_mm_movemask_epi8(seeds)) & ((1u << count) - 1);
    }

    [[nodiscard]] dark_object grow(fill_seed seed, u8 label) const {
        const fill_stats statistics =
            scanline_brush_fill_mapped({workspace.fill_stack, mask, bounds, seed, label}, visited,
                                       luminance, too_bright, diamond_brush);
        const float size = object_size(to_float(statistics.count) / to_float(luminance.size()));
        const float position = calculate_object_location_backlight_fitness(
            {statistics.centre_x, statistics.centre_y}, mask.width, mask.height, orientation);
        return {seed, label, statistics, size * position};
    }

    // Refills the object with 0 from its seed, through cells of its own label only, so the other
    // object in the mask is untouched. `visited` keeps its marks, and the same cells do not seed
    // again.
    void erase(const dark_object& object) const {
        // The first winner displaces an empty record, which has nothing in the mask.
        if (object.label == 0) return;
        scanline_flood_fill({workspace.fill_stack, mask, bounds, object.seed, 0}, mask,
                            {object.label, object.label}, fill_source::mask);
    }

    [[nodiscard]] foreground_shape shape() const {
        return analyze_foreground_shape(mask, orientation, workspace.row_profile,
                                        workspace.column_profile);
    }
};

// Runs from 2 to 255 and round again, never giving 0, which means no object. Labels can be reused
// because losers are erased; only the best object's is skipped. Example: after 255 comes 2, or 3
// if the best object holds 2.
u8 label_after(u8 label, u8 in_use) {
    do {
        label = label == std::numeric_limits<u8>::max() ? first_label : wrap_to<u8>(label + 1);
    } while (label == in_use);
    return label;
}

// Leaves the object that it returns in the mask.
dark_object find_best_object(const object_search& search, u8 seed_level, u8 threshold) {
    // This must precede `start`, as it too uses the mask as scratch.
    mark_brush_positions(search.luminance, 0, seed_level, search.dark_enough, search.mask);
    search.start(threshold);
    dark_object best;
    u8 label = first_label;
    // The margin keeps the whole brush inside the mask, as `brush_covers_any` requires. A grid
    // less than 7 cells wide or high gets no seeds, and the result keeps label 0.
    const i32 end = search.mask.width - brush_reach;
    for (i32 y = brush_reach; y < search.mask.height - brush_reach; ++y) {
        // Sixteen positions at a time; only a grow changes which of those that follow may seed.
        for (i32 x = brush_reach; x < end;) {
            const i32 count = std::min(16, end - x);
            i32 next = x + count;
            for (u32 candidates = search.may_seed(x, y, count); candidates != 0;
                 candidates &= candidates - 1) {
                // The lowest set bit is the leftmost candidate: with x = 3 and bits 0b100000, it
                // is position 8.
                const i32 at = x + std::countr_zero(candidates);
                // `may_seed` looks at single positions; this also refuses a seed whose brush would
                // overlap the best object, the only one left in the mask.
                if (brush_covers_any(search.mask, at, y)) continue;
                dark_object loser = search.grow({wrap_to<u16>(at), wrap_to<u16>(y)}, label);
                // A new object must weigh no less and also be larger; a heavier but smaller one
                // loses.
                if (loser.weight > 0 && loser.weight >= best.weight &&
                    loser.statistics.count > best.statistics.count) {
                    // After the swap `loser` is the one to erase, whichever of the two it was.
                    std::swap(loser, best);
                }
                search.erase(loser);
                label = label_after(label, best.label);
                // The remaining bits predate the growth, so the scan resumes one cell further with
                // fresh ones.
                next = at + 1;
                break;
            }
            x = next;
        }
    }
    return best;
}

// The mean of the head, where one was found, and else of the whole object.
float subject_level(const object_search& search, const dark_object& object,
                    const oq_coordinate_rect& head) {
    if (head.left >= head.right || head.top >= head.bottom) return object.statistics.mean_value;
    u64 sum = 0;
    u32 count = 0;
    for (i32 y = head.top; y <= head.bottom; ++y) {
        for (i32 x = head.left; x <= head.right; ++x) {
            // The head's rectangle also takes in background, which must not brighten the mean.
            if (search.mask(x, y) == 0) continue;
            sum += search.luminance(x, y);
            ++count;
        }
    }
    return count != 0 ? to_float(sum) / to_float(count) : object.statistics.mean_value;
}

// The same object once more, up to a higher threshold.
fsa_backlight regrow(const object_search& search, const dark_object& object, u8 threshold,
                     float background) {
    // This wipes the first object from the mask, so whatever is needed of it must have been read
    // before. It also frees its label for use again.
    search.start(threshold);
    const dark_object grown = search.grow(object.seed, object.label);
    const contrast_scores contrast = score_contrast(background, grown.statistics.mean_value);
    return {grown.weight * contrast.by_ratio * contrast.by_difference * search.shape().fitness,
            grown.statistics.mean_value, grown.statistics.count};
}

fsa_backlight find_subject(const object_search& search, filter_state* threshold_filter,
                           const fsa_frame& frame, const fsa_histogram_analysis& analysis) {
    const landmarks marks = find_landmarks(&frame, analysis, search.orientation);
    const std::span<u32> bins = search.workspace.histogram;
    // The filter works on this copy, and the analysis keeps its own bins.
    std::ranges::copy(fsa_bins(analysis.raw_histogram->luma), bins.begin());
    const u32 peak = filter_backlight_histogram(bins);
    const auto valley_from = [&](u32 start) {
        return wrap_to<u8>(find_valley(bins, peak, start, marks.search_end));
    };

    const u8 valley = valley_from(marks.first_search_start);
    filter_put_value(threshold_filter, valley,
                     {frame.timestamp, threshold_window_us, min_threshold_samples});
    // Without a filtered value, this call's own valley serves.
    const u8 threshold = saturate_to<u8>(filter_value_or(threshold_filter, valley));
    const float background = mean_above(search.luminance, threshold);

    const dark_object best = find_best_object(search, marks.seed, threshold);
    const contrast_scores contrast = score_contrast(background, best.statistics.mean_value);
    const float score = best.weight * (contrast.by_ratio * contrast.by_difference);
    const foreground_shape shape = search.shape();
    // The level may be the head's alone, while the contrast above uses the mean of the whole
    // object.
    const fsa_backlight first{shape.fitness * score, subject_level(search, best, shape.head_area),
                              best.statistics.count};

    // A small, promising object of doubtful shape may be just the darkest part of the subject.
    const float cells = to_float(search.luminance.size());
    // Without an object the score is 0, so `regrow` is never called without a seed. The last
    // condition makes the second search start above the level already used. Example: a score of
    // 0.8 with a fitness of 0.5 weighs 0.4, and qualifies if the object is small.
    const bool may_be_a_part = first.weight < convincing_weight &&
                               to_float(first.size) < max_part_share * cells &&
                               score > promising_score && marks.second_search_start > threshold;
    if (!may_be_a_part) return first;
    const fsa_backlight second =
        regrow(search, best, valley_from(marks.second_search_start), background);
    const bool took_in_background = to_float(second.size) >= max_subject_share * cells;
    // The second result wins even when lighter, unless it fills 60% of the frame or more. Example:
    // with weights of 0.5 and then 0.3, a second size of 40% is taken, but at 70% the first
    // stands.
    return first.weight < second.weight || !took_in_background ? second : first;
}

}  // namespace

// The profiles' lengths double as the record of the largest grid, against which
// `analyze_frame_backlightness` checks each frame.
fsa_backlight_workspace take_backlight_workspace(block_carver& block, u16 max_grid_width,
                                                 u16 max_grid_height) {
    return {
        .histogram = block.take<u32>(fsa_bin_count),
        .visited = block.take<u8>(max_grid_width, max_grid_height),
        .mask = block.take<u8>(max_grid_width, max_grid_height),
        .too_bright = block.take<u8>(max_grid_width, max_grid_height),
        .dark_enough = block.take<u8>(max_grid_width, max_grid_height),
        .fill_stack = block.take<fill_seed>(max_grid_width, max_grid_height),
        .row_profile = block.take<u16>(max_grid_height),
        .column_profile = block.take<u16>(max_grid_width),
    };
}

fsa_backlight analyze_frame_backlightness(const fsa_backlight_workspace& workspace,
                                          filter_state* threshold_filter, oq_mkn_handle mkn,
                                          const fsa_frame* frame, oq_zeq_orientation orientation) {
    const fsa_histogram_analysis* const analysis = fsa_analyze_frame(frame);
    const grid_view<const u8> luminance = fsa_get_luminance_grid(frame);
    // Width is checked against the columns and height against the rows; the cell grids then fit
    // too, having been sized by the same two limits.
    const bool fits = std::cmp_less_equal(luminance.width, workspace.column_profile.size()) &&
                      std::cmp_less_equal(luminance.height, workspace.row_profile.size());
    fsa_backlight result;
    if (analysis != nullptr && fits) {
        result =
            find_subject({workspace, luminance, orientation}, threshold_filter, *frame, *analysis);
    }

    // The notes are added even when nothing was analysed. A grid that does not fit may have more
    // cells than the mask, and `first` must not reach past its end.
    add_note(mkn, note::backlight_mask,
             workspace.mask.first(std::min(luminance.size(), workspace.mask.size())));
    add_note(mkn, note::backlight_weight, result.weight);
    add_note(mkn, note::backlight_size, result.size);
    add_note(mkn, note::backlight_level, result.level);
    return result;
}

}  // namespace zeq
