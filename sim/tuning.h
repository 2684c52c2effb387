// Writes tuning containers. Fields start at the library's built-in values, so a test names only
// what it changes:
//
//     sim::tuning tuning;
//     tuning.ae.emplace().feature_flags = sim::ae_face_priority;
//     const sim::bytes container = sim::encode(tuning);
//
// A record holds just what its `version` carries; counts are the sizes of the vectors. Qn is fixed
// point with n fraction bits. Fields called `spare` are stored but steer nothing.
#pragma once

#include <oq_cmc_parser.h>
#include <oq_zeq_lsc.h>

#include <array>
#include <optional>

#include "sim/bytes.h"

namespace sim {

inline constexpr u32 tuning_tag = 0x4251455A;  // "ZEQB"

struct gbce_curve {
    u16 id = 0;
    std::vector<u16> gamma;  // 0 to 255
    std::vector<u16> tone;   // gains, Q10
};

// A square-root gamma curve and a flat tone curve. They are not the library's built-in ones.
gbce_curve plain_gbce_curve(size_t length = 1024);

struct gbce_table {
    u16 default_level = 1;
    u16 percentile_5_q16 = 65470;
    u16 percentile_4_q16 = 65077;
    u16 white_margin_high_q16 = 12451;
    u16 white_margin_low_q16 = 9175;
    u16 white_min_q16 = 24576;
    u16 percentile_0_q16 = 328;
    u16 black_offset_q16 = 786;
    u16 black_max_q16 = 2228;
    u16 white_lux_low = 10;
    u16 white_lux_high = 100;
    std::vector<gbce_curve> curves{plain_gbce_curve()};  // all of the first one's lengths
    // From version 101.
    u16 contrast_ratio_low_q8 = 1280;
    u16 contrast_ratio_high_q8 = 3840;
    u16 contrast_lux_low = 1500;
    u16 contrast_lux_high = 5000;
    u16 dark_lux_low = 10;
    u16 dark_lux_high = 200;
    u16 filter_window_q8 = 128;  // seconds
};

struct gbce_record {
    static constexpr u16 id = 258;
    u8 version = 101;
    gbce_table normal;
    std::optional<gbce_table> video;
};

enum af_flag : u16 {
    af_off = 1,
    af_range_from_cmc = 2,
    af_parameters_in_force = 4,
    af_range_from_nvm = 8,
};

struct af_record {
    static constexpr u16 id = 259;
    u8 version = 101;
    u16 flags = af_range_from_cmc | af_parameters_in_force | af_range_from_nvm;
    u16 scene_change_multiplier_q8 = 256;
    u32 reference_min_contrast = 131072;
    u16 search_start_still_multiplier_q8 = 256;
    u16 search_start_video_multiplier_q8 = 256;
    u16 caf_suspend_lux = 18;
    u16 still_iteration_limit = 30;
    u16 caf_step_scaling_still_q8 = 256;
    u16 caf_step_scaling_video_q8 = 256;
    u16 af_step_scaling_q8 = 256;
    u16 assist_lux_flash_auto = 50;
    u16 assist_lux_flash_on = 75;
    // From version 101.
    u8 woi_grid_width = 5;
    u8 woi_grid_height = 3;
    u8 woi_width_percent = 70;
    u8 woi_height_percent = 67;
};

// The colour temperatures that light of this illuminance can have.
struct awb_lux_cct_range {
    u32 lux = 0;
    u16 min_cct = 0;
    u16 max_cct = 0;
};

// A cut across the grey locus through three nested regions; Q10.
struct awb_map_item {
    u16 cct = 0;
    oq_cmc_chromaticity middle_lo{}, middle_hi{};
    oq_cmc_chromaticity outer_lo{}, outer_hi{};
    oq_cmc_chromaticity inner_lo{}, inner_hi{};
};

struct awb_map_group {
    u32 lux = 0;
    std::vector<awb_map_item> items;  // by descending colour temperature
};

struct awb_appearance_entry {
    u32 lux_low = 0;
    u32 lux_high = 0;
    u16 cct = 0;
    oq_cmc_chromaticity target{1024, 1024};  // Q10
    u16 strength_low_percent = 0;
    u16 strength_high_percent = 0;
};

struct awb_preset_range {
    u16 min_cct = 0;
    u16 max_cct = 0;
};

struct awb_record {
    static constexpr u16 id = 260;
    u8 version = 101;
    u16 tuning_revision = 2;  // 3 lets the calibration memory correct the white map
    u16 crop_left = 0;
    u16 crop_top = 0;
    u16 crop_right = 0;
    u16 crop_bottom = 0;
    u16 charact_weight_q8 = 256;
    u16 initial_cct = 4500;
    u16 max_saturation = 3;
    u16 dark_level = 3;
    u16 dark_level_gain_q8 = 102;
    u16 window_video_q8 = 256;  // seconds
    u16 window_preview_q8 = 256;
    u16 window_other_q8 = 256;
    u16 filter_min_count = 8;
    u16 grey_world_weight_q16 = 29491;
    u16 white_map_margin_q8 = 410;
    u16 min_grey_cells = 10;
    u16 segment_count = 28;
    u16 middle_extension_q8 = 307;
    u16 outer_extension_q8 = 410;
    i16 spare_value_35_q8 = 0;
    u16 spare_value_36_q8 = 333;  // this value keeps the built-in one
    u16 spare_value_39_q8 = 0;
    u16 spare_value_43_q8 = 102;  // so does this
    u16 range_window = 4;
    u16 range_min_width = 4;
    u16 middle_weight_q16 = 13107;
    u16 outer_weight_q16 = 5243;
    u8 level_low = 10;
    u8 level_high = 100;
    u16 skin_factor_b_q8 = 51;
    u16 skin_factor_a_q8 = 102;
    std::vector<awb_lux_cct_range> lux_cct_ranges;
    std::vector<awb_map_group> restriction_maps;
    std::vector<oq_cmc_chromaticity> skin_gamut;  // Q10
    std::vector<awb_appearance_entry> appearance;
    // From version 101.
    u16 tail_flags = 1;  // bit 0: use the skin gamut
    u16 flash_factor_a_q8 = 333;
    u16 flash_factor_b_q8 = 819;
    u16 support_lux_gain_q8 = 13;
    u16 hold_min_samples = 8;
    u16 convergence_low_q8 = 13;
    u16 convergence_high_q8 = 115;
    std::array<awb_preset_range, 8> preset_ranges{{{5000, 7000},
                                                   {5500, 9000},
                                                   {6000, 7000},
                                                   {2700, 5500},
                                                   {2700, 3100},
                                                   {2700, 3000},
                                                   {2700, 6000},
                                                   {2700, 6500}}};
};

enum ae_feature : u32 {
    ae_motion_blur_limit = 1,
    ae_backlight_compensation = 2,
    ae_face_priority = 4,
    ae_red_eye_preflash = 8,
    ae_fill_in_flash = 16,
};

// A row of the limits table, with the row of the flash-threshold table that belongs to it.
struct ae_limits_row {
    u32 min_exposure_time_us = 66;
    u32 step1_exposure_time_us = 10000;
    u32 step2_exposure_time_us = 25000;
    u32 max_exposure_time_us = 66666;
    u32 min_frame_time_us = 33333;
    u32 max_frame_time_us = 66666;
    u32 min_analog_gain_q16 = 65536;
    u32 max_analog_gain_q16 = 1048576;
    u32 step1_analog_gain_q16 = 131072;
    u32 step2_analog_gain_q16 = 262144;
    u32 min_digital_gain_q16 = 65536;
    u32 max_digital_gain_q16 = 262144;
    u32 flash_threshold = 100000;  // total exposure
    std::array<u32, 2> flash_spare{};
};

struct ae_limits_index_entry {
    u8 frame_use = 0;
    u8 operation_mode = 0;
    u16 row_number = 1;  // from 1
};

struct ae_record {
    static constexpr u16 id = 261;
    u8 version = 113;
    u32 enable = 1;
    u32 feature_flags = 0;
    u32 cold_start_exposure_time_us = 15000;
    u32 cold_start_analog_gain_q16 = 65536;
    u32 cold_start_digital_gain_q16 = 65536;
    u32 percentile_q16 = 65077;
    u32 target_mid_q16 = 52428;
    u32 spare_36 = 45875;
    u32 saturation_boost_q16 = 131072;
    u16 low_lux_high = 100;
    u16 low_lux_low = 10;
    u16 low_lux_factor_q15 = 24576;
    u16 target_low_q15 = 5242;
    u16 target_high_q15 = 16384;
    u16 convergence_threshold = 32;  // thousandths of an EV, like the other two thresholds
    std::array<u16, 4> spare_56{500, 384, 384, 32768};
    u16 filter_depth_factor = 256;
    u16 preflash_limit = 1;
    u8 still_converge_frames = 1;
    u8 smoothing_period = 2;
    // From version 101.
    std::vector<ae_limits_row> limits{ae_limits_row{}};
    std::vector<ae_limits_index_entry> limits_index{ae_limits_index_entry{}};
    i32 target_ev_offset_q16 = 0;
    // Each of the versions 102 to 113 adds some of these, in this order.
    u16 median_target_q15 = 2621;
    u16 assist_light_frame_factor = 3;
    u16 stabilisation_gain = 256;
    u16 face_target_low_q15 = 3932;
    std::array<u16, 2> spare_84{13107, 9830};
    u16 face_target_high_q15 = 21299;
    u16 backlight_subject_level_q15 = 0;
    u32 face_hold_time_us = 0;
    u16 face_area_full_weight_q15 = 3276;
    u16 default_flicker_mode = 3;
    u16 converged_threshold = 32;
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
    std::array<u16, 2> spare_136{20, 200};
};

struct pa_record {
    static constexpr u16 id = 262;
    u8 version = 101;
    u16 shading_mode = 2;  // 0: no tables; 1: by colour temperature; 2: estimated as well
    u16 cct_tolerance_q16 = 6553;
    u16 refresh_period_ms = 1000;
    u16 transition_period_ms = 300;
    // From version 101.
    oq_cmc_upscale_method upscale_method = oq_cmc_upscale_polynomial;
};

struct saturation_entry {
    u16 lux = 0;
    u16 percent = 100;
};

struct saturation_record {
    static constexpr u16 id = 263;
    u8 version = 100;
    u16 enable = 1;
    std::vector<saturation_entry> entries;
};

struct tuning {
    std::optional<gbce_record> gbce;
    std::optional<af_record> af;
    std::optional<awb_record> awb;
    std::optional<ae_record> ae;
    std::optional<pa_record> pa;
    std::optional<saturation_record> saturation;
    std::vector<bytes> raw_records;  // follow the others as they are: repeats, strangers, damage
};

// The whole container.
bytes encode(const tuning& records);

// One record with its header, for `raw_records`.
bytes encode(const gbce_record& record);
bytes encode(const af_record& record);
bytes encode(const awb_record& record);
bytes encode(const ae_record& record);
bytes encode(const pa_record& record);
bytes encode(const saturation_record& record);
bytes raw_record(u16 id, u8 version, const bytes& body);

// `record` cut or padded with zeros to `size` bytes, at least 8, with a header that says so.
bytes resized_record(bytes record, size_t size);

}  // namespace sim
