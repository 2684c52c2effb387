// Face priority: each face pulls the target towards the one at which it is well exposed.
#pragma once

#include "ae/levels.h"
#include "ae/request.h"
#include "fsa/regions.h"

namespace zeq {

struct ae_face_metering {
    ae_brightness brightness;  // of the cells that the target is for
    ae_level_range levels;     // between which the bright part of a face should land
    u32 slot = 0;
    const fsa_band_analysis* band = nullptr;  // when given, only faces mostly inside it pull
};

// The target plus the pulls of the faces. Except for stills, the last pull is held for a tuned time
// after the faces have gone.
i32 modify_target_average_for_faces(ae_state& ae, const ae_request& request,
                                    const ae_face_metering& metering, i32 target);

}  // namespace zeq
