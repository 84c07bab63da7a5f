#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qelt {

class RenderTexture;

// Several render textures drawn into at once: each colour texture becomes one colour attachment
// (fragment output `layout(location = i)` writes colour texture i) and one texture lends its depth
// buffer. All of them have one size. The framebuffer is made on first bind and remade when a
// texture was released and created again.
class RenderTargetSet {
public:
    // Throws std::invalid_argument with check()'s text when the textures cannot form a set.
    RenderTargetSet(std::vector<std::shared_ptr<RenderTexture>> colors, std::shared_ptr<RenderTexture> depth);
    ~RenderTargetSet();
    RenderTargetSet(const RenderTargetSet&) = delete;
    RenderTargetSet& operator=(const RenderTargetSet&) = delete;

    // Why these textures cannot form a set, or empty when they can. Null entries are skipped (the
    // textures of temporaries are not known while a list is recorded); a null depth means none.
    // `limit` is the device's colour target count (colorTargetLimit()).
    static std::string check(const std::vector<const RenderTexture*>& colors, const RenderTexture* depth,
                             int limit);
    // The open device's colour target count; before a device is open, the count common devices
    // have (binding checks again against the real one).
    static int colorTargetLimit();
    static constexpr int kUnknownDeviceLimit = 8;

    const std::vector<std::shared_ptr<RenderTexture>>& colors() const noexcept { return colors_; }
    const std::shared_ptr<RenderTexture>& depth() const noexcept { return depth_; }
    int width() const;
    int height() const;
    bool contains(const RenderTexture* texture) const;
    // True when it holds exactly these textures.
    bool holds(const std::vector<std::shared_ptr<RenderTexture>>& colors,
               const std::shared_ptr<RenderTexture>& depth) const;

    // Binds the framebuffer with every colour attachment drawn into; false (with error()) when
    // the device is missing or refuses the combination.
    bool bind();
    const std::string& error() const noexcept { return error_; }

private:
    bool build();
    void releaseFramebuffer();

    std::vector<std::shared_ptr<RenderTexture>> colors_;
    std::shared_ptr<RenderTexture> depth_;
    unsigned framebuffer_ = 0;
    // The creations of the textures attached when the framebuffer was built, to notice textures
    // released and made anew.
    std::vector<std::uint64_t> attached_;
    std::string error_;
};

}  // namespace qelt
