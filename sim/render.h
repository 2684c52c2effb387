// From a scene and the settings in force to statistics.
#pragma once

#include "sim/frame.h"
#include "sim/hardware.h"
#include "sim/scene.h"

namespace sim {

// Fills the grids and the faces of `shot` from its identifier, timestamp, lens position and applied
// settings. The same arguments give the same bytes on every build.
//
// Levels: mid grey gives 128 at 3879 lux and a total exposure of 10,000. The grids are taken after
// the lens-shading table and before white balance. Filter 1 is proportional to the level and to the
// cell's area; at level 128 it sums to 2,000,000 over a sixteenth of a sharp image, to a fifth of
// that far from focus, and to 300,000 on a blank surface. It is 2.25 times filter 2 when sharp and
// 1.25 times when not.
void render(const scene& world, const hardware& parts, frame& shot);

}  // namespace sim
