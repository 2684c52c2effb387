// The working tuning of one mode: the built-in values, overlaid with those of the tuning data.
#pragma once

#include <oq_zeq_gbce.h>

#include <array>
#include <span>

#include "frame/config/tuning.h"

namespace zeq {

// Black and white levels run from 0 to `gbce_level_range`, whatever the length of a table.
inline constexpr int gbce_level_bits = 8;
inline constexpr i32 gbce_level_range = 1 << gbce_level_bits;

inline constexpr size_t gbce_max_curves = 10;

// The two ends of a linear rule. Tuning data may have them in either order.
struct gbce_range {
    i32 low;
    i32 high;
};

// The points of the histogram that the analysis reads, from dark to bright.
template <class Value>
struct gbce_percentiles {
    Value black;
    Value shadow;
    Value median;
    Value light;
    Value highlight;
    Value upper_highlight;
    Value peak;
};

// With the built-in values. Ratios are Q10. The maker note holds the words in this order.
struct gbce_tuning {
    i32 default_level = oq_zeq_gbce_level_stretch;
    gbce_range black_ratio{1228, 2457};         // mid ratio: from no black level to all of it
    gbce_range white_lux{10, 100};              // from full scale to the measured white
    gbce_range highlight_ratio{2048, 6144};     // peak ratio: from highlight to upper highlight
    gbce_range white_margin_ratio{3174, 6144};  // spread ratio: across `white_margin`
    gbce_range contrast_ratio{5120, 15360};     // contrast measure: from no boost to all of it
    gbce_range contrast_lux{1500, 5000};        // likewise
    gbce_range dark_lux{10, 200};               // from full negative contrast to none
    i32 black_offset = 3;                       // levels, down to `white_min`
    gbce_range white_margin{35, 48};
    i32 black_max = 8;
    i32 white_min = 96;
    gbce_percentiles<float> fractions{0.005f, 0.1f, 0.5f, 0.9f, 0.993f, 0.999f, 0.999f};
    u32 filter_window_us = 500'000;
    u32 filter_depth = 64;
    u32 filter_min_count = 4;
    i32 toe_level = 4;  // gamma output: the ends beyond these two are straightened
    i32 shoulder_level = 252;
    float ev_offset = 0;
};

inline constexpr gbce_tuning default_gbce_tuning;

// What a pair of curves is for, by its place in the list. Later pairs are not used.
enum gbce_curve_role : u32 {
    gbce_curve_base = 0,
    gbce_curve_more_contrast = 1,
    gbce_curve_less_contrast = 2,
};

struct gbce_mode {
    gbce_tuning tuning;
    u32 gamma_lut_length = 0;  // of each curve, and of the table made from it
    u32 tone_lut_length = 0;
    std::span<const trec_gbce_curve> curves;  // may be empty
};

enum gbce_mode_index : size_t { gbce_mode_normal = 0, gbce_mode_video = 1 };
using gbce_modes = std::array<gbce_mode, 2>;

// `tuning` may be null. The modes point at its curves.
gbce_modes gbce_modes_from(const trec_tuning* tuning);

inline const gbce_mode& mode_for(const gbce_modes& modes, const oq_zeq_gbce_input* input) {
    const bool is_video = input != nullptr && input->frame_use == oq_zeq_frame_use_video;
    return modes[is_video ? gbce_mode_video : gbce_mode_normal];
}

}  // namespace zeq
