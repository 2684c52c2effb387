// The limits of the detectors, their order and the agreement, on frames made by hand.
#include <gtest/gtest.h>

#include "dsd/dsd.h"
#include "frame/handle.h"
#include "tests/dsd/rig.h"

namespace zeq::test {
namespace {

constexpr oq_zeq_scene none = oq_zeq_scene_none;
constexpr oq_zeq_scene close_up = oq_zeq_scene_close_up_portrait;
constexpr oq_zeq_scene low_light = oq_zeq_scene_low_light;

// Left and top stay 0, so right and bottom are the size; landmarks_valid stays 0 too.
oq_zeq_face face_of(i32 width, i32 height) {
    oq_zeq_face face{};
    face.right = width;
    face.bottom = height;
    return face;
}

oq_zeq_face face_with(oq_coordinate_point left_eye, oq_coordinate_point right_eye,
                      oq_coordinate_point mouth) {
    oq_zeq_face face = face_of(4000, 4000);
    face.left_eye_x = left_eye.x;
    face.left_eye_y = left_eye.y;
    face.right_eye_x = right_eye.x;
    face.right_eye_y = right_eye.y;
    face.mouth_x = mouth.x;
    face.mouth_y = mouth.y;
    face.landmarks_valid = 1;
    return face;
}

sim::frame with_faces(sim::frame shot, std::vector<oq_zeq_face> faces) {
    shot.faces = std::move(faces);
    return shot;
}

// 100 lux is low light and 101 is not. A change takes eight equal frames in a row: one lit frame
// after seven dark ones restarts the count, and alternating runs of seven change nothing.
// Disabling a scene goes through the same count, so low light lasts seven more frames.
TEST(SceneAgreement, ChangesOnTheEighthEqualFrame) {
    dsd_rig rig(low_light);
    const sim::frame dark = grey_frame(100);
    const sim::frame lit = grey_frame(101);
    EXPECT_EQ(rig.show(dark, 7), none);
    EXPECT_EQ(rig.show(lit), none);
    EXPECT_EQ(rig.show(dark, 7), none);
    EXPECT_EQ(rig.show(dark), low_light);
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(rig.show(lit, 7), low_light);
        EXPECT_EQ(rig.show(dark, 7), low_light);
    }
    rig.wanted.dsd.enabled_scenes = 0;
    EXPECT_EQ(rig.show(dark, 7), low_light);
    EXPECT_EQ(rig.show(dark), none);
}

TEST(SceneDetection, CopesWithMissingData) {
    dsd_rig rig(all_scenes);
    for (int call = 0; call < 9; ++call)
        EXPECT_EQ(rig.lib.run_without_frame(rig.wanted).scene, none);

    sim::frame no_grids = grey_frame(1000, 100);
    no_grids.exposures.clear();
    EXPECT_EQ(steady_scene(no_grids, all_scenes), low_light);
    EXPECT_EQ(steady_scene(no_grids, all_scenes & ~u32{low_light}), none);

    sim::frame no_focus = with_faces(grey_frame(30000), {face_of(3000, 3000)});
    no_focus.applied.af.reset();
    no_focus.exposures[0].response_1 = {};
    EXPECT_EQ(steady_scene(no_focus, all_scenes), close_up);
    EXPECT_EQ(steady_scene(with_faces(no_focus, {}), all_scenes), none);

    // The exchange leaves null in the handle instead of a dangling pointer. The call must then
    // report missing data and overwrite the low_light put in scene beforehand.
    dsd_deinit(std::exchange(rig.lib.handle()->dsd, nullptr));
    oq_zeq_scene scene = low_light;
    EXPECT_EQ(oq_zeq_dsd_run(rig.lib.handle(), &rig.wanted.dsd, &scene), oq_status_missing_data);
    EXPECT_EQ(scene, none);
}

// A side of 2048 makes a face big, but one face alone is judged: the widest, and of equal widths
// the last. So 900 x 2048 counts when it follows 900 x 900 and not when it precedes it. With two
// negative widths the first face decides.
TEST(Portrait, NeedsTheWidestFaceToBeBig) {
    const oq_zeq_face big = face_of(2048, 100);
    const struct {
        std::vector<oq_zeq_face> faces;
        double lux;
        u32 enabled;
        oq_zeq_scene expected;
    } cases[] = {
        {{big}, 500, 0x1, close_up},
        {{face_of(2047, 2047)}, 500, 0x1, none},
        {{face_of(900, 900), face_of(900, 2048)}, 500, 0x1, close_up},
        {{face_of(900, 2048), face_of(900, 900)}, 500, 0x1, none},
        {{face_of(-9, 2048), face_of(-5, 900)}, 500, 0x1, close_up},
        {{big}, 99, 0xD, oq_zeq_scene_lowlight_portrait},
        {{big}, 100, 0xD, close_up},
        {{big}, 500, 0x4, close_up},
        {{big}, 99, 0x8, low_light},
        {{face_of(900, 900)}, 99, 0xD, low_light},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(steady_scene(with_faces(grey_frame(each.lux), each.faces), each.enabled),
                  each.expected)
            << "case " << &each - cases;
    }
}

// A face is small when it falls below a limit that grows with the distance. Without landmarks its
// area is compared: 3000 x 5000 = 15,000,000 meets the limit at 50 mm, while at 51 mm the limit is
// 6000 * 51² = 15,606,000.
TEST(Portrait, IsABabyWhenAnyFaceIsSmallForItsDistance) {
    const oq_zeq_face plain = face_of(3000, 5000);                                  // 6000 x 50²
    // With landmarks, eyes 2000 apart and a mouth 1500 below them span a triangle of 1,500,000.
    // For the profile it is the 500 from the second eye to the mouth, against 1.5 * 333 = 499.5
    // and 1.5 * 334 = 501.
    const oq_zeq_face frontal = face_with({1000, 500}, {3000, 500}, {1700, 2000});  // 600 x 50²
    const oq_zeq_face profile = face_with({1000, 0}, {900, 800}, {600, 1200});      // 1.5 x 333.3
    // Differences of these coordinates exceed 32 bits and their products 63; a wrapped area could
    // look small and make this huge face a baby.
    const oq_zeq_face wild =
        face_with({INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MIN}, {INT32_MIN, INT32_MAX});
    // A distance of 0 gives no baby, even for the face of negative size, whose area lies below a
    // limit of 0. Nor does one above 1500 mm.
    const struct {
        std::vector<oq_zeq_face> faces;
        u16 distance_mm;
        bool is_baby;
    } cases[] = {
        {{plain}, 50, false},
        {{plain}, 51, true},
        {{frontal}, 50, false},
        {{frontal}, 51, true},
        {{profile}, 333, false},
        {{profile}, 334, true},
        {{plain}, 1500, true},
        {{plain}, 1501, false},
        {{plain, face_of(-5, 5)}, 0, false},
        {{plain, face_of(500, 500)}, 50, true},
        {{wild}, 1000, false},
    };
    for (const auto& each : cases) {
        const sim::frame shot = with_faces(grey_frame(500, each.distance_mm), each.faces);
        EXPECT_EQ(steady_scene(shot, oq_zeq_scene_baby),
                  each.is_baby ? oq_zeq_scene_baby : close_up)
            << "case " << &each - cases;
    }
}

TEST(Portrait, WithMotionIsLowLightActionBetween51And199Lux) {
    constexpr oq_zeq_scene action = oq_zeq_scene_lowlight_action;
    const struct {
        i32 face_side;
        double lux;
        u32 enabled;
        oq_zeq_scene expected;
    } cases[] = {
        {900, 50, 0x200, none},
        {900, 51, 0x200, action},
        {900, 199, 0x200, action},
        {900, 200, 0x200, none},
        {3000, 150, 0x605, action},
        {3000, 150, 0x201, close_up},
        {3000, 60, 0x204, oq_zeq_scene_lowlight_portrait},
    };
    for (const auto& each : cases) {
        dsd_rig rig(each.enabled);
        oq_zeq_scene scene = none;
        for (int frame = 0; frame < 12; ++frame) {
            // The grey swings between 100 and 102 so that consecutive frames differ, which makes
            // the motion. Twelve frames leave room for the eight equal results.
            const sim::frame shot = grey_frame(each.lux, 1000, frame % 2 == 0 ? 100 : 102);
            scene = rig.show(with_faces(shot, {face_of(each.face_side, each.face_side)}));
        }
        EXPECT_EQ(scene, each.expected) << "case " << &each - cases;
    }
}

// Starting takes 13 changing blocks of the 48, but 9 keep the action up and 8 end it. The calls to
// stir share one rig, so their order matters.
TEST(Action, StartsWithThirteenChangingBlocksAndHoldsWithNine) {
    dsd_rig rig(oq_zeq_scene_action);
    // Only every second frame is measured, so each look lasts two.
    const auto stir = [&](i32 blocks) {
        oq_zeq_scene scene = none;
        for (int look = 0; look < 12; ++look) {
            sim::frame shot = sim::uniform_frame(8, 6, sim::cell_of(99, 99, 99));
            std::fill_n(shot.exposures[0].response_1.cells.begin(), blocks,
                        look % 2 == 0 ? 2000 : 1000);
            scene = rig.show(shot, 2);
        }
        return scene;
    };
    EXPECT_EQ(stir(12), none);
    EXPECT_EQ(stir(13), oq_zeq_scene_action);
    EXPECT_EQ(stir(9), oq_zeq_scene_action);
    EXPECT_EQ(stir(8), none);
}

// The top third in one colour over a grey ground.
sim::frame with_top(const oq_zeq_rgbs_cell& top, u8 ground, double lux, u16 distance_mm) {
    sim::frame shot = grey_frame(lux, distance_mm, ground);
    shot.exposures[0].rgbs.fill(0, 0, 24, 8, top);
    // Recolouring the top changes the brightness, so the exposure has to be set after it to give
    // the wanted lux.
    sim::expose_for_lux(shot, lux);
    return shot;
}

// The defaults pass narrowly, and each refusal moves one value just past its limit: lux, distance,
// blue or red.
TEST(Landscape, NeedsDaylightDistanceAndBlueSky) {
    const auto is_landscape = [](u8 r, u8 b, double lux = 20020, u16 distance_mm = 701) {
        const sim::frame shot = with_top(sim::cell_of(r, 100, b), 100, lux, distance_mm);
        return steady_scene(shot, oq_zeq_scene_landscape) == oq_zeq_scene_landscape;
    };
    EXPECT_TRUE(is_landscape(50, 100));
    EXPECT_FALSE(is_landscape(50, 100, 19980));
    EXPECT_FALSE(is_landscape(50, 100, 20020, 700));
    EXPECT_TRUE(is_landscape(50, 83));  // blue over green 1.252 and 1.228
    EXPECT_FALSE(is_landscape(50, 82));
    EXPECT_TRUE(is_landscape(76, 100));  // blue over red 1.53 and 1.48
    EXPECT_FALSE(is_landscape(77, 100));
}

// 200 over 40 is exactly 5 and enough; 200 over 41 is 4.88 and not. A ground of 0 must pass as
// well.
TEST(Backlight, NeedsFiveTimesTheLevelOfTheRest) {
    const auto scene_of = [](u8 sky, u8 ground) {
        sim::frame shot = with_top(sim::cell_of(sky, sky, sky), ground, 1000, 1000);
        shot.exposures[0].response_1.fill(0, 8, 24, 24, 50000);  // smooth ground would join the sky
        return steady_scene(shot, oq_zeq_scene_backlight);
    };
    EXPECT_EQ(scene_of(200, 40), oq_zeq_scene_backlight);
    EXPECT_EQ(scene_of(200, 41), none);
    EXPECT_EQ(scene_of(100, 0), oq_zeq_scene_backlight);
}

sim::frame burst_frame(u8 spark_level, double lux, u16 distance_mm) {
    sim::frame shot = grey_frame(lux, distance_mm, 5);
    shot.exposures[0].rgbs.fill(0, 0, 4, 4, sim::cell_of(spark_level, spark_level, spark_level));
    sim::expose_for_lux(shot, lux);
    return shot;
}

// The detector looks back over 24 frames for eight bursts. In after() these are the last of the
// 24, so the first night frame that follows already qualifies, and the eighth shows the scene
// because of the agreement.
TEST(Firework, NeedsEightEarlierBurstsInAnUnbrokenNight) {
    const sim::frame night = grey_frame(99, 1000, 5);
    const sim::frame burst = burst_frame(242, 699, 701);
    const auto after = [&](const sim::frame& bright, int bursts) {
        dsd_rig rig(oq_zeq_scene_firework);
        rig.show(night, 24 - bursts);
        rig.show(bright, bursts);
        EXPECT_EQ(rig.show(night, 7), none);
        return rig.show(night);
    };
    EXPECT_EQ(after(burst, 8), oq_zeq_scene_firework);
    EXPECT_EQ(after(burst, 7), none);
    EXPECT_EQ(after(burst_frame(241, 699, 701), 8), none);  // its bin is 240
    EXPECT_EQ(after(burst_frame(242, 700, 701), 8), none);
    EXPECT_EQ(after(burst_frame(242, 699, 700), 8), none);
    EXPECT_EQ(dsd_rig(oq_zeq_scene_firework).show(night, 60), none) << "steady darkness";

    // The burst that is being judged does not count, and frames with a face are passed over.
    dsd_rig rig(oq_zeq_scene_firework);
    // The ninth burst is the first with eight before it, and the agreement adds seven frames: 9 +
    // 7 = 16. The frame with a face does not break the night despite its 500 lux.
    rig.show(night, 24);
    rig.show(with_faces(grey_frame(500), {face_of(900, 900)}));
    EXPECT_EQ(rig.show(burst, 15), none);
    EXPECT_EQ(rig.show(burst), oq_zeq_scene_firework);

    // One frame of 100 lux without sparks breaks the night. The 24 frames must fill anew, so the
    // 25th burst is the first to qualify and the scene shows at 25 + 7 = 32.
    rig.show(grey_frame(100, 1000, 5));
    EXPECT_EQ(rig.show(burst, 31), none);
    EXPECT_EQ(rig.show(burst), oq_zeq_scene_firework);
}

}  // namespace
}  // namespace zeq::test
