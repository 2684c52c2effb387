// Gains, black level, colour matrix and saturation.
#include "util/color.h"
#include "tests/pa/adaptor.h"

namespace zeq::test {
namespace {

using gain_list = std::array<float, 4>;

gain_list gains_of(const oq_zeq_pa_results& results) {
    // The order is green-red, red, blue, green-blue. The cast compiles only while the gains are
    // exactly four floats in size.
    return std::bit_cast<gain_list>(*results.color_gains);
}

TEST(Adaptor, NeedsLensShadingDataAndWhiteBalanceResults) {
    sim::camera_module data = sim::standard_module();
    data.cmc->lsc_sections.reset();
    EXPECT_EQ(sim::rig(sim::run_pa, data).step().status, oq_status_missing_data);

    adaptor pa;
    pa.input.awb_results = nullptr;
    const oq_zeq_pa_results& results = pa.run();
    EXPECT_EQ(results.color_matrix, nullptr);
    EXPECT_EQ(results.lsc_tables, nullptr);
    EXPECT_EQ(gains_of(results), (gain_list{1, 1, 1, 1}));
    EXPECT_EQ(results.saturation_factor, 1);

    pa.input.awb_results = &pa.awb;
    EXPECT_EQ(&pa.run(), &results);
    // Once a run has had white balance results, losing them no longer takes the tables away: this
    // run is expected to report a table built.
    pa.input.awb_results = nullptr;
    EXPECT_EQ(pa.run().lsc_updated, 1);
}

TEST(Adaptor, WorksBeforeTheFirstFrame) {
    adaptor pa;
    const oq_zeq_pa_results& results = pa.run_without_frame();
    // A ratio of 0.5 stands in for the missing statistics. It equals a level of 128 of 256, far
    // above the dark range in which the matrix fades, hence a first coefficient above 1.
    EXPECT_EQ(results.brightness_ratio, 0.5f);
    EXPECT_EQ(results.saturation_factor, 1);
    EXPECT_EQ(results.lsc_updated, 1);
    EXPECT_GT(results.color_matrix[0], 1);
}

TEST(Gains, MakeTheFinalWhitePointGreyAndSurviveAnUnusableOne) {
    adaptor pa;
    EXPECT_EQ(gains_of(pa.run()), (gain_list{1, 2, 1.25f, 1}));
    pa.awb.final_r_per_g = 1.5f;
    pa.awb.final_b_per_g = 0.75f;
    // The reciprocals are 0.667 for red, 1 for green and 1.333 for blue. All are scaled by 1.5 so
    // that the smallest gain becomes 1.
    const gain_list warm{1.5f, 1, 2, 1.5f};
    EXPECT_EQ(gains_of(pa.run()), warm);

    // Any unusable ratio, in either place, leaves the last good gains standing. 1e-42 is positive,
    // but its reciprocal is too large for a float.
    for (const float ratio : {0.0f, -1.0f, 1e-42f, infinite, not_a_number}) {
        pa.awb = {0.5f, 0.8f, ratio, 1, 5000, 0};
        EXPECT_EQ(gains_of(pa.run()), warm) << ratio;
        pa.awb = {0.5f, 0.8f, 1, ratio, 5000, 0};
        EXPECT_EQ(gains_of(pa.run()), warm) << ratio;
    }

    const gain_list multipliers{2, 3, not_a_number, 0.5f};
    pa.input.color_gain_multipliers = multipliers.data();
    // The extra run shows that the multipliers apply to the held gains and do not pile up:
    // green-red is 1.5 * 2 = 3 after both runs. The NaN counts as 1, and 1.5 * 0.5 = 0.75 shows
    // that a product may fall below 1.
    pa.run();
    EXPECT_EQ(gains_of(pa.run()), (gain_list{3, 3, 2, 0.75f}));

    // No channel is amplified by less than nothing.
    const gain_list negative{-2, 3, 1, -1e-30f};
    pa.input.color_gain_multipliers = negative.data();
    // Both negative entries count as 1, however small, while the red gain still becomes 1 * 3.
    EXPECT_EQ(gains_of(pa.run()), (gain_list{1.5f, 3, 2, 1.5f}));
}

TEST(BlackLevel, IsInterpolatedInGainThenTimeAndHeldBeyondTheTable) {
    const auto at = [](u32 time_us, u32 gain, u16 level) {
        // The gain is stored in 1/65536. The fourth level runs 1000 above the first, which shows
        // that each channel is interpolated on its own.
        return oq_cmc_black_level_entry{
            time_us, gain << 16, {level, 1, 2, wrap_to<u16>(level + 1000)}};
    };
    using table = std::vector<oq_cmc_black_level_entry>;
    const table square{at(20000, 2, 90), at(10000, 1, 60), at(40000, 4, 500),
                       at(20000, 1, 80), at(10000, 2, 70), at(5000, 1, 9)};
    // For 15000 us at gain 1.5, the gain comes first: 65 at 10000 us and 85 at 20000 us. Halfway
    // in time that gives 75. The entries are unsorted on purpose, 82.5 comes out as 82, NaN takes
    // the lowest gain, and of two equal entries the later one wins.
    const struct {
        table entries;
        i32 time_us;
        float gain;
        u16 level;
    } cases[] = {{square, 15000, 1.5f, 75},
                 {square, 12500, 1, 65},
                 {square, 20000, 1.25f, 82},
                 {square, 100, 0.5f, 9},
                 {square, 90000, infinite, 500},
                 {square, 10000, not_a_number, 60},
                 // Only the longest time has a gain above 3, but the nearer time counts.
                 {square, 15000, 3, 80},
                 {{at(10000, 1, 65), at(10000, 2, 64)}, 777, 1.5f, 64},
                 {{at(10000, 1, 5), at(10000, 1, 6)}, 10000, 1, 6}};
    for (const auto& [entries, time_us, gain, level] : cases) {
        sim::camera_module data = sim::standard_module();
        data.cmc->black_level = entries;
        adaptor pa(data);
        pa.exposure.exposure_time_us = time_us;
        pa.exposure.analog_gain = gain;
        pa.run();
        // The next run therefore reads what the first one computed, not a level looked up anew.
        pa.input.exposure = nullptr;  // which keeps the levels
        const u16* const levels = pa.run().black_level;
        EXPECT_EQ(std::vector<int>(levels, levels + 4), (std::vector{+level, 1, 2, level + 1000}))
            << time_us << " us at gain " << gain;
    }

    sim::camera_module data = sim::standard_module();
    data.cmc->black_level.reset();
    EXPECT_EQ(adaptor(data).run().black_level[0], 0);
}

// Two lights, at R/G 1 and 0.5. Their pipeline matrices begin (2, -1) and (4, -3).
sim::camera_module module_with_two_matrices() {
    sim::camera_module data = sim::standard_module();
    constexpr i32 one = 65536;
    auto& matrices = *data.cmc->color_matrices;
    matrices.resize(2);
    for (i32 i = 0; oq_cmc_color_matrix & entry : matrices) {
        // The increment happens here, so the ratio below already uses the new i: 256 / 1 is R/G 1
        // and 256 / 2 is 0.5, in 1/256. Each row sums to one, which keeps grey grey.
        const i32 red = 2 * ++i * one;
        entry.r_per_g = wrap_to<u16>(256 / i);
        entry.b_per_g = 128;
        std::ranges::copy(std::array{red, one - red, 0, 0, one, 0, 0, 0, one},
                          entry.second_matrix_q16);
    }
    return data;
}

TEST(ColorMatrix, BlendsByInverseSquaredDistanceFromTheAccurateWhitePoint) {
    adaptor pa(module_with_two_matrices());
    // The distances are 0.125 and 0.375, so the inverse squares relate as 9 to 1 and the weights
    // are 0.9 and 0.1. The first coefficient is 0.9 * 2 + 0.1 * 4 = 2.2. The final white point
    // stays at 0.5 and 0.8, so using it by mistake would show.
    pa.awb.accurate_r_per_g = 0.875f;  // distances of 1 to 3
    pa.awb.accurate_b_per_g = 0.5f;
    const float* const matrix = pa.run().color_matrix;
    EXPECT_FLOAT_EQ(matrix[0], 2.2f);
    EXPECT_FLOAT_EQ(matrix[1], -1.2f);
    EXPECT_EQ(pa.note(117), std::vector(matrix, matrix + 9));
    EXPECT_FLOAT_EQ(pa.note(114).at(0), 0.9f);
    EXPECT_FLOAT_EQ(pa.note(114).at(1), 0.1f);
    // The matrices lie end to end in this note, nine values each, so index 9 is the first
    // coefficient of the second one.
    EXPECT_EQ(pa.note(122).at(9), 4);

    sim::camera_module data = sim::standard_module();
    data.cmc->color_matrices.reset();
    EXPECT_TRUE(std::ranges::equal(std::span(adaptor(data).run().color_matrix, 9), identity_3x3));
}

TEST(ColorMatrix, FadesInTheDarkAndSurvivesAnUnusableWhitePoint) {
    adaptor pa(module_with_two_matrices());
    // This is exactly the first light, at distance 0, where an inverse square has no value; the
    // first matrix must get the whole weight.
    pa.awb.accurate_r_per_g = 1;
    pa.awb.accurate_b_per_g = 0.5f;
    // The share of the matrix against the identity rises from 0 at level 5 to 1 at level 20, so
    // level 13 gives 8/15. The levels go up and down to show that nothing is smoothed over frames.
    for (const auto& [level, share] :
         {std::pair<u8, float>{3, 0}, {5, 0}, {20, 1}, {19, 14 / 15.0f}, {13, 8 / 15.0f}}) {
        pa.shot = sim::uniform_frame(12, 8, sim::cell_of(level, level, level));
        pa.shot.id = level;
        const oq_zeq_pa_results& results = pa.run();
        EXPECT_NEAR(results.color_matrix[0], 1 + share, 1e-4) << +level;
        EXPECT_NEAR(results.color_matrix[1], -share, 1e-4) << +level;
        EXPECT_NEAR(results.brightness_ratio, level / 256.0, 1e-6) << +level;
    }

    const std::vector<float> matrix = pa.note(117);
    const std::vector<float> weights = pa.note(114);
    // 1e30 is finite, but its square overflows a float. In all three cases the matrix and the
    // weights of the last usable white point stay.
    for (const float ratio : {not_a_number, infinite, 1e30f}) {
        pa.awb.accurate_b_per_g = ratio;
        pa.run();
        EXPECT_EQ(pa.note(117), matrix) << ratio;
        EXPECT_EQ(pa.note(114), weights) << ratio;
    }
}

// The simulated wall is mid grey, so the library sees the scene's illuminance.
float saturation_at(float lux, const std::optional<sim::saturation_record>& record) {
    sim::camera_module data = sim::standard_module();
    data.tuning->saturation = record;
    adaptor pa(data);
    sim::camera cam;
    cam.world.lux = lux;
    // The exposure shrinks as the light grows, so the wall keeps its brightness at every
    // illuminance. The lower bound of 1 avoids a division by 0 in complete darkness.
    cam.in_force.ae = sim::fixed_exposure(round_to<i32>(3e7f / std::max(lux, 1.0f)));
    pa.shot = cam.capture();
    const float saturation = pa.run().saturation_factor;
    EXPECT_EQ(pa.note(141), std::vector{saturation});
    return saturation;
}

TEST(Saturation, FollowsTheTunedTableOverTheIlluminance) {
    const sim::saturation_record table{
        .entries = {{1000, 120}, {60000, 50}, {100, 80}, {5000, 120}}};
    EXPECT_FLOAT_EQ(saturation_at(50, table), 0.8f);
    // 550 lux is halfway between 100 and 1000, so 80 % and 120 % average to 100 %. The illuminance
    // is itself estimated from the frame, hence the tolerance.
    EXPECT_NEAR(saturation_at(550, table), 1, 0.015);
    EXPECT_FLOAT_EQ(saturation_at(2000, table), 1.2f);
    EXPECT_FLOAT_EQ(saturation_at(70000, table), 0.5f);
    // An illuminance of 0 gives 1 instead of the 80 % held below the first entry.
    EXPECT_EQ(saturation_at(0, table), 1);
    // A record that is present but disabled or empty gives exactly 1. It does not fall back on the
    // gain, which would give 1.1 here.
    EXPECT_EQ(saturation_at(50, {{.enable = 0, .entries = table.entries}}), 1);
    EXPECT_EQ(saturation_at(50, sim::saturation_record{}), 1);
}

TEST(Saturation, ATableCutShortCountsAsNone) {
    // 80 % at every illuminance, where the gain of 1 alone would give 110 %.
    const sim::bytes table = sim::encode(sim::saturation_record{.entries = {{0, 80}, {65535, 80}}});
    // Both entries say 80 %, so 1.1 at 19 bytes shows that nothing of the shortened table is used.
    for (const auto& [size, saturation] :
         {std::pair<size_t, float>{20, 0.8f}, {19, 1.1f}, {12, 1.1f}, {11, 1.1f}}) {
        sim::camera_module data = sim::standard_module();
        data.tuning->raw_records = {sim::resized_record(table, size)};
        adaptor pa(data);
        EXPECT_FLOAT_EQ(pa.run().saturation_factor, saturation) << size << " bytes";
    }
}

TEST(Saturation, FallsWithTheGainWithoutATable) {
    const auto up_to = [](u32 gain) {
        return sim::analog_gain_section{{{1 << 16, gain << 16, 16, 256, 1}}, {}};
    };
    sim::analog_gain_section with_pairs = up_to(32);
    with_pairs.pairs = {{1 << 16, 0}, {8 << 16, 1}};
    // The saturation falls from 1.1 at gain 1 to 1 at gain 4, then to 0.8 at the highest gain,
    // which is 16 without a section. With a highest gain of 12, gain 6 gives 1 - 0.2 * 2 / 8 =
    // 0.95. The pairs end at 8 and overrule the 32 beside them. At or above the highest gain the
    // result is 0.8, even when that gain is 4 or less.
    const struct {
        std::optional<sim::analog_gain_section> section;
        float gain;
        float saturation;
    } cases[] = {{{}, 0.5f, 1.1f},      {{}, 2.5f, 1.05f},     {{}, 4, 1},
                 {{}, 10, 0.9f},        {{}, 20, 0.8f},        {{}, not_a_number, 0.8f},
                 {up_to(12), 6, 0.95f}, {with_pairs, 6, 0.9f}, {up_to(4), 4, 0.8f},
                 {up_to(2), 5, 0.8f}};
    for (const auto& [section, gain, saturation] : cases) {
        sim::camera_module data = sim::standard_module();
        data.cmc->analog_gain = section;
        adaptor pa(data);
        pa.exposure.analog_gain = gain;
        EXPECT_FLOAT_EQ(pa.run().saturation_factor, saturation) << gain;
        pa.input.exposure = nullptr;
        // Without an exposure there is no gain to go by, and the factor is neutral and not the
        // last one.
        EXPECT_EQ(pa.run().saturation_factor, 1);
    }
}

}  // namespace
}  // namespace zeq::test
