// What stands in front of the camera: rectangles of surfaces over a background, under one light.
// Positions are in the library's 0 to 8192 system; a cell shows the surface at its centre.
#pragma once

#include <oq_coordinate.h>

#include "sim/color.h"

namespace sim {

inline constexpr oq_coordinate_rect whole_image{0, 0, oq_coordinate_extent, oq_coordinate_extent};

struct surface {
    rgb reflectance = mid_grey;
    float distance_mm = 2000;
    float detail = 1;        // fine texture to focus on: 0 is blank, 1 is well textured
    float light_factor = 1;  // on the scene's illuminance: a shadow, a window, a lamp
};

struct patch {
    oq_coordinate_rect area = whole_image;
    surface material{};
    oq_coordinate_point velocity{};  // per second; what leaves at one edge returns at the other
    bool is_face = false;            // the face detector reports it, upright and with landmarks
};

struct scene {
    float lux = 2000;  // the library's estimate equals it when the surfaces average mid grey
    illuminant light{};
    float mains_hz = 0;          // the light pulses at twice this frequency; 0 is steady
    float flicker_depth = 0.3f;  // amplitude over mean
    surface background{};
    std::vector<patch> patches{};  // later ones cover earlier ones
    oq_coordinate_point pan{};     // added to the velocity of every patch
};

// Covers `area` with equal tiles, row by row, repeating `materials` as often as needed.
void add_tiles(scene& world, const oq_coordinate_rect& area, i32 columns, i32 rows,
               const std::vector<surface>& materials);

void add_face(scene& world, const oq_coordinate_rect& area, float distance_mm = 800,
              float light_factor = 1);

// 8 x 6 tiles of random colours around mid grey; every fifth is neutral.
scene colorful_scene(u32 seed = 1);

// A head and shoulders, 1 m away, before a window that is 16 times as bright.
scene backlit_scene();

// Where the patch is at `time_us`. Its right and bottom edge may lie beyond the image.
oq_coordinate_rect area_at(const scene& world, const patch& moving, u64 time_us);

std::vector<oq_zeq_face> detect_faces(const scene& world, u64 time_us);

}  // namespace sim
