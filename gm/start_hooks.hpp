#pragma once
// The client's work that the engine runs once, after the first scene has
// loaded. Call before loading it:
//
//   NuvixGM::AddStartHooks(engine);
//   engine.loadFirstScene(0);

namespace platform {
class Engine;
}

namespace NuvixGM {

// The tracking authorization creates its remote variables.
void AddStartHooks(platform::Engine& engine);

}  // namespace NuvixGM
