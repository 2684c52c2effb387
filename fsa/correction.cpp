#include "fsa/correction.h"

namespace zeq {
namespace {

constexpr float max_level = 255;

// Truncates into 0 to 255, NaN to 0. Unlike `trunc_to` it has no branch, so loops vectorise.
u32 whole_level(float level) {
    return wrap_to<u32>(static_cast<i32>(std::min(std::max(0.0f, level), max_level)));
}

float gained(u32 level, float gain) {
    return to_float(wrap_to<i32>(level)) * gain;
}

rgb_levels balance_to_whole(rgb_levels raw, const rgb_gains& gains) {
    return {whole_level(gained(raw.r, gains.r)), whole_level(gained(raw.g, gains.g)),
            whole_level(gained(raw.b, gains.b))};
}

inline rgb_levels correct(rgb_levels levels, const rgb_gains& gains, const matrix_3x3& matrix) {
    const float r = std::min(gained(levels.r, gains.r), max_level);
    const float g = std::min(gained(levels.g, gains.g), max_level);
    const float b = std::min(gained(levels.b, gains.b), max_level);
    return {whole_level(matrix[0] * r + 0.5f + matrix[1] * g + matrix[2] * b),
            whole_level(matrix[3] * r + 0.5f + matrix[4] * g + matrix[5] * b),
            whole_level(matrix[6] * r + 0.5f + matrix[7] * g + matrix[8] * b)};
}

}  // namespace

void correct_batch(level_batch& batch, size_t count, const fsa_frame& frame, gained_levels kind) {
    rgb_gains gains = frame.wb_gains;
    if (kind == gained_levels::whole) {
        for (size_t i = 0; i < count; ++i) batch.set(i, balance_to_whole(batch[i], gains));
        gains = {};
    }
    for (size_t i = 0; i < count; ++i) batch.set(i, correct(batch[i], gains, frame.color_matrix));
}

i32 calculate_wb_cc_luminance_value(const oq_zeq_rgbs_cell& cell, const rgb_gains& gains,
                                    const matrix_3x3& matrix) {
    return wrap_to<i32>(correct(balance_to_whole(raw_levels(cell), gains), {}, matrix).luma());
}

}  // namespace zeq
