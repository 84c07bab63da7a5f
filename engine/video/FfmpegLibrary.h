#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswscale/swscale.h>
}

#include <string>

namespace qelt {

// The FFmpeg functions the decoder calls, as (library, function).
#define QELT_FFMPEG_FUNCTIONS(X)              \
    X(avutil, av_dict_free)                   \
    X(avutil, av_dict_set)                    \
    X(avutil, av_frame_alloc)                 \
    X(avutil, av_frame_free)                  \
    X(avutil, av_free)                        \
    X(avutil, av_freep)                       \
    X(avutil, av_log_set_level)               \
    X(avutil, av_malloc)                      \
    X(avutil, av_strerror)                    \
    X(avcodec, av_packet_alloc)               \
    X(avcodec, av_packet_free)                \
    X(avcodec, av_packet_unref)               \
    X(avcodec, avcodec_alloc_context3)        \
    X(avcodec, avcodec_flush_buffers)         \
    X(avcodec, avcodec_free_context)          \
    X(avcodec, avcodec_open2)                 \
    X(avcodec, avcodec_parameters_to_context) \
    X(avcodec, avcodec_receive_frame)         \
    X(avcodec, avcodec_send_packet)           \
    X(avformat, av_find_best_stream)          \
    X(avformat, av_guess_frame_rate)          \
    X(avformat, av_read_frame)                \
    X(avformat, av_seek_frame)                \
    X(avformat, avformat_alloc_context)       \
    X(avformat, avformat_close_input)         \
    X(avformat, avformat_find_stream_info)    \
    X(avformat, avformat_open_input)          \
    X(avformat, avformat_seek_file)           \
    X(avformat, avio_alloc_context)           \
    X(avformat, avio_context_free)            \
    X(swscale, sws_freeContext)               \
    X(swscale, sws_getCachedContext)          \
    X(swscale, sws_scale)

// FFmpeg's libraries, loaded when the first video is opened rather than linked into the program:
// with their codecs and protocols they bring in over a hundred shared libraries, which the dynamic
// loader would otherwise map and relocate at every start, video or not (tens of milliseconds).
// The libraries are the ones the program was built against, by their major versions.
class FfmpegLibrary {
public:
    // The loaded functions, or null when a library or function is missing (error() says which).
    // Loading is tried once; later calls give the same answer.
    static const FfmpegLibrary* get();
    static const std::string& error();

#define QELT_FFMPEG_MEMBER(library, name) decltype(&::name) name = nullptr;
    QELT_FFMPEG_FUNCTIONS(QELT_FFMPEG_MEMBER)
#undef QELT_FFMPEG_MEMBER

private:
    FfmpegLibrary() = default;
    bool load(std::string& error);
};

}  // namespace qelt
