#pragma once

#include <cstdint>

namespace qelt {

class RectTransform;

// The queue of layouts to rebuild. A change marks the root of the layout it belongs to (the
// topmost of an unbroken chain of layout groups above it); once a frame, before drawing, every
// marked root is laid out once, parents before children, however many changes marked it.
class LayoutRebuilder {
public:
    static void markLayoutForRebuild(RectTransform* rect);
    // Lays out every marked root now (the frame's late step and the canvas drawing call it).
    static void rebuildAll();
    // Lays out rect's subtree now: its group or size fitter, then each active child's.
    static void forceRebuildLayoutImmediate(RectTransform* rect);
    // Roots laid out since the start of the run (for tests and counters).
    static std::uint64_t rebuildCount() noexcept;
    static bool isQueued(const RectTransform* rect);
};

}  // namespace qelt
