// Fader and UIFader share one shape (operations, fields, fade step); the typed tests run the
// shared behaviour on both, the plain tests what the material or the canvas group adds.
#include "toolkit/fade/fader.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/render/material.hpp"
#include "platform/render/mesh_renderer.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/time/time.hpp"
#include "platform/ui/canvas_group.hpp"
#include "platform/ui/rect_transform.hpp"
#include "toolkit/fade/ui_fader.hpp"
#include "tests/support/frame_delta.hpp"

namespace toolkit {
namespace {

using platform::ObjectRef;
using platform::SceneObject;
using platform::Time;

using testsupport::atFrameDelta;

// Each call makes a new material, so a test that changes one object's alpha does not touch
// another's.
std::shared_ptr<platform::Material> colourMaterial(glm::vec4 color) {
    auto material = std::make_shared<platform::Material>();
    material->color = color;
    return material;
}

// A 3-D object whose mesh renderer draws a red material.
struct MeshFade {
    using FaderType = Fader;
    static SceneObject& make() {
        SceneObject& object = SceneObject::create("mesh");
        object.addComponent<platform::MeshRenderer>().setSharedMaterial(colourMaterial({1, 0, 0, 1}));
        return object;
    }
    // What the renderer draws with now; reading does not make an instance.
    static float alpha(const SceneObject& object) {
        // The renderer is not checked for null, so this is only for objects that have one.
        return object.getComponent<platform::MeshRenderer>()->sharedMaterial()->color.w;
    }
};

// A UI element without a canvas group.
struct CanvasFade {
    using FaderType = UIFader;
    static SceneObject& make() {
        SceneObject& object = SceneObject::create("element");
        object.addComponent<platform::RectTransform>(100.0f, 50.0f);
        return object;
    }
    // Counts the groups of the parents as well: a label without a group of its own reads the alpha
    // of its panel.
    static float alpha(const SceneObject& object) { return platform::CanvasGroup::effectiveAlpha(object); }
};

// Kind supplies the fader type, a way to make an object it can fade and a way to read the alpha
// that is drawn. Another fader of the same shape joins the shared tests by adding such a struct to
// FadeKinds.
template <class Kind>
class FadeShape : public ::testing::Test {
protected:
    using F = typename Kind::FaderType;
    float alpha() const { return Kind::alpha(obj); }

