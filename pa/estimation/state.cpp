/*
 * Builds and releases the state that the estimation stages share. The state and its arrays are
 * carved from one block, while the filters are created separately and merely pointed to from it.
 * Once the table count is known, the light-source slots and the block layout are filled in; the
 * layout then stays fixed for the life of the state.
 */
#include "pa/estimation/state.h"

#include <algorithm>

#include "pa/estimation/lse.h"

namespace zeq {
namespace {

constexpr u32 filter_depth = 16;

// Blocks are listed row by row, and `confidence` is a divisor: a block with 256 has 1/256 of the
// vote of one with 1.
struct block_layout {
    u8 rows;
    u8 columns;
    std::array<u16, lse_block_count> confidence;
};

// The further a block lies from the centre, the less its vote counts.
constexpr block_layout confidence_table_landscape{4, 6, {256, 4, 2, 2, 4, 256,  //
                                                         16,  2, 1, 1, 2, 16,   //
                                                         16,  2, 1, 1, 2, 16,   //
                                                         256, 4, 2, 2, 4, 256}};
// The landscape layout with rows and columns exchanged.
constexpr block_layout confidence_table_portrait{6, 4, {256, 16, 16, 256,  //
                                                        4,   2,  2,  4,    //
                                                        2,   1,  1,  2,    //
                                                        2,   1,  1,  2,    //
                                                        4,   2,  2,  4,    //
                                                        256, 16, 16, 256}};

lse_state* create_state(const oq_zeq_lsc_grid_info& grid, u64 max_points) {
    const u16 tables = grid.table_count;
    return block_create<lse_state>([&](lse_state& lse, block_carver& block) {
        // Planes have room for the largest statistics grid, so a change of grid size needs no new
        // allocation.
        const auto take_plane = [&] { return block.take<float>(max_points); };
        const auto take_gains = [&](lse_gains& gains) {
            const auto take = [&] { return block.take<u16>(max_points); };
            gains = {take(), take(), take(), take()};
        };
        lse.candidate_gains = block.take_each<lse_gains>(tables, take_gains);
        take_gains(lse.applied_gains);
        lse.raw_values = {take_plane(), take_plane(), take_plane(), take_plane()};
        lse.hue_spread = block.take<float>(tables);
        for (lse_block& each : lse.blocks) each.values = block.take<float>(tables);
        lse.candidate_weights = block.take<u16>(tables);
        lse.frame_weights = block.take<u16>(tables);
        lse.block_weights = block.take<u16>(tables);
        lse.block_weight_filters = block.take<filter_state*>(tables);
        lse.balanced_values = {take_plane(), take_plane(), take_plane()};
        // Unlike the planes above, this has the size of a characterised table.
        lse.scratch = block.take<u16>(grid.width, grid.height);
    });
}

bool create_filters(lse_state& lse) {
    const auto create = [](filter_state*& filter) {
        filter = filter_create(filter_type_timed_trimmed_mean, filter_depth, {}, 1);
        return filter != nullptr;
    };
    // Stops at the first filter that can't be created; `lse_init` then gives the state up.
    return create(lse.confidence_filter) && std::ranges::all_of(lse.block_weight_filters, create);
}

// Needs `table_count` to be set. When tables 0 and 3 share a type, its slot ends up with 3; a type
// that no table has leaves its slot empty.
void find_related_tables(lse_state& lse, const oq_zeq_lsc_tables& lsc_sections) {
    for (u16 table = 0; table < lse.table_count; ++table) {
        for (size_t slot = 0; slot < related_light_sources.size(); ++slot) {
            if (related_light_sources[slot].type == lsc_head(lsc_sections, table).light_source_type)
                lse.light_source_slots[slot] = table;
        }
    }
}

void lay_out_blocks(lse_state& lse, const block_layout& layout) {
    lse.block_rows = layout.rows;
    lse.block_columns = layout.columns;
    for (size_t i = 0; i < lse.blocks.size(); ++i) {
        // In the landscape layout block 8 gets column 2 and row 1, with confidence 1.
        lse.blocks[i].column = wrap_to<u16>(i % layout.columns);
        lse.blocks[i].row = wrap_to<u16>(i / layout.columns);
        lse.blocks[i].confidence = layout.confidence[i];
    }
}

}  // namespace

lse_state* lse_init(const oq_zeq_lsc_tables& lsc_sections, u32 max_grid_width,
                    u32 max_grid_height) {
    const oq_zeq_lsc_grid_info& grid = *lsc_sections.grid_info;
    // Widening before the multiplication keeps the product from overflowing 32 bits.
    lse_state* const lse = create_state(grid, u64{max_grid_width} * max_grid_height);
    if (lse == nullptr || !create_filters(*lse)) {
        lse_deinit(lse);
        return nullptr;
    }
    lse->table_count = grid.table_count;
    find_related_tables(*lse, lsc_sections);
    // The shape of the characterised tables decides, not that of the statistics; a square grid
    // counts as landscape.
    lay_out_blocks(
        *lse, grid.width < grid.height ? confidence_table_portrait : confidence_table_landscape);
    return lse;
}

void lse_deinit(lse_state* lse) {
    if (lse == nullptr) return;
    // The filter pointers live inside the block, so the filters must go before it does.
    for (filter_state* const filter : lse->block_weight_filters) filter_destroy(filter);
    filter_destroy(lse->confidence_filter);
    block_destroy(lse);
}

}  // namespace zeq
