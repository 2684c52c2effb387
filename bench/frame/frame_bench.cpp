// The cost of a frame: the intake and all six run calls, with a maker note, on statistics recorded
// from a closed loop. The unit is the floor, the least that any use of the statistics must cost.
#include <malloc.h>

#include <chrono>
#include <cstdio>

#include "bench/rounds.h"
#include "sim/sim.h"
#include "tests/support/allocations.h"

namespace {

using namespace zeq;

constexpr int episodes = 6;
constexpr int episode_frames = 60;
constexpr int frame_count = episodes * episode_frames;

constexpr std::array algorithms{sim::run_ae, sim::run_af,   sim::run_awb,
                                sim::run_pa, sim::run_gbce, sim::run_dsd};
constexpr std::array call_names{"intake", "ae", "af", "awb", "pa", "gbce", "dsd"};
using call_costs = std::array<double, call_names.size()>;

constexpr oq_zeq_ae_feature_switches busy_features{oq_zeq_tristate_on, oq_zeq_tristate_on,
                                                   oq_zeq_tristate_on, oq_zeq_tristate_default,
                                                   oq_zeq_tristate_default};

struct workload {
    const char* name;
    u16 width;
    u16 height;
    bool busy = false;  // three faces, backlight, motion limit, automatic flicker, three exposures

    std::vector<sim::frame> frames{};
    call_costs fastest_us{};  // per frame
    size_t allocations = 0;

    [[nodiscard]] sim::library_setup setup() const { return {width, height, busy ? 3u : 1u}; }
};

sim::requests requests_for(const workload& work) {
    sim::requests wanted;
    if (work.busy) {
        wanted.ae.exposure_count = 3;
        wanted.ae.feature_switches = &busy_features;
        wanted.ae.flicker_reduction_mode = oq_zeq_flicker_mode_auto;
    }
    return wanted;
}

sim::scene scene_for(const workload& work, u32 episode) {
    constexpr std::array<float, episodes> lux{12000, 400, 2000, 60, 25000, 800};
    constexpr std::array<float, episodes> kelvin{6000, 2900, 4200, 3200, 7000, 5000};
    constexpr std::array<float, episodes> distance_mm{3000, 600, 180, 900, 5000, 300};

    sim::scene world = work.busy ? sim::backlit_scene() : sim::colorful_scene(episode + 1);
    if (work.busy) {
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
    rig.cam.parts.sensor.grid_width = work.width;
    rig.cam.parts.sensor.grid_height = work.height;
    rig.cam.delay_frames = 2;
    for (u32 frame = 0; frame < frame_count; ++frame) {
        if (frame % episode_frames == 0) rig.cam.world = scene_for(work, frame / episode_frames);
        rig.step();
        work.frames.push_back(rig.shot);
    }
}

// One iteration is the whole recording, on a new handle.
void time_frames(benchmark::State& state, workload* work) {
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
        sim::requests wanted = requests_for(work);
        for (size_t call = 0; call < call_names.size(); ++call) {
            const clock::time_point start = clock::now();
            if (call == 0) {
                lib.set_statistics(shot);
            } else {
                wanted.algorithms = algorithms[call - 1];
                const sim::results results = sim::run_algorithms(lib.handle(), shot, wanted);
                if (results.af != nullptr) wanted.dsd.af_results = results.af;
                if (results.awb != nullptr) wanted.pa.awb_results = results.awb;
            }
            total_us[call] +=
                std::chrono::duration<double, std::micro>(clock::now() - start).count();
        }
    }
    for (size_t call = 0; call < call_names.size(); ++call) {
        double& fastest = work.fastest_us[call];
        if (fastest == 0 || total_us[call] / frame_count < fastest)
            fastest = total_us[call] / frame_count;
    }
}

void time_floor(benchmark::State& state, const workload* work) {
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
            benchmark::DoNotOptimize(histograms);
        }
    }
}

double handle_kib(const workload& work) {
    const auto bytes_in_use = [] { return mallinfo2().uordblks + mallinfo2().hblkhd; };
    const sim::module_image image = sim::encode(sim::standard_module());
    const oq_data_blob tuning = sim::blob_of(image.tuning);
    const oq_data_blob nvm = sim::blob_of(image.nvm);
    const size_t before = bytes_in_use();
    oq_zeq_handle* const handle =
        oq_zeq_init(&tuning, &nvm, nullptr, work.width, work.height, 1, image.cmc.get(), nullptr);
    const size_t held = bytes_in_use() - before;
    oq_zeq_deinit(handle);
    return static_cast<double>(held) / 1024;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::array workloads{workload{"preview", 80, 60}, workload{"busy", 80, 60, true},
                         workload{"small", 40, 30}, workload{"large", 160, 120}};
    for (workload& work : workloads) {
        record(work);
        benchmark::RegisterBenchmark(work.name, time_frames, &work)->Iterations(1);
    }
    benchmark::RegisterBenchmark("floor", time_floor, &workloads[0])->Iterations(5);

    constexpr int rounds = 9;
    std::map<std::string, double> us = fastest_of_rounds(rounds);
    for (auto& [name, time] : us) time /= 1000 * frame_count;

    std::printf("microseconds per frame; the floor takes %.2f\n%-17s", us["floor"], "");
    for (const char* name : call_names) std::printf("%8s", name);
    std::printf("%8s\n", "frame");
    size_t allocations = 0;
    for (workload& work : workloads) {
        for (int round = 0; round < rounds; ++round) time_calls(work);
        std::printf("%-8s%3d x %3d", work.name, work.width, work.height);
        for (const double cost : work.fastest_us) std::printf("%8.1f", cost);
        std::printf("%8.1f\n", us[work.name]);
        allocations += work.allocations;
    }

    std::printf("\nframe_ratio %.1f\n", us["preview"] / us["floor"]);
    std::printf("busy_frame_ratio %.1f\n", us["busy"] / us["floor"]);
    std::printf("growth_16x %.1f\n", us["large"] / us["small"]);
    std::printf("handle_kib %.0f\n", handle_kib(workloads[0]));
    std::printf("frame_allocations %g\n",
                static_cast<double>(allocations) / (rounds * frame_count * workloads.size()));
}