    // Declared before obj because members are built in that order, and make() needs the engine to
    // be there. A frame of 0.25 s is exact in binary, so a one-second fade has exactly four steps.
    platform::Engine engine{atFrameDelta(0.25f)};
    SceneObject& obj = Kind::make();
    std::vector<std::string> calls;
};

using FadeKinds = ::testing::Types<MeshFade, CanvasFade>;
TYPED_TEST_SUITE(FadeShape, FadeKinds);

// Runs the same fade through the static form without a callback, with a plain one and with a
// parameterised one. The alpha must go 0.75, 0.5, 0.25, 0 in each, so the choice of callback
// cannot change the timing.
TYPED_TEST(FadeShape, FadesOutInQuarterStepsAndEndsOnceAtTheFourthWithEveryStaticForm) {
    using F = typename TestFixture::F;
    struct Form {
        const char* name;
        bool parameterised, plain;
    };
    const Form forms[] = {{"bare", false, false}, {"plain", false, true}, {"parameterised", true, false}};
    for (const Form& form : forms) {
        // A new engine for each form starts the frame count again, which is why the end is
        // expected at frame 4 every time. It hides the fixture's engine, and obj likewise.
        platform::Engine engine{atFrameDelta(0.25f)};
        SceneObject& obj = TypeParam::make();
        std::vector<std::int64_t> ended;
        F* started = nullptr;
        if (form.plain) {
            started = &F::fadeOut(obj, 1.0f, [&] { ended.push_back(Time::frameCount()); });
        } else if (form.parameterised) {
            started = &F::fadeOut(
                obj, 1.0f,
                [&](SceneObject& at, std::int32_t p) {
                    EXPECT_EQ(&at, &obj);
                    EXPECT_EQ(p, 7);
                    ended.push_back(Time::frameCount());
                },
                7);
        } else {
            started = &F::fadeOut(obj, 1.0f);
        }
        // The fader removes itself when the fade ends, and started would then dangle. The
        // ObjectRef turns false instead, which is checked below.
        ObjectRef<F> fader(started);
        for (const float expected : {0.75f, 0.5f, 0.25f}) {
            engine.step();
            EXPECT_FLOAT_EQ(TypeParam::alpha(obj), expected) << form.name;
            EXPECT_TRUE(F::isFading(obj)) << form.name;
            EXPECT_TRUE(ended.empty()) << form.name;
        }
        engine.step();
        EXPECT_EQ(TypeParam::alpha(obj), 0.0f) << form.name;
        EXPECT_FALSE(F::isFading(obj)) << form.name;
        EXPECT_FALSE(fader) << form.name;
        // Four frames more would show a fader that goes on writing or calls back a second time.
        engine.stepFrames(4);
        EXPECT_EQ(TypeParam::alpha(obj), 0.0f) << form.name;
        if (form.plain || form.parameterised) {
            // Checks count and moment together: one entry, made in frame 4. The bare form has no
            // callback to record.
            EXPECT_EQ(ended, std::vector<std::int64_t>{4}) << form.name;
        }
    }
}

// Uses the member form on a fader added by hand, where the start alpha is there before any frame
// has run.
TYPED_TEST(FadeShape, FadesInFromZeroToExactlyOne) {
    using F = typename TestFixture::F;
    F& fader = this->obj.template addComponent<F>();
    fader.fadeIn(1.0f);
    EXPECT_EQ(this->alpha(), 0.0f) << "written at once";
    EXPECT_EQ(fader.direction, 1);
    for (const float expected : {0.25f, 0.5f, 0.75f, 1.0f}) {
        this->engine.step();
        EXPECT_FLOAT_EQ(this->alpha(), expected);
    }
    // The float comparison in the loop allows a small rounding error; the end of a fade must be
    // exactly 1, with no trace of transparency left.
    EXPECT_EQ(this->alpha(), 1.0f);
    EXPECT_FALSE(F::isFading(this->obj));
}

TYPED_TEST(FadeShape, EndsOnTheFrameTheSummedGameTimeSays) {
    // 1/60 as a float is a hair over, so sixty frames make a second; summed in float the
    // alpha stops a hair short of its end and the fade takes a 61st frame.
    using F = typename TestFixture::F;
    for (const bool in : {true, false}) {
        platform::Engine engine;  // 60 frames per second
        SceneObject& obj = TypeParam::make();
        int calls = 0;
        ObjectRef<F> fader(in ? &F::fadeIn(obj, 1.0f, [&] { ++calls; })
                              : &F::fadeOut(obj, 1.0f, [&] { ++calls; }));
        // 59 frames of 1/60 s come to about 0.983 s, so the fade must still be running; the
        // sixtieth completes the second and must end it.
        engine.stepFrames(59);
        EXPECT_TRUE(fader) << in;
        EXPECT_EQ(calls, 0) << in;
        engine.step();
        EXPECT_FALSE(fader) << in;
        EXPECT_EQ(calls, 1) << in;
        EXPECT_EQ(TypeParam::alpha(obj), in ? 1.0f : 0.0f);
    }
}

TYPED_TEST(FadeShape, CallsTheParameterisedCallbackFirstThenThePlainOne) {
    using F = typename TestFixture::F;
    F& fader = this->obj.template addComponent<F>();
    // The plain callback is set through its field because the call below takes only the
    // parameterised one. That call must leave this field as it is, or "plain" would be missing
    // from the list.
    fader.noParameterDelegate = [this] { this->calls.push_back("plain"); };
    fader.fadeOut(
        0.5f,
        [this](SceneObject&, std::int32_t p) { this->calls.push_back("parameterised " + std::to_string(p)); },
        -3);
    EXPECT_EQ(fader.parameter, -3);
    // Half a second is two frames of 0.25 s, so both callbacks are due here, and the two frames
    // after that must add nothing.
    this->engine.stepFrames(2);
    EXPECT_EQ(this->calls, (std::vector<std::string>{"parameterised -3", "plain"}));
    this->engine.stepFrames(2);
    EXPECT_EQ(this->calls.size(), 2u);
}

// Setting an alpha also adds a fader, with direction 0. It counts as fading until the next step
// removes it, and the alpha it wrote stays.
TYPED_TEST(FadeShape, StaticSetAlphaIsIdleAndGoneAfterTheNextStep) {
    using F = typename TestFixture::F;
    F& fader = F::setAlpha(this->obj, 0.5f);
    EXPECT_EQ(this->alpha(), 0.5f);
    EXPECT_EQ(fader.direction, 0);
    EXPECT_TRUE(F::isFading(this->obj));
    this->engine.step();
    EXPECT_FALSE(F::isFading(this->obj));
    this->engine.stepFrames(3);
    EXPECT_EQ(this->alpha(), 0.5f);
}

TYPED_TEST(FadeShape, StopLeavesTheAlphaWhereItIsAndCallsNothing) {
    using F = typename TestFixture::F;
    int calls = 0;
    F& fader = F::fadeOut(this->obj, 1.0f, [&] { ++calls; });
    this->engine.stepFrames(2);
    // Half of the second has passed, so the alpha is 0.5. stop() takes effect at once, without
    // waiting for a frame, and the end callback is dropped.
    fader.stop();
    EXPECT_FALSE(F::isFading(this->obj));
    this->engine.stepFrames(4);
    EXPECT_FLOAT_EQ(this->alpha(), 0.5f);
    EXPECT_EQ(calls, 0);
}

TYPED_TEST(FadeShape, DestroyingTheObjectEndsTheFadeWithoutCallbacks) {
    using F = typename TestFixture::F;
    int calls = 0;
    F::fadeOut(this->obj, 0.5f, [&] { ++calls; });
    this->engine.step();
    // One of the two frames of this fade has run. Only the counter is checked afterwards, as obj
    // no longer names a live object.
    SceneObject::destroy(this->obj);
    this->engine.step();  // the fade would end in this frame
    this->engine.stepFrames(4);
    EXPECT_EQ(calls, 0);
}

TYPED_TEST(FadeShape, FrozenTimeHoldsTheFade) {
    using F = typename TestFixture::F;
    int calls = 0;
    F::fadeOut(this->obj, 1.0f, [&] { ++calls; });
    this->engine.step();
    // With a scale of 0 the ten frames add no game time, so the alpha stays at the 0.75 of the
    // first step. The fader must not take this for an end: it still counts as fading and needs
    // just the three remaining frames later.
    Time::setTimeScale(0.0f);
    this->engine.stepFrames(10);
    EXPECT_FLOAT_EQ(this->alpha(), 0.75f);
    EXPECT_TRUE(F::isFading(this->obj));
    Time::setTimeScale(1.0f);
    this->engine.stepFrames(3);
    EXPECT_EQ(this->alpha(), 0.0f);
    EXPECT_EQ(calls, 1);
}

TYPED_TEST(FadeShape, StartingAgainRestartsFromTheNewStartAlpha) {
    using F = typename TestFixture::F;
    int outCalls = 0;
    F& fader = F::fadeOut(this->obj, 1.0f, [&] { ++outCalls; });
    this->engine.stepFrames(2);
    // The fade out stands at 0.5 here, but fading in starts from 0 again. Over half a second each
    // frame adds 0.25 / 0.5, so the alpha is 0.5 and then 1.
    fader.fadeIn(0.5f);
    EXPECT_EQ(this->alpha(), 0.0f);
    this->engine.step();
    EXPECT_FLOAT_EQ(this->alpha(), 0.5f);
    this->engine.step();
    EXPECT_EQ(this->alpha(), 1.0f);
    EXPECT_EQ(outCalls, 1) << "the callbacks belong to the fader, not to one fade";
    EXPECT_FALSE(F::isFading(this->obj));
}

// A static call never takes over a fader that is already there. Two can run on one object, each
// with its own length and callback.
TYPED_TEST(FadeShape, StaticFormsAddAFaderEachWhileTheFirstKeepsRunning) {
    using F = typename TestFixture::F;
    int first = 0, second = 0;
    ObjectRef<F> running(&F::fadeOut(this->obj, 1.0f, [&] { ++first; }));
    this->engine.step();
    ObjectRef<F> added(&F::fadeOut(this->obj, 0.5f, [&] { ++second; }));
    EXPECT_NE(added.get(), running.get());
    EXPECT_EQ(this->obj.template getComponents<F>().size(), 2u);
    // The second call must not have stopped or turned the first, which is still fading out.
    EXPECT_EQ(running->direction, -1);
    // Both step the alpha now (a UI fader's through the one group), and each ends once.
    this->engine.stepFrames(3);
    // By now the first fader has had four frames for its one second and the second three for its
    // half, so both are done.
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_FALSE(running);
    EXPECT_FALSE(added);
}

TYPED_TEST(FadeShape, AFadeWithoutALengthEndsAtItsFirstStepEvenWithTimeFrozen) {
    using F = typename TestFixture::F;
    // Zero and a negative length are treated alike: the first step writes the end alpha, calls
    // back once and removes the fader.
    for (const float duration : {0.0f, -1.0f}) {
        int calls = 0;
        Time::setTimeScale(0.0f);  // dt / 0 would be NaN here and never end
        ObjectRef<F> fader(&F::fadeOut(this->obj, duration, [&] { ++calls; }));
        this->engine.step();
        EXPECT_EQ(this->alpha(), 0.0f) << duration;
        EXPECT_EQ(calls, 1) << duration;
        EXPECT_FALSE(fader) << duration;
        Time::setTimeScale(1.0f);
    }
}

// What only Fader does: the material.

class FaderMaterial : public ::testing::Test {
protected:
    // Looks the material up on each call, because a fade replaces the shared one by an instance
    // and a stored reference would show the old colour.
    glm::vec4 color() const { return renderer.sharedMaterial()->color; }

