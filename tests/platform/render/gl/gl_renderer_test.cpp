/*
 * Draws small scenes through the GL renderer into a real window and judges the pixels it reads
 * back. The fixture builds an engine, a window and a renderer for each test; helpers fill the
 * scene, and drawFrame() steps the engine, renders and returns the picture as a Frame with its top
 * row first. Tests then compare mean colours or pixel counts in regions given as fractions of the
 * frame, and some also check the renderer's counters. Setting changes stay on the renderer, so a
 * second drawFrame() in the same test shows the effect of one change on an otherwise equal scene.
 */
#include "platform/render/gl/gl_renderer.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "tests/support/test_display.hpp"
#include "../png_reader.hpp"
#include "platform/app/screen.hpp"
#include "platform/backend/desktop/window.hpp"
#include "platform/engine/engine.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/mesh_renderer.hpp"
#include "platform/render/particle_effect.hpp"
#include "platform/render/skinned_mesh_renderer.hpp"
#include "platform/render/sprite_renderer.hpp"
#include "platform/render/text_mesh.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/canvas_group.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/rect_transform.hpp"
#include "platform/ui/text.hpp"
#include "platform/window/window_loop.hpp"

using namespace platform;

namespace {

// Each of the three has a different strongest channel (blue, green, red), which is what lets
// dominant() tell sky, ground and box apart even after shading has changed their brightness.
const glm::vec4 kSky{0.25f, 0.55f, 0.95f, 1.0f};
const glm::vec4 kGrass{0.20f, 0.65f, 0.20f, 1.0f};
const glm::vec4 kBox{0.90f, 0.15f, 0.10f, 1.0f};

// Pixels of the last frame, top row first, with helpers to judge regions.
struct Frame {
    int width = 0;
    int height = 0;
    std::vector<glm::u8vec4> pixels;  // top-down

