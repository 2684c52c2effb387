/*
 * Fits a surface in x and y to each plane's ratios by least squares and evaluates it on the target
 * grid. The matrix depends on the size of the calibration grid alone, so `lu_decomposition` runs
 * once and its result is reused; per plane only a right-hand side and a back substitution remain.
 * The working arrays live in one `polynomial_fit`, which `compute_upscaled_lsc_tables_polynom4th`
 * creates and destroys. Samples become ratios before the fit, so the targets receive ratios
 * directly.
 */
#include "pa/upscale/polynomial.h"

#include <oq_vsk.h>

#include <algorithm>

namespace zeq {
namespace {

// The products of powers of x and y whose degrees add up to 4 at most: 1 + 2 + 3 + 4 + 5.
constexpr i32 term_count = 15;

// On fewer points the fourth power is a blend of the lower ones. The system is then singular, which
// rounding hides from the decomposition.
constexpr i32 min_grid_size = 5;

constexpr oq_status status_kernel_failed{2};

// The kernels take their strides in bytes.
constexpr i32 element_stride = sizeof(float);
constexpr i32 term_row_stride = term_count * element_stride;

// The normal equations of one calibration grid, whose point (column, row) lies at (column + 1,
// row + 1). The kernels' last bits depend on the alignment of their vectors, so even the small ones
// are carved.
struct polynomial_fit {
    i32 grid_width = 0;
    i32 grid_height = 0;
    std::span<float> design;  // a row of terms per point
    // Still needed after the decomposition, for the right-hand side of each plane.
    std::span<float> design_transposed;
    std::span<float> normal;
    // The factors of `normal`. They are usable only together with `pivot_index`, which records the
    // row exchanges.
    std::span<float> lu;
    std::span<i32> pivot_index;
    std::span<float> ratios;  // of the plane that is being fitted, like the next two
    std::span<float> right_hand_side;
    std::span<float> coefficients;

