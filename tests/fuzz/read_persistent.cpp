// The persistent data: read from its maker-note container, written back and read again. What the
// algorithms make of its blocks is left to the fuzzer that runs frames.
#include "frame/config/persistent.h"
#include "tests/fuzz/blobs.h"
#include "tests/fuzz/checks.h"
#include "tests/fuzz/target.h"

namespace fuzz {
namespace {

bool same_bytes(std::span<const u8> a, std::span<const u8> b) {
    return std::ranges::equal(a, b);
}

// What was read comes back as it was, with the next run's counter.
void check_reread(const zeq::zeqd_data& read, const zeq::zeqd_data& reread) {
    REQUIRE(reread.run_counter == zeq::wrapping_add(read.run_counter, u32{1}));
    REQUIRE(reread.af.tag_1 == read.af.tag_1 && reread.af.tag_2 == read.af.tag_2);
    REQUIRE(same_bytes(reread.af.block_1, read.af.block_1));
    REQUIRE(same_bytes(reread.af.block_2, read.af.block_2));
    REQUIRE(reread.ae.tag == read.ae.tag && reread.ae.tag_2 == read.ae.tag_2);
    REQUIRE(same_bytes(reread.ae.data, read.ae.data));
}

}  // namespace

std::vector<bytes> seeds() {
    std::vector<bytes> inputs;
    for (module_blob& blob : persistent_blobs()) inputs.push_back(std::move(blob.data));
    return inputs;
}

void run(choices input) {
    const std::span<const u8> stored = input.rest();
    const oq_data_blob blob{stored.data(), zeq::saturate_to<u32>(stored.size())};
    zeq::zeqd_data* const read = zeq::zeqd_data_init(&blob);
    if (read == nullptr) return;
    oq_data_blob exported{};
    if (zeq::zeqd_data_export(*read, read->af, read->ae, exported) == oq_status_ok) {
        check_container(exported);
        zeq::zeqd_data* const reread = zeq::zeqd_data_init(&exported);
        if (reread != nullptr) check_reread(*read, *reread);
        zeq::zeqd_data_deinit(reread);
    }
    zeq::zeqd_data_deinit(read);
}

}  // namespace fuzz
