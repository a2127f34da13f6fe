#include "platform/math/rotation.hpp"

#include <gtest/gtest.h>

namespace {

void expectNear(glm::vec3 a, glm::vec3 b, float tol = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

}  // namespace

TEST(Rotation, EulerRoundTripsIntoZeroTo360) {
    const struct {
        glm::vec3 in;
        glm::vec3 out;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}},    {{30, 45, 60}, {30, 45, 60}},     {{-10, -20, -30}, {350, 340, 330}},
        {{0, 370, 0}, {0, 10, 0}}, {{10, 200, 300}, {10, 200, 300}},
    };
    for (const auto& c : cases) expectNear(platform::eulerFromQuat(platform::quatFromEuler(c.in)), c.out);
}

TEST(Rotation, EulerAppliesZThenXThenY) {
    // Z 90 turns +X to +Y; then X 90 turns +Y to +Z; then Y 90 turns +Z to +X.
    const glm::quat q = platform::quatFromEuler({90, 90, 90});
    expectNear(q * glm::vec3(1, 0, 0), {1, 0, 0});
    // Yaw 90 turns forward (+Z) to the right (+X).
    expectNear(platform::quatFromEuler({0, 90, 0}) * glm::vec3(0, 0, 1), {1, 0, 0});
}

TEST(Rotation, LookRotationPointsForwardAlongDirection) {
    const glm::vec3 dirs[] = {{1, 0, 0}, {0, 0, -1}, {0.3f, -0.5f, 0.8f}, {0, -1, 0}};
    for (glm::vec3 d : dirs) {
        const glm::quat q = platform::lookRotation(d);
        expectNear(q * glm::vec3(0, 0, 1), glm::normalize(d));
    }
    expectNear(platform::eulerFromQuat(platform::lookRotation({1, 0, 0})), {0, 90, 0});
}
