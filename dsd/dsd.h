// Scene detection: the detectors run in a fixed order of priority, the first that knows its scene
// decides the frame, and a scene is reported once eight frames in a row agree.
#pragma once

#include <oq_zeq_dsd.h>

#include "base/convert.h"

namespace zeq {

struct dsd_state;
struct fsa_frame;
struct fsa_state;

// Null when memory is short. Without `fsa`, or without memory for their work planes, documents and
// barcodes are never detected.
dsd_state* dsd_init(fsa_state* fsa);

// Null is accepted.
void dsd_deinit(dsd_state* state);

// The scene to report. `frame` and `af_results` may be null: a detector that lacks its data finds
// nothing.
oq_zeq_scene dsd_run(dsd_state& state, const fsa_frame* frame, const oq_zeq_af_results* af_results,
                     u32 enabled_scenes);

}  // namespace zeq
