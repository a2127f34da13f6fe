#pragma once
// The engine's public headers: what a game includes from platform/, by their own paths.
// This list is the library's public set: cmake --install copies these headers and no
// others, and scripts/check-includes.sh lets games and the other libraries include only
// them. Every other header of the library stays beside its source, its own.

// Start here: the engine and its frame loop, scenes, objects and components, the clock.
#include "platform/engine/engine.hpp"
#include "platform/scene/scene_loader.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/scene/component.hpp"
#include "platform/scene/transform.hpp"
#include "platform/scene/world.hpp"
#include "platform/scene/get_or_add_component.hpp"
#include "platform/core/object_ref.hpp"
#include "platform/time/time.hpp"
#include "platform/time/clock.hpp"
#include "platform/time/date_time.hpp"

// The application, its device and screen; running in a window.
#include "platform/app/application.hpp"
#include "platform/app/device.hpp"
#include "platform/app/network_reachability.hpp"
#include "platform/app/runtime_platform.hpp"
#include "platform/app/screen.hpp"
#include "platform/window/window_settings.hpp"
#include "platform/window/window_loop.hpp"
#include "platform/backend/backend.hpp"
#include "platform/render/gl/gl_renderer.hpp"

// Routines, events and the console.
#include "platform/routines/routine.hpp"
#include "platform/routines/routine_host.hpp"
#include "platform/routines/async_operation.hpp"
#include "platform/core/event.hpp"
#include "platform/core/console.hpp"
#include "platform/core/ascii.hpp"

// Input.
#include "platform/input/input.hpp"
#include "platform/input/pointer_event.hpp"
#include "platform/input/scripted_input.hpp"

// Physics.
#include "platform/physics/physics.hpp"
#include "platform/physics/collider.hpp"
#include "platform/physics/box_collider.hpp"
#include "platform/physics/sphere_collider.hpp"
#include "platform/physics/capsule_collider.hpp"
#include "platform/physics/rigidbody.hpp"
#include "platform/physics/raycast_hit.hpp"
#include "platform/physics/bounds.hpp"
#include "platform/math/ray.hpp"
#include "platform/math/rotation.hpp"

// Drawing the world.
#include "platform/render/camera.hpp"
#include "platform/render/renderer.hpp"
#include "platform/render/material.hpp"
#include "platform/render/mesh.hpp"
#include "platform/render/mesh_renderer.hpp"
#include "platform/render/skinned_mesh_renderer.hpp"
#include "platform/render/animator.hpp"
#include "platform/render/particle_effect.hpp"
#include "platform/render/sprite.hpp"
#include "platform/render/sprite_renderer.hpp"
#include "platform/render/texture.hpp"
#include "platform/render/font.hpp"
#include "platform/render/text_anchor.hpp"
#include "platform/render/text_mesh.hpp"
#include "platform/render/png_writer.hpp"

// The UI canvas.
#include "platform/ui/canvas.hpp"
#include "platform/ui/canvas_group.hpp"
#include "platform/ui/rect_transform.hpp"
#include "platform/ui/graphic.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/event_system.hpp"
#include "platform/ui/pointer_handlers.hpp"

// Content and sound.
#include "platform/assets/resources.hpp"
#include "platform/assets/generated_meshes.hpp"
#include "platform/assets/audio_clip.hpp"
#include "platform/assets/audio_device.hpp"
#include "platform/assets/sound_player.hpp"

// The preference store, HTTP, records as JSON, the social SDK.
#include "platform/prefs/prefs.hpp"
#include "platform/prefs/preference_store.hpp"
#include "platform/prefs/memory_preference_store.hpp"
#include "platform/prefs/sqlite_preference_store.hpp"
#include "platform/net/http_client.hpp"
#include "platform/net/http_request.hpp"
#include "platform/net/www_form.hpp"
#include "platform/serial/record_json.hpp"
#include "platform/serial/json_tree.hpp"
#include "platform/serial/json_escape.hpp"
#include "platform/social/social_sdk.hpp"
#include "platform/social/desktop_social_sdk.hpp"
