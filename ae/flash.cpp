/*
 * Decides whether the flash fires, steps a still through its pre-flash frames, and fills in the
 * power of each emitter. The status comes first, since it advances the pre-flash count by which
 * the power calculation recognises the first such frame. That calculation may lower the planned
 * total of slot 0. The counters in `ae.flash` carry a still's progress from run to run, and a
 * frame that is not a still resets them.
 */
#include "ae/flash.h"

#include <algorithm>

#include "ae/levels.h"
#include "ae/limits.h"
#include "fsa/flash_ratios.h"
#include "fsa/light.h"

namespace zeq {
namespace {

constexpr u8 full_power_percent = 100;
constexpr u32 red_eye_duration_us = 200'000;
constexpr float fill_in_contrast = 32;
constexpr float preflash_tolerance_ev = 0.5f;

// A factor on the first pre-flash exposure: `lowest` up to `start`, 1 from `end` on.
struct preflash_ramp {
    i32 start;
    i32 end;
    float lowest;

    // Needs `end` above `start`. For lux, 1550 is halfway from 100 to 3000 and gives 0.625,
    // halfway from 0.25 to 1.
    [[nodiscard]] float at(i32 value) const {
        if (value <= start) return lowest;
        if (value >= end) return 1;
        return lowest + to_float(value - start) * (1 / to_float(end - start)) * (1 - lowest);
    }
};

constexpr preflash_ramp by_distance_mm{85, 3000, 0.5f};
constexpr preflash_ramp by_lux{100, 3000, 0.25f};

std::optional<oq_zeq_flash_status> flash_of(const fsa_frame* frame) {
    if (frame == nullptr || frame->flashes.empty()) return std::nullopt;
    return frame->flashes[0].status;
}

bool is_flash_wanted(const ae_state& ae, const ae_request& request, i32 total) {
    const oq_zeq_ae_input& input = request.input;
    // Outside automatic mode the scene has no say.
    if (input.flash_mode != oq_zeq_flash_mode_auto) return input.flash_mode == oq_zeq_flash_mode_on;
    // A pre-flash frame is bright, and must not call off the flash that it prepares.
    return flash_of(request.frame) == oq_zeq_flash_status_pre ||
           total > calculate_flash_threshold(*ae.tuning, input.frame_use, input.operation_mode) ||
           is_fill_in_flash_needed(request.frame, ae);
}

bool needs_preflash(const ae_state& ae, const fsa_frame* frame) {
    // A caller that does not report the flash could never show a pre-flash frame.
    const oq_zeq_flash_status last = flash_of(frame).value_or(oq_zeq_flash_status_main);
    // After a pre-flash, another follows only while the frame is more than half an EV off and the
    // tuned limit is not reached. Otherwise the main flash is next.
    if (last == oq_zeq_flash_status_pre) {
        return std::abs(fsa_exposure(frame).distance_from_convergence) > preflash_tolerance_ev &&
               ae.flash.preflash_frames < ae_tuning_of(ae).preflash_limit;
    }
    return last == oq_zeq_flash_status_off || last == oq_zeq_flash_status_torch ||
           last == oq_zeq_flash_status_red_eye;
}

bool takes_torch(oq_zeq_frame_use use) {
    return use == oq_zeq_frame_use_preview || use == oq_zeq_frame_use_continuous ||
           use == oq_zeq_frame_use_video;
}

}  // namespace

u32 ae_flash_count(const ae_module& module) {
    if (module.cmc_flash_section == nullptr) return 1;
    // The cap bounds the loop that writes the flash records. A section may also give 0, and then
    // no record is written.
    return std::min<u32>(module.cmc_flash_section->count, oq_zeq_max_flashes);
}

bool is_red_eye_reduction_flash(ae_state& ae, const ae_request& request) {
    u32& elapsed_us = ae.flash.red_eye_time_us;
    if (!request.still) {
        elapsed_us = 0;
        return false;
    }
    if (request.frame == nullptr || !ae_has_feature(ae, ae_feature_red_eye_preflash) ||
        elapsed_us >= red_eye_duration_us) {
        return false;
    }
    // Call this once per frame, while `last_frame_timestamp` still belongs to the frame before; a
    // second call would count the same gap again. Starting from 0 with frames 66000 us apart, four
    // calls return true: the fourth is still let in at 198000 and brings the sum to 264000.
    elapsed_us += wrap_to<u32>(request.frame->timestamp - ae.previous.last_frame_timestamp);
    return true;
}

bool is_fill_in_flash_needed(const fsa_frame* frame, const ae_state& ae) {
    if (!ae_has_feature(ae, ae_feature_fill_in_flash)) return false;
    const fsa_histogram_analysis* const analysis = weighted_analysis_of(frame);
    if (analysis == nullptr) return false;
    const auto level_at = [&](float fraction) {
        return to_float(percentile_level(frame, percentile_list::frame, fraction,
                                         analysis->weighted_y_percentiles));
    };
    // Levels of 192 and 6 just reach the limit of 32.
    return level_at(ae_p90) / level_at(ae_p10) >= fill_in_contrast;
}

oq_zeq_flash_status calculate_flash_status(ae_state& ae, const ae_request& request, i32 total) {
    const bool wanted = is_flash_wanted(ae, request, total);
    if (!request.still) {
        ae.flash.preflash_frames = ae.flash.red_eye_time_us = 0;
        return wanted && takes_torch(request.input.frame_use) ? oq_zeq_flash_status_torch
                                                              : oq_zeq_flash_status_off;
    }
    if (!wanted) return oq_zeq_flash_status_off;
    if (!needs_preflash(ae, request.frame)) return oq_zeq_flash_status_main;
    // Repeated runs on one frame do not use up the limit, yet the first pre-flash counts even
    // without a new frame. The count is thus at least 1 whenever this status is returned.
    if (request.new_frame || ae.flash.preflash_frames == 0) ++ae.flash.preflash_frames;
    return oq_zeq_flash_status_pre;
}

u8 calculate_flash_power(const ae_state& ae, oq_zeq_flash_status status, i32 lux,
                         u16 focus_distance_mm, i32& total) {
    if (status == oq_zeq_flash_status_pre && ae.flash.preflash_frames == 1) {
        // The lowest of three totals is the starting point, so a plan that has risen since cannot
        // brighten the pre-flash. An ambient total of 40000 at 100 lux and 85 mm becomes 40000 *
        // 0.25 * 0.5 = 5000. Later pre-flash frames keep their total, as they already follow from
        // a flash-lit frame.
        const i32 ambient =
            std::min({total, ae.totals.last_totals[0], ae.flash.assist_light_hold_total});
        total = trunc_to<i32>(to_float(ambient) * by_lux.at(lux) *
                              by_distance_mm.at(focus_distance_mm));
    }
    return status == oq_zeq_flash_status_off ? 0 : full_power_percent;
}

void plan_flash_power(ae_state& ae, const ae_request& request, ae_plan& plan) {
    // Runs before the check for emitters because it can also change `plan.targets[0]`.
    const u8 power =
        calculate_flash_power(ae, plan.flash_status, fsa_filtered_lux_level_estimate(request.frame),
                              request.focus_distance_mm, plan.targets[0]);
    const u32 count = ae.results.flash_count = ae_flash_count(ae.module);
    if (count == 0) return;
    // Without a section there are no ratios to share by, so the single flash gets the whole power.
    if (ae.module.cmc_flash_section == nullptr) {
        ae.records.flashes[0] = {plan.flash_status, power};
        return;
    }
    // The emitters share the power so as to match the colour of the light without flash.
    const fsa_flash_ratios shares =
        fsa_calculate_flash_ratios(fsa_get_nonflash_frame(request.frame));
    for (u32 emitter = 0; emitter < count; ++emitter)
        ae.records.flashes[emitter] = {plan.flash_status, trunc_to<u8>(shares[emitter])};
}

}  // namespace zeq
