#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Event.h"

namespace qelt {

class RenderTexture;
class Renderer;
class Texture2D;
class VideoClip;
class VideoDecoder;

// Plays the video of a clip (bytes from a bundle) or of a local file named by path or "file://"
// address into a target: a render texture, the main texture of a renderer's material, or only the
// player's own picture (texture()). Playback follows the frame loop's clock, so a manual clock
// drives it exactly. Preparing happens on Prepare() or Play(); prepareCompleted and errorReceived
// are raised at the player's next frame, so handlers added just after Play() still hear them.
class VideoPlayer : public Behaviour {
    QELT_OBJECT(VideoPlayer)
public:
    enum class Source { VideoClip = 0, Url = 1 };
    // The numbers of the engine toolkits; the camera planes are not offered.
    enum class RenderMode { RenderTexture = 2, MaterialOverride = 3, APIOnly = 4 };
    enum class TimeUpdateMode { GameTime = 1, UnscaledGameTime = 2 };

    static constexpr float kMaxPlaybackSpeed = 10.0f;

    VideoPlayer();
    ~VideoPlayer() override;

    Source source() const noexcept { return source_; }
    void setSource(Source source);
    const std::string& url() const noexcept { return url_; }
    // Setting the address also makes it the source.
    void setUrl(std::string url);
    const std::shared_ptr<VideoClip>& clip() const noexcept { return clip_; }
    // Setting the clip also makes it the source.
    void setClip(std::shared_ptr<VideoClip> clip);

    RenderMode renderMode() const noexcept { return renderMode_; }
    void setRenderMode(RenderMode mode) { renderMode_ = mode; }
    const std::shared_ptr<RenderTexture>& targetTexture() const noexcept { return targetTexture_; }
    void setTargetTexture(std::shared_ptr<RenderTexture> texture) { targetTexture_ = std::move(texture); }
    // Null means the renderer on the player's own scene object.
    Renderer* targetMaterialRenderer() const noexcept;
    void setTargetMaterialRenderer(Renderer* renderer);
    const std::string& targetMaterialProperty() const noexcept { return targetProperty_; }
    void setTargetMaterialProperty(std::string name) { targetProperty_ = std::move(name); }
    TimeUpdateMode timeUpdateMode() const noexcept { return timeMode_; }
    void setTimeUpdateMode(TimeUpdateMode mode) { timeMode_ = mode; }

    bool playOnAwake = true;
    bool isLooping = false;
    float playbackSpeed() const noexcept { return speed_; }
    // Clamped to 0..kMaxPlaybackSpeed; 0 holds the picture.
    void setPlaybackSpeed(float speed);

    bool isPrepared() const noexcept;
    bool isPlaying() const noexcept { return playing_; }
    bool isPaused() const noexcept { return paused_; }
    // Seconds into the clip; setting it shows the frame at that time (prepared players only).
    double time() const noexcept { return clock_; }
    void setTime(double seconds);
    // Index of the frame shown, -1 before the first; setting it shows that frame.
    std::int64_t frame() const noexcept { return shownFrame_; }
    void setFrame(std::int64_t frame);
    std::uint64_t frameCount() const noexcept;
    double frameRate() const noexcept;
    double length() const noexcept;
    int width() const noexcept;
    int height() const noexcept;
    // The picture of the frame shown (rows from the top); null until the player is prepared.
    const std::shared_ptr<Texture2D>& texture() const noexcept { return picture_; }

    // Opens the source and shows its first frame; prepareCompleted or errorReceived follows.
    void Prepare();
    void Play();
    void Pause();
    // Stops, goes back to the start and closes the source; Play() prepares it again.
    void Stop();

    Event<VideoPlayer*> prepareCompleted;
    // The end of the clip, once for every pass, looping or not.
    Event<VideoPlayer*> loopPointReached;
    Event<VideoPlayer*, std::string> errorReceived;

protected:
    void start() override;
    void update() override;
    void onDestroy() override;

private:
    bool open();
    // Takes the text by value: it may be the decoder's own, which closing clears.
    void fail(std::string message);
    bool failed(std::string message);
    // Moves the clock on and shows the frames that fell due, wrapping at the end when looping.
    void advance(double seconds);
    // Decodes until the frame due at `seconds` is shown.
    bool showUpTo(double seconds);
    // Shows the decoded frame and decodes the next; false (and reported) when decoding fails.
    bool showPending();
    // Shows the decoded frame in the picture and the target; false (reported) when that fails.
    bool present();
    void deliverPending();
    void unprepare();

    Source source_ = Source::VideoClip;
    std::string url_;
    std::shared_ptr<VideoClip> clip_;
    RenderMode renderMode_ = RenderMode::RenderTexture;
    std::shared_ptr<RenderTexture> targetTexture_;
    Ref<Renderer> targetRenderer_;
    std::string targetProperty_ = "_MainTex";
    TimeUpdateMode timeMode_ = TimeUpdateMode::GameTime;
    float speed_ = 1.0f;

    std::unique_ptr<VideoDecoder> decoder_;
    std::shared_ptr<Texture2D> picture_;
    std::vector<std::uint8_t> scaled_;
    double clock_ = 0.0;
    std::int64_t shownFrame_ = -1;
    // The decoder holds the next frame, decoded but not yet due.
    bool pending_ = false;
    bool playing_ = false;
    bool paused_ = false;
    int playFrame_ = -1;
    bool requested_ = false;  // Play or Prepare was called
    bool preparedPending_ = false;
    std::vector<std::string> errorsPending_;
};

}  // namespace qelt
