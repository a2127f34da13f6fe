// Destroying many objects at once: every component ends exactly once, in a fixed order,
// and the survivors keep running in creation order.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/scene/scene_object.hpp"

using namespace platform;

namespace {

using Lines = std::vector<std::string>;

class Tracer : public Component {
public:
    Tracer(Lines& log, std::string id) : _log(&log), _id(std::move(id)) {}
    std::function<void()> onEnd;

protected:
    void update() override { _log->push_back(_id + ".update"); }
    void onDestroy() override {
        _log->push_back(_id + ".destroy");
        if (onEnd) onEnd();
    }

private:
    Lines* _log;
    std::string _id;
};

SceneObject& traced(Lines& log, const std::string& id, SceneObject* parent = nullptr) {
    SceneObject& object = SceneObject::create(id);
    object.addComponent<Tracer>(log, id);
    if (parent) object.transform().setParent(&parent->transform(), false);
    return object;
}

TEST(WorldTeardown, OverlappingRequestsEndEachComponentOnceAndSurvivorsRunOn) {
    Lines log;  // outlives the engine, whose end still logs
    Engine engine;
    SceneObject& root = traced(log, "root");
    SceneObject& child = traced(log, "child", &root);
    traced(log, "grandchild", &child);
    SceneObject& keep = traced(log, "keep");
    SceneObject& loner = traced(log, "loner");
    Tracer& extra = loner.addComponent<Tracer>(log, "loner2");
    SceneObject& late = traced(log, "late");
    traced(log, "last");
    // Its end asks for another object's; the same flush takes that one too.
    root.getComponent<Tracer>()->onEnd = [&late] { SceneObject::destroy(late); };
    ObjectRef<SceneObject> childRef(&child);

    SceneObject::destroy(child);  // then its parent: the child goes once, with the parent
    SceneObject::destroy(root);
    SceneObject::destroy(extra);  // a component, then its whole object
    SceneObject::destroy(loner);
    engine.step();

    EXPECT_FALSE(childRef);
    EXPECT_EQ(log, (Lines{"keep.update", "late.update", "last.update", "loner.destroy", "loner2.destroy",
                          "grandchild.destroy", "child.destroy", "root.destroy", "late.destroy"}));
    log.clear();
    engine.step();
    EXPECT_EQ(log, (Lines{"keep.update", "last.update"}));
    std::vector<std::string> names;
    for (const auto& o : engine.world().objects()) names.push_back(o->name());
    EXPECT_EQ(names, (Lines{"keep", "last"}));
    EXPECT_EQ(SceneObject::find("keep"), &keep);
}

TEST(WorldTeardown, ClearingEndsObjectsMadeByOnDestroy) {
    Lines log;
    {
        Engine engine;
        for (int i = 0; i < 3; ++i) traced(log, "o" + std::to_string(i));
        engine.world().objects().front()->getComponent<Tracer>()->onEnd = [&log] {
            traced(log, "made-at-the-end");
        };
        engine.step();
        log.clear();
    }
    EXPECT_EQ(log, (Lines{"o2.destroy", "o1.destroy", "o0.destroy", "made-at-the-end.destroy"}));
}

}  // namespace
