/*
 * Builds the packed block by appending little-endian fields to one byte vector, tile after tile.
 * For each tile, encode first counts the instances per draw call and checks their numbers, then
 * writes the draw-call entries, the centre, the byte length and the records. The counts must be
 * known first because they stand in the entries, ahead of the records. A refusal throws, so no
 * partly built block reaches the caller.
 */
#include "src/scene/TileBlockWriter.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include <fmt/format.h>

namespace qelt {

namespace {

// Shifts the unsigned form of v, lowest byte first, so negative numbers keep their
// two's-complement bits: 515 becomes 03 02 00 00.
void int32(std::vector<std::uint8_t>& out, std::int32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
}

void float32(std::vector<std::uint8_t>& out, float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    int32(out, static_cast<std::int32_t>(bits));
}

// `v` in units of 1 / `per`, rounded to the nearest step; the caller has checked the range.
void fixed16(std::vector<std::uint8_t>& out, float v, float per) {
    // With per at 100, 1.5 becomes 150 and the bytes 96 00; -1.5 becomes -150 and 6A FF.
    const auto s = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * per)));
    out.push_back(static_cast<std::uint8_t>(s));
    out.push_back(static_cast<std::uint8_t>(s >> 8));
}

// Refuses NaN and infinity. The small margin admits a float that lies a rounding error above the
// limit; 327.67 with the margin still rounds to 32767, the largest int16.
bool fits(float v, float limit) {
    return std::isfinite(v) && std::fabs(v) <= limit + limit * 1e-6f;
}

}  // namespace

std::vector<std::uint8_t> TileBlockWriter::encode(const std::vector<Tile>& tiles) {
    std::vector<std::uint8_t> out;
    int32(out, static_cast<std::int32_t>(tiles.size()));
    for (std::size_t t = 0; t < tiles.size(); ++t) {
        const Tile& tile = tiles[t];
        auto refuse = [t](const std::string& why) {
            throw std::invalid_argument(fmt::format("tile {}: {}", t, why));
        };
        if (tile.drawCalls.size() > 255)
            refuse(fmt::format("{} draw calls, at most 255", tile.drawCalls.size()));
        // Keeps the length in bytes, 22 per instance, within the int32 written below.
        if (tile.instances.size() > 0x7FFFFFFF / 22)
            refuse(fmt::format("{} instances", tile.instances.size()));
        std::vector<std::int32_t> counts(tile.drawCalls.size(), 0);
        for (const Instance& in : tile.instances) {
            if (in.slot >= counts.size()) refuse(fmt::format("an instance names draw call {}", in.slot));
            ++counts[in.slot];
            if (!fits(in.position.x, MaxHundredths) || !fits(in.position.y, MaxHundredths) ||
                !fits(in.position.z, MaxHundredths))
                refuse(fmt::format("position ({}, {}, {}) is beyond ±{}", in.position.x, in.position.y,
                                   in.position.z, MaxHundredths));
            // Only the y rotation is stored as a float, so it has to be finite but has no range
            // limit.
            if (!fits(in.euler.x, MaxHundredths) || !fits(in.euler.z, MaxHundredths) ||
                !std::isfinite(in.euler.y))
                refuse(fmt::format("rotation ({}, {}, {}) is beyond ±{} about x or z", in.euler.x, in.euler.y,
                                   in.euler.z, MaxHundredths));
            if (!fits(in.scale.x, MaxThousandths) || !fits(in.scale.y, MaxThousandths) ||
                !fits(in.scale.z, MaxThousandths))
                refuse(fmt::format("scale ({}, {}, {}) is beyond ±{}", in.scale.x, in.scale.y, in.scale.z,
                                   MaxThousandths));
        }
        out.push_back(static_cast<std::uint8_t>(tile.drawCalls.size()));
        for (std::size_t i = 0; i < tile.drawCalls.size(); ++i) {
            const auto [mesh, mat] = tile.drawCalls[i];
            if (mesh < 0 || mesh > 255 || mat < 0 || mat > 255)
                refuse(fmt::format("draw call {} names mesh {} and material {}, each 0..255", i, mesh, mat));
            // The entry's slot is its own index, which is also the number that the instances use
            // to name it.
            out.push_back(static_cast<std::uint8_t>(i));
            int32(out, mesh << 8 | mat);
            int32(out, counts[i]);
        }
        float32(out, tile.centre.x);
        float32(out, tile.centre.y);
        float32(out, tile.centre.z);
        // The length counts bytes, not instances: 3 instances give 66.
        int32(out, static_cast<std::int32_t>(tile.instances.size() * 22));
        for (const Instance& in : tile.instances) {
            out.push_back(in.slot);
            fixed16(out, in.position.x, 100);
            fixed16(out, in.position.y, 100);
            fixed16(out, in.position.z, 100);
            fixed16(out, in.euler.x, 100);
            float32(out, in.euler.y);
            fixed16(out, in.euler.z, 100);
            fixed16(out, in.scale.x, 1000);
            fixed16(out, in.scale.y, 1000);
            fixed16(out, in.scale.z, 1000);
            out.push_back(in.value);
        }
    }
    return out;
}

}  // namespace qelt
