// After a search: has the lens come to rest, and does it see what the search led it to expect?
#include "af/descriptors/descriptors.h"
#include "af/search/search.h"

namespace zeq {
namespace {

// Shares by which a window may differ from what is expected of it.
struct change_tolerance {
    // Drop is a share of the expected value, rise one of the measured value. With 100 expected,
    // 0.24 is exceeded below 76 and 0.18 above about 122.
    float drop;
    float rise;
    float noise;
    float windows;  // the share of windows that may exceed the others
};

constexpr float tolerated_drop = 0.24f;
constexpr float tolerated_rise = 0.18f;
constexpr float tolerated_windows = 0.35f;

// Both ends are excluded, so two equal ends contain nothing and a gap found through this test is
// never zero.
bool lies_between(i32 value, i32 a, i32 b) {
    return std::min(a, b) < value && value < std::max(a, b);
}

i32 expected_focus_value(const af_state& af, const woi_record& woi, i32 position,
                         const position_bracket& bracket) {
    const woi_peak_fit& fit = woi.fit;
    // Between two frames on either side of a peak a straight line would cut off its top, so the
    // fitted parabola is used there.
    if (fit.peak_fit_valid &&
        lies_between(woi.peaks.peak_position, lens_position_at(af, bracket.age_a),
                     lens_position_at(af, bracket.age_b))) {
        return trunc_to<i32>((fit.peak_fit_a * position + fit.peak_fit_b) * position +
                             fit.peak_fit_c);
    }
    const i32 fv_a = woi.stats.fv_history_1.at(af.frame_counter, bracket.age_a);
    const i32 fv_b = woi.stats.fv_history_1.at(af.frame_counter, bracket.age_b);
    // Values of 1000 and 1400 with a share of 0.25 give 1100; a share of 0 gives the first frame's
    // value.
    return trunc_to<i32>(to_float(fv_a) + to_float(fv_b - fv_a) * bracket.share);
}

// A window votes once, whichever of the three limits it breaks. With 25 windows and a tolerance of
// 0.35, nine votes mean a change.
bool scene_has_changed(const af_state& af, i32 position, const position_bracket& bracket,
                       const change_tolerance& tolerance) {
    const auto votes = std::ranges::count_if(af.wois, [&](const woi_record& woi) {
        const i32 expected = expected_focus_value(af, woi, position, bracket);
        const float shortfall = to_float(i64{expected} - woi.stats.fv_1);
        const i32 luma = woi.stats.luma_sum;
        const float noise = noise_factor_at_angle(to_float(noise_angle(to_float(luma))));
        const float brighter_luma = to_float(std::max(luma, woi.change.previous_luma_sum));
        return shortfall > tolerance.drop * to_float(expected) ||
               shortfall < -tolerance.rise * to_float(woi.stats.fv_1) ||
               to_float(woi.change.luma_change) > brighter_luma * tolerance.noise * noise;
    });
    return to_float(votes) > tolerance.windows * to_float(af.grid.woi_count);
}

// For when no earlier frame is there to compare with.
bool scene_is_in_motion(const af_state& af) {
    return motion_level(af) > strong_motion_level ||
           exposure_changed_by(af, max_exposure_time_diff_multiplier_low);
}

// Only frames of the search will do, and each frame since lies one further back.
std::optional<position_bracket> find_search_frames(af_state& af, i32 position) {
    i8& frames = af.monitoring.frames_since_convergence;
    // Advances the count, so it may run only once per frame. The count starts at 0 with the
    // search; past 127 the i8 wraps, but read as u8 it goes on to 128.
    frames = wrapping_add<i8>(frames, 1);
    return find_closest_lens_position_index(af, position, wrap_to<u8>(frames));
}

// An older frame is a poorer witness.
float age_allowance(u32 age) {
    // The natural logarithm leaves ages up to 2 at 1; age 3 gives about 1.1 and age 8 about 2.1.
    return age > 1 ? std::max(1.0f, to_float(std::log(age))) : 1;
}

// So is a pair that lies far apart, or that was exposed differently.
change_tolerance tolerance_outside_video(const af_state& af, const position_bracket& bracket,
                                         float allowance) {
    constexpr u32 oldest_exposure = 4;
    const float gap = to_float(
        std::abs(lens_position_at(af, bracket.age_a) - lens_position_at(af, bracket.age_b)));
    const float step = to_float(af.search.reference_step);
    // With a step of 20, a gap of 50 and a share of 0.5 give 1.25 * 1.25, which is held at 1.5.
    const float for_gap = std::min(
        1.5f, std::max(1.0f, bracket.share * gap / step) * std::max(1.0f, gap / (2 * step)));
    const i64 exposure = exposure_level(af);
    const i64 then = exposure_level(af, std::min({bracket.age_a, bracket.age_b, oldest_exposure}));
    // Added rather than multiplied: a level of 1000 that was 900 lifts a drop limit of 0.24 to
    // 0.34. A level of zero adds nothing and is not divided by.
    const float for_exposure =
        exposure > 0 ? to_float(std::abs(exposure - then)) / to_float(exposure) : 0;
    return {.drop = tolerated_drop * allowance * for_gap + for_exposure,
            .rise = tolerated_rise * allowance * for_gap + for_exposure,
            .noise = 0.15f,
            .windows = is_auto_continued(af) ? 0.5f : tolerated_windows};
}

}  // namespace

std::optional<position_bracket> find_closest_lens_position_index(const af_state& af, i32 position,
                                                                 u32 first_age) {
    const auto then = [&](u32 age) { return lens_position_at(af, age); };
    const auto distance = [&](u32 age) { return std::abs(position - then(age)); };
    for (u32 age = first_age + 1; age < woi_history_depth; ++age) {
        const u32 closest = age - 1;
        // Leading frames at the very position, and frames between which the lens stood still, give
        // no direction and are passed over.
        if (distance(closest) == 0 || then(age) == then(closest)) continue;
        if (distance(age) == 0) return position_bracket{age, age, 0};
        if (distance(age) < distance(closest)) continue;

        // The partner is the next older frame or, failing that, the next newer one. For position
        // 100, closest 90 and older 130 the share is 10 / 40 = 0.25. The std::max keeps age 0 from
        // wrapping.
        for (const u32 other : {age, std::max(closest, 1u) - 1}) {
            if (!lies_between(position, then(closest), then(other))) continue;
            const i32 gap = std::abs(then(other) - then(closest));
            return position_bracket{closest, other, to_float(distance(closest)) / to_float(gap)};
        }
        return position_bracket{closest, closest, 0};
    }
    return std::nullopt;
}

bool lens_move_finished(const af_state& af) {
    const auto drifting = std::ranges::count_if(af.wois, [](const woi_record& woi) {
        const i32 rise = woi.change.fv_rise_1;
        const i32 fall_before = woi.change.previous_fv_fall_1;
        // Positive when both falls have the same sign, so the value is still moving the way it
        // did; i64 keeps the product from overflowing.
        const bool keeps_its_way = i64{woi.change.fv_fall_1} * fall_before > 0;
        const bool recovers_slowly =
            rise > 0 && rise < fall_before / 2 && fall_before > woi.stats.fv_1 / 48;
        return keeps_its_way || recovers_slowly;
    });
    return drifting <= af.grid.woi_count_third;
}

bool scene_changed_during_approach(af_state& af, i32 position) {
    // Without a step no frames are looked up, and the count in find_search_frames stands still.
    const std::optional<position_bracket> bracket =
        last_step_size(af, position) != 0 ? find_search_frames(af, position) : std::nullopt;
    if (!bracket || af.approach.adjustment_step >= af.search.reference_step)
        return scene_is_in_motion(af);
    const float allowance = age_allowance(std::min(bracket->age_a, bracket->age_b));
    return scene_has_changed(af, position, *bracket,
                             {.drop = tolerated_drop * allowance,
                              .rise = 0.15f * allowance,
                              .noise = 0.1f,
                              .windows = tolerated_windows});
}

bool scene_changed_after_search(af_state& af, i32 position) {
    const std::optional<position_bracket> bracket = find_search_frames(af, position);
    if (!bracket) return scene_is_in_motion(af);
    // The older frame sets the allowance here, while the approach goes by the younger, so the
    // limits widen sooner.
    const float allowance = age_allowance(std::max(bracket->age_a, bracket->age_b));
    const change_tolerance in_video{.drop = tolerated_drop * allowance,
                                    .rise = tolerated_rise * allowance,
                                    .noise = 0.12f,
                                    .windows = tolerated_windows};
    return scene_has_changed(
        af, position, *bracket,
        is_video(af) ? in_video : tolerance_outside_video(af, *bracket, allowance));
}

}  // namespace zeq
