#include <oq_exc.h>

#include <algorithm>

#include "base/convert.h"
#include "platform/exc/answer.h"

using namespace zeq;

namespace {

// Evenly spaced codes whose gain is linear in the code. A pair is a run of one code.
struct code_run {
    u32 first_gain_q16;
    u32 gain_span_q16;
    u32 first_code;
    u32 code_span;
    u32 code_step;

    [[nodiscard]] u32 last_step() const { return code_span / code_step; }
    [[nodiscard]] u16 code(u32 step) const { return wrap_to<u16>(first_code + step * code_step); }
    [[nodiscard]] u32 gain_q16(u32 step) const {
        if (code_span == 0) return first_gain_q16;
        return first_gain_q16 + wrap_to<u32>(u64{gain_span_q16} * step * code_step / code_span);
    }
};

// One valid code of a section.
struct gain_setting {
    size_t run = 0;
    u32 step = 0;
};

bool has_pairs(const oq_cmc_analog_gain& section) {
    return section.pairs != nullptr && section.pair_count != 0;
}

size_t run_count(const oq_cmc_analog_gain* section) {
    if (section == nullptr) return 0;
    if (has_pairs(*section)) return section->pair_count;
    return section->ranges != nullptr ? section->range_count : 0;
}

code_run run_at(const oq_cmc_analog_gain& section, size_t index) {
    if (has_pairs(section))
        return {section.pairs[index].gain_q16, 0, section.pairs[index].code, 0, 1};
    const oq_cmc_analog_gain_range& range = section.ranges[index];
    return {range.gain_min_q16, saturate_to<u32>(i64{range.gain_max_q16} - range.gain_min_q16),
            range.code_min, saturate_to<u32>(range.code_max - range.code_min),
            std::max<u32>(range.code_step, 1)};
}

u16 code_of(const oq_cmc_analog_gain& section, gain_setting setting) {
    return run_at(section, setting.run).code(setting.step);
}

// The setting with the largest code that is not above `code`, else the first. Of two runs that
// share a code, the later one answers.
gain_setting setting_for_code(const oq_cmc_analog_gain& section, u16 code) {
    gain_setting best;
    u16 best_code = 0;
    for (size_t index = 0; index < run_count(&section); ++index) {
        const code_run run = run_at(section, index);
        if (code < run.first_code) continue;
        const u32 step = std::min((code - run.first_code) / run.code_step, run.last_step());
        if (run.code(step) < best_code) continue;
        best = {index, step};
        best_code = run.code(step);
    }
    return best;
}

// A gain in the form in which it is handed out. Above 256 that is coarser than Q16, and gains must
// be compared in it for a code's own gain to lead back to the code.
float as_factor(u32 gain_q16) {
    return from_fixed<16>(gain_q16);
}

gain_setting setting_for_gain(const oq_cmc_analog_gain& section, float gain) {
    const float limit = as_factor(round_to<u32>(double{gain} * 65536));
    size_t index = run_count(&section) - 1;
    while (index > 0 && as_factor(run_at(section, index).first_gain_q16) > limit) --index;

    const code_run run = run_at(section, index);
    u32 low = 0;
    for (u32 high = run.last_step(); low < high;) {
        const u32 middle = (low + high + 1) / 2;
        if (as_factor(run.gain_q16(middle)) <= limit) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return {index, low};
}

// Moves `setting` on by one; false at the end.
bool step_up(const oq_cmc_analog_gain& section, gain_setting& setting) {
    if (setting.step < run_at(section, setting.run).last_step()) {
        ++setting.step;
        return true;
    }
    if (setting.run + 1 == run_count(&section)) return false;
    setting = {setting.run + 1, 0};
    return true;
}

bool step_down(const oq_cmc_analog_gain& section, gain_setting& setting) {
    if (setting.step > 0) {
        --setting.step;
        return true;
    }
    if (setting.run == 0) return false;
    setting = {setting.run - 1, run_at(section, setting.run - 1).last_step()};
    return true;
}

bool is_usable(const oq_cmc_digital_gain* section) {
    return section != nullptr && section->unity_code != 0;
}

}  // namespace

oq_status oq_exc_analog_gain_to_sensor_units(const oq_cmc_analog_gain* section, float gain,
                                             uint16_t* code) {
    if (run_count(section) == 0) return refuse(code, 0);
    return answer(code, code_of(*section, setting_for_gain(*section, gain)));
}

oq_status oq_exc_sensor_units_to_analog_gain(const oq_cmc_analog_gain* section, uint16_t code,
                                             float* gain) {
    if (run_count(section) == 0) return refuse(gain, 1.0f);
    const gain_setting setting = setting_for_code(*section, code);
    return answer(gain, as_factor(run_at(*section, setting.run).gain_q16(setting.step)));
}

oq_status oq_exc_get_analog_gain_code(const oq_cmc_analog_gain* section, uint16_t code,
                                      int32_t direction, uint16_t* neighbour) {
    if (run_count(section) == 0 || direction == 0) return refuse(neighbour, code);
    gain_setting setting = setting_for_code(*section, code);
    const u16 start = code_of(*section, setting);
    const auto step = direction > 0 ? step_up : step_down;
    // Where two ranges meet on one code, that code is passed over.
    while (step(*section, setting) && code_of(*section, setting) == start) continue;
    return answer(neighbour, code_of(*section, setting));
}

oq_status oq_exc_digital_gain_to_sensor_units(const oq_cmc_digital_gain* section, float gain,
                                              uint16_t* code) {
    if (!is_usable(section)) return refuse(code, 0);
    const u16 nearest = round_to<u16>(double{gain} * section->unity_code);
    return answer(code, std::max(std::min(nearest, section->code_max), section->unity_code));
}

oq_status oq_exc_sensor_units_to_digital_gain(const oq_cmc_digital_gain* section, uint16_t code,
                                              float* gain) {
    if (!is_usable(section)) return refuse(gain, 1.0f);
    return answer(gain, to_float(code) / to_float(section->unity_code));
}
