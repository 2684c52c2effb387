/*
 * Converts between lens positions and scene distances, with positions growing as the focus comes
 * nearer. Position to distance interpolates linearly between the table's entries; distance to
 * position computes the lens extension in micrometres and scales it by the table's stretch from
 * 1200 mm to 100 mm. The two ways use different models, so a round trip need not end where it
 * began. The depth-of-field correction uses the first way for each position it passes. No state is
 * kept: results depend only on the arguments.
 */
#include "af/lens.h"

#include <array>

namespace zeq {
namespace {

// Serves the table's knot and the depth-of-field formula; hyperfocal_lens_position aims at a
// distance of its own.
constexpr i32 table_hyperfocal_mm = 1800;

struct distance_knot {
    i32 lens_position_table::*position;
    i32 distance_mm;
};

// Ordered from far to near, because calculate_focus_distance takes neighbouring entries as the two
// ends of a stretch.
constexpr std::array<distance_knot, 8> distance_knots{{
    {&lens_position_table::position_inf, infinity_distance_mm},
    {&lens_position_table::position_hyperfocal, table_hyperfocal_mm},
    {&lens_position_table::position_1200, 1200},
    {&lens_position_table::position_950, 950},
    {&lens_position_table::position_500, 500},
    {&lens_position_table::position_300, 300},
    {&lens_position_table::position_100, 100},
    {&lens_position_table::position_85, 85},
}};

// The factor of 10 means that focal_length counts hundredths of a millimetre: 400 is 4000
// micrometres.
u32 focal_length_um(const af_optomechanics& optomechanics) {
    return wrap_to<u16>(10 * optomechanics.focal_length);
}

// The table's stretch from 1200 mm to 100 mm tells how many positions a micrometre takes.
i32 position_at_extension(const lens_position_table& table, const af_optomechanics& optomechanics,
                          i64 extension_um) {
    const i32 travel_um = optomechanics.range_inf_to_100mm - optomechanics.range_inf_to_1200mm;
    if (travel_um == 0) return table.position_inf;
    const i32 positions = table.position_100 - table.position_1200;
    // If 300 micrometres span 240 positions, an extension of 50 lies 40 positions past infinity.
    // The 64-bit extension keeps the product from overflowing.
    return saturate_to<i32>(table.position_inf + extension_um * positions / travel_um);
}

// By the thin-lens relation, with both sides of the quotient divided by 100 to fit 32 bits.
i32 thin_lens_position(const lens_position_table& table, const af_optomechanics& optomechanics,
                       u32 distance_mm) {
    const u32 focal_um = focal_length_um(optomechanics);
    const u32 divisor = (1000 * distance_mm - focal_um) / 100;
    if (divisor == 0) return table.position_inf;
    // For 2000 mm and a focal length of 4000 micrometres the divisor is 19960 and the image
    // distance 4008, an extension of 8 micrometres. Callers stay below 3000 mm, so the product
    // fits 32 bits even with the longest focal length.
    const u32 image_distance_um = 10 * distance_mm * focal_um / divisor;
    return position_at_extension(table, optomechanics, wrap_to<i32>(image_distance_um - focal_um));
}

// The depth of field before the plane of focus over the depth behind it.
float near_to_far_depth_ratio(float distance_mm, float focal_length) {
    constexpr float hyperfocal_mm = table_hyperfocal_mm;
    const float reach = hyperfocal_mm - 0.001f * focal_length;
    // From the hyperfocal distance on, sharpness has no far limit, so a very large finite one is
    // used, which also avoids dividing by zero. At 900 mm the limits are about 600 and 1800 mm, a
    // ratio of a third.
    const float far_limit = distance_mm < hyperfocal_mm
                                ? reach * distance_mm / (hyperfocal_mm - distance_mm)
                                : to_float(trunc_to<i32>((hyperfocal_mm - 1) * reach));
    const float near_limit =
        reach * distance_mm / (distance_mm + hyperfocal_mm - 0.002f * focal_length);
    return (distance_mm - near_limit) / (far_limit - distance_mm);
}

}  // namespace

float share_of_focus_range(const lens_position_table& table, i32 travel) {
    const i32 range = inf_to_eoc(table);
    return range != 0 ? to_float(travel) / to_float(range) : 0;
}

float calculate_lens_position_attenuation_factor(const lens_position_table& table, i32 position,
                                                 float factor) {
    const i32 travel = std::max(0, position - table.position_inf);
    // Falls from 1 at infinity to 1 - factor at the near end and stays there beyond it. A factor
    // of 0.4 gives 0.8 halfway.
    return 1 - factor * std::min(1.0f, share_of_focus_range(table, travel));
}

u16 calculate_focus_distance(i32 position, const lens_position_table& table) {
    if (position <= table.position_inf) return infinity_distance_mm;
    for (size_t k = 1; k < distance_knots.size(); ++k) {
        const distance_knot& farther = distance_knots[k - 1];
        const distance_knot& nearer = distance_knots[k];
        const i32 end = table.*nearer.position;
        if (position > end) continue;
        const i32 depth_mm = farther.distance_mm - nearer.distance_mm;
        // Between 1200 mm at 100 and 950 mm at 200, position 150 gives 950 + 50 * 250 / 100 = 1075
        // mm. The position lies beyond the farther knot and not beyond the nearer, so the divisor
        // is positive and a stretch of zero width is passed over.
        return wrap_to<u16>(nearer.distance_mm +
                            (end - position) * depth_mm / (end - table.*farther.position));
    }
    return wrap_to<u16>(distance_knots.back().distance_mm);
}

i32 calculate_lens_position_from_focus_distance(const lens_position_table& table,
                                                const af_optomechanics& optomechanics,
                                                u32 focus_distance_mm) {
    constexpr u32 closest_mm = 65;
    constexpr u32 as_good_as_infinity_mm = 3000;
    if (focus_distance_mm < closest_mm) return table.position_eoc;
    if (focus_distance_mm >= as_good_as_infinity_mm) return table.position_inf;
    return thin_lens_position(table, optomechanics, focus_distance_mm);
}

i32 calculate_lens_position_from_focal_distance(const lens_position_table& table,
                                                const af_optomechanics& optomechanics,
                                                u32 focal_distance_um) {
    const u32 focal_um = focal_length_um(optomechanics);
    // Also keeps the unsigned subtraction below from wrapping.
    if (focal_distance_um <= focal_um) return table.position_inf;
    return position_at_extension(table, optomechanics, focal_distance_um - focal_um);
}

i32 hyperfocal_lens_position(const lens_position_table& table,
                             const af_optomechanics& optomechanics) {
    constexpr u32 hyperfocal_target_mm = 2800;
    return thin_lens_position(table, optomechanics, hyperfocal_target_mm);
}

i32 correct_dof_assymetry(const lens_position_table& table, const af_optomechanics& optomechanics,
                          i32 from, i32 to) {
    // Equal ends would divide zero by zero. With `from` below `to` the loop does not run and the
    // result is `from`.
    if (from == to) return from;
    float ratio_sum = 0;
    for (i32 position = from; position > to; --position) {
        const u16 distance_mm =
            calculate_focus_distance(position + optomechanics.lens_offset_up_to_horz, table);
        ratio_sum += near_to_far_depth_ratio(distance_mm, optomechanics.focal_length);
    }
    const float travel = to_float(from - to);
    const float mean_ratio = ratio_sum / travel;
    // Going from 200 towards 190 with a mean ratio of 0.5 ends at 195. The orientation offset
    // enters only the distance lookup, not the result.
    return trunc_to<i32>(to_float(from) - travel * mean_ratio);
}

}  // namespace zeq
