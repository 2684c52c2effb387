#include "frame/config/persistent.h"

#include <array>

#include "base/block.h"

namespace zeq {
namespace {

constexpr u32 container_capacity = 160 * 1024;

struct stored_record {
    u16 id;
    oq_mkn_format format;
};

constexpr stored_record run_counter_record{1, oq_mkn_format_u32};
constexpr stored_record af_block_1_record{2, oq_mkn_format_bytes};
constexpr stored_record af_block_2_record{3, oq_mkn_format_bytes};
constexpr stored_record af_tags_record{4, oq_mkn_format_bytes};
constexpr stored_record ae_data_record{5, oq_mkn_format_bytes};
constexpr stored_record ae_tags_record{6, oq_mkn_format_bytes};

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
    zeqd->out_container = oq_mkn_init(0, container_capacity, 0);
    return zeqd;
}

void zeqd_data_deinit(zeqd_data* zeqd) {
    if (zeqd == nullptr) return;
    oq_mkn_uninit(zeqd->out_container);
    block_destroy(zeqd);
}

oq_status zeqd_data_export(const zeqd_data& zeqd, const zeqd_af_part& af, const zeqd_ae_part& ae,
                           oq_data_blob& out) {
    const auto add = [&](stored_record record, const void* data, size_t count) {
        return oq_mkn_add_record(zeqd.out_container, record.format, record.id, data,
                                 saturate_to<u32>(count), nullptr) == oq_status_ok;
    };
    const std::array af_tags{af.tag_1, af.tag_2};
    const std::array ae_tags{ae.tag, ae.tag_2};
    const bool complete = add(run_counter_record, &zeqd.run_counter, 1) &&
                          add(af_tags_record, af_tags.data(), sizeof(af_tags)) &&
                          add(af_block_1_record, af.block_1.data(), af.block_1.size()) &&
                          add(af_block_2_record, af.block_2.data(), af.block_2.size()) &&
                          add(ae_tags_record, ae_tags.data(), sizeof(ae_tags)) &&
                          add(ae_data_record, ae.data.data(), ae.data.size());
    out = complete ? oq_mkn_prepare(zeqd.out_container, 0) : oq_data_blob{};
    return out.size >= oq_mkn_header_size ? oq_status_ok : oq_status_not_ready;
}

}  // namespace zeq
