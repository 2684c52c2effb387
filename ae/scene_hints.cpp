/*
 * Derives two yes-or-no hints, one from the finished exposure results and the gain limits, the
 * other from the frame's statistics.
 */
#include "ae/scene_hints.h"

#include "ae/levels.h"
#include "fsa/light.h"
#include "fsa/motion.h"

namespace zeq {
namespace {

// Each is just outside what suits.
constexpr u32 hdr_contrast_bound = 16;
constexpr u32 hdr_total_bound = 25000;
constexpr u8 hdr_motion_bound = 20;

}  // namespace

bool is_scene_ull_compatible(const oq_zeq_ae_results& results, const ae_exposure_limits& limits) {
    if (results.flashes == nullptr || results.flashes[0].status != oq_zeq_flash_status_off)
        return false;
    const oq_zeq_exposure_parameters& shortest = *results.exposures[0].exposure;
    // The limit is in 16.16 fixed point: 131072 stands for 2.0, which gains of 1.5 and 1.5 reach
    // with 2.25.
    return shortest.analog_gain * shortest.digital_gain >= from_fixed<16>(limits.step2_analog_gain);
}

bool is_scene_hdr_compatible(const fsa_frame* frame) {
    const fsa_histogram_analysis* const analysis = fsa_analyze_frame(frame);
    if (analysis == nullptr) return false;
    const u32 total = wrap_to<u32>(fsa_total_exposure_time(frame));
    // Asked for on every frame, since it compares with the last frame for which it was.
    const u8 motion = fsa_motion_level_estimate_diff_contrast(frame);

    const percentile_bins& bins = analysis->cc_y_percentiles;
    // The quotient loses its fraction, so the contrast has to be at least 17: 1690 / 100 gives 16
    // and fails, 1700 / 100 passes.
    const u32 contrast = fsa_get_percentile(frame, percentile_list::frame, ae_p95, bins) /
                         percentile_level(frame, percentile_list::frame, ae_p05, bins);
    return contrast > hdr_contrast_bound && total < hdr_total_bound && motion < hdr_motion_bound;
}

}  // namespace zeq
