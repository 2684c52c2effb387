// The curves for a module whose tuning brings none, indexed by a 10-bit level.
#pragma once

#include <array>

#include "base/convert.h"

namespace zeq {

inline constexpr size_t gbce_default_curve_length = 1024;
using gbce_default_curve = std::array<u16, gbce_default_curve_length>;

extern const gbce_default_curve g_ygamma_lut;  // gamma, onto 0 to 255
extern const gbce_default_curve g_ctc_lut;     // tone-map gains, Q10

}  // namespace zeq
