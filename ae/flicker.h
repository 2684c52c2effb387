// The flicker-reduction mode in effect, and the votes by which it is remembered across starts.
#pragma once

#include "ae/state.h"

namespace zeq {

// The mode to use while the detection has no verdict. A stored decision replaces the tuned
// frequency, but does not switch on a default where the tuning has none.
oq_zeq_flicker_mode default_flicker_mode(const trec_ae_tuning& tuning,
                                         const ae_persistent_data& persistent);

// Any request but the automatic one is returned as it is. The first verdict of the detection is
// cast as a vote, and stands for the life of the state. `frame` and `sensor` may be null.
oq_zeq_flicker_mode calculate_flicker_reduction_mode(const fsa_frame* frame, ae_state& ae,
                                                     const oq_exc_sensor_descriptor* sensor,
                                                     oq_zeq_flicker_mode requested);

// The frequency that has a clear majority of the recent votes, the newest among them; otherwise
// `oq_zeq_flicker_mode_auto`.
oq_zeq_flicker_mode update_flicker_reduction_mode(const ae_persistent_data& persistent);

}  // namespace zeq
