// Lens positions for a series of stills around one position.
#include "af/af.h"
#include "af/state.h"

namespace zeq {
namespace {

bool is_known(oq_zeq_bracket_mode mode) {
    return mode == oq_zeq_bracket_mode_symmetric || mode == oq_zeq_bracket_mode_towards_near ||
           mode == oq_zeq_bracket_mode_towards_far;
}

// A series is only limited at the ends that it runs towards.
i64 bracket_position(const lens_position_table& table, oq_zeq_bracket_mode mode, i64 centre,
                     i64 index, i64 count) {
    // Whole lens steps; the remainder of the division is dropped. The spacing does not depend on
    // how many positions are asked for.
    const i64 step = inf_to_85(table) / oq_zeq_max_bracket_positions;
    const i64 far_end = table.position_soc;
    const i64 near_end = table.position_eoc;
    // Index 0 is the centre itself in both one-sided modes. Nearer focus means a higher lens
    // position.
    if (mode == oq_zeq_bracket_mode_towards_near) return std::min(centre + index * step, near_end);
    if (mode == oq_zeq_bracket_mode_towards_far) return std::max(centre - index * step, far_end);
    // Five positions lie at -2 to +2 steps. Four lie at -2 to +1, so an even count has one more on
    // the far side. Positions beyond an end collapse onto it.
    return std::min(std::max(centre + (index - count / 2) * step, far_end), near_end);
}

}  // namespace

oq_status calculate_focus_bracketing(af_state& af, u8 position_count, i32 centre,
                                     oq_zeq_bracket_mode bracket_mode) {
    if (position_count > oq_zeq_max_bracket_positions || !is_known(bracket_mode))
        return oq_status_bad_argument;
    for (u8 i = 0; i < position_count; ++i) {
        // Worked out in i64, so that a centre near the limits of i32 cannot overflow before it is
        // saturated.
        const i32 position = saturate_to<i32>(
            bracket_position(af.lens_positions, bracket_mode, centre, i, position_count));
        // Entries from `position_count` on keep what an earlier plan left there.
        af.bracket.lens_positions[i] = position;
        af.bracket.focus_distances_mm[i] = calculate_focus_distance(position, af.lens_positions);
    }
    return oq_status_ok;
}

oq_zeq_af_bracket_results& af_bracket_results(af_state& af) {
    focus_bracket& bracket = af.bracket;
    // The results point into the state's own arrays, so a later plan changes what they show.
    bracket.results = {bracket.focus_distances_mm.data(), bracket.lens_positions.data()};
    return bracket.results;
}

}  // namespace zeq
