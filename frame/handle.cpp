// Creation and destruction of a handle, and the export of what it has learnt.
#include "frame/handle.h"

#include <oq_log.h>
#include <oq_nvm.h>

#include <string_view>

#include "ae/ae.h"
#include "af/af.h"
#include "awb/awb.h"
#include "base/block.h"
#include "dsd/dsd.h"
#include "fsa/fsa.h"
#include "gbce/gbce.h"
#include "pa/pa.h"
#include "util/maker_note.h"

using namespace zeq;

namespace {

constexpr std::string_view library_version = "v2.0_006.010";

// The key marks records as this library's. It protects nothing and is no secret.
void build_mkn_key(std::span<char> key) {
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    constexpr size_t stride = 7;
    for (size_t i = 0; i + 1 < key.size(); ++i) key[i] = alphabet[i * stride % alphabet.size()];
}

// Null without a sound calibration memory.
oq_nvm_data* read_calibration_memory(const oq_data_blob* blob, oq_mkn_handle mkn) {
    if (blob == nullptr || blob->data == nullptr) return nullptr;
    add_note(mkn, note::calibration_memory, bytes_at(blob->data, blob->size));
    oq_nvm_data* nvm = nullptr;
    oq_nvm_parse(blob, &nvm);
    return nvm;
}

void add_identity_notes(const oq_zeq_handle& handle, const oq_cmc_data* cmc) {
    const char* const key = handle.mkn_key_text.data();
    add_note(handle.mkn, note::library_version, library_version, key);
    if (cmc == nullptr) return;
    if (cmc->general != nullptr)
        add_note(handle.mkn, note::module_id, cmc->general->module_id, key);
    if (cmc->module_text != nullptr)
        add_note(handle.mkn, note::module_text, std::string_view(cmc->module_text), key);
}

struct exported_parts {
    zeqd_af_part af;
    zeqd_ae_part ae;
};

// An algorithm that did not start must not cost the module what it had learnt before.
exported_parts parts_to_export(const oq_zeq_handle& handle, const zeqd_data& zeqd) {
    return {handle.af != nullptr ? af_get_zeqd_data(*handle.af) : zeqd.af,
            handle.ae != nullptr ? ae_get_zeqd_data(*handle.ae) : zeqd.ae};
}

}  // namespace

oq_zeq_handle* oq_zeq_init(const oq_data_blob* tuning_blob, const oq_data_blob* nvm_blob,
                           const oq_data_blob* zeqd_blob, uint32_t max_grid_width,
                           uint32_t max_grid_height, uint32_t max_exposures, const oq_cmc_data* cmc,
                           oq_mkn_handle mkn) {
    if (max_grid_width == 0 || max_grid_height == 0 || max_exposures == 0) return nullptr;
    auto* handle = block_create<oq_zeq_handle>();
    oq_log(oq_log_info, "OQ ZEQ VERSION %s", library_version.data());
    if (handle == nullptr) return nullptr;

    handle->mkn = mkn;
    build_mkn_key(handle->mkn_key_text);
    oq_nvm_data* const nvm = read_calibration_memory(nvm_blob, mkn);
    add_identity_notes(*handle, cmc);

    // The order matters: the algorithms share a percentile list of limited length.
    handle->zeqd = zeqd_data_init(zeqd_blob);
    handle->tuning = tuningconfiguration_init(tuning_blob, nvm, cmc, mkn);
    handle->fsa = fsa_init(handle->tuning, max_grid_width, max_grid_height, max_exposures, mkn);
    handle->awb =
        awb_init(handle->tuning, handle->fsa, nullptr, max_grid_width, max_grid_height, mkn);
    handle->ae = ae_init(handle->tuning, handle->zeqd, handle->fsa, mkn);
    handle->af = af_init(handle->tuning, handle->zeqd, mkn);
    handle->dsd = dsd_init(handle->fsa);
    handle->gbce = gbce_init(handle->tuning, handle->fsa, mkn);
    handle->pa = parameteradaptor_init(handle->tuning, max_grid_width, max_grid_height, mkn);
    if (handle->zeqd != nullptr) {
        const exported_parts parts = parts_to_export(*handle, *handle->zeqd);
        zeqd_data_reserve(*handle->zeqd, parts.af, parts.ae);
    }

    oq_nvm_deinit(nvm);
    return handle;
}

void oq_zeq_deinit(oq_zeq_handle* handle) {
    if (handle == nullptr) return;
    ae_deinit(handle->ae);
    awb_deinit(handle->awb);
    af_deinit(handle->af);
    gbce_deinit(handle->gbce);
    parameteradaptor_deinit(handle->pa);
    dsd_deinit(handle->dsd);
    tuningconfiguration_deinit(handle->tuning);
    fsa_deinit(handle->fsa);
    zeqd_data_deinit(handle->zeqd);
    block_destroy(handle);
}

oq_status oq_zeq_get_zeqd_data(oq_zeq_handle* handle, oq_data_blob* out) {
    if (handle == nullptr || out == nullptr) return oq_status_bad_argument;
    oq_log(oq_log_info, "Enter oq_zeq_get_zeqd_data()");
    const zeqd_data* const zeqd = handle->zeqd;
    if (zeqd == nullptr || zeqd->out_container == nullptr) {
        oq_log(oq_log_error, "Out-zeqd handler is not initialized!");
        return oq_status_not_ready;
    }

    const exported_parts parts = parts_to_export(*handle, *zeqd);
    const oq_status status = zeqd_data_export(*zeqd, parts.af, parts.ae, *out);
    if (status == oq_status_ok)
        oq_log(oq_log_info, "Out-zeqd data size: %d", saturate_to<i32>(out->size));
    return status;
}
