// Single facts about the processor, for the host. Each call asks the processor anew.

#include <x86intrin.h>

#include "cpu/cpuid.h"

using namespace zeq;

namespace {

// Gives the field's value, so a field of one bit yields 0 or 1.
u32 feature(cpuid_field field) {
    return field.in(ownGetReg(cpuid::feature_leaf));
}

}  // namespace

uint32_t vsk_has_rdtsc() {
    return feature(cpuid::time_stamp_counter);
}

uint32_t vsk_is_mmx_extension() {
    return feature(cpuid::mmx);
}

uint32_t vsk_is_ssx_extension() {
    return feature(cpuid::sse);
}

uint32_t vsk_is_sse2_extension() {
    return feature(cpuid::sse2);
}

uint32_t vsk_is_sse3_extension() {
    return feature(cpuid::sse3);
}

uint32_t vsk_is_ssse3_extension() {
    return feature(cpuid::ssse3);
}

uint32_t vsk_is_sse41_extension() {
    return feature(cpuid::sse41);
}

uint32_t vsk_is_sse42_extension() {
    return feature(cpuid::sse42);
}

uint32_t vsk_is_movbe() {
    return feature(cpuid::movbe);
}

// Tells whether AVX can be used, not only whether the processor has it. `detect_features` is given
// this function as its `is_avx_usable`.
int32_t vsk_is_avx_extension() {
    // Without OSXSAVE, XGETBV is an invalid instruction.
    const vsk_cpuid_record features = ownGetReg(cpuid::feature_leaf);
    if (!cpuid::osxsave.is_set_in(features) || !cpuid::avx.is_set_in(features)) return 0;

    constexpr u32 xmm_and_ymm_state = 0b110;
    u32 saved_states;
    // ECX 0 selects XCR0, where the system enables register states. The upper half arrives in EDX,
    // which is not needed and so only marked as overwritten.
    asm volatile("xgetbv" : "=a"(saved_states) : "c"(0) : "edx");
    // Both states are needed: 0b011 covers XMM but not YMM, leaves 0b010 and gives 0.
    return (saved_states & xmm_and_ymm_state) == xmm_and_ymm_state;
}

uint32_t vsk_is_smt_extension() {
    const vsk_cpuid_record features = ownGetReg(cpuid::feature_leaf);
    // The flag only says that the count is valid; a count of 1 still gives 0.
    return cpuid::multi_threading.is_set_in(features) && cpuid::logical_processors.in(features) > 1;
}

uint32_t vsk_is_x64_extension() {
    // A processor without the extended feature leaf reports a lower maximum, and gets 0 instead of
    // a meaningless bit.
    if (ownGetReg(cpuid::highest_extended_leaf).eax < cpuid::extended_feature_leaf) return 0;
    return cpuid::long_mode.in(ownGetReg(cpuid::extended_feature_leaf));
}

uint32_t vsk_get_cores_on_die() {
    if (!has_basic_leaf(ownGetReg, cpuid::cache_parameter_leaf)) return 1;
    // The field holds the count less one, so 3 gives 4.
    return cpuid::cores_less_one.in(ownGetReg(cpuid::cache_parameter_leaf)) + 1;
}

uint64_t vsk_get_cpu_counter() {
    // RDTSC does not wait for earlier instructions to finish, so a caller that times short code
    // must order them itself.
    return __rdtsc();
}

// Does nothing for null. `reserved` is read from the caller's record and written back, so it must
// hold a value before the call. Base and extended family and model stay separate, and `has_avx` is
// the processor's bit alone, which can be 1 while `vsk_is_avx_extension` returns 0.
void vsk_get_cpu_ident(vsk_cpu_ident* record) {
    if (record == nullptr) return;
    const vsk_cpuid_record features = ownGetReg(cpuid::feature_leaf);
    const vsk_cpuid_record descriptors = ownGetReg(cpuid::cache_descriptor_leaf);
    *record = {
        .family = cpuid::family.in(features),
        .stepping = cpuid::stepping.in(features),
        .model = cpuid::model.in(features),
        .processor_type = cpuid::processor_type.in(features),
        .feature_word = features.edx,
        .cache_descriptors_eax = descriptors.eax,
        .cache_descriptors_edx = descriptors.edx,
        .has_mmx = cpuid::mmx.in(features),
        .reserved = record->reserved,
        .has_sse = cpuid::sse.in(features),
        .has_sse2 = cpuid::sse2.in(features),
        .has_smt = vsk_is_smt_extension(),
        .has_sse3 = cpuid::sse3.in(features),
        .has_x64 = vsk_is_x64_extension(),
        .has_ssse3 = cpuid::ssse3.in(features),
        .cores_on_die = vsk_get_cores_on_die(),
        .has_sse41 = cpuid::sse41.in(features),
        .has_sse42 = cpuid::sse42.in(features),
        .extended_family = cpuid::extended_family.in(features),
        .extended_model = cpuid::extended_model.in(features),
        .has_movbe = cpuid::movbe.in(features),
        .has_avx = cpuid::avx.in(features),
        .has_osxsave = cpuid::osxsave.in(features),
    };
}
