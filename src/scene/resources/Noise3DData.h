#pragma once

#include <cstdint>
#include <span>

namespace qelt {

// The 64x64x64 noise volume written at build time by GenerateNoise3D (x fastest, then y, then z).
std::span<const std::uint8_t> noise3DData();

}  // namespace qelt
