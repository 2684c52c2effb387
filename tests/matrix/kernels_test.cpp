// Every build, through the public entries: against the scalar model, and on examples worked by
// hand. A slot that this processor cannot run is skipped.

#include <gtest/gtest.h>
#include <oq_vsk.h>

#include <cmath>
#include <span>

#include "cpu/features.h"
#include "cpu/level.h"
#include "matrix/kernels/transpose.h"
#include "matrix/transpose_bands.h"
#include "tests/matrix/operand.h"

namespace zeq {
namespace {

using model::matrix;
using model::row;

constexpr layout aligned{};
// Offsets and strides count bytes. An offset of 1 leaves no float on a 4-byte boundary, while the
// padding of 4 keeps the row stride a multiple of 4, which the functions demand.
constexpr layout unaligned{.offset = 1, .row_padding = 4};
// Elements 12 bytes apart leave 8 bytes between one float and the next, so neighbours cannot be
// loaded together as one packed vector.
constexpr layout spread{.offset = 2, .element_stride = 12, .row_padding = 8};
constexpr layout by_columns{.element_stride = 8, .by_columns = true};

// Runs every test once for each slot number, by setting the global that selects the build behind
// the public entries. The helpers lay out the operands, call one entry and compare the outcome
// with a given result or with the model. The model is told the same build number, because builds
// may round differently.
class Kernels : public testing::TestWithParam<int> {
protected:
    void SetUp() override {
        const u32 features = detect_features(ownGetReg, vsk_is_avx_extension);
        // The skip comes before the assignment, so a build above the level of this processor is
        // never selected.
        if (GetParam() > level_for_features(features).slot) GTEST_SKIP();
        vskJumpIndexForMergedLibs = GetParam();
    }
    // Also runs after a skipped test. The global outlives the fixture, so without this the last
    // slot would stay selected for whatever test comes next.
    void TearDown() override { vskJumpIndexForMergedLibs = vsk_slot_default; }

    static int build() { return GetParam(); }

    // Full mantissas of both signs, so that nearly every operation rounds.
    matrix random(i32 height, i32 width) {
        matrix values(size_t(height), row(size_t(width), 0.0f));
        for (row& elements : values) {
            for (float *value = elements.data(), *end = value + width; value < end; ++value) {
                // The generator wraps modulo 2^32, and the scaling brings its signed value into
                // the range from -2 to 2: the first seed of 1 becomes 1015568748, which gives
                // about 0.946. Each test has its own fixture and so starts from the same seed; one
                // more draw changes all the values after it.
                seed_ = seed_ * 1664525 + 1013904223;
                *value = to_float(wrap_to<i32>(seed_)) * 0x1p-30f;
            }
        }
        return values;
    }

    // Each of these runs one operation and compares all that it wrote.

    static testing::AssertionResult multiplies(const matrix& a, const matrix& b,
                                               const matrix& expected, layout form = aligned) {
        operand left(a, form), right(b, form), result(left.height, right.width, form);
        // The entries take the width before the height, whereas operand is constructed with the
        // height first. The result has the rows of the left matrix and the columns of the right
        // one.
        EXPECT_EQ(vskmMul_mm_32f(left.data(), left.row_stride, left.element_stride, left.width,
                                 left.height, right.data(), right.row_stride, right.element_stride,
                                 right.width, right.height, result.data(), result.row_stride,
                                 result.element_stride),
                  vsk_ok);
        return result.holds(expected) << ", depth " << left.width << ", " << form;
    }

    static testing::AssertionResult multiplies_as_modelled(const matrix& a, const matrix& b,
                                                           layout form) {
        // The model needs to know whether the form is packed as well as the build, because both
        // can change the order of the additions and with it the last bit of a sum.
        return multiplies(a, b, model::product({build(), form.is_packed()}, a, b), form);
    }

