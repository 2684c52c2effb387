// Module data and learnt data that arrive cut short or with a byte gone wrong. The library must
// still start, run and export, and the address sanitizer sees that it reads no byte past the end
// and leaks nothing.
#include <gtest/gtest.h>
#include <oq_log.h>

#include <algorithm>
#include <cstring>
#include <numeric>

#include "sim/sim.h"
#include "tests/library/modules.h"
#include "tests/support/notes.h"

namespace zeq {
namespace {

// The three blobs that `oq_zeq_init` reads.
struct blobs {
    sim::bytes tuning;
    sim::bytes nvm;
    sim::bytes learnt;
};

// Short curves keep the tuning small enough for every byte to be damaged in turn.
sim::camera_module module() {
    sim::camera_module data = test::full_module();
    for (sim::gbce_table* table : {&data.tuning->gbce->normal, &*data.tuning->gbce->video}) {
        table->curves = {sim::plain_gbce_curve(8), sim::plain_gbce_curve(8)};
        table->curves[1].id = 1;
    }
    return data;
}

sim::frame first_frame() {
    sim::rig rig(sim::run_all, module());
    rig.step();
    return rig.shot;
}

struct damage_run {
    sim::module_image image = sim::encode(module());
    blobs sound{image.tuning, image.nvm, sim::library(module()).export_data()};
    sim::frame shot = first_frame();
    sim::requests wanted;
    size_t handles = 0;

    // Starts from `damaged` in place of one blob, the others as they are. Each blob has its own
    // allocation of exactly its size, so that a read past its end is caught.
    void start_from(sim::bytes blobs::*chosen, const sim::bytes& damaged) {
        blobs given = sound;
        given.*chosen = damaged;
        const oq_data_blob tuning = sim::blob_of(given.tuning);
        const oq_data_blob nvm = sim::blob_of(given.nvm);
        const oq_data_blob learnt = sim::blob_of(given.learnt);
        const test::notes notes;
        oq_zeq_handle* const handle =
            oq_zeq_init(&tuning, &nvm, &learnt, 40, 30, 1, image.cmc.get(), notes.handle);
        ASSERT_NE(handle, nullptr);
        sim::process(handle, shot, wanted);
        oq_data_blob exported{};
        EXPECT_EQ(oq_zeq_get_zeqd_data(handle, &exported), oq_status_ok);
        oq_zeq_deinit(handle);
        ++handles;
    }

    // Cuts the blob short at each of `positions`, and inverts the byte at each in turn.
    void damage(sim::bytes blobs::*chosen, const std::vector<size_t>& positions) {
        const sim::bytes& whole = sound.*chosen;
        for (const size_t at : positions) {
            SCOPED_TRACE(at);
            start_from(chosen, sim::bytes(whole.begin(), whole.begin() + ptrdiff_t(at)));
            sim::bytes damaged = whole;
            damaged[at] ^= 0xFF;
            start_from(chosen, damaged);
        }
    }
};

std::vector<size_t> every_position(const sim::bytes& blob) {
    std::vector<size_t> positions(blob.size());
    std::iota(positions.begin(), positions.end(), 0);
    return positions;
}

// The container's header, around each record's start and end, and a sample of the long payloads
// between, whose bytes the algorithms take as numbers.
std::vector<size_t> container_structure(const sim::bytes& blob) {
    constexpr size_t container_header = 24;
    constexpr size_t record_header = 8;
    constexpr size_t around = 48;
    constexpr size_t payload_stride = 97;
    std::vector<size_t> positions(container_header);
    std::iota(positions.begin(), positions.end(), 0);
    for (size_t at = container_header; at < blob.size(); at += payload_stride)
        positions.push_back(at);
    for (size_t record = container_header; record + record_header <= blob.size();) {
        u32 size = 0;
        std::memcpy(&size, &blob[record], sizeof(size));
        const size_t next = record + round_up(size_t{size}, 8);
        for (size_t at = record; at < std::min(record + around, blob.size()); ++at)
            positions.push_back(at);
        for (size_t at = std::max(next, around) - around; at < std::min(next, blob.size()); ++at)
            positions.push_back(at);
        if (size < record_header) break;
        record = next;
    }
    std::ranges::sort(positions);
    const auto repeated = std::ranges::unique(positions);
    positions.erase(repeated.begin(), repeated.end());
    return positions;
}

class DamagedData : public ::testing::Test {
protected:
    void SetUp() override {
        oq_log_set_sink([](void*, int, const char*) {}, nullptr);
    }
    void TearDown() override {
        oq_log_set_sink(nullptr, nullptr);
        RecordProperty("handles", int(run.handles));
    }

    damage_run run;
};

TEST_F(DamagedData, TuningBlobIsReadOnlyWithinItsBounds) {
    run.damage(&blobs::tuning, every_position(run.sound.tuning));
}

TEST_F(DamagedData, CalibrationMemoryIsReadOnlyWithinItsBounds) {
    run.damage(&blobs::nvm, every_position(run.sound.nvm));
}

TEST_F(DamagedData, PersistentBlobIsReadOnlyWithinItsBounds) {
    run.damage(&blobs::learnt, container_structure(run.sound.learnt));
}

}  // namespace
}  // namespace zeq
