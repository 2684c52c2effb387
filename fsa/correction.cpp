#include "fsa/correction.h"

namespace zeq {
namespace {

template <gained_levels Gained>
void correct_each(level_batch& batch, size_t count, const fsa_frame& frame) {
    for (size_t i = 0; i < count; ++i)
        batch.set(i, correct_levels<Gained>(batch[i], frame.wb_gains, frame.color_matrix));
}

}  // namespace

void correct_batch(level_batch& batch, size_t count, const fsa_frame& frame, gained_levels gained) {
    if (gained == gained_levels::whole) {
        correct_each<gained_levels::whole>(batch, count, frame);
    } else {
        correct_each<gained_levels::fractional>(batch, count, frame);
    }
}

i32 calculate_wb_cc_luminance_value(const oq_zeq_rgbs_cell& cell, const rgb_gains& gains,
                                    const matrix_3x3& matrix) {
    return wrap_to<i32>(
        correct_levels<gained_levels::whole>(raw_levels(cell), gains, matrix).luma());
}

}  // namespace zeq
