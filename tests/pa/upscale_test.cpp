// The calibration of the lens-shading tables at creation.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "frame/handle.h"
#include "pa/upscale/bicubic.h"
#include "pa/upscale/correction.h"
#include "sim/sim.h"
#include "tests/support/allocations.h"
#include "tests/support/notes.h"

namespace zeq::test {
namespace {

constexpr std::array both_methods{oq_cmc_upscale_polynomial, oq_cmc_upscale_bicubic};
// What the creation notes carry in place of a method when the tables were left as characterised.
constexpr i16 not_upscaled = -1;

// A plane's calibration ratio at a point whose `x` and `y` run from 0 to 1.
using surface = std::function<double(size_t plane, double x, double y)>;

// Samples plane by plane and row by row, the order in which the tables store their gains. Both
// sizes must be at least 2, since a single point would make the coordinate 0 / 0.
std::vector<double> sampled(const surface& ratio, int width, int height) {
    std::vector<double> values;
    for (size_t plane = 0; plane < 4; ++plane) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                values.push_back(ratio(plane, x / (width - 1.0), y / (height - 1.0)));
        }
    }
    return values;
}

surface constant(double ratio) {
    return [=](size_t, double, double) { return ratio; };
}

// Five reference tables of 17 x 13 points, all gains 10000, and one calibration light.
sim::camera_module module_with(oq_cmc_upscale_method method, const surface& ratio, u8 width = 9,
                               u8 height = 7, u8 scale_exponent = 14) {
    // With every reference gain at 10000, a calibrated gain is simply 10000 times the ratio, and
    // errors can be read in counts.
    sim::camera_module data = sim::standard_module();
    data.cmc->lsc_method = {method};
    for (auto& table : data.cmc->lsc_reference->tables) std::ranges::fill(table.gains, 10000);
    data.nvm->lsc_width = width;
    data.nvm->lsc_height = height;
    data.nvm->lsc = {{scale_exponent, {}}};
    // A sample stores the ratio less 1, scaled by 2 to the exponent: 1.25 becomes 64 at exponent 8
    // and 4096 at 14. Ratios below 1 can't be expressed, and at exponent 14 they must stay below 5
    // to fit 16 bits.
    for (const double value : sampled(ratio, width, height))
        data.nvm->lsc[0].samples.push_back(round_to<u16>(std::ldexp(value - 1, scale_exponent)));
    return data;
}

// Creating the library runs the calibration, so a test only constructs this and inspects the
// outcome. References and spans obtained from it point into the library and must not outlive it.
struct calibrated {
    explicit calibrated(const sim::camera_module& data) : lib(data) {}

    // `at` throws if the note was not written, so a missing record can't pass for a method.
    [[nodiscard]] i16 method() const { return read_record<i16>(lib.notes(), 144).at(0); }
    [[nodiscard]] const oq_zeq_lsc_tables& set() const {
        return lib.handle()->tuning->cmc->lsc_sections;
    }
    [[nodiscard]] std::span<const u16> gains(size_t table) const { return lsc_gains(set(), table); }

    // In counts of the 10000.
    [[nodiscard]] double largest_error(const surface& ratio, size_t table = 0) const {
        // Always evaluated on the 17 x 13 points of the reference tables, whatever the size of the
        // calibration grid.
        const std::vector<double> expected = sampled(ratio, 17, 13);
        double largest = 0;
        for (size_t i = 0; i < expected.size(); ++i)
            largest = std::max(largest, std::abs(gains(table)[i] - 10000 * expected[i]));
        return largest;
    }

    sim::library lib;
};

