/*
 * Builds the auto focus's working parameters from the tuning record and the lens characterisation,
 * either of which may be absent. The public functions share no state: they find their section
 * through small helpers, start from built-in values and replace what the section supplies. Apart
 * from its flags, a tuning record takes effect only while its in-force flag is set. Multipliers
 * are Q8 numbers by which the built-in divisors are divided, and a multiplier of zero leaves those
 * divisors alone. The window grid takes two passes, first the counts and then the positions
 * derived from them.
 */
#include "af/parameters.h"

namespace zeq {
namespace {

// Covers positions 0 to 1023, the built-in range of the lens.
constexpr u32 default_position_count = 1024;
constexpr lens_position_table default_lens_positions{100, 175, 181, 190, 197,
                                                     207, 230, 380, 400, 430};

// The result points into the tuning itself, not to a copy, so it holds only as long as the tuning
// does.
const trec_af_tuning* af_record_of(const tuningconfiguration* configuration) {
    const trec_tuning* const tuning = tuning_of(configuration);
    return tuning != nullptr && tuning->af_record ? &*tuning->af_record : nullptr;
}

bool is_in_use(const trec_af_tuning* record) {
    return record != nullptr && (record->flags & af_flag_parameters_in_force) != 0;
}

const oq_cmc_optomechanics* optomechanics_of(const tuningconfiguration* configuration) {
    const oq_cmc_data* const cmc = characterisation_of(configuration);
    return cmc != nullptr ? cmc->optomechanics : nullptr;
}

// True also means that the section may be dereferenced and that its upper limit lies between 1 and
// 65535, so callers convert it without loss. The lower limit is not bounded from below here.
bool has_usable_limits(const oq_cmc_optomechanics* section) {
    return section != nullptr && section->lens_range_upper_limit > 0 &&
           section->lens_range_upper_limit > section->lens_range_lower_limit &&
           section->lens_range_upper_limit <= max_lens_position;
}

// A larger multiplier gives a smaller divisor. The result is Q8.
i32 divide_by_multiplier_q8(i32 value, u16 multiplier_q8) {
    // 28 at multiplier 512 (2.0) gives 1835008 / 512 = 3584, which is 14.0 in Q8. The multiplier
    // must not be zero, and the value must stay below 32768 to fit i32 after the shift.
    return (value << 16) / multiplier_q8;
}

i32 scaled_divisor(i32 divisor, u16 multiplier_q8) {
    // Cuts off the fraction, then holds the result at 1 or more: 20 at multiplier 384 (1.5) gives
    // 3413 in Q8 and so 13.
    return std::max(1, divide_by_multiplier_q8(divisor, multiplier_q8) >> 8);
}

void scale_thresholds(search_start_thresholds& thresholds, u16 multiplier_q8) {
    // Keeps the built-in thresholds, and keeps a zero out of the division.
    if (multiplier_q8 == 0) return;
    // The fields are listed by hand, so a threshold added to the struct stays unscaled until it is
    // named here.
    for (i32* threshold :
         {&thresholds.luminance_change_current_iter, &thresholds.luminance_change_previous_iter,
          &thresholds.fv_change_current_iter, &thresholds.fv_change_previous_iter,
          &thresholds.fv_increase_current_iter, &thresholds.fv_increase_previous_iter,
          &thresholds.max_fv_change}) {
        *threshold = scaled_divisor(*threshold, multiplier_q8);
    }
}

void scale_scene_change_divisors(std::array<u8, 5>& divisors, u16 multiplier_q8) {
    if (multiplier_q8 == 0) return;
    for (u8& divisor : divisors) {
        // Rounds where scaled_divisor cuts off: 7 at multiplier 384 is 1194 in Q8, about 4.66, and
        // becomes 5 instead of 4.
        const float scaled = from_fixed<8>(divide_by_multiplier_q8(divisor, multiplier_q8));
        divisor = saturate_to<u8>(round_to<i32>(scaled));
    }
    divisors.back() = std::max<u8>(1, divisors.back());
}

void scale_step_divisors(af_parameters& tuned, const trec_af_tuning& record) {
    // One zero factor keeps all three built-in divisors, even when the other two factors are set.
    if (record.caf_step_scaling_factor_still == 0 || record.caf_step_scaling_factor_video == 0 ||
        record.af_step_scaling_factor == 0) {
        return;
    }
    const auto scale = [](u8& divisor, u16 multiplier_q8) {
        // A multiplier below 256 raises the divisor, possibly past the range of u8: 16 at
        // multiplier 16 gives 256 and is held at 255.
        divisor = saturate_to<u8>(scaled_divisor(divisor, multiplier_q8));
    };
    scale(tuned.caf_step_divisor_still, record.caf_step_scaling_factor_still);
    scale(tuned.caf_step_divisor_video, record.caf_step_scaling_factor_video);
    scale(tuned.af_step_divisor_auto, record.af_step_scaling_factor);
}

af_contrast_levels contrast_levels_of(u32 min_contrast) {
    // The product is formed in 64 bits, so that 32 times a large contrast saturates instead of
    // wrapping.
    const auto times = [&](u64 factor) { return saturate_to<i32>(factor * min_contrast); };
    const i32 three_eighths = saturate_to<i32>((min_contrast >> 2) + (min_contrast >> 3));
    // The values are positional and must follow the field order of af_contrast_levels.
    return {three_eighths, times(1),  times(2),  times(3),  times(4), times(6),
            times(8),      times(12), times(16), times(24), times(32)};
}

void count_windows(woi_grid& grid) {
    grid.woi_count = wrap_to<u16>(grid.woi_grid_width * grid.woi_grid_height);
    const auto fraction = [&](i32 numerator, i32 denominator) {
        // Multiplying first keeps the precision: 15 windows give 7 as the half, 11 as three
        // quarters and 2 as a sixth. A single window gives 1 throughout.
        return wrap_to<u16>(std::max(1, numerator * grid.woi_count / denominator));
    };
    grid.woi_count_half = fraction(1, 2);
    grid.woi_count_third = fraction(1, 3);
    grid.woi_count_quarter = fraction(1, 4);
    grid.woi_count_fifth = fraction(1, 5);
    grid.woi_count_sixth = fraction(1, 6);
    grid.woi_count_three_quarters = fraction(3, 4);
    grid.woi_count_two_thirds = fraction(2, 3);
}

// Needs the counts from count_windows. In the 5 by 3 grid the centre is 7, its neighbours are 2,
// 6, 8 and 12, and the corners are 0, 4, 10 and 14.
void update_woi_parameters(woi_grid& grid) {
    const i32 count = grid.woi_count;
    const i32 width = grid.woi_grid_width;
    const i32 height = grid.woi_grid_height;
    const i32 half = grid.woi_count_half;

    // For a single window the half is 1, which is past its only index 0.
    grid.centre_woi = std::min(half, count - 1);
    // Without a middle row, up and down fall back to the centre itself, so centre_neighbours may
    // repeat it.
    const bool has_middle_row = height % 2 == 1 && height >= 2 && width >= 2;
    grid.centre_up_woi = has_middle_row ? (height / 2 - 1) * width + width / 2 : grid.centre_woi;
    grid.centre_down_woi = has_middle_row ? (height / 2 + 1) * width + width / 2 : grid.centre_woi;
    grid.centre_left_woi = half - 1;
    grid.centre_right_woi = std::min(half + 1, count - 1);
    grid.centre_woi_bits = window_mask::bit(grid.centre_woi);
    for (const i32 woi : centre_neighbours(grid)) grid.centre_woi_bits |= window_mask::bit(woi);

    const bool has_corners = count >= 9 && height >= 3;
    if (has_corners) grid.corner_wois = {0, width - 1, count - width, count - 1};
    // Without corners this is one past the last index, so no window number reaches it.
    grid.bottom_row_start = has_corners ? count - width : count;
}

}  // namespace

woi_grid tuned_woi_grid(const tuningconfiguration* configuration) {
    woi_grid grid;
    // The order of the operands matters: a record in force shows that there is a tuning, which the
    // second operand dereferences.
    if (is_in_use(af_record_of(configuration)) && configuration->tuning->af_record_ext) {
        const trec_af_extension& extension = *configuration->tuning->af_record_ext;
        // Width and height count only as a pair; a zero in either keeps the built-in 5 by 3. The
        // percentages below are taken regardless.
        if (extension.woi_grid_width != 0 && extension.woi_grid_height != 0) {
            grid.woi_grid_width = extension.woi_grid_width;
            grid.woi_grid_height = extension.woi_grid_height;
        }
        grid.woi_width_percent = extension.woi_width_percent;
        grid.woi_height_percent = extension.woi_height_percent;
    }
    count_windows(grid);
    update_woi_parameters(grid);
    return grid;
}

af_parameters update_tuning_parameters(const tuningconfiguration* configuration,
                                       u32 learned_min_contrast) {
    af_parameters tuned{.contrast_levels = contrast_levels_of(reference_min_contrast_magnitude)};
    const trec_af_tuning* const record = af_record_of(configuration);
    // Copied even when the record is not in force, because af_run looks for the off flag in them.
    if (record != nullptr) tuned.af_tuning_flags = record->flags;
    // The learnt contrast is passed over here as well.
    if (!is_in_use(record)) return tuned;

    scale_thresholds(tuned.still_thresholds, record->still_multiplier_q8);
    scale_thresholds(tuned.video_thresholds, record->video_multiplier_q8);
    scale_scene_change_divisors(tuned.scene_change_divisors, record->scene_change_multiplier_q8);
    scale_step_divisors(tuned, *record);
    if (record->reference_min_contrast != 0)
        tuned.reference_min_contrast = record->reference_min_contrast;
    // What is learnt is a low percentile of every window seen. A featureless window reads no more
    // than a textured one, so that bounds the featureless value from above and may lower the
    // levels; where every window was textured it lies among the sharp values themselves, and
    // levels raised to it would leave a sharp scene short of its own peaks.
    const u32 min_contrast = learned_min_contrast != 0
                                 ? std::min(learned_min_contrast, tuned.reference_min_contrast)
                                 : tuned.reference_min_contrast;
    // Replaces the levels set at the top. With a reference of 131072, a learnt 100000 puts c1 at
    // 100000, while a learnt 200000 leaves it at 131072.
    tuned.contrast_levels = contrast_levels_of(min_contrast);
    tuned.max_af_iter_still_af_request = wrap_to<u8>(record->still_iteration_limit);
    tuned.caf_suspend_lux = record->video_suspend_lux;
    tuned.lux_level_af_assist = record->assist_lux_flash_auto;
    return tuned;
}

af_optomechanics update_optomechanics_parameters(const tuningconfiguration* configuration) {
    const oq_cmc_optomechanics* const section = optomechanics_of(configuration);
    if (section == nullptr) return {};
    af_optomechanics optomechanics{
        .focal_length = section->focal_length,
        .range_inf_to_85mm = section->range_inf_to_85mm,
        .range_inf_to_100mm = section->range_inf_to_100mm,
        .range_inf_to_300mm = section->range_inf_to_300mm,
        .range_inf_to_500mm = section->range_inf_to_500mm,
        .range_inf_to_950mm = section->range_inf_to_950mm,
        .range_inf_to_1200mm = section->range_inf_to_1200mm,
        .range_inf_to_hyperfocal = section->range_inf_to_hyperfocal,
        .lens_offset_horz_to_down = section->lens_offset_horz_to_down,
        .lens_offset_up_to_horz = section->lens_offset_up_to_horz,
        .lens_movement_time = section->lens_movement_time,
    };
    // The limits are replaced together or not at all, so a tuned limit is never paired with a
    // built-in one.
    if (has_usable_limits(section)) {
        optomechanics.lens_range_upper_limit = section->lens_range_upper_limit;
        optomechanics.lens_range_lower_limit =
            bounded_lens_position(section->lens_range_lower_limit);
    }
    return optomechanics;
}

u32 calibrated_position_count(const tuningconfiguration* configuration) {
    const oq_cmc_optomechanics* const section = optomechanics_of(configuration);
    // Uses the same test as update_optomechanics_parameters, so both follow the characterised
    // limits or both fall back.
    return has_usable_limits(section) ? wrap_to<u32>(section->lens_range_upper_limit)
                                      : default_position_count;
}

lens_position_table init_focus_range_parameters(const lens_position_table& stored,
                                                const tuningconfiguration* configuration) {
    // Without a configured focus range even a usable stored table is ignored.
    if (configuration == nullptr || !configuration->focus_range) return default_lens_positions;
    // An all-zero table fails on the near end. Equal ends are refused because they leave no travel
    // between them.
    const bool stored_is_usable = stored.position_soc >= 0 && stored.position_eoc > 0 &&
                                  stored.position_soc != stored.position_eoc;
    lens_position_table table = stored_is_usable ? stored : *configuration->focus_range;
    // Neither source has been checked for size, so each field is brought within the bounds that
    // the position arithmetic relies on.
    for (const auto field : lens_position_fields)
        table.*field = bounded_lens_position(table.*field);
    return table;
}

}  // namespace zeq
