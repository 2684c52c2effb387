/*
 * Works out how far the faces in a frame should shift the brightness target, and remembers that
 * shift per slot. Each face yields a target of its own; the differences from the given target are
 * weighted by face size and band coverage and then summed. Offset and time of last sighting live
 * in `ae.faces`, which lets a shift outlast its faces. The convergence code moves that time back
 * to end the hold early.
 */
#include "ae/faces.h"

#include <algorithm>

#include "fsa/faces.h"

namespace zeq {
namespace {

// A face starts to count when this share of it lies in the band, and counts in full from the next.
constexpr float min_band_coverage = 0.5f;
constexpr float full_band_coverage = 0.6f;
constexpr float band_coverage_slope = 9.999998f;

// Small faces pull in proportion: a share of 0.02 against a full share of 0.08 weighs 0.25. A full
// share of 0 returns 1 before the division.
float area_weight(const trec_ae_tuning& tuning, const fsa_face_analysis& face) {
    const float full_share = ae_fraction(tuning.face_area_full_weight_q15);
    return face.area_share >= full_share ? 1 : face.area_share / full_share;
}

float band_weight(const fsa_frame* frame, const fsa_band_analysis* band,
                  const fsa_face_analysis& face) {
    if (band == nullptr) return 1;
    const float coverage = fsa_calculate_face_coverage_in_segment(frame, band->lo, band->hi, face);
    if (coverage >= full_band_coverage) return 1;
    // A coverage of 0.55 gives about 0.5.
    return coverage > min_band_coverage ? (coverage - min_band_coverage) * band_coverage_slope : 0;
}

// The nearest target at which the face lies between the levels.
i32 target_for_face(const fsa_frame* frame, const ae_face_metering& metering,
                    const fsa_face_analysis& face, i32 target) {
    const float level = to_float(
        percentile_level(frame, percentile_list::faces, ae_p85, face.levels.rgb_percentiles));
    const float average = to_float(metering.brightness.average);
    // Predicts the face's level once the average has reached the target. With average 100, level
    // 200 and target 120 that is 240; if the upper limit is 220, the face asks for 110 instead.
    const float at_target = to_float(round_to<i32>(to_float(target) / average * level));
    if (at_target < metering.levels.low)
        return predicted_average(metering.brightness, metering.levels.low / level);
    if (at_target > metering.levels.high)
        return round_to<i32>(average * metering.levels.high / level);
    return target;
}

void update_pull(ae_state& ae, const fsa_frame& frame, const ae_face_metering& metering,
                 i32 target) {
    const fsa_face_list faces = fsa_analyze_faces(&frame, metering.slot);
    // Returning early keeps the old offset and time, which is what the hold feeds on. When faces
    // are present but none counts, the offset becomes 0 and the time stays.
    if (faces.empty()) return;

    i64 offset = 0;
    for (const fsa_face_analysis& face : faces) {
        const float in_band = band_weight(&frame, metering.band, face);
        if (in_band <= 0) continue;
        const i64 pull = i64{target_for_face(&frame, metering, face, target)} - target;
        offset +=
            trunc_to<i32>(area_weight(ae_tuning_of(ae), face) * in_band * to_float(pull) + 0.5f);
        ae.faces.face_seen_timestamp[metering.slot] = frame.timestamp;
    }
    ae.faces.face_target_offset[metering.slot] = saturate_to<i32>(offset);
}

}  // namespace

i32 modify_target_average_for_faces(ae_state& ae, const ae_request& request,
                                    const ae_face_metering& metering, i32 target) {
    update_pull(ae, *request.frame, metering, target);

    const u64 unseen_us = request.frame->timestamp - ae.faces.face_seen_timestamp[metering.slot];
    const u32 hold_us = request.still ? 0 : ae_tuning_of(ae).face_hold_time_us;
    // A face counted in this frame has just set the time, so the difference is 0 and passes even
    // with a hold of 0.
    if (unseen_us > hold_us) return target;
    const i64 pulled = i64{target} + ae.faces.face_target_offset[metering.slot];
    return std::clamp(saturate_to<i32>(pulled), 1, ae_top_bin - 1);
}

}  // namespace zeq
