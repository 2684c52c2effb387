// Resampling cuts the corner where a boundary of the white map bends between two cross-sections.
// The correction moves the nearest vertex back out, or in, to the tuning's own.
#pragma once

#include "awb/white_map.h"

namespace zeq {

enum class map_side : bool { low, high };

// One of the six lines that bound the white map's regions.
struct awb_map_boundary {
    awb_vertex vertex;
    oq_cmc_chromaticity trec_awb_map_item::*tuned;
    map_side side;
};

// In the order of correction, which matters: the inner vertices define the line along which every
// vertex moves.
inline constexpr std::array<awb_map_boundary, 6> awb_map_boundaries{{
    {&awb_cct_segment::middle_lo, &trec_awb_map_item::middle_lo, map_side::low},
    {&awb_cct_segment::middle_hi, &trec_awb_map_item::middle_hi, map_side::high},
    {&awb_cct_segment::inner_lo, &trec_awb_map_item::inner_lo, map_side::low},
    {&awb_cct_segment::inner_hi, &trec_awb_map_item::inner_hi, map_side::high},
    {&awb_cct_segment::outer_lo, &trec_awb_map_item::outer_lo, map_side::low},
    {&awb_cct_segment::outer_hi, &trec_awb_map_item::outer_hi, map_side::high},
}};

// Corrects the second of four consecutive cross-sections. `end_items` names, for the first three,
// the item that follows it along the locus; the one before it has the next higher index.
void awb_white_map_boundary_correction(std::span<awb_cct_segment, 4> sections,
                                       std::span<const trec_awb_map_item> items,
                                       const std::array<size_t, 3>& end_items,
                                       const awb_map_boundary& boundary);

}  // namespace zeq
