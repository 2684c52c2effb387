/*
 * Turns fuzz choices into changes of a `wishes` record, and that record into requests for a call.
 * `change_plausibly` draws values from chosen ranges, while `change_freely` varies single fields
 * without such ranges. Both change the record in place, so repeated calls add up. The optional
 * records hold the values themselves; `lent_by` then copies them through a loan and points the
 * requests at the copies.
 */
#include "tests/fuzz/wishes.h"

#include "sim/scene.h"
#include "tests/fuzz/damage.h"

namespace fuzz {
namespace {

// Covers zero up to and including `last`, hence the added one: a `last` of 3 draws from four
// values. The enumerators are taken to be contiguous from zero.
template <class Enumeration>
void choose(choices& input, Enumeration& value, Enumeration last) {
    value = static_cast<Enumeration>(input.below(static_cast<size_t>(last) + 1));
}

// Maps a byte onto the whole extent, both ends included: 0 stays 0, 51 is a fifth and 255 is the
// extent itself. Multiplying first keeps the upper end exact.
i32 coordinate(choices& input) {
    return input.raw<u8>() * oq_coordinate_extent / 255;
}

// Switches a record on with these values, or now and then off.
template <class Record>
void offer(choices& input, std::optional<Record>& record, const Record& values) {
    // One value in four clears the record. The caller has drawn `values` before this runs, so
    // their bytes are used up even then.
    record = input.below(4) == 0 ? std::nullopt : std::optional(values);
}

void change_exposure(choices& input, wishes& wanted) {
    oq_zeq_ae_input& ae = wanted.plain.ae;
    // Reaches 255 steps at most, so an ISO value ends at 2040 and never wraps.
    const auto number = [&](i32 step) { return input.raw<u8>() * step; };
    const auto iso = [&] { return zeq::wrap_to<zeq::i16>(number(8)); };
    const auto on_or_off = [&] { return input.flag() ? oq_zeq_tristate_off : oq_zeq_tristate_on; };
    input.one_of(
        [&] {
            ae.exposure_count = input.among<u32>({1, 2, 3, 5, oq_zeq_max_exposures});
        },
        [&] { choose(input, ae.flash_mode, oq_zeq_flash_mode_off); },
        [&] { choose(input, ae.metering_mode, oq_zeq_ae_metering_mode_center); },
        [&] { choose(input, ae.priority_mode, oq_zeq_ae_priority_mode_shadow); },
        [&] { choose(input, ae.flicker_reduction_mode, oq_zeq_flicker_mode_auto); },
        [&] {
            // One value for both, so that exposure and tone curve get the same shift. With five
            // fractional bits, -48 stands for -1.5.
            ae.ev_shift = wanted.plain.gbce.ev_shift = zeq::from_fixed<5>(input.raw<zeq::i8>());
        },
        [&] {
            // A step of 0 gives no manual time whatever the byte; the others reach 25.5 ms and
            // 2.55 s.
            ae.manual_exposure_time_us = number(input.among({0, 100, 10000}));
        },
        [&] { ae.manual_analog_gain = zeq::from_fixed<3>(input.raw<zeq::i8>()); },
        [&] { ae.manual_iso = iso(); },
        [&] { offer(input, wanted.descriptor, sim::sensor_descriptor); },
        [&] {
            offer(input, wanted.exposure_point, {coordinate(input), coordinate(input)});
        },
        [&] {
            // The first two edges are at most 4080 and the last two at least 4096, so the window
            // is never empty or inverted.
            offer(input, wanted.exposure_window,
                  {number(16), number(16), 4096 + number(16), 4096 + number(16)});
        },
        [&] {
            offer(input, wanted.features,
                  {on_or_off(), on_or_off(), on_or_off(), on_or_off(), on_or_off()});
        },
        [&] {
            // Minimum and maximum are drawn apart and may cross: bytes 200 and 1 give exposure
            // times of 2000 and 1000 us.
            offer(input, wanted.limits,
                  {number(10), number(1000), number(200), number(1000), iso(), iso()});
        });
}

void change_focus(choices& input, wishes& wanted) {
    oq_zeq_af_input& af = wanted.plain.af;
    input.one_of(
        [&] { choose(input, af.focus_mode, oq_zeq_focus_mode_auto_continued); },
        [&] { choose(input, af.focus_range, oq_zeq_focus_range_macro); },
        [&] { choose(input, af.flash_mode, oq_zeq_flash_mode_off); },
        [&] { af.trigger_new_search = 1; },
        [&] {
            af.focus_metering_mode = oq_zeq_af_metering_mode_window;
            offer(input, wanted.focus_window,
                  {coordinate(input), coordinate(input), coordinate(input), coordinate(input)});
        },
        [&] {
            af.focus_mode = oq_zeq_focus_mode_manual;
            // Assigned outright, not offered, because the next line dereferences the record to
            // choose its action.
            wanted.manual_focus = {
                coordinate(input), 4 * input.raw<u8>(), 4390 + input.raw<u8>(), {}};
            choose(input, wanted.manual_focus->action, oq_zeq_manual_focus_action_focal_distance);
        });
}

void change_color(choices& input, wishes& wanted) {
    sim::requests& plain = wanted.plain;
    // Runs from 1500 K to 14250 K. The two ends of a range are drawn apart, so the first may be
    // the higher.
    const auto kelvin = [&] { return 1500u + 50u * input.raw<u8>(); };
    const auto pixels = [&] { return zeq::wrap_to<u16>(8 * input.raw<u8>()); };
    input.one_of([&] { choose(input, plain.awb.mode, oq_zeq_awb_mode_preset_11); },
                 [&] {
                     // The mode is set even when `offer` clears the range, so manual mode also
                     // occurs without one.
                     plain.awb.mode = oq_zeq_awb_mode_manual_cct_range;
                     offer(input, wanted.cct_range, {kelvin(), kelvin()});
                 },
                 [&] {
                     plain.awb.mode = oq_zeq_awb_mode_manual_white_point;
                     offer(input, wanted.white_point, {coordinate(input), coordinate(input)});
                 },
                 [&] {
                     offer(input, wanted.crop, {pixels(), pixels(), pixels(), pixels(), 0, 0});
                 },
                 [&] {
                     offer(input, wanted.gain_multipliers, {1, 1.1f, 0.9f, 1});
                 },
                 [&] { choose(input, plain.gbce.gbce_level, oq_zeq_gbce_level_contrast); },
                 [&] { plain.dsd.enabled_scenes = input.raw<u16>(); });
}

// The record, made from `sound` when it is absent.
template <class Record>
Record& present(std::optional<Record>& record, const Record& sound) {
    // An existing record keeps its earlier changes, and `sound` is used only to fill an empty one.
    // Both branches are lvalues, so the result refers to the record inside the optional, and
    // writes through it last.
    return record ? *record : record.emplace(sound);
}

// Where `change_exposure` builds whole records from bounded values, this one picks a group and
// varies a field within it, leaving the others as they were.
void vary_exposure(choices& input, wishes& wanted) {
    oq_zeq_ae_input& ae = wanted.plain.ae;
    input.one_of(
        [&] {
            input.vary_one(ae.exposure_count, ae.frame_use, ae.flash_mode, ae.operation_mode,
                           ae.metering_mode, ae.priority_mode, ae.flicker_reduction_mode);
        },
        [&] {
            input.vary_one(ae.ev_shift, ae.manual_exposure_time_us, ae.manual_analog_gain,
                           ae.manual_iso);
        },
        [&] {
            // Starting from the simulator's descriptor leaves the other timings consistent when
            // one of them changes.
            auto& timing = present(wanted.descriptor, sim::sensor_descriptor);
            input.vary_one(timing.pixel_clock, timing.line_length, timing.frame_length,
                           timing.frame_length_offset, timing.fine_integration_min,
                           timing.fine_integration_margin, timing.coarse_integration_min,
                           timing.coarse_integration_margin);
        },
        [&] {
            auto& limits = present(wanted.limits, {});
            input.vary_one(limits.min_exposure_time_us, limits.max_exposure_time_us,
                           limits.min_frame_time_us, limits.max_frame_time_us, limits.min_iso,
                           limits.max_iso);
        },
        [&] {
            auto& window = present(wanted.exposure_window, sim::whole_image);
            input.vary_one(window.left, window.top, window.right, window.bottom);
        },
        [&] {
            auto& point = present(wanted.exposure_point, {});
            input.vary_one(point.x, point.y);
        },
        [&] {
            auto& features = present(wanted.features, {});
            input.vary_one(features.motion_blur_limit, features.backlight_compensation,
                           features.face_priority, features.red_eye_preflash,
                           features.fill_in_flash);
        });
}

void vary_focus(choices& input, wishes& wanted) {
    oq_zeq_af_input& af = wanted.plain.af;
    input.one_of(
        [&] {
            input.vary_one(af.frame_use, af.focus_mode, af.focus_range, af.focus_metering_mode,
                           af.flash_mode, af.trigger_new_search);
        },
        [&] {
            af.focus_metering_mode = oq_zeq_af_metering_mode_window;
            auto& window = present(wanted.focus_window, {2000, 2000, 4000, 4000});
            input.vary_one(window.left, window.top, window.width, window.height);
        },
        [&] {
            af.focus_mode = oq_zeq_focus_mode_manual;
            auto& manual = present(wanted.manual_focus, {});
            // The action is drawn each time, before another field is varied. The bound is the
            // number 4 here, not the named action at which `change_focus` stops.
            choose(input, manual.action, oq_zeq_manual_focus_action{4});
            input.vary_one(manual.focus_distance_mm, manual.lens_position, manual.focal_distance);
        },
        [&] { damage(input, present(wanted.focus, {})); });
}

void vary_color(choices& input, wishes& wanted) {
    sim::requests& plain = wanted.plain;
    input.one_of(
        [&] {
            input.vary_one(plain.awb.frame_use, plain.awb.mode, plain.pa.lsc_frame_id,
                           plain.gbce.gbce_level, plain.gbce.frame_use, plain.gbce.ev_shift);
        },
        [&] {
            plain.awb.mode = oq_zeq_awb_mode_manual_cct_range;
            auto& range = present(wanted.cct_range, {3000, 6000});
            input.vary_one(range.min_cct, range.max_cct);
        },
        [&] {
            plain.awb.mode = oq_zeq_awb_mode_manual_white_point;
            auto& point = present(wanted.white_point, {});
            input.vary_one(point.x, point.y);
        },
        [&] {
            // Starts from a crop that covers the full sensor array.
            auto& crop = present(wanted.crop, {0, 0, sim::array_width, sim::array_height, 0, 0});
            input.vary_one(crop.crop_left, crop.crop_top, crop.crop_width, crop.crop_height,
                           crop.aux_1);
        },
        [&] {
            input.vary_some(present(wanted.gain_multipliers, {1, 1, 1, 1}));
        },
        [&] {
            damage(input, present(wanted.white_balance, {0.6f, 0.6f, 0.6f, 0.6f, 5000, 0}));
        },
        [&] {
            // Needed only for its first exposure, whose parameters are copied if the record is
            // empty; the damage falls on the record, not on `sound`.
            const sim::ae_settings sound = sim::fixed_exposure(10000);
            damage(input, present(wanted.exposure, sound.exposures.front().parameters));
        });
}

}  // namespace

// Starts from a copy of `plain` and leaves the wishes unchanged. The pointers stay valid as long
// as `lender` lives. The order of the calls matters, because the loan uses up one bit of its mask
// per call, even for an absent record: bit 0 withholds the descriptor, bit 4 the limits and bit 5
// the focus window. Moving a line changes what a stored mask means.
sim::requests wishes::lent_by(loan& lender) const {
    sim::requests lent = plain;
    lent.ae.sensor_descriptor = lender.lend(descriptor);
    lent.ae.exposure_window = lender.lend(exposure_window);
    lent.ae.exposure_coordinate = lender.lend(exposure_point);
    lent.ae.feature_switches = lender.lend(features);
    lent.ae.manual_limits = lender.lend(limits);
    lent.af.focus_window = lender.lend(focus_window);
    lent.af.manual_focus = lender.lend(manual_focus);
    lent.awb.manual_cct_range = lender.lend(cct_range);
    lent.awb.manual_white_coordinate = lender.lend(white_point);
    lent.pa.sensor_frame_params = lender.lend(crop);
    lent.pa.awb_results = lender.lend(white_balance);
    lent.pa.exposure = lender.lend(exposure);
    if (gain_multipliers) lent.pa.color_gain_multipliers = lender.lend(gain_multipliers)->data();
    lent.dsd.af_results = lender.lend(focus);
    return lent;
}

// Exposure is listed twice and so takes two of the six places.
void change_plausibly(choices& input, wishes& wanted) {
    const auto exposure = [&] { change_exposure(input, wanted); };
    input.one_of(
        exposure, exposure, [&] { change_focus(input, wanted); },
        [&] { change_color(input, wanted); },
        [&] { wanted.plain.set_frame_use(oq_zeq_frame_use{input.below(4)}); },
        [&] {
            // Sets the still use together with the flash mode, so that the two meet in one
            // request. The bound leaves out the modes above `on`.
            wanted.plain.set_frame_use(oq_zeq_frame_use_still);
            choose(input, wanted.plain.ae.flash_mode, oq_zeq_flash_mode_on);
        });
}

// Makes one variation per call, in exposure, focus or colour.
void change_freely(choices& input, wishes& wanted) {
    input.one_of([&] { vary_exposure(input, wanted); }, [&] { vary_focus(input, wanted); },
                 [&] { vary_color(input, wanted); });
}

}  // namespace fuzz
