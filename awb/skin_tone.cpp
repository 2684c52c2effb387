/*
 * Moves the white point so that the measured skin colour comes to lie on the skin gamut, or nearer
 * to it. The correction first gets the colour matrices for the white point, then uses their
 * inverse to rebuild the gamut in the state, measures the faces against it and derives the shift.
 * That order matters, because both the measurement and the shift read the polygon left in the
 * state. A step that lacks what it needs leaves the white point as it was.
 */
#include "awb/skin_tone.h"

#include <algorithm>

#include "awb/light_source.h"
#include "awb/modes.h"
#include "awb/state.h"
#include "util/numeric.h"

namespace zeq {
namespace {

// A usable skin colour has two positive ratios, so this value in the note cannot be taken for a
// measured one.
constexpr polygon_point no_skin_tone_correction{-1000, -1000};

// The matrices for the correction; none when the frame or the module does not allow one.
std::optional<fsa_weighted_ccm> correction_matrices(const fsa_frame& frame, const awb_state& state,
                                                    polygon_point white) {
    // Fewer than three points enclose no area. The colour temperature is looked up last, once the
    // cheaper conditions hold.
    const bool possible = !frame.faces.empty() && state.white_map.white_map_valid &&
                          state.tables.skin_gamut_points.size() >= 3 &&
                          awb_cct_of(frame, white) != 0;
    return possible ? awb_color_matrices_at(frame, white) : std::nullopt;
}

// What lies far from the gamut is more likely not skin than wrongly balanced.
float correction_strength(const awb_params& params, float distance) {
    if (params.skin_factor_b <= params.skin_factor_a)
        return fade_out(distance, params.skin_factor_b, params.skin_factor_a);

    // The tuned band is inverted, so a fixed one stands in.
    constexpr float full_up_to = 0.2f;
    constexpr float none_from = 0.4f;
    // The slope is 1 / (0.4 - 0.2), so the ramp reaches 0 exactly where it ends; a distance of 0.3
    // gives 0.5. The three constants must change together.
    constexpr float slope = 5;
    if (distance <= full_up_to) return 1;
    return distance < none_from ? 1 - slope * (distance - full_up_to) : 0;
}

}  // namespace

awb_skin_gamut awb_take_skin_gamut(block_carver& block, size_t point_count) {
    return {.skin_points = block.take<polygon_point>(point_count),
            .polygon_storage = take_polygon(block, point_count, with_edges::yes)};
}

void awb_calculate_current_skin_tone_gamut(awb_state& state, polygon_point white,
                                           const matrix_3x3& inverse_ccm) {
    constexpr polygon_point lowest_reference{0.1f, 0.1f};
    const auto as_sensed = [&](polygon_point reference) {
        const auto [red, green, blue] =
            transform(inverse_ccm, upper_corner(reference, lowest_reference));
        // Multiplying by the white point undoes the balance: a balanced ratio of 1.5 under a white
        // of 0.6 was sensed as 0.9.
        return polygon_point{red / green * white.x, blue / green * white.y};
    };
    awb_skin_gamut& gamut = state.skin;
    // Writes without a bounds check, so the storage must have been taken for at least as many
    // points as the table holds.
    std::ranges::transform(state.tables.skin_gamut_points, gamut.skin_points.begin(), as_sensed);
    // A green of zero above leaves a point that is not finite. The gamut is then dropped as a
    // whole, and the shift returns the white point unchanged.
    gamut.skin_polygon =
        std::ranges::all_of(gamut.skin_points, is_finite)
            ? create_polygon(gamut.skin_points, with_edges::yes, &gamut.polygon_storage)
            : nullptr;
}

polygon_point awb_skin_tone_shift(const awb_state& state, const awb_skin_measurement& skin,
                                  polygon_point white) {
    const bool measured = skin.color.x > 0 && skin.color.y > 0 && skin.score > 0;
    if (!measured || !is_polygon_valid(state.skin.skin_polygon)) return white;

    const shifted_point target =
        shift_point_to_convex_polygon(*state.skin.skin_polygon, skin.color);
    polygon_point corrected = white;
    if (!target.inside) {
        const polygon_point wanted =
            mix(correction_strength(state.params, target.distance), target.point, skin.color);
        // With white 0.5, skin 0.9 and wanted 0.75 the new white is 0.6: the skin balanced by it,
        // 0.9 / 0.6, equals the wanted colour under the old white, 0.75 / 0.5.
        corrected = {white.x * skin.color.x / wanted.x, white.y * skin.color.y / wanted.y};
    }
    add_point_note(state.mkn, note::awb_skin_color, skin.color);
    add_point_note(state.mkn, note::awb_skin_target, target.point);
    add_point_note(state.mkn, note::awb_white_before_skin, white);
    add_point_note(state.mkn, note::awb_white_after_skin, corrected);
    return corrected;
}

polygon_point awb_skin_tone_wp_correction(const fsa_frame& frame, awb_state& state,
                                          oq_zeq_cct_range range, polygon_point white) {
    const std::optional<fsa_weighted_ccm> ccm = correction_matrices(frame, state, white);
    if (!ccm) {
        add_point_note(state.mkn, note::awb_skin_color, no_skin_tone_correction);
        return white;
    }
    awb_calculate_current_skin_tone_gamut(state, white, ccm->inverse);
    const awb_skin_measurement skin = awb_get_skin_chromaticity(frame, state);
    // The range limit applies even when the shift has left the white point alone.
    const polygon_point corrected = awb_wp_cct_range_shift(frame, state.white_map, range,
                                                           awb_skin_tone_shift(state, skin, white));
    return is_finite(corrected) ? corrected : white;
}

}  // namespace zeq
