// The scores of the backlight analysis: piecewise linear, from 0 to 1.
#pragma once

namespace zeq {

struct ramp {
    float start;
    float end;
    float slope;  // 1 / (end - start), given so that its rounding is fixed

    [[nodiscard]] constexpr float rising(float value) const {
        if (value <= start) return 0;
        return value < end ? (value - start) * slope : 1;
    }
    [[nodiscard]] constexpr float falling(float value) const { return 1 - rising(value); }
};

// 1 between its two ramps.
struct plateau {
    ramp up;
    ramp down;

    constexpr float operator()(float value) const { return up.rising(value) * down.falling(value); }
};

}  // namespace zeq