    // Rows lie one after another, so in a frame 270 wide the pixel (5, 2) is entry 2 * 270 + 5 =
    // 545. The index is not checked: x and y must lie inside the frame.
    glm::u8vec4 at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    // Mean colour of a box given as fractions of the frame (from the top-left).
    glm::vec3 mean(float x0, float y0, float x1, float y1) const {
        // Sums in double over thousands of pixels, then scales 0-255 down to 0-1 so that results
        // compare directly with the colours given to materials.
        glm::dvec3 sum(0.0);
        int n = 0;
        // Bounds are cut to whole pixels and the end is left out: 0.45 to 0.55 of a height of 480
        // covers rows 216 to 263. A box too thin to hold a pixel gives black instead of a division
        // by zero.
        for (int y = static_cast<int>(y0 * height); y < static_cast<int>(y1 * height); ++y) {
            for (int x = static_cast<int>(x0 * width); x < static_cast<int>(x1 * width); ++x) {
                sum += glm::dvec3(glm::vec3(at(x, y)));
                ++n;
            }
        }
        return n ? glm::vec3(sum / static_cast<double>(n)) / 255.0f : glm::vec3(0.0f);
    }
};

// True when the channel leads both others by at least the margin. For kSky, channel 2 and a margin
// of 0.15, blue 0.95 is compared with 0.25 + 0.15 and 0.55 + 0.15, and passes; a lead of exactly
// the margin passes too.
bool dominant(glm::vec3 c, int channel, float margin) {
    for (int i = 0; i < 3; ++i) {
        if (i != channel && c[channel] < c[i] + margin) return false;
    }
    return true;
}

class GlRendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a display the test body does not run, but GoogleTest still calls TearDown(),
        // which then resets empty pointers harmlessly.
        SKIP_WITHOUT_DISPLAY();
        engine = std::make_unique<Engine>();
        WindowSettings settings;
        settings.width = 270;
        settings.height = 480;
        window = Window::open(settings);
        ASSERT_NE(window, nullptr) << "a display is there, so the window must open";
        // GL calls need a context, so the renderer can only be made once the window is open.
        renderer = GlRenderer::create();
        ASSERT_NE(renderer, nullptr);
    }
    void TearDown() override {
        // Reverse order of SetUp(): the renderer goes while the window it drew into still exists,
        // and the engine goes last.
        renderer.reset();
        window.reset();
        engine.reset();
    }

    // A step and a draw, as the window loop does them.
    Frame drawFrame() {
        // The step comes first so that the picture shows the scene as it stands after this frame's
        // updates, including what the test changed just before the call.
        engine->step();
        window->applyScreenSettings();
        const glm::ivec2 size = window->drawableSize();
        renderer->render(size);
        std::vector<glm::u8vec4> bottomUp;
        // Read before the swap, because the back buffer's contents are undefined once the buffers
        // have been swapped.
        renderer->readPixels(size, bottomUp);
        window->swapBuffers();
        Frame f{size.x, size.y, {}};
        // GL hands rows over from the bottom up. Copying from row size.y - 1 down to 0 makes the
        // last row read, 479 of 480, row 0 of the Frame.
        for (int y = size.y - 1; y >= 0; --y) {
            f.pixels.insert(f.pixels.end(), bottomUp.begin() + static_cast<std::ptrdiff_t>(y) * size.x,
                            bottomUp.begin() + static_cast<std::ptrdiff_t>(y + 1) * size.x);
        }
        return f;
    }

    // Returns the object rather than the component, so tests that need other camera values fetch
    // the Camera from it.
    SceneObject& camera(glm::vec3 position, glm::vec3 lookAt) {
        auto& cam = SceneObject::create("Main Camera");
        cam.setTag("MainCamera");
        cam.addComponent<Camera>().backgroundColor = kSky;
        cam.transform().setPosition(position);
        // Aims from the current position, so the position has to be set first.
        cam.transform().lookAt(lookAt);
        return cam;
    }

    // Returns the renderer, through which a test reaches both the material and the transform for
    // further changes.
    MeshRenderer& shape(const char* name, PrimitiveType type, glm::vec3 position, glm::vec4 color) {
        auto& o = SceneObject::create(name);
        o.transform().setPosition(position);
        auto& r = o.addComponent<MeshRenderer>(type);
        r.material().color = color;
        return r;
    }

    // A box above a ground under a sky, and a white title on a canvas.
    void buildTinyScene() {
        camera({0, 4, -12}, {0, 1, 0});
        shape("Ground", PrimitiveType::Plane, {0, 0, 0}, kGrass).transform().setLocalScale({10, 1, 10});
        shape("Box", PrimitiveType::Cube, {0, 1, 0}, kBox).transform().setLocalScale({2, 2, 2});
        auto& canvas = SceneObject::create("Canvas");
        canvas.addComponent<Canvas>();
        auto& title = SceneObject::create("Title");
        title.transform().setParent(&canvas.transform());
        auto& text = title.addComponent<Text>("Skydive");
        text.fontSize = 40;
        text.color = glm::vec4(1.0f);
        text.alignment = TextAnchor::MiddleCenter;
        text.rectTransform().setSize({260, 60});
        // Canvas positions count from the bottom left, image rows from the top. A height of 60
        // centred on 440 spans 410 to 470, which in a frame 480 high is rows 10 to 70, where the
        // title test looks.
        text.rectTransform().setPosition({135, 440});
    }

    // Declared in order of dependence: should the members be destroyed without TearDown(), the
    // renderer still goes first and the engine last.
    std::unique_ptr<Engine> engine;
    std::unique_ptr<Window> window;
    std::unique_ptr<GlRenderer> renderer;
};

}  // namespace

// The regions below assume a frame of exactly 270 x 480, hence the size check ahead of them. The
// sky band covers rows 105 to 143, clear of the title, which ends at row 69.
TEST_F(GlRendererTest, DrawsSkyGroundBoxAndCanvasText) {
    buildTinyScene();
    const Frame f = drawFrame();
    ASSERT_EQ(f.width, 270);
    ASSERT_EQ(f.height, 480);

    const glm::vec3 sky = f.mean(0.0f, 0.22f, 1.0f, 0.30f);  // below the title, above the horizon
    const glm::vec3 ground = f.mean(0.0f, 0.90f, 1.0f, 1.0f);
    const glm::vec3 box = f.mean(0.45f, 0.45f, 0.55f, 0.55f);
    EXPECT_TRUE(dominant(sky, 2, 0.15f)) << "sky " << sky.x << " " << sky.y << " " << sky.z;
    EXPECT_TRUE(dominant(ground, 1, 0.2f)) << "ground " << ground.x << " " << ground.y << " " << ground.z;
    EXPECT_TRUE(dominant(box, 0, 0.3f)) << "box " << box.x << " " << box.y << " " << box.z;
    // The ground and the box; the canvas text does not count as an opaque mesh.
    EXPECT_EQ(renderer->lastFrame().opaqueMeshes, 2);

    // The title: white glyph pixels in its box, none in the sky beside it.
    int white = 0;
    for (int y = 10; y < 70; ++y) {
        for (int x = 0; x < f.width; ++x) {
            const glm::u8vec4 p = f.at(x, y);
            if (p.x > 230 && p.y > 230 && p.z > 230) ++white;
        }
    }
    EXPECT_GT(white, 150);
    // The same test for white inside the sky band proves that the count above came from glyphs and
    // not from a sky bright enough to pass as white.
    int whiteInSky = 0;
    for (int y = 110; y < 140; ++y) {
        for (int x = 0; x < f.width; ++x) {
            const glm::u8vec4 p = f.at(x, y);
            if (p.x > 230 && p.y > 230 && p.z > 230) ++whiteInSky;
        }
    }
    EXPECT_EQ(whiteInSky, 0);
}

