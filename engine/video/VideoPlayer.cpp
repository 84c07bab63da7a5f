/*
 * Plays video against the frame loop's clock while keeping the decoder one frame ahead of the
 * picture. open() opens the source, shows the first frame and leaves the second one pending;
 * update() then moves clock_ through advance(), and showUpTo() passes on the pending frames that
 * have fallen due. showPending() sends such a frame through present() to the picture and target
 * before it decodes the next. Failures go through fail(), which closes the decoder, so a caller
 * has to check the result or isPrepared() before it goes on. Prepared and error events are queued
 * and raised from update(), while loopPointReached is raised directly inside advance().
 */
#include "engine/video/VideoPlayer.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>

#include "engine/assets/Texture2D.h"
#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/reflect/Registry.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Renderer.h"
#include "engine/render/TextureCache.h"
#include "engine/video/VideoClip.h"
#include "engine/video/VideoDecoder.h"

namespace qelt {

namespace {

// Frame times come from stream timestamps; this keeps a frame due at exactly its own time.
constexpr double kTimeSlack = 1e-6;
// Passes wrapped in one frame before the rest of a long step is dropped.
constexpr int kMaxPassesPerFrame = 8;

// A local file from a path or a "file://" address; empty (with `error`) for any other address.
std::string localPath(const std::string& url, std::string& error) {
    constexpr std::string_view kFileScheme = "file://";
    if (url.empty()) {
        error = "the video player has no url";
        return {};
    }
    if (url.starts_with(kFileScheme)) return url.substr(kFileScheme.size());
    if (url.find("://") != std::string::npos) {
        error = "the video player plays local files only, not " + url;
        return {};
    }
    return url;
}

}  // namespace

// Defined here and not in the header because the unique_ptr member needs the complete VideoDecoder
// type to destroy it.
VideoPlayer::VideoPlayer() = default;

VideoPlayer::~VideoPlayer() = default;

// Choosing the current source again leaves playback alone; a real change closes the decoder, and
// the new source is opened by the next Prepare() or Play().
void VideoPlayer::setSource(Source source) {
    if (source == source_) return;
    unprepare();
    source_ = source;
}

// Closes the decoder even when the address is the same, so setting it again is a way to have the
// file reopened.
void VideoPlayer::setUrl(std::string url) {
    unprepare();
    url_ = std::move(url);
    source_ = Source::Url;
}

void VideoPlayer::setClip(std::shared_ptr<VideoClip> clip) {
    unprepare();
    clip_ = std::move(clip);
    source_ = Source::VideoClip;
}

Renderer* VideoPlayer::targetMaterialRenderer() const noexcept {
    return targetRenderer_.get();
}

void VideoPlayer::setTargetMaterialRenderer(Renderer* renderer) {
    targetRenderer_ = renderer;
}

void VideoPlayer::setPlaybackSpeed(float speed) {
    // The finite test comes first because clamp would let NaN through. So 25 becomes 10 and -2
    // becomes 0, while NaN and infinity both become 1.
    speed_ = std::isfinite(speed) ? std::clamp(speed, 0.0f, kMaxPlaybackSpeed) : 1.0f;
}

bool VideoPlayer::isPrepared() const noexcept {
    // The decoder object outlives close(), so its existence alone does not mean that a source is
    // open.
    return decoder_ && decoder_->isOpen();
}

std::uint64_t VideoPlayer::frameCount() const noexcept {
    return isPrepared() ? static_cast<std::uint64_t>(decoder_->frameCount()) : 0;
}

double VideoPlayer::frameRate() const noexcept {
    return isPrepared() ? decoder_->frameRate() : 0.0;
}

double VideoPlayer::length() const noexcept {
    return isPrepared() ? decoder_->length() : 0.0;
}

int VideoPlayer::width() const noexcept {
    return isPrepared() ? decoder_->width() : 0;
}

int VideoPlayer::height() const noexcept {
    return isPrepared() ? decoder_->height() : 0;
}

void VideoPlayer::Prepare() {
    // Set even if opening fails, so that start() does not begin playback by itself afterwards.
    requested_ = true;
    if (!isPrepared()) open();
}

void VideoPlayer::Play() {
    requested_ = true;
    if (playing_) return;
    if (!isPrepared() && !open()) return;
    // With no frame pending and the clock at the end, the clip has finished. A player paused
    // halfway still has time left and resumes from clock_.
    if (!pending_ && clock_ + kTimeSlack >= length()) setTime(0.0);  // a finished clip starts again
    // The rewind inside setTime() can fail and close the decoder, so the state is checked again
    // before playback is declared.
    if (!isPrepared()) return;
    playing_ = true;
    paused_ = false;
    // update() skips this frame, since its time step belongs to the time before Play().
    playFrame_ = Time::current().frameCount();
}

// Keeps the decoder open and clock_ in place, which is what lets Play() go on from the same point.
void VideoPlayer::Pause() {
    if (!isPrepared()) return;
    playing_ = false;
    paused_ = true;
}

void VideoPlayer::Stop() {
    unprepare();
}

void VideoPlayer::setTime(double seconds) {
    if (!isPrepared() || !std::isfinite(seconds)) return;
    seconds = std::clamp(seconds, 0.0, length());
    // Frames are decoded only in forward order, so a target ahead is reached from the pending
    // frame and an earlier one from the start. At 25 frames a second with frame 3 pending (0.12
    // s), a jump to 0.5 decodes onward, but one to 0.10 rewinds. The clock_ test covers a finished
    // clip, where no frame is pending and the last frame's time may lie before the target.
    if (seconds + kTimeSlack < decoder_->frameTime() || shownFrame_ < 0 || seconds < clock_) {
        if (!decoder_->rewind()) return fail(decoder_->error());
        pending_ = decoder_->next();
        shownFrame_ = -1;
    }
    clock_ = seconds;
    showUpTo(clock_);
}

void VideoPlayer::setFrame(std::int64_t frame) {
    if (!isPrepared()) return;
    // Signed arithmetic lets an empty count give -1, which the inner max raises to 0. In a clip of
    // 250 frames at 25 a second, frame 999 becomes 249 and seeks to 9.96 s. A frame rate of 0
    // produces NaN or infinity, which setTime() ignores.
    const auto last = static_cast<std::int64_t>(frameCount()) - 1;
    setTime(double(std::clamp<std::int64_t>(frame, 0, std::max<std::int64_t>(last, 0))) / frameRate());
}

bool VideoPlayer::open() {
    if (!decoder_) decoder_ = std::make_unique<VideoDecoder>();
    bool opened = false;
    if (source_ == Source::Url) {
        std::string error;
        const std::string path = localPath(url_, error);
        if (path.empty()) {
            fail(error);
            return false;
        }
        opened = decoder_->openFile(path);
    } else {
        if (!clip_ || clip_->isDestroyed()) {
            fail("the video player has no video clip");
            return false;
        }
        opened = decoder_->openMemory(clip_->bytes());
    }
    if (!opened) {
        fail(decoder_->error());
        return false;
    }
    // Each opening makes a new texture of the video's size, so a shared pointer taken from
    // texture() earlier still holds the previous picture. It must exist before showPending(),
    // which writes into it.
    picture_ = std::make_shared<Texture2D>(decoder_->width(), decoder_->height(), name());
    clock_ = 0.0;
    shownFrame_ = -1;
    pending_ = decoder_->next();
    if (!pending_) {
        fail(decoder_->error().empty() ? "the video has no frame that can be decoded" : decoder_->error());
        return false;
    }
    // The first frame is shown at once, whatever its timestamp.
    if (!showPending()) return false;
    // Only a flag is set here; raising the event is left to deliverPending().
    preparedPending_ = true;
    return isPrepared();
}

void VideoPlayer::fail(std::string message) {
    playing_ = paused_ = false;
    pending_ = false;
    // A source that fails before its prepared event was delivered reports only the error.
    preparedPending_ = false;
    if (decoder_) decoder_->close();
    Console::current().warning("VideoPlayer " + name() + ": " + message);
    errorsPending_.push_back(std::move(message));
}

bool VideoPlayer::failed(std::string message) {
    fail(std::move(message));
    return false;
}

// Queued errors are left in place, so a failure is still reported after Stop() or a change of
// source. picture_ also stays, and keeps the last frame shown.
void VideoPlayer::unprepare() {
    playing_ = paused_ = false;
    pending_ = false;
    preparedPending_ = false;
    clock_ = 0.0;
    shownFrame_ = -1;
    if (decoder_) decoder_->close();
}

bool VideoPlayer::showUpTo(double seconds) {
    // Catches up on every frame that is due, in order. With frames at 0.04, 0.08 and 0.12 and a
    // time of 0.10, the first two are shown and the third stays pending.
    while (pending_ && decoder_->frameTime() <= seconds + kTimeSlack)
        if (!showPending()) return false;
    return true;
}

bool VideoPlayer::showPending() {
    // Has to come before next(), because convert() and frameIndex() refer to the last frame
    // decoded.
    if (!present()) return false;
    shownFrame_ = decoder_->frameIndex();
    pending_ = decoder_->next();
    // A false result from next() is normal at the end of the stream; otherwise it is a decoding
    // failure.
    if (!pending_ && !decoder_->atEnd()) {
        fail(decoder_->error());
        return false;
    }
    return true;
}

void VideoPlayer::advance(double seconds) {
    clock_ += seconds;
    // Each turn finishes one pass and carries the remainder over. A looping clip of 0.5 s given a
    // step of 5.2 s from the start uses up 4 s in eight passes, and the fmod below reduces the
    // remaining 1.2 to 0.2.
    for (int pass = 0; pass < kMaxPassesPerFrame; ++pass) {
        if (!showUpTo(clock_)) return;
        const double end = length();
        // The last frame keeps its time on screen: at 25 frames a second in a 10 s clip it appears
        // at 9.96, but the pass ends at 10.
        if (pending_ || clock_ + kTimeSlack < end) return;
        // The end of the clip: state first, so that a handler may Play, Stop or seek.
        if (!isLooping) {
            playing_ = false;
            clock_ = end;
            loopPointReached.invoke(this);
            return;
        }
        // Handlers see the last frame at the end of the pass; one that seeks or stops has its way.
        const double over = std::max(0.0, clock_ - end);
        // Gives handlers the end as time() and also serves as the mark by which a seek made in a
        // handler is noticed below.
        clock_ = end;
        loopPointReached.invoke(this);
        // After a Pause() in the handler the clock stays at the end, so the next Play() starts
        // from the beginning.
        if (!playing_ || !isPrepared() || clock_ != end) return;
        if (!decoder_->rewind()) return fail(decoder_->error());
        pending_ = decoder_->next();
        shownFrame_ = -1;
        // The excess goes into the next pass: a 2 s clip whose clock reached 2.04 continues at
        // 0.04.
        clock_ = over;
    }
    // A step of many passes keeps only where it ends.
    clock_ = std::fmod(clock_, std::max(length(), kTimeSlack));
}

bool VideoPlayer::present() {
    const int w = decoder_->width();
    const int h = decoder_->height();
    // Four bytes a pixel, so 1920 x 1080 takes 8,294,400 bytes. The buffer is a member so that its
    // memory is reused from frame to frame, and the picture is filled in every render mode.
    scaled_.resize(static_cast<std::size_t>(w) * h * 4);
    if (!decoder_->convert(w, h, scaled_.data())) return failed(decoder_->error());
    picture_->setPixels(scaled_);
    TextureCache::invalidate(*picture_);

    if (renderMode_ == RenderMode::MaterialOverride) {
        Renderer* renderer = targetRenderer_.get();
        // Looked up at each frame shown, so a renderer added to the object during playback is
        // picked up. Having none is no error; the picture is still updated.
        if (renderer == nullptr && gameObject() != nullptr) renderer = gameObject()->getComponent<Renderer>();
        if (renderer == nullptr) return true;
        const std::shared_ptr<Material> material = renderer->material();
        // The same texture object serves for the whole opening, so it is assigned only when the
        // material holds another one; later frames just change its pixels.
        if (material && material->getTexture(targetProperty_).picture != picture_)
            material->setTexture(targetProperty_, ShaderTexture{picture_, nullptr, nullptr});
        return true;
    }
    if (renderMode_ != RenderMode::RenderTexture || !targetTexture_) return true;
    RenderTexture& target = *targetTexture_;
    // The upload below sends one unsigned byte per channel, which is why other formats are turned
    // down.
    if (target.format() != RenderTexture::Format::ARGB32)
        return failed("the target texture of a video player must have 8-bit colour channels");
    const GLuint texture = target.texture();
    if (texture == 0) return failed("the target texture cannot be made: " + target.error());
    // The video is scaled to the target; render textures keep their bottom row first.
    const int tw = target.width();
    const int th = target.height();
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(tw) * th * 4);
    // Converts the decoded frame a second time, at the target's size, and so overwrites nothing in
    // scaled_.
    if (!decoder_->convert(tw, th, rows.data())) return failed(decoder_->error());
    const std::size_t stride = static_cast<std::size_t>(tw) * 4;
    // Swaps rows from the outside in, turning the top row first order into OpenGL's bottom row
    // first. With 5 rows, 0 and 4 then 1 and 3 change places, and row 2 stays.
    for (int y = 0; y < th / 2; ++y)
        std::swap_ranges(rows.begin() + static_cast<std::ptrdiff_t>(y * stride),
                         rows.begin() + static_cast<std::ptrdiff_t>((y + 1) * stride),
                         rows.begin() + static_cast<std::ptrdiff_t>((th - 1 - y) * stride));
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Overwrites the pixels of the existing texture without allocating storage again; this needs a
    // current OpenGL context.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, tw, th, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}

void VideoPlayer::deliverPending() {
    if (preparedPending_) {
        // Cleared before the call so that a handler which prepares another source can queue a new
        // event.
        preparedPending_ = false;
        prepareCompleted.invoke(this);
    }
    if (errorsPending_.empty()) return;
    // The list is taken out first because a handler may call Play() and fail again, which would
    // add to the list being walked. Such an error waits for the next update().
    const std::vector<std::string> errors = std::move(errorsPending_);
    errorsPending_.clear();
    for (const std::string& message : errors) errorReceived.invoke(this, message);
}

// The test for a filled source keeps a player with nothing to play from reporting an error at
// start.
void VideoPlayer::start() {
    // A script that already asked for playback has its own say.
    if (!requested_ && playOnAwake && (source_ == Source::Url ? !url_.empty() : clip_ != nullptr)) Play();
}

void VideoPlayer::update() {
    // Runs before the playing test, so stopped and failed players deliver their events too, and a
    // handler's Play() or Pause() already counts below.
    deliverPending();
    if (!playing_ || Time::current().frameCount() == playFrame_) return;
    const Time& time = Time::current();
    const double step =
        timeMode_ == TimeUpdateMode::UnscaledGameTime ? time.unscaledDeltaTime() : time.deltaTime();
    advance(step * speed_);
}

void VideoPlayer::onDestroy() {
    unprepare();
    decoder_.reset();
}

QELT_REFLECT(VideoPlayer) {
    cls.base<Behaviour>();
    cls.component();
    cls.enumeration<VideoPlayer::Source>(
        "VideoSource", {{"VideoClip", VideoPlayer::Source::VideoClip}, {"Url", VideoPlayer::Source::Url}});
    cls.enumeration<VideoPlayer::RenderMode>("VideoRenderMode",
                                             {{"RenderTexture", VideoPlayer::RenderMode::RenderTexture},
                                              {"MaterialOverride", VideoPlayer::RenderMode::MaterialOverride},
                                              {"APIOnly", VideoPlayer::RenderMode::APIOnly}});
    cls.enumeration<VideoPlayer::TimeUpdateMode>(
        "VideoTimeUpdateMode", {{"GameTime", VideoPlayer::TimeUpdateMode::GameTime},
                                {"UnscaledGameTime", VideoPlayer::TimeUpdateMode::UnscaledGameTime}});
    // Assigning any of the next three selects the source, so the last one assigned decides what is
    // played.
    cls.property("source", &VideoPlayer::source, &VideoPlayer::setSource);
    cls.property("url", &VideoPlayer::url, &VideoPlayer::setUrl);
    cls.property("clip", &VideoPlayer::clip, &VideoPlayer::setClip);
    cls.property("renderMode", &VideoPlayer::renderMode, &VideoPlayer::setRenderMode);
    cls.property("targetTexture", &VideoPlayer::targetTexture, &VideoPlayer::setTargetTexture);
    cls.property("targetMaterialRenderer", &VideoPlayer::targetMaterialRenderer,
                 &VideoPlayer::setTargetMaterialRenderer);
    cls.property("targetMaterialProperty", &VideoPlayer::targetMaterialProperty,
                 &VideoPlayer::setTargetMaterialProperty);
    cls.property("timeUpdateMode", &VideoPlayer::timeUpdateMode, &VideoPlayer::setTimeUpdateMode);
    // Plain fields run no code when assigned; isLooping is read when a pass ends, so changing it
    // during playback affects the current pass.
    cls.field("playOnAwake", &VideoPlayer::playOnAwake);
    cls.field("isLooping", &VideoPlayer::isLooping);
    cls.property("playbackSpeed", &VideoPlayer::playbackSpeed, &VideoPlayer::setPlaybackSpeed);
    cls.property("isPrepared", &VideoPlayer::isPrepared);
    cls.property("isPlaying", &VideoPlayer::isPlaying);
    cls.property("isPaused", &VideoPlayer::isPaused);
    // Writing time or frame runs the setter and therefore seeks, while the properties registered
    // with only a getter have no setter to run.
    cls.property("time", &VideoPlayer::time, &VideoPlayer::setTime);
    cls.property("frame", &VideoPlayer::frame, &VideoPlayer::setFrame);
    cls.property("frameCount", &VideoPlayer::frameCount);
    cls.property("frameRate", &VideoPlayer::frameRate);
    cls.property("length", &VideoPlayer::length);
    cls.property("width", &VideoPlayer::width);
    cls.property("height", &VideoPlayer::height);
    cls.property("texture", &VideoPlayer::texture);
    cls.method("Prepare", &VideoPlayer::Prepare);
    cls.method("Play", &VideoPlayer::Play);
    cls.method("Pause", &VideoPlayer::Pause);
    cls.method("Stop", &VideoPlayer::Stop);
    cls.field("prepareCompleted", &VideoPlayer::prepareCompleted);
    cls.field("loopPointReached", &VideoPlayer::loopPointReached);
    cls.field("errorReceived", &VideoPlayer::errorReceived);
}

}  // namespace qelt
