#include "platform/render/gl/gl_renderer.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "../../window/test_display.hpp"
#include "../png_reader.hpp"
#include "platform/app/screen.hpp"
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

const glm::vec4 kSky{0.25f, 0.55f, 0.95f, 1.0f};
const glm::vec4 kGrass{0.20f, 0.65f, 0.20f, 1.0f};
const glm::vec4 kBox{0.90f, 0.15f, 0.10f, 1.0f};

// Pixels of the last frame, top row first, with helpers to judge regions.
struct Frame {
    int width = 0;
    int height = 0;
    std::vector<glm::u8vec4> pixels;  // top-down

    glm::u8vec4 at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    // Mean colour of a box given as fractions of the frame (from the top-left).
    glm::vec3 mean(float x0, float y0, float x1, float y1) const {
        glm::dvec3 sum(0.0);
        int n = 0;
        for (int y = static_cast<int>(y0 * height); y < static_cast<int>(y1 * height); ++y) {
            for (int x = static_cast<int>(x0 * width); x < static_cast<int>(x1 * width); ++x) {
                sum += glm::dvec3(glm::vec3(at(x, y)));
                ++n;
            }
        }
        return n ? glm::vec3(sum / static_cast<double>(n)) / 255.0f : glm::vec3(0.0f);
    }
};

bool dominant(glm::vec3 c, int channel, float margin) {
    for (int i = 0; i < 3; ++i) {
        if (i != channel && c[channel] < c[i] + margin) return false;
    }
    return true;
}

class GlRendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_DISPLAY();
        engine = std::make_unique<Engine>();
        WindowSettings settings;
        settings.width = 270;
        settings.height = 480;
        window = Window::open(settings);
        ASSERT_NE(window, nullptr) << "a display is there, so the window must open";
        renderer = GlRenderer::create();
        ASSERT_NE(renderer, nullptr);
    }
    void TearDown() override {
        renderer.reset();
        window.reset();
        engine.reset();
    }

    // A step and a draw, as the window loop does them.
    Frame drawFrame() {
        engine->step();
        window->applyScreenSettings();
        const glm::ivec2 size = window->drawableSize();
        renderer->render(size);
        std::vector<glm::u8vec4> bottomUp;
        renderer->readPixels(size, bottomUp);
        window->swapBuffers();
        Frame f{size.x, size.y, {}};
        for (int y = size.y - 1; y >= 0; --y) {
            f.pixels.insert(f.pixels.end(), bottomUp.begin() + static_cast<std::ptrdiff_t>(y) * size.x,
                            bottomUp.begin() + static_cast<std::ptrdiff_t>(y + 1) * size.x);
        }
        return f;
    }

    SceneObject& camera(glm::vec3 position, glm::vec3 lookAt) {
        auto& cam = SceneObject::create("Main Camera");
        cam.setTag("MainCamera");
        cam.addComponent<Camera>().backgroundColor = kSky;
        cam.transform().setPosition(position);
        cam.transform().lookAt(lookAt);
        return cam;
    }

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
        text.rectTransform().setPosition({135, 440});
    }

    std::unique_ptr<Engine> engine;
    std::unique_ptr<Window> window;
    std::unique_ptr<GlRenderer> renderer;
};

}  // namespace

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
    const auto file = std::filesystem::temp_directory_path() / ("gl_tiny_scene_" + std::to_string(getpid()) + ".png");
    WindowLoopOptions options;
    options.window.width = 270;
    options.window.height = 480;
    options.openAudio = false;
    options.screenshots.push_back({0.0, file});
    int frames = 0;
    options.onFrame = [&frames](Engine&) { return ++frames < 3; };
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
    Frame f{img.width, img.height, img.pixels};
    EXPECT_TRUE(dominant(f.mean(0.0f, 0.22f, 1.0f, 0.30f), 2, 0.15f)) << "sky at the top";
    EXPECT_TRUE(dominant(f.mean(0.0f, 0.90f, 1.0f, 1.0f), 1, 0.2f)) << "ground at the bottom";
    EXPECT_TRUE(dominant(f.mean(0.45f, 0.45f, 0.55f, 0.55f), 0, 0.3f)) << "box in the middle";
    if (const char* keep = std::getenv("SKYDIVE_KEEP_SCREENSHOT"); keep && *keep) {
        std::filesystem::copy_file(file, keep, std::filesystem::copy_options::overwrite_existing);
    }
    std::filesystem::remove(file);
}
