// Writes the C++ source of the built-in 3D noise volume: 64^3 bytes of tileable fractal value noise.
// The volume is computed from a fixed integer hash, so every build carries the same bytes.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <vector>

namespace {

constexpr int Size = 64;

// Unsigned arithmetic wraps modulo 2^32 by the language's rules, so the result does not depend on
// the platform. The octave is mixed in so that the layers differ at equal coordinates.
std::uint32_t hash(std::uint32_t x, std::uint32_t y, std::uint32_t z, std::uint32_t octave) {
    std::uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ z * 0xcb1ab31fu ^ octave * 0x165667b1u;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    h ^= h >> 15;
    return h;
}

float lattice(int x, int y, int z, int period, std::uint32_t octave) {
    // Corner `period` becomes corner 0 again, which is what lets the volume tile. Adding period
    // before the second % brings negatives into range too: -1 with period 4 gives 3.
    auto wrap = [period](int v) { return static_cast<std::uint32_t>(((v % period) + period) % period); };
    return static_cast<float>(hash(wrap(x), wrap(y), wrap(z), octave) & 0xFFFFu) / 65535.0f;
}

float smooth(float t) {
    // The slope is zero at 0 and 1, so neighbouring cells join without a crease; 0.25 becomes
    // 0.0625 * 2.5 = 0.15625.
    return t * t * (3.0f - 2.0f * t);
}

// Value noise with `period` cells across the volume, wrapping at its faces.
float valueNoise(int x, int y, int z, int period, std::uint32_t octave) {
    // Period 4 makes cells 16 voxels wide. Voxel 63 then lies at 3.9375, between corners 3 and 4,
    // and corner 4 wraps to 0.
    const float cell = static_cast<float>(Size) / static_cast<float>(period);
    const float fx = static_cast<float>(x) / cell, fy = static_cast<float>(y) / cell,
                fz = static_cast<float>(z) / cell;
    const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy)),
              z0 = static_cast<int>(std::floor(fz));
    const float tx = smooth(fx - static_cast<float>(x0)), ty = smooth(fy - static_cast<float>(y0)),
                tz = smooth(fz - static_cast<float>(z0));
    float sum = 0.0f;
    for (int dz = 0; dz < 2; ++dz)
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx) {
                // The eight corner weights add up to 1, so the sum keeps to lattice's range of
                // 0..1, rounding aside.
                const float w = (dx ? tx : 1.0f - tx) * (dy ? ty : 1.0f - ty) * (dz ? tz : 1.0f - tz);
                sum += w * lattice(x0 + dx, y0 + dy, z0 + dz, period, octave);
            }
    return sum;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: GenerateNoise3D OUTPUT.cpp\n";
        return 2;
    }
    std::vector<std::uint8_t> voxels(static_cast<std::size_t>(Size) * Size * Size);
    std::size_t i = 0;
    for (int z = 0; z < Size; ++z)
        for (int y = 0; y < Size; ++y)
            for (int x = 0; x < Size; ++x) {
                // Each octave halves the cell size and about halves the weight. The weights add up
                // to 1, so the clamp below only has rounding to catch.
                const float v = 0.5333f * valueNoise(x, y, z, 4, 0) + 0.2667f * valueNoise(x, y, z, 8, 1) +
                                0.1333f * valueNoise(x, y, z, 16, 2) + 0.0667f * valueNoise(x, y, z, 32, 3);
                voxels[i++] =
                    static_cast<std::uint8_t>(std::lround(std::fmin(1.0f, std::fmax(0.0f, v)) * 255.0f));
            }
    std::ofstream out(argv[1], std::ios::trunc);
    out << "#include \"src/scene/resources/Noise3DData.h\"\n\nnamespace qelt {\n\nnamespace {\n"
           "const std::uint8_t kNoise[] = {\n";
    for (std::size_t n = 0; n < voxels.size(); ++n)
        out << static_cast<int>(voxels[n]) << (n % 32 == 31 ? ",\n" : ",");
    out << "};\n}  // namespace\n\nstd::span<const std::uint8_t> noise3DData() {\n    return kNoise;\n}\n\n"
           "}  // namespace qelt\n";
    // Closing flushes what is still buffered, so a failed open or write shows in the exit code.
    out.close();
    return out ? 0 : 1;
}
