// A library handle with all that it needs, and one call that takes a frame through it.
#pragma once

#include "sim/frame.h"
#include "sim/module.h"

namespace sim {

enum algorithm : u32 {
    run_ae = 1,
    run_af = 2,
    run_awb = 4,
    run_pa = 8,
    run_gbce = 16,
    run_dsd = 32,
    run_all = 63,
};

// The inputs of the run calls. As constructed: preview, automatic modes, one exposure in sensor
// codes, no flash, no flicker reduction, every scene.
//
// The lens's position and time come from the frame. Where `pa` and `dsd` point at no results, they
// get this run's, else those applied to the frame.
struct requests {
    explicit requests(u32 chosen = run_all);

    void set_frame_use(oq_zeq_frame_use use);

    u32 algorithms;
    oq_zeq_ae_input ae{};
    oq_zeq_af_input af{};
    oq_zeq_awb_input awb{};
    oq_zeq_pa_input pa{};
    oq_zeq_gbce_input gbce{};
    oq_zeq_dsd_input dsd{};
};

// The handle's own records, which last until its next run; null for an algorithm that was not
// chosen or did not answer.
struct results {
    const oq_zeq_ae_results* ae = nullptr;
    const oq_zeq_af_results* af = nullptr;
    const oq_zeq_awb_results* awb = nullptr;
    const oq_zeq_pa_results* pa = nullptr;
    const oq_zeq_gbce_results* gbce = nullptr;
    oq_zeq_scene scene = oq_zeq_scene_none;
    oq_status status = oq_status_ok;  // of the first call that failed
};

// Makes the wanted run calls on the handle's current frame, which is `shot`.
results run_algorithms(oq_zeq_handle* handle, const frame& shot, requests inputs);

// The same after handing over the statistics of `shot`.
results process(oq_zeq_handle* handle, const frame& shot, const requests& wanted);

struct library_setup {
    u32 max_grid_width = 80;
    u32 max_grid_height = 60;
    u32 max_exposures = 3;
    bytes persistent_data{};
};

class library {
public:
    explicit library(const camera_module& data = standard_module(), library_setup setup = {});

    [[nodiscard]] oq_zeq_handle* handle() const { return handle_.get(); }

    // The maker note as it stands.
    [[nodiscard]] oq_data_blob notes() const { return oq_mkn_prepare(notes_.get(), 0); }

    // Neither these three nor the calls that they make allocate.
    oq_status set_statistics(const frame& shot);
    results process(const frame& shot, const requests& wanted);
    results run_without_frame(const requests& wanted);

    // Empty when the export fails.
    bytes export_data();

    // Replaces the handle by a new one that starts from its exported data.
    void restart();

private:
    void create_handle();

    module_image image_;
    library_setup setup_;
    std::unique_ptr<oq_mkn_container, decltype(&oq_mkn_uninit)> notes_;
    std::unique_ptr<oq_zeq_handle, decltype(&oq_zeq_deinit)> handle_;
};

}  // namespace sim
