/*
 * Turns CPUID answers into a mask of feature bits and keeps two masks for the process.
 * `detect_features` holds no state and works on any `cpuid_source`; `ownGetMaskFeatures` runs it
 * once and caches the result. The enabled mask starts at the baseline and is set separately, so
 * detection alone enables nothing.
 */
#include "cpu/features.h"

#include <utility>

namespace zeq {
namespace {

constinit u64 ownFeatures = 0;
constinit bool ownFeaturesAreValid = false;
constinit u64 ownFeaturesMask = baseline_features;

constexpr std::pair<vsk_feature, cpuid_field> plain_features[] = {
    {vsk_feature_mmx, cpuid::mmx},
    {vsk_feature_sse, cpuid::sse},
    {vsk_feature_sse2, cpuid::sse2},
    {vsk_feature_sse3, cpuid::sse3},
    {vsk_feature_ssse3, cpuid::ssse3},
    {vsk_feature_movbe, cpuid::movbe},
    {vsk_feature_sse41, cpuid::sse41},
    {vsk_feature_sse42, cpuid::sse42},
    {vsk_feature_avx, cpuid::avx},
    {vsk_feature_aes, cpuid::aes},
    {vsk_feature_pclmulqdq, cpuid::pclmulqdq},
    {vsk_feature_rdrand, cpuid::rdrand},
    {vsk_feature_f16c, cpuid::f16c},
};

bool has_avx2_and_bmi(cpuid_source processor) {
    if (!has_basic_leaf(processor, cpuid::structured_feature_leaf)) return false;
    const vsk_cpuid_record record = processor(cpuid::structured_feature_leaf, 0);
    return cpuid::avx2.is_set_in(record) && cpuid::bmi1.is_set_in(record) &&
           cpuid::bmi2.is_set_in(record);
}

}  // namespace

u32 detect_features(cpuid_source processor, i32 (*is_avx_usable)()) {
    const vsk_cpuid_record record = processor(cpuid::feature_leaf, 0);
    u32 mask = 0;
    for (const auto& [feature, field] : plain_features) {
        if (field.is_set_in(record)) mask |= feature;
    }
    // The AVX bit above tells only what the processor has; this one also needs the system to
    // preserve the wide registers.
    if (cpuid::osxsave.is_set_in(record) && cpuid::avx.is_set_in(record) && is_avx_usable() != 0) {
        mask |= vsk_feature_avx_state;
    }
    // The family is tested first, so that `family_leaf` is not asked of other processors.
    if (cpuid::family.in(record) == cpuid::family_with_leaf &&
        cpuid::family_flag.is_set_in(processor(cpuid::family_leaf, 0))) {
        mask |= vsk_feature_family_flag;
    }
    // The bit promises FMA, AVX2, BMI1 and BMI2 together; with any one missing it stays clear.
    if (cpuid::fma.is_set_in(record) && has_avx2_and_bmi(processor)) mask |= vsk_feature_avx2_fma;
    return mask;
}

std::optional<u64> ownGetMaskFeatures() {
    if (!ownFeaturesAreValid) {
        if (vsk_has_cpuid() == 0) return std::nullopt;
        ownFeatures = detect_features(ownGetReg, vsk_is_avx_extension);
        ownFeaturesAreValid = true;
    }
    return ownFeatures;
}

i32 ownSetFeatureMask(u64 mask) {
    ownFeaturesMask = mask;
    return 1;
}

// Marks the copy as valid, so that a later first detection cannot overwrite it.
void ownMaskIsFeatures() {
    ownFeatures = ownFeaturesMask;
    ownFeaturesAreValid = true;
}

i32 ownGetFeature(u64 bits) {
    // With 0b0011 enabled, asking for 0b0110 leaves 0b0010 and gives 0. Asking for no bits gives
    // 1.
    return (ownFeaturesMask & bits) == bits;
}

}  // namespace zeq

using namespace zeq;

vskStatus vskGetCpuFeatures(uint64_t* features, vsk_cpuid_record* cpuidRecord) {
    const std::optional<u64> detected = ownGetMaskFeatures();
    if (!detected) return vsk_cpu_unsupported;
    if (features == nullptr) return vsk_err_null;

    // `*features` is input as well as output: the request has to be read before the detected mask
    // replaces it.
    const u64 request = std::exchange(*features, *detected);
    // On a request, EAX and ECX of the caller's record name the leaf and sub-leaf; otherwise they
    // are ignored and the record receives leaf 1.
    if (cpuidRecord != nullptr) {
        *cpuidRecord = request == VSK_CPUID_REQUEST ? ownGetReg(cpuidRecord->eax, cpuidRecord->ecx)
                                                    : ownGetReg(cpuid::feature_leaf);
    }
    return vsk_ok;
}

uint64_t vskGetEnabledCpuFeatures() {
    return ownFeaturesMask;
}

vskStatus vskSetCpuFeaturesMask(uint64_t mask) {
    ownSetFeatureMask(mask);
    return vsk_ok;
}
