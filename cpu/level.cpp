/*
 * Chooses the build that the library dispatches to, as a slot, and the features that it may use.
 * Normally the detected mask goes through `level_for_features` to `enter`, which publishes the
 * slot and the enabled mask. A caller can name a processor type instead, and then a fixed table
 * supplies both. The choice of a `wide_isa` is separate and changes no shared dispatch state.
 */
#include "cpu/level.h"

#include <algorithm>

#include "cpu/features.h"

namespace zeq {
namespace {

// The features of each generation of processors. MOVBE came on a side line, and joined the main
// one only with AVX2.
constexpr u32 up_to_sse2 = baseline_features | vsk_feature_sse2;
constexpr u32 up_to_ssse3 = up_to_sse2 | vsk_feature_sse3 | vsk_feature_ssse3;
constexpr u32 up_to_movbe = up_to_ssse3 | vsk_feature_movbe;
constexpr u32 up_to_sse41 = up_to_ssse3 | vsk_feature_sse41;
constexpr u32 up_to_sse42 = up_to_sse41 | vsk_feature_sse42;
constexpr u32 up_to_aes = up_to_sse42 | vsk_feature_aes | vsk_feature_pclmulqdq;
constexpr u32 usable_avx = vsk_feature_avx | vsk_feature_avx_state;
constexpr u32 up_to_avx = up_to_aes | usable_avx;
constexpr u32 up_to_f16c = up_to_avx | vsk_feature_rdrand | vsk_feature_f16c;
constexpr u32 up_to_avx2 = up_to_f16c | vsk_feature_movbe | vsk_feature_avx2_fma;

// What each build is compiled for, any of which the compiler may use anywhere in it. A hypervisor
// may mask single bits, so a slot needs all of them, not only the one that names its level.
constexpr u32 sse2_build = up_to_sse2;
constexpr u32 sse41_build = up_to_sse41;
// AES and PCLMULQDQ are left out, so a processor with those bits masked can still reach the AVX
// slot.
constexpr u32 avx_build = up_to_sse42 | usable_avx;
constexpr u32 avx2_fma_build = avx_build | vsk_feature_avx2_fma;

// The library's wide files. AVX2 is detected only together with fused multiply-adds and BMI, which
// these files never use.
constexpr u32 avx_files = avx_build;
constexpr u32 avx2_files = avx_build | vsk_feature_avx2_fma;

// `needs` decides whether the slot fits; `may_enable` then limits the features switched on, and
// can name more than the slot requires.
struct level_rule {
    u32 needs;
    vsk_slot slot;
    u32 may_enable;
};

// The best first.
constexpr level_rule level_rules[] = {
    {avx2_fma_build, vsk_slot_avx2_fma, up_to_avx2},
    {avx_build, vsk_slot_avx, up_to_f16c},
    {sse41_build, vsk_slot_sse41, up_to_aes},
    {sse2_build | vsk_feature_ssse3 | vsk_feature_movbe, vsk_slot_ssse3_movbe, up_to_movbe},
    {sse2_build | vsk_feature_ssse3, vsk_slot_ssse3, up_to_ssse3},
    {sse2_build, vsk_slot_sse2, up_to_sse2},
};

constexpr i32 detect_type = -1;
constexpr i32 unsupported_types[] = {1, 2, 3, 4, 5, 16, 64, 96};

// Takes the type at its word: the features come from the table, not from the processor.
// Unsupported and unlisted types both give nothing, and the caller tells them apart.
std::optional<dispatch_level> level_for_type(i32 cpu_type) {
    // clang-format off
    switch (cpu_type) {
        case 0: case 6: case 7: case 8: case 9: case 10: case 11: case 17: case 32:
        case 65: case 66:          return {{vsk_slot_default, up_to_sse2}};
        case 33: case 34: case 67: return {{vsk_slot_ssse3, up_to_ssse3}};
        case 36:                   return {{vsk_slot_ssse3_movbe, up_to_movbe}};
        case 35: case 68:          return {{vsk_slot_sse41, up_to_sse41}};
        case 37: case 69:          return {{vsk_slot_sse41, up_to_sse42}};
        case 38: case 71:          return {{vsk_slot_sse41, up_to_aes}};
        case 70:                   return {{vsk_slot_avx, up_to_avx}};
        case 73:                   return {{vsk_slot_avx, up_to_f16c}};
        case 74:                   return {{vsk_slot_avx2_fma, up_to_avx2}};
        default:                   return std::nullopt;
    }
    // clang-format on
}

void enter(dispatch_level level) {
    vskJumpIndexForMergedLibs = level.slot;
    vskJumpIndexForMergedLibsLP = level.slot == vsk_slot_ssse3_movbe;
    vskSetCpuFeaturesMask(level.enabled_features);
}

}  // namespace

dispatch_level level_for_features(u32 detected) {
    for (const level_rule& rule : level_rules) {
        // With exactly the features up to SSE4.2 detected, both AVX rules fail and the SSE4.1 rule
        // matches. Its limit allows AES too, but the mask keeps only what was detected.
        if ((detected & rule.needs) == rule.needs) return {rule.slot, detected & rule.may_enable};
    }
    return {vsk_slot_default, detected & baseline_features};
}

wide_isa wide_isa_for_features(u32 detected) {
    const auto has = [detected](u32 needs) { return (detected & needs) == needs; };
    if (has(avx2_files)) return wide_isa::avx2;
    return has(avx_files) ? wide_isa::avx : wide_isa::none;
}

// Detects anew instead of using the cached mask, so a type forced through `ownvskStaticInitCpu`
// has no effect here.
wide_isa processor_wide_isa() {
    if (vsk_has_cpuid() == 0) return wide_isa::none;
    return wide_isa_for_features(detect_features(ownGetReg, vsk_is_avx_extension));
}

// An unlisted type, such as 12, returns before anything changes. An unsupported one, such as 5,
// keeps the current slot and enabled mask, yet still reaches `ownMaskIsFeatures`.
vskStatus ownvskStaticInitCpu(i32 cpuType) {
    if (cpuType == detect_type) return vskInit();

    const std::optional<dispatch_level> level = level_for_type(cpuType);
    if (level) {
        enter(*level);
    } else if (std::ranges::count(unsupported_types, cpuType) == 0) {
        return vsk_cpu_code_unlisted;
    }
    // From here on the enabled features pass for the detected ones: `vskInit` after type 33 picks
    // the SSSE3 slot again, even on a processor that has more.
    ownMaskIsFeatures();
    return level ? vsk_ok : vsk_cpu_unsupported;
}

}  // namespace zeq

using namespace zeq;

vskStatus vskStaticInit() {
    // Without CPUID, the baseline lacks SSE2, so it matches no rule and ends in the default slot.
    const u64 detected = ownGetMaskFeatures().value_or(baseline_features);
    const dispatch_level level = level_for_features(wrap_to<u32>(detected));
    // Comes before the vendor check, so a foreign processor gets its level too and the status
    // merely reports it. This replaces a mask set earlier through `vskSetCpuFeaturesMask`.
    enter(level);

    if (vsk_has_cpuid() == 0 || vsk_is_GenuineMorav() == 0) return vsk_cpu_foreign;
    return level.slot == vsk_slot_default ? vsk_cpu_unsupported : vsk_ok;
}

vskStatus vskInit() {
    return vskStaticInit();
}

vskStatus vskInitCpu(int32_t cpuType) {
    return ownvskStaticInitCpu(cpuType);
}

int32_t vskIsCpuEnabled(int32_t /*cpuType*/) {
    return 1;
}

vskStatus vskEnableCpu() {
    return vsk_ok;
}
