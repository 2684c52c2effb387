// The whole library under strain: lack of memory, threads, and a long run.
#include <gtest/gtest.h>
#include <oq_log.h>

#include <algorithm>
#include <barrier>
#include <cstdlib>
#include <thread>

#include "sim/math.h"
#include "sim/sim.h"
#include "tests/library/modules.h"
#include "tests/support/allocations.h"
#include "tests/support/notes.h"

namespace zeq {
namespace {

// Kept at namespace scope because busy_requests hands out its address: a local object would be
// gone by the time the switches are read.
constexpr oq_zeq_ae_feature_switches all_features{oq_zeq_tristate_on, oq_zeq_tristate_on,
                                                  oq_zeq_tristate_on, oq_zeq_tristate_on,
                                                  oq_zeq_tristate_on};

using test::full_module;

sim::requests busy_requests() {
    sim::requests wanted;
    wanted.ae.feature_switches = &all_features;
    wanted.ae.flicker_reduction_mode = oq_zeq_flicker_mode_auto;
    return wanted;
}

sim::scene busy_scene() {
    sim::scene world = sim::backlit_scene();
    world.lux = 300;
    world.mains_hz = 50;
    sim::add_face(world, {3300, 2200, 4900, 4200});
    return world;
}

// Frames of a closed loop, each with the results that were applied to it.
std::vector<sim::frame> recorded_frames(size_t count) {
    sim::rig rig(sim::run_all, full_module());
    rig.wanted = busy_requests();
    rig.cam.world = busy_scene();
    std::vector<sim::frame> frames;
    while (frames.size() < count) {
        rig.step();
        frames.push_back(rig.shot);
    }
    return frames;
}

// Collects the floating-point outputs in one list, so that a NaN or an infinity in any of them
// gives false. The ae, awb and pa pointers are followed without a check, so the caller has to know
// first that the run succeeded.
bool is_finite(const sim::results& results) {
    std::vector<float> values;
    for (const oq_zeq_ae_exposure_result& planned :
         std::span(results.ae->exposures, results.ae->exposure_count)) {
        const oq_zeq_exposure_parameters& exposure = *planned.exposure;
        values.insert(values.end(), {planned.distance_from_convergence, exposure.analog_gain,
                                     exposure.digital_gain, exposure.aperture_fn});
    }
    const oq_zeq_awb_results& awb = *results.awb;
    const oq_zeq_pa_results& pa = *results.pa;
    values.insert(values.end(), {awb.accurate_r_per_g, awb.accurate_b_per_g, awb.final_r_per_g,
                                 awb.final_b_per_g, awb.distance_from_convergence,
                                 pa.color_gains->gr, pa.color_gains->r, pa.color_gains->b,
                                 pa.color_gains->gb, pa.saturation_factor, pa.brightness_ratio});
    values.insert(values.end(), pa.color_matrix, pa.color_matrix + 9);
    return std::ranges::all_of(values, [](float value) { return std::isfinite(value); });
}

// The leak checker of the address sanitizer watches over this.
TEST(Library, SurvivesTheFailureOfEachAllocation) {
    const std::vector<sim::frame> frames = recorded_frames(3);
    const sim::module_image image = sim::encode(full_module());
    const sim::bytes learnt = sim::library(full_module()).export_data();
    const oq_data_blob tuning_blob = sim::blob_of(image.tuning);
    const oq_data_blob nvm_blob = sim::blob_of(image.nvm);
    const oq_data_blob learnt_blob = sim::blob_of(learnt);
    const test::notes notes;
    oq_log_set_sink([](void*, int, const char*) {}, nullptr);

    size_t successes = 0;
    // Round n lets n allocations of oq_zeq_init succeed and fails the next one; the loop ends
    // after the round in which nothing failed. If init made 3 allocations, rounds 0, 1 and 2 would
    // fail and round 3 would pass. The increment still runs after that round, so successes ends as
    // 4 and the property is recorded as 4 - 1 = 3.
    for (bool failed = true; failed; ++successes) {
        SCOPED_TRACE(successes);
        test::fail_allocation_after(successes);
        oq_zeq_handle* const handle = oq_zeq_init(&tuning_blob, &nvm_blob, &learnt_blob, 40, 30, 1,
                                                  image.cmc.get(), notes.handle);
        failed = test::end_allocation_failure();
        // Only the loss of the very first allocation may cost the caller the handle. After a later
        // loss init still has to return one, and the statuses accepted below are what it may then
        // report.
        EXPECT_EQ(handle == nullptr, successes == 0);

        for (const sim::frame& shot : frames) {
            const oq_status status = sim::process(handle, shot, busy_requests()).status;
            EXPECT_TRUE(status == oq_status_ok || (failed && (status == oq_status_missing_data ||
                                                              status == oq_status_bad_argument)));
        }
        oq_data_blob exported{};
        EXPECT_TRUE(oq_zeq_get_zeqd_data(handle, &exported) == oq_status_ok || failed);
        oq_zeq_deinit(handle);
    }
    oq_log_set_sink(nullptr, nullptr);
    RecordProperty("allocations", int(successes - 1));
}

TEST(Library, SixAlgorithmsRunOnSixThreadsAgainstOneFrame) {
    const std::vector<sim::frame> frames = recorded_frames(40);
    sim::library lib(full_module());
    constexpr std::array algorithms{sim::run_ae, sim::run_af,   sim::run_awb,
                                    sim::run_pa, sim::run_gbce, sim::run_dsd};
    // One place more than there are algorithms, for the main thread: 6 + 1 = 7 arrivals open the
    // barrier.
    std::barrier in_step(algorithms.size() + 1);

    // Declared after frames, lib and in_step, so that the joining destructors run before those
    // objects go.
    std::vector<std::jthread> threads;
    for (const sim::algorithm algorithm : algorithms) {
        threads.emplace_back([&, algorithm] {
            sim::requests wanted = busy_requests();
            wanted.algorithms = algorithm;
            for (const sim::frame& shot : frames) {
                // Two waits enclose each frame. The first holds the algorithms back until the main
                // thread has set the statistics, the second holds the main thread back until all
                // six have finished with them. EXPECT stands between them because a failing ASSERT
                // would leave the lambda, and the next wait would never fill.
                in_step.arrive_and_wait();
                EXPECT_EQ(sim::run_algorithms(lib.handle(), shot, wanted).status, oq_status_ok);
                in_step.arrive_and_wait();
            }
        });
    }
    for (const sim::frame& shot : frames) {
        lib.set_statistics(shot);
        in_step.arrive_and_wait();
        in_step.arrive_and_wait();
    }
}

TEST(Library, TwoHandlesSideBySideDecideAsEachDoesAlone) {
    const auto notes_after_a_run = [](float lux) {
        sim::rig rig(sim::run_all, full_module());
        rig.wanted = busy_requests();
        rig.cam.world = busy_scene();
        rig.cam.world.lux = lux;
        rig.run(25);
        // The span only views the notes through the rig's library, and the rig ends with this
        // call, so the bytes are copied out.
        const std::span<const u8> notes = bytes_at(rig.lib.notes().data, rig.lib.notes().size);
        return sim::bytes(notes.begin(), notes.end());
    };
    sim::bytes dim;
    // The dim and the bright run may overlap here. Both are then repeated one after the other and
    // must match byte for byte, so state shared between handles could show as a difference. dim is
    // read only after the join.
    std::thread other([&] { dim = notes_after_a_run(50); });
    const sim::bytes bright = notes_after_a_run(9000);
    other.join();
    EXPECT_TRUE(dim == notes_after_a_run(50));
    EXPECT_TRUE(bright == notes_after_a_run(9000));
}

// Scene, light and requests of one stretch of the long run.
void choose_episode(sim::rig& rig, u32 episode) {
    u32 draws = 0;
    // Each call takes the next number of the episode's series, so a draw added or removed shifts
    // those after it. A conditional draw does the same: draw(21) below is taken only if draw(12)
    // is not 0.
    const auto draw = [&](u32 choices) { return sim::random_bits(episode, draws++) % choices; };
    sim::scene& world = rig.cam.world;
    world = draw(3) == 0 ? busy_scene() : sim::colorful_scene(episode);
    world.lux = draw(12) == 0 ? 0 : std::ldexp(1.0f, int(draw(21)));
    world.light.cct = to_float(1800 + draw(10000));
    world.mains_hz = std::array{0.0f, 50.0f, 60.0f}[draw(3)];
    world.pan.x = draw(4) == 0 ? 6000 : 0;
    const float distance_mm = to_float(80 + draw(40) * draw(40));
    for (sim::patch& patch : world.patches) patch.material.distance_mm = distance_mm;

    rig.cam.delay_frames = 1 + draw(3);
    rig.cam.orientation = oq_zeq_orientation{draw(5)};
    rig.wanted.set_frame_use(oq_zeq_frame_use{draw(4)});
    rig.wanted.ae.exposure_count = 1 + draw(3);
    rig.wanted.ae.flash_mode = rig.wanted.af.flash_mode = oq_zeq_flash_mode{draw(3)};
    // A 0 from either draw gives mode 0, so more than half of the episodes can be expected to have
    // it; the others take 1 to 14.
    rig.wanted.awb.mode = oq_zeq_awb_mode{draw(2) * draw(15)};
}

// ZEQ_SOAK_FRAMES sets the length.
TEST(Library, LongRunNeitherAllocatesNorLosesItsNumbers) {
    const char* const setting = std::getenv("ZEQ_SOAK_FRAMES");
    const u32 frames = setting != nullptr ? u32(std::stoul(setting)) : 600;
    constexpr u32 episode_frames = 30;
    sim::rig rig(sim::run_all, full_module());
    rig.wanted = busy_requests();

    // The default of 600 frames makes 20 episodes of 30, with a restart at frames 0, 240 and 480.
    for (u32 frame = 0; frame < frames; ++frame) {
        if (frame % episode_frames == 0) choose_episode(rig, frame / episode_frames);
        if (frame % (8 * episode_frames) == 0) rig.lib.restart();
        const sim::frame shot = rig.cam.capture();
        sim::results results;
        oq_data_blob exported{};
        // Only the library calls stand inside the count. The capture before it, and is_finite and
        // copy_of after it, are free to allocate.
        const size_t allocations = test::allocations_in([&] {
            results = rig.lib.process(shot, rig.wanted);
            if (frame % episode_frames == 0) oq_zeq_get_zeqd_data(rig.lib.handle(), &exported);
        });
        ASSERT_EQ(allocations, 0u) << "frame " << frame;
        ASSERT_EQ(results.status, oq_status_ok) << "frame " << frame;
        ASSERT_TRUE(is_finite(results)) << "frame " << frame;
        rig.cam.apply(sim::copy_of(results));
    }
}

}  // namespace
}  // namespace zeq
