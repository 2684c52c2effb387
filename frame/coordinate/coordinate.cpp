#include "frame/coordinate/coordinate.h"

#include <algorithm>
#include <cstdlib>
#include <span>

using namespace zeq;

namespace {

struct axis_map {
    i64 source_start;
    i64 source_extent;
    i64 target_start;
    i64 target_extent;

    i32 operator()(i32 value) const {
        if (source_extent == 0) return saturate_to<i32>(target_start);
        // Each magnitude is below 2^32, so their product fits only when it is unsigned.
        const i64 offset = value - source_start;
        const u64 distance =
            magnitude(offset) * magnitude(target_extent) / magnitude(source_extent);
        const i64 bounded = saturate_to<u32>(distance);
        const bool backwards = ((offset < 0) != (target_extent < 0)) != (source_extent < 0);
        return saturate_to<i32>(target_start + (backwards ? -bounded : bounded));
    }

    static u64 magnitude(i64 value) { return static_cast<u64>(std::abs(value)); }
};

struct plane_map {
    axis_map x;
    axis_map y;
};

plane_map map_between(const oq_coordinate_system& source, const oq_coordinate_system& target) {
    return {
        {source.left, i64{source.right} - source.left, target.left,
         i64{target.right} - target.left},
        {source.top, i64{source.bottom} - source.top, target.top, i64{target.bottom} - target.top}};
}

bool is_same_system(const oq_coordinate_system& a, const oq_coordinate_system& b) {
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

}  // namespace

oq_coordinate_point oq_coordinate_convert(const oq_coordinate_system* source,
                                          const oq_coordinate_system* target,
                                          oq_coordinate_point point) {
    if (source == nullptr || target == nullptr) return point;
    const plane_map map = map_between(*source, *target);
    return {map.x(point.x), map.y(point.y)};
}

void oq_coordinate_convert_rect(const oq_coordinate_system* source, const oq_coordinate_rect* input,
                                const oq_coordinate_system* target, oq_coordinate_rect* output) {
    if (source == nullptr || input == nullptr || target == nullptr || output == nullptr) return;
    if (is_same_system(*source, *target)) {
        *output = *input;
        return;
    }
    const plane_map map = map_between(*source, *target);
    *output = {map.x(input->left), map.y(input->top), map.x(input->right), map.y(input->bottom)};
}

int32_t oq_coordinate_convert_faces(oq_zeq_face_list* faces, const oq_coordinate_system* source,
                                    const oq_coordinate_system* target) {
    if (faces == nullptr) return 0;
    if (faces->faces == nullptr || source == nullptr || target == nullptr) return faces->face_count;

    const plane_map map = map_between(*source, *target);
    for (oq_zeq_face& face : std::span(faces->faces, saturate_to<size_t>(faces->face_count))) {
        for (i32* x :
             {&face.left, &face.right, &face.left_eye_x, &face.right_eye_x, &face.mouth_x}) {
            *x = map.x(*x);
        }
        for (i32* y :
             {&face.top, &face.bottom, &face.left_eye_y, &face.right_eye_y, &face.mouth_y}) {
            *y = map.y(*y);
        }
    }
    return faces->face_count;
}
