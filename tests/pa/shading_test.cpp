// Lens-shading tables by colour temperature: weights, timing and crop.
#include "frame/handle.h"
#include "pa/shading/schedule.h"
#include "pa/shading/tables.h"
#include "pa/state.h"
#include "tests/pa/adaptor.h"

namespace zeq::test {
namespace {

// One table per temperature. The gain at (x, y) of plane p of table t is 4096 (t + 1) + 1000 p +
// 32 y + x.
sim::camera_module module_with_tables(std::initializer_list<float> ccts, u16 width = 17,
                                      u16 height = 13) {
    sim::camera_module data = sim::standard_module();
    data.tuning->pa->shading_mode = 1;
    // With no chromaticities here and version 100 in the set, a table's temperature comes from the
    // x and y in its own head.
    data.cmc->lsc_chromaticities.clear();
    sim::lsc_table_set& set = data.cmc->lsc_sections.emplace();
    set.grid_info = {{}, 100, {}, oq_zeq_lsc_mode_characterised, 0, width, height};
    for (const float cct : ccts) {
        std::vector<u16> gains;
        for (int i = 0; i < 4 * width * height; ++i) {
            // `table_count` still counts only the tables added before this one, so it serves as t:
            // the point (2, 1) of plane 3 in the second table gets 8192 + 3000 + 32 + 2 = 11226.
            gains.push_back(wrap_to<u16>(4096 * (set.grid_info.table_count + 1) +
                                         1000 * (i / width / height) + 32 * (i / width % height) +
                                         i % width));
        }
        const sim::cie_xy xy = sim::black_body_xy(cct);
        // The head holds x and y in units of 1/65536, so 0.25 is stored as 16384.
        set.add({0, 0, round_to<u16>(xy.x * 65536), round_to<u16>(xy.y * 65536)}, gains);
    }
    return data;
}

// Each call starts a new adaptor, whose first run takes the light over without delay. A reused one
// would hold the weights back by the timing rules tested further down. The weights are listed by
// table, and 256 is a full share.
table_weights weights_at(u32 cct, const sim::camera_module& data) {
    adaptor pa(data);
    pa.awb.cct = cct;
    pa.run();
    return pa.weights();
}

TEST(Shading, SharesTheWeightBetweenTheNeighboursOfTheLight) {
    // McCamy's cubic makes 7504, 2857, 5001 and 2857 K of these.
    sim::camera_module data = module_with_tables({1, 1, 1, 1});
    // The temperatures are unsorted and 2857 K occurs twice. Of the two equal tables the first
    // takes the weight, which is why table 3 stays at 0 throughout.
    const std::pair<u16, u16> xy[]{{19594, 20638}, {29333, 26703}, {22617, 23044}, {29333, 26703}};
    for (size_t table = 0; table < 4; ++table)
        lsc_head(data.cmc->lsc_sections->view(), table) = {0, 0, xy[table].first, xy[table].second};

    EXPECT_EQ(weights_at(4000, data), (table_weights{0, 85, 171, 0}));  // 250 in 350 to 200 mireds
    // Here the share is linear in kelvin, not in mireds: (6000 - 5001) / (7504 - 5001) of 256 is
    // 102, where reciprocals would give about 128.
    EXPECT_EQ(weights_at(6000, data), (table_weights{102, 0, 154, 0}));
    // Nothing is extrapolated past the warmest or the coldest table; the nearest one gets the full
    // 256.
    EXPECT_EQ(weights_at(2000, data), (table_weights{0, 256, 0, 0}));
    // 0 K has no reciprocal and must still end at the warmest table.
    EXPECT_EQ(weights_at(0, data), (table_weights{0, 256, 0, 0}));
    EXPECT_EQ(weights_at(9000, data), (table_weights{256, 0, 0, 0}));
    EXPECT_EQ(weights_at(2000000000, data), (table_weights{256, 0, 0, 0}));
}

TEST(Shading, AtATablesOwnLightTheOutputIsThatTableAndBetweenTwoItLiesBetweenThem) {
    // McCamy's cubic makes 2857 and 7504 K of these; the tables differ by 4096 everywhere.
    sim::camera_module data = module_with_tables({1, 1});
    lsc_head(data.cmc->lsc_sections->view(), 0) = {0, 0, 29333, 26703};
    lsc_head(data.cmc->lsc_sections->view(), 1) = {0, 0, 19594, 20638};
    const std::span<const u16> warm = data.cmc->lsc_sections->gains(0);
    const std::span<const u16> cold = data.cmc->lsc_sections->gains(1);
    // The gains are copied out because the adaptor that produced them ends with the call.
    const auto output_at = [&](u32 cct) {
        adaptor pa(data);
        pa.awb.cct = cct;
        const oq_zeq_pa_results& results = pa.run();
        EXPECT_EQ(results.lsc_updated, 1);
        const std::span<const u16> gains = lsc_gains(*results.lsc_tables, 0);
        return std::vector<u16>(gains.begin(), gains.end());
    };

    EXPECT_TRUE(std::ranges::equal(output_at(2857), warm));
    EXPECT_TRUE(std::ranges::equal(output_at(7504), cold));
    for (const u32 cct : {3000, 4500, 5499, 5500, 7000}) {
        const std::vector<u16> gains = output_at(cct);
        ASSERT_EQ(gains.size(), warm.size());
        for (size_t i = 0; i < gains.size(); ++i) {
            // One count of slack below: the blend truncates each share separately, so two shares
            // of nearly equal gains can add up to one less than the smaller gain.
            ASSERT_GE(gains[i] + 1, std::min(warm[i], cold[i])) << cct << " K at " << i;
            ASSERT_LE(gains[i], std::max(warm[i], cold[i])) << cct << " K at " << i;
        }
        // The bounds above would also accept an output that snaps to one of the tables; the strict
        // comparison proves a real mixture.
        EXPECT_TRUE(gains[0] > warm[0] && gains[0] < cold[0]) << cct;
    }
}

TEST(Shading, NewerSectionsPlaceTheirTablesByTheSensorsResponse) {
    // The heads and the chromaticities contradict each other on purpose: by its head table 0 is
    // the cold one, by the chromaticities it is the warm one. The weights therefore show which
    // source was used.
    sim::camera_module data = module_with_tables({6500, 2856});
    data.cmc->lsc_chromaticities = {{512, 26}, {26, 512}};  // very warm, very cold
    EXPECT_EQ(weights_at(1800, data), (table_weights{0, 256}));
    data.cmc->lsc_sections->grid_info.version = 101;
    EXPECT_EQ(weights_at(1800, data), (table_weights{256, 0}));
    EXPECT_EQ(weights_at(12000, data), (table_weights{0, 256}));
    // Without both of these records the chromaticities can't be turned into temperatures, and
    // version 101 falls back to the heads: 12000 K picks the 6500 K table again.
    data.cmc->light_sources.reset();
    data.tuning->awb.reset();
    EXPECT_EQ(weights_at(12000, data), (table_weights{256, 0}));
}

TEST(Shading, TheThresholdGrowsWithTheTemperature) {
    // The threshold rises faster than the temperature itself: it is 10% of 1000 K but 21% of 6500
    // K.
    for (const auto [cct, threshold] :
         {std::array<u32, 2>{1000, 100}, {3000, 466}, {4200, 746}, {5000, 952}, {6500, 1374}}) {
        EXPECT_EQ(lsc_cct_threshold(cct, 6553), threshold);
    }
}

TEST(Shading, AJumpOfTheLightWaitsATenthOfASecondAndAStillLightRebuildsNothing) {
    adaptor pa(module_with_tables({2856, 4500}));
    EXPECT_EQ(pa.runs_until_update(), 1);
    pa.awb.cct = 2500;
    EXPECT_EQ(pa.runs_until_update(), 3);
    // A jump arrives whole, in one update, unlike the drift below.
    EXPECT_EQ(pa.weights(), (table_weights{256, 0}));
    // 0 stands for no update within the runs tried.
    EXPECT_EQ(pa.runs_until_update(), 0);

    // The timestamp goes backwards, so no waiting time can be measured against the last one. The
    // update comes on the next run instead of the third.
    pa.shot.timestamp_us = 1000;  // a clock that starts over
    pa.awb.cct = 5000;
    EXPECT_EQ(pa.runs_until_update(), 1);
}

// The tables are so close that the light passes from one to the other within the threshold.
sim::camera_module module_for_drift() {
    // The threshold is 746 K at 4200 K and 952 K at 5000 K, so a change far too small to be a jump
    // still crosses the 200 K between these tables and moves the whole weight.
    return module_with_tables({4600, 4800});
}

TEST(Shading, ADriftWaitsForTheRefreshAndArrivesInThreeSteps) {
    adaptor pa(module_for_drift());
    pa.run();
    pa.awb.cct = 4400;
    // After 1 s, 150 ms and 300 ms, by 1/6, 5/12 and 17/24 of the way.
    for (const auto [runs, weight] : {std::array{26, 43}, {4, 107}, {4, 182}}) {
        EXPECT_EQ(pa.runs_until_update(), runs);
        EXPECT_EQ(pa.weights().at(0), weight);
        // The two weights are rounded separately and may miss a sum of 256 by one.
        EXPECT_NEAR(pa.weights().at(1), 256 - weight, 1);
    }
    EXPECT_EQ(pa.runs_until_update(10), 0);

    // A new `lsc_frame_id` overrides both the wait and the steps: the next run delivers the final
    // weights in full.
    ++pa.input.lsc_frame_id;
    EXPECT_EQ(pa.runs_until_update(), 1);
    EXPECT_EQ(pa.weights(), (table_weights{256, 0}));
}

TEST(Shading, TheTuningSetsThePeriods) {
    const struct {
        u16 refresh_ms, transition_ms;
        // Runs up to each successive update of one adaptor. With a transition of 0 the change
        // comes in a single update and nothing follows. In the second case the later two updates
        // take 7 + 6 = 13 runs, as long as the refresh of 500 ms, so a transition of 5 s does not
        // stretch them beyond it.
        std::vector<int> runs;
    } cases[] = {{200, 0, {6, 0}}, {500, 5000, {13, 7, 6}}};
    for (const auto& [refresh_ms, transition_ms, runs] : cases) {
        sim::camera_module data = module_for_drift();
        data.tuning->pa->refresh_period_ms = refresh_ms;
        data.tuning->pa->transition_period_ms = transition_ms;
        adaptor pa(data);
        pa.run();
        pa.awb.cct = 4400;
        for (const int expected : runs) EXPECT_EQ(pa.runs_until_update(), expected) << refresh_ms;
    }
}

TEST(Shading, WithoutItsTuningRecordTheAdaptorEstimatesWithTheDefaultPeriods) {
    sim::camera_module data = sim::standard_module();
    data.tuning->pa.reset();
    const adaptor pa(data);
    const pa_state& state = *pa.lib.handle()->pa;
    EXPECT_EQ(state.shading.shading_mode, shading_mode_estimated);
    EXPECT_EQ(state.shading.cct_tolerance, 6553);
    EXPECT_EQ(state.shading.refresh_period_us, 1000000u);
    EXPECT_EQ(state.shading.transition_period_us, 300000u);
    // The estimating mode needs its own state, so setting the mode alone is not enough.
    EXPECT_NE(state.lse, nullptr);
}

TEST(Shading, ASmallChangeOfWeightsIsNotWorthATable) {
    std::array<u16, 2> built{128, 128};
    // A shift of 14 gives {142, 114} and keeps the table; 15 gives {143, 113} and is the first to
    // rebuild it.
    for (const auto& [gain, outdated] : {std::pair{14, false}, {15, true}}) {
        std::array current{wrap_to<u16>(128 + gain), wrap_to<u16>(128 - gain)};
        lsc_adaptation_state adaptation;
        adaptation.current_weights = current;
        adaptation.output_weights = built;
        EXPECT_EQ(lsc_table_outdated(adaptation), outdated);
    }
}

TEST(Shading, ANewCropCutsTheTableAtOnce) {
    sim::camera_module data = module_with_tables({5000}, 17, 10);
    data.cmc->general->array_width = 4000;
    data.cmc->general->array_height = 1920;
    // The second case differs from the first only in the last member and selects the same points,
    // yet it must count as a new crop. In the third, 400 of 1920 lines is 2.08 of 10 rows, hence
    // top 2. An origin beyond the array ends at the last point, and a crop without height selects
    // the whole table.
    const struct {
        oq_zeq_sensor_frame_params frame;
        lsc_crop_rect points;
    } cases[] = {{{2000, 0, 2000, 1920, 0, 0}, {8, 0, 9, 10}},
                 {{2000, 0, 2000, 1920, 0, 1}, {8, 0, 9, 10}},
                 {{1000, 400, 1000, 960, 0, 0}, {4, 2, 5, 6}},  // the reciprocal rounds up
                 {{65535, 65535, 1, 1, 0, 0}, {16, 9, 1, 1}},
                 {{65535, 0, 65535, 65535, 0, 0}, {0, 0, 17, 10}},
                 {{1000, 400, 1000, 0, 0, 0}, {0, 0, 17, 10}}};
    adaptor pa(data);
    pa.run();
    for (const auto& [frame, points] : cases) {
        SCOPED_TRACE(testing::Message() << frame.crop_width << " x " << frame.crop_height);
        pa.input.sensor_frame_params = &frame;
        const oq_zeq_pa_results& results = pa.run();
        ASSERT_EQ(results.lsc_updated, 1);
        const oq_zeq_lsc_grid_info& grid = *results.lsc_tables->grid_info;
        ASSERT_EQ(std::tuple(grid.table_count, grid.width, grid.height),
                  std::tuple(1, points.width, points.height));
        const std::span<const u16> gains = lsc_gains(*results.lsc_tables, 0);
        // The gains encode their coordinates, so the corners prove that points were cut out and
        // not resampled. For the third case the first gain is 4096 + 64 + 4 = 4164 and the last
        // 4164 + 3000 + 160 + 4 = 7328.
        EXPECT_EQ(gains.front(), 4096 + 32 * points.top + points.left);
        EXPECT_EQ(gains.back(), gains.front() + 3000 + 32 * (points.height - 1) + points.width - 1);
        // The same frame again is no new crop.
        EXPECT_EQ(pa.run().lsc_updated, 0);
    }
}

TEST(Shading, TheBlendTruncatesEachShareAndDoesNotWrap) {
    sim::lsc_table_set source{{{}, 100, {}, {}, 0, 1, 1}, {}};
    // Copied while still empty, so that the target gets just the one table that receives the
    // result.
    sim::lsc_table_set target = source;
    target.add({}, std::array<u16, 4>{});
    source.add({}, std::array<u16, 4>{4097, 1000, 65535, 0});
    source.add({}, std::array<u16, 4>{4097, 3000, 65535, 0});
    const auto blend = [&](const table_weights& weights) {
        compute_weighted_lsc_table(target.view(), weights, source.view(), {0, 0, 1, 1});
        return std::vector(target.gains(0).begin(), target.gains(0).end());
    };
    // Half of 4097 is 2048.5; each share drops its fraction before the sum, which gives 4096 and
    // not 4097.
    EXPECT_EQ(blend({128, 128}), (std::vector<u16>{4096, 2000, 65534, 0}));
    // These weights add up to 257. For 65535 the shares are 16639 + 49151 = 65790, which has to
    // stop at 65535 instead of wrapping to 254.
    EXPECT_EQ(blend({65, 192}), (std::vector<u16>{4112, 2503, 65535, 0}));
}

TEST(Shading, RescalingReadsOnlyTheCrop) {
    const sim::camera_module data = module_with_tables({5000});
    const bayer_planes<const u16> source = lsc_planes(data.cmc->lsc_sections->view(), 0);
    std::array<u16, 24> values{};
    std::array<u16, 8> scratch{};
    const bayer_planes<u16> targets = planes_of<u16>(values, 3, 2);

    // A single row leaves nothing to interpolate between, so it is refused.
    const lsc_crop_rect one_row{5, 3, 2, 1};
    EXPECT_EQ(lsc_rescale(source, targets, &one_row, scratch), oq_status_bad_argument);
    const lsc_crop_rect crop{5, 3, 2, 4};
    ASSERT_EQ(lsc_rescale(source, targets, &crop, scratch), oq_status_ok);
    // Plane 1 starts at 5096 + 32 * 3 + 5 = 5197. The middle column falls between two points,
    // 5197.5, and is rounded up; the second target row comes from the last row of the crop, 96
    // higher.
    EXPECT_TRUE(
        std::ranges::equal(targets[1].cells(), std::array{5197, 5198, 5198, 5293, 5294, 5294}));
}

TEST(Shading, NoTableIsHandedOutWhenSwitchedOffOrWithoutPoints) {
    sim::camera_module switched_off = module_with_tables({5000});
    switched_off.tuning->pa->shading_mode = 0;
    sim::camera_module without_tables = module_with_tables({});
    without_tables.tuning->pa.reset();
    for (const auto& data : {switched_off, without_tables, module_with_tables({5000}, 0, 4)}) {
        adaptor pa(data);
        // 30 runs outlast the default refresh, which takes 26, so a late update would be noticed.
        EXPECT_EQ(pa.runs_until_update(30), 0);
        EXPECT_EQ(pa.run().lsc_tables, nullptr);
        // The other results must still be delivered when there is no table.
        EXPECT_EQ(pa.run().color_gains->r, 2);
    }
}

}  // namespace
}  // namespace zeq::test