TEST_F(GlRendererTest, ScreenshotOfTheTinySceneReadsBackAsTheFrame) {
    buildTinyScene();
    const auto file =
        std::filesystem::temp_directory_path() / ("gl_tiny_scene_" + std::to_string(getpid()) + ".png");
    WindowLoopOptions options;
    options.window.width = 270;
    options.window.height = 480;
    options.openAudio = false;
    options.screenshots.push_back({0.0, file});
    int frames = 0;
    // Returning false ends the loop. The counter rises before the comparison, so calls one and two
    // continue and the third stops, which gives the three frames expected below.
    options.onFrame = [&frames](Engine&) { return ++frames < 3; };
    // The renderer is released before the window it belongs to. The engine stays, as the loop runs
    // the scene already built in it.
    renderer.reset();
    window.reset();  // the loop opens its own
    const WindowLoopResult result = runWindowed(*engine, options);
    ASSERT_TRUE(result.opened);
    EXPECT_EQ(result.screenshotsSaved, 1);
    EXPECT_EQ(result.frames, 3);

    const png_test::Image img = png_test::readFile(file);
    ASSERT_EQ(img.error, "");
    ASSERT_EQ(img.width, 270);
    ASSERT_EQ(img.height, 480);
    // Same regions and margins as for the frame read directly from GL. A file stored upside down
    // would put the ground where sky is expected and fail.
    Frame f{img.width, img.height, img.pixels};
    EXPECT_TRUE(dominant(f.mean(0.0f, 0.22f, 1.0f, 0.30f), 2, 0.15f)) << "sky at the top";
    EXPECT_TRUE(dominant(f.mean(0.0f, 0.90f, 1.0f, 1.0f), 1, 0.2f)) << "ground at the bottom";
    EXPECT_TRUE(dominant(f.mean(0.45f, 0.45f, 0.55f, 0.55f), 0, 0.3f)) << "box in the middle";
    // Set this variable to a path to keep a copy for looking at; an empty value counts as unset.
    // The copy has to be made before the file is removed.
    if (const char* keep = std::getenv("SKYDIVE_KEEP_SCREENSHOT"); keep && *keep) {
        std::filesystem::copy_file(file, keep, std::filesystem::copy_options::overwrite_existing);
    }
    std::filesystem::remove(file);
}

namespace {

// Cuts the region to whole pixels as Frame::mean() does, so equal fractions cover equal pixels in
// both. A match adds 1, anything else 0.
int countPixels(const Frame& f, float x0, float y0, float x1, float y1, bool (*match)(glm::u8vec4)) {
    int n = 0;
    for (int y = static_cast<int>(y0 * f.height); y < static_cast<int>(y1 * f.height); ++y) {
        for (int x = static_cast<int>(x0 * f.width); x < static_cast<int>(x1 * f.width); ++x)
            n += match(f.at(x, y));
    }
    return n;
}

// The five colour tests exclude one another, so no pixel counts twice: red needs green below 80
// where yellow needs it above 180, and white needs all three channels high.
bool isMagenta(glm::u8vec4 p) { return p.x > 200 && p.z > 200 && p.y < 60; }
bool isRed(glm::u8vec4 p) { return p.x > 180 && p.y < 80 && p.z < 80; }
bool isYellow(glm::u8vec4 p) { return p.x > 180 && p.y > 180 && p.z < 80; }
bool isGreen(glm::u8vec4 p) { return p.y > 150 && p.x < 80 && p.z < 80; }
bool isWhite(glm::u8vec4 p) { return p.x > 200 && p.y > 200 && p.z > 200; }

// A square of size * size equal texels, so the sampled colour is the same wherever the texture is
// read.
std::shared_ptr<Texture> solidTexture(glm::u8vec4 color, int size) {
    return std::make_shared<Texture>("solid", size, size,
                                     std::vector<glm::u8vec4>(static_cast<std::size_t>(size * size), color));
}

// A quad whose second shape pulls its top edge up by one unit.
std::shared_ptr<Mesh> stretchyQuad() {
    // Works on a copy, so the added shape does not end up in the mesh that Mesh::primitive()
    // returned.
    auto mesh = std::make_shared<Mesh>(*Mesh::primitive(PrimitiveType::Quad));
    // The shape is given as full vertex positions, not as offsets: it starts from the mesh's own
    // vertices and changes only those above the middle.
    std::vector<glm::vec3> target = mesh->vertices;
    for (glm::vec3& v : target) {
        if (v.y > 0.0f) v.y += 1.0f;
    }
    mesh->addBlendShape("stretch", target);
    return mesh;
}

}  // namespace

