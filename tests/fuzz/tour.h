// Bad data at creation does its harm later, so the fuzzers of such data all go on to the same tour:
// a cold start, a focus search, faces, flicker, several exposures, a flash still, manual modes, an
// export and a restart.
#pragma once

#include "tests/fuzz/host.h"

namespace fuzz {

// The first bytes of those fuzzers' inputs. They vary what the tour meets.
struct itinerary {
    u8 module = 0;
    u8 grid = 0;
    u8 light = 0;
    u8 mode = 0;

    static itinerary for_module(u8 number);
    static itinerary read(choices& input);
    [[nodiscard]] bytes followed_by(const bytes& data) const;
    [[nodiscard]] const module_variant& variant() const;
};

// Starts the host's handle and takes it on the tour.
void take_tour(host& camera, const itinerary& route);

// Runs the tour with the rest of the input in place of one of the host's blobs.
template <class SelectBlob>
void take_tour_with_blob(choices input, SelectBlob select_blob) {
    const itinerary route = itinerary::read(input);
    host camera(route.variant());
    const std::span<const u8> blob = input.rest();
    select_blob(camera).assign(blob.begin(), blob.end());
    take_tour(camera, route);
}

}  // namespace fuzz
