#pragma once
// Where text sits in its box, shared by UI texts and text meshes.

namespace platform {

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};

// -1 left / lower, 0 centre, 1 right / upper.
inline int horizontalOf(TextAnchor a) { return static_cast<int>(a) % 3 - 1; }
inline int verticalOf(TextAnchor a) { return 1 - static_cast<int>(a) / 3; }

}  // namespace platform
