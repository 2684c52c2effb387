// Numeric conversions that are defined for every input. A plain cast of a float that does not fit
// its target is undefined, and what it yields differs between the 32-bit and the 64-bit build.
#pragma once

#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

namespace zeq {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using i8 = std::int8_t;
using i16 = std::int16_t;
using i32 = std::int32_t;
using i64 = std::int64_t;
using std::size_t;

// The nearest single-precision value.
template <class Number>
constexpr float to_float(Number value) {
    return static_cast<float>(value);
}

// Truncates toward zero; saturates at the ends of `Integer`; NaN gives 0.
template <std::integral Integer, std::floating_point Real>
constexpr Integer trunc_to(Real value) {
    using limits = std::numeric_limits<Integer>;
    // The largest integer may round up in `Real`, so only values strictly below it are cast.
    if (value >= static_cast<Real>(limits::max())) return limits::max();
    if (value > static_cast<Real>(limits::min())) return static_cast<Integer>(value);
    return value < 0 ? limits::min() : Integer{0};
}

// Rounds half away from zero by adding one half in the precision of `value`; saturates; NaN gives
// 0.
template <std::integral Integer, std::floating_point Real>
constexpr Integer round_to(Real value) {
    constexpr Real half = 0.5;
    return trunc_to<Integer>(value > 0 ? value + half : value - half);
}

// The nearest value of `Integer`.
template <std::integral Integer, std::integral Source>
constexpr Integer saturate_to(Source value) {
    using limits = std::numeric_limits<Integer>;
    if (std::cmp_greater(value, limits::max())) return limits::max();
    if (std::cmp_less(value, limits::min())) return limits::min();
    return static_cast<Integer>(value);
}

// The low bits of `value`, where losing the others is meant.
template <std::integral Integer, std::integral Source>
constexpr Integer wrap_to(Source value) {
    return static_cast<Integer>(value);
}

// Two's-complement arithmetic, where wrapping is meant.
template <std::integral Integer>
constexpr Integer wrapping_add(Integer a, Integer b) {
    return wrap_to<Integer>(wrap_to<u64>(a) + wrap_to<u64>(b));
}

template <std::integral Integer>
constexpr Integer wrapping_sub(Integer a, Integer b) {
    return wrap_to<Integer>(wrap_to<u64>(a) - wrap_to<u64>(b));
}

template <std::integral Integer>
constexpr Integer wrapping_mul(Integer a, Integer b) {
    return wrap_to<Integer>(wrap_to<u64>(a) * wrap_to<u64>(b));
}

// The value of a fixed-point number with `FractionBits` bits after the point.
template <int FractionBits, std::integral Integer>
constexpr float from_fixed(Integer value) {
    return to_float(value) * (1.0f / to_float(u64{1} << FractionBits));
}

}  // namespace zeq
