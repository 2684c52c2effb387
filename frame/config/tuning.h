// The tuning data, decoded. Values keep the scale in which they are stored (Qn: n fraction bits);
// they are whatever the container held, so each algorithm checks what it depends on.
#pragma once

#include <oq_cmc_parser.h>
#include <oq_types.h>

#include <array>
#include <optional>
#include <span>

#include "base/convert.h"

namespace zeq {

// ---- Brightness and contrast

struct trec_gbce_head {
    u16 default_level;
    u16 percentile_5_q16;
    u16 percentile_4_q16;
    u16 white_margin_high_q16;  // this and the other levels are fractions of the level scale
    u16 white_margin_low_q16;
    u16 white_min_q16;
    u16 percentile_0_q16;
    u16 black_offset_q16;
    u16 black_max_q16;
    u16 white_lux_low;
    u16 white_lux_high;
    u16 gamma_lut_length;
    u16 tone_lut_length;
    u16 curve_count;
};

// A gamma curve maps onto output levels from 0 to this.
inline constexpr u16 trec_gbce_gamma_max = 255;

struct trec_gbce_curve {
    u16 id = 0;
    std::span<const u16> gamma_curve;  // of the lengths that the head gives
    std::span<const u16> tone_curve;
};

struct trec_gbce_extension {
    u16 contrast_ratio_low_q8;
    u16 contrast_ratio_high_q8;
    u16 contrast_lux_low;
    u16 contrast_lux_high;
    u16 dark_lux_low;
    u16 dark_lux_high;
    u16 filter_window_s_q8;
};

// Allocated as one block with its curves.
struct trec_gbce_table {
    trec_gbce_head head{};
    std::span<trec_gbce_curve> curves;
    std::span<u16> curve_values;  // the storage behind the curves
    std::optional<trec_gbce_extension> extension;
};

// ---- Auto focus

enum af_tuning_flag : u16 {
    af_flag_off = 1 << 0,
    af_flag_range_from_characterisation = 1 << 1,
    af_flag_parameters_in_force = 1 << 2,
    af_flag_range_from_calibration = 1 << 3,
};

struct trec_af_tuning {
    u16 flags;
    u16 scene_change_multiplier_q8;
    u32 reference_min_contrast;
    u16 still_multiplier_q8;
    u16 video_multiplier_q8;
    u16 video_suspend_lux;
    u16 still_iteration_limit;
    u16 caf_step_scaling_factor_still;  // Q8, like the next two
    u16 caf_step_scaling_factor_video;
    u16 af_step_scaling_factor;
    u16 assist_lux_flash_auto;
    u16 assist_lux_flash_on;
};

struct trec_af_extension {
    u8 woi_grid_width;
    u8 woi_grid_height;
    u8 woi_width_percent;
    u8 woi_height_percent;
};

// ---- Auto white balance

struct trec_awb_fixed {
    u16 tuning_revision;
    u16 crop_left;
    u16 crop_top;
    u16 crop_right;
    u16 crop_bottom;
    u16 charact_weight_q8;
    u16 initial_cct;
    u16 max_saturation;
    u16 dark_level;
    u16 dark_level_gain_q8;
    u16 window_video_s_q8;
    u16 window_preview_s_q8;
    u16 window_other_s_q8;
    u16 filter_min_count;
    u16 grey_world_weight_q16;
    u16 white_map_margin_q8;
    u16 min_grey_cells;
    u16 segment_count;
    u16 middle_extension_q8;
    u16 outer_extension_q8;
    i16 spare_value_35_q8;
    u16 spare_value_36_q8;
    u16 spare_value_39_q8;
    u16 spare_value_43_q8;
    u16 range_window;
    u16 range_min_width;
    u16 middle_weight_q16;
    u16 outer_weight_q16;
    u8 level_low;
    u8 level_high;
    u16 skin_factor_b_q8;
    u16 skin_factor_a_q8;
};

struct trec_cct_range {
    u16 min_cct;
    u16 max_cct;
};

struct trec_awb_tail {
    static constexpr u16 skin_gamut_enabled = 1 << 0;

    u16 flags;
    u16 flash_factor_a_q8;
    u16 flash_factor_b_q8;
    u16 support_lux_gain_q8;
    u16 hold_min_samples;
    u16 convergence_low_q8;
    u16 convergence_high_q8;
    std::array<trec_cct_range, 8> preset_ranges;
};

// The colour temperatures that are plausible at an illuminance.
struct trec_awb_lux_range {
    u32 lux;
    u16 min_cct;
    u16 max_cct;
};

// A cross-section of the three nested regions around the grey locus; Q10.
struct trec_awb_map_item {
    u16 cct;
    oq_cmc_chromaticity middle_lo;
    oq_cmc_chromaticity middle_hi;
    oq_cmc_chromaticity outer_lo;
    oq_cmc_chromaticity outer_hi;
    oq_cmc_chromaticity inner_lo;
    oq_cmc_chromaticity inner_hi;

