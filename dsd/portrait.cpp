// The scenes that have a face in them.
#include <algorithm>
#include <cmath>

#include "dsd/detectors.h"
#include "fsa/light.h"
#include "fsa/motion.h"

namespace zeq {
namespace {

// Coordinates can be any 32-bit value. In double precision their differences and products cannot
// overflow, and are exact for anything near the image.
double offset(i32 from, i32 to) {
    // The cast applies before the subtraction, so the whole difference is taken in double: from
    // the lowest 32-bit value to the highest it is 4294967295.
    return static_cast<double>(to) - from;
}

double width_of(const oq_zeq_face& face) {
    return offset(face.left, face.right);
}

double height_of(const oq_zeq_face& face) {
    return offset(face.top, face.bottom);
}

// The last of equally wide faces; the first face when all are inverted.
const oq_zeq_face& widest_of(std::span<const oq_zeq_face> faces) {
    const oq_zeq_face* widest = &faces.front();
    for (const oq_zeq_face& face : faces) {
        // Clamping at 0 keeps a negative width from winning: widths -10 and -5 leave the first
        // face, while 30, 50, 50 give the third.
        if (width_of(face) >= std::max(width_of(*widest), 0.0)) widest = &face;
    }
    return *widest;
}

bool is_big(const oq_zeq_face& face) {
    constexpr i32 big_side = oq_coordinate_extent / 4;
    // One long side is enough, so a narrow but tall face counts as big.
    return std::max(width_of(face), height_of(face)) >= big_side;
}

// Of the triangle between the eyes and the mouth.
float landmark_area(const oq_zeq_face& face) {
    // The cross-product formula gives twice the signed area, whose sign depends on the corners'
    // order, hence the absolute value. Left eye (10, 10), right eye (30, 10) and mouth (20, 30)
    // give -200 + 600 + 0 = 400, so an area of 200.
    const double doubled = offset(face.mouth_y, face.right_eye_y) * face.left_eye_x +
                           offset(face.left_eye_y, face.mouth_y) * face.right_eye_x +
                           offset(face.right_eye_y, face.left_eye_y) * face.mouth_x;
    return to_float(std::abs(doubled)) * 0.5f;
}

float right_eye_to_mouth(const oq_zeq_face& face) {
    const double across = offset(face.mouth_x, face.right_eye_x);
    const double down = offset(face.mouth_y, face.right_eye_y);
    return std::sqrt(to_float(across * across + down * down));
}

// By the best measure that the face's landmarks allow, relative to the distance.
bool is_baby_sized(const oq_zeq_face& face, float distance_mm) {
    constexpr float face_area_limit = 6000;
    constexpr float landmark_area_limit = 600;
    constexpr float eye_to_mouth_limit = 1.5f;

    // The distance must not be 0, as every measure below divides by it or its square; `shows_baby`
    // rules that out first.
    const float distance_squared = distance_mm * distance_mm;
    if (face.landmarks_valid == 0)
        return to_float(width_of(face) * height_of(face)) / distance_squared < face_area_limit;
    // A 0 in either coordinate counts as a missing left eye, and the measure falls back to the
    // right eye and the mouth.
    const bool has_left_eye = face.left_eye_x != 0 && face.left_eye_y != 0;
    return has_left_eye ? landmark_area(face) / distance_squared < landmark_area_limit
                        : right_eye_to_mouth(face) / distance_mm < eye_to_mouth_limit;
}

bool shows_baby(const fsa_frame& frame, u16 distance_mm) {
    constexpr u8 max_motion = 10;
    constexpr u16 max_distance_mm = 1500;
    // Asked before the distance is looked at, so the motion history advances even for a far
    // subject. Moving it behind the distance test would change which frames later levels compare.
    const bool is_still = fsa_motion_level_estimate_diff_luminance(&frame) <= max_motion;
    const bool is_near = distance_mm != 0 && distance_mm <= max_distance_mm;  // 0 is unknown
    // Any face may be the baby, not just the widest one that led here.
    return is_still && is_near && std::ranges::any_of(frame.faces, [&](const oq_zeq_face& face) {
               return is_baby_sized(face, distance_mm);
           });
}

bool is_scene_lowlight_action(const fsa_frame& frame) {
    constexpr i32 min_lux = 51;
    constexpr i32 max_lux = 199;
    constexpr u8 calm_motion = 15;
    const i32 lux = fsa_lux_level_estimate(&frame);
    // Asked whatever the light level, again because asking updates the history.
    const u8 motion = fsa_motion_level_estimate_diff_luminance(&frame);
    return lux >= min_lux && lux <= max_lux && motion > calm_motion;
}

oq_zeq_scene lowlight_action_or(oq_zeq_scene otherwise, const scene_query& query) {
    // The enabled test comes first, so a disabled scene asks for no motion level.
    const bool found =
        query.wants(oq_zeq_scene_lowlight_action) && is_scene_lowlight_action(*query.frame);
    return found ? oq_zeq_scene_lowlight_action : otherwise;
}

}  // namespace

oq_zeq_scene is_scene_closeup_portrait(const scene_query& query) {
    if (query.frame == nullptr || query.frame->faces.empty()) return oq_zeq_scene_none;
    const fsa_frame& frame = *query.frame;
    // Without a big face, low-light action is the only scene left to find.
    if (!is_big(widest_of(frame.faces))) return lowlight_action_or(oq_zeq_scene_none, query);

    if (query.wants(oq_zeq_scene_baby) && query.af_results != nullptr &&
        shows_baby(frame, query.af_results->focus_distance_mm))
        return oq_zeq_scene_baby;

    if (query.wants(oq_zeq_scene_lowlight_portrait)) {
        constexpr i32 lit_portrait_lux = 100;
        if (fsa_lux_level_estimate(&frame) < lit_portrait_lux)
            return oq_zeq_scene_lowlight_portrait;
    } else if (query.wants(oq_zeq_scene_close_up_portrait)) {
        // Here low-light action is not tried, even when enabled.
        return oq_zeq_scene_close_up_portrait;
    }
    // Reached when the light is too good for an enabled low-light portrait, or when neither
    // portrait scene is enabled. At lux 150 and motion 16 an enabled low-light action wins; at lux
    // 250 the close-up portrait stands.
    return lowlight_action_or(oq_zeq_scene_close_up_portrait, query);
}

}  // namespace zeq
