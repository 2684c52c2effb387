/*
 * Owns one library handle and runs it in a loop: a frame is captured, its statistics are lent to
 * the handle, the algorithms run, and their checked results go back to the camera for later
 * frames. `start` has to come before the calls that use the handle.
 */
#include "tests/fuzz/host.h"

#include "tests/fuzz/checks.h"

namespace fuzz {
namespace {

constexpr u32 notes_capacity = 64 * 1024;

}  // namespace

host::host(const module_variant& variant)
    : image(sim::encode(variant.data)),
      cam{.parts = variant.parts},
      notes_(oq_mkn_init(0, notes_capacity, 0)) {}

host::~host() {
    // The handle goes first, because it may have been given the notes, which are checked and
    // released after it.
    oq_zeq_deinit(handle);
    check_container(oq_mkn_prepare(notes_, 0));
    oq_mkn_uninit(notes_);
}

void host::start() {
    oq_zeq_deinit(handle);
    loan lender;
    // A deep copy, so that the handle is not given the characterisation that `image` keeps for
    // later starts.
    const sim::parsed_cmc cmc(oq_cmc_deep_copy(image.cmc.get()));
    handle =
        oq_zeq_init(lender.lend(image.tuning), lender.lend(image.nvm),
                    lender.lend(setup.persistent_data), setup.max_grid_width, setup.max_grid_height,
                    setup.max_exposures, cmc.get(), takes_notes ? notes_ : nullptr);
}

void host::restart() {
    oq_data_blob exported{};
    // If the export fails, the earlier persistent data stays and is used again.
    if (oq_zeq_get_zeqd_data(handle, &exported) == oq_status_ok) {
        check_container(exported);
        const std::span<const u8> learnt = zeq::bytes_at(exported.data, exported.size);
        // Copied here because `start` releases the old handle before it lends this data to the new
        // one.
        setup.persistent_data.assign(learnt.begin(), learnt.end());
    }
    start();
}

void host::hand_over(const oq_zeq_frame_statistics& statistics, u64 withheld) {
    loan lender(withheld);
    const oq_zeq_frame_statistics lent = lender.lend(statistics);
    oq_zeq_statistics_set(handle, &lent);
}

void host::run(const sim::requests& wanted) {
    const sim::results answers = sim::run_algorithms(handle, shot, wanted);
    // The check comes before the camera takes the results.
    check(answers);
    cam.apply(sim::copy_of(answers));
}

void host::run_frames(int count, const sim::requests& wanted) {
    for (int i = 0; i < count; ++i) {
        shot = cam.capture();
        hand_over(sim::statistics_view(shot).statistics);
        run(wanted);
    }
}

void host::bracket(const oq_zeq_af_bracket_input& input) {
    oq_zeq_af_bracket_results* results = nullptr;
    if (oq_zeq_af_bracket(handle, &input, &results) == oq_status_ok)
        check(*results, input.position_count);
}

}  // namespace fuzz
