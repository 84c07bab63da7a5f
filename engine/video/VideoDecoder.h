#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/assets/Bytes.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
struct SwsContext;

namespace qelt {

class FfmpegLibrary;

// The first video stream of a container, decoded frame by frame over FFmpeg's libraries and
// converted to RGBA on request. A video file is outside input: opening refuses pictures larger
// than MaxVideoSize a side and containers that would reach other files or the network, and every
// failure comes back as a false result with error() filled, never as a crash.
class VideoDecoder {
public:
    static inline int MaxVideoSize = 4096;

    VideoDecoder();
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    bool openFile(const std::string& path);
    // Reads the container from the bytes, which the decoder keeps alive while it is open.
    bool openMemory(std::shared_ptr<const Bytes> bytes);
    void close();
    bool isOpen() const noexcept { return codec_ != nullptr; }

    int width() const noexcept { return width_; }
    int height() const noexcept { return height_; }
    double frameRate() const noexcept { return frameRate_; }
    std::int64_t frameCount() const noexcept { return frameCount_; }
    // frameCount / frameRate, in seconds.
    double length() const noexcept { return frameRate_ > 0 ? double(frameCount_) / frameRate_ : 0.0; }

    // Decodes the next frame; false at the end of the stream (atEnd()) or on a decoding failure.
    bool next();
    bool atEnd() const noexcept { return ended_; }
    // Seconds from the clip's start at which the last decoded frame is shown, and its index.
    double frameTime() const noexcept { return frameTime_; }
    std::int64_t frameIndex() const noexcept { return frameIndex_; }
    // Back to the first frame; the next call of next() decodes it.
    bool rewind();

    // Scales the last decoded frame into width x height RGBA pixels, rows from the top.
    bool convert(int width, int height, std::uint8_t* rgba);

    const std::string& error() const noexcept { return error_; }

private:
    bool openInput(const std::string& url);
    bool fail(std::string message);
    void reset();
    std::string errorText(int code) const;

    const FfmpegLibrary* ff_;  // null when the libraries could not be loaded

    AVFormatContext* format_ = nullptr;
    AVIOContext* io_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* scaler_ = nullptr;
    std::shared_ptr<const Bytes> memory_;
    std::size_t memoryPosition_ = 0;
    int stream_ = -1;
    int width_ = 0;
    int height_ = 0;
    double frameRate_ = 0.0;
    std::int64_t frameCount_ = 0;
    double timeBase_ = 0.0;
    std::int64_t startPts_ = 0;
    double frameTime_ = 0.0;
    std::int64_t frameIndex_ = -1;
    bool draining_ = false;
    bool ended_ = false;
    int badPackets_ = 0;
    std::string error_;
};

}  // namespace qelt
