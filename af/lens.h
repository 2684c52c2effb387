// The lens: its geometry, and the conversions between positions and distances. Inside the auto
// focus a higher position always focuses nearer.
#pragma once

#include <algorithm>

#include "base/convert.h"
#include "frame/config/focus_range.h"

namespace zeq {

// A step of size s takes the lens to `position - direction * s`.
enum lens_direction : i32 {
    towards_near = -1,
    no_direction = 0,
    towards_far = 1,
};

constexpr lens_direction opposite(lens_direction direction) {
    return direction == towards_near ? towards_far : towards_near;
}

// Learnt positions are stored in 16 bits. Every position that enters the analysis is held within
// this size, so that sums and differences of positions cannot overflow.
inline constexpr i32 max_lens_position = 65535;

constexpr i32 bounded_lens_position(i64 position) {
    return wrap_to<i32>(std::clamp<i64>(position, -max_lens_position, max_lens_position));
}

// The initial values are those of a module without characterisation.
struct af_optomechanics {
    u16 focal_length = 439;       // in units of 10 micrometres
    u16 range_inf_to_85mm = 246;  // travels from the infinity focus, micrometres
    u16 range_inf_to_100mm = 202;
    u16 range_inf_to_300mm = 65;
    u16 range_inf_to_500mm = 38;
    u16 range_inf_to_950mm = 23;
    u16 range_inf_to_1200mm = 16;
    u16 range_inf_to_hyperfocal = 6;
    u16 lens_offset_horz_to_down = 80;  // sag under gravity, in positions
    u16 lens_offset_up_to_horz = 80;
    u64 lens_movement_time = 24000;  // microseconds
    i32 lens_range_upper_limit = 1023;
    i32 lens_range_lower_limit = 0;
};

// ---- Spans and landmarks of the position table

inline i32 inf_to_85(const lens_position_table& table) {
    return table.position_85 - table.position_inf;
}

inline i32 inf_to_eoc(const lens_position_table& table) {
    return table.position_eoc - table.position_inf;
}

inline i32 soc_to_eoc(const lens_position_table& table) {
    return table.position_eoc - table.position_soc;
}

// Half way through the travel that lies beyond infinity.
inline i32 middle_of_overtravel(const lens_position_table& table) {
    return table.position_soc + ((table.position_inf - table.position_soc) >> 1);
}

// Shares of the way from infinity to 85 mm.
inline constexpr float far_near_threshold_far = 0.35f;
inline constexpr float far_near_threshold_near = 0.42f;
inline constexpr float deep_macro_threshold_far = 0.65f;

// Negative when `position` lies on the far side of the threshold, positive on its near side.
inline float offset_from(const lens_position_table& table, float threshold, i32 position) {
    return to_float(position) -
           (to_float(table.position_inf) + threshold * to_float(inf_to_85(table)));
}

inline bool is_nearer_than(const lens_position_table& table, float threshold, i32 position) {
    return offset_from(table, threshold, position) > 0;
}

inline bool is_farther_than(const lens_position_table& table, float threshold, i32 position) {
    return offset_from(table, threshold, position) < 0;
}

// `travel` over the way from infinity to the near end; 0 when there is no such way.
float share_of_focus_range(const lens_position_table& table, i32 travel);

// Falls from 1 at infinity to `1 - factor` at the near end, where the peaks are broader.
float calculate_lens_position_attenuation_factor(const lens_position_table& table, i32 position,
                                                 float factor);

// ---- Conversions; none of them keeps its result within the table

inline constexpr u16 infinity_distance_mm = 10000;

u16 calculate_focus_distance(i32 position, const lens_position_table& table);

i32 calculate_lens_position_from_focus_distance(const lens_position_table& table,
                                                const af_optomechanics& optomechanics,
                                                u32 focus_distance_mm);

// The focal distance is the one from lens to sensor.
i32 calculate_lens_position_from_focal_distance(const lens_position_table& table,
                                                const af_optomechanics& optomechanics,
                                                u32 focal_distance_um);

i32 hyperfocal_lens_position(const lens_position_table& table,
                             const af_optomechanics& optomechanics);

// Depth of field reaches further behind the plane of focus than before it, so an extrapolation from
// `from` down to `to` overshoots. Returns where it should end instead.
i32 correct_dof_assymetry(const lens_position_table& table, const af_optomechanics& optomechanics,
                          i32 from, i32 to);

}  // namespace zeq
