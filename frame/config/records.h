// The decoders of the tuning records that have tables.
#pragma once

#include "base/block.h"
#include "base/bytes.h"
#include "frame/config/tuning.h"

namespace zeq {

struct trec_record {
    static constexpr u8 first_version = 100;
    static constexpr u64 alignment = 8;  // records with tables are padded to it

    u8 version;
    byte_reader reader;  // over the whole record; stands behind the header

    [[nodiscard]] size_t size() const { return reader.bytes.size(); }
    [[nodiscard]] bool is_extended() const { return version > first_version; }
};

// Allocates `count` entries and calls `read(entry)` for each; false when memory is short.
template <class Entry, class Read>
bool read_table(std::span<Entry>& table, size_t count, Read read) {
    table = array_create<Entry>(count);
    for (Entry& entry : table) read(entry);
    return table.size() == count;
}

bool default_ae_tunings(trec_tuning& tuning);

trec_outcome trec_parse_ae(trec_record& record, trec_tuning& tuning);
trec_outcome trec_parse_awb(trec_record& record, trec_tuning& tuning);
trec_outcome trec_parse_gbce(trec_record& record, trec_tuning& tuning);

void trec_parse_ae_deinit(trec_tuning& tuning);
void trec_parse_awb_deinit(trec_tuning& tuning);
void trec_parse_gbce_deinit(trec_tuning& tuning);

}  // namespace zeq
