/*
 * Turns a packed tile block into tile headers first and instance matrices later, one tile at a
 * time. readHeaders walks the whole block and records each tile's instance bytes as the offsets
 * start and init without building matrices. decodeInstances later takes one such tile and the same
 * block bytes, and fills the matrix arrays through instanceMatrix. The two steps share their state
 * through TileData, where a nonzero init means that the records still wait to be decoded.
 */
#include "src/scene/TileBlockReader.h"

#include <cstring>

#include <fmt/format.h>

#include "engine/math/Quaternion.h"

namespace qelt {

namespace {

// Assembles the value byte by byte, so the result does not depend on the host's byte order or on p
// being aligned. The caller must have checked that four bytes are there.
std::int32_t readInt32(const std::uint8_t* p) {
    std::uint32_t v = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                      static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    return static_cast<std::int32_t>(v);
}

// The cast through uint16 to int16 restores the sign: the bytes FF FF give -1, not 65535.
std::int16_t readInt16(const std::uint8_t* p) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | p[1] << 8));
}

// Copies the bit pattern with memcpy, since reading an integer through a float pointer would break
// the aliasing rules.
float readFloat(const std::uint8_t* p) {
    std::uint32_t bits = static_cast<std::uint32_t>(readInt32(p));
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Smallest tile record: no draw calls, the centre and an instance length of 0.
constexpr std::size_t MinTileRecord = 1 + 12 + 4;

}  // namespace

bool TileBlockReader::readHeaders(std::span<const std::uint8_t> block, std::vector<TileData>& tiles,
                                  std::string& error) {
    tiles.clear();
    const std::size_t size = block.size();
    if (size < 4) {
        error = fmt::format("grass tile block of {} bytes has no tile count", size);
        return false;
    }
    const std::int32_t count = readInt32(block.data());
    // Bounds the count before the resize below, so a huge number cannot cause a huge allocation.
    // With 38 bytes, 34 / 17 allows at most 2 tiles.
    if (count < 0 || static_cast<std::size_t>(count) > (size - 4) / MinTileRecord) {
        error = fmt::format("grass tile block claims {} tiles in {} bytes", count, size);
        return false;
    }
    tiles.resize(static_cast<std::size_t>(count));
    std::size_t pos = 4;
    std::size_t index = 0;
    // Captures index by reference, so the message names the tile being read at the time of the
    // failure.
    auto fail = [&](std::string reason) {
        error = fmt::format("grass tile {}: {}", index, reason);
        tiles.clear();
        return false;
    };
    std::vector<std::int32_t> named;
    // The records must use up the block exactly: bytes left behind the last counted tile are taken
    // as one more record and refused.
    while (pos < size) {
        if (index >= tiles.size()) return fail(fmt::format("more tile records than the count of {}", count));
        TileData& tile = tiles[index];
        const std::size_t n = block[pos++];
        // Covers n entries of 9 bytes, the 12-byte centre and the 4-byte length at once, so the
        // reads up to the length need no further checks.
        if (size - pos < 9 * n + 16) return fail("record runs past the end of the block");
        tile.drawcalls.assign(n, DrawCall{});
        // With n entries, each slot below n and none repeated, every draw call is filled exactly
        // once, in whatever order the entries come.
        std::vector<bool> used(n, false);
        for (std::size_t i = 0; i < n; ++i, pos += 9) {
            const std::size_t slot = block[pos];
            if (slot >= n || used[slot])
                return fail(fmt::format("draw-call slot {} of {} is out of place", slot, n));
            used[slot] = true;
            const std::int32_t word = readInt32(&block[pos + 1]);
            const std::int32_t num = readInt32(&block[pos + 5]);
            if (num < 0) return fail(fmt::format("negative instance count {}", num));
            DrawCall& dc = tile.drawcalls[slot];
            // The word packs the mesh in bits 8 to 15 and the material in the low byte: 0x0203 is
            // mesh 2, material 3.
            dc.mesh = static_cast<std::uint8_t>((word >> 8) & 0xFF);
            dc.mat = static_cast<std::uint8_t>(word & 0xFF);
            dc.num = num;
        }
        tile.pos = Vector3(readFloat(&block[pos]), readFloat(&block[pos + 4]), readFloat(&block[pos + 8]));
        pos += 12;
        const std::int32_t length = readInt32(&block[pos]);
        pos += 4;
        if (length < 0 || static_cast<std::size_t>(length) > size - pos)
            return fail(fmt::format("instance length {} runs past the end of the block", length));
        if (length % InstanceRecordSize != 0)
            return fail(fmt::format("instance length {} is not a whole number of records", length));
        // Each record names its slot; the counts must match the entries, or decoding would write
        // past a draw call's matrix array.
        named.assign(n, 0);
        for (std::size_t at = pos; at < pos + static_cast<std::size_t>(length); at += InstanceRecordSize) {
            const std::size_t slot = block[at];
            if (slot >= n) return fail(fmt::format("instance names draw-call slot {} of {}", slot, n));
            ++named[slot];
        }
        for (std::size_t i = 0; i < n; ++i)
            if (named[i] != tile.drawcalls[i].num)
                return fail(fmt::format("draw call {} counts {} instances but {} records name it", i,
                                        tile.drawcalls[i].num, named[i]));
        // At least 21 bytes precede the records of even the first tile, so init cannot be 0 here
        // and 0 is free to mean decoded.
        tile.start = static_cast<std::int32_t>(pos);
        tile.init = tile.start + length;
        pos += static_cast<std::size_t>(length);
        ++index;
    }
    if (index != tiles.size()) {
        error = fmt::format("grass tile block claims {} tiles but holds {}", count, index);
        tiles.clear();
        return false;
    }
    return true;
}

