/*
 * Decodes the video stream of a file or an in-memory clip one frame at a time through the loaded
 * FFmpeg functions. openFile() and openMemory() both end in openInput(), which checks picture
 * size, frame rate and frame count before it starts the decoder. next() then leaves one frame in
 * frame_, and convert() scales that frame to RGBA. Errors go through fail(), which keeps the
 * message and releases everything, so decoding can only go on after another open.
 */
#include "engine/video/VideoDecoder.h"

#include "engine/video/FfmpegLibrary.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace qelt {

namespace {

// Containers whose demuxers read only the stream in front of them. Playlists and the like (hls,
// concat, ...) would open further files named inside the video, so they are not among them.
constexpr const char* kFormats =
    "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi,ogg,mpeg,mpegts,ivf,flv,m4v,h264,hevc";
// Packets that fail to decode in a row before the stream counts as damaged.
constexpr int kMaxBadPackets = 16;
constexpr std::size_t kIoBufferSize = 32 * 1024;

}  // namespace

std::string VideoDecoder::errorText(int code) const {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    ff_->av_strerror(code, text, sizeof text);
    return text;
}

VideoDecoder::VideoDecoder() : ff_(FfmpegLibrary::get()) {
    // What goes wrong reaches the player's errorReceived; FFmpeg's own lines would only repeat it.
    if (ff_ != nullptr) ff_->av_log_set_level(AV_LOG_QUIET);
}

VideoDecoder::~VideoDecoder() {
    close();
}

// Returns false so that callers can report and leave in one statement. The message outlives the
// cleanup because reset() leaves error_ alone; close() is what clears it.
bool VideoDecoder::fail(std::string message) {
    error_ = std::move(message);
    reset();
    return false;
}

// Also runs on a half-opened decoder, since FFmpeg's free functions accept null. Those given an
// address null the pointer themselves; sws_freeContext() does not, hence the assignment after it.
void VideoDecoder::reset() {
    if (ff_ != nullptr) {  // without the libraries nothing was ever opened
        ff_->sws_freeContext(scaler_);
        scaler_ = nullptr;
        ff_->av_packet_free(&packet_);
        ff_->av_frame_free(&frame_);
        ff_->avcodec_free_context(&codec_);
        ff_->avformat_close_input(&format_);
        // Comes after the format context, which reads through io_ and, being marked as custom I/O,
        // does not free it. The buffer is taken from io_ because FFmpeg may have replaced the one
        // allocated at opening.
        if (io_ != nullptr) {
            ff_->av_freep(&io_->buffer);
            ff_->avio_context_free(&io_);
        }
    }
    memory_.reset();
    memoryPosition_ = 0;
    stream_ = -1;
    width_ = height_ = 0;
    frameRate_ = 0.0;
    frameCount_ = 0;
    frameTime_ = 0.0;
    frameIndex_ = -1;
    draining_ = ended_ = false;
    badPackets_ = 0;
}

void VideoDecoder::close() {
    reset();
    error_.clear();
}

bool VideoDecoder::openFile(const std::string& path) {
    close();
    if (ff_ == nullptr) return fail(FfmpegLibrary::error());
    return openInput(path);
}

bool VideoDecoder::openMemory(std::shared_ptr<const Bytes> bytes) {
    close();
    if (ff_ == nullptr) return fail(FfmpegLibrary::error());
    if (!bytes || bytes->empty()) return fail("the video clip holds no data");
    // Held for as long as the input is open, because the callbacks below read straight from these
    // bytes.
    memory_ = std::move(bytes);
    auto* buffer = static_cast<unsigned char*>(ff_->av_malloc(kIoBufferSize));
    if (buffer == nullptr) return fail("out of memory");
    // Copies at most what is left: with 100000 bytes, position 98304 and a request for 32768 it
    // gives 1696, and the next call reports the end. FFmpeg expects AVERROR_EOF there rather than
    // 0.
    auto read = [](void* opaque, std::uint8_t* out, int size) -> int {
        auto* self = static_cast<VideoDecoder*>(opaque);
        const std::size_t left = self->memory_->size() - self->memoryPosition_;
        if (left == 0) return AVERROR_EOF;
        const std::size_t n = std::min(left, static_cast<std::size_t>(std::max(size, 0)));
        std::memcpy(out, self->memory_->data() + self->memoryPosition_, n);
        self->memoryPosition_ += n;
        return static_cast<int>(n);
    };
    auto seek = [](void* opaque, std::int64_t offset, int whence) -> std::int64_t {
        auto* self = static_cast<VideoDecoder*>(opaque);
        const auto size = static_cast<std::int64_t>(self->memory_->size());
        std::int64_t base = 0;
        switch (whence & ~AVSEEK_FORCE) {
            // A question about the total size; the position must not move.
            case AVSEEK_SIZE:
                return size;
            case SEEK_SET:
                break;
            case SEEK_CUR:
                base = static_cast<std::int64_t>(self->memoryPosition_);
                break;
            case SEEK_END:
                base = size;
                break;
            default:
                return AVERROR(EINVAL);
        }
        // Keeps the position within 0 to size, on which the subtraction in the read callback
        // relies. With 1000 bytes and position 900, a relative offset of 100 is allowed and lands
        // at the end, while 101 or -901 is refused. Comparing against size - base avoids overflow
        // in the sum.
        if (offset > size - base || offset < -base) return AVERROR(EINVAL);
        self->memoryPosition_ = static_cast<std::size_t>(base + offset);
        return base + offset;
    };
    // The decoder passes itself as the callbacks' opaque pointer, so it must stay at its address
    // while open. The buffer belongs to io_ from here on; only if this call fails must it be freed
    // by hand.
    io_ = ff_->avio_alloc_context(buffer, static_cast<int>(kIoBufferSize), 0, this, read, nullptr, seek);
    if (io_ == nullptr) {
        ff_->av_free(buffer);
        return fail("out of memory");
    }
    return openInput({});
}

