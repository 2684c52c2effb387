// Frame statistics analysis: takes in each frame's statistics, and computes on demand what several
// algorithms want to know about them. This header brings in all of it.
//
// Null. Every function that takes a pointer to a frame or to the state accepts null, and then gives
// the answer that it names for missing data.
//
// Lifetime. What an analysis returns lasts until the next frame arrives in the same frame context.
//
// Threads. Unless its comment says otherwise, any thread may ask for any analysis of a frame: the
// first request computes it under a mutex of that frame, and the others read the result. The flash
// and the non-flash frame share the history of lux, motion, segments and flicker, so they must not
// be analysed at the same time, and nothing may overlap the intake.
#pragma once

#include <oq_zeq_statistics.h>

#include "fsa/backlight.h"
#include "fsa/cell.h"
#include "fsa/color_matrices.h"
#include "fsa/faces.h"
#include "fsa/flash_ratios.h"
#include "fsa/flicker.h"
#include "fsa/frame.h"
#include "fsa/histograms.h"
#include "fsa/light.h"
#include "fsa/motion.h"
#include "fsa/percentiles.h"
#include "fsa/regions.h"
#include "fsa/segments.h"
#include "fsa/skin_type.h"
#include "fsa/state.h"

namespace zeq {

// Null when a grid limit is above 65535, the limits need too much storage, or memory is short.
// `tuning` and `mkn` may be null, and must outlive the state.
fsa_state* fsa_init(const tuningconfiguration* tuning, u32 max_grid_width, u32 max_grid_height,
                    u32 max_exposures, oq_mkn_handle mkn);
void fsa_deinit(fsa_state* fsa);

// Copies the statistics into the flash or the non-flash frame context and returns that context.
// Statistics with the identifier that it already has add to it, and leave its analyses standing.
// An unsound item is left out; a count above `max_exposures`, or a flash for a module whose
// characterisation counts no flash emitters, gives null and changes nothing.
fsa_frame* fsa_frame_init(fsa_state* fsa, const oq_zeq_frame_statistics& statistics);

// Empties a context for a new frame. Its colour correction stays.
void fsa_frame_deinit(fsa_frame& frame);

}  // namespace zeq
