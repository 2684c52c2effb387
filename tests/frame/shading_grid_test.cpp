// The reference module's shading tables are corrected only on the grid of the tables they replace.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/lsc_tables.h"
#include "frame/handle.h"
#include "sim/library.h"
#include "tests/support/notes.h"

namespace zeq {
namespace {

constexpr i16 not_upscaled = -1;

struct shading_of {
    explicit shading_of(const sim::camera_module& data) : lib(data) {}

    [[nodiscard]] i16 method() const { return test::read_record<i16>(lib.notes(), 144).at(0); }
    [[nodiscard]] std::span<const u16> gains(size_t table) const {
        return lsc_gains(lib.handle()->tuning->cmc->lsc_sections, table);
    }

    sim::library lib;
};

TEST(ShadingCalibration, CorrectsTablesOnTheirOwnGrid) {
    const sim::camera_module data = sim::standard_module();
    const shading_of calibrated(data);
    EXPECT_NE(calibrated.method(), not_upscaled);
    EXPECT_FALSE(std::ranges::equal(calibrated.gains(0), data.cmc->lsc_sections->gains(0)));
}

// 13 x 17 points hold as many gains as 17 x 13, but not at the same places.
TEST(ShadingCalibration, LeavesTablesAloneWhenTheReferenceLiesOnATransposedGrid) {
    sim::camera_module data = sim::standard_module();
    sim::lsc_reference_section& reference = *data.cmc->lsc_reference;
    ASSERT_NE(reference.width, reference.height);
    std::swap(reference.width, reference.height);

    const shading_of calibrated(data);
    EXPECT_EQ(calibrated.method(), not_upscaled);
    EXPECT_TRUE(std::ranges::equal(calibrated.gains(0), data.cmc->lsc_sections->gains(0)));
}

}  // namespace
}  // namespace zeq
