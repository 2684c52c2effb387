// Elementary functions and noise from basic arithmetic alone. The C library's differ in their last
// bit between the 32-bit and the 64-bit build, and a closed loop would amplify that.
#pragma once

#include <cmath>
#include <numbers>

#include "sim/bytes.h"

namespace sim {

// e^x for 0 <= x < 40, to about nine digits.
inline double exponential(double x) {
    double sum = 1;
    double term = 1;
    for (int n = 1; n < 100; ++n) {
        term *= x / n;
        sum += term;
    }
    return sum;
}

// The sine of an angle given in whole turns.
inline double sine_of_turns(double turns) {
    const double angle = 2 * std::numbers::pi * (turns - std::floor(turns + 0.5));
    double sum = angle;
    double term = angle;
    for (int n = 3; n < 22; n += 2) {
        term *= -angle * angle / (n * (n - 1));
        sum += term;
    }
    return sum;
}

// 32 bits that look random, and are the same for the same arguments.
constexpr u32 random_bits(u32 seed, u32 index) {
    u32 bits = seed + (index + 1) * 0x9E3779B9u;
    bits = (bits ^ (bits >> 16)) * 0x85EBCA6Bu;
    bits = (bits ^ (bits >> 13)) * 0xC2B2AE35u;
    return bits ^ (bits >> 16);
}

// Byte `lane` (0 to 3) of `bits`, spread evenly between -1 and 1.
constexpr float deviate(u32 bits, int lane) {
    return (zeq::to_float(zeq::wrap_to<u8>(bits >> (8 * lane))) - 127.5f) * (1 / 128.0f);
}

}  // namespace sim