bool VideoDecoder::openInput(const std::string& url) {
    // Allocated by hand rather than by avformat_open_input(), so that the custom I/O can be
    // attached before opening.
    format_ = ff_->avformat_alloc_context();
    if (format_ == nullptr) return fail("out of memory");
    if (io_ != nullptr) {
        format_->pb = io_;
        format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    AVDictionary* options = nullptr;
    // A path reads that one file; bytes in memory read nothing else at all.
    ff_->av_dict_set(&options, "protocol_whitelist", io_ != nullptr ? "none" : "file", 0);
    ff_->av_dict_set(&options, "format_whitelist", kFormats, 0);
    // The explicit prefix keeps a path that contains a colon, such as "clip:1.mp4", from being
    // read as a protocol name.
    const std::string source = io_ != nullptr ? std::string() : "file:" + url;
    // On failure this frees the context and nulls format_, so the reset() inside fail() finds
    // nothing left to close.
    int result = ff_->avformat_open_input(&format_, source.c_str(), nullptr, &options);
    ff_->av_dict_free(&options);
    const std::string shown = io_ != nullptr ? std::string("the video clip") : url;
    if (result < 0) return fail("cannot open " + shown + ": " + errorText(result));
    result = ff_->avformat_find_stream_info(format_, nullptr);
    if (result < 0) return fail("cannot read the streams of " + shown + ": " + errorText(result));

    const AVCodec* decoder = nullptr;
    stream_ = ff_->av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (stream_ < 0 || decoder == nullptr) return fail(shown + " holds no video stream that can be decoded");
    AVStream* stream = format_->streams[stream_];
    const AVCodecParameters* parameters = stream->codecpar;
    if (parameters->width <= 0 || parameters->height <= 0) return fail(shown + " gives no picture size");
    if (parameters->width > MaxVideoSize || parameters->height > MaxVideoSize)
        return fail(shown + " is " + std::to_string(parameters->width) + " x " +
                    std::to_string(parameters->height) + " pixels, larger than " +
                    std::to_string(MaxVideoSize) + " a side");

    const AVRational rate = ff_->av_guess_frame_rate(format_, stream, nullptr);
    frameRate_ = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
    if (!(frameRate_ > 0.0 && frameRate_ <= 1000.0)) return fail(shown + " gives no usable frame rate");
    timeBase_ = av_q2d(stream->time_base);
    // Streams need not begin at timestamp 0; next() subtracts this so that frame times count from
    // the start of the video.
    startPts_ = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    // The container's own count is preferred. Otherwise it is estimated from the stream's
    // duration, then from the container's: 900000 ticks of 1/90000 s are 10 s, which at 25 frames
    // a second gives 250. With no duration at all the count stays 0 and is refused below.
    if (stream->nb_frames > 0) {
        frameCount_ = stream->nb_frames;
    } else {
        double seconds = 0.0;
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
            seconds = double(stream->duration) * timeBase_;
        else if (format_->duration != AV_NOPTS_VALUE && format_->duration > 0)
            seconds = double(format_->duration) / AV_TIME_BASE;
        frameCount_ = std::llround(seconds * frameRate_);
    }
    // More than a day of frames is a damaged header, not a clip.
    if (frameCount_ <= 0 || frameCount_ > std::int64_t(86400) * 1000)
        return fail(shown + " gives no usable frame count");

    codec_ = ff_->avcodec_alloc_context3(decoder);
    if (codec_ == nullptr) return fail("out of memory");
    result = ff_->avcodec_parameters_to_context(codec_, parameters);
    if (result >= 0) {
        codec_->thread_count = 1;
        result = ff_->avcodec_open2(codec_, decoder, nullptr);
    }
    if (result < 0) return fail("cannot start the decoder of " + shown + ": " + errorText(result));
    frame_ = ff_->av_frame_alloc();
    packet_ = ff_->av_packet_alloc();
    if (frame_ == nullptr || packet_ == nullptr) return fail("out of memory");
    // next() holds each decoded frame against this size.
    width_ = parameters->width;
    height_ = parameters->height;
    return true;
}

// Asks the decoder for a frame first and feeds it another packet only when it wants more, since
// one packet may yield no frame or several. False means either the end, with ended_ set, or a
// failure, with the decoder reset.
bool VideoDecoder::next() {
    if (!isOpen() || ended_) return false;
    for (;;) {
        int result = ff_->avcodec_receive_frame(codec_, frame_);
        if (result == 0) {
            // A frame that changes size mid-stream could outgrow every buffer sized at opening.
            if (frame_->width != width_ || frame_->height != height_)
                return fail("the video changes its picture size mid-stream");
            ++frameIndex_;
            const std::int64_t pts = frame_->best_effort_timestamp;
            // With a start of 9000 and a time base of 1/90000, timestamp 12600 gives 0.04 s;
            // timestamps before the start are clamped to 0. A frame without one is placed by its
            // index, so index 1 at 25 frames a second is also 0.04 s.
            frameTime_ = pts != AV_NOPTS_VALUE ? std::max(0.0, double(pts - startPts_) * timeBase_)
                                               : double(frameIndex_) / frameRate_;
            // A good frame restarts the count, so that only errors in a row add up.
            badPackets_ = 0;
            return true;
        }
        if (result == AVERROR_EOF) {
            ended_ = true;
            return false;
        }
        if (result != AVERROR(EAGAIN)) {
            // Errors from receiving and from sending share this counter; 16 are passed over and
            // the 17th gives up.
            if (++badPackets_ > kMaxBadPackets)
                return fail("the video cannot be decoded: " + errorText(result));
            continue;
        }
        // A draining decoder gets no more packets, so a request for more also means the end.
        if (draining_) {
            ended_ = true;
            return false;
        }
        result = ff_->av_read_frame(format_, packet_);
        if (result < 0) {
            // The end of the file, or the end of what a damaged file still gives: decode what is left.
            draining_ = true;
            // A null packet tells the decoder that no more input follows; the next rounds collect
            // the frames it still holds until it reports the end.
            ff_->avcodec_send_packet(codec_, nullptr);
            continue;
        }
        if (packet_->stream_index != stream_) {
            ff_->av_packet_unref(packet_);
            continue;
        }
        result = ff_->avcodec_send_packet(codec_, packet_);
        // The decoder keeps its own reference to the data, so the packet is released whether or
        // not sending worked, ready for the next read.
        ff_->av_packet_unref(packet_);
        if (result < 0 && result != AVERROR(EAGAIN) && ++badPackets_ > kMaxBadPackets)
            return fail("the video cannot be decoded: " + errorText(result));
    }
}

bool VideoDecoder::rewind() {
    if (!isOpen()) return false;
    // The backward flag accepts a keyframe at or before the start, from which decoding can begin.
    const int result = ff_->av_seek_frame(format_, stream_, startPts_, AVSEEK_FLAG_BACKWARD);
    if (result < 0) {
        // Some streams cannot seek by time; their byte position 0 is the start.
        if (ff_->avformat_seek_file(format_, stream_, std::numeric_limits<std::int64_t>::min(), startPts_,
                                    startPts_, 0) < 0)
            return fail("the video cannot go back to its start: " + errorText(result));
    }
    // Drops frames buffered from the old position and takes the decoder out of draining; without
    // it, a video played to its end would go on reporting the end.
    ff_->avcodec_flush_buffers(codec_);
    // No frame is current again, so convert() refuses until next() has delivered one.
    frameIndex_ = -1;
    frameTime_ = 0.0;
    draining_ = ended_ = false;
    badPackets_ = 0;
    return true;
}

// Writes tightly packed rows into rgba, which must hold width * height * 4 bytes: 640 x 360 has
// rows of 2560 bytes and needs 921600. The frame is only read, so it can be converted again at
// another size.
bool VideoDecoder::convert(int width, int height, std::uint8_t* rgba) {
    if (!isOpen() || frameIndex_ < 0 || width <= 0 || height <= 0) return false;
    // Reuses the scaler while sizes and format stay the same, and otherwise frees it and makes
    // another; the old pointer must therefore be overwritten even when the result is null.
    scaler_ =
        ff_->sws_getCachedContext(scaler_, width_, height_, static_cast<AVPixelFormat>(frame_->format), width,
                                  height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (scaler_ == nullptr) return fail("the video's pixel format cannot be converted");
    std::uint8_t* planes[4] = {rgba, nullptr, nullptr, nullptr};
    int strides[4] = {width * 4, 0, 0, 0};
    ff_->sws_scale(scaler_, frame_->data, frame_->linesize, 0, height_, planes, strides);
    return true;
}

}  // namespace qelt
