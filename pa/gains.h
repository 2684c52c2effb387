// The white-balance gains of the pipeline.
#pragma once

#include <oq_zeq_pa.h>

#include <optional>

namespace zeq {

// The gains that make a white point grey; empty when no finite, positive gains do. The strongest
// channel keeps its level, so none is below 1.
std::optional<oq_zeq_color_gains> calculate_wb_gains(float r_per_g, float b_per_g);

// `multipliers` are four or null. One that would leave its gain infinite or NaN is ignored.
oq_zeq_color_gains multiplied_gains(const oq_zeq_color_gains& gains, const float* multipliers);

}  // namespace zeq
