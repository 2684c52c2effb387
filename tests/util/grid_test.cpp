/*
 * Checks flood fills on small label grids and the resampling of curves and images. The fill tests
 * build a fill_bench, adjust its request and compare the labels and statistics left behind; the
 * faster bit-row fill is checked against the scanline fill. The resampling tests go through
 * resized, which wraps plain vectors as grids, or compare with a slow model of the same
 * arithmetic. Many inputs are ramps, so that a cell's value tells which position it was taken
 * from.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <tuple>

#include "sim/math.h"
#include "util/fill.h"
#include "util/resample.h"

namespace zeq {
namespace {

using bytes = std::vector<u8>;

// Owns the cells, labels and seed stack of one fill, with a request that views them. The members
// are initialised in the order of their declaration, so the storage must stay above the views. A
// bench must not be copied, since the copy's views would still point into the first one's storage.
// The label is 7 unless a test changes it, and the stack has one entry for each cell.
struct fill_bench {
    fill_bench(i32 columns, i32 rows, bytes cells)
        : content(std::move(cells)),
          labels(content.size()),
          stack(content.size()),
          values(as_grid(std::span(content), columns, rows)),
          request{stack, as_grid(std::span(labels), columns, rows), {0, 0, columns, rows}, {}, 7} {}

    bytes content;
    bytes labels;
    std::vector<fill_seed> stack;
    grid_view<u8> values;
    fill_request request;
};

TEST(Fill, LabelsOnlyWhatIsConnectedAlongRowsAndColumnsWithinTheBounds) {
    fill_bench bench(5, 2,
                     {10, 20, 40, 99, 10,  //
                      10, 99, 99, 10, 10});
    // Column 0 now lies outside the bounds, although its 10 is in range.
    bench.request.bounds.left = 1;
    bench.request.seed = {2, 0};
    // Cells 20 and 40 are taken, with a mean of 30 and a centre of 1.5 cut to 1. The 10 in the row
    // below at column 3 touches them by a corner only, which does not connect.
    const fill_stats stats = scanline_flood_fill(bench.request, bench.values, {10, 40});
    EXPECT_EQ(bench.labels, (bytes{0, 7, 7, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(std::tuple(stats.mean_value, stats.count, stats.centre_x, stats.centre_y),
              std::tuple(30, 2, 1, 0));

    // The seed lies on the 99, so nothing is filled and the centre is the seed itself.
    bench.request.seed = {3, 0};
    const fill_stats none = scanline_flood_fill(bench.request, bench.values, {10, 40});
    EXPECT_EQ(std::tuple(none.count, none.centre_x), std::tuple(0, 3));

    // Now the range is tested on the mask instead of the values: the region labelled 7 is turned
    // back into 0.
    bench.request.seed = {1, 0};
    bench.request.label = 0;
    scanline_flood_fill(bench.request, bench.values, {7, 7}, fill_source::mask);
    EXPECT_EQ(bench.labels, bytes(10));
}

TEST(Fill, CountsEachCellOfALargeLatticeOnce) {
    fill_bench bench(301, 221, bytes(301 * 221, 1));
    for (i32 y = 1; y < 221; y += 2) {
        // The holes at odd columns and rows leave a lattice full of loops, where most cells can be
        // reached by several ways. A cell counted twice would break the total of 66521 - 16500 =
        // 50021; symmetry puts the centre in the middle.
        for (i32 x = 1; x < 301; x += 2) bench.values(x, y) = 0;
    }
    const fill_stats stats = scanline_flood_fill(bench.request, bench.values, {1, 1});
    EXPECT_EQ(stats.count, 301u * 221 - 150 * 110);
    EXPECT_EQ(std::pair(stats.centre_x, stats.centre_y), (std::pair<u16, u16>(150, 110)));
}

TEST(Fill, HsvFillNeedsAllThreeComponentsInRange) {
    fill_bench bench(4, 1, bytes(4));
    // The two middle cells lie exactly on the lower and upper limits, which belong to the range.
    // The first cell fails by its hue and the last by its value alone.
    const std::array<hsv_color, 4> cells{
        {{0.3f, 0.5f, 9}, {0.1f, 0, 5}, {0.2f, 1, 9}, {0.2f, 0.5f, 10}}};
    bench.request.seed = {1, 0};
    scanline_flood_fill_hsv(bench.request, as_grid(std::span(cells), 4, 1),
                            {{0.1f, 0, 5}, {0.2f, 1, 9}});
    EXPECT_EQ(bench.labels, (bytes{0, 7, 7, 0}));

    // The same cells stacked in a column check the way from row to row, this time from the other
    // accepted cell.
    fill_bench column(1, 4, bytes(4));
    column.request.seed = {0, 2};
    scanline_flood_fill_hsv(column.request, as_grid(std::span(cells), 1, 4),
                            {{0.1f, 0, 5}, {0.2f, 1, 9}});
    EXPECT_EQ(column.labels, bench.labels);
}

// Random walls (one cell in `walls`), none, and a serpent that winds up and down its columns.
TEST(Fill, BitRowsLabelWhatScanlineFillsFromTheSameSeedsLabel) {
    std::minstd_rand random(5);
    // Even columns are open throughout. Of the odd ones, every other is open at the top only and
    // the rest at row 39 only, so the passage needs the height of 40 used with it and the fill
    // must travel up and down again and again.
    const auto serpent = [](i32 x, i32 y) { return x % 2 == 0 || (x % 4 == 1 ? y == 0 : y == 39); };
    for (const auto& [width, height, walls, seeds] : {std::tuple{64, 40, 3, 3},
                                                      {64, 40, 2, 3},
                                                      {1, 9, 4, 2},
                                                      {37, 1, 3, 3},
                                                      {5, 64, 3, 3},
                                                      {64, 1, 1, 1},
                                                      {64, 40, 0, 1}}) {
        fill_bench bench(width, height, bytes(wrap_to<size_t>(width * height)));
        std::vector<fill_bit_row> allowed(wrap_to<size_t>(height));
        std::vector<fill_bit_row> region(allowed.size());
        for (i32 y = 0; y < height; ++y) {
            for (i32 x = 0; x < width; ++x) {
                // A remainder by 1 is always 0, which would make each cell a wall, so the case
                // without walls is taken before the draw.
                const bool open = walls == 0 ? serpent(x, y) : walls == 1 || random() % walls != 0;
                bench.values(x, y) = open ? 1 : 0;
                // Bit x of row y stands for cell (x, y), so 64 is the widest grid here.
                if (open) allowed[wrap_to<size_t>(y)] |= fill_bit_row{1} << x;
            }
        }
        for (int seed = 0; seed < seeds; ++seed) {
            bench.request.seed = {wrap_to<u16>(random() % wrap_to<u32>(width)),
                                  wrap_to<u16>(random() % wrap_to<u32>(height))};
            // The bit rows collect the seeds first and are filled once, while the scanline fill
            // runs after each seed. A seed may fall on a wall, where the scanline fill labels
            // nothing, so its bit has to vanish too.
            region[bench.request.seed.y] |= fill_bit_row{1} << bench.request.seed.x;
            scanline_flood_fill(bench.request, bench.values, {1, 1});
        }
        flood_fill_bit_rows(allowed, region);
        for (i32 y = 0; y < height; ++y) {
            for (i32 x = 0; x < width; ++x) {
                const bool in_region = (region[wrap_to<size_t>(y)] >> x & 1) != 0;
                ASSERT_EQ(in_region, bench.request.mask(x, y) == 7)
                    << width << " " << x << " " << y;
            }
        }
    }
}

TEST(Fill, ClearingLeavesOutTheRightAndBottomEdges) {
    fill_bench bench(3, 2, bytes(6));
    clear_mask(bench.request.mask, 9);
    // The bounds run from (1, 0) up to but not including (2, 1), which is a single cell.
    clear_mask(bench.request.mask, {1, 0, 2, 1}, 4);
    EXPECT_EQ(bench.labels, (bytes{9, 4, 9, 9, 9, 9}));
}

TEST(Fill, BrushDoesNotPassAGapNarrowerThanItself) {
    const bytes cross{0, 1, 0, 1, 1, 1, 0, 1, 0};
    const fill_brush brush = as_grid(std::span(cross), 3, 3);
    fill_bench bench(7, 3, {1, 1, 1, 9, 2, 2, 2,  //
                            1, 1, 1, 1, 2, 2, 2,  //
                            1, 1, 1, 9, 2, 2, 2});
    bytes visited(21);
    // The seed cell already carries another label. It must keep it without stopping the fill that
    // starts there.
    bench.request.mask(0, 0) = 3;
    const fill_stats stats = scanline_brush_fill(bench.request, as_grid(std::span(visited), 7, 3),
                                                 bench.values, {0, 5}, brush);
    // Centred on the gap at (3, 1), the cross would cover the 9 above it, so it cannot move on to
    // the right; from (2, 1) its arm still paints the gap. The label at (0, 2) shows that the
    // brush may hang over the edge while filling, since no cross that fits the grid covers a
    // corner.
    EXPECT_EQ(bench.labels, (bytes{3, 7, 7, 0, 0, 0, 0,  //
                                   7, 7, 7, 7, 0, 0, 0,  //
                                   7, 7, 7, 0, 0, 0, 0}));
    EXPECT_EQ(stats.count, 9u);
    // Of the nine cells painted, not the one that was labelled before.
    EXPECT_EQ(std::tuple(stats.mean_value, stats.centre_x, stats.centre_y), std::tuple(1, 1, 1));

    // Starting is stricter than moving: the brush must fit entirely, cover no value above the
    // range and touch at least one cell of the lower value.
    const auto can_start = [&](u16 x) {
        return can_start_hysteresis_with_brush(bench.values, bench.request.bounds, brush, {x, 1},
                                               {1, 5});
    };
    EXPECT_FALSE(can_start(0));  // does not fit
    EXPECT_FALSE(can_start(3));  // covers a 9
    EXPECT_TRUE(can_start(4));
    EXPECT_FALSE(can_start(5));  // covers no 1
}

TEST(Resample, CurvesAreInterpolatedBlendedAndScaled) {
    using curve = std::array<u16, 3>;
    const std::array<u16, 2> ramp{0, 1000};
    const std::array<u16, 2> flat{1000, 1000};
    curve target{};
    // With no second curve the weight has no effect, and a gain of 0 means no scaling.
    resize_and_mix_1d_array_uint16(ramp, {}, 256, 0, target);
    EXPECT_EQ(target, (curve{0, 500, 1000}));
    // A weight of 256 is a quarter of 1024, so the first point is 0 * 3/4 + 1000 / 4 = 250.
    resize_and_mix_1d_array_uint16(ramp, flat, 256, 0, target);
    EXPECT_EQ(target, (curve{250, 625, 1000}));
    // The weight is held at 1024, which leaves the second curve alone, and a gain of 512 halves
    // it.
    resize_and_mix_1d_array_uint16(ramp, flat, 5000, 512, target);
    EXPECT_EQ(target, (curve{500, 500, 500}));
    // A single target point would make the step's divisor, the number of points less one, zero.
    EXPECT_EQ(resize_and_mix_1d_array_uint16(ramp, {}, 0, 0, std::span(target).first(1)),
              oq_status_bad_argument);
}

// The curve resampler's arithmetic, one point at a time, with unsigned 32-bit wrapping.
u16 modelled_point(const std::vector<u16>& curve, const std::vector<u16>& second, i32 weight,
                   i32 gain, size_t index, size_t points) {
    const size_t n = curve.size();
    const auto interpolated = [&](const std::vector<u16>& values) -> u32 {
        // The truncated step falls short of the curve's end, so the last point is taken from it
        // directly.
        if (index == points - 1) return values[n - 1];
        const size_t step = (n - 1) * 1024 / (points - 1);
        const size_t position = index * step;
        // A position exactly on a knot counts as the right end of the interval before it. For 5
        // points onto 6 the step is 819; point 2 lies at 1638, between knots 1 and 2, with weights
        // of 410 and 614.
        const size_t left = position > 0 ? (position - 1) >> 10 : 0;
        const auto left_weight = u32((left + 1) * 1024 - position);
        const auto right_weight = u32(position - left * 1024);
        return (values[left] * left_weight + 512 + values[left + 1] * right_weight) >> 10;
    };
    u32 value = interpolated(curve);
    if (!second.empty() && weight >= 1) {
        const u32 share = std::min<u32>(u32(weight), 1024);
        value = (value * (1024 - share) + 512 + interpolated(second) * share) >> 10;
    }
    // For large values a gain of 700000 exceeds 32 bits, and the wrapped product is what the
    // resampler must reproduce.
    if (gain != 0 && gain != 1024) value = (value * u32(gain) + 512) >> 10;
    return u16(value);
}

TEST(Resample, CurvesOfEverySizeAndMixingMatchTheirPointByPointArithmetic) {
    struct sizes {
        size_t curve;
        size_t target;
    };
    // Compressed as the tone tables are, enlarged, equal, and shorter than four points.
    constexpr std::array cases{sizes{1024, 850}, sizes{1024, 129}, sizes{1024, 1024},
                               sizes{17, 1001},  sizes{300, 7},    sizes{5, 6},
                               sizes{2, 2},      sizes{3, 3}};
    constexpr u16 guard = 0x5A5A;
    // Guard values surround the target on both sides. The whole buffers are compared, so a write
    // before or after the target fails the test as well.
    constexpr size_t margin = 4;
    for (const auto [curve_size, target_size] : cases) {
        std::vector<u16> curve(curve_size), second(curve_size);
        for (u32 i = 0; i < curve_size; ++i) {
            curve[i] = u16(sim::random_bits(1, i));  // every value, those of 32768 and more too
            second[i] = u16(sim::random_bits(2, i));
        }
        // Weights of 0 and -5 leave the second curve out and 5000 acts as 1024, so both ends of
        // the limiting are covered, as are the gains 0 and 1024 that change nothing.
        for (const i32 weight : {0, -5, 1, 300, 1024, 5000}) {
            for (const i32 gain : {0, 1024, 512, 2048, 700'000}) {
                for (const bool mixes : {false, true}) {
                    const std::vector<u16> none;
                    const std::vector<u16>& blended = mixes ? second : none;
                    std::vector<u16> target(target_size + 2 * margin, guard);
                    std::vector<u16> expected(target.size(), guard);
                    for (size_t i = 0; i < target_size; ++i) {
                        expected[margin + i] =
                            modelled_point(curve, blended, weight, gain, i, target_size);
                    }
                    ASSERT_EQ(resize_and_mix_1d_array_uint16(
                                  curve, blended, weight, gain,
                                  std::span(target).subspan(margin, target_size)),
                              oq_status_ok);
                    ASSERT_EQ(target, expected)
                        << curve_size << " onto " << target_size << ", weight " << weight
                        << ", gain " << gain << (mixes ? ", mixed" : "");
                }
            }
        }
    }
}

template <class Cell, class Resize>
std::vector<Cell> resized(const std::vector<Cell>& source, i32 width, i32 new_width, i32 new_height,
                          Resize resize) {
    std::vector<Cell> target(size_t(new_width * new_height));
    // The source's height follows from its size, which must be a multiple of the width.
    resize(as_grid(std::span(source), width, i32(source.size()) / width),
           as_grid(std::span(target), new_width, new_height));
    return target;
}

TEST(Resample, BilinearFormsMapCornersOntoCorners) {
    EXPECT_EQ(resized<u8>({0, 100, 100, 200}, 2, 3, 3, resize_2d_array_uint8),
              (bytes{0, 50, 100, 50, 100, 150, 100, 150, 200}));
    // The largest value must come through without overflow, and halfway between 0 and 1 rounds up
    // to 1.
    EXPECT_EQ(resized<u16>({65535, 65535, 0, 1}, 2, 3, 2, resize_2d_array_uint16),
              (std::vector<u16>{65535, 65535, 65535, 0, 1, 1}));
    const std::vector<float> grid{1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(resized(grid, 3, 3, 3, resize_2d_array_float), grid);
}

TEST(Resample, AWideTargetContinuesAcrossItsStrips) {
    const std::vector<u16> ramp =
        resized<u16>({0, 256, 1000, 1256, 3000, 3256}, 2, 257, 5, resize_2d_array_uint16);
    // The two columns differ by 256 and are spread over 257, so each column adds exactly 1 to its
    // row's start. A mistake where one strip meets the next would break the ramp.
    const std::array<size_t, 5> row_starts{0, 500, 1000, 2000, 3000};
    for (size_t i = 0; i < ramp.size(); ++i) ASSERT_EQ(ramp[i], row_starts[i / 257] + i % 257) << i;

    // Every second column of two rows 600 wide, the first thousand apart from the second.
    std::vector<u32> rows(1200);
    for (u32 i = 0; i < rows.size(); ++i) rows[i] = i / 600 * 1000 + i % 600;
    const std::vector<u32> halved = resized(rows, 600, 300, 2, image_nearest_neighbor_scale_uint32);
    // The column picked is twice the target's, and each row keeps its own thousand.
    for (u32 i = 0; i < halved.size(); ++i) ASSERT_EQ(halved[i], i / 300 * 1000 + i % 300 * 2) << i;
}

// On a source that rises by 256 a row, a target row lies at its position, y times the truncated
// Q8 step (H - 1) x 256 / (h - 1), whether the target rows share their pair of source rows, move on
// by one or skip some.
TEST(Resample, BilinearTargetRowsLieAtTheirPositionWhateverTheStep) {
    for (const auto& [source_height, target_height] :
         std::array<std::pair<i32, i32>, 5>{{{10, 3}, {9, 4}, {3, 9}, {4, 4}, {5, 7}}}) {
        std::vector<u16> source(size_t(3 * source_height));
        for (size_t i = 0; i < source.size(); ++i) source[i] = u16(i / 3 * 256);
        const std::vector<u16> target =
            resized<u16>(source, 3, 2, target_height, resize_2d_array_uint16);
        // For 9 rows onto 4 the step is 2048 / 3 cut to 682, so the last row reads 2046 and not
        // the source's 2048. The columns of a row are equal, which keeps the horizontal step out
        // of the result.
        const i32 step = (source_height - 1) * 256 / (target_height - 1);
        for (size_t i = 0; i < target.size(); ++i) {
            ASSERT_EQ(target[i], i / 2 * size_t(step))
                << source_height << " rows onto " << target_height << ", cell " << i;
        }
    }
}

TEST(Resample, NearestFormsPickTheirOwnEndOfABlock) {
    using cells = std::vector<i32>;
    const auto downscale = [](downscale_mode mode) {
        return [=](auto source, auto target) {
            image_downscale_nearest_neighbor_int32(source, target, mode);
        };
    };
    const cells grid{4, 1, 2, 3, -1, -2, 8, 7};
    // With blocks of two columns the scaling form takes the first of each, 4 and 2, and the
    // downscaling form the last, 1 and 3.
    EXPECT_EQ(resized(grid, 4, 2, 2, image_nearest_neighbor_scale_int32), (cells{4, 2, -1, 8}));
    EXPECT_EQ(resized(grid, 4, 2, 2, downscale(downscale_mode::nearest)), (cells{1, 3, -2, 7}));
    // The block of -1 and -2 gives 0: the maximum is never below zero.
    EXPECT_EQ(resized(grid, 4, 2, 2, downscale(downscale_mode::block_maximum)),
              (cells{4, 3, 0, 8}));
    EXPECT_EQ(resized<u16>({1, 2, 3, 4}, 2, 4, 2, image_upscale_nearest_neighbor_uint16),
              (std::vector<u16>{1, 1, 2, 2, 3, 3, 4, 4}));
}

TEST(Resample, RoundedStepsNeverPassTheLastColumn) {
    // Index 256 is the last column of the first row, where a rounding error in the step has added
    // up the most.
    EXPECT_EQ(resized<u32>({1, 2}, 1, 257, 2, image_nearest_neighbor_scale_uint32)[256], 1u);
    EXPECT_EQ(resized<u16>({1, 2, 3, 4, 5, 6}, 3, 21, 2, image_upscale_nearest_neighbor_uint16)[20],
              3);
    // 13 steps of 14/13 come to a little more than 14 in single precision.
    std::vector<i32> ramp(28);
    std::iota(ramp.begin(), ramp.end(), 0);
    const auto nearest = [](auto source, auto target) {
        image_downscale_nearest_neighbor_int32(source, target, downscale_mode::nearest);
    };
    EXPECT_EQ(resized(ramp, 14, 13, 2, nearest)[12], 13);
}

TEST(Resample, RgbsDownscaleKeepsTheSaturationAndNeverEnlarges) {
    std::array<oq_zeq_rgbs_cell, 16> large{};
    // Each cell holds its index in all four channels, so the result shows that the lower right
    // cell of each 2 by 2 block is taken: 5, 7, 13 and 15. The 99 must not reach the target, whose
    // saturation stays at 0.
    for (u8 i = 0; i < 16; ++i) large[i] = {i, i, i, i, 99};
    std::array<oq_zeq_rgbs_cell, 4> small{};
    rgbs_grid_blocks_downscale_nearest_neighbor(as_grid(std::span(large), 4, 4),
                                                as_grid(std::span(small), 2, 2));
    EXPECT_EQ((bytes{small[0].avg_r, small[1].avg_b, small[2].avg_gr, small[3].avg_gb,
                     small[3].saturation}),
              (bytes{5, 7, 13, 15, 0}));
    EXPECT_EQ(rgbs_grid_blocks_downscale_nearest_neighbor(as_grid(std::span(small), 2, 2),
                                                          as_grid(std::span(large), 4, 4)),
              oq_status_bad_argument);
}

}  // namespace
}  // namespace zeq