    platform::Engine engine;  // 60 frames per second
    SceneObject& obj = MeshFade::make();
    // Must stay below obj, from which it is initialised.
    platform::MeshRenderer& renderer = *obj.getComponent<platform::MeshRenderer>();
};

TEST_F(FaderMaterial, FadeInWritesAlphaZeroAtOnceAndKeepsTheColour) {
    Fader& fader = obj.addComponent<Fader>();
    fader.fadeIn(1.0f);
    EXPECT_EQ(color(), glm::vec4(1, 0, 0, 0));
    float last = 0.0f;
    // For 59 frames the alpha has to rise at every step and stay below 1 while red, green and blue
    // do not change; the sixtieth then gives exactly 1.
    for (int frame = 1; frame < 60; ++frame) {
        engine.step();
        EXPECT_EQ(glm::vec3(color()), glm::vec3(1, 0, 0)) << frame;
        EXPECT_GT(color().w, last) << frame;
        EXPECT_LT(color().w, 1.0f) << frame;
        last = color().w;
    }
    engine.step();
    EXPECT_EQ(color(), glm::vec4(1, 0, 0, 1));
    EXPECT_FALSE(Fader::isFading(obj));
}

// Without a callback the static forms of Fader do not write the start alpha. It shows only in the
// first step, which counts from the start value and not from what the material had: 1 - 0.25 gives
// 0.75, where going on from 0.4 would give 0.15.
TEST_F(FaderMaterial, StaticFadesLeaveTheMaterialAloneUntilTheFirstStep) {
    platform::Engine quarters{atFrameDelta(0.25f)};
    SceneObject& object = MeshFade::make();
    auto& meshRenderer = *object.getComponent<platform::MeshRenderer>();
    meshRenderer.sharedMaterial()->color.w = 0.4f;
    Fader::fadeOut(object, 1.0f);
    EXPECT_EQ(meshRenderer.sharedMaterial()->color.w, 0.4f);
    quarters.step();
    EXPECT_EQ(meshRenderer.sharedMaterial()->color.w, 0.75f);

    SceneObject& other = MeshFade::make();
    Fader::fadeIn(other, 1.0f);
    // Still opaque, although a fade in starts from 0; the step below is the first to write, with
    // 0.25.
    EXPECT_EQ(MeshFade::alpha(other), 1.0f);
    quarters.step();
    EXPECT_EQ(MeshFade::alpha(other), 0.25f);
}

// Passing a callback, even an empty one, picks the forms that write the start alpha before any
// frame, unlike the bare forms in the test above.
TEST_F(FaderMaterial, StaticFadesWithACallbackWriteTheStartAlphaAtOnce) {
    Fader::fadeIn(obj, 1.0f, [] {});
    EXPECT_EQ(color().w, 0.0f);
    SceneObject& other = MeshFade::make();
    other.getComponent<platform::MeshRenderer>()->sharedMaterial()->color.w = 0.2f;
    Fader::fadeOut(
        other, 1.0f, [](SceneObject&, std::int32_t) {}, 0);
    EXPECT_EQ(MeshFade::alpha(other), 1.0f);
}

// Two renderers share one material and only one of them fades. Writing to the shared material
// would make the twin vanish too, so the fader must work on an instance that belongs to its own
// renderer.
TEST_F(FaderMaterial, FadesItsOwnMaterialInstanceNotTheSharedAsset) {
    const std::shared_ptr<platform::Material> shared = colourMaterial({0, 1, 0, 1});
    renderer.setSharedMaterial(shared);
    SceneObject& twin = SceneObject::create("twin");
    auto& twinRenderer = twin.addComponent<platform::MeshRenderer>();
    twinRenderer.setSharedMaterial(shared);

    Fader::fadeOut(obj, 0.5f);
    // 30 frames at 60 per second are the full half second, so the faded object is at alpha 0 while
    // the other two are still at 1.
    engine.stepFrames(30);
    EXPECT_EQ(color(), glm::vec4(0, 1, 0, 0));
    EXPECT_TRUE(renderer.hasMaterialInstance());
    EXPECT_EQ(shared->color, glm::vec4(0, 1, 0, 1));
    EXPECT_EQ(twinRenderer.sharedMaterial()->color, glm::vec4(0, 1, 0, 1));
}

// An object with nothing to draw is no error: the fade counts in the fader's own colour and still
// calls back and ends on time.
TEST_F(FaderMaterial, WithoutAMeshRendererTheFadeRunsOnItsColourAlone) {
    SceneObject& bare = SceneObject::create("bare");
    int calls = 0;
    Fader& fader = Fader::fadeOut(bare, 0.5f, [&] { ++calls; });
    EXPECT_FALSE(fader.meshRenderer);
    engine.stepFrames(15);
    // Halfway through its 30 frames. The fader is read here for the last time, since the next 15
    // frames remove it.
    EXPECT_NEAR(fader.color.w, 0.5f, 1e-6f);
    engine.stepFrames(15);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(Fader::isFading(bare));
}

// What only UIFader does: the canvas group.

TEST(UIFaderGroup, AddsACanvasGroupThatFadesTheChildrenToo) {
    platform::Engine engine{atFrameDelta(0.25f)};
    SceneObject& panel = CanvasFade::make();
    SceneObject& label = CanvasFade::make();
    label.transform().setParent(&panel.transform());
    // Makes sure that the group found further down was added by the fade.
    ASSERT_EQ(panel.getComponent<platform::CanvasGroup>(), nullptr);

    UIFader& fader = UIFader::fadeIn(panel, 1.0f);
    auto* group = panel.getComponent<platform::CanvasGroup>();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(fader.canvasGroup.get(), group);
    EXPECT_EQ(group->alpha, 0.0f) << "the static form writes the start alpha at once";
    // The label has no group, so this 0 comes from the panel above it.
    EXPECT_EQ(platform::CanvasGroup::effectiveAlpha(label), 0.0f);
    engine.stepFrames(2);
    EXPECT_FLOAT_EQ(platform::CanvasGroup::effectiveAlpha(label), 0.5f);

    // Called while the fade in is still running. A second group on the panel would multiply into
    // the children's alpha, and the label must not get one of its own.
    UIFader::fadeOut(panel, 1.0f);  // reuses the group
    EXPECT_EQ(panel.getComponents<platform::CanvasGroup>().size(), 1u);
    EXPECT_EQ(label.getComponent<platform::CanvasGroup>(), nullptr);
}

// UIFader writes the start alpha at once even without a callback, where Fader waits for its first
// step.
TEST(UIFaderGroup, TheStaticFormsDrawTheStartAlphaOnTheGroupAtOnce) {
    platform::Engine engine{atFrameDelta(0.25f)};
    const struct {
        bool in;
        // 0.6 and 0.3 differ from the start value and from the value after one step, so a fade
        // that left the group alone or went on from there would be noticed.
        float before;  // the group's alpha before the fade, unlike the start alpha
        float start;
    } cases[] = {{true, 0.6f, 0.0f}, {false, 0.3f, 1.0f}};
    for (const auto& c : cases) {
        SceneObject& panel = CanvasFade::make();
        panel.addComponent<platform::CanvasGroup>().alpha = c.before;
        if (c.in) {
            UIFader::fadeIn(panel, 1.0f);
        } else {
            UIFader::fadeOut(panel, 1.0f);
        }
        EXPECT_EQ(panel.getComponent<platform::CanvasGroup>()->alpha, c.start) << c.in;
        engine.step();
        EXPECT_FLOAT_EQ(panel.getComponent<platform::CanvasGroup>()->alpha, c.in ? 0.25f : 0.75f) << c.in;
    }
}

TEST(UIFaderGroup, ARemovedGroupIsReplacedRatherThanReadAfterItsEnd) {
    platform::Engine engine{atFrameDelta(0.25f)};
    SceneObject& panel = CanvasFade::make();
    int calls = 0;
    UIFader::fadeOut(panel, 1.0f, [&] { ++calls; });
    engine.step();
    // Removes the component only; the panel and its fader live on. The alpha is 0.75 at this
    // point.
    SceneObject::destroy(*panel.getComponent<platform::CanvasGroup>());
    engine.step();  // the group goes at the end of this frame, at 0.5
    // The third step finds no group, adds one and writes 0.5 - 0.25. A fade begun anew on that
    // group would show 0.75.
    engine.step();
    // Stops the test here if no group was added, as the next line reads through the pointer.
    ASSERT_NE(panel.getComponent<platform::CanvasGroup>(), nullptr);
    EXPECT_FLOAT_EQ(panel.getComponent<platform::CanvasGroup>()->alpha, 0.25f)
        << "the new group carries on from where the fade was";
    engine.step();
    EXPECT_EQ(panel.getComponent<platform::CanvasGroup>()->alpha, 0.0f);
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace toolkit
