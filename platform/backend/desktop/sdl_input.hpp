#pragma once
// Feeds SDL's mouse and finger events into the current engine's input. The
// window loop passes every event it polls; positions become screen pixels
// with the origin at the bottom-left, using Screen's size.

union SDL_Event;

namespace platform {

// True when the event was a pointer event and was queued.
bool handleSdlEvent(const SDL_Event& event);

}  // namespace platform
