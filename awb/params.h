// The working parameters: the built-in values, or what the tuning puts in their place.
#pragma once

#include <oq_mkn.h>
#include <oq_zeq_awb.h>

#include <array>
#include <span>

#include "frame/config/configuration.h"
#include "util/polygon.h"

namespace zeq {

// Levels are on the statistics' scale of 0 to 255. The spare values only show in the maker note.
struct awb_params {
    u32 tuning_revision = 2;
    float charact_weight = 1;  // share of the characterisation-dependent white point
    u32 initial_cct = 4500;
    u32 segment_count = 28;  // cross-sections, so one more than the segments between them
    u32 histogram_size = 256;
    float convergence_low = 0.05f;  // deviations from the mean that count as settled and as moving
    float convergence_high = 0.45f;

    // Grey candidates
    float dark_level = 3;
    float dark_level_gain = 0.4f;  // levels per unit of analog gain
    i32 max_saturation = 3;
    float white_map_margin = 1.6f;  // factor by which candidates may lie beyond the outer map
    i32 min_grey_cells = 10;
    u32 crop_left = 0;  // cells
    u32 crop_top = 0;
    u32 crop_right = 0;
    u32 crop_bottom = 0;

    // Initial white point
    float rgb_max_weight = 0.25f;
    float grey_world_weight = 0.45f;
    float one_time_weight = 7;
    float spare_weight = 0;
    float dist_weight_initial = 0.45f;
    float one_time_level = 0.0002f;       // share of the cells that a level needs to count
    float one_time_level_gain = 0.0001f;  // more per unit of analog gain
    float low_percentile = 0.1f;
    float high_percentile = 0.9f;

    // Stabilisation
    float window_preview = 1;  // seconds
    float window_video = 1;
    float window_other = 1;
    u32 filter_min_count = 8;
    u32 cct_range_filter_depth = 4;
    float support_lux_gain = 0.05f;  // also the support below which the white point is held
    i32 hold_min_samples = 8;
    u32 convergence_frames = 10;

    // Restriction maps
    float middle_extension = 1.2f;  // a map reaches this factor, less 1, of a segment further
    float outer_extension = 1.6f;
    float spare_value_35 = 0;
    float spare_value_36 = 1.45f;
    float spare_value_37 = 0.75f;
    float spare_value_38 = 0.1f;
    float spare_value_39 = 0;
    u32 spare_value_40 = 3;
    u32 spare_value_41 = 3;
    float spare_value_42 = 1;
    float spare_value_43 = 0.125f;
    float spare_value_44 = 0.5f;
    u32 range_window = 4;  // segments
    u32 range_min_width = 4;
    float support_scale = 16;
    float inner_weight = 1;
    float middle_weight = 0.2f;
    float outer_weight = 0.08f;
    float level_high = 100;
    float level_low = 10;
    float level_min_weight = 0.001f;
    float count_high_ratio = 0.001f;  // accepted weight per candidate
    float count_mid_ratio = 0.0002f;
    float count_low_ratio = 0.0001f;

    float skin_factor_a = 0.4f;  // skin this far from the gamut no longer corrects
    float skin_factor_b = 0.2f;  // up to here it corrects fully

    float flash_factor_a = 1.3f;  // light with flash over light without, from which flash counts
    float flash_factor_b = 3.2f;  // and from which it alone counts

    std::array<oq_zeq_cct_range, 11> preset_ranges{{{5000, 7000},
                                                    {5500, 9000},
                                                    {6000, 7000},
                                                    {2700, 5500},
                                                    {2700, 3100},
                                                    {2700, 3000},
                                                    {2700, 6000},
                                                    {2700, 6500},
                                                    {1800, 2000},
                                                    {5000, 12000},
                                                    {5000, 10000}}};
    u32 default_cct = 5500;
    u8 power_order = 2;
    i32 af_response_norm = 16384;

    float skin_factor_c = 0.1f;  // darkest and brightest usable skin, as shares of full scale
    float skin_factor_d = 0.7f;
    float skin_factor_e = 0.025f;  // smallest usable face, as a share of the frame
};

// How white should look under a light, and how much of the way to neutral to go all the same.
struct awb_appearance_entry {
    u32 cct = 0;
    polygon_point target;
    u32 lux_high = 0;
    u32 lux_low = 0;
    u32 strength_high = 0;  // percent; 100 is fully neutral
    u32 strength_low = 0;
};

// The parameters of variable length; each may be empty.
struct awb_tables {
    std::span<polygon_point> skin_gamut_points;  // after white balance and colour correction
    i32 skin_gamut_count = 0;                    // as tuned, even when the gamut is switched off
    std::span<awb_appearance_entry> appearance_table;  // by ascending `cct`
    std::span<i32> lux_cct_lux;  // per illuminance, the colour temperatures that are plausible
    std::span<i32> lux_cct_min;
    std::span<i32> lux_cct_max;
};

// Both may be null.
awb_params awb_init_params(const tuningconfiguration* configuration, const awb_params* overrides);

awb_tables awb_take_tables(block_carver& block, const tuningconfiguration* configuration);
void awb_fill_tables(awb_tables& tables, const tuningconfiguration* configuration);

void awb_add_params_note(oq_mkn_handle mkn, const awb_params& params, const awb_tables& tables);

}  // namespace zeq
