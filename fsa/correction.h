// Cells as the pipeline renders them: white-balance gains, clipping, then the colour matrix.
#pragma once

#include <algorithm>
#include <array>
#include <span>

#include "fsa/frame.h"

namespace zeq {

// Each 0 to 255.
struct rgb_levels {
    u32 r;
    u32 g;
    u32 b;

    // Just under the average of the three: white gives 254.
    [[nodiscard]] u32 y() const {
        constexpr u32 third_q16 = 21760;
        return ((r + g + b) * third_q16) >> 16;
    }
    [[nodiscard]] u32 luma() const { return (r + 2 * g + b) >> 2; }
};

// What enters the matrix. The analyses differ in this, and their results with it.
enum class gained_levels : bool { fractional, whole };

inline rgb_levels raw_levels(const oq_zeq_rgbs_cell& cell) {
    return {cell.avg_r, rgbs_green(cell), cell.avg_b};
}

// The levels of a run of cells, channel by channel, which is the form that vectorises.
struct level_batch {
    static constexpr size_t capacity = 128;
    std::array<u32, capacity> r;
    std::array<u32, capacity> g;
    std::array<u32, capacity> b;

    rgb_levels operator[](size_t index) const { return {r[index], g[index], b[index]}; }
    void set(size_t index, rgb_levels levels) {
        r[index] = levels.r;
        g[index] = levels.g;
        b[index] = levels.b;
    }
};

// The cells as the bytes that they are, for the kernels that take them apart.
inline const u8* cell_bytes(std::span<const oq_zeq_rgbs_cell> cells) {
    return reinterpret_cast<const u8*>(cells.data());
}

// Fills the first levels with the raw levels of at most `level_batch::capacity` cells.
void load_batch(level_batch& batch, std::span<const oq_zeq_rgbs_cell> cells,
                const fsa_frame& frame);

// Puts the first `count` levels of `raw`, corrected, into `corrected`, which may be `raw`.
void correct_batch(const level_batch& raw, level_batch& corrected, size_t count,
                   const fsa_frame& frame, gained_levels kind);

// Corrects the first `count` levels in place.
void correct_batch(level_batch& batch, size_t count, const fsa_frame& frame, gained_levels kind);

// Calls `visit_raw(levels)` and then `visit(index, corrected levels)` for each cell in turn. A
// cell's two visits come together so that the processor can overlap them: a pass of each over the
// whole batch would wait on its own stores.
template <class VisitRaw, class Visit>
void for_each_corrected(std::span<const oq_zeq_rgbs_cell> cells, const fsa_frame& frame,
                        gained_levels kind, VisitRaw visit_raw, Visit visit) {
    level_batch raw;
    level_batch corrected;
    for (size_t start = 0; start < cells.size(); start += level_batch::capacity) {
        const size_t count = std::min(cells.size() - start, level_batch::capacity);
        load_batch(raw, cells.subspan(start, count), frame);
        correct_batch(raw, corrected, count, frame, kind);
        for (size_t i = 0; i < count; ++i) {
            visit_raw(raw[i]);
            visit(start + i, corrected[i]);
        }
    }
}

template <class Visit>
void for_each_corrected(std::span<const oq_zeq_rgbs_cell> cells, const fsa_frame& frame,
                        gained_levels kind, Visit visit) {
    const auto ignore_raw = [](rgb_levels) {};
    for_each_corrected(cells, frame, kind, ignore_raw, visit);
}

}  // namespace zeq
