#pragma once

#include <cstdint>

namespace qelt {

// Which pairs of the 32 layers a world keeps from colliding; a pair is set both ways at once.
// Layers out of range are never ignored and cannot be set.
class LayerCollisionMatrix {
public:
    static constexpr int kLayerCount = 32;

    // False (and nothing changes) when a layer is out of range.
    bool set(int layer1, int layer2, bool ignore) {
        if (!inRange(layer1) || !inRange(layer2)) return false;
        mark(layer1, layer2, ignore);
        mark(layer2, layer1, ignore);
        return true;
    }
    bool ignores(int layer1, int layer2) const {
        return inRange(layer1) && inRange(layer2) && ((rows_[layer1] >> layer2) & 1u);
    }

private:
    static bool inRange(int layer) { return layer >= 0 && layer < kLayerCount; }
    void mark(int row, int column, bool ignore) {
        if (ignore)
            rows_[row] |= 1u << column;
        else
            rows_[row] &= ~(1u << column);
    }

    std::uint32_t rows_[kLayerCount] = {};
};

}  // namespace qelt
