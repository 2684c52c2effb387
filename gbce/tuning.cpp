#include "gbce/tuning.h"

#include <algorithm>

#include "gbce/default_curves.h"

namespace zeq {
namespace {

constexpr std::array default_curves{
    trec_gbce_curve{.gamma_curve = g_ygamma_lut, .tone_curve = g_ctc_lut}};

constexpr i32 level_of(u16 fraction_q16) {
    return (fraction_q16 * gbce_level_range) >> 16;
}

void take_head(gbce_tuning& tuning, const trec_gbce_head& head) {
    tuning.default_level = head.default_level;
    tuning.fractions.black = from_fixed<16>(head.percentile_0_q16);
    tuning.fractions.highlight = from_fixed<16>(head.percentile_4_q16);
    tuning.fractions.upper_highlight = from_fixed<16>(head.percentile_5_q16);
    tuning.black_offset = level_of(head.black_offset_q16);
    tuning.black_max = level_of(head.black_max_q16);
    tuning.white_margin = {level_of(head.white_margin_low_q16),
                           level_of(head.white_margin_high_q16)};
    tuning.white_min = level_of(head.white_min_q16);
    tuning.white_lux = {head.white_lux_low, head.white_lux_high};
}

void take_extension(gbce_tuning& tuning, const trec_gbce_extension& extension) {
    constexpr i32 q8_to_q10 = 4;
    constexpr u32 us_per_q8_second = 1'000'000 / 256;
    tuning.contrast_ratio = {extension.contrast_ratio_low_q8 * q8_to_q10,
                             extension.contrast_ratio_high_q8 * q8_to_q10};
    tuning.contrast_lux = {extension.contrast_lux_low, extension.contrast_lux_high};
    tuning.dark_lux = {extension.dark_lux_low, extension.dark_lux_high};
    tuning.filter_window_us = extension.filter_window_s_q8 * us_per_q8_second;
}

void take_table(gbce_mode& mode, const trec_gbce_table& table) {
    take_head(mode.tuning, table.head);
    if (table.extension) take_extension(mode.tuning, *table.extension);
    mode.gamma_lut_length = table.head.gamma_lut_length;
    mode.tone_lut_length = table.head.tone_lut_length;
    mode.curves = table.curves.first(std::min(table.curves.size(), gbce_max_curves));
}

gbce_mode mode_from(const trec_tuning* tuning, gbce_mode_index index) {
    gbce_mode mode{.tuning = default_gbce_tuning,
                   .gamma_lut_length = gbce_default_curve_length,
                   .tone_lut_length = gbce_default_curve_length,
                   .curves = default_curves};
    if (tuning == nullptr) return mode;

    mode.tuning.ev_offset = from_fixed<16>(tuning->ae_tuning.target_ev_offset_q16);
    const trec_gbce_table* const normal = tuning->gbce_tables[gbce_mode_normal];
    const trec_gbce_table* const own = tuning->gbce_tables[index];
    if (normal != nullptr) take_table(mode, own != nullptr ? *own : *normal);
    return mode;
}

}  // namespace

gbce_modes gbce_modes_from(const trec_tuning* tuning) {
    return {mode_from(tuning, gbce_mode_normal), mode_from(tuning, gbce_mode_video)};
}

}  // namespace zeq