void TileBlockReader::decodeInstances(std::span<const std::uint8_t> block, TileData& tile) {
    if (tile.init == 0) return;
    const std::size_t end = static_cast<std::size_t>(tile.init);
    tile.init = 0;
    // Counts the matrices written per slot, because records of different draw calls may be
    // interleaved. Slots 1, 0, 1 fill matrix 0 of call 1, matrix 0 of call 0, then matrix 1 of
    // call 1.
    std::vector<std::size_t> filled(tile.drawcalls.size(), 0);
    for (DrawCall& dc : tile.drawcalls)
        dc.matrices.assign(static_cast<std::size_t>(dc.num), Matrix4x4::identity);
    // If the block is shorter than the recorded end, the loop does not run and the matrices stay
    // identity.
    for (std::size_t at = static_cast<std::size_t>(tile.start);
         at + InstanceRecordSize <= end && end <= block.size(); at += InstanceRecordSize) {
        const std::size_t slot = block[at];
        if (slot >= tile.drawcalls.size()) continue;
        DrawCall& dc = tile.drawcalls[slot];
        if (filled[slot] >= dc.matrices.size()) continue;
        dc.matrices[filled[slot]++] = instanceMatrix(&block[at]);
    }
}

Matrix4x4 TileBlockReader::instanceMatrix(const std::uint8_t* r) {
    const Vector3 position(readInt16(r + 1) * 0.01f, readInt16(r + 3) * 0.01f, readInt16(r + 5) * 0.01f);
    const Quaternion rotation =
        Quaternion::euler(readInt16(r + 7) * 0.01f, readFloat(r + 9), readInt16(r + 13) * 0.01f);
    const Vector3 scale(readInt16(r + 15) * 0.001f, readInt16(r + 17) * 0.001f, readInt16(r + 19) * 0.001f);
    Matrix4x4 m = Matrix4x4::trs(position, rotation, scale);
    // A value of 255 gives 1, the usual corner of an affine matrix, while 51 gives 0.2. Code that
    // uses the matrix as a plain transform has to allow for this.
    m.m33 = static_cast<float>(r[21]) / 255.0f;
    return m;
}

}  // namespace qelt
