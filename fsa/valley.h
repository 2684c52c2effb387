// The valley between the dark and the bright part of a luminance histogram.
#pragma once

#include <span>

#include "base/convert.h"

namespace zeq {

// A search looks this many bins ahead, so it must end that far before the histogram does.
inline constexpr u32 valley_look_ahead = 5;

// Smooths in place, from left to right; returns the largest result but for the two end bins.
u32 filter_backlight_histogram(std::span<u32> bins);

// The last bin from `start` to `end` before the smoothed histogram rises for good.
u32 find_valley(std::span<const u32> bins, u32 peak, u32 start, u32 end);

}  // namespace zeq
