// Measures the colour of the faces, from the cells that are most likely plain skin.
#include "awb/skin_tone.h"
#include "awb/state.h"
#include "fsa/faces.h"

namespace zeq {
namespace {

// The plain mean of the corners, not the centre of the area, so corners that lie close together
// pull it their way. A gamut that is null or has collapsed gives none, before its count is read or
// divided by.
std::optional<polygon_point> centre_of(const polygon* gamut) {
    if (!is_polygon_valid(gamut)) return std::nullopt;
    polygon_point sum;
    for (const polygon_point& vertex : gamut->vertices.first(wrap_to<size_t>(gamut->count)))
        sum = sum + vertex;
    return sum / to_float(gamut->count);
}

// Cells count fully within `radius` of the centre, and less and less towards the corners.
struct face_disc {
    polygon_point centre;
    float radius;

    [[nodiscard]] float weight_at(i32 x, i32 y) const {
        // A corner of the face lies half a diagonal from the centre, which is two radii, so the
        // weight runs out just there. For a face from (0, 0) to (8, 6) the radius is 2.5 and the
        // centre (4, 3): cell (7, 3) is 0.5 beyond the radius and weighs 0.8, while cell (0, 0) is
        // 2.5 beyond and weighs 0.
        const float beyond = distance_between({to_float(x), to_float(y)}, centre) - radius;
        return beyond <= 0 ? 1 : 1 - beyond / radius;
    }
};

face_disc disc_of(const oq_coordinate_rect& face) {
    constexpr float radius_per_diagonal = 0.25f;
    const polygon_point top_left{to_float(face.left), to_float(face.top)};
    const polygon_point bottom_right{to_float(face.right), to_float(face.bottom)};
    const polygon_point centre = midpoint(top_left, bottom_right);
    return {{std::trunc(centre.x), std::trunc(centre.y)},
            distance_between(top_left, bottom_right) * radius_per_diagonal};
}

// Eyes, lips and hair have detail; skin has little.
float smoothness_weight(grid_view<const i32> sharpness, i32 x, i32 y) {
    // Values below 1 are caught together with an empty grid, so the division below never meets a
    // zero and the weight never exceeds 1. A sharpness of 4 gives 0.25.
    if (sharpness.empty() || sharpness(x, y) < 1) return 1;
    return 1 / to_float(sharpness(x, y));
}

float gamut_weight(polygon_point color, polygon_point gamut_centre, float reach) {
    const float distance = distance_between(color, gamut_centre);
    // With a reach of 0.2, a colour 0.05 away gets 0.75. A reach of 0 fails the comparison, so
    // nothing is divided by it.
    return distance < reach ? 1 - distance / reach : 0;
}

awb_skin_measurement measure_face(const fsa_frame& frame, const awb_params& params,
                                  const fsa_face_analysis& face, polygon_point gamut_centre) {
    const grid_view<const oq_zeq_rgbs_cell> grid = fsa_rgbs_cells(&frame);
    const grid_view<const i32> sharpness = awb_sharpness(frame);
    const auto summed_level = [&](float share) {
        // The limits are compared with the sum of three channels, hence the 3: a share of 0.1 with
        // a histogram size of 256 gives 76.
        return trunc_to<i32>(share * 3 * to_float(params.histogram_size));
    };
    const i32 too_dark = summed_level(params.skin_factor_c);
    const i32 too_bright = summed_level(params.skin_factor_d);
    const face_disc disc = disc_of(face.face_rect);

    awb_channels<double> sum;
    float gamut_weight_sum = 0;
    i32 count = 0;
    for (i32 y = face.face_rect.top; y < face.face_rect.bottom; ++y) {
        for (i32 x = face.face_rect.left; x < face.face_rect.right; ++x) {
            const awb_channels<u8> level = levels_of(grid(x, y));
            const i32 brightness = level.r + level.g + level.b;
            const bool well_exposed = brightness > too_dark && brightness < too_bright;
            // Green divides both ratios below, so a cell without any has to be left out first.
            if (face.mask(x, y) != face_mask_skin || !well_exposed || level.g == 0) continue;

            const polygon_point color =
                polygon_point{to_float(level.r), to_float(level.b)} / to_float(level.g);
            const float likeness = gamut_weight(color, gamut_centre, params.skin_factor_a);
            // A single zero factor silences the cell. If that factor is the likeness, the cell is
            // still counted below and so lowers the score.
            const double weight =
                disc.weight_at(x, y) * smoothness_weight(sharpness, x, y) * likeness;
            sum.r += level.r * weight;
            sum.g += level.g * weight;
            sum.b += level.b * weight;
            gamut_weight_sum += likeness;
            ++count;
        }
    }
    // Counted cells have some green, so a zero sum means that no cell carried weight. This also
    // covers a count of zero, by which the score would be divided.
    if (sum.g == 0) return {};
    // The score is the area share times the mean likeness: a share of 0.1 and 40 cells whose
    // likeness adds up to 10 give 0.025.
    return {{to_float(sum.r / sum.g), to_float(sum.b / sum.g)},
            face.area_share / to_float(count) * gamut_weight_sum};
}

}  // namespace

awb_skin_measurement awb_get_skin_chromaticity(const fsa_frame& frame, const awb_state& state) {
    const std::optional<polygon_point> gamut_centre = centre_of(state.skin.skin_polygon);
    awb_skin_measurement best;
    const fsa_face_analysis* best_face = nullptr;
    for (const fsa_face_analysis& face : fsa_analyze_faces(&frame)) {
        // A grid that arrives again under the same frame identifier may have another size.
        const bool on_grid = same_size(face.mask, fsa_rgbs_cells(&frame));
        if (face.area_share <= state.params.skin_factor_e || !on_grid) continue;
        const awb_skin_measurement measured =
            gamut_centre ? measure_face(frame, state.params, face, *gamut_centre)
                         : awb_skin_measurement{};
        // The first eligible face is taken whatever its score, so even without a gamut centre,
        // when all measure zero, there is a face to note. On equal scores the earlier one stays.
        if (best_face == nullptr || measured.score > best.score) {
            best = measured;
            best_face = &face;
        }
    }
    if (best_face != nullptr) {
        const auto [left, top, right, bottom] = best_face->face_rect;
        add_note(state.mkn, note::awb_skin_face, std::array{left, top, right, bottom});
    }
    return best;
}

}  // namespace zeq
