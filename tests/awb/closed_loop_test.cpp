// The white balance in front of the simulated camera, and fed with nonsense.
#include <numbers>
#include <random>

#include "tests/awb/fixture.h"
#include "tests/support/allocations.h"

namespace zeq::test {
namespace {

// A simulated camera films a scene under a known light, the white balance runs for a number of
// frames, and the angle between its white point and the true one is the error. A plain grey world
// estimate on the same frame serves as a yardstick. Because the library keeps a history, the tests
// depend on how many frames run and in what order, and use a new rig where earlier frames must not
// count. Where the result alone says too little, numbered records from the library's notes show
// the intermediate points. The last tests feed in extreme tuning and check that results stay
// finite and in range.
double error_degrees(polygon_point white, const sim::illuminant& light) {
    const auto [r, b] = sim::white_point(light);
    // With green as 1, a white point is the colour vector (1, r, b), and the angle between two of
    // them ignores brightness. For (1, 1) against (1, 0.9) the cosine is 2.9 / 2.9035, or about
    // 2.8 degrees.
    const double cosine = (1.0 + white.x * r + white.y * b) /
                          (std::hypot(1.0, white.x, white.y) * std::hypot(1.0, r, b));
    // Rounding can lift the cosine of equal directions just above 1, for which acos returns NaN.
    return std::acos(std::min(cosine, 1.0)) * 180 / std::numbers::pi;
}

// Sums suffice in place of averages, because the number of cells cancels in the ratios to green.
polygon_point plain_grey_world(const sim::frame& shot) {
    awb_channels<float> sum;
    for (const oq_zeq_rgbs_cell& cell : shot.exposures[0].rgbs.cells) {
        sum = {sum.r + to_float(cell.avg_r), sum.g + to_float(rgbs_green(cell)),
               sum.b + to_float(cell.avg_b)};
    }
    return chromaticity_of(sum.r, sum.g, sum.b);
}

struct errors {
    double library;
    double grey_world;
};

// A new rig starts without history, and twelve frames let the estimate settle. Both errors refer
// to the same last frame, so their comparison is fair.
errors settled_errors(const sim::scene& world) {
    sim::rig rig(sim::run_awb);
    rig.cam.world = world;
    const polygon_point white = accurate_white(*rig.run(12).awb);
    const errors found{error_degrees(white, world.light),
                       error_degrees(plain_grey_world(rig.shot), world.light)};
    std::printf("%5.0f K: %.2f degrees, grey world %.2f\n", world.light.cct, found.library,
                found.grey_world);
    return found;
}

TEST(AwbClosedLoop, FindsTheLightOfAColourfulScene) {
    for (const float cct : {2800.0f, 3500.0f, 4500.0f, 5500.0f, 6500.0f, 7500.0f}) {
        sim::scene world = sim::colorful_scene();
        world.light.cct = cct;
        EXPECT_LT(settled_errors(world).library, 1) << cct;
    }
}

TEST(AwbClosedLoop, IsNotMisledByOneDominantColour) {
    for (const sim::rgb& color : {sim::foliage, sim::sky_blue, sim::rgb{0.4f, 0.08f, 0.06f}}) {
        sim::scene world = sim::colorful_scene();
        world.patches.push_back({{0, 0, 8192, 5400}, {.reflectance = color}});
        const errors found = settled_errors(world);
        // Only the order is demanded here, not a fixed accuracy: one large colour pulls a plain
        // average towards itself.
        EXPECT_LT(found.library, found.grey_world);
    }
}

TEST(AwbClosedLoop, IgnoresOneOddFrameAndFollowsANewLightSmoothly) {
    sim::rig rig(sim::run_awb);
    sim::illuminant& light = rig.cam.world.light;
    light.cct = 6500;
    const polygon_point settled = accurate_white(*rig.run(35).awb);
    light.cct = 3000;
    // A single step under the new light must leave the result where it was; the light then returns
    // before the change can count as lasting.
    EXPECT_TRUE(is_near(accurate_white(*rig.step().awb), settled, 1e-3f));
    light.cct = 6500;
    polygon_point white = accurate_white(*rig.run(35).awb);
    EXPECT_TRUE(is_near(white, settled, 1e-3f));

    light.cct = 3000;
    oq_zeq_awb_results last{};
    // The reference white moves along with the loop, so 0.02 limits the change from one frame to
    // the next, not the whole way. Warmer light raises red over green, hence the ratio may not
    // fall by more than the small margin for noise.
    for (int frame = 0; frame < 33; ++frame) {
        last = *rig.step().awb;
        EXPECT_GT(last.accurate_r_per_g, white.x - 1e-3f) << frame;
        EXPECT_TRUE(is_near(accurate_white(last), white, 0.02f)) << frame;
        white = accurate_white(last);
    }
    EXPECT_LT(error_degrees(white, light), 0.2);
    EXPECT_NEAR(last.cct, 3000, 50);
}

// A still keeps its own estimate, which only the smoothed range of segments holds back.
TEST(AwbClosedLoop, AStillShowsANewLightWithinThreeFrames) {
    sim::rig rig(sim::run_awb);
    sim::illuminant& light = rig.cam.world.light;
    light.cct = 6500;
    rig.run(40);
    light.cct = 3000;
    // Set only after the forty settling frames, so that the still starts from a history of the old
    // light.
    rig.wanted.awb.frame_use = oq_zeq_frame_use_still;
    for (int frame = 0; frame < 2; ++frame)
        EXPECT_GT(error_degrees(accurate_white(*rig.step().awb), light), 5) << frame;
    // This is the third frame after the change; the loop above has stepped through the first two.
    EXPECT_LT(error_degrees(accurate_white(*rig.step().awb), light), 0.2);
}

// A record that is absent or has another length yields NaN, which the is_finite check in the face
// test catches.
polygon_point point_record(const sim::rig& rig, u16 id) {
    const std::vector<float> values = read_record<float>(rig.lib.notes(), id);
    return values.size() == 2 ? polygon_point{values[0], values[1]} : polygon_point{NAN, NAN};
}

double green_sum(const sim::frame& shot) {
    double sum = 0;
    for (const oq_zeq_rgbs_cell& cell : shot.exposures[0].rgbs.cells) sum += rgbs_green(cell);
    return sum;
}

// Warm ambient light too dim for the emitters' shares to follow it, so the first, cool emitter
// stands for the flash alone; it is also the only one that fires.
TEST(AwbClosedLoop, AFlashFrameMixesTheAmbientAndTheFlashByTheirLight) {
    constexpr i32 ambient_time_us = 500000;
    constexpr float gain = 8;
    sim::rig rig(sim::run_awb);
    rig.cam.world = sim::colorful_scene();
    rig.cam.world.light.cct = 3000;
    rig.cam.world.lux = 4;
    rig.cam.in_force.ae = sim::fixed_exposure(ambient_time_us, gain);
    polygon_point ambient = accurate_white(*rig.run(20).awb);
    // Guards the premise of a dim scene; at() throws if the record is empty.
    ASSERT_LT(read_record<i32>(rig.lib.notes(), 91).at(0), 5);
    // Where the next sample of the history goes.
    const auto next_slot = [&] { return read_record<i32>(rig.lib.notes(), 102).at(0); };
    i32 slot = next_slot();
    EXPECT_LT(error_degrees(ambient, rig.cam.world.light), 0.5);
    // Must be taken before the first flash frame, since a further step replaces rig.shot.
    const double ambient_green = green_sum(rig.shot);

    struct flash_case {
        oq_zeq_flash_status status;
        u8 power_percent;
        i32 time_us;
    };
    for (const auto& [status, power_percent, time_us] :
         {flash_case{oq_zeq_flash_status_main, 1, ambient_time_us},
          {oq_zeq_flash_status_pre, 8, ambient_time_us},
          {oq_zeq_flash_status_main, 40, ambient_time_us / 25}}) {
        // A new exposure is built for the case, and the flash is added to it afterwards, because
        // the assignment replaces earlier flashes.
        rig.cam.in_force.ae = sim::fixed_exposure(time_us, gain);
        rig.cam.in_force.ae->flashes = {{status, power_percent}};
        const polygon_point mixed = accurate_white(*rig.step().awb);

        // The flash frame against the ambient one, at equal exposure.
        const double light_ratio =
            green_sum(rig.shot) * ambient_time_us / (ambient_green * time_us);
        // The share climbs linearly from 0 at a light ratio of 1.3 to 1 at 3.2: a ratio of 2.25
        // gives 0.95 / 1.9, or one half. The ratio itself scales by exposure time, so equal green
        // sums at a 25th of the ambient time mean 25 times the light.
        const float flash_share = to_float(std::clamp((light_ratio - 1.3) / (3.2 - 1.3), 0.0, 1.0));
        const polygon_point flash_white = point_record(rig, 82);
        // A tolerance of zero: the ambient part is the previous ambient result itself, not a new
        // estimate from the flash frame.
        EXPECT_TRUE(is_near(point_record(rig, 83), ambient, 0));
        EXPECT_NEAR(read_record<float>(rig.lib.notes(), 45).at(0), flash_share, 1e-3);
        EXPECT_TRUE(is_near(mixed, mix(flash_share, flash_white, ambient), 1e-3f)) << light_ratio;
        const double off_flash = error_degrees(mixed, rig.cam.parts.flash.emitters[0]);
        std::printf("light ratio %.2f: flash share %.2f, %.2f degrees from the flash\n",
                    light_ratio, flash_share, off_flash);
        // Below a full share the mix still contains ambient light, so only here can it be held
        // against the emitter.
        if (flash_share == 1) {
            EXPECT_LT(off_flash, 1);
        }

        // The flash frame did not enter the history, and the next frame continues it.
        EXPECT_EQ(next_slot(), slot);
        // Replacing the exposure also removes the flash, so the next frame is an ambient one
        // again.
        rig.cam.in_force.ae = sim::fixed_exposure(ambient_time_us, gain);
        const polygon_point next = accurate_white(*rig.step().awb);
        EXPECT_NE(next_slot(), slot);
        // Slot and ambient point move on together, since the next flash case is compared with the
        // latest ambient frame.
        slot = next_slot();
        EXPECT_TRUE(is_near(next, ambient, 2e-3f));
        ambient = next;
    }
}

// The standard module's gamut is made around the simulated skin, which therefore changes nothing.
// Redder skin outside it makes the light look redder, by the whole way from the gamut to the skin,
// unless the face is small.
TEST(AwbClosedLoop, AFaceMovesTheWhitePointOnlyWhenItsSkinLiesOutsideTheGamut) {
    // The first skin lies inside the gamut and the second outside it; a rig of its own keeps one
    // from influencing the other.
    for (const sim::rgb& skin : {sim::skin, sim::rgb{0.44f, 0.24f, 0.17f}}) {
        sim::rig rig(sim::run_awb);
        rig.cam.world = sim::colorful_scene();
        rig.cam.world.light.cct = 4500;
        // In shade: the brightest usable skin sums to about a third of full scale.
        sim::add_face(rig.cam.world, {2048, 2048, 4096, 4608}, 800, 0.5f);
        // Relies on add_face having put the face last in the list, so nothing may be added in
        // between.
        rig.cam.world.patches.back().material.reflectance = skin;
        const polygon_point white = accurate_white(*rig.run(12).awb);

        const polygon_point measured = point_record(rig, 156);
        const polygon_point target = point_record(rig, 157);
        const polygon_point before = point_record(rig, 94);
        ASSERT_TRUE(is_finite(measured) && is_finite(target) && is_finite(before));
        const float distance = distance_between(measured, target);
        std::printf("skin (%.3f, %.3f), %.3f from the gamut\n", measured.x, measured.y, distance);
        const polygon_point after = point_record(rig, 93);
        // The history holds the corrected white points of frames that differ by their noise.
        EXPECT_TRUE(is_near(white, after, 2e-3f));
        if (skin.r == sim::skin.r) {
            // Inside the gamut the target is the measured point itself, which makes the correction
            // factor exactly one.
            EXPECT_TRUE(is_near(measured, target, 0));
            EXPECT_TRUE(is_near(after, before, 0));
            EXPECT_LT(error_degrees(white, rig.cam.world.light), 0.5);
        } else {
            // Confirms that the case tests what it should: the skin is clearly outside, yet near
            // enough for the full correction.
            ASSERT_GT(distance, 0.02f);
            ASSERT_LE(distance, 0.2f);
            // The axes are scaled separately by measured over target. A red ratio of 0.5 before,
            // with skin measured at 0.66 against a target of 0.6, becomes 0.55.
            const polygon_point scaled{before.x * measured.x / target.x,
                                       before.y * measured.y / target.y};
            EXPECT_TRUE(is_near(after, scaled, 1e-5f));
            EXPECT_GT(white.x, before.x + 0.03f);
        }
    }

    // Two percent of the frame is too little to judge by.
    sim::rig rig(sim::run_awb);
    rig.cam.world = sim::colorful_scene();
    rig.cam.world.light.cct = 4500;
    // The box is 1152 units a side, against 2048 by 2560 for the face above, which covers almost
    // four times the area.
    sim::add_face(rig.cam.world, {2048, 2048, 3200, 3200}, 800, 0.5f);
    rig.cam.world.patches.back().material.reflectance = {0.44f, 0.24f, 0.17f};
    const polygon_point white = accurate_white(*rig.run(12).awb);
    // Both records are missing altogether, so the correction was not merely zero but left out.
    EXPECT_TRUE(read_record<i32>(rig.lib.notes(), 158).empty());
    EXPECT_TRUE(read_record<float>(rig.lib.notes(), 93).empty());
    EXPECT_LT(error_degrees(white, rig.cam.world.light), 0.5);
}

TEST(AwbClosedLoop, NoRunAllocates) {
    sim::camera_module data = sim::standard_module();
    data.tuning->awb->appearance = {{.cct = 2000}, {.cct = 9000}};
    sim::rig rig(sim::run_awb, data);
    rig.cam.world = sim::colorful_scene();
    sim::add_face(rig.cam.world, {2000, 2000, 5000, 5000});
    for (const oq_zeq_flash_status status : {oq_zeq_flash_status_off, oq_zeq_flash_status_main}) {
        rig.cam.in_force.ae->flashes = {{status, 50}};
        // Goes through the values 0 to 15, whether or not the enumeration names them.
        for (u32 mode = 0; mode < 16; ++mode) {
            // The capture stays outside the counted call, so that allocations of the simulation do
            // not enter the count.
            const sim::frame shot = rig.cam.capture();
            rig.wanted.awb.mode = oq_zeq_awb_mode{mode};
            EXPECT_EQ(allocations_in([&] { rig.lib.process(shot, rig.wanted); }), 0u);
        }
    }
}

// The accurate white point mixes the estimate from the frame alone with the one that the
// characterisation leads to; a mix takes at most all of the latter, which keeps it positive.
TEST(AwbRobustness, AWeightAboveOneForTheCharacterisationCountsAsOne) {
    // The weight is in Q8, so 256 is one. A new library and rig for each weight lets the pairs be
    // compared exactly: 257 and 65024, just above one and 254, must run through the same numbers
    // as 256.
    const auto settled_with = [](u16 weight_q8) {
        sim::camera_module data = sim::standard_module();
        data.tuning->awb->charact_weight_q8 = weight_q8;
        sim::rig rig(sim::run_awb, data);
        rig.cam.world = sim::colorful_scene();
        const oq_zeq_awb_results& result = *rig.run(10).awb;
        return std::pair(result.accurate_r_per_g, result.accurate_b_per_g);
    };
    const auto all_of_it = settled_with(256);
    EXPECT_GT(all_of_it.first, 0);
    EXPECT_GT(all_of_it.second, 0);
    for (const u16 weight_q8 : {u16{257}, u16{512}, u16{65024}}) {
        EXPECT_EQ(settled_with(weight_q8), all_of_it) << weight_q8;
    }
}

struct nonsense {
    // Default seeding gives the same sequence on each run, so a failing round can be repeated.
    // Adding or moving a draw changes the rounds that follow.
    std::minstd_rand random;

