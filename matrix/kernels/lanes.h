// Vectors of floats, and the few operations on them that are not plain operators.
//
// The headers of this folder are compiled once for each instruction set. The linker keeps a single
// copy of an inline function or template instance, so an AVX copy could end up serving the SSE2
// build, or another part of the library. Hence everything here lives in an unnamed namespace and
// calls no function of the standard library.
#pragma once

#include <cstddef>

#ifdef __FMA__
#include <immintrin.h>
#endif

#include "base/convert.h"

// For loops of a constant length, whose arrays then stay in registers. Clang needs no telling,
// and unrolled code with every access checked is slow to compile.
#if defined(__clang__) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZEQ_UNROLL
#else
#define ZEQ_UNROLL _Pragma("GCC unroll 8")
#endif

// A function that is compiled as a whole and on its own, so that its sums have all the registers.
// It takes its operands by reference and copies those it needs: as far as the compiler knows, any
// store to an element may change the original.
#define ZEQ_KERNEL [[gnu::flatten, gnu::noinline]]

namespace zeq {
namespace {

// Positions and sizes inside the kernels: wide enough to be multiplied by a stride.
using isize = std::ptrdiff_t;

using f32x4 = float __attribute__((vector_size(16)));
using f32x8 = float __attribute__((vector_size(32)));
using u32x4 = u32 __attribute__((vector_size(16)));
using u32x8 = u32 __attribute__((vector_size(32)));

template <int Lanes>
using words = std::conditional_t<Lanes == 8, u32x8, u32x4>;

template <int Lanes>
using floats = std::conditional_t<Lanes == 8, f32x8, std::conditional_t<Lanes == 4, f32x4, float>>;

constexpr int narrower(int lanes) {
    return lanes == 8 ? 4 : 1;
}

template <int Lanes>
floats<Lanes> broadcast(float value) {
    if constexpr (Lanes == 8) {
        return f32x8{value, value, value, value, value, value, value, value};
    } else if constexpr (Lanes == 4) {
        return f32x4{value, value, value, value};
    } else {
        return value;
    }
}

template <class Floats>
float first_lane(Floats lanes) {
    if constexpr (sizeof lanes == sizeof(float)) {
        return lanes;
    } else {
        return lanes[0];
    }
}

// The sum of the lanes: the upper half is added to the lower until one lane is left.
template <class Floats>
float fold(Floats lanes) {
    if constexpr (sizeof lanes == sizeof(f32x8)) {
        return fold(__builtin_shufflevector(lanes, lanes, 0, 1, 2, 3) +
                    __builtin_shufflevector(lanes, lanes, 4, 5, 6, 7));
    } else if constexpr (sizeof lanes == sizeof(f32x4)) {
        const f32x4 pair = lanes + __builtin_shufflevector(lanes, lanes, 2, 3, 0, 1);
        return pair[0] + pair[1];
    } else {
        return lanes;
    }
}

// a * b + c, rounded once. Only a build with the instruction may ask for it.
template <class Floats>
Floats fused(Floats a, Floats b, Floats c);

#ifdef __FMA__
template <class Floats>
Floats fused(Floats a, Floats b, Floats c) {
    if constexpr (sizeof a == sizeof(f32x8)) {
        return _mm256_fmadd_ps(a, b, c);
    } else if constexpr (sizeof a == sizeof(f32x4)) {
        return _mm_fmadd_ps(a, b, c);
    } else {
        return __builtin_fmaf(a, b, c);
    }
}
#endif

template <bool Fused, class Floats>
Floats plus_product(Floats sum, Floats a, Floats b) {
    if constexpr (Fused) {
        return fused(a, b, sum);
    } else {
        return sum + a * b;
    }
}

template <bool Fused, class Floats>
Floats minus_product(Floats value, Floats a, Floats b) {
    if constexpr (Fused) {
        return fused(-a, b, value);
    } else {
        return value - a * b;
    }
}

// A few values that are worked on side by side.
template <class Value, int Count>
struct bundle {
    Value values[Count];

    Value& operator[](isize position) { return values[position]; }
    const Value& operator[](isize position) const { return values[position]; }

    bundle operator+(const bundle& other) const {
        bundle sum;
        ZEQ_UNROLL
        for (int i = 0; i < Count; ++i) sum[i] = values[i] + other[i];
        return sum;
    }
};

// Calls `body` with `value`, which lies in First..Last, as its template argument.
template <int First, int Last, class Body>
auto with_constant(isize value, const Body& body) {
    if constexpr (First < Last) {
        if (value != First) return with_constant<First + 1, Last>(value, body);
    }
    return body.template operator()<First>();
}

constexpr isize smaller(isize a, isize b) {
    return a < b ? a : b;
}

}  // namespace
}  // namespace zeq
