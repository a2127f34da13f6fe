#include "toolkit/interpolation/interpolation.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace toolkit {
namespace {

constexpr float kTolerance = 1e-5f;

struct CurveCase {
    const char* name;
    const InterpolationMain& curve;
    float a;
    float expected;
};

class CurveValues : public ::testing::TestWithParam<CurveCase> {};

TEST_P(CurveValues, GivesTheEasedFraction) {
    const CurveCase& c = GetParam();
    EXPECT_NEAR(c.curve.apply(c.a), c.expected, kTolerance) << c.name << " at " << c.a;
}

INSTANTIATE_TEST_SUITE_P(
    SharedInstances, CurveValues,
    ::testing::Values(CurveCase{"linear", Interpolation::linear, 0.25f, 0.25f},
                      CurveCase{"linear", Interpolation::linear, 1.0f, 1.0f},
                      CurveCase{"sine", Interpolation::sine, 0.0f, 0.0f},
                      CurveCase{"sine", Interpolation::sine, 0.5f, 0.5f},
                      CurveCase{"sine", Interpolation::sine, 1.0f, 1.0f},
                      CurveCase{"sine", Interpolation::sine, 0.25f, 0.14644661f},
                      CurveCase{"sineIn", Interpolation::sineIn, 0.0f, 0.0f},
                      CurveCase{"sineIn", Interpolation::sineIn, 0.5f, 0.29289322f},
                      CurveCase{"sineIn", Interpolation::sineIn, 1.0f, 1.0f},
                      CurveCase{"sineOut", Interpolation::sineOut, 0.0f, 0.0f},
                      CurveCase{"sineOut", Interpolation::sineOut, 0.5f, 0.70710678f},
                      CurveCase{"sineOut", Interpolation::sineOut, 1.0f, 1.0f},
                      // The top of the first arc, then the middle of the second (1 - 0.33) and third
                      // (1 - 0.1) segments, the end, and beyond the end.
                      CurveCase{"bounceOut", Interpolation::bounceOut, 0.0f, 0.0f},
                      CurveCase{"bounceOut", Interpolation::bounceOut, 0.4f, 1.0f},
                      CurveCase{"bounceOut", Interpolation::bounceOut, 0.6f, 0.67f},
                      CurveCase{"bounceOut", Interpolation::bounceOut, 0.9f, 0.9f},
                      CurveCase{"bounceOut", Interpolation::bounceOut, 1.0f, 1.0f},
                      CurveCase{"bounceOut", Interpolation::bounceOut, 1.2f, 1.0f},
                      CurveCase{"bounceIn", Interpolation::bounceIn, 0.0f, 0.0f},
                      CurveCase{"bounceIn", Interpolation::bounceIn, 0.4f, 0.33f},
                      CurveCase{"bounceIn", Interpolation::bounceIn, 1.0f, 1.0f}));

TEST(BounceOut, BuildsItsTablesWithTheFirstWidthDoubled) {
    struct TableCase {
        int bounces;
        std::array<float, 5> widths;
        std::array<float, 5> heights;
    };
    const TableCase cases[] = {
        {2, {1.2f, 0.4f}, {1.0f, 0.33f}},
        {3, {0.8f, 0.4f, 0.2f}, {1.0f, 0.33f, 0.1f}},
        {4, {0.68f, 0.34f, 0.2f, 0.15f}, {1.0f, 0.26f, 0.11f, 0.03f}},
        {5, {0.6f, 0.3f, 0.2f, 0.1f, 0.1f}, {1.0f, 0.45f, 0.3f, 0.15f, 0.06f}},
    };
    for (const TableCase& c : cases) {
        const BounceOut curve(c.bounces);
        ASSERT_EQ(curve.widths().size(), static_cast<std::size_t>(c.bounces));
        ASSERT_EQ(curve.heights().size(), static_cast<std::size_t>(c.bounces));
        for (int i = 0; i < c.bounces; ++i) {
            EXPECT_FLOAT_EQ(curve.widths()[i], c.widths[i]) << c.bounces << " bounces, " << i;
            EXPECT_FLOAT_EQ(curve.heights()[i], c.heights[i]) << c.bounces << " bounces, " << i;
        }
    }
}

TEST(BounceOut, EverySegmentDipsByItsHeightAtItsMiddle) {
    for (int bounces = BounceOut::kMinBounces; bounces <= BounceOut::kMaxBounces; ++bounces) {
        const BounceOut curve(bounces);
        EXPECT_NEAR(curve.apply(0.0f), 0.0f, kTolerance) << bounces;
        // Progress where segment i starts (the first one is entered at its middle).
        float start = -curve.widths()[0] * 0.5f;
        for (std::size_t i = 0; i < curve.widths().size(); ++i) {
            const float width = curve.widths()[i];
            if (i > 0) {
                EXPECT_NEAR(curve.apply(start + width * 0.5f), 1.0f - curve.heights()[i], 1e-4f)
                    << bounces << " bounces, segment " << i;
            }
            start += width;
        }
        // The 4-bounce table spans 1.03 of progress, so only the others close exactly at 1.
        if (bounces != 4) {
            EXPECT_NEAR(curve.apply(1.0f), 1.0f, 1e-4f) << bounces;
        }
        EXPECT_FLOAT_EQ(curve.apply(1.5f), 1.0f) << bounces;
    }
}

TEST(BounceOut, ClampsAnOutOfRangeBounceCount) {
    // A count below 2 would leave a zero-width table (NaN results, or no table at all).
    EXPECT_EQ(BounceOut(0).widths().size(), 2u);
    EXPECT_EQ(BounceOut(-3).widths().size(), 2u);
    EXPECT_EQ(BounceOut(9).widths().size(), 5u);
    EXPECT_FALSE(std::isnan(BounceOut(1).apply(0.7f)));
}

TEST(BounceIn, MirrorsBounceOut) {
    for (float a = -0.25f; a <= 1.25f; a += 0.03125f) {
        EXPECT_FLOAT_EQ(Interpolation::bounceIn.apply(a), 1.0f - Interpolation::bounceOut.apply(1.0f - a))
            << a;
    }
}

TEST(InterpolationMain, MapsBetweenTwoEndPoints) {
    EXPECT_FLOAT_EQ(Interpolation::linear.apply(10.0f, 20.0f, 0.25f), 12.5f);
    EXPECT_FLOAT_EQ(Interpolation::sine.apply(-4.0f, 4.0f, 0.5f), 0.0f);
    EXPECT_NEAR(Interpolation::bounceOut.apply(0.0f, 100.0f, 0.6f), 67.0f, 1e-3f);

    const InterpolationMain* curves[] = {&Interpolation::linear,    &Interpolation::sine,
                                         &Interpolation::sineIn,    &Interpolation::sineOut,
                                         &Interpolation::bounceOut, &Interpolation::bounceIn};
    for (const InterpolationMain* curve : curves) {
        for (float a : {0.0f, 0.3f, 0.5f, 0.77f, 1.0f, 1.2f}) {
            EXPECT_EQ(curve->apply(3.5f, 3.5f, a), 3.5f) << a;
        }
    }
}

TEST(InterpolationMain, SineCurvesHitTheirKnownPointsToAFloatStep) {
    // Angles of 30, 45, 60, 120 and 135 degrees, whose sines and cosines are known by heart. A third
    // is not exact in float, so a result may be a float step or so off.
    struct Point {
        const char* name;
        const InterpolationMain& curve;
        float a;
        float expected;
    };
    const Point points[] = {
        {"sine", Interpolation::sine, 1.0f / 3.0f, 0.25f},              // (1 - cos 60) / 2
        {"sine", Interpolation::sine, 2.0f / 3.0f, 0.75f},              // (1 - cos 120) / 2
        {"sine", Interpolation::sine, 0.25f, 0.14644661f},              // (1 - cos 45) / 2
        {"sine", Interpolation::sine, 0.75f, 0.85355339f},              // (1 - cos 135) / 2
        {"sineIn", Interpolation::sineIn, 2.0f / 3.0f, 0.5f},           // 1 - cos 60
        {"sineIn", Interpolation::sineIn, 1.0f / 3.0f, 0.13397460f},    // 1 - cos 30
        {"sineOut", Interpolation::sineOut, 1.0f / 3.0f, 0.5f},         // sin 30
        {"sineOut", Interpolation::sineOut, 2.0f / 3.0f, 0.86602540f},  // sin 60
        {"sineOut", Interpolation::sineOut, 0.5f, 0.70710678f},         // sin 45
    };
    for (const Point& p : points) {
        const float step = std::nextafter(p.expected, 2.0f) - p.expected;
        EXPECT_NEAR(p.curve.apply(p.a), p.expected, 2.0f * step) << p.name << " at " << p.a;
    }
}

TEST(BounceIn, KnownPointsOfTheMirroredTable) {
    // 1 - bounceOut(1 - a), worked out by hand on the 3-bounce table (widths 0.8, 0.4, 0.2;
    // heights 1, 0.33, 0.1): the dip of segment i is 4 x height x t x (1 - t).
    struct Point {
        float a;
        float expected;
    };
    const Point points[] = {
        {0.1f, 0.1f},        // segment 2 at t = 0.5: 4 x 0.1 x 0.25
        {0.2f, 0.0f},        // the end of segment 1
        {0.5f, 0.2475f},     // segment 1 at t = 0.25: 4 x 0.33 x 0.25 x 0.75
        {0.75f, 0.609375f},  // segment 0 at t = 0.8125: 4 x 0.8125 x 0.1875
        {-0.2f, 0.0f},       // before the start: bounceOut beyond its end is 1
    };
    for (const Point& p : points) {
        EXPECT_NEAR(Interpolation::bounceIn.apply(p.a), p.expected, 1e-5f) << p.a;
    }
}

}  // namespace
}  // namespace toolkit
