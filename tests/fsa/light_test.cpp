// Histograms, regions, exposure, lux and motion.
#include <numeric>
#include <random>

#include "fsa/bins.h"
#include "fsa/correction.h"
#include "fsa/correction_avx.h"
#include "tests/fsa/fixture.h"
#include "tests/support/wide_isa.h"

namespace zeq::test {
namespace {

constexpr u32 no_percentile = 0xFFFFFFFF;

TEST(Percentiles, AListIsSortedDistinctLimitedAndReadByExactValue) {
    const analysis state;
    const percentile_list list = percentile_list::faces;
    state.want(list, {0.5f, 0.25f, 0.75f, 0.5f});
    EXPECT_TRUE(std::ranges::equal(fsa_percentile_fractions(state.fsa, list),
                                   std::array{0.25f, 0.5f, 0.75f}));

    const fsa_frame* const frame = state.take(sim::frame{});
    const percentile_bins bins{10, 20, 30};
    EXPECT_EQ(fsa_get_percentile(frame, list, 0.5f, bins), 20);
    EXPECT_EQ(fsa_get_percentile(frame, list, std::nextafter(0.5f, 1.0f), bins), 1);
    EXPECT_EQ(fsa_get_percentile(frame, percentile_list::frame, 0.5f, bins), 1);

    for (int i = 0; i < 17; ++i) state.want(list, {to_float(i) / 100});
    EXPECT_EQ(fsa_register_precentile(state.fsa, list, 0.9f), oq_status_bad_argument);
    EXPECT_EQ(fsa_register_precentile(state.fsa, list, 0.5f), oq_status_ok);
    EXPECT_EQ(fsa_percentile_fractions(state.fsa, list).size(), 20);
}

// Histograms with long empty stretches, full ones and single bins, on a plain walk of the bins.
TEST(Percentiles, AreTheBinsWhereTheRunningSumFirstReachesEachShare) {
    std::minstd_rand random(17);
    const std::vector<float> fractions{0, 0.001f, 0.05f, 0.3f, 0.5f, 0.5f, 0.97f, 1, 1.5f};
    for (int trial = 0; trial < 200; ++trial) {
        std::array<u32, fsa_bin_count> bins{};
        const u32 spread = 1 + wrap_to<u32>(random() % 64);
        for (u32& bin : bins) bin = random() % spread == 0 ? wrap_to<u32>(random() % 1000) : 0;
        const u32 total = std::reduce(bins.begin(), bins.end(), 0u);

        percentile_bins expected;
        expected.fill(no_percentile);
        for (size_t slot = 0; slot < fractions.size(); ++slot) {
            const u32 threshold = trunc_to<u32>(fractions[slot] * to_float(total));
            expected[slot] = threshold;
            u64 running = bins[0];
            for (u32 bin = 1; bin < fsa_bin_count; ++bin) {
                running += bins[bin];
                if (running >= threshold) {
                    expected[slot] = bin;
                    break;
                }
            }
        }
        ASSERT_EQ(find_percentiles(bins.data(), total, fractions), expected) << trial;
    }
}

TEST(Histograms, CountRawCorrectedAndWeightedLevels) {
    const analysis state;
    state.want(percentile_list::frame, {0, 0.5f, 1, 2});
    // 300 cells, so that they do not all go through one batch.
    sim::frame shot = sim::uniform_frame(
        20, 15, {.avg_gr = 10, .avg_r = 20, .avg_b = 30, .avg_gb = 41, .saturation = 0});
    cells_of(shot).fill(0, 10, 20, 15, sim::cell_of(200, 100, 0));
    shot.applied.ae->weights = {20, 15, 0};
    shot.applied.ae->weights.fill(0, 10, 20, 15, 3);
    // Red is doubled and clips; blue takes in half the green.
    shot.applied.pa = {.color_matrix = matrix_3x3{1, 0, 0, 0, 1, 0, 0, 0.5f, 1},
                       .color_gains = {.gr = 1, .r = 2, .b = 1, .gb = 1}};
    const fsa_histogram_analysis& result = *fsa_analyze_frame(state.take(shot));

    const oq_zeq_histogram& raw = *result.raw_histogram;
    EXPECT_EQ((std::array{raw.r[20], raw.g[25], raw.b[0], raw.luma[25], raw.luma[100], raw.y[30]}),
              (std::array<u32, 6>{200, 200, 100, 200, 100, 200}));
    EXPECT_EQ(raw.y_count, 900);
    EXPECT_EQ(result.raw_mean, (80 + 2 * 50 + 20) / 4.0f);
    // Never bin 0; a fraction that is not reached keeps its count.
    EXPECT_TRUE(std::ranges::equal(std::span(result.raw_b_percentiles).first(5),
                                   std::array<u32, 5>{1, 30, 30, 600, no_percentile}));

    // The cells become (40, 25, 43) and (255, 100, 50), whose averages read 35 and 134.
    const oq_zeq_histogram& cc = *result.cc_histogram;
    EXPECT_EQ((std::array{cc.r[255], cc.b[43], cc.y[35], cc.y[134], cc.rgb[50], cc.rgb_count}),
              (std::array<u32, 6>{100, 200, 200, 100, 100, 900}));
    EXPECT_EQ(result.cc_y_percentiles[1], 35);

    EXPECT_EQ(result.weighted_histogram->y_count, 300);
    EXPECT_EQ(result.weighted_y_percentiles[1], 134);
    EXPECT_EQ(result.weighted_mean, (255 + 2 * 100 + 50) / 4.0f);
    EXPECT_EQ(state.mkn.read<u32>(135).at(134), 300);
    EXPECT_EQ(state.mkn.read<u32>(147).at(255), 300);

    shot.applied.ae->weights = {20, 15, 0};
    EXPECT_EQ(fsa_analyze_frame(state.take_next(shot))->weighted_mean, 0);
}

TEST(Histograms, TheWeightedOneAloneCountsAsTheAnalysisAndLeavesItTheRest) {
    const analysis state;
    sim::frame shot = sim::uniform_frame(20, 15, sim::cell_of(20, 25, 30));
    add_exposure(shot);
    cells_of(shot, 1).fill(0, 10, 20, 15, sim::cell_of(200, 100, 0));
    shot.applied.ae->weights = {20, 15, 0};
    shot.applied.ae->weights.fill(0, 10, 20, 15, 3);
    shot.applied.pa = {.color_matrix = matrix_3x3{1, 0, 0, 0, 1, 0, 0, 0.5f, 1},
                       .color_gains = {.gr = 1, .r = 2, .b = 1, .gb = 1}};
    const fsa_frame* const frame = state.take(shot);

    // Only the 100 cells (255, 100, 50) of the second exposure weigh, 3 each.
    const oq_zeq_histogram& weighted = *fsa_weighted_histogram(frame, 1);
    EXPECT_EQ(
        (std::array{weighted.r[255], weighted.g[100], weighted.b[50], weighted.y[134],
                    weighted.luma[100], weighted.rgb[255], weighted.r_count, weighted.rgb_count}),
        (std::array<u32, 8>{300, 300, 300, 300, 300, 300, 300, 900}));
    EXPECT_EQ(state.mkn.read<u32>(135).at(134), 300);

    const fsa_histogram_analysis& result = *fsa_analyze_frame(frame, 1);
    EXPECT_EQ(result.weighted_histogram, &weighted);
    EXPECT_EQ(result.weighted_mean, (255 + 2 * 100 + 50) / 4.0f);
    const oq_zeq_histogram& raw = *result.raw_histogram;
    EXPECT_EQ((std::array{raw.r[20], raw.r[200], raw.luma[25], raw.luma[100], raw.y[100]}),
              (std::array<u32, 5>{200, 100, 200, 100, 100}));
    const oq_zeq_histogram& cc = *result.cc_histogram;
    EXPECT_EQ((std::array{cc.r[40], cc.b[43], cc.y[35], cc.y[134], cc.luma[25], cc.r_count}),
              (std::array<u32, 6>{200, 200, 200, 100, 200, 300}));
    EXPECT_EQ(fsa_weighted_histogram(frame, 2), nullptr);
}

// Each path through the count: all three histograms at once, and the rest after the weighted one.
TEST(Histograms, EveryBinIsThisFramesWhateverTheFrameBeforeHeld) {
    std::minstd_rand random(13);
    sim::frame shot = sim::uniform_frame(20, 15, grey(0));
    const auto randomise = [&] {
        std::ranges::copy(random_cells(shot.exposures[0].rgbs.cells.size(), random),
                          cells_of(shot).cells.begin());
        for (u8& weight : shot.applied.ae->weights.cells) weight = wrap_to<u8>(random() % 4);
    };
    const auto all_bins = [](const oq_zeq_histogram& histogram) {
        std::vector<u32> bins;
        for (const histogram_array array : all_histogram_arrays)
            bins.insert(bins.end(), histogram.*array, histogram.*array + fsa_bin_count);
        return bins;
    };
    const auto bins_of = [&](const fsa_histogram_analysis& analysis) {
        return std::array{all_bins(*analysis.raw_histogram), all_bins(*analysis.cc_histogram),
                          all_bins(*analysis.weighted_histogram)};
    };
    for (const bool weighted_first : {false, true}) {
        const analysis state;
        randomise();
        fsa_analyze_frame(state.take_next(shot));
        randomise();
        const fsa_frame* const frame = state.take_next(shot);
        if (weighted_first) fsa_weighted_histogram(frame, 0);
        const analysis fresh;
        EXPECT_EQ(bins_of(*fsa_analyze_frame(frame)), bins_of(*fsa_analyze_frame(fresh.take(shot))))
            << weighted_first;
    }
}

TEST(Histograms, OnlyTheyKeepTheFractionOfAGainedLevel) {
    const analysis state;
    sim::frame shot = sim::uniform_frame(2, 2, grey(1));
    shot.applied.pa = {.color_matrix = matrix_3x3{100, 0, 0, 0, 100, 0, 0, 0, 100},
                       .color_gains = {1.5f, 1.5f, 1.5f, 1.5f}};
    const fsa_frame* const frame = state.take(shot);
    EXPECT_EQ(fsa_analyze_frame(frame)->cc_mean, 150);
    EXPECT_EQ(fsa_analyze_frame_roi(frame, {0, 0, 2, 2})->levels.mean_luma, 100);
    EXPECT_EQ(calculate_wb_cc_luminance_value(grey(1), frame->wb_gains, frame->color_matrix), 100);
}

TEST(Regions, ARectangleIsClippedMeasuredOnceAndOneOfTwenty) {
    const analysis state;
    state.want(percentile_list::regions, {0.5f});
    sim::frame shot = sim::uniform_frame(30, 4, grey(0));
    cells_of(shot).fill(28, 2, 30, 4, sim::cell_of(40, 100, 160));
    const fsa_frame* frame = state.take(shot);

    const fsa_roi_analysis* const roi = fsa_analyze_frame_roi(frame, {28, 2, 99, 99});
    EXPECT_EQ(roi->levels.histogram.rgb_count, 12);
    EXPECT_EQ(roi->levels.rgb_percentiles[0], 100);  // the middle of 40, 100 and 160, four each
    EXPECT_EQ(roi->levels.y_percentiles[0], 99);
    EXPECT_EQ(roi->levels.mean_luma, 100);
    EXPECT_EQ(fsa_analyze_frame_roi(frame, {28, 2, 30, 4}), roi);
    EXPECT_EQ(fsa_analyze_frame_roi(frame, {3, 0, 3, 4}), nullptr);
    EXPECT_EQ(fsa_analyze_frame_roi(frame, {30, 0, 40, 4}), nullptr);
    for (i32 right = 1; right <= 20; ++right)
        EXPECT_EQ(fsa_analyze_frame_roi(frame, {0, 0, right, 1}) != nullptr, right < 20);

    // The first record is used again, and shows nothing of the earlier frame.
    const fsa_roi_analysis* const inverted =
        fsa_analyze_frame_roi(state.take_next(shot), {9, 0, 2, 4});
    EXPECT_EQ(inverted->levels.mean_luma, 0);
    EXPECT_EQ(inverted->levels.luma_percentiles[0], 1);
}

TEST(Regions, ABandChoosesCellsByTheFirstExposureAndMeasuresThemInAny) {
    const analysis state;
    sim::frame shot = sim::uniform_frame(4, 2, grey(10));
    add_exposure(shot);
    cells_of(shot).fill(0, 0, 3, 1, grey(50));
    cells_of(shot, 1).fill(0, 0, 3, 1, grey(200));
    const fsa_frame* const frame = state.take(shot);

    const fsa_band_analysis* const band = fsa_analyze_frame_segment(frame, 50, 50, 1);
    EXPECT_EQ(band->levels.histogram.luma_count, 3);
    EXPECT_EQ(band->levels.mean_luma, 200);
    EXPECT_EQ(fsa_analyze_frame_segment(frame, 50, 50, 0)->levels.mean_luma, 50);
    for (u8 lo = 1; lo <= 9; ++lo)
        EXPECT_EQ(fsa_analyze_frame_segment(frame, lo, 0, 0) != nullptr, lo < 9);
    EXPECT_EQ(fsa_analyze_frame_segment(frame, 50, 50, 1), band);

    cells_of(shot, 1) = {2, 4, grey(10)};
    EXPECT_EQ(fsa_analyze_frame_segment(state.take_next(shot), 0, 255, 1), nullptr);
}

TEST(Regions, ABandOfMoreCellsThanOneBatchCountsEachOnceWithItsOwnLevels) {
    const analysis state;
    sim::frame shot = sim::uniform_frame(20, 15, grey(10));
    add_exposure(shot);
    // The odd columns, 150 cells, are in the band; in the second exposure each reads ten times its
    // column.
    for (i32 x = 1; x < 20; x += 2) {
        cells_of(shot).fill(x, 0, x + 1, 15, grey(50));
        cells_of(shot, 1).fill(x, 0, x + 1, 15, grey(wrap_to<u8>(10 * x)));
    }
    const fsa_band_analysis& band = *fsa_analyze_frame_segment(state.take(shot), 50, 50, 1);
    const oq_zeq_histogram& histogram = band.levels.histogram;
    EXPECT_EQ((std::array{histogram.luma_count, histogram.luma[10], histogram.luma[190],
                          histogram.rgb[30], histogram.y[9]}),
              (std::array<u32, 5>{150, 15, 15, 45, 15}));
    EXPECT_EQ(band.levels.mean_luma, 100);
}

// The plain code takes a run of any length; the AVX file takes whole runs of sixteen, and leaves
// the rest to the plain code.
using Luminances = wide_isa_test;
INSTANTIATE_TEST_SUITE_P(, Luminances, testing::Values(wide_isa::none, wide_isa::avx),
                         instance_name);

TEST_P(Luminances, EachCellOfARunOfAnyLengthGetsTheMeanOfItsFourLevelsAndNothingElseIsWritten) {
    constexpr u8 guard = 0x5A;
    constexpr size_t margin = 16;
    const bool in_avx = GetParam() == wide_isa::avx;

    std::mt19937 random(7);
    for (const size_t count : std::array<size_t, 8>{0, 1, 15, 16, 17, 31, 33, 4800}) {
        // Sized exactly, so that the address sanitizer sees a read past the last cell.
        std::vector<oq_zeq_rgbs_cell> cells = random_cells(count, random);
        if (count > 0) cells[0] = {255, 255, 255, 255, 255};
        std::vector<u8> levels(count + 2 * margin, guard);
        const size_t written = in_avx ? count - count % 16 : count;
        if (in_avx)
            luminances_avx(cell_bytes(cells), written, levels.data() + margin);
        else
            rgbs_luminances(cells, levels.data() + margin);

        std::vector<u8> expected(count + 2 * margin, guard);
        for (size_t i = 0; i < written; ++i) {
            const oq_zeq_rgbs_cell& cell = cells[i];
            expected[margin + i] =
                wrap_to<u8>((cell.avg_gr + cell.avg_r + cell.avg_b + cell.avg_gb) / 4);
        }
        EXPECT_EQ(levels, expected) << count << " cells";
    }
}

TEST(Light, TotalExposureIncludesApertureAndFilterOfAModuleWithOptics) {
    sim::characterisation optics;
    optics.optomechanics.emplace().nd_transmission = 64;
    optics.apertures = {200};
    const analysis with_optics(module_with(optics));
    const analysis without;

    const struct {
        const analysis& state;
        float aperture_fn;
        u8 nd_filter;
        i32 total;
    } cases[] = {{without, 2.8f, 1, 30000},
                 {with_optics, 2.8f, 0, 15306},
                 {with_optics, -1, 1, 7500},
                 {with_optics, 0, 0, 30000}};
    sim::frame shot = sim::uniform_frame(2, 2, grey(1));
    for (const auto& [state, aperture_fn, nd_filter, total] : cases) {
        shot.applied.ae->exposures[0].parameters = {10000, 2, 1.5f, aperture_fn, 0, nd_filter, 0};
        EXPECT_EQ(fsa_total_exposure_time(state.take_next(shot)), total) << aperture_fn;
    }
}

TEST(Light, LuxIsTheMeanOverTheExposureAndLowUpTo100) {
    const analysis state;
    sim::frame shot = sim::uniform_frame(2, 2, grey(128));
    const std::pair<i32, i32> cases[] = {{10000, 3879},   {384000, 101}, {385000, 100},
                                         {43'000'000, 0}, {1 << 30, 0},  {0, 0},
                                         {-5, 0}};
    for (const auto& [time_us, lux] : cases) {
        shot.applied.ae = sim::fixed_exposure(time_us);
        const fsa_frame* const frame = state.take_next(shot);
        EXPECT_EQ(fsa_lux_level_estimate(frame), lux) << time_us;
        EXPECT_EQ(fsa_is_low_light(frame), lux <= 100);
    }
}

TEST(Light, TheFilterGetsOneSamplePerFrameAndNoneUnderTheAssistLight) {
    const analysis state;
    sim::frame shot = sim::uniform_frame(2, 2, grey(128));
    shot.applied.af.emplace().use_af_assist_light = 1;
    EXPECT_EQ(fsa_filtered_lux_level_estimate(state.take(shot)), 0);

    shot.applied.af.reset();
    const fsa_frame* const frame = state.take_next(shot);
    fsa_lux_level_estimate(frame);
    EXPECT_EQ(fsa_filtered_lux_level_estimate(frame), 3879);
    cells_of(shot).fill(0, 0, 2, 2, grey(0));
    EXPECT_EQ(fsa_filtered_lux_level_estimate(state.take_next(shot)), 3879 / 2);
}

TEST(Light, TheCentreIncludesItsUpperBounds) {
    const analysis state;
    sim::frame shot = sim::uniform_frame(16, 12, grey(0));
    const auto ratio = [&](u8 centre, u8 rest) {
        cells_of(shot).fill(0, 0, 16, 12, grey(rest));
        cells_of(shot).fill(4, 3, 13, 10, grey(centre));
        return calculate_center_to_corners_luminance_ratio(state.take_next(shot));
    };
    EXPECT_FLOAT_EQ(ratio(9, 9), 63.0f / 129);
    EXPECT_EQ(ratio(200, 9), 2);
    EXPECT_EQ(ratio(200, 0), 0);
}

TEST(Motion, LuminanceStartsAgainstBlackAndAveragesThreeFrames) {
    const analysis state;
    sim::frame shot = sim::uniform_frame(4, 3, grey(0));
    const std::pair<u8, int> frames[] = {{100, 100}, {100, 50}, {100, 33}, {100, 0}, {96, 16}};
    for (const auto& [level, motion] : frames) {
        cells_of(shot).fill(0, 0, 4, 3, grey(level));
        const fsa_frame* const frame = state.take_next(shot);
        fsa_motion_level_estimate_diff_luminance(frame);
        EXPECT_EQ(fsa_motion_level_estimate_diff_luminance(frame), motion);
    }
}

TEST(Motion, ContrastCountsTheBlocksThatChangeByMoreThan15Percent) {
    const struct {
        u16 width;
        i32 before;
        i32 after;
        int motion;  // the mean of 0 and the second frame's level
    } cases[] = {
        {16, 100, 85, 0},
        {16, 100, 84, 25},
        {16, 0, 0, 0},
        {7, 100, 10, 0},
        // Blocks of 6 x 2. Twelve responses of 400000000 sum to 505032705 in 32 bits, with the 1
        // that rounds, a mean of 42086058: the same as twelve of 42086058.
        {48, 100, 84, 25},
        {48, 400000000, 42086058, 0},
        // The change times 100 exceeds 32 bits.
        {48, 100, 50000000, 25},
    };
    for (const auto& [width, before, after, motion] : cases) {
        const analysis state;
        sim::frame shot = sim::uniform_frame(width, 12, grey(9), before);
        EXPECT_EQ(fsa_motion_level_estimate_diff_contrast(state.take(shot)), 0);
        shot.exposures[0].response_1.fill(0, 0, width, 6, after);
        EXPECT_EQ(fsa_motion_level_estimate_diff_contrast(state.take_next(shot)), motion) << after;
    }
}

// Blocks of 17 x 2 cut across the 16-column strips that the columns are summed in: block 3 holds
// columns 51 to 67, in the strips from 48 and 64, and block 7 columns 119 to 135, the last 8 in a
// narrower strip. A block's 34 responses of 100 and the 1 that rounds give a mean of 100; 800 more
// in one cell give 123, more than 15 percent, where 400 give 111. The cells past the last whole
// block (columns 136 to 138, row 12) are in none.
TEST(Motion, ContrastSumsEachBlockAcrossTheColumnsItSpans) {
    const struct {
        std::vector<std::pair<u16, i32>> columns_raised;  // in row 1
        int motion;  // the mean of 0 and the second frame's level: 1 of 48 blocks gives 2
    } cases[] = {
        {{{63, 400}}, 0},                     // a strip's last column alone
        {{{64, 400}}, 0},                     // the next strip's first column alone
        {{{63, 400}, {64, 400}}, 1},          // both together
        {{{51, 800}}, 1},                     // the block's first column
        {{{67, 800}}, 1},                     // and its last
        {{{130, 800}}, 1},                    // in the narrower strip
        {{{136, 100000}, {138, 100000}}, 0},  // past the last block
    };
    for (const auto& [columns_raised, motion] : cases) {
        const analysis state({}, 139, 13);
        sim::frame shot = sim::uniform_frame(139, 13, grey(9), 100);
        EXPECT_EQ(fsa_motion_level_estimate_diff_contrast(state.take(shot)), 0);
        for (const auto& [column, raise] : columns_raised)
            shot.exposures[0].response_1.fill(column, 1, column + 1, 2, 100 + raise);
        shot.exposures[0].response_1.fill(0, 12, 139, 13, 100000);
        EXPECT_EQ(fsa_motion_level_estimate_diff_contrast(state.take_next(shot)), motion)
            << columns_raised.front().first;
    }
}

// Rows of 35 cells: two runs of sixteen and three single cells. The luminance of a grey cell of
// level v is v. A change of 8 levels a cell in all 105 cells is full motion (100); one of 200 in a
// single cell of the three rows, at any place, gives 100 x 200 / (8 x 105) = 23.
TEST(Motion, LuminanceCountsTheChangeOfEveryCellOfARow) {
    for (const u16 column : std::array<u16, 6>{0, 15, 16, 31, 32, 34}) {
        const analysis state;
        sim::frame shot = sim::uniform_frame(35, 3, grey(0));
        fsa_motion_level_estimate_diff_luminance(state.take(shot));
        cells_of(shot).fill(column, 1, column + 1, 2, grey(200));
        // The filter averages the first frame's 0 with 23.
        EXPECT_EQ(fsa_motion_level_estimate_diff_luminance(state.take_next(shot)), 11) << column;
    }
}

}  // namespace
}  // namespace zeq::test
