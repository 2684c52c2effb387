/*
 * Checks the functions that read and change the control and status words of SSE and x87, and those
 * that classify doubles. The words belong to the running thread, so the fixture saves the
 * floating-point environment and loads the default one before a test, and puts the saved one back
 * afterwards. Within a test the order of calls matters, because expectations build on the word
 * that earlier calls left.
 */
#include <gtest/gtest.h>
#include <oq_vsk.h>

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <limits>

namespace {

class FloatControl : public testing::Test {
protected:
    void SetUp() override {
        std::fegetenv(&saved_);
        std::fesetenv(FE_DFL_ENV);
    }
    void TearDown() override { std::fesetenv(&saved_); }

private:
    std::fenv_t saved_;
};

TEST_F(FloatControl, SseSettersReturnThePreviousWord) {
    // The value comes first, then the mask of the bits to change: 0x1F80 with the 0xA000 bits set
    // is 0xBF80. The rounding setter then replaces 0x2000 by 0x4000, which gives 0xDF80.
    EXPECT_EQ(ps_set_ssx(0xFFFF, 0xA000), 0x1F80u);
    EXPECT_EQ(vsk_set_rc_ssx(0x4000), 0xBF80u);
    EXPECT_EQ(ps_get_ssx(), 0xDF80u);
    vsk_set_cw_ssx(0x7F81);
    EXPECT_EQ(vsk_clear_ssx(), 0x7F81u);
    EXPECT_EQ(ps_get_ssx(), 0x1F80u);
    EXPECT_EQ(vsk_tst_daz_ssx(), 1u);
}

TEST_F(FloatControl, X87SettersReturnThePreviousWord) {
    EXPECT_EQ(ps_set_cw_fpu(0x0400, 0x0C00), 0x037Fu);
    EXPECT_EQ(std::fegetround(), FE_DOWNWARD);
    // A value outside the mask is ignored by the one and set by the other.
    EXPECT_EQ(ps_set_cw_fpu(0x0800, 0x0100), 0x077Fu);
    EXPECT_EQ(vsk_set_rcpc_fpu(0x0800, 0x0200), 0x067Fu);
    EXPECT_EQ(ps_get_cw_fpu(), 0x0C7Fu);
    vsk_set_cw_fpu(0x027F);
    EXPECT_EQ(ps_get_cw_fpu(), 0x027Fu);
}

TEST_F(FloatControl, PortableLayoutMapsBothWays) {
    const std::pair<uint32_t, uint32_t> portable_and_x87[] = {
        {0x10, 0x341},  {0x80000, 0x342}, {0x08, 0x344},    {0x04, 0x348},
        {0x02, 0x350},  {0x01, 0x360},    {0x100, 0x740},   {0x200, 0xB40},
        {0x300, 0xF40}, {0x10000, 0x240}, {0x20000, 0x040}, {0x40000, 0x1340},
    };
    for (const auto& [portable, x87] : portable_and_x87) {
        EXPECT_EQ(vsk_control87(portable, ~0u), portable);
        EXPECT_EQ(ps_get_cw_fpu(), x87);
        EXPECT_EQ(vsk_control87(~0u, 0), portable);
    }
    // Only the precision bits change here; the 0x40000 left by the last pair stays, hence 0x70000
    // and the 0x1000 in the x87 word.
    EXPECT_EQ(vsk_control87(~0u, 0x30000), 0x70000u);
    EXPECT_EQ(ps_get_cw_fpu(), 0x1040u);
}

TEST_F(FloatControl, ExceptionFlagsAreReadBeforeTheyAreCleared) {
    // volatile keeps the divisions at run time, where they raise the flags.
    volatile long double zero = 0;
    [[maybe_unused]] volatile long double result = 1 / zero;
    EXPECT_EQ(vsk_status87(), vsk_x87_zero_divide);
    EXPECT_EQ(vsk_clear87(), vsk_x87_zero_divide);
    result = zero / zero;
    EXPECT_EQ(ps_clear_fpu() & 0x3F, 0x1u);
    EXPECT_EQ(ps_get_sw_fpu() & 0x3F, 0u);
}

TEST_F(FloatControl, ClassifiesDoubles) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    for (const double value : {0.0, -DBL_MAX, DBL_TRUE_MIN, HUGE_VAL, -HUGE_VAL, nan, -nan}) {
        EXPECT_EQ(vsk_isnan(value), std::isnan(value) ? 1u : 0u) << value;
        EXPECT_EQ(vsk_finite(value), std::isfinite(value) ? 1u : 0u) << value;
    }
}

}  // namespace
