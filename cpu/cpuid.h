// The CPUID instruction, and the places of the facts that it reports.
#pragma once

#include <oq_vsk.h>

#include "base/convert.h"

namespace zeq {

vsk_cpuid_record ownGetReg(u32 leaf, u32 subLeaf = 0);

// What answers for the processor: `ownGetReg`, or a model of another processor.
using cpuid_source = vsk_cpuid_record (*)(u32 leaf, u32 subLeaf);

// A run of bits in one register of a leaf.
struct cpuid_field {
    u32 vsk_cpuid_record::*word;
    u32 first_bit;
    u32 bit_count = 1;

    [[nodiscard]] u32 in(const vsk_cpuid_record& record) const {
        return (record.*word >> first_bit) & ((1u << bit_count) - 1);
    }
    [[nodiscard]] bool is_set_in(const vsk_cpuid_record& record) const { return in(record) != 0; }
};

namespace cpuid {

inline constexpr auto eax = &vsk_cpuid_record::eax;
inline constexpr auto ebx = &vsk_cpuid_record::ebx;
inline constexpr auto ecx = &vsk_cpuid_record::ecx;
inline constexpr auto edx = &vsk_cpuid_record::edx;

inline constexpr u32 vendor_leaf = 0;

inline constexpr u32 feature_leaf = 1;
inline constexpr cpuid_field stepping{eax, 0, 4};
inline constexpr cpuid_field model{eax, 4, 4};
inline constexpr cpuid_field family{eax, 8, 4};
inline constexpr cpuid_field processor_type{eax, 12, 2};
inline constexpr cpuid_field extended_model{eax, 16, 4};
inline constexpr cpuid_field extended_family{eax, 20, 8};
inline constexpr cpuid_field logical_processors{ebx, 16, 8};
inline constexpr cpuid_field sse3{ecx, 0};
inline constexpr cpuid_field pclmulqdq{ecx, 1};
inline constexpr cpuid_field ssse3{ecx, 9};
inline constexpr cpuid_field fma{ecx, 12};
inline constexpr cpuid_field sse41{ecx, 19};
inline constexpr cpuid_field sse42{ecx, 20};
inline constexpr cpuid_field movbe{ecx, 22};
inline constexpr cpuid_field aes{ecx, 25};
inline constexpr cpuid_field osxsave{ecx, 27};
inline constexpr cpuid_field avx{ecx, 28};
inline constexpr cpuid_field f16c{ecx, 29};
inline constexpr cpuid_field rdrand{ecx, 30};
inline constexpr cpuid_field time_stamp_counter{edx, 4};
inline constexpr cpuid_field mmx{edx, 23};
inline constexpr cpuid_field sse{edx, 25};
inline constexpr cpuid_field sse2{edx, 26};
inline constexpr cpuid_field multi_threading{edx, 28};

inline constexpr u32 cache_descriptor_leaf = 2;
inline constexpr cpuid_field descriptor_rounds{eax, 0, 8};

// One sub-leaf for each cache.
inline constexpr u32 cache_parameter_leaf = 4;
inline constexpr cpuid_field cache_type{eax, 0, 5};
inline constexpr cpuid_field cores_less_one{eax, 26, 6};
inline constexpr cpuid_field line_bytes_less_one{ebx, 0, 12};
inline constexpr cpuid_field partitions_less_one{ebx, 12, 10};
inline constexpr cpuid_field ways_less_one{ebx, 22, 10};

inline constexpr u32 structured_feature_leaf = 7;
inline constexpr cpuid_field bmi1{ebx, 3};
inline constexpr cpuid_field avx2{ebx, 5};
inline constexpr cpuid_field bmi2{ebx, 8};

// Only processors of one family have this leaf.
inline constexpr u32 family_leaf = 0x20000001;
inline constexpr u32 family_with_leaf = 0xB;
inline constexpr cpuid_field family_flag{edx, 1};

inline constexpr u32 highest_extended_leaf = 0x80000000;

inline constexpr u32 extended_feature_leaf = 0x80000001;
inline constexpr cpuid_field long_mode{edx, 29};

}  // namespace cpuid

// What a processor answers for a basic leaf above its highest is undefined.
bool has_basic_leaf(cpuid_source processor, u32 leaf);

}  // namespace zeq
