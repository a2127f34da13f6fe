/*
 * Fetches the setting from the current engine's services.
 */
#include "game/ui/screen_flow.hpp"

#include "platform/engine/engine.hpp"

namespace skydive {

ScreenFlow& screenFlow() { return platform::Engine::current().service<ScreenFlow>(); }

}  // namespace skydive
