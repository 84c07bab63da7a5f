#pragma once

#include <cstdint>

// The masking constants shared by the client and qelt-pack, which masks the bundles the client unmasks.
// Changing any of them makes every masked file already shipped unreadable.
namespace qelt::mask {

// Linear congruential generator of the Lua bundle mask: seed = seed * A + C (mod 2^32).
inline constexpr std::uint32_t LuaBundleA = 1664525u;
inline constexpr std::uint32_t LuaBundleC = 1013904223u;

// One-byte mask of masked texts; below 0x08 so that every UTF-8 lead byte keeps its length class.
inline constexpr std::uint8_t StringXorMask = 0x07;

}  // namespace qelt::mask
