// The cost of a frame: the intake and all six run calls, with a maker note, on statistics recorded
// from a closed loop. The unit is the floor, the least that any use of the statistics must cost.
#include <malloc.h>

#include <chrono>
#include <cstdio>

#include "bench/rounds.h"
#include "frame/handle.h"
#include "pa/state.h"
#include "sim/sim.h"
#include "tests/support/allocations.h"

namespace {

using namespace zeq;

// A recording has 6 × 60 = 360 frames. The tables in `scene_for` hold one entry per episode, so a
// change here has to change them too.
constexpr int episodes = 6;
constexpr int episode_frames = 60;
constexpr int frame_count = episodes * episode_frames;

// In the order of `call_names` after "intake", so that call 1 runs entry 0. Focus and white
// balance must come before `run_pa` and `run_dsd`, which take over their results in `time_calls`.
constexpr std::array algorithms{sim::run_ae, sim::run_af,   sim::run_awb,
                                sim::run_pa, sim::run_gbce, sim::run_dsd};
constexpr std::array call_names{"intake", "ae", "af", "awb", "pa", "gbce", "dsd"};
using call_costs = std::array<double, call_names.size()>;

// Requests keep a pointer to this object, so it must outlive them; at namespace scope it does.
constexpr oq_zeq_ae_feature_switches busy_features{oq_zeq_tristate_on, oq_zeq_tristate_on,
                                                   oq_zeq_tristate_on, oq_zeq_tristate_default,
                                                   oq_zeq_tristate_default};

// `record` fills the frames once; the timing functions then replay them as fixed input, so nothing
// a replay computes changes what it is fed next.
struct workload {
    const char* name;
    u16 width;
    u16 height;
    bool busy = false;  // three faces, backlight, motion limit, automatic flicker, three exposures

    std::vector<sim::frame> frames{};
    // 0 stands for a call that has not been timed yet.
    call_costs fastest_us{};  // per frame
    // Summed over the runs of `time_frames`; what `time_calls` allocates is not counted.
    size_t allocations = 0;

