/*
 * Drives a host through a fixed series of scenes and requests, varied by the four bytes of an
 * itinerary. `take_tour` sets the grid size, starts the handle and runs the steps one after
 * another on it, so what the library learns in one step carries over into the next, until the
 * restart near the end. The requests point at the constants below or at locals of the step, which
 * outlive the frames that use them.
 */
#include "tests/fuzz/tour.h"

namespace fuzz {
namespace {

struct grid_size {
    u16 width;
    u16 height;
};

// Small, for speed. The second is the least in which documents are looked for.
constexpr std::array<grid_size, 4> grid_sizes{{{16, 12}, {20, 20}, {11, 9}, {7, 14}}};

constexpr oq_coordinate_rect metering_window{1000, 2000, 5000, 6000};
constexpr oq_coordinate_point touched_point{6000, 3000};
constexpr oq_zeq_focus_window focus_window{500, 500, 3000, 3000};
constexpr oq_zeq_cct_range cct_range{3500, 4800};
constexpr oq_zeq_sensor_frame_params crop{400, 300, 1920, 1080, 0, 0};
constexpr oq_zeq_ae_feature_switches all_features{oq_zeq_tristate_on, oq_zeq_tristate_on,
                                                  oq_zeq_tristate_on, oq_zeq_tristate_on,
                                                  oq_zeq_tristate_on};

// The scene goes in first, since it would overwrite the light. The low three bits of `light` scale
// `lux` from 1/8 to 16 times, and the rest pick 2200 K to 8400 K: 42 is 5 * 8 + 2, which gives
// half the lux at 3200 K.
void show(host& camera, subject kind, const itinerary& route, float lux) {
    camera.cam.world = scene_of(kind);
    camera.cam.world.lux = lux * std::ldexp(1.0f, route.light % 8 - 3);
    camera.cam.world.light.cct = zeq::to_float(2200 + 200 * (route.light / 8));
}

void cold_start(host& camera, u32 exposure_count) {
    sim::requests wanted;
    wanted.ae.exposure_count = exposure_count;
    camera.run(wanted);
}

void preview_until_focused(host& camera, const itinerary& route) {
    show(camera, route.mode % 2 == 0 ? subject::wall : subject::document, route, 2000);
    // Has to follow `show`, which replaces the whole world.
    camera.cam.world.mains_hz = 50;
    sim::requests wanted;
    wanted.ae.flicker_reduction_mode = oq_zeq_flicker_mode_auto;
    camera.run_frames(24, wanted);
}

void moving_backlit_video(host& camera, const itinerary& route) {
    show(camera, subject::backlit, route, 300);
    camera.cam.world.pan = {3000, 0};
    sim::requests wanted;
    wanted.set_frame_use(oq_zeq_frame_use_video);
    wanted.ae.feature_switches = &all_features;
    wanted.pa.sensor_frame_params = &crop;
    camera.run_frames(4, wanted);
    // The same handle goes from the default exposure count to two or three, with crop and switches
    // kept.
    wanted.ae.exposure_count = 2 + route.mode % 2;
    camera.run_frames(3, wanted);
}

void portrait_with_flash(host& camera, const itinerary& route) {
    show(camera, subject::portrait, route, 40);
    sim::requests wanted;
    wanted.ae.feature_switches = &all_features;
    camera.run_frames(4, wanted);
    wanted.set_frame_use(oq_zeq_frame_use_still);
    wanted.ae.feature_switches = nullptr;
    wanted.ae.flash_mode = wanted.af.flash_mode = oq_zeq_flash_mode_on;
    camera.run_frames(6, wanted);
}

// Runs three consecutive modes, so each tour meets a metering window, a touched point and neither.
// The remainders by different divisors mix the settings: mode 13 gives the touched point, no EV
// shift, focus mode 1, manual focus action 2 and white balance mode 13. The counter is wider than
// a byte, so that a start at 255 goes on to 256 and 257.
void manual_modes(host& camera, const itinerary& route) {
    show(camera, subject::colorful, route, 500);
    for (u32 mode = route.mode; mode < route.mode + 3u; ++mode) {
        const oq_zeq_manual_focus_parameters manual{
            300, 250, 4450, oq_zeq_manual_focus_action{zeq::wrap_to<u8>(mode / 6 % 4)}};
        sim::requests wanted;
        wanted.ae.exposure_window = mode % 3 == 0 ? &metering_window : nullptr;
        wanted.ae.exposure_coordinate = mode % 3 == 1 ? &touched_point : nullptr;
        wanted.ae.manual_iso = mode % 4 == 0 ? 400 : 0;
        wanted.ae.manual_exposure_time_us = mode % 5 == 0 ? 200000 : 0;
        // The subtraction is done in float, so remainder 0 gives -1 instead of wrapping around.
        wanted.ae.ev_shift = wanted.gbce.ev_shift = zeq::to_float(mode % 3) - 1;
        wanted.af.focus_mode = oq_zeq_focus_mode{mode % 6};
        wanted.af.focus_metering_mode = oq_zeq_af_metering_mode_window;
        wanted.af.focus_window = &focus_window;
        wanted.af.manual_focus = &manual;
        wanted.awb = {oq_zeq_frame_use_preview, oq_zeq_awb_mode{mode % 15}, &cct_range,
                      &touched_point};
        camera.run_frames(1, wanted);
        // Brackets around the focus results of the frame just run, or around empty ones if it
        // applied none.
        camera.bracket({5, camera.shot.applied.af.value_or(oq_zeq_af_results{}),
                        oq_zeq_bracket_mode{zeq::wrap_to<i32>(mode % 3)}});
    }
}

}  // namespace

// Steps of three match the three modes that a tour runs, so modules 0 to 6 together go through
// modes 0 to 20 without overlap.
itinerary itinerary::for_module(u8 number) {
    constexpr u8 moderate_light = 99;  // 4600 K, and the illuminances as they stand here
    return {number, number, moderate_light, zeq::wrap_to<u8>(3 * number)};
}

// Braces evaluate from left to right, so the bytes are taken in the order in which `followed_by`
// writes them. The two must change together, or the seeds lose their meaning.
itinerary itinerary::read(choices& input) {
    return {input.raw<u8>(), input.raw<u8>(), input.raw<u8>(), input.raw<u8>()};
}

bytes itinerary::followed_by(const bytes& data) const {
    bytes input{module, grid, light, mode};
    input.insert(input.end(), data.begin(), data.end());
    return input;
}

const module_variant& itinerary::variant() const {
    return module_number(module % module_count);
}

// The setup's maximum and the simulated sensor get the same grid, before `start`. Any byte is
// accepted: 6 leaves remainder 2 and picks 11 by 9.
void take_tour(host& camera, const itinerary& route) {
    const grid_size grid = grid_sizes[route.grid % grid_sizes.size()];
    camera.setup.max_grid_width = camera.cam.parts.sensor.grid_width = grid.width;
    camera.setup.max_grid_height = camera.cam.parts.sensor.grid_height = grid.height;
    camera.start();
    cold_start(camera, 1);
    preview_until_focused(camera, route);
    moving_backlit_video(camera, route);
    portrait_with_flash(camera, route);
    manual_modes(camera, route);

    camera.restart();
    cold_start(camera, 3);
    camera.run_frames(2, sim::requests{});
}

}  // namespace fuzz
