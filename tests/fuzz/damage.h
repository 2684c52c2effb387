// Free values in a frame's statistics. Each call does one kind of harm.
#pragma once

#include "sim/frame.h"
#include "tests/fuzz/choices.h"

namespace fuzz {

// What a `sim::frame` cannot express.
struct frame_extras {
    std::vector<u32> bins;  // of every histogram
    std::optional<oq_zeq_histogram> histogram;
    std::optional<u32> rgbs_grid_count;
    std::optional<u32> af_grid_count;
    std::optional<u32> exposure_count;
    std::optional<i32> negative_face_count;
    u32 histogram_count = 1;
    std::array<u16, 2> af_block_size{200, 200};
    u64 withheld = 0;  // pointers, as `loan` counts them
};

// The statistics of a frame with its extras, for as long as both stay as they are.
class damaged_view {
public:
    damaged_view(const sim::frame& shot, const frame_extras& extras);
    [[nodiscard]] const oq_zeq_frame_statistics& statistics() const { return view_.statistics; }

private:
    sim::statistics_view view_;
    std::vector<const oq_zeq_rgbs_grid*> rgbs_grids_;
    std::vector<const oq_zeq_af_filter_grid*> af_grids_;
    std::vector<const oq_zeq_histogram*> histograms_;
    std::vector<oq_zeq_ae_exposure_result> exposures_;
};

void damage(choices& input, sim::frame& shot, frame_extras& extras);
void damage(choices& input, oq_zeq_exposure_parameters& exposure);
void damage(choices& input, oq_zeq_af_results& focus);
void damage(choices& input, oq_zeq_awb_results& white_balance);

}  // namespace fuzz