    // Yields 0 to limit - 1; a limit of zero would divide by zero.
    u16 below(u32 limit) { return wrap_to<u16>(random() % limit); }
    // Mixes the edges 0, 1 and 65535 with small and middling numbers. Both random candidates are
    // drawn even if not picked, so a word costs three draws.
    u16 word() { return std::array<u16, 5>{0, 1, 65535, below(40), below(2000)}[below(5)]; }
    oq_cmc_chromaticity point() { return {word(), word()}; }

    // The optional parts are dereferenced unchecked, so the module must come with tuning, white
    // balance record, flash emitters and colour matrices.
    void spoil(sim::camera_module& data) {
        sim::awb_record& awb = *data.tuning->awb;
        for (u16* field :
             {&awb.charact_weight_q8, &awb.min_grey_cells, &awb.range_window, &awb.range_min_width,
              &awb.middle_extension_q8, &awb.outer_extension_q8, &awb.filter_min_count,
              &awb.skin_factor_a_q8, &awb.skin_factor_b_q8, &awb.flash_factor_a_q8,
              &awb.flash_factor_b_q8, &awb.convergence_high_q8}) {
            // About half the fields keep their sound value, so that spoilt ones also meet valid
            // ones.
            if (below(2) == 0) *field = word();
        }
        awb.segment_count = below(120);
        // Half the time the two levels coincide, which leaves a range without width.
        awb.level_low = below(2) == 0 ? awb.level_high : 10;
        awb.appearance = {{word(), word(), word(), point(), word(), word()},
                          {word(), word(), word(), point(), word(), word()}};
        for (sim::awb_map_item& item : awb.restriction_maps[0].items) {
            if (below(8) == 0)
                item = {word(), point(), point(), point(), point(), point(), point()};
        }
        awb.skin_gamut[below(4)] = point();
        // Leaves zero to four points, so an emitter without a single point occurs as well.
        data.cmc->flash_emitters->at(below(2)).points.resize(below(5));
        data.cmc->color_matrices->at(below(4)).matrix_q16[below(9)] = word();
    }
};

TEST(AwbRobustness, NonsenseNeverReachesTheResultsOrTheHistory) {
    const sim::camera_module sound = sim::standard_module();
    sim::camera cam{.world = sim::colorful_scene()};
    sim::add_face(cam.world, {2000, 2000, 5000, 5000});
    const sim::frame shot = cam.capture();
    nonsense source;
    for (int round = 0; round < 60; ++round) {
        // A new copy for the round keeps the damage of earlier rounds from piling up.
        sim::camera_module data = sound;
        data.nvm.reset();
        source.spoil(data);
        balancer awb(data);
        awb.shot = shot;
        for (int frame = 0; frame < 8; ++frame) {
            // The request holds only the address of this range, so the run must take place within
            // the same pass of the loop.
            const oq_zeq_cct_range range{source.word(), source.word()};
            // Four frames in mode 0 build up a history before arbitrary modes follow.
            awb.wanted.awb = {oq_zeq_frame_use{source.below(5)},
                              oq_zeq_awb_mode{frame < 4 ? 0u : source.below(16)}, &range, nullptr};
            awb.shot.applied.ae->flashes = {{oq_zeq_flash_status{source.below(4)}, 50}};
            const oq_zeq_awb_results result = awb.run();
            // Closes the loop by hand: the next frame counts as taken with this result, so a bad
            // value would be carried on.
            awb.shot.applied.awb = result;
            // NaN fails both comparisons, so this check covers it too.
            ASSERT_TRUE(result.distance_from_convergence >= 0 &&
                        result.distance_from_convergence <= 1);
            for (const u16 id : {u16{81}, u16{100}}) {
                for (const float value : awb.record(id)) ASSERT_TRUE(std::isfinite(value)) << round;
            }
        }
    }
}

}  // namespace
}  // namespace zeq::test
