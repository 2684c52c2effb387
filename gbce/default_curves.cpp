// The compiler draws each curve through its knots with a monotone cubic spline: smooth, and never
// beyond the two knots of a piece.
#include "gbce/default_curves.h"

#include <span>

namespace zeq {
namespace {

struct knot {
    size_t index;
    double value;
};

constexpr knot gamma_knots[] = {
    {0, 0},     {1, 2},     {2, 4},     {4, 6},     {8, 11},     {16, 21},    {32, 38},    {64, 66},
    {128, 105}, {256, 153}, {512, 200}, {768, 230}, {1009, 254}, {1018, 255}, {1023, 255},
};

constexpr knot tone_knots[] = {
    {0, 0},     {1, 406},  {2, 1089},  {4, 1720},  {5, 1790},  {8, 1610},  {16, 1340}, {32, 1084},
    {38, 1024}, {64, 847}, {128, 626}, {256, 421}, {512, 232}, {768, 129}, {1023, 58},
};

// The straight line from one knot to the next.
struct chord {
    double width;
    double slope;
};

consteval chord chord_after(std::span<const knot> knots, size_t k) {
    const auto width = static_cast<double>(knots[k + 1].index - knots[k].index);
    return {width, (knots[k + 1].value - knots[k].value) / width};
}

// A weighted harmonic mean of the chords on both sides (Fritsch and Butland); level at a peak.
consteval double slope_at(std::span<const knot> knots, size_t k) {
    if (k == 0) return chord_after(knots, 0).slope;
    const chord before = chord_after(knots, k - 1);
    if (k + 1 == knots.size()) return before.slope;
    const chord after = chord_after(knots, k);
    if (before.slope * after.slope <= 0) return 0;

    const double before_weight = before.width + 2 * after.width;
    const double after_weight = after.width + 2 * before.width;
    return (before_weight + after_weight) /
           (before_weight / before.slope + after_weight / after.slope);
}

// Values are rounded down, so that a rising curve reaches a knot's value only at the knot.
consteval gbce_default_curve curve_through(std::span<const knot> knots) {
    gbce_default_curve curve{};
    for (size_t k = 0; k + 1 < knots.size(); ++k) {
        const auto [width, slope] = chord_after(knots, k);
        const double start_slope = slope_at(knots, k);
        const double end_slope = slope_at(knots, k + 1);
        const double square = (3 * slope - 2 * start_slope - end_slope) / width;
        const double cube = (start_slope + end_slope - 2 * slope) / (width * width);
        for (size_t i = knots[k].index; i < knots[k + 1].index; ++i) {
            const auto x = static_cast<double>(i - knots[k].index);
            curve[i] = trunc_to<u16>(knots[k].value + x * (start_slope + x * (square + x * cube)));
        }
    }
    curve.back() = trunc_to<u16>(knots.back().value);
    return curve;
}

}  // namespace

constexpr gbce_default_curve g_ygamma_lut = curve_through(gamma_knots);
constexpr gbce_default_curve g_ctc_lut = curve_through(tone_knots);

}  // namespace zeq