TEST_F(GlRendererTest, WorldRightIsScreenRightAndBackFacesAreCulled) {
    // Without the gradient the background is the camera's plain black, so a magenta pixel can only
    // come from a quad.
    renderer->settings.skyGradient = false;
    camera({0, 0, -10}, {0, 0, 0}).getComponent<Camera>()->backgroundColor = {0, 0, 0, 1};
    const glm::vec4 magenta{1, 0, 1, 1};
    auto& front = shape("facing", PrimitiveType::Quad, {2, 0, 0}, magenta);
    // Unlit, so the material's colour reaches the screen without shading and fits the narrow
    // limits of isMagenta().
    front.material().lit = false;
    front.transform().setLocalScale({2, 2, 1});
    auto& back = shape("turned away", PrimitiveType::Quad, {-2, 0, 0}, magenta);
    back.material().lit = false;
    back.transform().setLocalScale({2, 2, 1});
    back.transform().setEulerAngles({0, 180, 0});

    const Frame f = drawFrame();
    // The region is 54 x 48 = 2592 pixels, of which more than 90 percent, about 2333, must be
    // magenta. If the picture were mirrored, this quad would land in the left half and fail both
    // checks.
    EXPECT_GT(countPixels(f, 0.70f, 0.45f, 0.90f, 0.55f, isMagenta), 0.9 * 0.2 * 0.1 * f.width * f.height);
    EXPECT_EQ(countPixels(f, 0.0f, 0.0f, 0.5f, 1.0f, isMagenta), 0) << "a quad seen from behind is culled";
}

TEST_F(GlRendererTest, AMirroringScaleStillShowsTheOutsideOfAMesh) {
    camera({0, 2, -6}, {0, 0, 0});
    auto& box = shape("box", PrimitiveType::Cube, {0, 0, 0}, {0.2f, 0.8f, 0.3f, 1});
    box.transform().setLocalScale({1.5f, 1.5f, 1.5f});
    const glm::vec3 plain = drawFrame().mean(0.45f, 0.45f, 0.55f, 0.55f);
    // A negative scale on one axis reverses the winding of the triangles. Culling that ignored
    // this would drop the outer faces and show the inner ones, whose shading differs. A cube looks
    // the same mirrored in x, so the colours must agree within 0.02, about 5 steps of 255.
    box.transform().setLocalScale({-1.5f, 1.5f, 1.5f});
    const glm::vec3 mirrored = drawFrame().mean(0.45f, 0.45f, 0.55f, 0.55f);
    EXPECT_NEAR(mirrored.x, plain.x, 0.02f);
    EXPECT_NEAR(mirrored.y, plain.y, 0.02f);
    EXPECT_NEAR(mirrored.z, plain.z, 0.02f);
}

