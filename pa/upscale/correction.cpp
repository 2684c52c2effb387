/*
 * Multiplies the reference module's gains by the individual module's ratios and writes the
 * products over the characterisation's tables. `calibrate_lsc_tables` checks that the correction
 * is asked for and fits, has the ratios computed on the characterisation's grid by one of two
 * methods, applies them and releases them. No table is written until the ratios exist, so an exit
 * with `none` leaves the tables alone.
 */
#include "pa/upscale/correction.h"

#include "pa/upscale/bicubic.h"
#include "pa/upscale/polynomial.h"

namespace zeq {
namespace {

bool fits_into(const oq_cmc_lsc_reference& reference, const oq_zeq_lsc_grid_info& grid) {
    // Equal sizes let one index serve the reference gains, the ratios and the runtime gains.
    // Runtime tables beyond the reference's count are not touched.
    return reference.table_count <= grid.table_count && reference.width == grid.width &&
           reference.height == grid.height;
}

// Ends at the first reference table that cannot be corrected.
void ratio_based_sample_to_sample_correction(const oq_zeq_lsc_tables& runtime_tables,
                                             const oq_cmc_lsc_reference& reference_tables,
                                             const computed_upscale_lsc_tables& ratios) {
    for (size_t table = 0; table < reference_tables.table_count; ++table) {
        const oq_cmc_lsc_reference_table& reference = reference_tables.tables[table];
        const size_t source = reference.calibration_source;
        // Sources count from 1, so 2 selects `ratios.tables[1]` and 0 selects none. A return here
        // leaves this table and the later ones as they were.
        if (source == 0 || source > ratios.tables.size() || reference.gains == nullptr) return;

        lsc_head(runtime_tables, table) = reference.head;
        const std::span<const float> module_ratios = ratios.tables[source - 1];
        const std::span<u16> gains = lsc_gains(runtime_tables, table);
        // The fraction is dropped: 1001 * 1.5 = 1501.5 is stored as 1501.
        for (size_t i = 0; i < gains.size(); ++i)
            gains[i] = trunc_to<u16>(to_float(reference.gains[i]) * module_ratios[i]);
    }
}

}  // namespace

lsc_upscale_method calibrate_lsc_tables(oq_cmc_data& cmc, const oq_nvm_data& calibration,
                                        bool tuned_bicubic) {
    const oq_zeq_lsc_grid_info* const grid = cmc.lsc_sections.grid_info;
    const bool wanted = grid != nullptr && grid->mode == oq_zeq_lsc_mode_calibrated;
    if (!wanted || cmc.lsc_reference == nullptr || !fits_into(*cmc.lsc_reference, *grid))
        return lsc_upscale_method::none;

    const bool bicubic = tuned_bicubic || (cmc.lsc_method != nullptr &&
                                           cmc.lsc_method->method == oq_cmc_upscale_bicubic);
    // Null sections may pass through here; `can_upscale` turns them into a null result.
    const upscale_request request{grid->width, grid->height, &calibration, cmc.general,
                                  cmc.nvm_color_order};
    computed_upscale_lsc_tables* const ratios =
        bicubic ? compute_upscaled_lsc_tables_bicubic(request)
                : compute_upscaled_lsc_tables_polynom4th(request);
    if (ratios == nullptr) return lsc_upscale_method::none;

    ratio_based_sample_to_sample_correction(cmc.lsc_sections, *cmc.lsc_reference, *ratios);
    deinit_computed_upscale_lsc_tables(ratios);
    return bicubic ? lsc_upscale_method::bicubic : lsc_upscale_method::polynomial;
}

}  // namespace zeq
