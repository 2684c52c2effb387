// A camera service in small: it drives a simulated camera through a changing scene and prints what
// the library decided beside what was true. With --every-frame it prints each frame, not only the
// last of each scene.
#include <oq_zeq.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "sim/camera.h"
#include "sim/module.h"

namespace {

// ---- What a host does

struct service {
    // The host outlives the library handle: open_camera and close_camera run twice on one service,
    // and module data, camera state, maker note and learnt bytes carry over between the two
    // sessions.
    sim::module_image module_data = sim::encode(sim::standard_module());
    sim::camera camera{.delay_frames = 2};
    oq_mkn_handle maker_note = oq_mkn_init(0, 256 * 1024, 0);
    oq_zeq_handle* zeq = nullptr;
    // Empty for the first session; close_camera fills it and the next open_camera hands it back to
    // the library.
    sim::bytes learnt{};  // a real service keeps this in a file
};

// The library owns the records, and overwrites them on the next frame.
struct decisions {
    oq_zeq_ae_results* ae = nullptr;
    oq_zeq_af_results* af = nullptr;
    oq_zeq_awb_results* awb = nullptr;
    oq_zeq_pa_results* pa = nullptr;
    oq_zeq_gbce_results* gbce = nullptr;
    oq_zeq_scene scene = oq_zeq_scene_none;
};

// Ends the program on a status other than ok, so the code after a call may use the results without
// looking at the status again.
void check(oq_status status, const char* call) {
    if (status == oq_status_ok) return;
    std::fprintf(stderr, "%s failed with status %u\n", call, status);
    std::exit(EXIT_FAILURE);
}

// The flash is left to the library for stills only. Preview frames ask for it to be off, which is
// why take_flash_still has to request stills to get a flash.
oq_zeq_ae_input exposure_request(oq_zeq_frame_use use) {
    oq_zeq_ae_input input{};
    input.exposure_count = 1;
    input.frame_use = use;
    input.flash_mode =
        use == oq_zeq_frame_use_still ? oq_zeq_flash_mode_auto : oq_zeq_flash_mode_off;
    input.flicker_reduction_mode = oq_zeq_flicker_mode_auto;
    input.sensor_descriptor = &sim::sensor_descriptor;
    return input;
}

// Needs host.learnt as the previous close_camera left it. The camera must have an exposure before
// its first capture, so this runs auto exposure once without statistics.
void open_camera(service& host) {
    const oq_data_blob tuning = sim::blob_of(host.module_data.tuning);
    const oq_data_blob calibration = sim::blob_of(host.module_data.nvm);
    const oq_data_blob learnt = sim::blob_of(host.learnt);
    const sim::sensor_model& sensor = host.camera.parts.sensor;
    host.zeq = oq_zeq_init(&tuning, &calibration, &learnt, sensor.grid_width, sensor.grid_height, 1,
                           host.module_data.cmc.get(), host.maker_note);

    // Before there are statistics, auto exposure gives the exposure to start with.
    const oq_zeq_ae_input input = exposure_request(oq_zeq_frame_use_preview);
    oq_zeq_ae_results* first = nullptr;
    check(oq_zeq_ae_run(host.zeq, &input, &first), "the first exposure");
    // apply_now is used instead of apply, because no frame has been captured yet that a delayed
    // setting could wait for. Only the exposure is given; the other settings stay at their
    // defaults.
    host.camera.apply_now({.ae = sim::copy_of(*first)});
}

// The export is copied into the host's own buffer before the handle is released, so the learnt
// data does not depend on library memory afterwards. host.zeq keeps its old value until
// open_camera replaces it, so process_frame must not run in between.
void close_camera(service& host) {
    oq_data_blob learnt{};
    check(oq_zeq_get_zeqd_data(host.zeq, &learnt), "the export");
    const auto* bytes = static_cast<const uint8_t*>(learnt.data);
    host.learnt.assign(bytes, bytes + learnt.size);
    oq_zeq_deinit(host.zeq);
}

// The order of the calls matters: the statistics go in first, parameter adaptation takes the white
// balance and exposure decided just before, and scene detection takes the focus result. The
// returned pointers are good until the next frame is processed, so the caller must print or copy
// before that.
decisions process_frame(service& host, const sim::frame& frame, oq_zeq_frame_use use) {
    // The statistics come with the settings that were in force for this very frame.
    const sim::statistics_view view(frame);
    check(oq_zeq_statistics_set(host.zeq, &view.statistics), "the statistics");

    decisions next;
    const oq_zeq_ae_input ae = exposure_request(use);
    check(oq_zeq_ae_run(host.zeq, &ae, &next.ae), "auto exposure");

    oq_zeq_af_input af{};
    af.frame_use = use;
    af.lens_position = frame.lens.position;
    af.lens_movement_start_timestamp = frame.lens.move_timestamp_us;
    af.flash_mode = oq_zeq_flash_mode_off;
    check(oq_zeq_af_run(host.zeq, &af, &next.af), "auto focus");

    const oq_zeq_awb_input awb{use, oq_zeq_awb_mode_auto, nullptr, nullptr};
    check(oq_zeq_awb_run(host.zeq, &awb, &next.awb), "auto white balance");

    // Uses this frame's fresh results, so auto exposure and white balance must both have succeeded
    // by now.
    const oq_zeq_pa_input pa{0, nullptr, next.awb, next.ae->exposures[0].exposure, nullptr};
    check(oq_zeq_pa_run(host.zeq, &pa, &next.pa), "parameter adaptation");

    const oq_zeq_gbce_input gbce{oq_zeq_gbce_level_default, use, 0};
    check(oq_zeq_gbce_run(host.zeq, &gbce, &next.gbce), "the tone curves");

    // The mask asks for the two scenes that print_row has names for; another bit added here would
    // be printed as a dash.
    const oq_zeq_dsd_input dsd{next.af, oq_zeq_scene_low_light | oq_zeq_scene_close_up_portrait};
    check(oq_zeq_dsd_run(host.zeq, &dsd, &next.scene), "scene detection");

    // The camera needs copies, because they take effect some frames from now.
    host.camera.apply({sim::copy_of(*next.ae), *next.af, *next.awb, sim::copy_of(*next.pa)});
    return next;
}

// ---- The demonstration

bool print_every_frame = false;

void print_heading() {
    std::puts(
        "#                 |--- lux ---|------- exposure --------------|-- kelvin -|---- focus mm "
        "---|");
    std::puts(
        "# scene     frame   true  found     us  gain level mains flash   true found  true found "
        "state  gamma scene");
}

// Mixes two moments in one row. Exposure time, gain, level and flash belong to the captured frame,
// while lux, mains, kelvin, focus, gamma and scene are what the library decided after seeing it.
// The name tables are indexed by status values through at(), which throws on a value beyond the
// table instead of reading past it.
void print_row(const char* name, const sim::scene& truth, const sim::frame& frame,
               const decisions& next) {
    constexpr std::array mains{"-", "50Hz", "60Hz", "-"};
    constexpr std::array flash{"-", "torch", "pre", "main", "eye"};
    constexpr std::array focus{"idle", "search", "search", "sharp", "failed"};
    const oq_zeq_exposure_parameters& exposure = frame.applied.ae->exposures[0].parameters;
    const char* scene = next.scene == oq_zeq_scene_low_light           ? "low-light"
                        : next.scene == oq_zeq_scene_close_up_portrait ? "portrait"
                                                                       : "-";
    std::printf("%-11s %5u %6.0f %6u %6d %5.2f %5.0f %5s %5s %6.0f %5u %5.0f %5u %-6s %5u %s\n",
                name, static_cast<unsigned>(frame.id), truth.lux, next.ae->lux_level,
                exposure.exposure_time_us, exposure.analog_gain * exposure.digital_gain,
                sim::mean_level(frame.exposures[0].rgbs), mains.at(next.ae->flicker_reduction_mode),
                flash.at(frame.applied.ae->flashes[0].status), truth.light.cct, next.awb->cct,
                truth.patches.back().material.distance_mm, next.af->focus_distance_mm,
                focus.at(next.af->status), next.gbce->gamma_lut_0[next.gbce->gamma_lut_size / 4],
                scene);
}

// Changes the world but not the camera or the library state, so a scene starts from the settings
// that the previous one ended with. With 90 frames and no option, only the row of frame 90
// appears.
void preview(service& host, const char* name, const sim::scene& world, int frames) {
    host.camera.world = world;
    for (int i = 1; i <= frames; ++i) {
        const sim::frame frame = host.camera.capture();
        const decisions next = process_frame(host, frame, oq_zeq_frame_use_preview);
        if (print_every_frame || i == frames) print_row(name, world, frame, next);
    }
}

// Asks for a still until a frame was lit by the main flash.
void take_flash_still(service& host) {
    // The test looks at the settings the frame was captured with, not at the newest decision, so
    // success shows up some frames after the library asks for the main flash. After 30 frames
    // without it, the check below ends the program with a failure.
    for (int i = 0; i < 30; ++i) {
        const sim::frame frame = host.camera.capture();
        const decisions next = process_frame(host, frame, oq_zeq_frame_use_still);
        const bool taken = frame.applied.ae->flashes[0].status == oq_zeq_flash_status_main;
        if (print_every_frame || taken) print_row("flash-still", host.camera.world, frame, next);
        if (taken) return;
    }
    check(oq_status_not_ready, "the flash");
}

// Every patch gets the same distance, so the focus target is the same wherever the library looks.
// A mains frequency of zero is the default, used here for daylight and darkness.
sim::scene scene_of(float lux, float kelvin, float distance_mm, float mains_hz = 0) {
    sim::scene world = sim::colorful_scene();
    world.lux = lux;
    world.light.cct = kelvin;
    world.mains_hz = mains_hz;
    for (sim::patch& tile : world.patches) tile.material.distance_mm = distance_mm;
    return world;
}

void print_checksum(const char* what, const oq_data_blob& blob) {
    // The unsigned 32-bit product wraps around, as the hash intends. An empty blob prints the
    // starting value, 811c9dc5.
    uint32_t hash = 2166136261;  // FNV-1a
    for (const uint8_t byte : zeq::bytes_at(blob.data, blob.size)) hash = (hash ^ byte) * 16777619;
    std::printf("# %s: %u bytes, checksum %08x\n", what, blob.size, hash);
}

}  // namespace

