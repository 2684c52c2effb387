// Sequences of calls. An input is a script: it runs the closed loop, which alone reaches the deep
// states, and between the frames changes the scene and the requests and damages the statistics.
#include "tests/fuzz/checks.h"
#include "tests/fuzz/damage.h"
#include "tests/fuzz/host.h"
#include "tests/fuzz/target.h"
#include "tests/fuzz/wishes.h"

namespace fuzz {
namespace {

// An input's budget, in cells of statistics. A call costs as much as so many cells.
constexpr zeq::i64 budget_cells = 60000;
// A frame with one exposure of 192 cells costs 150 + 192 = 342, so about 166 of them fit into what
// the first start leaves of the budget.
constexpr zeq::i64 frame_cost = 150;
constexpr zeq::i64 start_cost = 3000;

// What one input has built up so far. The reader is shared with `run`, so every helper continues
// where the last one stopped. A harm is stored as a copy of the reader at the place where its
// decisions begin, not as the decisions themselves.
struct script {
    choices& input;
    host camera;
    wishes wanted{};
    std::vector<choices> harms{};  // each is done anew to every frame
    zeq::i64 budget = budget_cells;
};

void choose_grid(choices& input, sim::sensor_model& sensor) {
    const auto set = [&](u32 width, u32 height) {
        sensor.grid_width = zeq::saturate_to<u16>(width);
        sensor.grid_height = zeq::saturate_to<u16>(height);
    };
    const auto any_up_to = [&](size_t side) {
        // The side is captured by value, because the action is called after `any_up_to` has
        // returned.
        return [&, side] {
            // Read in a statement of its own: the order in which a call's arguments are evaluated
            // is unspecified, and the same input must give the same grid with every compiler.
            const u32 width = 1 + input.below(side);
            set(width, 1 + input.below(side));
        };
    };
    input.one_of([&] { set(16, 12); }, [&] { set(20, 20); }, any_up_to(4), any_up_to(16),
                 any_up_to(32), [&] { set(sensor.grid_height, sensor.grid_width); },
                 [&] { input.flag() ? set(2, 300) : set(300, 2); });
}

// Serves for the first start and for later ones in the middle of a script. The grid is chosen
// first because the limits are derived from it, and the setup is complete before the restart.
// Wishes and harms stay as they are.
void start(script& state) {
    choices& input = state.input;
    sim::sensor_model& sensor = state.camera.cam.parts.sensor;
    sim::library_setup& setup = state.camera.setup;
    choose_grid(input, sensor);
    // Half of the choices leave no spare cells, so that the grid fills the limit exactly.
    const u32 spare_cells = input.among<u32>({0, 0, 1, 20});
    setup.max_grid_width = sensor.grid_width + spare_cells;
    setup.max_grid_height = sensor.grid_height + spare_cells;
    setup.max_exposures = input.among<u32>({3, 1, oq_zeq_max_exposures, oq_zeq_max_exposures + 2});
    state.camera.takes_notes = input.below(4) != 0;
    state.camera.restart();
    state.budget -= start_cost;
}

// The loan is a local that outlives the call, because the lent requests are used during it.
void run_calls(script& state, u32 algorithms) {
    loan lender;
    sim::requests lent = state.wanted.lent_by(lender);
    lent.algorithms = algorithms;
    state.camera.run(lent);
    // A trigger counts for one call only; otherwise every later frame would ask for a new search.
    state.wanted.plain.af.trigger_new_search = 0;
    state.budget -= frame_cost;
}

// Each frame is captured, damaged, handed over and then answered by the library, in this order.
// The frame stays in `camera.shot`, where later brackets and trials of harms find it.
void run_frames(script& state, u32 count, u32 algorithms) {
    host& camera = state.camera;
    // The budget is tested before a frame, not within it, so the last frame may take it below 0.
    for (u32 i = 0; i < count && state.budget > 0; ++i) {
        camera.shot = camera.cam.capture();
        frame_extras extras;
        // The loop copies each reader, so the stored one stays at its start and the next frame
        // meets the same decisions.
        for (choices harm : state.harms) damage(harm, camera.shot, extras);
        camera.hand_over(damaged_view(camera.shot, extras).statistics(), extras.withheld);
        run_calls(state, algorithms);
        for (const sim::exposure_statistics& grids : camera.shot.exposures) {
            state.budget -= std::ssize(grids.rgbs.cells);
        }
    }
}

void add_harm(script& state) {
    constexpr size_t max_harms = 5;
    // The oldest harm makes room for the new one.
    if (state.harms.size() == max_harms) state.harms.erase(state.harms.begin());
    // Must come before the trial, which moves the shared reader past these bytes.
    state.harms.push_back(state.input);
    // A trial moves the input past the decisions that the harm takes.
    sim::frame trial = state.camera.shot;
    frame_extras extras;
    damage(state.input, trial, extras);
}

void change_scene(choices& input, sim::camera& cam) {
    sim::scene& world = cam.world;
    const auto move_subject = [&] {
        const float distance_mm = 20000 / zeq::to_float(1 + input.raw<u8>());
        // From 20 m for a byte of 0 down to 78.125 mm for 255. The 1 that is added keeps the
        // divisor above 0.
        world.background.distance_mm = distance_mm;
        for (sim::patch& each : world.patches) each.material.distance_mm = distance_mm;
    };
    const auto add_face = [&] {
        const i32 left = 24 * input.raw<u8>();
        const i32 top = 24 * input.raw<u8>();
        const i32 side = 24 * input.raw<u8>();
        sim::add_face(world, {left, top, left + side, top + side});
    };
    // Illuminance goes from 2^-2 to 2^19 in powers of two, and the color temperature from 1500 to
    // 14250 in steps of 50. Moving the subject is listed twice to make it more frequent.
    input.one_of(
        [&] { world = scene_of(subject{zeq::wrap_to<u8>(input.below(u8(subject::count)))}); },
        [&] { world.lux = std::ldexp(1.0f, zeq::wrap_to<i32>(input.below(22)) - 2); },
        [&] { world.light.cct = zeq::to_float(1500 + 50 * input.raw<u8>()); },
        [&] {
            world.mains_hz = input.among({0.0f, 50.0f, 60.0f});
        },
        [&] {
            world.pan = {64 * input.raw<zeq::i8>(), 64 * input.raw<zeq::i8>()};
        },
        [&] { world.background.detail = zeq::from_fixed<6>(input.raw<u8>()); }, move_subject,
        move_subject, add_face, [&] { cam.orientation = oq_zeq_orientation{input.below(5)}; });
}

void change_camera(choices& input, sim::camera& cam) {
    // Far from the end of the clock, where the simulated motion would overflow.
    constexpr u64 latest_us = u64{1} << 40;
    // The limits in the setup are left alone, so until the next start the grid may be larger than
    // they allow: after a start with 16 x 12 and no spare cells, 20 x 20 exceeds both.
    input.one_of([&] { choose_grid(input, cam.parts.sensor); },
                 [&] { cam.delay_frames = 1 + input.below(3); },
                 [&] { cam.lens_delay_frames = 1 + input.below(3); },
                 [&] { cam.lens.position = 4 * input.raw<u8>(); },
                 [&] { cam.parts.lens.depth_of_focus = zeq::to_float(1 + input.raw<u8>()); },
                 [&] { cam.parts.sensor.noise = zeq::to_float(input.below(32)); },
                 [&] { cam.parts.sensor.frame_period_us = u32{1} << input.below(24); },
                 [&] {
                     // The new time may also lie before the old one. The remainder keeps it below
                     // 2^40 microseconds, about 12.7 days.
                     input.vary(cam.last_timestamp_us);
                     cam.last_timestamp_us %= latest_us;
                 });
}

void call_out_of_turn(script& state) {
    choices& input = state.input;
    const auto bracket = [&] {
        // Before any focus results have been applied, the bracket is asked for with empty ones.
        oq_zeq_af_bracket_input request{zeq::wrap_to<u8>(input.below(14)),
                                        state.camera.shot.applied.af.value_or(oq_zeq_af_results{}),
                                        oq_zeq_bracket_mode{zeq::wrap_to<i32>(input.below(4))}};
        if (input.flag()) input.vary(request.af_results.next_lens_position);
        state.camera.bracket(request);
    };
    const auto tables_without_input = [&] {
        // The library may refuse the missing input, but if it reports success, its tables must
        // pass the same checks as ever.
        oq_zeq_gbce_results* results = nullptr;
        if (oq_zeq_gbce_run(state.camera.handle, nullptr, &results) == oq_status_ok)
            check(*results);
    };
    input.one_of([&] { run_calls(state, input.raw<u8>()); },
                 [&] { run_frames(state, 1 + input.below(4), input.raw<u8>()); },
                 // Focus alone is cheap, and needs the most frames.
                 [&] { run_frames(state, 60, sim::run_af); }, bracket, tables_without_input,
                 [&] { start(state); });
}

// The sixteen actions divide the values of a byte evenly, so repeating one sets its share: frames
// get 3 of 16. Each step reads at least that byte, so a script ends even if it never runs a frame.
void take_step(script& state) {
    choices& input = state.input;
    const auto frames = [&] {
        run_frames(state, input.among<u32>({1, 1, 2, 3, 5, 9, 16, 36}), sim::run_all);
    };
    const auto scene = [&] { change_scene(input, state.camera.cam); };
    const auto request = [&] { change_plausibly(input, state.wanted); };
    const auto free_request = [&] { change_freely(input, state.wanted); };
    const auto harm = [&] { add_harm(state); };
    input.one_of(
        frames, frames, frames, scene, scene, request, request, request, free_request, free_request,
        harm, harm, harm, [&] { change_camera(input, state.camera.cam); },
        [&] { call_out_of_turn(state); },
        [&] { input.one_of([&] { state.harms.clear(); }, [&] { state.wanted = {}; }); });
}

}  // namespace

std::vector<bytes> seeds() {
    return arbitrary_inputs(48, 600);
}

// The module is read first, then the choices of the first start, then steps until the bytes or the
// budget run out.
void run(choices input) {
    script state{input, host(module_number(input.below(module_count)))};
    state.camera.cam.world = scene_of(subject::colorful);
    start(state);
    while (!input.exhausted() && state.budget > 0) take_step(state);

    // Whatever came before, sound frames and a restart must still work.
    state.camera.run_frames(2, sim::requests{});
    // Frames run on both sides of the restart, so that the session left by the script must work as
    // well as a new one. Both use default requests and none of the script's harms.
    state.camera.restart();
    state.camera.run_frames(1, sim::requests{});
}

}  // namespace fuzz