    [[nodiscard]] i32 point_count() const { return grid_width * grid_height; }
    [[nodiscard]] i32 point_row_stride() const { return point_count() * element_stride; }
};

polynomial_fit* create_fit(i32 grid_width, i32 grid_height) {
    return block_create<polynomial_fit>([&](polynomial_fit& fit, block_carver& block) {
        fit.grid_width = grid_width;
        fit.grid_height = grid_height;
        fit.design = block.take<float>(fit.point_count(), term_count);
        fit.design_transposed = block.take<float>(term_count, fit.point_count());
        fit.normal = block.take<float>(term_count, term_count);
        fit.lu = block.take<float>(term_count, term_count);
        fit.pivot_index = block.take<i32>(term_count);
        fit.ratios = block.take<float>(fit.point_count());
        fit.right_hand_side = block.take<float>(term_count);
        fit.coefficients = block.take<float>(term_count);
    });
}

// Coordinates end at 255, whose fourth power just fits.
std::array<u32, term_count> terms_at(u32 x, u32 y) {
    // 255^4 is 4228250625, below the u32 limit of 4294967295, while 256^4 would wrap to 0. Whole
    // numbers keep the products exact, so a term is rounded only once, when it becomes a float.
    const u32 x2 = x * x;
    const u32 y2 = y * y;
    return {1,                                     //
            x,       y,                            //
            x2,      x * y,      y2,               //
            x2 * x,  x2 * y,     x * y2,  y2 * y,  //
            x2 * x2, x2 * x * y, x2 * y2, x * y2 * y, y2 * y2};
}

oq_status lu_decomposition(polynomial_fit& fit) {
    // Points are written row by row, because the n-th row of `design` has to belong to the n-th
    // value of `ratios`.
    auto next_row = fit.design.begin();
    for (i32 y = 1; y <= fit.grid_height; ++y) {
        for (i32 x = 1; x <= fit.grid_width; ++x) {
            const auto terms = terms_at(wrap_to<u32>(x), wrap_to<u32>(y));
            next_row = std::ranges::transform(terms, next_row, to_float<u32>).out;
        }
    }

    const i32 points = fit.point_count();
    // Forms the transpose, then the transpose times the design, a 15 by 15 matrix, and then its
    // factors. Each kernel reads what the one before it wrote, and `&&` stops at the first
    // failure.
    const bool decomposed =
        vskmTranspose_m_32f(fit.design.data(), term_row_stride, element_stride, term_count, points,
                            fit.design_transposed.data(), fit.point_row_stride(),
                            element_stride) == vsk_ok &&
        vskmMul_mm_32f(fit.design_transposed.data(), fit.point_row_stride(), element_stride, points,
                       term_count, fit.design.data(), term_row_stride, element_stride, term_count,
                       points, fit.normal.data(), term_row_stride, element_stride) == vsk_ok &&
        vskmLUDecomp_m_32f(fit.normal.data(), term_row_stride, element_stride,
                           fit.pivot_index.data(), fit.lu.data(), term_row_stride, element_stride,
                           term_count) == vsk_ok;
    return decomposed ? oq_status_ok : status_kernel_failed;
}

bool solve_for_coefficients(polynomial_fit& fit) {
    // The transpose times the ratios gives the right-hand side, and the stored factors turn that
    // into coefficients. This needs a successful `lu_decomposition` of the same fit.
    return vskmMul_mv_32f(fit.design_transposed.data(), fit.point_row_stride(), element_stride,
                          fit.point_count(), term_count, fit.ratios.data(), element_stride,
                          fit.point_count(), fit.right_hand_side.data(),
                          element_stride) == vsk_ok &&
           vskmLUBackSubst_mv_32f(fit.lu.data(), term_row_stride, element_stride,
                                  fit.pivot_index.data(), fit.right_hand_side.data(),
                                  element_stride, fit.coefficients.data(), element_stride,
                                  term_count) == vsk_ok;
}

// The terms nearly cancel, so their grouping shows in the result.
void do_polynomial_upscale(grid_view<float> target, const polynomial_fit& fit) {
    const std::span<const float> c = fit.coefficients;  // in the order of `terms_at`
    const float step_x = upscale_step(fit.grid_width, target.width);
    const float step_y = upscale_step(fit.grid_height, target.height);
    for (i32 row = 0; row < target.height; ++row) {
        // The added 1 matches the fit, whose first point lies at 1; without it the surface would
        // be read one point off. The same holds for x.
        const float y = to_float(row) * step_y + 1;
        const float y2 = y * y;
        const float y3 = y2 * y;
        for (i32 column = 0; column < target.width; ++column) {
            const float x = to_float(column) * step_x + 1;
            // Collects the six terms with x squared or higher. For example, c[11] belongs to x^3 *
            // y: it gets y and one x here, and x * x in the final sum.
            const float times_x2 =
                ((c[7] * y + c[3]) + ((c[10] * x + c[6]) + c[11] * y) * x) + c[12] * y2;
            const float times_x = ((c[4] * y + c[1]) + c[8] * y2) + c[13] * y3;
            const float times_y = c[14] * y3 + c[2];
            const float rest = (c[5] * y2 + c[0]) + c[9] * y3;
            target(column, row) = times_x2 * (x * x) + (times_y * y + (rest + times_x * x));
        }
    }
}

oq_status lsc_polynomial_upscale_float(polynomial_fit& fit, const calibration_samples& samples,
                                       const bayer_planes<float>& targets) {
    // The ratios, right-hand side and coefficients are overwritten for each plane, so a plane has
    // to be evaluated before the next one is solved.
    for (size_t plane = 0; plane < bayer_channels; ++plane) {
        std::ranges::transform(samples.planes[plane].cells(), fit.ratios.begin(),
                               [&](u16 sample) { return samples.ratio_of(sample); });
        if (!solve_for_coefficients(fit)) return status_kernel_failed;
        do_polynomial_upscale(targets[plane], fit);
    }
    return oq_status_ok;
}

}  // namespace

computed_upscale_lsc_tables* compute_upscaled_lsc_tables_polynom4th(
    const upscale_request& request) {
    // At least 25 points then stand against the 15 unknowns.
    if (!can_upscale(request, min_grid_size)) return nullptr;
    polynomial_fit* const fit =
        create_fit(request.calibration->lsc_width, request.calibration->lsc_height);
    if (fit == nullptr) return nullptr;

    const auto upscale = [&](const calibration_samples& samples,
                             const bayer_planes<float>& targets) {
        return lsc_polynomial_upscale_float(*fit, samples, targets);
    };
    // `upscale` refers to `fit`, so the block can be released only after the lights are done. A
    // failed decomposition skips them and gives null, but still reaches the release.
    computed_upscale_lsc_tables* const set =
        lu_decomposition(*fit) == oq_status_ok ? upscale_each_light(request, upscale) : nullptr;
    block_destroy(fit);
    return set;
}

}  // namespace zeq
