// The frame's faces on the grid of an exposure: which cells are skin, and how bright they are.
#pragma once

#include <span>

#include "fsa/frame.h"
#include "fsa/regions.h"

namespace zeq {

// The values of a face mask. Any but the first counts as face.
inline constexpr u8 face_mask_none = 0;
inline constexpr u8 face_mask_skin = 1;      // grown from the middle of a face
inline constexpr u8 face_mask_inside = 255;  // enclosed by skin, or in a face too small to segment

// Rectangles are in cells, right and bottom exclusive; they are never empty and lie in the grid.
struct fsa_face_analysis {
    oq_coordinate_rect face_rect{};
    oq_coordinate_rect patch_rect{};  // the forehead
    fsa_region_levels levels;         // of the face's cells, by `percentile_list::faces`; no bins
    float area_share = 0;             // of the frame
    grid_view<const u8> mask;         // in the size of the grid; one for all faces of the exposure
};

// In the order of the frame's faces, without those that cover no cell.
using fsa_face_list = std::span<const fsa_face_analysis>;

// Empty when the frame has no faces or the exposure no RGBS grid.
fsa_face_list fsa_analyze_faces(const fsa_frame* frame, u32 exposure_index = 0);

// The share of a face's cells whose luminance in exposure 0 is `low` to `high`; 0 when it has none,
// or without a luminance grid in the size of its mask.
float fsa_calculate_face_coverage_in_segment(const fsa_frame* frame, u8 low, u8 high,
                                             const fsa_face_analysis& face);

}  // namespace zeq