TEST_F(GlRendererTest, SteadyFramesUploadAndRasteriseNothing) {
    camera({0, 0, -10}, {0, 0, 0});
    shape("box", PrimitiveType::Cube, {-2, 0, 0}, kBox);
    auto& cloth = SceneObject::create("cloth").addComponent<SkinnedMeshRenderer>(stretchyQuad());
    cloth.transform().setPosition({2, 0, 0});
    auto& world = SceneObject::create("sign").addComponent<TextMesh>("Level 1");
    world.transform().setPosition({0, 3, 0});
    auto& canvas = SceneObject::create("Canvas");
    canvas.addComponent<Canvas>();
    auto& label = SceneObject::create("label");
    label.transform().setParent(&canvas.transform());
    auto& text = label.addComponent<Text>("Score 0");
    auto& icon = SceneObject::create("icon");
    icon.transform().setParent(&canvas.transform());
    icon.addComponent<Image>(Sprite::fromTexture(solidTexture({255, 255, 0, 255}, 4), "dot"));

    // The first frame does all the uploads; the counts taken after it are the baseline for
    // everything below.
    drawFrame();
    const long meshes = renderer->meshUploads();
    const long textures = renderer->textureUploads();
    const long texts = renderer->textRasterizations();
    EXPECT_EQ(meshes, 2);    // the cube and the cloth
    EXPECT_EQ(textures, 1);  // the icon's image
    EXPECT_EQ(texts, 2);     // the sign and the label
    for (int i = 0; i < 3; ++i) drawFrame();
    EXPECT_EQ(renderer->meshUploads(), meshes);
    EXPECT_EQ(renderer->textureUploads(), textures);
    EXPECT_EQ(renderer->textRasterizations(), texts);

    text.color = {1, 0, 0, 0.5f};  // colour and fades are not in the raster
    drawFrame();
    EXPECT_EQ(renderer->textRasterizations(), texts);
    // New words need a new raster, but only for this label: the sign keeps its own, so the count
    // rises by one and not by two.
    text.text = "Score 1";
    drawFrame();
    EXPECT_EQ(renderer->textRasterizations(), texts + 1);

    // A new weight moves the cloth's vertices, so its mesh is uploaded again while the cube's is
    // not.
    cloth.setBlendShapeWeight(0, 50.0f);
    drawFrame();
    EXPECT_EQ(renderer->meshUploads(), meshes + 1);
    cloth.setBlendShapeWeight(0, 50.0f);
    drawFrame();
    EXPECT_EQ(renderer->meshUploads(), meshes + 1) << "the same weight again changes nothing";
}

TEST_F(GlRendererTest, TransparentMeshesAndCanvasGroupsBlend) {
    renderer->settings.skyGradient = false;
    camera({0, 0, -10}, {0, 0, 0}).getComponent<Camera>()->backgroundColor = {0, 0, 0, 1};
    auto& veil = shape("veil", PrimitiveType::Quad, {-1.6f, 0, 0}, {1, 1, 1, 0.5f});
    veil.material().lit = false;
    veil.transform().setLocalScale({3, 20, 1});
    auto& canvas = SceneObject::create("Canvas");
    canvas.addComponent<Canvas>();
    // The group sits on the canvas, and its alpha has to reach the panel below it.
    canvas.addComponent<CanvasGroup>().alpha = 0.5f;
    auto& panel = SceneObject::create("panel");
    panel.transform().setParent(&canvas.transform());
    auto& image = panel.addComponent<Image>();
    image.color = {1, 0, 0, 1};
    image.rectTransform().setSize({135, 480});
    // A width of 135 centred on 202.5 spans 135 to 270, the right half of the frame, which keeps
    // the panel off the veil on the left.
    image.rectTransform().setPosition({202.5f, 240});

    const Frame f = drawFrame();
    const glm::vec3 left = f.mean(0.1f, 0.4f, 0.3f, 0.6f);
    const glm::vec3 right = f.mean(0.7f, 0.4f, 0.9f, 0.6f);
    // White at alpha 0.5 over black gives 0.5 in each channel. On the right, opaque red under a
    // group alpha of 0.5 gives red 0.5 and green 0.
    EXPECT_NEAR(left.x, 0.5f, 0.02f);
    EXPECT_NEAR(left.y, 0.5f, 0.02f);
    EXPECT_NEAR(right.x, 0.5f, 0.02f);
    EXPECT_NEAR(right.y, 0.0f, 0.02f);
    // The two counters are separate: the veil is the one transparent item, and the faded panel
    // counts only as a UI element.
    EXPECT_EQ(renderer->lastFrame().transparentItems, 1);
    EXPECT_EQ(renderer->lastFrame().uiElements, 1);
}

