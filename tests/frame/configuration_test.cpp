/*
 * Builds configurations from simulated camera modules and checks how tuning, characterisation and
 * calibration memory are merged into one. Each test alters a module description, has it encoded
 * and parsed by the fixture, and then reads the finished configuration or the notes written on the
 * way. The focus tests follow the lens range through its possible sources, and the white
 * calibration tests follow measured light ratios into the restriction maps and the flash colours.
 * Expected values are exact wherever rounding down is part of the behaviour.
 */
#include "frame/config/configuration.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "sim/module.h"
#include "tests/support/notes.h"

namespace zeq {
namespace {

// Owns one configuration built from an encoded module. The encoded image and the parsed
// calibration memory are both gone when the constructor returns, so whatever a test reads through
// the configuration has to outlive them.
struct configured {
    explicit configured(const sim::camera_module& data) {
        const sim::module_image image = sim::encode(data);
        const oq_data_blob tuning_blob = sim::blob_of(image.tuning);
        const oq_data_blob nvm_blob = sim::blob_of(image.nvm);
        oq_nvm_data* nvm = nullptr;
        oq_nvm_parse(&nvm_blob, &nvm);
        configuration = tuningconfiguration_init(&tuning_blob, nvm, image.cmc.get(), notes.handle);
        oq_nvm_deinit(nvm);
    }
    ~configured() { tuningconfiguration_deinit(configuration); }