    [[nodiscard]] sim::library_setup setup() const { return {width, height, busy ? 3u : 1u}; }
};

// Recording and replays both take their requests from here, so the library is asked for the same
// work in both.
sim::requests requests_for(const workload& work) {
    sim::requests wanted;
    if (work.busy) {
        wanted.ae.exposure_count = 3;
        wanted.ae.feature_switches = &busy_features;
        wanted.ae.flicker_reduction_mode = oq_zeq_flicker_mode_auto;
    }
    return wanted;
}

// Light level, colour temperature and distance jump from one episode to the next. `at` throws for
// an episode past the tables instead of reading beyond them.
sim::scene scene_for(const workload& work, u32 episode) {
    constexpr std::array<float, episodes> lux{12000, 400, 2000, 60, 25000, 800};
    constexpr std::array<float, episodes> kelvin{6000, 2900, 4200, 3200, 7000, 5000};
    constexpr std::array<float, episodes> distance_mm{3000, 600, 180, 900, 5000, 300};

    sim::scene world = work.busy ? sim::backlit_scene() : sim::colorful_scene(episode + 1);
    if (work.busy) {
        // Each face is 1600 wide with a gap of 1000 to the next: 700 to 2300, 3300 to 4900 and
        // 5900 to 7500, so they do not overlap.
        for (const i32 left : {700, 3300, 5900})
            sim::add_face(world, {left, 2200, left + 1600, 4200});
        world.mains_hz = 50;
    }
    world.lux = lux.at(episode);
    world.light.cct = kelvin.at(episode);
    for (sim::patch& patch : world.patches) patch.material.distance_mm = distance_mm.at(episode);
    return world;
}

void record(workload& work) {
    sim::rig rig(sim::run_all, sim::standard_module(), work.setup());
    rig.wanted = requests_for(work);
    // The simulated sensor must deliver the grid size that the library was set up for.
    rig.cam.parts.sensor.grid_width = work.width;
    rig.cam.parts.sensor.grid_height = work.height;
    rig.cam.delay_frames = 2;
    for (u32 frame = 0; frame < frame_count; ++frame) {
        // Frames 0, 60, 120 and so on up to 300 start episodes 0 to 5. Frame 0 is among them, so
        // the scene is set before the first step.
        if (frame % episode_frames == 0) rig.cam.world = scene_for(work, frame / episode_frames);
        rig.step();
        work.frames.push_back(rig.shot);
    }
}

// One iteration is the whole recording, on a new handle.
void time_frames(benchmark::State& state, workload* work) {
    // Made ahead of the timed loop, so the cost of creating a handle stays out of the result.
    sim::library lib(sim::standard_module(), work->setup());
    const sim::requests wanted = requests_for(*work);
    for ([[maybe_unused]] auto iteration : state) {
        work->allocations += test::allocations_in([&] {
            for (const sim::frame& shot : work->frames) lib.process(shot, wanted);
        });
    }
}

// A shared analysis is charged to the call that asks for it first.
void time_calls(workload& work) {
    using clock = std::chrono::steady_clock;
    sim::library lib(sim::standard_module(), work.setup());
    call_costs total_us{};
    for (const sim::frame& shot : work.frames) {
        // Built anew for each frame, so that no result pointer of the previous frame reaches a
        // later call.
        sim::requests wanted = requests_for(work);
        for (size_t call = 0; call < call_names.size(); ++call) {
            // Call 0 hands over the statistics that the six others work on, so it has to run
            // first. The timed stretch also includes the small cost of setting up the request and
            // passing results on.
            const clock::time_point start = clock::now();
            if (call == 0) {
                lib.set_statistics(shot);
            } else {
                wanted.algorithms = algorithms[call - 1];
                const sim::results results = sim::run_algorithms(lib.handle(), shot, wanted);
                // The null tests keep a later call, which may bring no such result, from erasing
                // the pointer that an earlier one set. The pointers are used after `results` is
                // gone, so what they point at must outlive it.
                if (results.af != nullptr) wanted.dsd.af_results = results.af;
                if (results.awb != nullptr) wanted.pa.awb_results = results.awb;
            }
            total_us[call] +=
                std::chrono::duration<double, std::micro>(clock::now() - start).count();
        }
    }
    // Keeps the lowest mean over the rounds: means of 12.0 and then 11.5 leave 11.5, and a later
    // 11.8 changes nothing.
    for (size_t call = 0; call < call_names.size(); ++call) {
        double& fastest = work.fastest_us[call];
        if (fastest == 0 || total_us[call] / frame_count < fastest)
            fastest = total_us[call] / frame_count;
    }
}

void time_floor(benchmark::State& state, const workload* work) {
    // One histogram for each of the four colour averages. An average is used as an index without a
    // test, so it must be below 256.
    std::array<std::array<u32, 256>, 4> histograms{};
    for ([[maybe_unused]] auto iteration : state) {
        for (const sim::frame& shot : work->frames) {
            histograms = {};
            for (const oq_zeq_rgbs_cell& cell : shot.exposures[0].rgbs.cells) {
                ++histograms[0][cell.avg_gr];
                ++histograms[1][cell.avg_r];
                ++histograms[2][cell.avg_b];
                ++histograms[3][cell.avg_gb];
            }
            // Nothing else reads the counts; without this the compiler could drop the counting
            // loop.
            benchmark::DoNotOptimize(histograms);
        }
    }
}

// What the heap holds for the program, its own bookkeeping included.
size_t heap_bytes() {
    // glibc reports large blocks that it maps directly in `hblkhd`, apart from those in
    // `uordblks`, so both are needed.
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// A handle's memory by part: each part's own block, then what the blocks do not hold (filters,
// the configuration's tables, the handle itself).
struct handle_memory {
    // The order must match the list that `measure_handle` assigns to `part_kib`. That list has ten
    // entries; the eleventh, "rest", is computed from the total.
    static constexpr std::array part_names{"statistics", "exposure",           "focus", "white",
                                           "pipeline",   "shading estimation", "tone",  "scene",
                                           "persistent", "configuration",      "rest"};

    std::array<double, part_names.size()> part_kib{};
    double total_kib = 0;
};

handle_memory measure_handle(const sim::camera_module& module, const workload& work) {
    const sim::module_image image = sim::encode(module);
    const oq_data_blob tuning = sim::blob_of(image.tuning);
    const oq_data_blob nvm = sim::blob_of(image.nvm);
    // Read after the module is encoded, so that the encoded image does not count as memory of the
    // handle.
    const size_t before = heap_bytes();
    oq_zeq_handle* const handle =
        oq_zeq_init(&tuning, &nvm, nullptr, work.width, work.height, 1, image.cmc.get(), nullptr);
    handle_memory memory;
    memory.total_kib = static_cast<double>(heap_bytes() - before) / 1024;

    const auto kib = [](const void* block) {
        // Needs the very address that the allocator returned. A state from `block_create` lies at
        // the start of its block, so its pointer will do. Null gives 0, and the size may be
        // somewhat more than was asked for.
        return static_cast<double>(malloc_usable_size(const_cast<void*>(block))) / 1024;
    };
    const oq_zeq_handle& parts = *handle;
    memory.part_kib = {kib(parts.fsa),
                       kib(parts.ae),
                       kib(parts.af),
                       kib(parts.awb),
                       kib(parts.pa),
                       parts.pa != nullptr ? kib(parts.pa->lse) : 0,
                       kib(parts.gbce),
                       kib(parts.dsd),
                       parts.zeqd != nullptr ? kib(parts.zeqd) + kib(parts.zeqd->out_container) : 0,
                       kib(parts.tuning)};
    // A reference to the last entry, which starts as the total and loses the ten others. The span
    // leaves that entry out, so it is not subtracted from itself.
    double& rest = memory.part_kib.back();
    rest = memory.total_kib;
    for (const double part : std::span(memory.part_kib).first(memory.part_kib.size() - 1))
        rest -= part;
    oq_zeq_deinit(handle);
    return memory;
}

// The emitter record stays present but empty, while the chromaticity record is removed altogether.
sim::camera_module without_flash(sim::camera_module module) {
    module.cmc->flash_emitters.emplace();  // a count of 0
    module.cmc->flash_chromaticity.reset();
    return module;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The registered benchmarks hold pointers to these elements, so the array must stay in place
    // until they have run. Entry 0 also serves as the floor's input and as the size for the handle
    // measurement.
    std::array workloads{workload{"preview", 80, 60}, workload{"busy", 80, 60, true},
                         workload{"small", 40, 30}, workload{"large", 160, 120}};
    for (workload& work : workloads) {
        record(work);
        // A second iteration would start from the state that frame 359 left in the handle, so each
        // run is held to one.
        benchmark::RegisterBenchmark(work.name, time_frames, &work)->Iterations(1);
    }
    benchmark::RegisterBenchmark("floor", time_floor, &workloads[0])->Iterations(5);

    constexpr int rounds = 9;
    std::map<std::string, double> us = fastest_of_rounds(rounds);
    // From nanoseconds per recording to microseconds per frame: 36,000,000 / (1000 × 360) = 100.
    for (auto& [name, time] : us) time /= 1000 * frame_count;

    std::printf("microseconds per frame; the floor takes %.2f\n%-17s", us["floor"], "");
    for (const char* name : call_names) std::printf("%8s", name);
    std::printf("%8s\n", "frame");
    size_t allocations = 0;
    for (workload& work : workloads) {
        // The columns for the calls come from these passes and the "frame" column from
        // `time_frames`, so the columns need not add up to it.
        for (int round = 0; round < rounds; ++round) time_calls(work);
        std::printf("%-8s%3d x %3d", work.name, work.width, work.height);
        for (const double cost : work.fastest_us) std::printf("%8.1f", cost);
        std::printf("%8.1f\n", us[work.name]);
        allocations += work.allocations;
    }

    const workload& preview = workloads[0];
    const std::array handles{measure_handle(sim::standard_module(), preview),
                             measure_handle(without_flash(sim::standard_module()), preview)};
    std::printf("\nKiB of a handle for %d x %d x 1%13s%14s\n", preview.width, preview.height,
                "with flash", "without");
    for (size_t part = 0; part < handle_memory::part_names.size(); ++part) {
        std::printf("%-36s%14.1f%14.1f\n", handle_memory::part_names[part],
                    handles[0].part_kib[part], handles[1].part_kib[part]);
    }

    // The floor counts the cells of the preview grid; the large grid has four times as many.
    constexpr double large_cells_per_floor = 4;
    std::printf("\nframe_ratio %.1f\n", us["preview"] / us["floor"]);
    std::printf("busy_frame_ratio %.1f\n", us["busy"] / us["floor"]);
    std::printf("large_frame_ratio %.1f\n", us["large"] / (us["floor"] * large_cells_per_floor));
    // 160 × 120 cells are 16 times 40 × 30, so 16 would mean a cost in proportion to the cells,
    // and less a share that does not grow with them.
    std::printf("growth_16x %.1f\n", us["large"] / us["small"]);
    std::printf("handle_kib %.0f\n", handles[0].total_kib);
    std::printf("handle_kib_no_flash %.0f\n", handles[1].total_kib);
    // Spread over 9 rounds × 360 frames × 4 workloads = 12,960 frames, one replay per workload and
    // round.
    std::printf("frame_allocations %g\n",
                static_cast<double>(allocations) / (rounds * frame_count * workloads.size()));
}
