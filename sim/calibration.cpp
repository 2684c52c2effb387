#include "sim/calibration.h"

namespace sim {

bytes encode(const calibration& memory) {
    constexpr u8 largest_byte_exponent = 8;
    const int flags = (memory.focus ? oq_nvm_has_far_and_near : 0) |
                      (memory.start ? oq_nvm_has_start : 0) | (memory.end ? oq_nvm_has_end : 0);
    const focus_calibration focus = memory.focus.value_or(focus_calibration{});

    bytes out;
    append(out, u32{oq_nvm_tag}, memory.focus_selector, memory.actuator_bits,
           zeq::saturate_to<u8>(flags), zeq::saturate_to<u8>(memory.light_sources.size()),
           zeq::saturate_to<u8>(memory.lsc.size()), memory.lsc_width, memory.lsc_height, u8{0});
    append_all(out, focus.far);
    append_all(out, focus.near);
    append(out, memory.start.value_or(0), memory.end.value_or(0));
    for (const oq_nvm_light_source& light : memory.light_sources) {
        append(out, light.cie_x_code, light.cie_y_code);
        append_all(out, light.channel_average);
    }
    for (const shading_ratios& ratios : memory.lsc) {
        append(out, ratios.scale_exponent);
        if (ratios.scale_exponent > largest_byte_exponent) {
            append_all(out, ratios.samples);
        } else {
            for (const u16 sample : ratios.samples) append(out, zeq::saturate_to<u8>(sample));
        }
    }
    return out;
}

}  // namespace sim
