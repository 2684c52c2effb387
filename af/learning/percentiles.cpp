// The ends of the range in which the lens changes the image, from the outermost hundredth of the
// samples. That is more than the short lists hold once the lens is well known.
#include "af/learning/learning.h"

namespace zeq {
namespace {

// From the outside in: `inwards` is +1 at the low end and -1 at the high end.
void scan_range_end(const calibration_data& data, range_end& end, u32 need, i32 inwards) {
    const i32 estimate = end.end_position;
    const i32 reach =
        std::max((end.end_scan_stop - estimate) * inwards, (end.inner_bound - estimate) * inwards);
    const u16 width = wrap_to<u16>(2 * reach);
    const i32 last = inwards > 0 ? data.last_position() : 0;

    u64 samples = 0;
    u64 weighted_sum = 0;
    u64 samples_near_estimate = 0;
    i32 position = std::min<i32>(end.scan_start, data.last_position());
    for (;; position += inwards) {
        const position_calibration& record = data.at(position);
        if (fv_change_class_of(record.calibration_fv_change) == clear_fv_change) {
            const u64 count = record.calibration_sample_count;
            samples += count;
            weighted_sum += count * wrap_to<u64>(position);
            if ((position - estimate) * inwards > -(width >> 1)) samples_near_estimate += count;
            if (samples >= need || samples_near_estimate >= width) break;
        }
        if (position == last) break;
    }
    end.end_position = samples != 0 ? wrap_to<u16>(weighted_sum / samples) : 0;
    end.end_scan_stop = wrap_to<u16>(position);
}

void estimate_range_end(const calibration_data& data, range_end& end, u32 total,
                        u32& percentile_need, i32 inwards) {
    const u32 need = hundredth_of_samples(total);
    if (need <= std::max(1u, end.list_samples) || need == percentile_need) return;
    percentile_need = need;
    scan_range_end(data, end, need, inwards);
}

}  // namespace

void estimate_percentile_parameters(const calibration_data& data,
                                    calibration_parameters& parameters) {
    estimate_range_end(data, parameters.low[clear_fv_change],
                       data.calibration_total_low[clear_fv_change], parameters.low_percentile_need,
                       1);
    estimate_range_end(data, parameters.high[clear_fv_change],
                       data.calibration_total_high[clear_fv_change],
                       parameters.high_percentile_need, -1);
}

}  // namespace zeq
