// Each scene, and a near miss of it, as the simulated camera sees them with every scene enabled.
#include <gtest/gtest.h>

#include "tests/dsd/rig.h"
#include "tests/support/allocations.h"

namespace zeq::test {
namespace {

// Image coordinates run from 0 to 8192 on both axes, so the big face spans 3000 by 4000 of them
// and the small one 1000 by 1300.
constexpr oq_coordinate_rect big_face{2500, 2000, 5500, 6000};
constexpr oq_coordinate_rect small_face{3500, 3000, 4500, 4300};

constexpr sim::rgb grey(float reflectance) {
    return {reflectance, reflectance, reflectance};
}

sim::scene portrait(const oq_coordinate_rect& area, float lux) {
    sim::scene world{.lux = lux};
    sim::add_face(world, area);
    return world;
}

sim::scene panned(sim::scene world, i32 speed) {
    sim::scene tiles = sim::colorful_scene();
    // The tiles go in front of the patches already there because a later patch covers an earlier
    // one. Appended at the end, they would hide the face.
    world.patches.insert(world.patches.begin(), tiles.patches.begin(), tiles.patches.end());
    world.pan = {speed, 0};
    return world;
}

sim::scene under_sky(const sim::rgb& sky) {
    return {.lux = 50000, .patches = {{{0, 0, 8192, 2800}, {.reflectance = sky}}}};
}

sim::scene window(float light_factor) {
    // What decides is the ratio to the 0.5 around the window: a factor of 3 makes it six times as
    // bright as its surroundings, a factor of 2 only four times.
    return {.background = {.detail = 3, .light_factor = 0.5f},
            .patches = {{{1000, 0, 7000, 5000}, {.detail = 0, .light_factor = light_factor}}}};
}

// A spark that drifts behind a dark building and out again.
sim::scene night_sky(float spark_factor) {
    return {.lux = 20,
            .background = {.light_factor = 0.05f},
            .patches = {{{1000, 1000, 2500, 2500}, {.light_factor = spark_factor}, {16000, 0}},
                        {{4096, 0, 8192, 8192}, {.light_factor = 0.05f}}}};
}

constexpr sim::surface paper{.reflectance = grey(0.3f), .distance_mm = 150, .detail = 0};

sim::surface printed(const sim::rgb& reflectance) {
    // Detail times green reflectance stays at 0.3, so darker ink gets more detail: 2 at a
    // reflectance of 0.15, 6 at 0.05.
    return {.reflectance = reflectance, .distance_mm = 150, .detail = 0.3f / reflectance.g};
}

sim::scene page(const sim::surface& ink) {
    sim::scene world{.background = paper};
    sim::add_tiles(world, sim::whole_image, 1, 30, {paper, paper, paper, ink});
    return world;
}

sim::scene label(const sim::rgb& bright_bars) {
    sim::scene world{.background = paper};
    sim::add_tiles(world, {2048, 2500, 6144, 5500}, 20, 1,
                   {printed(grey(0.05f)), printed(bright_bars)});
    return world;
}

// Exposed for mid grey, focused, and with the white balance of the scene's light.
oq_zeq_scene film(const sim::scene& world, u16 distance_mm) {
    sim::rig rig(sim::run_dsd, sim::camera_module{});
    rig.cam.world = world;
    rig.cam.lens.position = round_to<i32>(sim::focus_position(rig.cam.parts.lens, distance_mm));
    // The exposure needed falls as the light rises. At 500 lux it is 40000 us, cut to 30000 us
    // with the missing factor of 4/3 supplied as gain; at 50000 lux it is 400 us with a gain of 1.
    const float total_us = 2e7f / world.lux;
    const float time_us = std::min(total_us, 30000.0f);
    rig.cam.in_force.ae = sim::fixed_exposure(round_to<i32>(time_us), total_us / time_us);
    const auto white = sim::white_point(world.light);
    // Red and blue gains are the reciprocals of the light's own ratios, so a grey surface comes
    // out neutral under it.
    rig.cam.in_force.pa.emplace().color_gains = {1, 1 / white.r_per_g, 1 / white.b_per_g, 1};
    const oq_zeq_af_results focus = focused_at(distance_mm);
    // The request holds only the address, so the focus results must live until the last process
    // call below.
    rig.wanted.dsd.af_results = &focus;

    const oq_zeq_scene scene = rig.run(36).scene;
    // One further frame is processed by itself to count allocations, once the 36 frames before it
    // have put start-up behind the library.
    rig.shot.advance();
    EXPECT_EQ(allocations_in([&] { rig.lib.process(rig.shot, rig.wanted); }), 0u);
    return scene;
}

TEST(Scenes, AreToldFromTheirNearMisses) {
    const struct {
        oq_zeq_scene scene;
        u16 distance_mm;
        sim::scene hit;
        sim::scene miss;
        // Named only where the near miss is taken for another scene instead of none.
        oq_zeq_scene miss_is = oq_zeq_scene_none;
    } cases[] = {
        {oq_zeq_scene_close_up_portrait, 2000, portrait(big_face, 500), portrait(small_face, 500)},
        {oq_zeq_scene_baby, 800, portrait(big_face, 500), panned(portrait(big_face, 500), 3000),
         oq_zeq_scene_close_up_portrait},
        {oq_zeq_scene_lowlight_portrait, 2000, portrait(big_face, 60), portrait(big_face, 150),
         oq_zeq_scene_close_up_portrait},
        {oq_zeq_scene_lowlight_action, 2000, panned(portrait(small_face, 150), 6000),
         panned(portrait(small_face, 150), 0)},
        {oq_zeq_scene_low_light, 2000, {.lux = 90}, {.lux = 120}},
        {oq_zeq_scene_action, 2000, panned({}, 12000), panned({}, 300)},
        {oq_zeq_scene_backlight, 2000, window(3), window(2)},
        {oq_zeq_scene_landscape, 5000, under_sky({0.12f, 0.2f, 0.4f}), under_sky(grey(0.25f))},
        {oq_zeq_scene_firework, 5000, night_sky(10), night_sky(2), oq_zeq_scene_low_light},
        {oq_zeq_scene_document, 300, page(printed(grey(0.15f))), page(printed(grey(0.27f)))},
        {oq_zeq_scene_barcode, 150, label(grey(0.3f)), label({0.5f, 0.2f, 0.1f}),
         oq_zeq_scene_document},
    };
    for (const auto& each : cases) {
        // Each call of film builds its own rig, so the miss inherits no motion or scene history
        // from the hit.
        EXPECT_EQ(film(each.hit, each.distance_mm), each.scene);
        EXPECT_EQ(film(each.miss, each.distance_mm), each.miss_is) << "near " << each.scene;
    }
}

}  // namespace
}  // namespace zeq::test
