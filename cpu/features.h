// The two feature masks of the process: what was detected, and what is enabled.
#pragma once

#include <optional>

#include "cpu/cpuid.h"

namespace zeq {

inline constexpr u32 baseline_features = vsk_feature_mmx | vsk_feature_sse;

// `is_avx_usable` is asked only of a processor that reports both AVX and OSXSAVE.
u32 detect_features(cpuid_source processor, i32 (*is_avx_usable)());

// The detected mask, which the first call finds; nothing without the CPUID instruction.
std::optional<u64> ownGetMaskFeatures();

// Sets the enabled mask; returns 1.
i32 ownSetFeatureMask(u64 mask);

// Makes the enabled mask stand in for the detected one from now on.
void ownMaskIsFeatures();

// 1 when all of `bits` are enabled, else 0.
i32 ownGetFeature(u64 bits);

}  // namespace zeq
