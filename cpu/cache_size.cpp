#include "cpu/cache_size.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <span>

namespace zeq {
namespace {

constexpr u32 kib = 1024;
constexpr u32 mib = 1024 * kib;

struct cache_class {
    u32 bytes;
    std::array<u8, 9> descriptors;  // of leaf 2, padded with 0
};

// The largest first.
constexpr cache_class tableCache[] = {
    {24 * mib, {0xEC}},
    {18 * mib, {0xEB}},
    {16 * mib, {0x4D}},
    {12 * mib, {0xEA, 0x4C}},
    {8 * mib, {0xE4, 0xDE, 0x4B, 0x47}},
    {6 * mib, {0x4E, 0x4A}},
    {4 * mib, {0xE3, 0xDD, 0xD8, 0x49, 0x29, 0x46}},
    {3 * mib, {0x48}},
    {2 * mib, {0xE2, 0xDC, 0xD7, 0xD2, 0x25, 0x7D, 0x85, 0x45}},
    {1 * mib, {0xD6, 0xD1, 0x23, 0x87, 0x7C, 0x78, 0x84, 0x44}},
    {512 * kib, {0xD0, 0x22, 0x7B, 0x80, 0x86, 0x3E, 0x7F, 0x83, 0x43}},
    {384 * kib, {0x3D}},
    {256 * kib, {0x21, 0x7A, 0x82, 0x3C, 0x3F, 0x42}},
    {192 * kib, {0x3A}},
    {128 * kib, {0x79, 0x39, 0x3B, 0x41}},
};

// The first size in the table that leaf 2 names, else 0.
u32 ownGetCacheSize(std::span<const cache_class> descriptorTable, vsk_cpuid_record leaf) {
    if (cpuid::descriptor_rounds.in(leaf) != 1) return 0;

    // Every byte is a descriptor, except the count of rounds and those of a register that is
    // marked as holding none.
    constexpr u32 holds_none = 1u << 31;
    std::array words{leaf.eax & ~0xFFu, leaf.ebx, leaf.ecx, leaf.edx};
    for (u32& word : words) {
        if ((word & holds_none) != 0) word = 0;
    }
    const auto reported = std::bit_cast<std::array<u8, sizeof words>>(words);
    const auto is_reported = [&](u8 descriptor) {
        return descriptor != 0 && std::ranges::count(reported, descriptor) > 0;
    };

    for (const cache_class& cache : descriptorTable) {
        if (std::ranges::any_of(cache.descriptors, is_reported)) return cache.bytes;
    }
    return 0;
}

u32 largest_by_parameters(cpuid_source processor) {
    constexpr u32 most_caches = 32;
    constexpr u32 no_more_caches = 0;
    constexpr u32 instruction_cache = 2;

    i32 largest = 0;  // signed, so that an absurd size of 2 GiB or more does not count
    for (u32 sub_leaf = 0; sub_leaf < most_caches; ++sub_leaf) {
        const vsk_cpuid_record cache = processor(cpuid::cache_parameter_leaf, sub_leaf);
        const u32 type = cpuid::cache_type.in(cache);
        if (type == no_more_caches) break;
        if (type == instruction_cache) continue;

        const u32 sets = cache.ecx + 1;
        const u32 bytes = (cpuid::ways_less_one.in(cache) + 1) *
                          (cpuid::partitions_less_one.in(cache) + 1) *
                          (cpuid::line_bytes_less_one.in(cache) + 1) * sets;
        largest = std::max(largest, wrap_to<i32>(bytes));
    }
    return wrap_to<u32>(largest);
}

// Threads that ask first at the same time store the same values. The status is stored last, so
// whoever sees it also sees the size.
constexpr vskStatus not_asked_yet{1};
constinit std::atomic<vskStatus> ownStatus = not_asked_yet;
constinit std::atomic<u32> cacheSize = 0;

void ask_processor() {
    if (vsk_has_cpuid() == 0 || !has_basic_leaf(ownGetReg, cpuid::cache_descriptor_leaf) ||
        vsk_is_GenuineMorav() == 0) {
        ownStatus = vsk_cpu_unsupported;
        return;
    }
    const u32 bytes = largest_cache_bytes(ownGetReg);
    cacheSize = bytes;
    ownStatus = bytes > 0 ? vsk_ok : vsk_cache_not_found;
}

}  // namespace

u32 largest_cache_bytes(cpuid_source processor) {
    if (has_basic_leaf(processor, cpuid::cache_parameter_leaf)) {
        return largest_by_parameters(processor);
    }
    return ownGetCacheSize(tableCache, processor(cpuid::cache_descriptor_leaf, 0));
}

}  // namespace zeq

using namespace zeq;

vskStatus vskGetMaxCacheSizeB(uint32_t* sizeOut) {
    if (sizeOut == nullptr) return vsk_err_null;
    if (ownStatus == not_asked_yet) ask_processor();
    *sizeOut = cacheSize;
    return ownStatus;
}
