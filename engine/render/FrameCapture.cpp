/*
 * Counts rendered frames and saves those whose number divides evenly by the interval as PNG files,
 * recording each path written or the last error.
 */
#include "engine/render/FrameCapture.h"

#include <fmt/format.h>

#include <fstream>

#include "engine/assets/Texture2D.h"
#include "engine/render/RenderTexture.h"

namespace qelt {

// An interval below 1 becomes 1, which also keeps the modulo in frameRendered from dividing by
// zero.
FrameCapture::FrameCapture(std::filesystem::path folder, int every)
    : folder_(std::move(folder)), every_(every < 1 ? 1 : every) {}

bool FrameCapture::frameRendered(RenderTexture& frame) {
    ++frame_;
    if (frame_ % every_ != 0) return true;
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    const auto path = folder_ / fmt::format("frame_{:05}.png", frame_);
    const Bytes png = frame.readPixels()->encodeToPNG();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // Closing first flushes the buffer, so a late write failure, such as a full disk, shows in the
    // test below.
    out.close();
    if (png.empty() || !out) {
        error_ = "cannot write frame " + path.string();
        return false;
    }
    written_.push_back(path);
    return true;
}

}  // namespace qelt
