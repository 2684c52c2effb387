/*
 * Checks colour temperature, matrix inversion, hue conversion and the small numeric helpers
 * against known or hand-worked values. The conversion in lanes has no expected values of its own:
 * it is compared with the scalar one, which the test before it checks.
 */
#include "util/color.h"

#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <vector>

#include "util/numeric.h"

namespace zeq {
namespace {

TEST(Color, TemperaturesOfTheStandardIlluminants) {
    EXPECT_NEAR(xy_to_cct(0.44758f, 0.40745f), 2856, 5);  // A
    EXPECT_NEAR(xy_to_cct(0.31271f, 0.32902f), 6504, 5);  // D65
    EXPECT_EQ(xy_to_cct(0.3127f, 0.3290f), 6504);
    EXPECT_EQ(xy_to_cct(0.4476f, 0.4074f), 2855);
    EXPECT_EQ(xy_to_cct_fast(0.3127f, 0.3290f), 6505);
    EXPECT_EQ(xy_to_cct_fast(0.4476f, 0.4074f), 2856);
}

TEST(Color, TemperaturesStayDefinedFarFromTheLocus) {
    EXPECT_EQ(xy_to_cct(0.6f, 0.4f), 1667);
    EXPECT_EQ(xy_to_cct(0.2f, 0.2f), 100000);
    // At y = 0.1858 the denominator of the common cubic approximation vanishes, and the two forms
    // answer with different fixed values. A millionth further the quotient is about 32000, whose
    // cube is far beyond an i32, so the result is held at the largest one.
    EXPECT_EQ(xy_to_cct_fast(0.3f, 0.1858f), 0);
    EXPECT_EQ(xy_to_cct_fast(0.3f, 0.185801f), INT32_MAX);
    EXPECT_EQ(xy_to_cct_cubic(0.3f, 0.1858f), INT32_MIN);
}

TEST(Color, MatrixInverseNeverDividesByZero) {
    // The determinant is 1, so the inverse is exact in whole numbers.
    EXPECT_EQ(invert_3x3_matrix({1, 2, 3, 0, 1, 4, 5, 6, 0}),
              (matrix_3x3{-24, 18, 5, 20, -15, -4, -5, 4, 1}));
    EXPECT_EQ(invert_3x3_matrix({}), matrix_3x3{});
    // The determinant of -1e-9 is treated as -1e-6, keeping its sign, so the element is -1e6
    // instead of -1e9.
    EXPECT_FLOAT_EQ(invert_3x3_matrix({1, 0, 0, 0, 1, 0, 0, 0, -1e-9f})[8], -1e6f);
}

TEST(Color, HueRunsFromRedThroughGreenAndBlue) {
    EXPECT_EQ(rgb2hsv(1, 0, 0).hue, 0);
    EXPECT_FLOAT_EQ(rgb2hsv(0, 1, 0).hue, 1 / 3.0f);
    EXPECT_FLOAT_EQ(rgb2hsv(0, 0, 1).hue, 2 / 3.0f);
    // The largest channel is 8 and the smallest 2, giving a saturation of 6 / 8 and a value of 8;
    // values are not limited to 1.
    const hsv_color purple = rgb2hsv(8, 2, 8);
    EXPECT_FLOAT_EQ(purple.hue, 5 / 6.0f);
    EXPECT_EQ(std::pair(purple.saturation, purple.value), std::pair(0.75f, 8.0f));
    EXPECT_EQ(rgb2hsv(0.5f, 0.5f, 0.5f).saturation, 0);
}

TEST(Color, HsvInLanesIsTheScalarHsvBitForBit) {
    std::minstd_rand random(11);
    std::vector<std::array<float, 3>> colors{{0, 0, 0},     {0.5f, 0.5f, 0.5f}, {1, 1, 0.25f},
                                             {0.25f, 1, 1}, {1, 0.25f, 1},      {3, 0, 0},
                                             {0, 3, 1},     {0.1f, 0.3f, 0.2f}};
    for (int i = 0; i < 40000; ++i) {
        // Levels as a grid gives them; in a narrow range, ties between channels are common.
        const u32 levels = i % 2 == 0 ? 48 : 511;
        const auto level = [&] { return to_float(random() % levels) * 0.003921569f; };
        colors.push_back({level(), level(), level()});
    }
    // Only full groups of lanes are compared; a shorter remainder at the end is left out.
    for (size_t first = 0; first + lane_count <= colors.size(); first += lane_count) {
        float_lanes red;
        float_lanes green;
        float_lanes blue;
        for (size_t lane = 0; lane < lane_count; ++lane) {
            red[lane] = colors[first + lane][0];
            green[lane] = colors[first + lane][1];
            blue[lane] = colors[first + lane][2];
        }
        const hsv_lanes lanes = rgb2hsv_lanes(red, green, blue);
        for (size_t lane = 0; lane < lane_count; ++lane) {
            const hsv_color scalar = rgb2hsv(red[lane], green[lane], blue[lane]);
            // Comparing bits also tells -0 from 0, which a comparison of floats would not.
            ASSERT_EQ(std::bit_cast<u32>(lanes.hue[lane]), std::bit_cast<u32>(scalar.hue));
            ASSERT_EQ(std::bit_cast<u32>(lanes.saturation[lane]),
                      std::bit_cast<u32>(scalar.saturation));
            ASSERT_EQ(std::bit_cast<u32>(lanes.value[lane]), std::bit_cast<u32>(scalar.value));
        }
    }
}

TEST(Numeric, TrapezoidRisesHoldsAndFalls) {
    for (const auto& [x, expected] :
         {std::pair{0.0f, 0.0f}, {5, 0.5f}, {10, 1}, {20, 1}, {27.5f, 0.25f}, {30, 0}}) {
        EXPECT_EQ(fade_between(x, 0, 10, 20, 30), expected) << x;
    }
}

TEST(Numeric, InterpolationSkipsRepeatedKnotsAndHoldsItsEnds) {
    const std::array xs{0, 10, 10, 20};
    const std::array ys{0, -15, 100, 200};
    interpolation_info info;
    // The line gives -1.5 here, which becomes -1. At the repeated knot 10 the first of the two
    // values counts, while 12 lies between the second of them and 20: 0.8 * 100 + 0.2 * 200 = 120.
    EXPECT_EQ(linear_interpolate_i(xs, ys, 1), -1);
    EXPECT_EQ(linear_interpolate_i(xs, ys, 10), -15);
    EXPECT_EQ(linear_interpolate_i(xs, ys, 12, &info), 120);
    EXPECT_EQ(std::tuple(info.lower_index, info.upper_index, info.lower_weight),
              std::tuple(2, 3, 0.8f));
    EXPECT_EQ(linear_interpolate_i(xs, ys, 99, &info), 200);
    EXPECT_EQ(std::tuple(info.lower_index, info.upper_weight), std::tuple(3, 1));
    // The distance between these knots does not fit an i32, so the differences need a wider type.
    EXPECT_EQ(
        linear_interpolate_i(std::array{INT32_MIN, INT32_MAX}, std::array{INT32_MIN, INT32_MAX}, 5),
        5);
}

TEST(Numeric, ErrorsCompareValuesRatherThanCodes) {
    const std::array<u16, 2> halves{4, 8};
    // The number beside each span is its count of fractional bits: 4 and 8 with one such bit mean
    // 2 and 4. Equal values have no error and yield 999 in place of an infinite ratio.
    EXPECT_EQ(get_psnr({halves, 1}, {std::array<u16, 2>{2, 4}, 0}, 255), 999);
    EXPECT_EQ(get_mse({halves, 1}, {std::array<u16, 2>{2, 0}, 0}), 8);
    // Both errors are 1, so the ratio is 20 * log10(65535), or 96.33.
    EXPECT_NEAR(get_psnr({halves, 1}, {std::array<u16, 2>{3, 3}, 0}, 65535), 96.33, 0.01);
}

}  // namespace
}  // namespace zeq
