// The tables: the tuning's curves, mixed by the contrast strength and compressed into the span
// between the black and the white index.
#include <algorithm>
#include <cstdlib>

#include "gbce/state.h"
#include "util/maker_note.h"
#include "util/resample.h"

namespace zeq {
namespace {

// From this length on, the black and the white index are at least two entries apart.
constexpr u32 min_table_length = 16;
constexpr i32 gamma_output_max = trec_gbce_gamma_max;

u32 usable_length(const gbce_mode& mode, u32 length) {
    return !mode.curves.empty() && length >= min_table_length ? length : 0;
}

i32 level_for(const gbce_mode& mode, const oq_zeq_gbce_input* input) {
    const bool chosen = input != nullptr && input->gbce_level != oq_zeq_gbce_level_default;
    return chosen ? i32{input->gbce_level} : mode.tuning.default_level;
}

gbce_parameters filtered_parameters(gbce_state& state) {
    gbce_sample sample = sample_of({});
    filter_get_data(state.filter, sample);
    add_note(state.mkn, note::gbce_filter_ring, state.filter->ring);
    add_note(state.mkn, note::gbce_filter_position, saturate_to<i32>(state.filter->write_index));
    add_note(state.mkn, note::gbce_filter_count, saturate_to<i32>(state.filter->count));
    const auto [black, white, contrast] = sample;
    return {black, white, std::clamp(contrast, -gbce_unity, gbce_unity)};
}

// The limits keep the stretch at about eight times or less.
gbce_index_span stretch_for(const gbce_parameters& levels, size_t length) {
    const size_t black = saturate_to<size_t>(levels.black) * length + gbce_level_range / 2;
    const size_t white = saturate_to<size_t>(levels.white) * length;
    const size_t highest_black = length / 8;
    const size_t lowest_white = length / 4;
    return {.black = std::min(black >> gbce_level_bits, highest_black),
            .white = std::clamp(white >> gbce_level_bits, lowest_white, length)};
}

gbce_curve_mix mix_for(i32 contrast) {
    return {contrast >= 0 ? gbce_curve_more_contrast : gbce_curve_less_contrast,
            std::abs(contrast)};
}

gbce_table_plan plan_table(gbce_state& state, const gbce_mode& mode, i32 level, size_t length) {
    const gbce_parameters filtered = filtered_parameters(state);
    const bool stretches = level >= oq_zeq_gbce_level_stretch;
    const bool mixes =
        level >= oq_zeq_gbce_level_contrast && mode.curves.size() > gbce_curve_less_contrast;
    const gbce_index_span span =
        stretches ? stretch_for(filtered, length) : gbce_index_span{0, length};
    const gbce_curve_mix mix = mixes ? mix_for(filtered.contrast) : gbce_curve_mix{};

    state.latest = {saturate_to<i32>(span.black), saturate_to<i32>(span.white), filtered.contrast};
    add_note(state.mkn, note::gbce_mix_weight, mix.weight_q10);
    add_note(state.mkn, note::gbce_mix_curve, saturate_to<i32>(u32{mix.second}));
    add_note(state.mkn, note::gbce_table_parameters, sample_of(state.latest));
    return {span, mix};
}

// Outside the span the table holds the ends of the mixed curve. Values keep their low 16 bits.
void fill_table(std::span<u16> table, std::span<const u16> base, std::span<const u16> second,
                const gbce_table_plan& plan, i32 gain_q10) {
    const auto [black, white] = plan.span;
    const i32 weight = plan.mix.weight_q10;
    const auto value_of = [&](u16 from_base, u16 from_second) {
        const i32 mixed =
            rounded_from_q10(from_base * (gbce_unity - weight) + from_second * weight);
        return wrap_to<u16>(rounded_from_q10(mixed * gain_q10));
    };
    std::ranges::fill(table.first(black), value_of(base.front(), second.front()));
    resize_and_mix_1d_array_uint16(base, second, weight, gain_q10,
                                   table.subspan(black, white - black));
    std::ranges::fill(table.subspan(white), value_of(base.back(), second.back()));
}

// A straight line from `start` that would have risen by `rise` after `run` entries; rounded up.
void draw_ramp(std::span<u16> entries, i32 start, i32 rise, size_t run) {
    const i32 slope_q10 = rise * gbce_unity / saturate_to<i32>(run);
    i32 height_q10 = start * gbce_unity + (gbce_unity - 1);
    for (u16& entry : entries) {
        entry = wrap_to<u16>(height_q10 >> gbce_fraction_bits);
        height_q10 += slope_q10;
    }
}

// Shadows below the black index keep some detail instead of all becoming 0. The table's first
// entry is 0, so the toe is never empty.
void straighten_toe(std::span<u16> table, size_t black, i32 toe_level) {
    if (black == 0) return;
    size_t end = black - 1;
    while (table[end] < toe_level && end + 1 < table.size()) ++end;
    draw_ramp(table.first(end), 0, table[end], end);
}

// Likewise for the highlights beyond the white index.
void straighten_shoulder(std::span<u16> table, size_t white, i32 shoulder_level) {
    size_t start = white + 1;
    if (start >= table.size()) return;
    while (table[start] > shoulder_level && start > 0) --start;
    draw_ramp(table.subspan(start + 1), table[start], gamma_output_max - table[start],
              table.size() - start);
}

void build_gamma(std::span<u16> table, const gbce_mode& mode, const gbce_table_plan& plan) {
    fill_table(table, mode.curves[gbce_curve_base].gamma_curve,
               mode.curves[plan.mix.second].gamma_curve, plan, gbce_unity);
    table.front() = 0;
    straighten_toe(table, plan.span.black, mode.tuning.toe_level);
    straighten_shoulder(table, plan.span.white, mode.tuning.shoulder_level);
}

// This table holds gains, so the stretch multiplies its values as well as moving them.
void build_tone_map(std::span<u16> table, const gbce_mode& mode, const gbce_table_plan& plan) {
    const size_t stretch_q10 = table.size() * gbce_unity / (plan.span.white - plan.span.black);
    fill_table(table, mode.curves[gbce_curve_base].tone_curve,
               mode.curves[plan.mix.second].tone_curve, plan, saturate_to<i32>(stretch_q10));
}

// The mode fixes the table's length.
std::span<const u16> made_table(gbce_made_table& made, gbce_table which, const gbce_mode& mode,
                                const gbce_table_plan& plan, size_t length) {
    const std::span<u16> table = made.entries.first(length);
    if (made.mode == &mode && made.plan == plan) return table;
    if (which == gbce_table::gamma) {
        build_gamma(table, mode, plan);
    } else {
        build_tone_map(table, mode, plan);
    }
    made.mode = &mode;
    made.plan = plan;
    return table;
}

}  // namespace

oq_status gbce_apply(gbce_state& state, const oq_zeq_gbce_input* input, gbce_table which) {
    const gbce_mode& mode = mode_for(state.modes, input);
    oq_zeq_gbce_results& results = state.results;
    results.gamma_lut_size = usable_length(mode, mode.gamma_lut_length);
    results.tone_map_lut_size = usable_length(mode, mode.tone_lut_length);

    const bool is_gamma = which == gbce_table::gamma;
    const u32 length = is_gamma ? results.gamma_lut_size : results.tone_map_lut_size;
    if (length == 0) return oq_status_bad_argument;

    const gbce_table_plan plan = plan_table(state, mode, level_for(mode, input), length);
    gbce_made_table& made = state.made[static_cast<size_t>(which)];
    const std::span<const u16> table = made_table(made, which, mode, plan, length);
    if (is_gamma) {
        for (u16* const copy : {results.gamma_lut_0, results.gamma_lut_1, results.gamma_lut_2})
            std::ranges::copy(table, copy);
    } else {
        std::ranges::copy(table, results.tone_map_lut);
    }
    return oq_status_ok;
}

}  // namespace zeq