TEST(Upscale, BothMethodsReproduceASmoothSurface) {
    // The offset per plane makes exchanged planes visible.
    const surface tilted = [](size_t plane, double x, double y) {
        return 1 + 0.1 * static_cast<double>(plane) + 0.2 * x + 0.3 * y;
    };
    // The centre is off the middle in both directions, so a mirrored or transposed result would
    // not fit.
    const surface bowl = [](size_t plane, double x, double y) {
        const double radius2 = (x - 0.45) * (x - 0.45) + (y - 0.55) * (y - 0.55);
        return 1 + 0.05 * static_cast<double>(plane + 1) * radius2 + 0.1 * radius2 * radius2;
    };
    // Every term of the polynomial matters here, each by a different amount.
    const surface quartic = [](size_t, double x, double y) {
        return 1 + std::pow(0.3 + 0.4 * x + 0.25 * y, 4);
    };
    const struct {
        oq_cmc_upscale_method method;
        surface ratio;
        // The smallest grids here are 2 x 2 for the bicubic method and 5 x 5 for the polynomial.
        // The polynomial also takes a grid finer than the table, 33 x 25, which the bicubic method
        // refuses.
        u8 width, height, scale_exponent;
        // In counts of the 10000. A constant of 1.25 is exact at exponent 8, hence 0 for bicubic.
        // At exponent 14 rounding a sample costs up to 0.3 counts and rounding the gain up to one
        // more, hence 1.5. The polynomial is a fit and gets more room.
        double tolerance;
    } cases[] = {{oq_cmc_upscale_bicubic, constant(1.25), 2, 2, 8, 0},
                 {oq_cmc_upscale_bicubic, tilted, 3, 4, 14, 1.5},
                 {oq_cmc_upscale_bicubic, quartic, 17, 13, 14, 1.5},
                 // The straight border misses a 16th of the curvature: 0.88 (1/64 + 1/36) / 16.
                 {oq_cmc_upscale_bicubic, bowl, 9, 7, 14, 25},
                 {oq_cmc_upscale_polynomial, constant(1.25), 5, 5, 8, 10},
                 {oq_cmc_upscale_polynomial, constant(1.25), 17, 13, 8, 10},
                 {oq_cmc_upscale_polynomial, quartic, 9, 7, 14, 10},
                 {oq_cmc_upscale_polynomial, bowl, 9, 7, 14, 10},
                 {oq_cmc_upscale_polynomial, bowl, 33, 25, 14, 100}};
    for (const auto& [method, ratio, width, height, scale_exponent, tolerance] : cases) {
        // The unary plus prints the `u8` sizes as numbers and not as characters.
        SCOPED_TRACE(testing::Message() << method << ": " << +width << " x " << +height);
        const calibrated module(module_with(method, ratio, width, height, scale_exponent));
        EXPECT_EQ(module.method(), method);
        EXPECT_LE(module.largest_error(ratio), tolerance);
    }
}

TEST(Upscale, BicubicRingsAroundAStepAndIsClamped) {
    // Halfway between two points the kernel weighs its four by -1/16, 9/16, 9/16 and -1/16.
    const std::array<u16, 8> gentle{0, 0, 160, 160, 0, 0, 160, 160};
    const std::array<u16, 8> steep{0, 0, 65535, 65535, 0, 0, 65535, 65535};
    const grid_view<const u16> gentle_rows{gentle.data(), 4, 2};
    std::array<float, 4 * 14> values{};
    const bayer_planes<float> targets = planes_of<float>(values, 7, 2);
    ASSERT_EQ(image_bicubic_upscale_uint16_to_float(
                  {gentle_rows, {steep.data(), 4, 2}, gentle_rows, gentle_rows}, targets),
              oq_status_ok);
    // Between the first two points the kernel reaches one point of 160: -160/16 = -10. In the
    // middle of the step it gives 90 - 10 = 80, and after it 90 + 90 - 10 = 170, with the border
    // continued at 160.
    EXPECT_TRUE(std::ranges::equal(targets[0].row(1), std::array{0, -10, 0, 80, 160, 170, 160}));
    // Unclamped, the steep step would give about -4096 here and 69631 at the other end. The floats
    // may go below 0, but not past -255.
    EXPECT_EQ(targets[1](1, 0), -255);
    EXPECT_EQ(targets[1](5, 0), 65535);
}

