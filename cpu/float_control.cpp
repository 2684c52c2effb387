// The control and status registers of the SSE and x87 units, for the host.

#include <oq_vsk.h>
#include <xmmintrin.h>

#include <bit>
#include <limits>
#include <span>

#include "base/convert.h"

using namespace zeq;

namespace {

constexpr u32 mxcsr_default = 0x1F80;
constexpr u32 mxcsr_rounding_field = 0x6000;
constexpr u32 mxcsr_denormals_are_zero = 1u << 6;

u32 merge(u32 old_word, u32 value, u32 mask) {
    return (old_word & ~mask) | (value & mask);
}

// One setting of a field of an x87 word, and the bits that stand for it in the portable layout.
struct x87_setting {
    u32 field;
    u32 value;
    u32 portable;
};

constexpr x87_setting flag(int bit, u32 portable) {
    return {1u << bit, 1u << bit, portable};
}

// The same in the control and the status word.
constexpr x87_setting exceptions[] = {
    flag(0, vsk_x87_invalid),  flag(1, vsk_x87_denormal),  flag(2, vsk_x87_zero_divide),
    flag(3, vsk_x87_overflow), flag(4, vsk_x87_underflow), flag(5, vsk_x87_inexact),
};

constexpr u32 x87_precision_field = 0x300;

// Of two precisions that are both asked for, the later one holds.
constexpr x87_setting modes[] = {
    {x87_precision_field, 0x200, vsk_x87_precision_53},
    {x87_precision_field, 0x000, vsk_x87_precision_24},
    flag(10, vsk_x87_round_down),
    flag(11, vsk_x87_round_up),
    flag(12, vsk_x87_infinity_control),
};

// The control word whose portable form is 0: full precision, and a reserved bit that is always set.
constexpr u32 x87_plain_control = x87_precision_field | 0x40;

u32 to_portable(u32 word, std::span<const x87_setting> settings) {
    u32 portable = 0;
    for (const x87_setting& setting : settings) {
        if ((word & setting.field) == setting.value) portable |= setting.portable;
    }
    return portable;
}

u32 apply_portable(u32 word, u32 portable, std::span<const x87_setting> settings) {
    for (const x87_setting& setting : settings) {
        if ((portable & setting.portable) != 0) word = merge(word, setting.value, setting.field);
    }
    return word;
}

// Classifying by the bits raises no exception, not even for a signalling NaN.
constexpr u64 infinity_bits = std::bit_cast<u64>(std::numeric_limits<double>::infinity());

u64 magnitude_bits(double value) {
    return std::bit_cast<u64>(value) & ~std::bit_cast<u64>(-0.0);
}

}  // namespace

uint32_t ps_get_ssx() {
    return _mm_getcsr();
}

void vsk_set_cw_ssx(uint32_t value) {
    _mm_setcsr(value);
}

uint32_t ps_set_ssx(uint32_t value, uint32_t mask) {
    const u32 old_word = ps_get_ssx();
    vsk_set_cw_ssx(merge(old_word, value, mask));
    return old_word;
}

uint32_t vsk_set_rc_ssx(uint32_t rc) {
    const u32 old_word = ps_get_ssx();
    if ((old_word & mxcsr_rounding_field) != rc) {
        vsk_set_cw_ssx((old_word & ~mxcsr_rounding_field) | rc);
    }
    return old_word;
}

uint32_t vsk_clear_ssx() {
    return ps_set_ssx(mxcsr_default, ~0u);
}

uint32_t vsk_tst_daz_ssx() {
    struct alignas(16) saved_state {
        u8 before[28];
        u32 supported_mxcsr_bits;
        u8 after[480];
    } state{};
    asm volatile("fxsave %0" : "+m"(state));
    return (state.supported_mxcsr_bits & mxcsr_denormals_are_zero) != 0;
}

uint32_t ps_get_cw_fpu() {
    u16 word;
    asm volatile("fnstcw %0" : "=m"(word));
    return word;
}

void vsk_set_cw_fpu(uint32_t cw) {
    const u16 word = wrap_to<u16>(cw);
    asm volatile("fldcw %0" : : "m"(word));
}

uint32_t ps_set_cw_fpu(uint32_t value, uint32_t mask) {
    const u32 old_word = ps_get_cw_fpu();
    vsk_set_cw_fpu(merge(old_word, value, mask));
    return old_word;
}

uint32_t vsk_set_rcpc_fpu(uint32_t value, uint32_t mask) {
    const u32 old_word = ps_get_cw_fpu();
    if ((old_word & mask) != value) vsk_set_cw_fpu((old_word & ~mask) | value);
    return old_word;
}

uint32_t ps_get_sw_fpu() {
    u16 word;
    asm volatile("fnstsw %0" : "=m"(word));
    return word;
}

uint32_t ps_clear_fpu() {
    const u32 old_word = ps_get_sw_fpu();
    asm volatile("fnclex");
    return old_word;
}

uint32_t vsk_control87(uint32_t value, uint32_t mask) {
    const u32 old_word = ps_get_cw_fpu();
    const u32 portable =
        merge(to_portable(old_word, exceptions) | to_portable(old_word, modes), value, mask);
    const u32 with_exceptions = apply_portable(x87_plain_control, portable, exceptions);
    vsk_set_cw_fpu(apply_portable(with_exceptions, portable, modes));
    return portable;
}

uint32_t vsk_status87() {
    return to_portable(ps_get_sw_fpu(), exceptions);
}

uint32_t vsk_clear87() {
    return to_portable(ps_clear_fpu(), exceptions);
}

uint32_t vsk_isnan(double x) {
    return magnitude_bits(x) > infinity_bits;
}

uint32_t vsk_finite(double x) {
    return magnitude_bits(x) < infinity_bits;
}
