#pragma once
// The one engine fixture: an engine on the virtual clock, stepped by frames, by
// seconds or until something holds, the longest frame's work measured, and the
// console captured so that nothing a test provokes is printed. The client's
// and the services' fixtures build on it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"
#include "platform/prefs/preference_store.hpp"
#include "tests/support/frame_delta.hpp"
#include "tests/support/frame_log.hpp"

namespace testsupport {

using Lines = std::vector<std::string>;

class EngineTest : public ::testing::Test {
protected:
    explicit EngineTest(float frameDelta = 1.0f / 60.0f) : frameDelta(frameDelta) {}
    ~EngineTest() override { engine.reset(); }

    // A fresh engine at `frameDelta`, trusting `extraCaFile`, on the given store (else one in memory).
    void startEngine(std::unique_ptr<platform::PreferenceStore> prefs = {}) {
        platform::EngineConfig config = atFrameDelta(frameDelta);
        config.http.extraCaFile = extraCaFile;
        config.prefs = std::move(prefs);
        startEngine(std::move(config));
    }
    void startEngine(platform::EngineConfig config) {
        engine.reset();  // one engine at a time: the old one leaves before the new one starts
        engine = std::make_unique<platform::Engine>(std::move(config));
        if (pacing) engine->setPacing(pacing);
        onEngineStarted();
    }
    // When the virtual clock is held to wall time (a frame at most every frameDelta of
    // wall time); unset, the engine's own rule (while a request is on the wire).
    std::function<bool()> pacing;
    // What a fixture sets up in every engine it starts.
    virtual void onEngineStarted() {}

    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            engine->step();
            longestFrameWork = std::max(longestFrameWork, engine->lastStepWorkSeconds());
        }
    }
    // Whole frames covering `seconds` of game time at the engine's frame delta.
    void stepSeconds(double seconds) {
        step(static_cast<int>(std::lround(seconds / static_cast<double>(engine->frameDelta()))));
    }
    bool stepUntil(const std::function<bool()>& done, int maxFrames = 6000) {
        for (int i = 0; i < maxFrames; ++i) {
            if (done()) return true;
            step();
        }
        return done();
    }

    // Every console line that contains `text`.
    Lines linesWith(std::string_view text) const {
        Lines found;
        for (const auto& line : console.lines()) {
            if (line.text.find(text) != std::string::npos) found.push_back(line.text);
        }
        return found;
    }
    Lines errors() const {
        Lines found;
        for (const auto& line : console.lines()) {
            if (line.channel == platform::LogChannel::Error) found.push_back(line.text);
        }
        return found;
    }

    float frameDelta;         // of the next engine started
    std::string extraCaFile;  // what the next engine trusts besides the system's CAs
    platform::ConsoleCapture console;
    std::unique_ptr<platform::Engine> engine;
    FrameLog log;
    double longestFrameWork = 0.0;  // seconds, pacing left out
};

}  // namespace testsupport
