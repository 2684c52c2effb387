/*
 * Settles which mains frequency the exposure time should respect. An explicit request wins;
 * otherwise a frame with suitable exposure is examined, and its first clear verdict is fixed in
 * `ae.flicker` and cast as one vote into the persistent ring. The ring weighs recent votes more
 * and yields the stored decision, which in turn serves as a hint for later detections and can
 * replace the tuned default.
 */
#include "ae/flicker.h"

#include "fsa/flicker.h"

namespace zeq {
namespace {

constexpr u32 vote_ring_size = std::tuple_size_v<decltype(ae_persistent_data::votes)>;
constexpr float weight_lost_per_vote = 1.0f / vote_ring_size;
constexpr float clear_lead = 6;  // seven new votes reach it

// Below 95 % of the shorter period there is no time to round; many periods wash the bands out.
constexpr float min_total_for_detection = 7916.35f;
constexpr i32 max_time_for_detection_us = 100000;

bool is_mains_frequency(u32 mode) {
    return mode == oq_zeq_flicker_mode_50hz || mode == oq_zeq_flicker_mode_60hz;
}

bool suits_detection(const oq_zeq_exposure_parameters& exposure) {
    return to_float(exposure.total_target_exposure) > min_total_for_detection &&
           exposure.exposure_time_us < max_time_for_detection_us;
}

// Not positive when the descriptor makes no sense.
i32 readout_time_us(const oq_exc_sensor_descriptor& sensor) {
    const i64 pixels = i64{sensor.frame_length - sensor.frame_length_offset} * sensor.line_length;
    // The clock counts pixels per microsecond: 2500 lines of 4000 pixels at 400 take 25000 us. A
    // clock of 0 gives infinity or NaN, which the check turns into 0, and the caller then skips
    // the detection.
    const float time_us = to_float(pixels) / sensor.pixel_clock;
    return std::isfinite(time_us) ? trunc_to<i32>(time_us) : 0;
}

void cast_vote(ae_persistent_data& persistent, oq_zeq_flicker_mode verdict) {
    persistent.votes[persistent.vote_count % vote_ring_size] = wrap_to<u8>(u32{verdict});
    // Must precede the decision, which looks for the newest vote at `vote_count - 1`. The decision
    // is rewritten each time and can fall back to automatic.
    ++persistent.vote_count;
    persistent.flicker_decision = wrap_to<u8>(u32{update_flicker_reduction_mode(persistent)});
}

float support_for(const ae_persistent_data& persistent, oq_zeq_flicker_mode mode) {
    float support = 0;
    for (u32 place = 0; place < vote_ring_size; ++place) {
        // The newest vote has age 0 and weighs 1; each step back costs one ring-size share. After
        // three votes, place 2 has age 0 and place 0 has age 2. Adding the ring size keeps the
        // unsigned difference from going below zero.
        const u32 age = (persistent.vote_count + vote_ring_size - 1 - place) % vote_ring_size;
        if (persistent.votes[place] == mode) support += 1 - to_float(age) * weight_lost_per_vote;
    }
    return support;
}

}  // namespace

oq_zeq_flicker_mode default_flicker_mode(const trec_ae_tuning& tuning,
                                         const ae_persistent_data& persistent) {
    if (!is_mains_frequency(tuning.default_flicker_mode)) return oq_zeq_flicker_mode_auto;
    if (is_mains_frequency(persistent.flicker_decision))
        return oq_zeq_flicker_mode{persistent.flicker_decision};
    return oq_zeq_flicker_mode{tuning.default_flicker_mode};
}

oq_zeq_flicker_mode calculate_flicker_reduction_mode(const fsa_frame* frame, ae_state& ae,
                                                     const oq_exc_sensor_descriptor* sensor,
                                                     oq_zeq_flicker_mode requested) {
    constexpr oq_zeq_flicker_mode undecided = oq_zeq_flicker_mode_auto;
    if (requested != oq_zeq_flicker_mode_auto) return requested;
    const fsa_frame_exposure& taken = fsa_exposure(frame);
    // Tested before the stored verdict, so a frame without a grid or exposure gets no mode even
    // after a successful detection.
    if (taken.af_grid == nullptr || taken.exposure == nullptr || sensor == nullptr)
        return undecided;
    if (ae.flicker.flicker_mode_detected != undecided) return ae.flicker.flicker_mode_detected;

    const i32 readout_us = readout_time_us(*sensor);
    if (!suits_detection(*taken.exposure) || readout_us <= 0) return undecided;
    const oq_zeq_flicker_mode verdict = fsa_estimate_flicker_type(
        frame, readout_us, oq_zeq_flicker_mode{ae.persistent.flicker_decision});
    // The detection looked but could not tell, so the default applies. The stored verdict stays
    // empty and the next suitable frame is tried again.
    if (verdict == undecided) return ae.flicker.default_mode;
    if (!is_mains_frequency(verdict)) return undecided;  // there was no grid to look at

    ae.flicker.flicker_mode_detected = verdict;
    cast_vote(ae.persistent, verdict);
    return verdict;
}

oq_zeq_flicker_mode update_flicker_reduction_mode(const ae_persistent_data& persistent) {
    const float lead_of_50hz = support_for(persistent, oq_zeq_flicker_mode_50hz) -
                               support_for(persistent, oq_zeq_flicker_mode_60hz);
    // A lead of 0 names 60 Hz here, but cannot pass the test for a clear lead below.
    const oq_zeq_flicker_mode leader =
        lead_of_50hz > 0 ? oq_zeq_flicker_mode_50hz : oq_zeq_flicker_mode_60hz;
    const u8 newest = persistent.votes[(persistent.vote_count - 1) % vote_ring_size];
    // Supports of 7.2 and 0.9 lead by 6.3, which is enough. A newest vote for the other frequency
    // still withholds the decision.
    return std::abs(lead_of_50hz) > clear_lead && newest == leader ? leader
                                                                   : oq_zeq_flicker_mode_auto;
}

}  // namespace zeq