    static testing::AssertionResult multiplies_as_modelled(const matrix& a, const row& x,
                                                           layout form) {
        // Only the vector takes the form under test; the matrix and the result stay unaligned. The
        // model also receives the address of the vector, so that it can follow an order of summing
        // that depends on alignment.
        operand left(a, unaligned), right({x}, form), result(1, left.height, unaligned);
        EXPECT_EQ(vskmMul_mv_32f(left.data(), left.row_stride, left.element_stride, left.width,
                                 left.height, right.data(), right.element_stride, right.width,
                                 result.data(), result.element_stride),
                  vsk_ok);
        const row expected =
            model::vector_product({build(), form.is_packed()}, a, x, right.address());
        return result.holds({expected}) << ", width " << left.width << ", " << form;
    }

    // Passing the same operand as source and factors decomposes in place. The index is checked for
    // a singular matrix as well, so a failed run must leave exactly the positions that the
    // expectation lists.
    static testing::AssertionResult decomposes(operand& source, operand& factors,
                                               const model::decomposition& expected,
                                               layout index_form = unaligned) {
        operand index(1, source.width, index_form);
        EXPECT_EQ(vskmLUDecomp_m_32f(source.data(), source.row_stride, source.element_stride,
                                     index.data<i32>(), factors.data(), factors.row_stride,
                                     factors.element_stride, source.width),
                  expected.singular ? vsk_err_singular : vsk_ok);
        EXPECT_TRUE(index.holds({as_row(expected.pivot_index)})) << "index at " << index_form;
        return factors.holds(expected.factors);
    }

    // The index at every place in the vectors that fill it, and not 4-byte aligned at all.
    static testing::AssertionResult decomposes(const matrix& a,
                                               const model::decomposition& expected) {
        // Two pairs of matrix layouts with four index layouts each give eight runs. The operands
        // are made anew for each run, and the first mismatch ends the search with the layout of
        // the factors added to the message.
        for (const auto& [from, to] : {std::pair{unaligned, aligned}, {by_columns, spread}}) {
            for (const layout index_form :
                 {unaligned, aligned, layout{.offset = 4}, layout{.offset = 20}}) {
                operand source(a, from), factors(source.height, source.width, to);
                if (auto result = decomposes(source, factors, expected, index_form); !result) {
                    return result << to;
                }
            }
        }
        return testing::AssertionSuccess();
    }

    // The caller supplies the solution operand because the model has to be given its address,
    // which is known only once the operand exists. The status must be vsk_ok, also where a
    // diagonal element is zero.
    static void solve(const model::decomposition& lu, const row& b, operand& solution) {
        operand factors(lu.factors, unaligned), index({as_row(lu.pivot_index)}, unaligned);
        operand right_side({b}, unaligned);
        EXPECT_EQ(
            vskmLUBackSubst_mv_32f(factors.data(), factors.row_stride, factors.element_stride,
                                   index.data<i32>(), right_side.data(), right_side.element_stride,
                                   solution.data(), solution.element_stride, factors.width),
            vsk_ok);
    }

