// The analyses on frames of the simulated camera, on several threads, and on nonsense.
#include <barrier>
#include <random>
#include <thread>

#include "frame/handle.h"
#include "fsa/flicker_state.h"
#include "tests/fsa/backlight_fixture.h"
#include "tests/support/allocations.h"

namespace zeq::test {
namespace {

constexpr i32 readout_us = 32640;

// The frame returned is the library's own record of the shot, so it is of use only while the
// library lives.
const fsa_frame* hand_over(sim::library& lib, const sim::frame& shot) {
    EXPECT_EQ(lib.set_statistics(shot), oq_status_ok);
    return lib.handle()->frame;
}

// Those that any thread may ask for.
void ask_for_shared_analyses(const fsa_frame* frame) {
    fsa_analyze_frame_segments(frame);
    fsa_filtered_lux_level_estimate(frame);
    fsa_is_low_light(frame);
    fsa_motion_level_estimate_diff_contrast(frame);
    fsa_estimate_flicker_type(frame, readout_us, oq_zeq_flicker_mode_auto);
    fsa_calculate_flash_ratios(frame);
    calculate_center_to_corners_luminance_ratio(frame);
    for (u32 exposure = 0; exposure < 3; ++exposure) {
        fsa_weighted_histogram(frame, exposure);
        fsa_analyze_frame(frame, exposure);
        for (const fsa_face_analysis& face : fsa_analyze_faces(frame, exposure))
            fsa_calculate_face_coverage_in_segment(frame, 0, 99, face);
    }
}

TEST(Camera, LuxFollowsTheLightWhateverTheExposure) {
    sim::library lib;
    sim::camera cam;
    const std::tuple<float, i32, float> cases[] = {
        {20, 60000, 8}, {500, 10000, 2}, {500, 30000, 4}, {50000, 200, 1}, {50000, 1000, 1}};
    // One library and one camera serve all cases, so the estimate must follow the jumps in light.
    // The two cases at 500 lux differ sixfold in exposure, 20000 against 120000, and must give the
    // same lux.
    for (const auto& [lux, time_us, gain] : cases) {
        cam.world.lux = lux;
        cam.in_force.ae = sim::fixed_exposure(time_us, gain);
        // The margin is 1 lux plus 2 percent: 1.4 at 20 lux and 1001 at 50000 lux.
        EXPECT_NEAR(fsa_lux_level_estimate(hand_over(lib, cam.capture())), lux, 1 + lux * 0.02);
    }
}

TEST(Camera, MainsFrequenciesAreToldApartAndSteadyLightGivesNoVerdict) {
    const std::pair<float, oq_zeq_flicker_mode> cases[] = {{50, oq_zeq_flicker_mode_50hz},
                                                           {60, oq_zeq_flicker_mode_60hz},
                                                           {0, oq_zeq_flicker_mode_auto}};
    for (const auto& [mains_hz, expected] : cases) {
        // The verdict builds up over the frames, so each light starts with a new library and
        // inherits nothing.
        sim::library lib;
        sim::camera cam;
        // Mains light pulses at twice its frequency, every 10 ms or 8.33 ms. 36 ms is 3.6 or 4.32
        // of these periods, never a whole number, so the bands do not stand still between frames.
        cam.parts.sensor.frame_period_us = 36000;  // the bands drift under either light
        cam.world = sim::colorful_scene();
        cam.world.mains_hz = mains_hz;
        // 3 ms is shorter than either light period. An exposure of whole periods would average the
        // pulses out and leave no bands to find.
        cam.in_force.ae = sim::fixed_exposure(3000, 4);
        for (int frame_number = 1; frame_number <= 15; ++frame_number) {
            const oq_zeq_flicker_mode verdict = fsa_estimate_flicker_type(
                hand_over(lib, cam.capture()), readout_us, oq_zeq_flicker_mode_auto);
            // Nine frames are not enough for a verdict; the tenth gives it. Under steady light the
            // answer stays auto throughout.
            EXPECT_EQ(verdict, frame_number < 10 ? oq_zeq_flicker_mode_auto : expected)
                << frame_number;
        }
    }
}

TEST(Camera, ABacklitSubjectAndAFaceAreFound) {
    const backlight_analysis state;
    sim::camera cam;
    cam.parts.sensor.grid_width = 80;
    cam.parts.sensor.grid_height = 60;
    cam.world = sim::backlit_scene();
    cam.in_force.ae = sim::fixed_exposure(20000);
    const fsa_backlight subject = state.analyze(state.take(cam.capture()));
    EXPECT_GT(subject.weight, 0.5f);
    EXPECT_LT(subject.level, 40);

    // The backlit scene is cleared first, so the same state must now find no backlight.
    cam.world = {};
    sim::add_face(cam.world, {2048, 2048, 4096, 6144});
    cam.in_force.ae = sim::fixed_exposure(10000);
    const sim::frame shot = cam.capture();
    const fsa_frame* const frame = state.take(shot);
    EXPECT_EQ(state.analyze(frame).weight, 0);
    const fsa_face_list faces = fsa_analyze_faces(frame);
    ASSERT_EQ(faces.size(), 1);
    // Face coordinates span 8192 across the frame, whatever the grid: 2048 of 8192 is cell 20 of
    // 80 and cell 15 of 60, and 6144 is cell 45 of 60.
    EXPECT_EQ(edges(faces[0].face_rect), (std::array{20, 15, 40, 45}));
    EXPECT_NEAR(faces[0].levels.mean_luma,
                sim::mean_level(shot.exposures[0].rgbs, {2048, 2048, 4096, 6144}), 2);
}

TEST(Camera, AnalysesThatSeveralThreadsAskForAreComputedOnce) {
    constexpr u32 frames = 3;  // the depth of the shortest filter
    constexpr int thread_count = 4;
    const analysis state(sim::standard_module());
    sim::camera cam;
    sim::add_face(cam.world, {2048, 2048, 6144, 6144});
    for (u32 frame_number = 1; frame_number <= frames; ++frame_number) {
        const fsa_frame* const frame = state.take(cam.capture());
        // The threads wait for each other here, so that they ask at about the same time. Otherwise
        // the first could finish before the last is even created.
        std::barrier start(thread_count);
        std::vector<std::thread> threads;
        for (int i = 0; i < thread_count; ++i) {
            threads.emplace_back([&] {
                start.arrive_and_wait();
                ask_for_shared_analyses(frame);
            });
        }
        // All threads must be done before the counters are read and before the next frame is
        // taken.
        for (std::thread& thread : threads) thread.join();

        const fsa_state& fsa = *state.fsa;
        // Each filter must advance once per frame however many threads ask: 3 after the third
        // frame, not 12. More frames than the shortest filter is deep would no longer show in its
        // count.
        for (const filter_state* filter : {fsa.lux_filter, fsa.segments_filter,
                                           fsa.motion_contrast.filter, fsa.motion_luminance.filter})
            EXPECT_EQ(filter->count, frame_number);
        EXPECT_EQ(fsa.flicker->frame_counter, frame_number);
    }
}

sim::frame random_frame(std::mt19937& random) {
    const auto below = [&](u32 limit) { return wrap_to<u16>(random() % limit); };
    // The random shift of 0 to 31 bits spreads the values over all magnitudes and both signs;
    // without it nearly all would be huge.
    const auto wild = [&] { return wrap_to<i32>(random()) >> below(32); };
    // Three in four coordinates lie between 0 and 8999, which is in the frame or a little past its
    // edge at 8192. The rest are arbitrary.
    const auto coordinate = [&] { return below(4) == 0 ? wild() : below(9000); };
    // Arbitrary bit patterns include infinities, NaN and denormal values.
    const auto real = [&] { return std::bit_cast<float>(wrap_to<u32>(random())); };

    // Half of the sizes are 1 to 8 cells, where segments and corners get very small. The others go
    // up to 90 by 70, beyond the 80 by 60 that the state is created for.
    const u16 width = wrap_to<u16>(1 + below(below(2) == 0 ? 8 : 90));
    const u16 height = wrap_to<u16>(1 + below(below(2) == 0 ? 8 : 70));
    sim::frame shot = sim::uniform_frame(width, height, grey(200));
    shot.id = below(3);
    shot.orientation = static_cast<oq_zeq_orientation>(below(7));
    for (int patch = 0; patch < 12; ++patch) {
        cells_of(shot).fill(below(width), below(height), 1 + below(width), 1 + below(height),
                            sim::cell_of(wrap_to<u8>(below(99)), wrap_to<u8>(below(99)), 9));
    }
    for (i32& response : shot.exposures[0].response_1.cells) response = wild();
    for (int count = below(4); count > 0; --count) {
        oq_zeq_face& face = shot.faces.emplace_back();
        for (i32* value : {&face.left, &face.top, &face.right, &face.bottom, &face.right_eye_x,
                           &face.right_eye_y, &face.mouth_x, &face.mouth_y, &face.landmarks_valid})
            *value = coordinate();
    }
    shot.applied.ae->exposures[0].parameters = {wild(), real(), 1, real(), 0, 1, 0};
    shot.applied.ae->weights = {below(40), below(40), wrap_to<u8>(random())};
    shot.applied.ae->flashes = {{static_cast<oq_zeq_flash_status>(below(4)), 0}};
    shot.applied.awb = {1, 1, real(), real(), 0, 0};
    shot.applied.pa = {.color_matrix = matrix_3x3{real(), real(), real(), real()},
                       .color_gains = {real(), real(), real(), 1}};
    if (below(2) == 0) add_exposure(shot);
    return shot;
}

TEST(Camera, NonsenseNeitherCrashesNorAllocates) {
    const backlight_analysis state;
    const auto ask_for_all = [&](const fsa_frame* frame) {
        ask_for_shared_analyses(frame);
        fsa_analyze_faces_skin_type(frame);
        fsa_analyze_frame_roi(frame, {-5, 2, 70, 99});
        fsa_analyze_frame_segment(frame, 20, 200, 1);
        const float weight = state.analyze(frame).weight;
        // Both comparisons are false for NaN, so a NaN weight fails here too.
        EXPECT_TRUE(weight >= 0 && weight <= 1);
    };
    ask_for_all(nullptr);
    // No frame has been taken yet, so this asks about a slot that was never filled.
    ask_for_all(&state.fsa->frames[fsa_slot_flash]);

    std::mt19937 random(1);
    for (int i = 0; i < 400; ++i) {
        const sim::frame shot = random_frame(random);
        // The random frame is built outside the counted part because it allocates itself. Taking
        // the frame is inside, so that must not allocate either.
        EXPECT_EQ(allocations_in([&] { ask_for_all(state.take(shot)); }), 0);
    }
}

}  // namespace
}  // namespace zeq::test
