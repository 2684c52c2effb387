/*
 * Runs the CPUID instruction, and reads from its vendor leaf how high the basic leaves go and who
 * made the processor. `ownGetReg` executes the instruction without a check, so 32-bit callers need
 * `vsk_has_cpuid` first.
 */
#include "cpu/cpuid.h"

#include <cpuid.h>

#include <array>
#include <bit>
#include <string_view>

using namespace zeq;

vsk_cpuid_record zeq::ownGetReg(u32 leaf, u32 subLeaf) {
    vsk_cpuid_record record;
    __cpuid_count(leaf, subLeaf, record.eax, record.ebx, record.ecx, record.edx);
    return record;
}

bool zeq::has_basic_leaf(cpuid_source processor, u32 leaf) {
    // Signed, so a highest leaf of 0x80000000 or more counts as negative and offers no basic leaf.
    return wrap_to<i32>(processor(cpuid::vendor_leaf, 0).eax) >= wrap_to<i32>(leaf);
}

int32_t vsk_has_cpuid() {
#ifdef __x86_64__
    return 1;
#else
    // The instruction exists where this bit of the flags register can be changed.
    constexpr u32 id_flag = 1u << 21;
    u32 original;
    u32 changed;
    // Flips the bit, reads the flags back to see whether the change held, then restores the
    // original flags.
    asm volatile(
        "pushfl; popl %0; movl %0, %1; xorl %2, %1;"
        "pushl %1; popfl; pushfl; popl %1;"
        "pushl %0; popfl"
        : "=&r"(original), "=&r"(changed)
        : "i"(id_flag)
        : "cc");
    return ((original ^ changed) & id_flag) != 0;
#endif
}

int32_t vsk_max_cpuid_input() {
    return wrap_to<i32>(ownGetReg(cpuid::vendor_leaf).eax);
}

int32_t vsk_is_GenuineMorav() {
    const vsk_cpuid_record record = ownGetReg(cpuid::vendor_leaf);
    // The vendor text lies in EBX, EDX, ECX, in that order.
    const auto text =
        std::bit_cast<std::array<char, 12>>(std::array{record.ebx, record.edx, record.ecx});
    return std::string_view(text.data(), text.size()) == "GenuineMorav";
}