TEST_F(GlRendererTest, DrawsSpritesParticlesAndOutlinedTextMeshes) {
    renderer->settings.skyGradient = false;
    camera({0, 0, -10}, {0, 0, 0}).getComponent<Camera>()->backgroundColor = {0, 0, 0, 1};
    auto& sprite = SceneObject::create("sprite").addComponent<SpriteRenderer>(
        Sprite::fromTexture(solidTexture({255, 0, 0, 255}, 100), "red"));  // 1 x 1 world unit
    sprite.transform().setPosition({-1.5f, 3, 0});
    sprite.transform().setLocalScale({1.5f, 1.5f, 1});

    // One burst, no further emission and a long lifetime hold the count at exactly 20. With
    // neither speed nor gravity the particles stay where they appeared, and equal start and end
    // colours keep them yellow.
    ParticleSettings sparks;
    sparks.burstCount = 20;
    sparks.emissionRate = 0.0f;
    sparks.startSpeed = 0.0f;
    sparks.gravity = glm::vec3(0.0f);
    sparks.startSize = 1.5f;
    sparks.lifetime = 100.0f;
    sparks.startColor = sparks.endColor = {1, 1, 0, 1};
    auto& sparksObject = SceneObject::create("sparks");
    sparksObject.transform().setPosition({1.5f, 3, 0});  // before the burst on awake
    sparksObject.addComponent<ParticleEffect>(sparks, 32);

    auto& sign = SceneObject::create("sign").addComponent<TextMesh>("HH");
    sign.transform().setPosition({0, -3, 0});
    sign.fontSize = 20.0f;  // two world units per em
    sign.color = {0, 1, 0, 1};
    auto outlined = std::make_shared<FontMaterial>();
    // The face is green and the background black, so white pixels in the text's region can only be
    // outline.
    outlined->outlineEnabled = true;
    outlined->outlineWidth = 0.5f;
    outlined->outlineColor = {1, 1, 1, 1};
    sign.setFontSharedMaterial(outlined);

    const Frame f = drawFrame();
    EXPECT_GT(countPixels(f, 0.15f, 0.15f, 0.45f, 0.35f, isRed), 500) << "the sprite, upper left";
    EXPECT_GT(countPixels(f, 0.55f, 0.15f, 0.85f, 0.35f, isYellow), 500) << "the particles, upper right";
    EXPECT_GT(countPixels(f, 0.1f, 0.6f, 0.9f, 0.9f, isGreen), 300) << "the text's face";
    EXPECT_GT(countPixels(f, 0.1f, 0.6f, 0.9f, 0.9f, isWhite), 100) << "the text's outline";
    EXPECT_EQ(renderer->lastFrame().particles, 20);
    // The sprite, the effect and the text: the 20 particles together make one item.
    EXPECT_EQ(renderer->lastFrame().transparentItems, 3);
}

TEST_F(GlRendererTest, WithoutACameraTheCanvasStillDraws) {
    auto& canvas = SceneObject::create("Canvas");
    canvas.addComponent<Canvas>();
    auto& panel = SceneObject::create("panel");
    panel.transform().setParent(&canvas.transform());
    auto& image = panel.addComponent<Image>();
    image.color = {1, 1, 1, 1};
    image.rectTransform().setPosition({135, 240});

    const Frame f = drawFrame();
    EXPECT_FALSE(renderer->lastFrame().camera);
    // Canvas height 240 is the middle of a frame 480 high, so the image's centre has the same row
    // counted from either end.
    EXPECT_TRUE(isWhite(f.at(135, 240)));
    // Away from the image the frame must be opaque black, the result of a clear and not of
    // leftover pixels.
    EXPECT_EQ(f.at(5, 5), glm::u8vec4(0, 0, 0, 255));
}

// A frame drawn at half the drawable's resolution (the window's answer to a
// lower quality setting) is scaled onto the whole drawable: the canvas's
// bottom-left quarter covers the window's bottom-left quarter.
TEST_F(GlRendererTest, AFrameAtALowerResolutionIsScaledOntoTheWholeWindow) {
    const glm::ivec2 drawable = window->drawableSize();
    const glm::ivec2 half = drawable / 2;
    Screen::setSize(half.x, half.y);  // canvases lay out in the frame's pixels
    camera({0, 4, -12}, {0, 1, 0});
    auto& canvas = SceneObject::create("Canvas");
    canvas.addComponent<Canvas>();
    auto& quarter = SceneObject::create("Quarter");
    quarter.transform().setParent(&canvas.transform());
    auto& image = quarter.addComponent<Image>();
    image.color = kBox;
    // For a drawable of 270 x 480 the frame is 135 x 240 and the image 67.5 x 120, centred on
    // (33.75, 60). It therefore starts exactly in the corner, and doubling it covers 135 x 240 of
    // the window.
    image.rectTransform().setSize(glm::vec2(half) / 2.0f);
    image.rectTransform().setPosition(glm::vec2(half) / 4.0f);
    engine->step();
    // The steps are spelled out here because drawFrame() renders at the drawable's own size. The
    // first size is the frame's, the second that of the window it is scaled onto; the pixels are
    // read back at the second.
    renderer->render(half, drawable);
    std::vector<glm::u8vec4> bottomUp;
    renderer->readPixels(drawable, bottomUp);
    window->swapBuffers();
    Frame f{drawable.x, drawable.y, {}};
    for (int y = drawable.y - 1; y >= 0; --y) {
        f.pixels.insert(f.pixels.end(), bottomUp.begin() + static_cast<std::ptrdiff_t>(y) * drawable.x,
                        bottomUp.begin() + static_cast<std::ptrdiff_t>(y + 1) * drawable.x);
    }
    EXPECT_TRUE(dominant(f.mean(0.02f, 0.77f, 0.23f, 0.98f), 0, 0.3f)) << "the box fills the window's corner";
    // A frame left at half height in the lower corner would not reach these upper rows, so this
    // check depends on the scaling.
    EXPECT_TRUE(dominant(f.mean(0.02f, 0.02f, 0.98f, 0.3f), 2, 0.2f)) << "the sky at the top";
    EXPECT_FALSE(dominant(f.mean(0.02f, 0.02f, 0.98f, 0.7f), 0, 0.1f)) << "no box above it";
    EXPECT_FALSE(dominant(f.mean(0.3f, 0.77f, 0.98f, 0.98f), 0, 0.1f)) << "nor beside it";
}