TEST(Upscale, CorrectedGainsStopAt0And65535) {
    // A step of the ratio from 1 to 161 between the second and the third of four columns. Before
    // it the cubic dips below 0, to -80 t^2 (1 - t); after it, it soon passes the 6.5536 at which
    // 10000 becomes 65536.
    const surface step = [](size_t, double x, double) { return x < 0.5 ? 1 : 161; };
    // Exponent 0 stores the step as the samples 0 and 160; at 14 a ratio of 161 would not fit.
    const calibrated module(module_with(oq_cmc_upscale_bicubic, step, 4, 2, 0));
    ASSERT_EQ(module.method(), oq_cmc_upscale_bicubic);
    for (size_t row = 0; row < 13; ++row) {
        const std::span<const u16> gains = module.gains(0).subspan(17 * row, 17);
        // Column c lies at 3c/16 of the spacing of the calibration points, so columns 1 to 5 fall
        // between the first two. At column 1, t is 0.1875 and the ratio 1 - 2.3, which must become
        // 0 and not wrap. Column 6 is already past the step with a ratio of about 14.
        EXPECT_TRUE(std::ranges::equal(gains.first(6), std::array{10000, 0, 0, 0, 0, 0})) << row;
        EXPECT_EQ(std::ranges::count(gains.subspan(6), 65535), 11) << row;
    }
}

TEST(Upscale, PlanesMoveFromTheCalibrationOrderToTheSensorOrder) {
    const std::array<std::string_view, 4> channels{"gRBG", "RgGB", "BGgR", "GBRg"};
    // The ratio depends on the channel and not on the plane, with the two greens told apart by
    // case. In order 1 the planes carry 1.25, 1, 1.75 and 1.5, in order 2 they carry 1.5, 1.75, 1
    // and 1.25.
    const auto ratios_in = [&](u16 order) -> surface {
        return [=](size_t plane, double, double) {
            return 1 + 0.25 * static_cast<double>(channels[0].find(channels[order][plane]));
        };
    };
    for (u16 from = 0; from < 4; ++from) {
        for (u16 to = 0; to < 4; ++to) {
            sim::camera_module data = module_with(oq_cmc_upscale_bicubic, ratios_in(from));
            data.cmc->nvm_color_order->order = oq_zeq_color_order{from};
            data.cmc->general->sensor_color_order = oq_zeq_color_order{to};
            // Quarters are exact at exponent 14 and the surfaces are constant, so no error at all
            // is allowed and a single misplaced plane fails.
            EXPECT_EQ(calibrated(data).largest_error(ratios_in(to)), 0) << from << " to " << to;
        }
    }
}

TEST(Upscale, EachTableTakesItsOwnLightUntilOneNamesNone) {
    // Sources count from 1. 0 names none, and 3 lies past the two lights of this module.
    for (const u16 missing_source : {u16{0}, u16{3}}) {
        sim::camera_module data = module_with(oq_cmc_upscale_polynomial, constant(1.5));
        // The method in the tuning takes precedence over the one the module asks for, which is the
        // polynomial here.
        data.tuning->pa->upscale_method = oq_cmc_upscale_bicubic;
        data.nvm->lsc.push_back({0, std::vector<u16>(4 * 9 * 7, 6)});  // a ratio of 7
        auto& references = data.cmc->lsc_reference->tables;
        references[0].head.light_source_type = 77;
        references[0].gains[0] = 4097;
        references[1].calibration_source = 2;
        references[2].calibration_source = missing_source;

        const calibrated module(data);
        EXPECT_EQ(module.method(), oq_cmc_upscale_bicubic);
        // The head is taken from the reference table along with its gains.
        EXPECT_EQ(lsc_head(module.set(), 0).light_source_type, 77);
        // 4097 * 1.5 is 6145.5, and the fraction is dropped.
        EXPECT_EQ(module.gains(0)[0], 6145);
        // The second light has a ratio of 7, and 70000 stops at the largest gain.
        EXPECT_EQ(module.gains(1)[0], 65535);
        // Table 2 ends the calibration, so 3 and 4 stay as characterised too, while 0 and 1 keep
        // their corrected gains.
        for (size_t table = 2; table < 5; ++table)
            EXPECT_TRUE(
                std::ranges::equal(module.gains(table), data.cmc->lsc_sections->gains(table)));
    }
}

