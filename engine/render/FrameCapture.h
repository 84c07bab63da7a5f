#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qelt {

class RenderTexture;

// Writes every Nth rendered frame as a PNG file "frame_00001.png", "frame_00002.png", ... into
// a folder (made when missing), counting frames from 1.
class FrameCapture {
public:
    FrameCapture(std::filesystem::path folder, int every = 1);

    // Called once per rendered frame; writes the frame when its number is a multiple of `every`.
    // False (with error()) when the file could not be written.
    bool frameRendered(RenderTexture& frame);

    const std::vector<std::filesystem::path>& written() const noexcept { return written_; }
    const std::string& error() const noexcept { return error_; }

private:
    std::filesystem::path folder_;
    int every_;
    int frame_ = 0;
    std::vector<std::filesystem::path> written_;
    std::string error_;
};

}  // namespace qelt
