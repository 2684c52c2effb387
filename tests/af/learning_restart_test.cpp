// What a new handle takes from the minimum contrast that an earlier one learnt.
#include <vector>

#include "af/state.h"
#include "frame/handle.h"
#include "sim/sim.h"

namespace zeq::test {
namespace {

af_state& af_of(const sim::library& lib) {
    return *lib.handle()->af;
}

u32& learnt_min_contrast(const sim::library& lib) {
    return af_of(lib).learning.parameters.resolutions.front().learned_min_contrast;
}

// Learning may lower the levels below the tuned ones, never raise them above; what was learnt
// travels on unchanged.
TEST(FocusRestart, ContrastLevelsFollowTheLearntContrastOnlyBelowTheTunedOne) {
    struct case_ {
        const char* name;
        u16 flags;
        u32 tuned;
        u32 learnt;
        i32 unit;  // of the levels after the restart
    };
    constexpr u16 in_force = sim::af_parameters_in_force;
    for (const case_& c : std::vector<case_>{
             {"nothing learnt", in_force, 131072, 0, 131072},
             {"learnt below the built-in", in_force, 131072, 65536, 65536},
             {"learnt above the built-in", in_force, 131072, 448123, 131072},
             {"learnt below the tuned", in_force, 200000, 150000, 150000},
             {"learnt above the tuned", in_force, 200000, 250000, 200000},
             {"record not in force", 0, 200000, 65536, 131072},
         }) {
        SCOPED_TRACE(c.name);
        sim::camera_module data;
        data.tuning.emplace().af = {.flags = c.flags, .reference_min_contrast = c.tuned};
        sim::library lib(data);
        learnt_min_contrast(lib) = c.learnt;
        lib.restart();

        const af_contrast_levels& levels = af_of(lib).tuned.contrast_levels;
        EXPECT_EQ(levels.c3_8, c.unit / 4 + c.unit / 8);
        EXPECT_EQ(levels.c1, c.unit);
        EXPECT_EQ(levels.c3, 3 * c.unit);
        EXPECT_EQ(levels.c32, 32 * c.unit);
        EXPECT_EQ(learnt_min_contrast(lib), c.learnt);
    }
}

// 12000 lux on a textured wall at 900 mm.
sim::scene daylight() {
    sim::scene world = sim::colorful_scene();
    world.lux = 12000;
    world.light.cct = 6000;
    for (sim::patch& tile : world.patches) tile.material.distance_mm = 900;
    return world;
}

// Where a thin lens of the simulated module is sharp for `distance_mm`: one step per micrometre of
// travel beyond the infinity focus.
float sharp_position(float distance_mm) {
    constexpr float f_mm = sim::lens_model::focal_length_mm;
    return sim::lens_model::infinity_position + 1000 * f_mm * f_mm / (distance_mm - f_mm);
}

// Ninety preview frames of `world` from a cold start, then a restart from the exported data.
struct restart_loop : sim::rig {
    explicit restart_loop(const sim::scene& world) : rig(sim::run_all) {
        cam.delay_frames = 2;
        cam.world = world;
        cold_start();
        run(90);
        learnt_before_restart = learnt_min_contrast(lib);
        lib.restart();
        cold_start();
    }

    u32 learnt_before_restart = 0;
};

void expect_sharp_after_restart(restart_loop& loop) {
    const sim::results last = loop.run(60);
    EXPECT_EQ(last.af->status, oq_zeq_af_status_success);
    EXPECT_EQ(last.af->next_lens_position, loop.shot.lens.position);
    EXPECT_NEAR(loop.shot.lens.position, sharp_position(900), 3);
}

// Every window is textured, so the lowest values learnt are sharp ones: above three times the
// tuned contrast, where levels derived from them would put the sharp windows below their own peaks.
TEST(FocusRestart, TexturedDaylightFocusesAgainAfterARestart) {
    restart_loop loop(daylight());
    ASSERT_GT(loop.learnt_before_restart, 3 * reference_min_contrast_magnitude);
    expect_sharp_after_restart(loop);
}

// A blank third of the image holds the learnt contrast near its own featureless value.
TEST(FocusRestart, AScenePartlyBlankFocusesAgainAfterARestart) {
    sim::scene world = daylight();
    sim::patch blank{.area = {0, 0, oq_coordinate_extent / 3, oq_coordinate_extent}};
    blank.material = {.distance_mm = 900, .detail = 0};
    world.patches.push_back(blank);
    restart_loop loop(world);
    ASSERT_GT(loop.learnt_before_restart, reference_min_contrast_magnitude);
    ASSERT_LT(loop.learnt_before_restart, 3 * reference_min_contrast_magnitude);
    expect_sharp_after_restart(loop);
}

}  // namespace
}  // namespace zeq::test
