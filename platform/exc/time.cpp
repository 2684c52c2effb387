#include <oq_exc.h>

#include <algorithm>
#include <cmath>

#include "base/convert.h"
#include "platform/exc/answer.h"

using namespace zeq;

namespace {

bool is_usable(const oq_exc_sensor_descriptor* sensor) {
    return sensor != nullptr && sensor->line_length != 0 && sensor->pixel_clock > 0 &&
           std::isfinite(sensor->pixel_clock);
}

i64 longest_integration_lines(const oq_cmc_sensor_limits* limits) {
    const bool known = limits != nullptr && limits->max_coarse_lines != 0;
    return known ? saturate_to<u16>(limits->max_coarse_lines) : UINT16_MAX;
}

}  // namespace

oq_status oq_exc_exposure_time_to_sensor_units(const oq_cmc_sensor_limits* limits,
                                               const oq_exc_sensor_descriptor* descriptor,
                                               int32_t time_us, uint16_t* coarse, uint16_t* fine) {
    if (!is_usable(descriptor) || coarse == nullptr) {
        refuse(coarse, 0);
        return refuse(fine, 0);
    }
    const i64 line_length = descriptor->line_length;
    const i64 fine_min = descriptor->fine_integration_min;
    const i64 fine_max = std::max(line_length - descriptor->fine_integration_margin, fine_min);

    const i64 pixels = trunc_to<i64>(std::max(time_us, 0) * double{descriptor->pixel_clock});
    const i64 lines = std::min(
        std::max<i64>((pixels - fine_min) / line_length, descriptor->coarse_integration_min),
        longest_integration_lines(limits));
    *coarse = saturate_to<u16>(lines);
    return answer(fine,
                  saturate_to<u16>(std::clamp(pixels - lines * line_length, fine_min, fine_max)));
}

oq_status oq_exc_sensor_units_to_exposure_time(const oq_exc_sensor_descriptor* descriptor,
                                               uint16_t coarse, uint16_t fine, int32_t* time_us) {
    if (!is_usable(descriptor)) return refuse(time_us, 0);
    const double pixels = static_cast<double>(coarse) * descriptor->line_length + fine;
    return answer(time_us, trunc_to<i32>(std::ceil(pixels / descriptor->pixel_clock)));
}
