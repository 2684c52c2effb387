// The run calls: each checks its arguments and hands the current frame to its algorithm.
#include "ae/ae.h"
#include "af/af.h"
#include "awb/awb.h"
#include "dsd/dsd.h"
#include "frame/handle.h"
#include "gbce/gbce.h"
#include "pa/pa.h"

using namespace zeq;

namespace {

// Also clears the caller's pointer, so that it never keeps the results of an earlier call.
template <class Results>
bool can_answer(const oq_zeq_handle* handle, Results** results) {
    if (results != nullptr) *results = nullptr;
    return handle != nullptr && results != nullptr;
}

}  // namespace

oq_status oq_zeq_ae_run(oq_zeq_handle* handle, const oq_zeq_ae_input* input,
                        oq_zeq_ae_results** results) {
    if (!can_answer(handle, results) || input == nullptr) return oq_status_bad_argument;
    if (handle->ae == nullptr) return oq_status_missing_data;
    *results = ae_get_results(*handle->ae);
    return ae_run(handle->frame, *handle->ae, *input);
}

oq_status oq_zeq_af_run(oq_zeq_handle* handle, const oq_zeq_af_input* input,
                        oq_zeq_af_results** results) {
    if (!can_answer(handle, results) || input == nullptr) return oq_status_bad_argument;
    if (handle->af == nullptr || handle->frame == nullptr) return oq_status_missing_data;
    *results = &af_results(*handle->af);
    return af_run(*handle->frame, *handle->af, *input);
}

oq_status oq_zeq_af_bracket(oq_zeq_handle* handle, const oq_zeq_af_bracket_input* input,
                            oq_zeq_af_bracket_results** results) {
    if (!can_answer(handle, results) || input == nullptr) return oq_status_bad_argument;
    if (handle->af == nullptr) return oq_status_missing_data;
    *results = &af_bracket_results(*handle->af);
    return calculate_focus_bracketing(*handle->af, input->position_count,
                                      input->af_results.next_lens_position, input->bracket_mode);
}

oq_status oq_zeq_awb_run(oq_zeq_handle* handle, const oq_zeq_awb_input* input,
                         oq_zeq_awb_results** results) {
    if (!can_answer(handle, results) || input == nullptr) return oq_status_bad_argument;
    if (handle->awb == nullptr) return oq_status_missing_data;
    *results = awb_results(*handle->awb);
    return awb_run(handle->frame, handle->awb, *input);
}

oq_status oq_zeq_gbce_run(oq_zeq_handle* handle, const oq_zeq_gbce_input* input,
                          oq_zeq_gbce_results** results) {
    if (!can_answer(handle, results)) return oq_status_bad_argument;
    if (handle->gbce == nullptr || tuning_of(handle->tuning) == nullptr)
        return oq_status_missing_data;

    // Without statistics the history still gives tables, and a refused table shows as size 0.
    gbce_run(handle->frame, input, *handle->gbce);
    gbce_apply(*handle->gbce, input, gbce_table::gamma);
    gbce_apply(*handle->gbce, input, gbce_table::tone_map);
    *results = gbce_results(*handle->gbce);
    return oq_status_ok;
}

oq_status oq_zeq_dsd_run(oq_zeq_handle* handle, const oq_zeq_dsd_input* input,
                         oq_zeq_scene* scene) {
    if (handle == nullptr || input == nullptr || scene == nullptr) return oq_status_bad_argument;
    *scene = oq_zeq_scene_none;
    if (handle->dsd == nullptr) return oq_status_missing_data;
    *scene = dsd_run(*handle->dsd, handle->frame, input->af_results, input->enabled_scenes);
    return oq_status_ok;
}

oq_status oq_zeq_pa_run(oq_zeq_handle* handle, const oq_zeq_pa_input* input,
                        oq_zeq_pa_results** results) {
    if (!can_answer(handle, results) || input == nullptr || handle->tuning == nullptr)
        return oq_status_bad_argument;
    if (handle->pa == nullptr) return oq_status_missing_data;
    parameteradaptor_run(handle->fsa, *handle->pa, *handle->tuning, handle->frame, *input);
    *results = &parameteradaptor_results(*handle->pa);
    return oq_status_ok;
}
