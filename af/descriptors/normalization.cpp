// A focus value grows with the light. While the lens moves, that must not pass for sharpness.
#include "af/descriptors/descriptors.h"

namespace zeq {
namespace {

struct brightness_survey {
    i32 darker = 0;
    i32 brighter = 0;
    // Starts at 1, so trend_of reaches its quarter with one disagreeing window fewer.
    i32 disagreeing = 1;
    float largest_change = 0;
    bool has_dim_window = false;
};

// Leaves the measured values alone, so a window can be rescaled again by another factor without
// the two compounding. A negative factor ends at 0.
void rescale(af_statistics& stats, float factor) {
    stats.fv_normalized_1 = std::max(0, trunc_to<i32>(to_float(stats.fv_1) * factor));
    stats.fv_normalized_2 = std::max(0, trunc_to<i32>(to_float(stats.fv_2) * factor));
}

// Rescaling is suspect where it carries a value across the previous one and makes matters worse.
bool rescaling_disagrees(const af_state& af, const af_statistics& stats, float largest_change) {
    const i32 rescaled = stats.fv_normalized_1;
    const i32 measured = stats.fv_1;
    const i32 previous = stats.fv_history_1.at(af.frame_counter, 1);
    // With a previous value of 100, measured 90 and rescaled 120 disagree, as the rescaling turned
    // a fall into a rise. Measured 110 and rescaled 95 agree, as 95 is closer to 100.
    if (std::min(rescaled, measured) < previous && previous < std::max(rescaled, measured))
        return rescaled > measured || std::abs(previous - rescaled) > std::abs(previous - measured);
    // No crossing: this still counts as disagreeing when the previous frame was normalised or the
    // light changed by more than 1 %. The state read here is the previous frame's, since
    // normalize_focus_values sets it after the survey.
    return af.scene.normalization_state != brightness_trend::steady || largest_change > 0.01f;
}

// Rescales each window by its own brightness. Nothing when some went darker and others brighter:
// then something moved, and the light did not change.
std::optional<brightness_survey> rescale_by_brightness(af_state& af) {
    constexpr float noticeable_change = 0.001f;
    constexpr i32 dim_luma_sum = 400;
    brightness_survey survey;
    for (woi_record& woi : af.wois) {
        const i32 luma = woi.stats.luma_sum;
        const i32 previous = woi.stats.luma_history.at(af.frame_counter, 1);
        // Relative to the present brightness, so that 1 + loss leads back to the previous level:
        // from 100 down to 80 is a loss of 0.25, and the focus values are multiplied by 1.25. A
        // sum of 0 in either frame means no correction.
        const float loss =
            luma != 0 && previous != 0 ? to_float(previous - luma) / to_float(luma) : 0;
        survey.largest_change = std::max(survey.largest_change, std::abs(loss));
        rescale(woi.stats, 1 + loss);
        if (rescaling_disagrees(af, woi.stats, survey.largest_change)) ++survey.disagreeing;
        if (loss > noticeable_change) ++survey.darker;
        if (loss < -noticeable_change) ++survey.brighter;
        // Leaving early means that later windows are not rescaled. That does no harm, as the
        // caller then either rescales them all by exposure or reports a steady trend, which leaves
        // the values unused.
        if (std::min(survey.darker, survey.brighter) >= af.grid.woi_count_sixth)
            return std::nullopt;
        if (luma < dim_luma_sum) survey.has_dim_window = true;
    }
    return survey;
}

brightness_trend trend_of(const af_state& af, const brightness_survey& survey) {
    // One darker window decides; the doubt below can only hold back a brighter trend.
    if (survey.darker != 0) return brightness_trend::darker;
    const bool doubtful =
        survey.disagreeing >= af.grid.woi_count_quarter && survey.largest_change <= 0.05f;
    return survey.brighter == 0 || doubtful ? brightness_trend::steady : brightness_trend::brighter;
}

brightness_trend normalization_is_needed(af_state& af) {
    const std::optional<brightness_survey> survey = rescale_by_brightness(af);
    af.scene.normalization_needed = survey.has_value();
    const brightness_trend trend = survey ? trend_of(af, *survey) : brightness_trend::steady;
    if (survey && survey->has_dim_window) return trend;
    // The test for 0 also protects the division below.
    if (exposure_level(af) == 0 || !exposure_changed_by(af, 0.01f)) return trend;

    const i32 change = af.scene.exposure_change;
    // Windows that were rescaled by their own brightness keep that result, and the exposure
    // decides the trend alone. Otherwise one factor serves them all: a change of 20 at a level of
    // 200 gives 0.9.
    if (!survey) {
        const float factor = 1 - to_float(change) / to_float(exposure_level(af));
        for (woi_record& woi : af.wois) rescale(woi.stats, factor);
    }
    return change > 0 ? brightness_trend::brighter : brightness_trend::darker;
}

}  // namespace

void normalize_focus_values(af_state& af) {
    af.scene.normalization_state = normalization_is_needed(af);
    // In a steady scene the measured values stay in place, even though rescaled ones have been
    // worked out.
    if (af.scene.normalization_state == brightness_trend::steady) return;
    for (woi_record& woi : af.wois) {
        woi.stats.fv_1 = woi.stats.fv_normalized_1;
        woi.stats.fv_2 = woi.stats.fv_normalized_2;
    }
}

}  // namespace zeq
