#pragma once
// An engine whose virtual clock moves a fixed time per frame, so that a test
// counts frames where the code under test counts seconds.

#include "platform/engine/engine.hpp"

namespace testsupport {

inline platform::EngineConfig atFrameDelta(float seconds) {
    platform::EngineConfig config;
    config.frameDelta = seconds;
    return config;
}

}  // namespace testsupport