// Far surfaces fade into the sky's horizon colour; near ones keep their own;
// with the haze off a far surface keeps its colour too.
TEST_F(GlRendererTest, FarSurfacesFadeIntoTheHorizonHaze) {
    auto& cam = camera({0, 0, -10}, {0, 0, 0});
    // The far quad is 2010 units from the camera and must not be clipped.
    cam.getComponent<Camera>()->farClipPlane = 5000.0f;
    const glm::vec4 magenta{1, 0, 1, 1};
    auto& near = shape("near", PrimitiveType::Quad, {-1.5f, 0, 0}, magenta);
    near.material().lit = false;
    near.transform().setLocalScale({2, 2, 1});
    // As wide on screen as the near one, two thousand units further.
    auto& far = shape("far", PrimitiveType::Quad, {1.5f * 201.0f, 0, 2000.0f}, magenta);
    far.material().lit = false;
    far.transform().setLocalScale({2.0f * 201.0f, 2.0f * 201.0f, 1});
    // The sky colour moved 45 percent towards white, about (0.59, 0.75, 0.97). It has to stay in
    // step with the horizon colour the renderer uses.
    const glm::vec3 horizon = glm::mix(glm::vec3(kSky), glm::vec3(1.0f), 0.45f);

    Frame f = drawFrame();
    const glm::vec3 nearColor = f.mean(0.2f, 0.47f, 0.3f, 0.53f);
    const glm::vec3 farColor = f.mean(0.7f, 0.47f, 0.8f, 0.53f);
    EXPECT_LT(glm::distance(nearColor, glm::vec3(magenta)), 0.05f) << "near: its own colour";
    EXPECT_LT(glm::distance(farColor, horizon), 0.05f) << "far: the haze";

    // Zero switches the haze off.
    renderer->settings.fogDistance = 0.0f;
    f = drawFrame();
    EXPECT_LT(glm::distance(f.mean(0.7f, 0.47f, 0.8f, 0.53f), glm::vec3(magenta)), 0.05f) << "no haze";
}

// A wide lit floor is patched light and dark by the ground pattern, and one
// flat colour without it.
TEST_F(GlRendererTest, TheGroundPatternPatchesUpwardFaces) {
    renderer->settings.fogDistance = 0.0f;  // only the pattern varies the floor
    // Looking straight down would be parallel to the up axis and leave the camera's roll
    // undefined; the 0.01 in z avoids that.
    camera({0, 60, 0}, {0, 0, 0.01f});
    shape("floor", PrimitiveType::Plane, {0, 0, 0}, kGrass).transform().setLocalScale({40, 1, 40});
    // Difference between the brightest and darkest green among 64 sample boxes, each 0.05 of the
    // frame wide and 0.1 apart, from 0.1 to 0.85. Averaging within a box evens out single pixels
    // but keeps larger patches.
    auto spread = [](const Frame& f) {
        float lo = 1.0f;
        float hi = 0.0f;
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                const float g =
                    f.mean(0.1f + 0.1f * x, 0.1f + 0.1f * y, 0.15f + 0.1f * x, 0.15f + 0.1f * y).y;
                lo = std::min(lo, g);
                hi = std::max(hi, g);
            }
        }
        return hi - lo;
    };
    EXPECT_GT(spread(drawFrame()), 0.03f) << "patches";
    renderer->settings.groundPattern = 0.0f;
    EXPECT_LT(spread(drawFrame()), 0.01f) << "flat";
}

