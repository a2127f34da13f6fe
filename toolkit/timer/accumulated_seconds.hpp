#pragma once
// Game seconds summed in double behind a public float field. Frame deltas are floats just off
// their nominal value (1/60 s is 0.0166666675); summed in float, sixty of them fall a hair
// short of a second and the countdown or tween ends one frame late. Summed in double, a
// 4-second timer at 60 frames per second ends in frame 240, as the accumulated delta says.

namespace toolkit {

class AccumulatedSeconds {
public:
    // The precise value behind `field`; restarts from the field when someone wrote it since
    // the last set().
    double sync(float field) {
        if (field != _mirror) {
            _value = field;
            _mirror = field;
        }
        return _value;
    }

    // Stores a precise value and returns what the float field should hold.
    float set(double value) {
        _value = value;
        _mirror = static_cast<float>(value);
        return _mirror;
    }

private:
    double _value = 0.0;
    float _mirror = 0.0f;
};

}  // namespace toolkit
