/*
 * Builds scenes out of patches and tells where the patches are at a given time. The builders
 * append to the patch list, whose order matters because later patches cover earlier ones. Movement
 * is applied in `area_at`, and the face detector goes through it, so a reported face lies where
 * its patch is at that time.
 */
#include "sim/scene.h"

#include "sim/math.h"

namespace sim {
namespace {

// How far an edge that started at `start` has been displaced, once wrapped into the image.
i32 displacement(i32 start, i32 velocity, u64 time_us) {
    // A still edge stays where it was put; the wrap below would take a start of 8192 to 0.
    if (velocity == 0) return 0;
    constexpr zeq::i64 extent = oq_coordinate_extent;
    const zeq::i64 moved = start + velocity * zeq::saturate_to<zeq::i64>(time_us) / 1'000'000;
    // The extent is added because `%` keeps the sign. From 8000 at 500 per second, one second
    // gives 8500, wrapped 308, a displacement of -7692. From 100 at -300 it gives -200, wrapped
    // 7992.
    return zeq::saturate_to<i32>((moved % extent + extent) % extent - start);
}

oq_zeq_face face_in(const oq_coordinate_rect& area) {
    const auto x_at = [&](i32 percent) {
        return area.left + (area.right - area.left) * percent / 100;
    };
    const auto y_at = [&](i32 percent) {
        return area.top + (area.bottom - area.top) * percent / 100;
    };
    oq_zeq_face face{};
    face.left = area.left;
    face.top = area.top;
    face.right = area.right;
    face.bottom = area.bottom;
    face.left_eye_x = x_at(30);
    face.right_eye_x = x_at(70);
    face.left_eye_y = face.right_eye_y = y_at(35);
    face.mouth_x = x_at(50);
    face.mouth_y = y_at(78);
    face.landmarks_valid = 1;
    return face;
}

}  // namespace

// `materials` must not be empty, since its size is a divisor below.
void add_tiles(scene& world, const oq_coordinate_rect& area, i32 columns, i32 rows,
               const std::vector<surface>& materials) {
    // Edges come from the tile's number and not from a summed width, so neighbours share them and
    // rounding leaves no gaps: six rows over 8192 begin at 0, 1365, 2730, 4096 and so on.
    const auto x_at = [&](i32 column) {
        return area.left + (area.right - area.left) * column / columns;
    };
    const auto y_at = [&](i32 row) { return area.top + (area.bottom - area.top) * row / rows; };
    size_t next = 0;
    for (i32 row = 0; row < rows; ++row) {
        for (i32 column = 0; column < columns; ++column) {
            world.patches.push_back({{x_at(column), y_at(row), x_at(column + 1), y_at(row + 1)},
                                     materials[next++ % materials.size()]});
        }
    }
}

void add_face(scene& world, const oq_coordinate_rect& area, float distance_mm, float light_factor) {
    world.patches.push_back({.area = area,
                             .material = {.reflectance = skin,
                                          .distance_mm = distance_mm,
                                          .light_factor = light_factor},
                             .is_face = true});
}

scene colorful_scene(u32 seed) {
    constexpr i32 columns = 8;
    constexpr i32 rows = 6;
    std::vector<surface> tiles;
    for (u32 tile = 0; tile < columns * rows; ++tile) {
        const u32 bits = random_bits(seed, tile);
        const float lightness = mid_grey.g * (1 + 0.7f * deviate(bits, 0));
        // With a chroma of 0 the three bands all equal the lightness, which makes the tile grey.
        const float chroma = tile % 5 == 0 ? 0 : 0.7f;
        const auto band = [&](int lane) { return lightness * (1 + chroma * deviate(bits, lane)); };
        tiles.push_back({.reflectance = {band(1), band(2), band(3)}});
    }
    scene world;
    add_tiles(world, whole_image, columns, rows, tiles);
    return world;
}

scene backlit_scene() {
    constexpr i32 middle = oq_coordinate_extent / 2;
    constexpr i32 shoulders = 5400;
    scene world{.lux = 300, .background = {.distance_mm = 10000, .light_factor = 16}};
    // The library knows a head by its round crown.
    for (const auto& [half_width, top] :
         {std::pair{500, 1200}, {800, 1500}, {1000, 1900}, {1200, 2500}}) {
        // All four reach down to the shoulders and the narrower ones start higher, so together
        // they form steps. They are not marked as faces, so `detect_faces` leaves them out.
        world.patches.push_back({{middle - half_width, top, middle + half_width, shoulders},
                                 {.reflectance = skin, .distance_mm = 1000}});
    }
    world.patches.push_back({{1500, shoulders, 6700, oq_coordinate_extent}, {.distance_mm = 1000}});
    return world;
}

oq_coordinate_rect area_at(const scene& world, const patch& moving, u64 time_us) {
    const oq_coordinate_rect& area = moving.area;
    // Right and bottom move with left and top, so a patch keeps its size when it wraps.
    const i32 x = displacement(area.left, moving.velocity.x + world.pan.x, time_us);
    const i32 y = displacement(area.top, moving.velocity.y + world.pan.y, time_us);
    return {area.left + x, area.top + y, area.right + x, area.bottom + y};
}

std::vector<oq_zeq_face> detect_faces(const scene& world, u64 time_us) {
    std::vector<oq_zeq_face> faces;
    for (const patch& candidate : world.patches) {
        // A face that other patches cover is reported too.
        if (candidate.is_face) faces.push_back(face_in(area_at(world, candidate, time_us)));
    }
    return faces;
}

}  // namespace sim
