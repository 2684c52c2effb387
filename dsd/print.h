// The two kinds of print, as the AF filter response shows them. All grids have the size of the
// frame's RGBS grid, at least 20 x 20.
#pragma once

#include "dsd/mask.h"
#include "dsd/work_planes.h"
#include "fsa/frame.h"

namespace zeq {

// A barcode: the largest solid block of sharp cells is rectangular, and black and white.
bool analyze_af_filter_response_bc(mask_view sharp, const fsa_frame& frame,
                                   const dsd_work_planes& planes);

// The layout of a document: regular lines of sharp cells on an evenly lit background.
bool analyze_af_filter_response_doc(grid_view<const u8> response, mask_view sharp,
                                    grid_view<const oq_zeq_rgbs_cell> cells);

}  // namespace zeq
