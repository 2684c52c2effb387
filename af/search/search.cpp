// The dispatch on the state, and what the frames of both searches have in common.
#include "af/search/search.h"

#include "af/descriptors/descriptors.h"
#include "af/learning/learning.h"

namespace zeq {

void do_autofocus(af_state& af, i32 position, const frame_times& times) {
    switch (af.results.status) {
        case oq_zeq_af_status_local_search:
            return do_local_search(af, position);
        case oq_zeq_af_status_extended_search:
            return do_extended_search(af, position);
        case oq_zeq_af_status_idle:
        case oq_zeq_af_status_success:
        case oq_zeq_af_status_fail:
            return do_idle_iteration(af, position, times);
    }
}

void update_search_descriptors(af_state& af, i32 position) {
    for (woi_record& woi : af.wois) {
        calculate_search_state_statistics_descriptors(af, woi, position);
        calculate_focus_peak_descriptors(af, woi, position);
    }
    set_scene_contrast(af);
}

// Video's steps are mostly too short to tell a flat stretch from a mechanical stop.
void feed_self_calibration(af_state& af, i32 position) {
    if (is_video(af) && position - af.lens.previous_lens_position <= af.search.reference_step)
        return;
    add_calibration_data(af, position);
}

void note_lens_progress(af_state& af, i32 position) {
    focus_search& search = af.search;
    search.previous_search_direction = search.search_direction;
    if (is_nearer_than(af.lens_positions, deep_macro_threshold_far, position))
        search.deep_macro = true;
    search.out_of_range = do_out_of_range_check(af, position);
}

}  // namespace zeq
