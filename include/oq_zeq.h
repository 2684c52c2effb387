/* liboq_zeq: camera image-quality control.
 *
 * Create one handle per camera. For each frame, hand over its statistics, then ask any of the
 * algorithms, in any order, for the settings of the frames to come. Hand the settings that were
 * applied back with the statistics of the frames that they produced.
 *
 * Results. A run call sets `*results` to a record that the handle owns, or to null. The record and
 * all that it points at last until the next call of the same kind, which overwrites them, or until
 * `oq_zeq_deinit`. Copy what must last longer; never write or free them.
 *
 * Statuses. Every call answers `oq_status_bad_argument` to a null handle, input or result pointer.
 * A run call answers `oq_status_missing_data` when its algorithm could not be started.
 *
 * Threads. Run calls of different kinds may overlap on one handle while its current frame is one
 * without pre-flash or main flash; the two focus calls count as one kind. No other calls on one
 * handle may overlap. Handles are independent of each other. Only `oq_zeq_init` allocates. */
#ifndef OQ_ZEQ_H
#define OQ_ZEQ_H

#include <oq_cmc_parser.h>
#include <oq_coordinate.h>
#include <oq_mkn.h>
#include <oq_types.h>
#include <oq_zeq_ae.h>
#include <oq_zeq_af.h>
#include <oq_zeq_awb.h>
#include <oq_zeq_dsd.h>
#include <oq_zeq_gbce.h>
#include <oq_zeq_pa.h>
#include <oq_zeq_statistics.h>

OQ_BEGIN_DECLARATIONS

typedef struct oq_zeq_handle oq_zeq_handle;

/* A new handle; null when a limit is 0 or memory is short. A part that cannot start is left out and
 * the others still run.
 *
 *   tuning_blob      the tuning container; without one, `cmc` and `nvm_blob` have no effect either
 *   nvm_blob         the module's calibration memory (see oq_nvm.h)
 *   zeqd_blob        what `oq_zeq_get_zeqd_data` gave in an earlier run
 *   max_grid_width,  the largest statistics grid, in cells, each 1 to 65535
 *   max_grid_height
 *   max_exposures    the most exposures that one frame's statistics will hold
 *   cmc              the characterisation of the module's type
 *   mkn              receives diagnostic records for as long as the handle lives
 *
 * Every pointer may be null, and all but `mkn` are read during this call only. Of damaged data the
 * sound records are used and the built-in values stand in for the rest. */
oq_zeq_handle* oq_zeq_init(const oq_data_blob* tuning_blob, const oq_data_blob* nvm_blob,
                           const oq_data_blob* zeqd_blob, uint32_t max_grid_width,
                           uint32_t max_grid_height, uint32_t max_exposures, const oq_cmc_data* cmc,
                           oq_mkn_handle mkn);

/* Frees the handle with all its results; null is accepted. */
void oq_zeq_deinit(oq_zeq_handle* handle);

/* Makes these statistics the current frame. Statistics that are refused still give `oq_status_ok`,
 * and leave the handle without a frame. */
oq_status oq_zeq_statistics_set(oq_zeq_handle* handle, const oq_zeq_frame_statistics* statistics);

/* Exposure, flicker reduction and flash. Without a frame it gives the exposure to start with, or
 * for a count above 1 a bracket: hand its frames back singly, each with a count of 1, and the best
 * wins. `oq_status_bad_argument` for an exposure count outside 1 to 10. */
oq_status oq_zeq_ae_run(oq_zeq_handle* handle, const oq_zeq_ae_input* input,
                        oq_zeq_ae_results** results);

/* The next step of the lens. `oq_status_missing_data` without a frame; `oq_status_bad_argument`
 * when the frame has no AF grid. */
oq_status oq_zeq_af_run(oq_zeq_handle* handle, const oq_zeq_af_input* input,
                        oq_zeq_af_results** results);

/* Lens positions for a series of stills; needs no frame. `oq_status_bad_argument` for more than 12
 * positions or an unknown mode. */
oq_status oq_zeq_af_bracket(oq_zeq_handle* handle, const oq_zeq_af_bracket_input* input,
                            oq_zeq_af_bracket_results** results);

/* The white point. Without a frame it gives the one to start with, or, once a run has had a frame,
 * `oq_status_bad_argument`. */
oq_status oq_zeq_awb_run(oq_zeq_handle* handle, const oq_zeq_awb_input* input,
                         oq_zeq_awb_results** results);

/* Gamma and tone tables. `input` may be null: the tuning's level, not video. Without a frame the
 * tables come from the earlier ones. */
oq_status oq_zeq_gbce_run(oq_zeq_handle* handle, const oq_zeq_gbce_input* input,
                          oq_zeq_gbce_results** results);

/* The scene, which changes once eight calls in a row agree on another. */
oq_status oq_zeq_dsd_run(oq_zeq_handle* handle, const oq_zeq_dsd_input* input, oq_zeq_scene* scene);

/* The pipeline's gains, colour matrix, black level and lens shading. It starts only with a
 * characterisation that has lens-shading tables. */
oq_status oq_zeq_pa_run(oq_zeq_handle* handle, const oq_zeq_pa_input* input,
                        oq_zeq_pa_results** results);

/* What the library has learnt, to be stored and given to the next `oq_zeq_init`. The bytes belong
 * to the handle and last until the next export. `oq_status_not_ready` when they cannot all be
 * given. */
oq_status oq_zeq_get_zeqd_data(oq_zeq_handle* handle, oq_data_blob* out);

OQ_END_DECLARATIONS

#endif
