// The scanner lamp's part of the simulated device's state: whether the lamp
// is on, when it was switched on, how long it takes to warm up, and the
// light source the last light switch chose. WRITE 0xA0 changes it
// (1 on, 0 off, 4 flatbed light, 3 transparency light); the scan engine
// reads it. Tests and "mfpsim ctl lamp" set the warm-up time.
#pragma once

#include <chrono>
#include <cstdint>

namespace mfpsim::scanner {

inline constexpr std::uint8_t kDataLamp = 0xA0;

// Values of the one byte WRITE 0xA0 carries.
inline constexpr std::uint8_t kLampOff = 0;
inline constexpr std::uint8_t kLampOn = 1;
inline constexpr std::uint8_t kLightTransparency = 3;
inline constexpr std::uint8_t kLightFlatbed = 4;

struct LampState {
    using Clock = std::chrono::steady_clock;

    bool on = false;
    Clock::time_point onSince{};
    // Time from switching on until the lamp gives full light.
    std::chrono::milliseconds warmUp{0};
    // kLightFlatbed or kLightTransparency: the source the last switch chose.
    std::uint8_t light = kLightFlatbed;
    // How many times the lamp was switched on (tests look at it).
    std::uint32_t switchedOn = 0;

    // Applies one WRITE 0xA0 byte; other values change nothing.
    void Apply(std::uint8_t value, Clock::time_point now = Clock::now()) {
        switch (value) {
        case kLampOff: on = false; break;
        case kLampOn:
            if (!on) onSince = now;
            on = true;
            ++switchedOn;
            break;
        case kLightTransparency:
        case kLightFlatbed: light = value; break;
        default: break;
        }
    }
    // On and warmed up.
    bool Ready(Clock::time_point now = Clock::now()) const { return on && now - onSince >= warmUp; }
};

}  // namespace mfpsim::scanner