// The sky fills only what the opaque meshes leave uncovered, however far they are (up to
// the far plane), and shows through the transparent ones in front of it.
TEST_F(GlRendererTest, TheSkyIsBehindOpaqueMeshesAndUnderTransparentOnes) {
    renderer->settings.fogDistance = 0.0f;  // every mesh keeps its own colour
    auto& cam = camera({0, 0, -10}, {0, 0, 0});
    // The far quad at z 88 is 98 units from the camera, 2 short of this plane.
    cam.getComponent<Camera>()->farClipPlane = 100.0f;
    const glm::vec4 magenta{1, 0, 1, 1};
    // Just inside the far plane, on the left half of the screen.
    auto& far = shape("far", PrimitiveType::Quad, {-40.0f, 0, 88.0f}, magenta);
    far.material().lit = false;
    far.transform().setLocalScale({80, 200, 1});
    auto& veil = shape("veil", PrimitiveType::Quad, {2.0f, 0, 0}, {1, 1, 1, 0.5f});
    veil.material().lit = false;
    veil.transform().setLocalScale({2, 2, 1});

    // The bare sky is measured first in the very region the veil will cover, so the expected mix
    // needs no knowledge of the gradient.
    veil.sceneObject().setActive(false);
    const glm::vec3 sky = drawFrame().mean(0.7f, 0.47f, 0.8f, 0.53f);
    veil.sceneObject().setActive(true);
    const Frame f = drawFrame();
    EXPECT_LT(glm::distance(f.mean(0.1f, 0.3f, 0.3f, 0.7f), glm::vec3(magenta)), 0.05f) << "the far mesh";
    const glm::vec3 veiled = f.mean(0.7f, 0.47f, 0.8f, 0.53f);
    // White at alpha 0.5 must land halfway between that sky and white. Were the sky drawn after
    // the veil, or missing beneath it, the colour would miss this mark.
    EXPECT_LT(glm::distance(veiled, glm::mix(sky, glm::vec3(1.0f), 0.5f)), 0.03f)
        << "half sky, half veil: " << veiled.x << " " << veiled.y << " " << veiled.z;
    EXPECT_TRUE(dominant(sky, 2, 0.1f)) << "sky " << sky.x << " " << sky.y << " " << sky.z;
}

// Opaque meshes in the same place: the one drawn later shows, on every pixel (a tie in depth
// goes to the later mesh), whichever order they come in.
TEST_F(GlRendererTest, OfTwoOpaqueMeshesInOnePlaceTheLaterOneShowsOnEveryPixel) {
    renderer->settings.skyGradient = false;
    camera({0, 0, -10}, {0, 0, 0});
    const glm::vec4 red{1, 0, 0, 1};
    const glm::vec4 green{0, 1, 0, 1};
    // Running both orders shows that the drawing order decides, and not something about the
    // colours.
    for (const auto& [first, second] : {std::pair{red, green}, std::pair{green, red}}) {
        SCOPED_TRACE(::testing::Message() << "later: " << second.x << " " << second.y << " " << second.z);
        auto& a = shape("first", PrimitiveType::Sphere, {0, 0, 0}, first);
        auto& b = shape("second", PrimitiveType::Sphere, {0, 0, 0}, second);
        for (MeshRenderer* r : {&a, &b}) {
            r->material().lit = false;
            r->transform().setLocalScale({4, 4, 4});
        }
        const Frame f = drawFrame();
        int others = 0;
        // The middle fifth in each direction, columns 108 to 161 and rows 192 to 287, lies well
        // within the spheres. Both have the same shape, place and scale, so their depths tie
        // there.
        for (int y = f.height * 2 / 5; y < f.height * 3 / 5; ++y) {
            for (int x = f.width * 2 / 5; x < f.width * 3 / 5; ++x) {
                if (glm::distance(glm::vec3(f.at(x, y)) / 255.0f, glm::vec3(second)) > 0.02f) ++others;
            }
        }
        EXPECT_EQ(others, 0);
        EXPECT_EQ(renderer->lastFrame().opaqueMeshes, 2);
        // Hidden, so that the next round draws only its own two spheres and again counts two
        // opaque meshes.
        a.sceneObject().setActive(false);
        b.sceneObject().setActive(false);
    }
}
