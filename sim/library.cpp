/*
 * Owns a library handle and drives it through frames. Processing first hands over a frame's
 * statistics, then makes the chosen run calls in a fixed order, in which later ones may use the
 * results of earlier ones. The handle is created from the encoded module, the setup's limits and
 * any persistent data; a restart exports that data and creates the handle anew.
 */
#include "sim/library.h"

namespace sim {
namespace {

constexpr u32 notes_capacity = 512 * 1024;

const oq_data_blob* unless_empty(const oq_data_blob& blob) {
    return blob.size != 0 ? &blob : nullptr;
}

// The caller's own choice, else this run's result, else the one applied to the frame.
template <class Results>
const Results* first_of(const Results* chosen, const Results* fresh,
                        const std::optional<Results>& applied) {
    if (chosen != nullptr) return chosen;
    if (fresh != nullptr) return fresh;
    return applied ? &*applied : nullptr;
}

}  // namespace

// `inputs` is a copy, so filling in the lens state and the missing pointers below does not touch
// the caller's requests.
results run_algorithms(oq_zeq_handle* handle, const frame& shot, requests inputs) {
    results out;
    const auto run = [&]<class Input, class Output>(
                         algorithm kind, oq_status (*call)(oq_zeq_handle*, const Input*, Output*),
                         const Input& input) {
        Output output{};
        // An algorithm that was not chosen yields an empty output and leaves the status alone.
        // After a failure the remaining calls are still made, but only the first bad status is
        // kept.
        if ((inputs.algorithms & kind) == 0) return output;
        const oq_status status = call(handle, &input, &output);
        if (out.status == oq_status_ok) out.status = status;
        return status == oq_status_ok ? output : Output{};
    };

    // AWB has to run before PA, and AF before DSD, for their fresh results to be passed on.
    out.ae = run(run_ae, oq_zeq_ae_run, inputs.ae);

    inputs.af.lens_position = shot.lens.position;
    inputs.af.lens_movement_start_timestamp = shot.lens.move_timestamp_us;
    out.af = run(run_af, oq_zeq_af_run, inputs.af);

    out.awb = run(run_awb, oq_zeq_awb_run, inputs.awb);

    const settings& applied = shot.applied;
    inputs.pa.awb_results = first_of(inputs.pa.awb_results, out.awb, applied.awb);
    if (inputs.pa.exposure == nullptr && applied.ae && !applied.ae->exposures.empty()) {
        // This is the exposure that the frame was taken with, not the one that AE has just
        // proposed.
        inputs.pa.exposure = &applied.ae->exposures.front().parameters;
    }
    out.pa = run(run_pa, oq_zeq_pa_run, inputs.pa);

    out.gbce = run(run_gbce, oq_zeq_gbce_run, inputs.gbce);

    inputs.dsd.af_results = first_of(inputs.dsd.af_results, out.af, applied.af);
    out.scene = run(run_dsd, oq_zeq_dsd_run, inputs.dsd);
    return out;
}

results process(oq_zeq_handle* handle, const frame& shot, const requests& wanted) {
    const statistics_view view(shot);
    // `view` stays alive through the run calls below, not just through this one.
    const oq_status status = oq_zeq_statistics_set(handle, &view.statistics);
    if (status != oq_status_ok) return {.status = status};
    return run_algorithms(handle, shot, wanted);
}

requests::requests(u32 chosen) : algorithms(chosen) {
    ae.exposure_count = 1;
    ae.flash_mode = oq_zeq_flash_mode_off;
    ae.sensor_descriptor = &sensor_descriptor;
    af.flash_mode = oq_zeq_flash_mode_off;
    gbce.gbce_level = oq_zeq_gbce_level_default;
    // Sets the barcode flag and all bits below it, as a flag of 8 would give 15.
    dsd.enabled_scenes = 2 * oq_zeq_scene_barcode - 1;
}

void requests::set_frame_use(oq_zeq_frame_use use) {
    ae.frame_use = af.frame_use = awb.frame_use = gbce.frame_use = use;
}

library::library(const camera_module& data, library_setup setup)
    : image_(encode(data)),
      setup_(std::move(setup)),
      notes_(oq_mkn_init(0, notes_capacity, 0), oq_mkn_uninit),
      handle_(nullptr, oq_zeq_deinit) {
    // Runs in the body because it reads the other three members. `handle_` is declared last, so it
    // is destroyed before the notes that it was given.
    create_handle();
}

void library::create_handle() {
    const oq_data_blob tuning_blob = blob_of(image_.tuning);
    const oq_data_blob nvm_blob = blob_of(image_.nvm);
    const oq_data_blob persistent_blob = blob_of(setup_.persistent_data);
    // The new handle is created before `reset` frees the old one, so for a moment both exist with
    // the same notes.
    handle_.reset(oq_zeq_init(unless_empty(tuning_blob), unless_empty(nvm_blob),
                              unless_empty(persistent_blob), setup_.max_grid_width,
                              setup_.max_grid_height, setup_.max_exposures, image_.cmc.get(),
                              notes_.get()));
}

oq_status library::set_statistics(const frame& shot) {
    const statistics_view view(shot);
    return oq_zeq_statistics_set(handle(), &view.statistics);
}

results library::process(const frame& shot, const requests& wanted) {
    return sim::process(handle(), shot, wanted);
}

results library::run_without_frame(const requests& wanted) {
    // A default frame has no applied settings, so PA and DSD get only the caller's results or this
    // run's.
    return run_algorithms(handle(), frame{}, wanted);
}

bytes library::export_data() {
    oq_data_blob blob{};
    if (oq_zeq_get_zeqd_data(handle(), &blob) != oq_status_ok) return {};
    const std::span<const u8> exported = zeq::bytes_at(blob.data, blob.size);
    return {exported.begin(), exported.end()};
}

void library::restart() {
    // The export needs the old handle, so it comes first. If it fails, the data is empty and the
    // new handle starts without any.
    setup_.persistent_data = export_data();
    create_handle();
}

}  // namespace sim
