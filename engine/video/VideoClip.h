#pragma once

#include <memory>
#include <string>

#include "engine/assets/Asset.h"
#include "engine/assets/Bytes.h"

namespace qelt {

class TextAsset;

// The bytes of a video file carried in a resource bundle; a video player reads them from memory.
class VideoClip : public Asset {
    QELT_OBJECT(VideoClip)
public:
    VideoClip(std::string name, Bytes bytes)
        : Asset(std::move(name)), bytes_(std::make_shared<const Bytes>(std::move(bytes))) {}

    // Bundles carry a clip as a binary asset; null for a missing one.
    static std::shared_ptr<VideoClip> fromTextAsset(const std::shared_ptr<TextAsset>& asset);

    // Shared, so that a player still reading them keeps them while the clip is freed.
    const std::shared_ptr<const Bytes>& bytes() const noexcept { return bytes_; }

protected:
    void releaseContent() noexcept override { bytes_ = std::make_shared<const Bytes>(); }

private:
    std::shared_ptr<const Bytes> bytes_;
};

}  // namespace qelt
