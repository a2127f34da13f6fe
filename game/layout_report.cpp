/*
 * Prints, at intervals during the fall, one console line with the screen rectangles of the
 * skydiver and of the HUD panels that show. The player and HUD are looked up again only when the
 * engine's count of completed scene loads changes; between loads the cached references are used.
 * Mesh corners go through the camera and panel corners through the panel's own transform, and both
 * are gathered into the same kind of growing box. An empty box means nothing was drawn: for the
 * skydiver it drops the whole line, for a panel just its entry.
 */
#include "game/layout_report.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "game/hud.hpp"
#include "game/hud_feedback.hpp"
#include "platform/app/screen.hpp"
#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/mesh_renderer.hpp"
#include "platform/render/skinned_mesh_renderer.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/rect_transform.hpp"

namespace skydive {
namespace {

// Starts inside out, with the low edges at the largest float and the high edges at the lowest, so
// the first point added sets all four. Until then left > right, which is what empty() tests; a
// single point gives left == right and is not empty.
struct Box {
    float left = std::numeric_limits<float>::max();
    float bottom = std::numeric_limits<float>::max();
    float right = std::numeric_limits<float>::lowest();
    float top = std::numeric_limits<float>::lowest();

    void add(float x, float y) {
        left = std::min(left, x);
        bottom = std::min(bottom, y);
        right = std::max(right, x);
        top = std::max(top, y);
    }
    bool empty() const { return left > right; }
};

std::string text(const Box& b) {
    // Whole pixels, halves rounded away from zero: 1099.5 prints as 1100.
    const auto n = [](float v) { return std::to_string(std::lround(v)); };
    return n(b.left) + " " + n(b.bottom) + " " + n(b.right) + " " + n(b.top);
}

// The meshes' boxes, corner by corner, through the camera; points behind it are left out.
void addMeshes(const platform::SceneObject& object, const platform::Camera& camera, Box& box) {
    // An inactive object ends the walk for its whole branch, children included.
    if (!object.activeInHierarchy()) return;
    const platform::Mesh* mesh = nullptr;
    if (const auto* r = object.getComponent<platform::MeshRenderer>(); r && r->enabled())
        mesh = r->mesh().get();
    // When both renderers are enabled the skinned mesh replaces the plain one. Its box is the
    // shared mesh's own, placed by the object's transform; no bone pose is applied here.
    if (const auto* s = object.getComponent<platform::SkinnedMeshRenderer>(); s && s->enabled())
        mesh = s->sharedMesh().get();
    if (mesh && mesh->vertexCount() > 0) {
        const platform::MeshBounds b = mesh->bounds();
        const glm::mat4 toWorld = object.transform().localToWorldMatrix();
        // The three low bits pick max or min for x, y and z: corner 5 (binary 101) is max x, min
        // y, max z.
        for (int corner = 0; corner < 8; ++corner) {
            const glm::vec3 local{corner & 1 ? b.max.x : b.min.x, corner & 2 ? b.max.y : b.min.y,
                                  corner & 4 ? b.max.z : b.min.z};
            const glm::vec3 pixel = camera.worldToScreenPoint(glm::vec3(toWorld * glm::vec4(local, 1.0f)));
            if (pixel.z > 0.0f) box.add(pixel.x, pixel.y);
        }
    }
    for (const platform::Transform* child : object.transform().children())
        addMeshes(child->sceneObject(), camera, box);
}

// The panel as the canvas draws it, when it shows at all.
Box panelBox(platform::SceneObject& panel) {
    Box box;
    auto* image = panel.getComponent<platform::Image>();
    if (!panel.activeInHierarchy() || !image || !image->enabled() || image->effectiveColor().w <= 0.0f)
        return box;
    // x and y are one corner, z and w the width and height. All four corners are transformed, not
    // just two opposite ones, so a turned panel still gets its full bounding box.
    const glm::vec4 r = image->rectTransform().rect();
    const glm::mat4 toCanvas = panel.transform().localToWorldMatrix();
    for (const glm::vec2 corner : {glm::vec2(r.x, r.y), glm::vec2(r.x + r.z, r.y), glm::vec2(r.x, r.y + r.w),
                                   glm::vec2(r.x + r.z, r.y + r.w)}) {
        const glm::vec4 p = toCanvas * glm::vec4(corner, 0.0f, 1.0f);
        box.add(p.x, p.y);
    }
    return box;
}

}  // namespace

void LayoutReport::rescan() {
    // Cleared first, so a scene without a player or HUD leaves null here and afterFrame() stays
    // silent instead of using the previous scene's objects.
    _player = nullptr;
    _hud = nullptr;
    for (const auto& object : platform::Engine::current().world().objects()) {
        if (object->isDestroying()) continue;
        if (auto* player = object->getComponent<PlayerController>()) _player = player;
        if (auto* hud = object->getComponent<Hud>()) _hud = hud;
    }
}

void LayoutReport::afterFrame() {
    platform::Engine& engine = platform::Engine::current();
    // `_scannedLoads` starts at -1, so the first call scans too.
    if (engine.scenes().loadsCompleted() != _scannedLoads) {
        _scannedLoads = engine.scenes().loadsCompleted();
        rescan();
    }
    const PlayerController* player = _player.get();
    Hud* hud = _hud.get();
    const platform::Camera* camera = platform::Camera::main();
    if (!player || !hud || !camera || player->isGround) return;
    // Counted after the checks above, so frames on the ground or without a camera do not advance
    // it. It is not reset between levels: lines come due on counted frames 20, 40, 60 and so on.
    if (++_frames % kEveryFrames != 0) return;

    Box diver;
    addMeshes(player->sceneObject(), *camera, diver);
    if (diver.empty()) return;
    std::string line = "Layout: screen " + std::to_string(platform::Screen::width()) + " x " +
                       std::to_string(platform::Screen::height()) + "; skydiver " + text(diver);
    const HudFeedback* feedback = hud->feedback.get();
    // Without a feedback component its three entries are null and are skipped below. The order
    // here is the order in the printed line.
    const std::array<platform::SceneObject*, 6> panels{feedback ? feedback->countPanel.get() : nullptr,
                                                       hud->titleGroup.get(),
                                                       hud->hintGroup.get(),
                                                       hud->messageGroup.get(),
                                                       feedback ? feedback->plusOne.get() : nullptr,
                                                       feedback ? feedback->minusTwo.get() : nullptr};
    for (platform::SceneObject* panel : panels) {
        if (!panel) continue;
        if (const Box box = panelBox(*panel); !box.empty()) line += "; " + panel->name() + " " + text(box);
    }
    platform::Console::info(line);
}

}  // namespace skydive