TEST(Upscale, UnusableDataLeavesTheTablesAsCharacterised) {
    using damage = void (*)(sim::camera_module&);
    // Each entry breaks a single condition that both methods depend on, and the rest of the module
    // stays usable.
    const damage for_both[] = {
        [](auto& data) { data.nvm.reset(); },
        [](auto& data) { data.nvm->lsc.clear(); },
        [](auto& data) { data.nvm->lsc_width = 0; },
        [](auto& data) { data.nvm->lsc_height = 1; },
        [](auto& data) { data.cmc->general.reset(); },
        [](auto& data) { data.cmc->nvm_color_order.reset(); },
        [](auto& data) { data.cmc->nvm_color_order->order = oq_zeq_color_order{4}; },
        [](auto& data) { data.cmc->general->sensor_color_order = oq_zeq_color_order{4}; },
        [](auto& data) { data.cmc->lsc_reference.reset(); },
        [](auto& data) { data.cmc->lsc_reference->width = 16; },
        [](auto& data) { data.cmc->lsc_sections->grid_info.table_count = 4; },
        [](auto& data) { data.cmc->lsc_sections->grid_info.mode = oq_zeq_lsc_mode_characterised; },
        [](auto& data) {
            // The widths agree, so this is no mismatch like the ones above; a table one point wide
            // has to be refused for itself.
            data.cmc->lsc_reference->width = data.cmc->lsc_sections->grid_info.width = 1;
        },
    };
    // The limits of a single method: four rows are too few for the polynomial, and 18 columns are
    // more than the 17 the bicubic method can fill.
    std::vector<sim::camera_module> modules{
        module_with(oq_cmc_upscale_polynomial, constant(1.5), 5, 4),
        module_with(oq_cmc_upscale_bicubic, constant(1.5), 18, 13)};
    for (const oq_cmc_upscale_method method : both_methods) {
        const sim::camera_module sound = module_with(method, constant(1.5));
        // The failure message gives only the index: 0 and 1 are the modules above, followed by the
        // damages in order, first for the polynomial and then for bicubic.
        for (const damage apply : for_both) apply(modules.emplace_back(sound));
    }
    for (size_t i = 0; i < modules.size(); ++i) {
        const calibrated module(modules[i]);
        EXPECT_EQ(module.method(), not_upscaled) << i;
        // A sound module would show 15000 here.
        EXPECT_TRUE(std::ranges::equal(module.gains(0), modules[i].cmc->lsc_sections->gains(0)))
            << i;
    }
}

TEST(Upscale, AFailedAllocationChangesNoTable) {
    for (const oq_cmc_upscale_method method : both_methods) {
        const sim::module_image image = sim::encode(module_with(method, constant(1.5)));
        const oq_data_blob nvm_blob = sim::blob_of(image.nvm);
        oq_nvm_data* nvm = nullptr;
        ASSERT_EQ(oq_nvm_parse(&nvm_blob, &nvm), oq_status_ok);
        // A reference into the image, which the calibration changes in place; the copy below keeps
        // the value from before.
        const u16& gain = image.cmc->lsc_sections.tables[0];
        const u16 characterised = gain;
        // Lets one more allocation succeed each time, so that each allocation of the calibration
        // fails once. The loop ends with the first run that meets no failure, and that run has
        // calibrated the tables.
        for (size_t successes = 0;; ++successes) {
            fail_allocation_after(successes);
            const lsc_upscale_method used = calibrate_lsc_tables(*image.cmc, *nvm, false);
            // The failure mode ends before the expectations, which may allocate themselves.
            if (!end_allocation_failure()) break;
            EXPECT_EQ(used, lsc_upscale_method::none);
            EXPECT_EQ(gain, characterised);
        }
        // 10000 times 1.5; the margin is for the polynomial fit.
        EXPECT_NEAR(gain, 15000, 20);
        oq_nvm_deinit(nvm);
    }
}

}  // namespace
}  // namespace zeq::test