    // Declared first so that the notes exist before the configuration is built and are destroyed
    // only after the destructor has released it.
    test::notes notes;
    tuningconfiguration* configuration;
};

TEST(Configuration, WithoutTuningDataTheModuleIsIgnored) {
    sim::camera_module data = sim::standard_module();
    data.tuning.reset();
    const configured built(data);
    // The standard module does carry a characterisation, yet without tuning neither it nor a focus
    // range is taken over, and a default tuning with auto exposure enabled stands in.
    EXPECT_EQ(built.configuration->cmc, nullptr);
    EXPECT_FALSE(built.configuration->focus_range);
    EXPECT_EQ(built.configuration->tuning->ae_tuning.enable, 1u);
    EXPECT_EQ(built.notes.read<i16>(144), std::vector<i16>{-1});
}

TEST(Configuration, SingleTableModeKeepsOnlyTheFirstShadingTable) {
    sim::camera_module data = sim::standard_module();
    data.cmc->lsc_sections->grid_info.mode = oq_zeq_lsc_mode_single;
    EXPECT_EQ(configured(data).configuration->cmc->lsc_sections.grid_info->table_count, 1);
}

// A lens with two steps per micrometre of travel that focuses at infinity at position 100.
sim::camera_module module_with_lens(oq_cmc_actuator_kind kind) {
    sim::camera_module data{sim::tuning{}, sim::characterisation{}};
    data.tuning->af.emplace();
    data.cmc->optomechanics = oq_cmc_optomechanics{
        kind, 439, 30, 40, 70, 60, 50, 40, 30, 20, 10, 10, 60, 100, 120, 220, 1000, 5, 0, 0, 0};
    return data;
}

// An empty start or end means that the memory holds no measured limit on that side.
sim::calibration measured(i16 far, i16 near, std::optional<i16> start = {},
                          std::optional<i16> end = {}) {
    sim::calibration memory;
    memory.focus = sim::focus_calibration{{far, 0}, {near, 0}};
    memory.start = start;
    memory.end = end;
    return memory;
}

lens_position_table range_of(const sim::camera_module& data) {
    // The table is returned by value because the configuration it comes from is destroyed at the
    // end of this statement. The module must yield a focus range, since the optional is
    // dereferenced unchecked.
    return *configured(data).configuration->focus_range;
}

// Start, infinity, 85 mm and end.
std::array<i32, 4> ends_of(const sim::camera_module& data) {
    const lens_position_table range = range_of(data);
    return {range.position_soc, range.position_inf, range.position_85, range.position_eoc};
}

TEST(FocusRange, FromTheCalibrationMemoryAloneUnlessTheTuningForbidsIt) {
    sim::camera_module data{sim::tuning{}, {}, measured(300, 600, 0, 700)};
    EXPECT_EQ(range_of(data),
              (lens_position_table{68, 148, 164, 177, 188, 220, 270, 520, 622, 700}));
    // Far and near coincide here, so the memory describes no travel at all, and a usable range is
    // still expected.
    data.nvm = measured(5, 5);
    EXPECT_EQ(ends_of(data), (std::array{25, 74, 377, 377}));
    // The memory is unchanged, but the flag rules it out. This module has no characterisation to
    // turn to either, so the range expected here rests on neither source.
    data.tuning->af.emplace().flags = sim::af_range_from_cmc;
    EXPECT_EQ(range_of(data),
              (lens_position_table{79, 154, 164, 173, 179, 200, 232, 392, 457, 457}));
}

TEST(FocusRange, FromTheCharacterisationShiftedByTheActuatorsKind) {
    sim::camera_module data = module_with_lens(oq_cmc_actuator_unshifted);
    // Positions follow the travel at two steps per micrometre from 100: 10 micrometres give 120
    // and 70 give 240.
    EXPECT_EQ(range_of(data),
              (lens_position_table{60, 100, 120, 140, 160, 180, 200, 220, 240, 300}));
    // Shifting up moves start, infinity and 85 mm by 40, shifting down by 30 the other way, while
    // the end stays at 300.
    EXPECT_EQ(ends_of(module_with_lens(oq_cmc_actuator_shift_up)),
              (std::array{100, 140, 280, 300}));
    EXPECT_EQ(ends_of(module_with_lens(oq_cmc_actuator_shift_down)),
              (std::array{30, 70, 210, 300}));

    data.cmc->optomechanics->ref_position_1 = 400;
    EXPECT_TRUE(range_of(data).range_inverted);
    // With this second change infinity falls to 154, the value also expected above when neither
    // the memory nor a characterisation serves.
    data.cmc->optomechanics->ref_travel_1 = 60;
    EXPECT_EQ(range_of(data).position_inf, 154);
}

TEST(FocusRange, FromBothKeepsAMarginBelowInfinity) {
    const auto ends_with = [](oq_cmc_actuator_kind kind, const sim::calibration& memory) {
        sim::camera_module data = module_with_lens(kind);
        data.nvm = memory;
        return ends_of(data);
    };
    // Infinity lies 25 below the near measurement, 225 - 25 = 200, and 85 mm follows 140 further
    // on as the characterisation has it. Start and end are the measured 90 and 900.
    EXPECT_EQ(ends_with(oq_cmc_actuator_unshifted, measured(325, 225, 90, 900)),
              (std::array{90, 200, 340, 900}));
    // Without measured limits the range begins 40 before infinity and ends 60 beyond 85 mm: 240 -
    // 40 = 200 and 380 + 60 = 440.
    EXPECT_EQ(ends_with(oq_cmc_actuator_shift_up, measured(325, 225)),
              (std::array{200, 240, 380, 440}));
    EXPECT_EQ(ends_with(oq_cmc_actuator_shift_down, measured(325, 225)),
              (std::array{130, 170, 310, 370}));
    // Infinity would lie at 10: everything is lifted by 30, and the measured start no longer holds.
    EXPECT_EQ(ends_with(oq_cmc_actuator_shift_down, measured(135, 35, 5)),
              (std::array{0, 40, 180, 240}));
}

TEST(FocusRange, InvertedModuleMirrorsOnlyMeasurementsThatRiseTowardsNear) {
    sim::camera_module data = module_with_lens(oq_cmc_actuator_unshifted);
    data.cmc->optomechanics->ref_position_1 = 400;
    data.nvm = measured(300, 400);
    // Mirrored in a range of 1000, the measurements 300 and 400 become 700 and 600, and infinity
    // lies 25 below the nearer one at 575.
    EXPECT_EQ(ends_of(data), (std::array{535, 575, 715, 775}));
    data.nvm = measured(400, 300);
    // These already fall towards near, as an inverted module should, so they are used as they
    // stand: 300 - 25 = 275.
    EXPECT_EQ(ends_of(data), (std::array{235, 275, 415, 475}));
}

// The reference module sees r/g = b/g = 1 under lights of about 2850 K and 6500 K; this module's
// greens are 1000 above a black level of 16, in the order R, Gr, Gb, B.
sim::camera_module module_with_lights(u16 warm_red, u16 warm_blue, u16 cold_red, u16 cold_blue) {
    sim::camera_module data{sim::tuning{}, sim::characterisation{}, sim::calibration{}};
    sim::awb_record& awb = data.tuning->awb.emplace();
    awb.tuning_revision = 3;
    awb.restriction_maps.emplace_back();
    // One vertex lies beyond the cold light, one between the two lights and one beyond the warm
    // light. All start at 1024, which stands for a ratio of 1.
    for (const u16 cct : std::array<u16, 3>{9000, 4680, 2000}) {
        awb.restriction_maps[0].items.push_back({.cct = cct, .middle_lo = {1024, 1024}});
    }
    data.cmc->general.emplace();
    data.cmc->nvm_color_order = {oq_zeq_color_order_identity};
    // Black levels are stored in 256ths, so 4096 is the 16 that above_black adds to each average.
    data.cmc->black_level = {{{0, 0, {4096, 4096, 4096, 4096}}}};
    data.cmc->light_sources.emplace().reference = {{20522, 21539, 1024, 1024},
                                                   {29342, 26685, 1024, 1024}};
    data.cmc->flash_chromaticity = sim::flash_color{{1024, 1024}, {{2048, 2048}}};
    const auto above_black = [](u16 level) { return wrap_to<u16>(level + 16); };
    data.nvm->light_sources = {
        {50, 68, {above_black(cold_red), 1016, 1016, above_black(cold_blue)}},
        {206, 159, {above_black(warm_red), 1016, 1016, above_black(warm_blue)}}};
    return data;
}

// r/g and b/g of the first vertex at 9000 K, 4680 K and 2000 K.
std::vector<int> corrected_vertices(const sim::camera_module& data) {
    const configured built(data);
    std::vector<int> values;
    for (const trec_awb_map_item& item :
         built.configuration->tuning->awb_restriction_maps[0].items) {
        values.insert(values.end(), {item.middle_lo.r_per_g, item.middle_lo.b_per_g});
    }
    return values;
}

TEST(WhiteCalibration, BlendsTheRatiosOfTheLightsOnEitherSide) {
    const sim::camera_module data = module_with_lights(1100, 900, 900, 1100);
    const std::vector<int> values = corrected_vertices(data);
    // At the outer vertices the nearest light applies alone. The cold light measures 900 and 1100
    // over a green of 1000, so 1024 becomes 921 and 1126, rounded down; the warm light gives the
    // reverse.
    EXPECT_EQ((std::array{values[0], values[1], values[4], values[5]}),
              (std::array{921, 1126, 1126, 921}));
    // 4680 K is about midway between 2850 K and 6500 K, where 0.9 and 1.1 average to 1.
    EXPECT_NEAR(values[2], 1024, 2);

    const configured built(data);
    EXPECT_EQ(built.notes.read<u16>(124).at(1), 1024);
    EXPECT_EQ(built.notes.read<u16>(123).at(1), 921);
    EXPECT_EQ(built.notes.read<float>(125), (std::vector{1.1f, 0.9f, 0.9f, 1.1f}));
    // 5500 K lies 73 percent of the way to the cold light.
    EXPECT_NEAR(built.configuration->cmc->flash_chromaticity->points[0].r_per_g, 2048 * 0.954, 5);
}

TEST(WhiteCalibration, ReadsAveragesAndBlackLevelsEachInTheirOwnColourOrder) {
    // The last order does not exist, and counts as the first.
    constexpr std::array<std::string_view, 5> orders{"GRBG", "RGGB", "BGGR", "GBRG", "GRBG"};
    const auto in_order = [&](u16 order, u16 red, u16 green, u16 blue) {
        std::array<u16, 4> levels{};
        std::ranges::transform(orders[order], levels.begin(), [&](char channel) {
            return channel == 'R' ? red : channel == 'G' ? green : blue;
        });
        return levels;
    };
    for (u16 measured_order = 0; measured_order < orders.size(); ++measured_order) {
        // An offset of two keeps the two orders different in every round, so reading one of them
        // in the other's order would show.
        const auto sensor_order = wrap_to<u16>((measured_order + 2) % orders.size());
        sim::camera_module data = module_with_lights(1000, 1000, 1000, 1000);
        data.cmc->nvm_color_order->order = oq_zeq_color_order{measured_order};
        data.cmc->general->sensor_color_order = oq_zeq_color_order{sensor_order};
        std::ranges::copy(in_order(sensor_order, 10 << 8, 20 << 8, 30 << 8),
                          data.cmc->black_level->front().level);
        // With a single light left there is nothing to blend, and all three vertices get the same
        // correction.
        data.nvm->light_sources.resize(1);
        // Less the black levels of 10, 20 and 30 these are 1100, 1000 and 900, hence ratios of 1.1
        // and 0.9.
        std::ranges::copy(in_order(measured_order, 1110, 1020, 930),
                          data.nvm->light_sources[0].channel_average);
        EXPECT_EQ(corrected_vertices(data), (std::vector{1126, 921, 1126, 921, 1126, 921}))
            << measured_order;
    }
}

TEST(WhiteCalibration, LimitsLargeRatiosAndIgnoresImplausibleOnes) {
    const std::vector<int> values = corrected_vertices(module_with_lights(1400, 750, 1600, 900));
    // The cold red ratio of 1.6 is implausible and discards that light whole, its blue of 0.9
    // included. The warm ratios of 1.4 and 0.75 are only limited, to 1.35 and 0.8, which gives
    // 1382 and 819.
    EXPECT_EQ((std::array{values[0], values[1], values[4], values[5]}),
              (std::array{1024, 1024, 1382, 819}));

    const std::vector<int> unchanged(6, 1024);
    // A blue average right at the black level leaves every vertex alone, even those near the other
    // light, whose ratios are plausible.
    EXPECT_EQ(corrected_vertices(module_with_lights(1100, 0, 900, 1100)), unchanged);
    sim::camera_module uncalibrated = module_with_lights(1100, 900, 900, 1100);
    uncalibrated.tuning->awb->tuning_revision = 2;
    EXPECT_EQ(corrected_vertices(uncalibrated), unchanged);
}

TEST(WhiteCalibration, NeedsRestrictionMapsEvenForTheFlash) {
    sim::camera_module data = module_with_lights(1100, 900, 900, 1100);
    data.tuning->awb->restriction_maps.clear();
    const configured built(data);
    EXPECT_TRUE(built.notes.read<float>(125).empty());
    EXPECT_TRUE(built.notes.read<u16>(123).empty());
    // With maps present the same lights move this flash point to about 1954, so 2048 shows that
    // the flash was skipped too.
    const oq_cmc_flash_chromaticity& flash = *built.configuration->cmc->flash_chromaticity;
    EXPECT_EQ(flash.white_point.r_per_g, 1024);
    EXPECT_EQ(flash.points[0].r_per_g, 2048);
}

}  // namespace
}  // namespace zeq