    static row as_row(const std::vector<i32>& index) {
        row words(index.size());
        // Copies the bits and does not convert the numbers, so that an operand made for floats can
        // hold the index. It depends on float and i32 having the same size.
        std::memcpy(words.data(), index.data(), sizeof(i32) * index.size());
        return words;
    }

private:
    u32 seed_ = 1;
};

// The upper end of Range is exclusive, so the slots are 1 to 6.
INSTANTIATE_TEST_SUITE_P(Slot, Kernels, testing::Range(1, 7), testing::PrintToStringParamName());

matrix repeated(size_t count, const row& values) {
    return matrix(count, values);
}

TEST_P(Kernels, ProductMatchesTheModel) {
    for (const layout form : {unaligned, spread, by_columns}) {
        for (i32 size = 1; size <= 7; ++size) {
            ASSERT_TRUE(multiplies_as_modelled(random(size, size), random(size, size), form));
        }
        ASSERT_TRUE(multiplies_as_modelled(random(3, 3), random(3, 4), form));
        ASSERT_TRUE(multiplies_as_modelled(random(5, 4), random(4, 4), form));
    }
    // Each number of leftover rows, on both sides of each step length, in each width of register.
    for (const i32 height : {1, 6, 7, 9}) {
        for (const i32 depth : {1, 3, 4, 7, 8, 13, 16, 23, 31, 32, 47, 93}) {
            for (const i32 width : {3, 7, 17}) {
                ASSERT_TRUE(
                    multiplies_as_modelled(random(height, depth), random(depth, width), unaligned));
            }
        }
    }
    ASSERT_TRUE(multiplies_as_modelled(random(15, 221), random(221, 15), aligned));
}

TEST_P(Kernels, ProductOrderDependsOnBuildStrideAndRow) {
    // Two halves of a last place survive only where they meet each other before they meet the 1.
    constexpr float half = 0x1p-24f;
    const row lost{1.0f};
    const row kept{1.0f + 2 * half};
    // The halves stand at 9 and 11, whose remainders by 4 are 1 and 3. With four running sums they
    // would be in different sums from each other and from the 1, so the result would tell whether
    // sums 1 and 3 are joined before sum 0 comes in.
    const matrix left = repeated(6, {1, 0, 0, 0, 0, 0, 0, 0, 0, half, 0, half});
    const matrix ones = repeated(12, {1});

    // With spread elements every build has to lose the halves in all six rows. In the packed form
    // the first four rows and the last two differ, and build 4 has them the other way round from
    // builds 1 to 3 and 6. Build 5 is not pinned down here.
    EXPECT_TRUE(multiplies(left, ones, repeated(6, lost), spread));
    if (build() <= 3) {
        EXPECT_TRUE(multiplies(left, ones, {lost, lost, lost, lost, kept, kept}));
    } else if (build() == 4) {
        EXPECT_TRUE(multiplies(left, ones, {kept, kept, kept, kept, lost, lost}));
    } else if (build() == 6) {
        EXPECT_TRUE(multiplies(left, ones, {lost, lost, lost, lost, kept, kept}));
    }
}

TEST_P(Kernels, OnlyTheUnrolledSizesKeepANegativeZero) {
    // A sum of nothing but negative zeros stays negative, but it turns positive as soon as a
    // positive zero is added, such as the start value of a loop. So the sign shows whether a
    // product was summed from such a start: 3 by 3 has to keep it, 3 by 4 has to lose it.
    const auto zeros = [](size_t size) { return repeated(size, row(size, -0.0f)); };
    for (const layout form : {aligned, spread}) {
        EXPECT_TRUE(multiplies(zeros(3), repeated(3, row(3, 1)), zeros(3), form));
        EXPECT_TRUE(multiplies(zeros(3), repeated(3, row(4, 1)), repeated(3, row(4, 0.0f)), form));
        for (const size_t size : {1u, 4u, 16u}) {
            EXPECT_TRUE(multiplies_as_modelled(zeros(size), row(size, 1), form));
        }
    }
}

TEST_P(Kernels, VectorProductMatchesTheModel) {
    const layout vector_forms[] = {aligned, {.offset = 4}, {.offset = 24}, unaligned, spread};
    for (const i32 height : {1, 2, 3, 4, 5, 6, 9, 15, 18}) {
        for (const i32 width : {1, 3, 4, 5, 6, 7, 8, 10, 15, 16, 18, 23, 32, 34, 38, 39, 63, 93}) {
            const matrix left = random(height, width);
            for (const layout form : vector_forms) {
                ASSERT_TRUE(multiplies_as_modelled(left, random(1, width)[0], form));
            }
        }
    }
    // Where the AVX build begins to align the vector.
    for (const auto& [height, first_width] :
         {std::pair{4, 351}, {5, 437}, {6, 522}, {7, 607}, {8, 693}}) {
        // Each threshold is tried from both sides: for height 4 the widths are 350 and 351. The
        // offset of 12 puts the vector off a 16-byte boundary, so that there is something to
        // align.
        for (const i32 width : {first_width - 1, first_width}) {
            ASSERT_TRUE(
                multiplies_as_modelled(random(height, width), random(1, width)[0], {.offset = 12}));
        }
    }
}

// Distinct signalling NaNs, and the same transposed.
std::pair<matrix, matrix> numbered_patterns(i32 height, i32 width) {
    matrix values(size_t(height), row(size_t(width), 0.0f));
    matrix transposed(size_t(width), row(size_t(height), 0.0f));
    // Counting up from 0x7F800001 stays among the signalling NaNs until 0x7FC00000. The largest
    // shape, 135 by 6, has 810 elements and ends at 0x7F80032A, far below that.
    u32 pattern = 0x7F800001;
    for (size_t i = 0; i < values.size(); ++i) {
        for (size_t j = 0; j < transposed.size(); ++j, ++pattern) {
            // memcpy keeps the pattern intact; moving it as a float could set the quiet bit on
            // some hardware.
            std::memcpy(&values[i][j], &pattern, sizeof pattern);
            std::memcpy(&transposed[j][i], &pattern, sizeof pattern);
        }
    }
    return {values, transposed};
}

TEST_P(Kernels, TransposeMovesEveryBitPattern) {
    constexpr std::pair<i32, i32> shapes[] = {{1, 1},   {1, 9},   {9, 1},  {2, 7}, {3, 3},
                                              {4, 4},   {5, 5},   {6, 6},  {4, 3}, {3, 5},
                                              {15, 15}, {66, 10}, {135, 6}};
    for (const auto& [height, width] : shapes) {
        const auto [values, expected] = numbered_patterns(height, width);
        // Pads the rows of the target, which hold height floats, to a multiple of 16 bytes. For
        // height 9 the padding is (4 - 1) * 4 = 12 bytes, and 36 + 12 = 48. A height that is
        // already a multiple of 4 gets 16 bytes more and stays aligned.
        const layout tile_aligned{.row_padding = (4 - height % 4) * 4};
        const std::pair<layout, layout> forms[] = {
            {aligned, tile_aligned}, {aligned, {.offset = 4}}, {unaligned, unaligned},
            {aligned, spread},       {by_columns, aligned},
        };
        for (const auto& [from, to] : forms) {
            operand source(values, from), target(width, height, to);
            EXPECT_EQ(vskmTranspose_m_32f(source.data(), source.row_stride, source.element_stride,
                                          width, height, target.data(), target.row_stride,
                                          target.element_stride),
                      vsk_ok);
            ASSERT_TRUE(target.holds(expected)) << to;
        }
    }
}

TEST(Transpose, NonTemporalBandsMoveEveryBitPattern) {
    for (const i32 width : {1, 4, 7}) {
        const auto [values, expected] = numbered_patterns(9, width);
        operand source(values, unaligned), target(width, 9, unaligned);
        // Calls the band function directly and so needs no slot and no matrix large enough to
        // choose it. Nine is not a multiple of the band of 4, so a partial band is moved as well.
        walk_bands(transpose_band_past_caches, 4, source.data(), source.row_stride, target.data(),
                   target.row_stride, width, 9);
        EXPECT_TRUE(target.holds(expected));
    }
}

TEST(Transpose, BypassesTheCachesOnlyWhenLargeBothWaysAndTooBigForThem) {
    // 144 by 200 floats take 115200 bytes, source and target together 230400. A cache of exactly
    // that size keeps the ordinary way, and 4 bytes less switches to bypassing; a size of 0 does
    // not bypass. The last two cases guard the arithmetic: 2^28 elements of 4 bytes, twice, make
    // 2^31 bytes, and the largest shape would exceed even 64 bits.
    const struct {
        i32 width, height;
        u32 cache_bytes;
        band_plan expected;
    } cases[] = {
        {130, 200, 65536, {200, true}},
        {128, 200, 65536, {64, false}},
        {144, 200, 230400, {64, false}},
        {144, 200, 230396, {64, true}},
        {144, 200, 0, {64, false}},
        {1 << 14, 1 << 14, 1 << 23, {64, true}},
        {INT32_MAX, INT32_MAX, 1 << 23, {INT32_MAX, true}},
    };
    for (const auto& [width, height, cache_bytes, expected] : cases) {
        const band_plan plan = plan_bands(64, width, height, cache_bytes);
        EXPECT_EQ(plan.rows, expected.rows) << width << ' ' << cache_bytes;
        EXPECT_EQ(plan.bypasses_caches, expected.bypasses_caches) << width << ' ' << cache_bytes;
    }
}

TEST_P(Kernels, DecompositionMatchesTheModelAlsoInPlaceAndAfterAFailure) {
    for (const i32 size : {1, 2, 3, 4, 5, 6, 7, 8, 15, 22}) {
        matrix values = random(size, size);
        const model::decomposition expected = model::decompose({build(), true}, values);
        ASSERT_FALSE(expected.singular);
        ASSERT_TRUE(decomposes(values, expected));
        for (const layout form : {unaligned, spread}) {
            // One operand serves as source and target, so the factors overwrite the matrix they
            // are computed from.
            operand both(values, form);
            ASSERT_TRUE(decomposes(both, both, expected)) << form;
        }

        // Unequal candidates, so that it shows whether the failing step has made its exchange.
        for (const i32 column : {size - 1, size / 2, 0}) {
            // The scaling is cumulative and goes from the last column to the first, so the
            // decomposition fails at an ever earlier step: for size 8 at columns 7, 4 and 0. The
            // factor 2^-140 pushes values of at most 2 far below the pivot threshold without
            // making all of them zero at once.
            for (row& elements : values) elements[size_t(column)] *= 0x1p-140f;
            const model::decomposition failed = model::decompose({build(), true}, values);
            ASSERT_TRUE(failed.singular);
            ASSERT_TRUE(decomposes(values, failed)) << column;
        }
    }
}

TEST_P(Kernels, DecomposesTheWorkedExamples) {
    // The factors stay in the rows where the matrix had them, and the index lists those rows in
    // pivot order. Here 8 in row 2 is the first pivot, with multipliers 0.25 and 0.5. The second
    // column then holds 1 - 0.25 * 7 = -0.75 in row 0 and 3 - 0.5 * 7 = -0.5 in row 1, so row 0
    // comes next and the index is 2, 0, 1.
    EXPECT_TRUE(decomposes(
        {{2, 1, 1}, {4, 3, 3}, {8, 7, 9}},
        {false, {2, 0, 1}, {{0.25, -0.75, -1.25}, {0.5, 0.666666687f, -0.666666627f}, {8, 7, 9}}}));
    // A tie goes to the earlier position, which is not the lower row.
    EXPECT_TRUE(decomposes({{1, 1, 0}, {1, -1, 1}, {2, 0, 0}},
                           {false, {2, 1, 0}, {{0.5, -1, 1}, {0.5, -1, 1}, {2, 0, 0}}}));
    // By the reciprocal: 6 / 7 would be 0.857142866.
    EXPECT_TRUE(
        decomposes({{6, 1}, {7, 1}}, {false, {1, 0}, {{0.857142925f, 0.142857075f}, {7, 1}}}));

    // Fusing leaves a rounding error where the others reach zero.
    const row second{0.142857149f, 0.857142806f, 1.71428561f};
    const row last = build() == 6 ? row{0.571428597f, 0.499999791f, 1.78813906e-07f} : row{};
    operand source({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, aligned), factors(3, 3, aligned);
    // last.empty() doubles as the singular flag. Build 6 ends on the pivot 1.78813906e-07 and has
    // to succeed; in the others the last pivot is zero and the matrix counts as singular.
    EXPECT_TRUE(decomposes(source, factors, {last.empty(), {2, 0, 1}, {second, last, {7, 8, 9}}}));
}

TEST_P(Kernels, KeepsTheFirstOfEqualPivotsAndStopsAtAPivotThatBecomesZero) {
    // The last multiplier is 6 / 7 divided out; fusing rounds 7 - 9 * (6 / 7) only once.
    const float last = build() == 6 ? -0.714285791f : -0.714285851f;
    EXPECT_TRUE(decomposes({{1, 2, 3}, {-1, 5, 6}, {1, 8, 10}},
                           {false, {0, 1, 2}, {{1, 2, 3}, {-1, 7, 9}, {1, 0.857142866f, last}}}));

    // Both candidates of the second column cancel exactly: only the first pivot row is written.
    EXPECT_TRUE(decomposes({{4, 1, 2}, {2, 0.5, 5}, {1, 0.25, 7}}, {true, {0, 1, 2}, {{4, 1, 2}}}));

    // The first column offers 1, 2, -2 and 2, and row 1 is the first of the largest magnitude.
    // Elimination leaves -0.5 in row 0, 13 in row 2 and -4 in row 3, so row 2 follows and changes
    // places with row 0. That gives the order 1, 2, 0, 3.
    float values[] = {1, 2, 3, 4, 2, 5, 6, 1, -2, 8, 10, 3, 2, 1, 1, 1};
    i32 index[4];
    EXPECT_EQ(vskmLUDecomp_m_32f(values, 16, 4, index, values, 16, 4, 4), vsk_ok);
    EXPECT_EQ(std::vector(index, index + 4), (std::vector{1, 2, 0, 3}));
}

TEST_P(Kernels, EachFamilyOfSizesHasItsOwnSingularThreshold) {
    // Sizes 3 and 6 accept a pivot of 2^-125 or 2^-23, and 6 rejects the float just below 2^-125.
    // Sizes 2 and 7 reject 2^-23 itself, and 7 accepts the next float above it. The negative case
    // shows that the magnitude counts.
    const struct {
        size_t size;
        float pivot;
        vskStatus expected;
    } cases[] = {
        {3, 0x1p-125f, vsk_ok},
        {6, 0x1.fffffep-126f, vsk_err_singular},
        {6, 0x1p-23f, vsk_ok},
        {7, 0x1p-23f, vsk_err_singular},
        {2, -0x1p-23f, vsk_err_singular},
        {7, 0x1.000002p-23f, vsk_ok},
    };
    for (const auto& [size, pivot, expected] : cases) {
        for (const size_t position : {size_t{0}, size - 1}) {
            row diagonal(size * size);
            // A diagonal matrix has only zeros to eliminate, so the small pivot reaches its step
            // unchanged, whether that is the first step or the last. The elements lie size + 1
            // apart.
            for (size_t i = 0; i < size; ++i) diagonal[i * (size + 1)] = i == position ? pivot : 1;
            i32 index[7];
            const i32 stride = i32(4 * size);
            EXPECT_EQ(vskmLUDecomp_m_32f(diagonal.data(), stride, 4, index, diagonal.data(), stride,
                                         4, i32(size)),
                      expected)
                << size << ' ' << pivot;
        }
    }
}

TEST_P(Kernels, ANanPivotStaysAndIsNotSingularButALaterNanNeverWins) {
    // A comparison with NaN is false both ways. A NaN that is already the candidate is therefore
    // not displaced by the 5 below it, nor found to be under the threshold, and one further down
    // is not found larger than the 1.
    float first[] = {NAN, 1, 0, 5, 1, 1, 0, 2, 1};
    float later[] = {1, 1, NAN, 1};
    i32 index[3];
    EXPECT_EQ(vskmLUDecomp_m_32f(first, 12, 4, index, first, 12, 4, 3), vsk_ok);
    EXPECT_EQ(std::vector(index, index + 3), (std::vector{0, 1, 2}));
    EXPECT_EQ(vskmLUDecomp_m_32f(later, 8, 4, index, later, 8, 4, 2), vsk_ok);
    EXPECT_EQ(index[0], 0);

    // Order 7, whose search for the second pivot follows the first elimination: the first column
    // leaves the others as they are, the 3 wins over the later NaN, and the NaN that the exchange
    // brings to the third position stays the pivot there, as does every NaN after it.
    matrix values = repeated(7, row(7, 0.0f));
    values[0][0] = 4;
    for (size_t i = 1; i < 7; ++i) values[i][i] = 1;
    const float second_column[] = {1, NAN, 3, 2, 0, 0};
    for (size_t i = 1; i < 7; ++i) values[i][1] = second_column[i - 1];
    operand source(values, aligned);
    operand factors(7, 7, aligned);
    i32 order_seven[7];
    EXPECT_EQ(vskmLUDecomp_m_32f(source.data(), source.row_stride, 4, order_seven, factors.data(),
                                 factors.row_stride, 4, 7),
              vsk_ok);
    EXPECT_EQ(std::vector(order_seven, order_seven + 7), (std::vector{0, 3, 2, 1, 4, 5, 6}));
}

TEST_P(Kernels, DecompositionOverItsOwnTransposeReadsFirstOnlyWhenUnrolled) {
    i32 index[3];
    // Read with a row stride of 4 and an element stride of 12, the buffer is the matrix 2 1 1, 4 3
    // 3, 8 7 9 of the worked example. The same factors come out only if all nine values are read
    // before the first is written.
    row unrolled{2, 4, 8, 1, 3, 7, 1, 3, 9};
    EXPECT_EQ(vskmLUDecomp_m_32f(unrolled.data(), 4, 12, index, unrolled.data(), 12, 4, 3), vsk_ok);
    EXPECT_EQ(unrolled, (row{0.25, -0.75, -1.25, 0.5, 0.666666687f, -0.666666627f, 8, 7, 9}));

    row looped{2, 3, 5, 7};  // the copy writes the 5 over the 3
    // The source is 2 5, 3 7, but after the overlapping copy the rows are 2 5 and 5 7. The pivot
    // is then 5, the multiplier 2 / 5 = 0.4, and the last element 5 - 0.4 * 7 = 2.2.
    EXPECT_EQ(vskmLUDecomp_m_32f(looped.data(), 4, 8, index, looped.data(), 8, 4, 2), vsk_ok);
    EXPECT_EQ(looped, (row{0.4f, 2.2f, 5, 7}));
}

TEST_P(Kernels, BackSubstitutionMatchesTheModel) {
    // Sums of up to 83 terms: two whole steps of the widest order after any lead-in. Several draws
    // of each small size, where one could agree with a wrong order by chance.
    for (const i32 size : {1, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6, 6, 7, 15, 84}) {
        model::decomposition lu{.pivot_index = {}, .factors = random(size, size)};
        for (i32 position = 0; position < size; ++position) {
            lu.pivot_index.push_back((position + 1) % size);
            // Adds 5 to each diagonal element in pivot order, which moves it from between -2 and 2
            // to between 3 and 7, so no division comes near zero. The index is a rotation, 1, 2,
            // 3, 0 for size 4, so a kernel that ignored it would take the wrong rows.
            lu.factors[size_t(lu.pivot_index.back())][size_t(position)] += 5;
        }
        for (const layout form : {aligned, layout{.offset = 20}, unaligned, spread}) {
            const row right_side = random(1, size)[0];
            operand solution(1, size, form);
            solve(lu, right_side, solution);
            ASSERT_TRUE(solution.holds(
                {model::solve({build(), form.is_packed()}, lu, right_side, solution.address())}))
                << form;
        }
    }
}

TEST_P(Kernels, SolvesTheWorkedExampleAndDividesByAZeroDiagonal) {
    operand three(1, 3, aligned), one(1, 1, aligned);
    // Forward, in the order 2, 1, 0: 2, then 1 - 0.5 * 2 = 0, then 1 - 0.5 * 2 + 1 * 0 = 0.
    // Backward: 0 / 1 = 0, then 0 / -1 = -0, then 2 / 2 = 1. The negative zero is part of the
    // expected result.
    solve({false, {2, 1, 0}, {{0.5, -1, 1}, {0.5, -1, 1}, {2, 0, 0}}}, {1, 1, 2}, three);
    EXPECT_TRUE(three.holds({{1, -0.0f, 0}}));
    solve({false, {0}, {{0}}}, {1}, one);
    EXPECT_TRUE(one.holds({{INFINITY}}));
}

TEST_P(Kernels, SolvesAKnownSystemInAnyLayout) {
    constexpr i32 size = 15;
    const row unknowns = random(1, size)[0];
    const matrix values = random(size, size);
    for (const layout form : {aligned, spread, by_columns}) {
        operand a(values, form), x({unknowns}, form), b(1, size, form), found(1, size, aligned);
        i32 index[size];
        // The product has to come first, because the decomposition overwrites a with its factors.
        // Solving for b must then give back the unknowns, up to rounding.
        vskmMul_mv_32f(a.data(), a.row_stride, a.element_stride, size, size, x.data(),
                       x.element_stride, size, b.data(), b.element_stride);
        vskmLUDecomp_m_32f(a.data(), a.row_stride, a.element_stride, index, a.data(), a.row_stride,
                           a.element_stride, size);
        vskmLUBackSubst_mv_32f(a.data(), a.row_stride, a.element_stride, index, b.data(),
                               b.element_stride, found.data(), found.element_stride, size);
        for (size_t i = 0; i < size; ++i) EXPECT_NEAR(found.data()[i], unknowns[i], 1e-3) << form;
    }
}

TEST_P(Kernels, ReportsTheFirstBadArgumentAndTouchesNothing) {
    // Any access through this pointer would fault.
    float* const trap = reinterpret_cast<float*>(std::uintptr_t{16});
    const struct {
        size_t pointers, sizes, strides;
        bool is_product;
        vskStatus (*call)(float** p, i32* n, i32* s);
    } operations[] = {
        {3, 4, 6, true,
         [](float** p, i32* n, i32* s) {
             return vskmMul_mm_32f(p[0], s[0], s[1], n[0], n[1], p[1], s[2], s[3], n[2], n[3], p[2],
                                   s[4], s[5]);
         }},
        {3, 3, 4, true,
         [](float** p, i32* n, i32* s) {
             return vskmMul_mv_32f(p[0], s[0], s[1], n[0], n[1], p[1], s[2], n[2], p[2], s[3]);
         }},
        {2, 2, 4, false,
         [](float** p, i32* n, i32* s) {
             return vskmTranspose_m_32f(p[0], s[0], s[1], n[0], n[1], p[1], s[2], s[3]);
         }},
        {3, 1, 4, false,
         [](float** p, i32* n, i32* s) {
             return vskmLUDecomp_m_32f(p[0], s[0], s[1], reinterpret_cast<i32*>(p[1]), p[2], s[2],
                                       s[3], n[0]);
         }},
        {4, 1, 4, false,
         [](float** p, i32* n, i32* s) {
             return vskmLUBackSubst_mv_32f(p[0], s[0], s[1], reinterpret_cast<i32*>(p[1]), p[2],
                                           s[2], p[3], s[3], n[0]);
         }},
    };
    // Arguments start out valid: sizes of 2 and strides of 4. The rounds then establish the
    // precedence: null before size, size before mismatch, mismatch before stride. No call is made
    // with all arguments in order, as it would go through the trap pointers.
    for (const auto& operation : operations) {
        std::vector pointers(operation.pointers, trap);
        std::vector sizes(operation.sizes, 2);
        std::vector strides(operation.strides, 4);
        // Spoils each argument of a kind in turn. Between the kinds one argument is left bad, to
        // show which takes precedence.
        const auto expect_each = [&](auto& values, auto bad, vskStatus expected) {
            for (auto& value : values) {
                const auto before = std::exchange(value, bad);
                EXPECT_EQ(operation.call(pointers.data(), sizes.data(), strides.data()), expected);
                value = before;
            }
        };
        for (const i32 stride : {0, -4, 6}) expect_each(strides, stride, vsk_err_stride);
        // 2 is not a multiple of 4, so this stride stays bad for the rest of the rounds and must
        // be outranked by the errors that follow.
        strides[0] = 2;
        if (operation.is_product) {
            // The first size is the width of the left matrix, which has to equal the height of the
            // right one or the length of the vector. A span of one element confines the spoiling
            // to it.
            std::span inner_size(sizes.data(), 1);
            expect_each(inner_size, 3, vsk_err_size_mismatch);
        }
        for (const i32 size : {0, -1}) expect_each(sizes, size, vsk_err_size);
        sizes[0] = 0;
        expect_each(pointers, nullptr, vsk_err_null);
    }
}

}  // namespace
}  // namespace zeq