    std::array<oq_cmc_chromaticity*, 6> vertices() {
        return {&middle_lo, &middle_hi, &outer_lo, &outer_hi, &inner_lo, &inner_hi};
    }
    [[nodiscard]] std::array<oq_cmc_chromaticity, 6> vertices() const {
        return {middle_lo, middle_hi, outer_lo, outer_hi, inner_lo, inner_hi};
    }
};

struct trec_awb_map_group {
    u32 lux = 0;
    std::span<trec_awb_map_item> items;  // by descending colour temperature
};

struct trec_awb_appearance {
    u32 lux_low;
    u32 lux_high;
    u16 cct;
    oq_cmc_chromaticity target;  // Q10
    u16 strength_low_percent;
    u16 strength_high_percent;
};

// ---- Auto exposure

// With the built-in values. Q15 levels are fractions of the histogram's top bin.
struct trec_ae_tuning {
    u32 enable = 1;
    u32 feature_flags = 0;
    u32 cold_start_exposure_time_us = 15000;
    u32 cold_start_analog_gain_q16 = 65536;
    u32 cold_start_digital_gain_q16 = 65536;
    u32 percentile_q16 = 65077;
    u32 target_mid_q16 = 52428;
    u32 saturation_boost_q16 = 131072;
    u16 low_lux_high = 100;
    u16 low_lux_low = 10;
    u16 low_lux_factor_q15 = 24576;
    u16 target_low_q15 = 5242;
    u16 target_high_q15 = 16384;
    u16 convergence_threshold = 32;  // thousandths of an EV
    u16 filter_depth_factor = 256;   // seconds, Q8
    u16 preflash_limit = 1;
    u8 still_converge_frames = 1;
    u8 smoothing_period = 2;  // bit 7 switches the smoothing off
    i32 target_ev_offset_q16 = 0;
    u16 median_target_q15 = 2621;
    u16 assist_light_frame_factor = 3;
    u16 stabilisation_gain = 256;  // Q8
    u16 face_target_low_q15 = 3932;
    u16 face_target_high_q15 = 21299;
    u16 backlight_subject_level_q15 = 0;
    u32 face_hold_time_us = 0;
    u16 face_area_full_weight_q15 = 3276;
    u16 default_flicker_mode = 3;
    u16 converged_threshold = 32;  // thousandths of an EV, like the next
    u16 face_converged_threshold = 32;
    u16 roi_dark_target_q15 = 655;
    u16 roi_bright_target_q15 = 29491;
    u16 dark_median_target_cap_q15 = 16384;
    u16 high_lux_high = 30000;
    u16 high_lux_low = 15000;
    u16 high_lux_factor_q15 = 32768;
    u16 hdr_split_low_q15 = 7536;
    u16 hdr_split_high_q15 = 7536;
    u16 hdr_split_factor_q15 = 13107;
    u16 hdr_dark_bounds_q15 = 13107;
    u16 hdr_bright_bounds_q15 = 13107;
    u32 cold_start_min_total = 1000;
    u32 cold_start_max_total = 150000;
};

// As the light falls, time and analog gain (Q16) rise by turns through the two steps.
struct ae_exposure_limits {
    u32 min_exposure_time_us;
    u32 step1_exposure_time_us;
    u32 step2_exposure_time_us;
    u32 max_exposure_time_us;
    u32 min_frame_time_us;
    u32 max_frame_time_us;
    u32 min_analog_gain;
    u32 max_analog_gain;
    u32 step1_analog_gain;
    u32 step2_analog_gain;
    u32 min_digital_gain;
    u32 max_digital_gain;
};

struct trec_ae_limits_index {
    u8 frame_use;
    u8 operation_mode;
    u16 row_number;  // counted from 1
};

// ---- Parameter adaptation

struct trec_pa_tuning {
    u16 shading_mode;
    u16 cct_tolerance_q16;
    u16 refresh_period_ms;
    u16 transition_period_ms;
};

struct trec_pa_extension {
    u16 upscale_method;  // an `oq_cmc_upscale_method`
};

struct trec_saturation_tuning {
    u16 enabled;
};

struct trec_saturation_point {
    u16 lux;
    u16 saturation_percent;
};

// ---- The set

// It owns every table. A record or table that the container did not supply is empty.
struct trec_tuning {
    std::span<u8> record_257;  // kept as it is stored; nothing here interprets it

    std::array<trec_gbce_table*, 2> gbce_tables{};  // normal, video

    std::optional<trec_af_tuning> af_record;
    std::optional<trec_af_extension> af_record_ext;

    std::optional<trec_awb_fixed> awb_fixed;
    bool awb_tables_taken = false;  // the four tables were sound; each may still have no entries
    std::optional<trec_awb_tail> awb_tail;
    std::span<trec_awb_lux_range> awb_table_a;
    std::span<trec_awb_map_group> awb_restriction_maps;  // at most 10
    std::span<oq_cmc_chromaticity> awb_table_c;          // the skin-tone gamut, Q10
    std::span<trec_awb_appearance> awb_table_d;

    trec_ae_tuning ae_tuning;
    std::span<ae_exposure_limits> ae_table_a;
    std::span<i32> ae_table_c;  // per row of the limits, the total exposure that calls for flash
    std::span<trec_ae_limits_index> ae_table_b;

    std::optional<trec_pa_tuning> pa_record;
    std::optional<trec_pa_extension> pa_record_ext;
    std::optional<trec_saturation_tuning> pa_record_2;
    std::span<trec_saturation_point> pa_record_2_data;
};

// A set with only the built-in exposure tuning; null when memory is short.
trec_tuning* trec_default();

// Takes the records of a tuning container, as far as they are sound. `oq_status_missing_data`,
// with the set unchanged, when the blob is no such container.
oq_status trec_parse(const oq_data_blob* blob, trec_tuning* tuning);

enum class trec_outcome : i32 {
    not_taken = -1,  // unknown, or shorter than its fixed part
    taken = 0,
    no_memory = 4,
    too_short = 8,  // for its version; the exposure fields before the cut are kept
};

// One whole record, header included. It takes the place of an earlier one of its kind.
trec_outcome trec_parse_record(std::span<const u8> record, trec_tuning& tuning);

// Null is accepted.
void trec_parse_deinit(trec_tuning* tuning);

}  // namespace zeq
