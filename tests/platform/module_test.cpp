/*
 * Checks calibration memory parsing, characterisation copying and the conversions between exposure
 * or gain and sensor codes. The first two tests encode a simulated module into the form the
 * library takes and compare what comes back with the values put in. The conversion tests go both
 * ways through small hand-made descriptors whose codes can be worked out on paper. codes_of and
 * time_of are the two directions for exposure time, and both use the one sensor descriptor below
 * them in the chain.
 */
#include <gtest/gtest.h>
#include <oq_exc.h>
#include <oq_nvm.h>

#include "base/lsc_tables.h"
#include "sim/module.h"

namespace zeq {
namespace {

TEST(CalibrationMemory, ParsesBothSampleWidthsAndRefusesEveryTruncation) {
    sim::calibration memory;
    memory.focus = sim::focus_calibration{{100, 110}, {-5, 400}};
    memory.end = 700;
    memory.light_sources = {{1, 2, {3, 4, 5, 6}}};
    memory.lsc_width = 2;
    memory.lsc_height = 1;
    // A grid of two by one cells in four planes makes eight samples a table. They take one byte
    // each at 8 bits and two at 9 bits, which with one more byte a table gives the 9 and 17 in the
    // size check.
    memory.lsc = {{8, {1, 2, 3, 4, 5, 6, 7, 255}}, {9, {1, 2, 3, 4, 5, 6, 7, 511}}};
    const sim::bytes whole = sim::encode(memory);
    ASSERT_EQ(whole.size(), 24u + 10 + 9 + 17);

    oq_nvm_data* nvm = nullptr;
    oq_data_blob blob = sim::blob_of(whole);
    ASSERT_EQ(oq_nvm_parse(&blob, &nvm), oq_status_ok);
    EXPECT_EQ(nvm->far[1], 110);
    EXPECT_EQ(nvm->near[0], -5);
    EXPECT_EQ(nvm->start, nullptr);
    EXPECT_EQ(nvm->end[0], 700);
    EXPECT_EQ(nvm->light_sources[0].channel_average[3], 6);
    EXPECT_EQ(nvm->lsc[0].planes[3][1], 255);
    // Samples lie plane after plane, so plane 1, cell 0 is sample 1 * 2 + 0 = 2 of the list, the
    // value 3.
    EXPECT_EQ(nvm->lsc[1].planes[1][0], 3);
    EXPECT_EQ(nvm->lsc[1].planes[3][1], 511);
    oq_nvm_deinit(nvm);

    // Each proper prefix, from 0 to 59 bytes, must be refused. The pointer still holds the address
    // of the released parse when the loop begins, so the null check proves that a failed parse
    // clears it.
    for (size_t size = 0; size < whole.size(); ++size) {
        const sim::bytes cut(whole.data(), whole.data() + size);
        blob = sim::blob_of(cut);
        EXPECT_EQ(oq_nvm_parse(&blob, &nvm), oq_status_missing_data);
        EXPECT_EQ(nvm, nullptr);
    }
}

TEST(Characterisation, CopyOutlivesItsSourceAndHasTruthfulCounts) {
    const sim::characterisation sections = *sim::standard_module().cmc;
    sim::parsed_cmc source = sim::encode(sections);
    // The count claims three entries but there is no array behind it, so the copy has to report 0.
    const oq_cmc_color_matrices without_entries{3, nullptr};
    source->color_matrices = &without_entries;
    const sim::parsed_cmc copy(oq_cmc_deep_copy(source.get()));
    // The source goes before the copy is read, so a pointer still shared between them would be
    // caught by the checks below, above all when run under a sanitizer.
    source.reset();

    EXPECT_EQ(copy->module_text, *sections.module_text);
    EXPECT_EQ(copy->color_matrices->count, 0);
    EXPECT_TRUE(
        std::ranges::equal(lsc_gains(copy->lsc_sections, 4), sections.lsc_sections->gains(4)));
    EXPECT_EQ(copy->lsc_reference->tables[1].gains[7], sections.lsc_reference->tables[1].gains[7]);
    EXPECT_EQ(copy->flash_emitters->emitters[1].points[2].b_per_g,
              sections.flash_emitters->at(1).points[2].b_per_g);
}

// Lines of 33 1/3 microseconds, with 100 to 800 pixels of fine integration.
constexpr oq_exc_sensor_descriptor sensor{30, 1000, 1000, 0, 100, 200, 2, 4};

std::pair<int, int> codes_of(i32 time_us, const oq_cmc_sensor_limits* limits = nullptr) {
    u16 coarse = 0;
    u16 fine = 0;
    // Both codes start at zero and the status is ignored; callers judge by the codes alone.
    oq_exc_exposure_time_to_sensor_units(limits, &sensor, time_us, &coarse, &fine);
    return {coarse, fine};
}

i32 time_of(std::pair<int, int> codes) {
    i32 time_us = 0;
    oq_exc_sensor_units_to_exposure_time(&sensor, wrap_to<u16>(codes.first),
                                         wrap_to<u16>(codes.second), &time_us);
    return time_us;
}

TEST(ExposureConversion, TimeRoundsDownWithinTheSensorsLimits) {
    const oq_cmc_sensor_limits limits{500, 2000};
    // 110 us are 3300 pixels, so 3 lines and 300. 101 us are 3030, and a remainder of 30 is below
    // the least fine time of 100, so the result falls back to 2 lines with the largest fine time,
    // 800.
    EXPECT_EQ(codes_of(110), std::pair(3, 300));
    EXPECT_EQ(codes_of(101), std::pair(2, 800));
    EXPECT_EQ(codes_of(-1), std::pair(2, 100));
    EXPECT_EQ(codes_of(INT32_MAX, &limits), std::pair(500, 800));
    // 4000 pixels last 133.3 us and the way back rounds up. Were both directions to round down,
    // repeated conversion could drift to ever shorter times.
    EXPECT_EQ(time_of({4, 0}), 134);
    // The shortest exposure, 2 lines and 100 pixels, lasts exactly 70 us; below that the result
    // would exceed the request.
    for (i32 time_us = 70; time_us < 1000; ++time_us) {
        const i32 once = time_of(codes_of(time_us));
        ASSERT_LE(once, time_us);
        ASSERT_EQ(time_of(codes_of(once)), once);
    }

    const oq_exc_sensor_descriptor zeroed{};
    i32 time_us = 7;
    EXPECT_EQ(oq_exc_sensor_units_to_exposure_time(&zeroed, 1, 1, &time_us),
              oq_status_bad_argument);
    EXPECT_EQ(time_us, 0);
    u16 coarse = 7;
    u16 fine = 7;
    EXPECT_EQ(oq_exc_exposure_time_to_sensor_units(nullptr, &zeroed, 100, &coarse, &fine),
              oq_status_bad_argument);
    EXPECT_EQ(std::tuple(coarse, fine), std::tuple(0, 0));
}

// Both sections describe the gains 1, 1.5, 2, 4, 6 and 8 at the codes 0, 2, 4, 5, 6 and 7. The
// second section counts one range, which ends at code 4, so its higher codes can come from the
// pairs alone.
TEST(ExposureConversion, AnalogCodesStepThroughRangesAndPairs) {
    const std::array<oq_cmc_analog_gain_range, 2> ranges{
        {{1 << 16, 2 << 16, 0, 4, 2}, {2 << 16, 8 << 16, 4, 7, 1}}};
    const std::array<oq_cmc_analog_gain_pair, 6> pairs{
        {{1 << 16, 0}, {3 << 15, 2}, {2 << 16, 4}, {4 << 16, 5}, {6 << 16, 6}, {8 << 16, 7}}};
    for (const oq_cmc_analog_gain section :
         {oq_cmc_analog_gain{2, 0, ranges.data(), nullptr},
          oq_cmc_analog_gain{1, 6, ranges.data(), pairs.data()}}) {
        u16 code = 0;
        for (size_t i = 0; i < pairs.size(); ++i) {
            // The first code has nothing below it, so stepping down or asking for less gain stays
            // there.
            const u16 below = pairs[i == 0 ? 0 : i - 1].code;
            float gain = 0;
            oq_exc_sensor_units_to_analog_gain(&section, pairs[i].code, &gain);
            EXPECT_EQ(gain, from_fixed<16>(pairs[i].gain_q16));
            oq_exc_analog_gain_to_sensor_units(&section, gain, &code);
            EXPECT_EQ(code, pairs[i].code);
            oq_exc_analog_gain_to_sensor_units(&section, gain - 0.001f, &code);
            EXPECT_EQ(code, below);
            oq_exc_get_analog_gain_code(&section, pairs[i].code, -1, &code);
            EXPECT_EQ(code, below);
            oq_exc_get_analog_gain_code(&section, pairs[i].code, +1, &code);
            EXPECT_EQ(code, pairs[std::min(i + 1, pairs.size() - 1)].code);
        }
    }
}

TEST(ExposureConversion, DigitalGainTakesTheNearestValidCode) {
    const oq_cmc_digital_gain section{256, 1023};
    // Codes are gains in units of 1/256: 1.502 is 384.5 and goes to 385. Out of range gains are
    // held at 256 or 1023, and NaN takes the lower end.
    for (const auto& [gain, expected] :
         {std::pair{1.502f, 385}, {0.5f, 256}, {NAN, 256}, {1e30f, 1023}}) {
        u16 code = 0;
        oq_exc_digital_gain_to_sensor_units(&section, gain, &code);
        EXPECT_EQ(code, expected) << gain;
    }
    float gain = 0;
    oq_exc_sensor_units_to_digital_gain(&section, 384, &gain);
    EXPECT_EQ(gain, 1.5f);
}

}  // namespace
}  // namespace zeq
