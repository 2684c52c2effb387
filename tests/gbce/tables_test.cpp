// The curves, the tables that are made from them, and creation.
#include <gtest/gtest.h>

#include <map>

#include "frame/handle.h"
#include "fsa/fsa.h"
#include "gbce/gbce.h"
#include "tests/gbce/rig.h"

namespace zeq::test {
namespace {

// Black 32 and white 160 of 256 under the tuning below; contrast 0 from 200 to 1500 lux.
constexpr histogram_points midtones{35, 40, 100, 120, 125, 130};

// The field counts 256 to a grey level, so 65535 is just under 256 and in effect lifts the limit
// on black. With the limit of 8, `midtones` could not reach a black of 32.
sim::gbce_table table_with(std::vector<sim::gbce_curve> curves) {
    return {.black_max_q16 = 65535, .curves = std::move(curves)};
}

// A flat curve gives the same value wherever black and white fall, which leaves only mixing,
// limits and the stretch factor to be seen in a result. The round brackets matter: `table(n,
// value)` makes n equal entries.
sim::gbce_curve flat_curve(u16 gamma, u16 tone, size_t gamma_length = 16, size_t tone_length = 16) {
    return {.gamma = table(gamma_length, gamma), .tone = table(tone_length, tone)};
}

TEST(GbceTables, AreTheDefaultCurvesBeforeAnyFrame) {
    gbce_rig rig;
    oq_zeq_gbce_results* results = nullptr;
    ASSERT_EQ(oq_zeq_gbce_run(rig.lib.handle(), nullptr, &results), oq_status_ok);
    // `tables_of` copies the entries, so these stay valid for the comparison at the end, after the
    // same handle has run again.
    const auto [gamma, tone] = tables_of(*results);
    ASSERT_EQ(gamma.size(), 1024u);
    ASSERT_EQ(tone.size(), 1024u);

    const std::map<size_t, u16> gamma_rows{{0, 0},      {1, 2},      {2, 4},      {4, 6},
                                           {8, 11},     {16, 21},    {32, 38},    {64, 66},
                                           {128, 105},  {256, 153},  {512, 200},  {768, 230},
                                           {1009, 254}, {1017, 254}, {1018, 255}, {1023, 255}};
    const std::map<size_t, u16> tone_rows{{0, 0},     {1, 406},   {2, 1089},  {4, 1720},
                                          {5, 1790},  {8, 1610},  {16, 1340}, {32, 1084},
                                          {38, 1024}, {64, 847},  {128, 626}, {256, 421},
                                          {512, 232}, {768, 129}, {1023, 58}};
    for (const auto& [index, value] : gamma_rows) EXPECT_EQ(gamma[index], value) << index;
    for (const auto& [index, value] : tone_rows) EXPECT_EQ(tone[index], value) << index;
    EXPECT_TRUE(std::ranges::is_sorted(gamma));
    // The tone curve climbs to its peak of 1790 at entry 5 and falls from there on. Both ranges
    // include entry 5, so the peak belongs to the climb and to the fall.
    EXPECT_TRUE(std::is_sorted(tone.begin(), tone.begin() + 6));
    EXPECT_TRUE(std::is_sorted(tone.rbegin(), tone.rend() - 5));

    rig.wanted.gbce.gbce_level = oq_zeq_gbce_level_base;
    // At the base level the histogram has no say, although `midtones` would be stretched at a
    // higher one.
    EXPECT_EQ(rig.show(frame_with(midtones, 1000), 3), (tables{gamma, tone}));
}

TEST(GbceTables, CompressTheCurvesBetweenBlackAndWhite) {
    // Straight curves, which entries 2 to 9 climb in seven equal steps.
    sim::gbce_curve line;
    for (int i = 0; i < 16; ++i) {
        // Gamma reaches 17 * 15 = 255 at the last entry, the full output scale, while tone falls
        // from 700 to 490.
        line.gamma.push_back(wrap_to<u16>(17 * i));
        line.tone.push_back(wrap_to<u16>(700 - 14 * i));
    }
    gbce_rig rig(module_with({.normal = table_with({line}), .video = {}}));
    // One frame goes only halfway from neutral and the second arrives, so three frames give
    // settled tables.
    const tables made = rig.show(frame_with(midtones, 1000), 3);
    // In a table of 16 entries one entry covers 16 grey levels: 32 / 16 = 2 and 160 / 16 = 10.
    EXPECT_EQ(rig.note(105), (std::vector{2, 10, 0}));

    // The toe runs from 0 to entry 3, the shoulder from entry 8 in steps of 36 / 8.
    EXPECT_EQ(made.gamma,
              (table{0, 12, 24, 36, 73, 109, 146, 182, 219, 219, 224, 228, 233, 237, 242, 246}));
    // Compressing 16 entries into the 8 between black and white makes the curve twice as steep, so
    // tone is doubled to match: 2 * 700 = 1400 up to black and 2 * 490 = 980 from entry 9. Between
    // them it falls by 420 / 7 = 60 an entry.
    EXPECT_EQ(made.tone, (table{1400, 1400, 1400, 1340, 1280, 1220, 1160, 1100, 1040, 980, 980, 980,
                                980, 980, 980, 980}));

    // `tables_of` reads only the first of the three gamma tables, so the other two are compared
    // here. A run without a new frame has to hand out the same curves again.
    const oq_zeq_gbce_results& results = *rig.lib.run_without_frame(rig.wanted).gbce;
    EXPECT_EQ(table(results.gamma_lut_1, results.gamma_lut_1 + 16), made.gamma);
    EXPECT_EQ(table(results.gamma_lut_2, results.gamma_lut_2 + 16), made.gamma);
}

TEST(GbceTables, HoldADamagedGammaCurveToTheOutputScale) {
    sim::gbce_curve steep = flat_curve(0, 1000);
    // The curve passes the output scale at entry 7, where 40 * 7 = 280 has to become 255. The last
    // entry would be 600.
    for (u16 i = 0; i < 16; ++i) steep.gamma[i] = wrap_to<u16>(40 * i);
    gbce_rig rig(module_with({.normal = table_with({steep}), .video = {}}));
    for (const oq_zeq_gbce_level level : {oq_zeq_gbce_level_base, oq_zeq_gbce_level_stretch}) {
        rig.wanted.gbce.gbce_level = level;
        const table gamma = rig.show(frame_with(midtones, 1000), 3).gamma;
        EXPECT_LE(std::ranges::max(gamma), 255) << level;
        if (level == oq_zeq_gbce_level_base) {
            EXPECT_EQ(gamma, (table{0, 40, 80, 120, 160, 200, 240, 255, 255, 255, 255, 255, 255,
                                    255, 255, 255}));
        }
    }
}

// Black is taken from the median and white has neither margin nor minimum, so both lie near grey
// level 55, about entry 3. They are still kept two entries apart, at 2 and 4, which bounds the
// stretch at 16 / 2 = 8.
TEST(GbceTables, LimitTheStretch) {
    sim::gbce_table eager = table_with({flat_curve(100, 9000)});
    eager.white_margin_low_q16 = eager.white_min_q16 = 0;
    eager.percentile_0_q16 = 32768;
    gbce_rig rig(module_with({.normal = eager, .video = {}}));
    const tables made = rig.show(frame_with({20, 20, 55, 55, 55, 55}, 1000), 3);
    EXPECT_EQ(rig.note(105), (std::vector{2, 4, 0}));
    // The product 8 * 9000 = 72000 does not fit 16 bits, so each entry holds 72000 - 65536 = 6464.
    EXPECT_EQ(made.tone, table(16, 8 * 9000 - 65536));
}

// Curve 0 is the base, curve 1 is mixed in for a boost and curve 2 for low light, with a weight
// out of 1024. Half of curve 1 gives 100 + (200 - 100) / 2 = 150, a quarter of curve 2 gives 100 -
// 80 / 4 = 80. With two curves, or below the contrast level, the weight is 0.
TEST(GbceTables, MixInAContrastCurveFromLevelTwo) {
    const std::vector three{flat_curve(100, 1000), flat_curve(200, 2000), flat_curve(20, 200)};
    const std::vector two{three[0], three[1]};
    const struct {
        std::vector<sim::gbce_curve> curves;
        oq_zeq_gbce_level level;
        double lux;
        i32 curve, weight;
        u16 gamma;
    } cases[] = {
        {three, oq_zeq_gbce_level_contrast, 3250, 1, 512, 150},
        {three, oq_zeq_gbce_level_contrast, 153, 2, 256, 80},
        {three, oq_zeq_gbce_level_default, 153, 2, 256, 80},
        {three, oq_zeq_gbce_level_stretch, 153, 0, 0, 100},
        {two, oq_zeq_gbce_level_contrast, 3250, 0, 0, 100},
    };
    for (const auto& each : cases) {
        gbce_rig rig(
            module_with({.normal = {.default_level = 2, .curves = each.curves}, .video = {}}));
        rig.wanted.gbce.gbce_level = each.level;
        // These levels put black at 0 and white at full scale, so no stretch factor enters the
        // tone values and they stay ten times gamma.
        const tables made = rig.show(frame_with({2, 10, 60, 150, 240, 250}, each.lux), 3);
        EXPECT_EQ(rig.note(108), std::vector{each.curve});
        EXPECT_EQ(rig.note(107), std::vector{each.weight});
        EXPECT_EQ(made.gamma[8], each.gamma);
        EXPECT_EQ(made.tone, table(16, 10 * each.gamma));
    }
}

TEST(GbceTables, AreMadeAfreshForEveryCallWhateverTheCallerWroteIntoThem) {
    gbce_rig rig;
    const sim::frame shot = frame_with(midtones, 1000);
    rig.wanted.gbce.gbce_level = oq_zeq_gbce_level_base;
    const tables base = rig.show(shot, 3);
    rig.wanted.gbce.gbce_level = oq_zeq_gbce_level_stretch;
    const tables stretched = rig.show(shot, 3);
    // If both levels gave equal tables, the checks below would pass without showing anything.
    ASSERT_NE(stretched, base);

    // The same frame again, once the caller has scribbled over what it was given.
    oq_zeq_gbce_results* results = nullptr;
    ASSERT_EQ(oq_zeq_gbce_run(rig.lib.handle(), nullptr, &results), oq_status_ok);
    // The caller gets writable pointers to tables of the library, so a table that was kept from an
    // earlier call would show the sevens.
    for (u16* const table :
         {results->gamma_lut_0, results->gamma_lut_1, results->gamma_lut_2, results->tone_map_lut})
        std::fill_n(table, 16, u16{7});
    EXPECT_EQ(rig.show(shot), stretched);
    // `results` comes from the earlier call and is read again after a later one, so the pointers
    // in it must still lead to the current tables.
    EXPECT_EQ(table(results->gamma_lut_1, results->gamma_lut_1 + results->gamma_lut_size),
              stretched.gamma);
    EXPECT_EQ(table(results->gamma_lut_2, results->gamma_lut_2 + results->gamma_lut_size),
              stretched.gamma);

    rig.wanted.gbce.gbce_level = oq_zeq_gbce_level_base;
    // One frame is enough, because a change of level takes effect at once, unlike a change of
    // scene.
    EXPECT_EQ(rig.show(shot), base);
}

// A gamma table of 16 entries is handed out and one of 15 is not, and a tone table of a single
// entry is not either. Each table is judged by itself, so one may have size 0 beside a good one.
// Without video rules the normal ones serve.
TEST(GbceTables, HaveTheModesLengthOrAreNotHandedOut) {
    const struct {
        std::optional<sim::gbce_table> video;
        size_t gamma_size, tone_size;
    } cases[] = {
        {std::nullopt, 32, 20},
        {table_with({flat_curve(50, 500, 16, 4000)}), 16, 4000},
        {table_with({flat_curve(50, 500, 15, 16)}), 0, 16},
        {table_with({flat_curve(50, 500, 64, 1)}), 64, 0},
        {table_with({}), 0, 0},
    };
    for (const auto& each : cases) {
        gbce_rig rig(module_with(
            {.normal = table_with({flat_curve(50, 500, 32, 20)}), .video = each.video}));
        // The normal mode runs first on the same handle, so the lengths must follow the mode from
        // call to call.
        const tables normal = rig.show({});
        EXPECT_EQ(normal.gamma.size(), 32u);
        EXPECT_EQ(normal.tone, table(20, 500));

        rig.wanted.gbce.frame_use = oq_zeq_frame_use_video;
        const tables video = rig.show({});
        EXPECT_EQ(video.gamma.size(), each.gamma_size);
        EXPECT_EQ(video.tone, table(each.tone_size, 500));
    }
}

TEST(GbceCreation, NotesItsStateWithoutAddresses) {
    const sim::library lib(module_with(
        {.normal = table_with(std::vector(12, flat_curve(1, 1, 32, 20))), .video = {}}));
    const std::vector<u8> image = read_record<u8>(lib.notes(), 103);
    // Guards the copy below, which has room for exactly 130 * 4 = 520 bytes.
    ASSERT_EQ(image.size(), 520u);
    std::vector<i32> words(130);
    std::memcpy(words.data(), image.data(), image.size());
    const auto words_at = [&](int first, int count) {
        return std::vector(words.begin() + first, words.begin() + first + count);
    };
    // Lengths stand in pairs, equal here because video has no rules of its own: 32 for gamma, 20
    // for tone. Of the twelve curves given, ten are counted.
    EXPECT_EQ(words_at(0, 14), (std::vector{0, 0, 0, 0, 0, 0, 256, 8, 32, 32, 20, 20, 10, 10}));
    EXPECT_EQ(words_at(14, 41), std::vector(41, 0));
    EXPECT_EQ(words_at(117, 13), (std::vector{499968, 64, 4, 4, 252, 0, 0, 0, 0, 256, 0, 0, 0}));
}

TEST(GbceCreation, FailsOnAFullPercentileListAndThenTheRunCallSaysSo) {
    const sim::library lib(sim::camera_module{});
    oq_zeq_handle& handle = *lib.handle();
    for (int i = 1; i <= 20; ++i)
        fsa_register_precentile(handle.fsa, percentile_list::frame, to_float(i) / 1000);
    // Released first, since the assignment below overwrites the only pointer that the handle has
    // to it.
    gbce_deinit(handle.gbce);
    handle.gbce = gbce_init(handle.tuning, handle.fsa, nullptr);
    EXPECT_EQ(handle.gbce, nullptr);
    EXPECT_EQ(gbce_init(handle.tuning, nullptr, nullptr), nullptr);

    oq_zeq_gbce_results stale{};
    // Starts out non-null, so that the null checked below must have been written by the call.
    oq_zeq_gbce_results* results = &stale;
    EXPECT_EQ(oq_zeq_gbce_run(&handle, nullptr, &results), oq_status_missing_data);
    EXPECT_EQ(results, nullptr);
}

}  // namespace
}  // namespace zeq::test
