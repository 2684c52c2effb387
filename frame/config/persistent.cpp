#include "frame/config/persistent.h"

#include <array>

#include "base/block.h"
#include "base/container.h"

namespace zeq {
namespace {

struct stored_record {
    u16 id;
    oq_mkn_format format;
    u32 element_size = 1;  // bytes
};

constexpr stored_record run_counter_record{1, oq_mkn_format_u32, sizeof(u32)};
constexpr stored_record af_block_1_record{2, oq_mkn_format_bytes};
constexpr stored_record af_block_2_record{3, oq_mkn_format_bytes};
constexpr stored_record af_tags_record{4, oq_mkn_format_bytes};
constexpr stored_record ae_data_record{5, oq_mkn_format_bytes};
constexpr stored_record ae_tags_record{6, oq_mkn_format_bytes};

// Hands the records of an export to `visit(record, payload)` in their order, up to the first that
// it refuses. True when it took them all.
template <class Visit>
bool for_each_exported(const zeqd_data& zeqd, const zeqd_af_part& af, const zeqd_ae_part& ae,
                       Visit visit) {
    const std::array af_tags{af.tag_1, af.tag_2};
    const std::array ae_tags{ae.tag, ae.tag_2};
    return visit(run_counter_record, bytes_at(&zeqd.run_counter, sizeof(zeqd.run_counter))) &&
           visit(af_tags_record, bytes_at(af_tags.data(), sizeof(af_tags))) &&
           visit(af_block_1_record, af.block_1) && visit(af_block_2_record, af.block_2) &&
           visit(ae_tags_record, bytes_at(ae_tags.data(), sizeof(ae_tags))) &&
           visit(ae_data_record, ae.data);
}

// Returns the record's size in bytes, and copies it when `destination` is given.
u32 get_record(const oq_data_blob* blob, stored_record record, void* destination = nullptr) {
    oq_mkn_record_header header{0, record.format, 0, record.id};
    return oq_mkn_get_record(blob, 0, &header, destination) == oq_status_ok ? header.size : 0;
}

// Zeros unless the record has exactly that many words.
template <size_t Count>
std::array<u32, Count> get_words(const oq_data_blob* blob, stored_record record) {
    std::array<u32, Count> words{};
    if (get_record(blob, record) == sizeof(words)) get_record(blob, record, words.data());
    return words;
}

std::span<const u8> take_record(block_carver& block, const oq_data_blob* blob,
                                stored_record record) {
    const std::span<u8> copy = block.take<u8>(get_record(blob, record));
    if (!copy.empty()) get_record(blob, record, copy.data());
    return copy;
}

}  // namespace

zeqd_data* zeqd_data_init(const oq_data_blob* blob) {
    const auto af_tags = get_words<2>(blob, af_tags_record);
    const auto ae_tags = get_words<2>(blob, ae_tags_record);
    auto* zeqd = block_create<zeqd_data>([&](zeqd_data& state, block_carver& block) {
        state.af = {af_tags[0], af_tags[1], take_record(block, blob, af_block_1_record),
                    take_record(block, blob, af_block_2_record)};
        state.ae = {ae_tags[0], ae_tags[1], take_record(block, blob, ae_data_record)};
    });
    if (zeqd == nullptr) return nullptr;
    zeqd->run_counter = get_words<1>(blob, run_counter_record)[0] + 1;
    return zeqd;
}

void zeqd_data_reserve(zeqd_data& zeqd, const zeqd_af_part& af, const zeqd_ae_part& ae) {
    u64 capacity = oq_mkn_header_size;
    for_each_exported(zeqd, af, ae, [&](stored_record, std::span<const u8> payload) {
        capacity += mkn_stored_size(payload.size());
        return true;
    });
    oq_mkn_uninit(zeqd.out_container);
    zeqd.out_container = oq_mkn_init(0, saturate_to<u32>(capacity), 0);
}

void zeqd_data_deinit(zeqd_data* zeqd) {
    if (zeqd == nullptr) return;
    oq_mkn_uninit(zeqd->out_container);
    block_destroy(zeqd);
}

oq_status zeqd_data_export(const zeqd_data& zeqd, const zeqd_af_part& af, const zeqd_ae_part& ae,
                           oq_data_blob& out) {
    const bool complete =
        for_each_exported(zeqd, af, ae, [&](stored_record record, std::span<const u8> payload) {
            const u32 count = saturate_to<u32>(payload.size() / record.element_size);
            return oq_mkn_add_record(zeqd.out_container, record.format, record.id, payload.data(),
                                     count, nullptr) == oq_status_ok;
        });
    out = complete ? oq_mkn_prepare(zeqd.out_container, 0) : oq_data_blob{};
    return out.size >= oq_mkn_header_size ? oq_status_ok : oq_status_not_ready;
}

}  // namespace zeq
