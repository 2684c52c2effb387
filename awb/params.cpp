/*
 * Builds the white-balance parameters from built-in values, tuning and overrides, and copies the
 * tuned tables into memory carved from a block. The tables take two passes over the same
 * configuration: awb_take_tables reserves the spans by the tuned sizes, and awb_fill_tables then
 * writes into them. Both passes and the parameters share one test of whether the tuning is usable;
 * when it is not, the tables stay empty and the parameters keep their built-in or overridden
 * values. The outcome can be written out as a note of fixed layout.
 */
#include "awb/params.h"

#include <algorithm>

#include "awb/chromaticity.h"
#include "base/bytes.h"

namespace zeq {
namespace {

// A tuning below this revision is ignored as a whole, its tables included.
constexpr u16 min_tuning_revision = 2;
constexpr u32 min_segment_count = 10;
constexpr u32 level_count = 256;

// Null when the configuration has no white-balance parameters to take.
const trec_tuning* usable_tuning(const tuningconfiguration* configuration) {
    const trec_tuning* const tuning = tuning_of(configuration);
    // The order matters: the fixed part is known to be present before its revision is read.
    const bool usable = tuning != nullptr && tuning->awb_tables_taken && tuning->awb_fixed &&
                        tuning->awb_fixed->tuning_revision >= min_tuning_revision;
    return usable ? tuning : nullptr;
}

void take_spare_values(awb_params& params, const trec_awb_fixed& tuned) {
    // These stored values ask for the built-in ones.
    constexpr u16 unset_36_q8 = 333;
    // The raw numbers are compared, before any conversion. A stored 102, which would read as about
    // 0.4, leaves the field as it was.
    constexpr u16 unset_43_q8 = 102;
    params.spare_value_35 = from_fixed<8>(tuned.spare_value_35_q8);
    params.spare_value_39 = from_fixed<8>(tuned.spare_value_39_q8);
    if (tuned.spare_value_36_q8 != unset_36_q8)
        params.spare_value_36 = from_fixed<8>(tuned.spare_value_36_q8);
    if (tuned.spare_value_43_q8 != unset_43_q8)
        params.spare_value_43 = from_fixed<8>(tuned.spare_value_43_q8);
}

// Two values are limited here: a charact_weight stored as 384, which is 1.5, becomes 1, and a
// margin out of range is dropped. The floor of segment_count comes later, in awb_init_params, so
// that it binds overrides too.
void take_fixed_fields(awb_params& params, const trec_awb_fixed& tuned) {
    params.tuning_revision = tuned.tuning_revision;
    // The share of a mix: more than all would carry the white point past the characterisation's,
    // even below 0.
    params.charact_weight = std::min(from_fixed<8>(tuned.charact_weight_q8), 1.0f);
    params.initial_cct = tuned.initial_cct;
    params.segment_count = tuned.segment_count;

    params.dark_level = tuned.dark_level;
    params.dark_level_gain = from_fixed<8>(tuned.dark_level_gain_q8);
    params.max_saturation = tuned.max_saturation;
    // In Q8 the stored numbers 257 to 511 pass the test below. Anything else, such as 256 for
    // exactly 1, keeps the built-in margin.
    const float margin = from_fixed<8>(tuned.white_map_margin_q8);
    if (margin > 1 && margin < 2) params.white_map_margin = margin;
    params.min_grey_cells = tuned.min_grey_cells;
    params.crop_left = tuned.crop_left;
    params.crop_top = tuned.crop_top;
    params.crop_right = tuned.crop_right;
    params.crop_bottom = tuned.crop_bottom;
    // The weights are stored in Q16, unlike the Q8 fractions around them: 32768 gives 0.5.
    params.grey_world_weight = from_fixed<16>(tuned.grey_world_weight_q16);

    params.window_preview = from_fixed<8>(tuned.window_preview_s_q8);
    params.window_video = from_fixed<8>(tuned.window_video_s_q8);
    params.window_other = from_fixed<8>(tuned.window_other_s_q8);
    params.filter_min_count = tuned.filter_min_count;

    params.middle_extension = from_fixed<8>(tuned.middle_extension_q8);
    params.outer_extension = from_fixed<8>(tuned.outer_extension_q8);
    params.range_window = tuned.range_window;
    params.range_min_width = tuned.range_min_width;
    params.middle_weight = from_fixed<16>(tuned.middle_weight_q16);
    params.outer_weight = from_fixed<16>(tuned.outer_weight_q16);
    params.level_high = tuned.level_high;
    params.level_low = tuned.level_low;

    params.skin_factor_a = from_fixed<8>(tuned.skin_factor_a_q8);
    params.skin_factor_b = from_fixed<8>(tuned.skin_factor_b_q8);
    take_spare_values(params, tuned);
}

// Read as Q16, so usable skin lies between the halves of the exposure's face targets.
void take_skin_levels(awb_params& params, const trec_ae_tuning& exposure) {
    // A stored 16384 is 0.5 in Q15 and comes out here as 0.25.
    params.skin_factor_c = from_fixed<16>(exposure.face_target_low_q15);
    params.skin_factor_d = from_fixed<16>(exposure.face_target_high_q15);
}

void take_tail(awb_params& params, const trec_awb_tail& tail) {
    params.flash_factor_a = from_fixed<8>(tail.flash_factor_a_q8);
    params.flash_factor_b = from_fixed<8>(tail.flash_factor_b_q8);
    params.support_lux_gain = from_fixed<8>(tail.support_lux_gain_q8);
    params.hold_min_samples = tail.hold_min_samples;
    params.convergence_low = from_fixed<8>(tail.convergence_low_q8);
    params.convergence_high = from_fixed<8>(tail.convergence_high_q8);
    // The order has to be kept, since awb_set_scene_mode_cct_range finds a mode's range by its
    // index.
    std::ranges::transform(tail.preset_ranges, params.preset_ranges.begin(), [](auto range) {
        return oq_zeq_cct_range{range.min_cct, range.max_cct};
    });
}

// Without a tail there is no flag to consult, and the skin gamut counts as enabled.
bool is_skin_gamut_enabled(const trec_tuning& tuning) {
    return !tuning.awb_tail || (tuning.awb_tail->flags & trec_awb_tail::skin_gamut_enabled) != 0;
}

// Only the target changes its scale, from Q10; the strengths stay in percent.
awb_appearance_entry appearance_entry_of(const trec_awb_appearance& row) {
    return {.cct = row.cct,
            .target = from_q10(row.target),
            .lux_high = row.lux_high,
            .lux_low = row.lux_low,
            .strength_high = row.strength_high_percent,
            .strength_low = row.strength_low_percent};
}

}  // namespace

awb_params awb_init_params(const tuningconfiguration* configuration, const awb_params* overrides) {
    const trec_tuning* const tuning = usable_tuning(configuration);
    awb_params params;
    if (tuning != nullptr) take_fixed_fields(params, *tuning->awb_fixed);
    // Overrides replace the whole structure, so nothing of the fixed part survives them. The skin
    // levels and the tail are taken afterwards and therefore win over the overrides.
    if (overrides != nullptr) params = *overrides;
    if (tuning != nullptr) take_skin_levels(params, tuning->ae_tuning);
    if (tuning != nullptr && tuning->awb_tail) take_tail(params, *tuning->awb_tail);

    // Raised last, so that the floors hold whatever the source: 4 segments become 10, and a
    // histogram of 100 levels becomes 256.
    params.segment_count = std::max(params.segment_count, min_segment_count);
    params.histogram_size = std::max(params.histogram_size, level_count);
    return params;
}

awb_tables awb_take_tables(block_carver& block, const tuningconfiguration* configuration) {
    const trec_tuning* const tuning = usable_tuning(configuration);
    if (tuning == nullptr) return {};
    // With the skin gamut disabled no points are reserved, yet skin_gamut_count still gives the
    // tuned number. Loops over the points have to go by the size of the span.
    const size_t gamut_points = tuning->awb_table_c.size();
    const size_t lux_rows = tuning->awb_table_a.size();
    return {.skin_gamut_points =
                block.take<polygon_point>(is_skin_gamut_enabled(*tuning) ? gamut_points : 0),
            .skin_gamut_count = saturate_to<i32>(gamut_points),
            .appearance_table = block.take<awb_appearance_entry>(tuning->awb_table_d.size()),
            .lux_cct_lux = block.take<i32>(lux_rows),
            .lux_cct_min = block.take<i32>(lux_rows),
            .lux_cct_max = block.take<i32>(lux_rows)};
}

void awb_fill_tables(awb_tables& tables, const tuningconfiguration* configuration) {
    const trec_tuning* const tuning = usable_tuning(configuration);
    if (tuning == nullptr) return;
    // Bounded by what was reserved: a disabled skin gamut has an empty span, and nothing is
    // copied. The tables below are copied whole, so they need the same configuration as when their
    // spans were taken.
    std::ranges::transform(tuning->awb_table_c.first(tables.skin_gamut_points.size()),
                           tables.skin_gamut_points.begin(), from_q10);
    std::ranges::transform(tuning->awb_table_d, tables.appearance_table.begin(),
                           appearance_entry_of);
    // The three spans are parallel: one index gives a lux level and the limits of its range.
    for (size_t row = 0; row < tuning->awb_table_a.size(); ++row) {
        const trec_awb_lux_range& tuned = tuning->awb_table_a[row];
        // A lux level too large for a signed number becomes the largest one instead of turning
        // negative.
        tables.lux_cct_lux[row] = saturate_to<i32>(tuned.lux);
        tables.lux_cct_min[row] = tuned.min_cct;
        tables.lux_cct_max[row] = tuned.max_cct;
    }
}

void awb_add_params_note(oq_mkn_handle mkn, const awb_params& params, const awb_tables& tables) {
    // At one word to a value, 69 come before the preset ranges, the eleven ranges take 22 and 6
    // follow, which makes 97. A field added below changes this number, and one moved changes the
    // layout of the note.
    constexpr size_t stored_words = 97;
    constexpr u32 table = 0;  // the word in which a table's address would stand
    const awb_params& p = params;
    std::array<u8, stored_words * sizeof(u32)> bytes{};
    byte_writer writer{bytes};

    write_fields(writer, p.tuning_revision, p.charact_weight, p.initial_cct, p.segment_count,
                 p.histogram_size, p.convergence_low, p.convergence_high);
    write_fields(writer, p.dark_level, p.dark_level_gain, p.max_saturation, p.white_map_margin,
                 p.min_grey_cells, p.crop_left, p.crop_top, p.crop_right, p.crop_bottom);
    write_fields(writer, p.rgb_max_weight, p.grey_world_weight, p.one_time_weight, p.spare_weight,
                 p.dist_weight_initial, p.one_time_level, p.one_time_level_gain, p.low_percentile,
                 p.high_percentile);
    write_fields(writer, p.window_preview, p.window_video, p.window_other, p.filter_min_count,
                 p.cct_range_filter_depth, p.support_lux_gain, p.hold_min_samples,
                 p.convergence_frames);
    write_fields(writer, p.middle_extension, p.outer_extension, p.spare_value_35, p.spare_value_36,
                 p.spare_value_37, p.spare_value_38, p.spare_value_39, p.spare_value_40,
                 p.spare_value_41, p.spare_value_42, p.spare_value_43, p.spare_value_44);
    write_fields(writer, p.range_window, p.range_min_width, p.support_scale, p.inner_weight,
                 p.middle_weight, p.outer_weight, p.level_high, p.level_low, p.level_min_weight,
                 p.count_high_ratio, p.count_mid_ratio, p.count_low_ratio);
    // A table is given as a zero word followed by its count; its contents are not written.
    write_fields(writer, p.skin_factor_a, p.skin_factor_b, table, tables.skin_gamut_count,
                 p.flash_factor_a, p.flash_factor_b);
    write_fields(writer, table, saturate_to<i32>(tables.appearance_table.size()));
    write_fields(writer, table, table, table, saturate_to<i32>(tables.lux_cct_lux.size()));
    for (const oq_zeq_cct_range& range : p.preset_ranges)
        write_fields(writer, range.min_cct, range.max_cct);
    // The power order is widened so that it fills a whole word like its neighbours.
    write_fields(writer, p.default_cct, u32{p.power_order}, p.af_response_norm, p.skin_factor_c,
                 p.skin_factor_d, p.skin_factor_e);
    add_note(mkn, note::awb_parameters, bytes);
}

}  // namespace zeq
