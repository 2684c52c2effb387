// A host in a closed loop with the simulated camera. It lends every argument for the call only, and
// checks every answer.
#pragma once

#include "sim/sim.h"
#include "tests/fuzz/loan.h"
#include "tests/fuzz/modules.h"

namespace fuzz {

struct host {
    explicit host(const module_variant& variant);
    ~host();

    // Replaces the handle by one made from `image` and `setup`.
    void start();

    // The same, with what the old handle has learnt.
    void restart();

    // `withheld` is the loan's.
    void hand_over(const oq_zeq_frame_statistics& statistics, u64 withheld = 0);

    // Runs the wanted algorithms on the handle's frame, which is `shot`, and applies their results.
    void run(const sim::requests& wanted);

    void run_frames(int count, const sim::requests& wanted);
    void bracket(const oq_zeq_af_bracket_input& input);

    sim::module_image image;
    sim::library_setup setup;
    bool takes_notes = true;
    sim::camera cam;
    sim::frame shot;
    oq_zeq_handle* handle = nullptr;

private:
    oq_mkn_handle notes_;
};

}  // namespace fuzz