int main(int argc, char** argv) {
    print_every_frame = argc > 1 && std::string_view(argv[1]) == "--every-frame";
    print_heading();

    service host;
    open_camera(host);
    preview(host, "daylight", scene_of(12000, 6000, 900), 90);
    preview(host, "warm-room", scene_of(400, 3000, 900, 50), 90);
    // The tiles and the face share a distance of 200 mm, so that a close face is what fills the
    // scene.
    sim::scene portrait = scene_of(400, 3000, 200, 50);
    sim::add_face(portrait, {2600, 2000, 5600, 6000}, 200);
    preview(host, "near-face", portrait, 90);
    preview(host, "darkness", scene_of(15, 3000, 900), 90);
    take_flash_still(host);
    preview(host, "darkness", scene_of(15, 3000, 900), 10);
    close_camera(host);

    // The second session repeats the daylight scene, now starting from the data learnt in the
    // first, so its row can be set beside the first one.
    open_camera(host);
    preview(host, "restarted", scene_of(12000, 6000, 900), 90);
    close_camera(host);

    print_checksum("persistent data", sim::blob_of(host.learnt));
    // Both sessions wrote to the same maker note, so it is read after the second close and
    // released last.
    print_checksum("maker note", oq_mkn_prepare(host.maker_note, 0));
    oq_mkn_uninit(host.maker_note);
    return EXIT_SUCCESS;
}
