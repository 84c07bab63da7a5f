/*
 * Produces the clip that the video tests play and moves whole files between disk and memory.
 * encodeClip fills an RGBA buffer with one colour per frame, converts it to YUV, sends it to the
 * encoder and passes the resulting packets to the MP4 muxer. Tests can play the file by path, or
 * load it with readBytes, damage or cut the bytes, and save them again with writeBytes.
 */
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/assets/Bytes.h"

namespace qelt::testing {

using Rgb = std::array<std::uint8_t, 3>;

// Writes an MP4 (MPEG-4 part 2, every frame a key frame) of solid-colour frames with libavcodec's
// own encoder, so the tests need no committed media; false when any step fails.
inline bool encodeClip(const std::string& path, const std::vector<Rgb>& frames, int fps = 10, int width = 32,
                       int height = 32) {
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, "mp4", path.c_str()) < 0) return false;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    AVStream* stream = codec ? avformat_new_stream(out, nullptr) : nullptr;
    AVCodecContext* encoder = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    SwsContext* scaler = sws_getContext(width, height, AV_PIX_FMT_RGBA, width, height, AV_PIX_FMT_YUV420P,
                                        SWS_BILINEAR, nullptr, nullptr, nullptr);
    // A missing codec leaves stream and encoder null, so this one check covers the codec as well
    // as each allocation.
    bool ok = stream && encoder && frame && packet && scaler;
    if (ok) {
        encoder->width = width;
        encoder->height = height;
        encoder->time_base = AVRational{1, fps};
        encoder->framerate = AVRational{fps, 1};
        encoder->pix_fmt = AV_PIX_FMT_YUV420P;
        // With key frames only, a seek can decode its target frame without the ones before it.
        encoder->gop_size = 1;
        encoder->flags |= AV_CODEC_FLAG_QSCALE;
        // With the QSCALE flag set the encoder works at constant quality, and the value is given
        // in lambda units, hence the factor: this asks for quantiser 2.
        encoder->global_quality = FF_QP2LAMBDA * 2;
        // Such containers keep the codec's setup data in the file header, not in the packets. The
        // flag has to be set before the encoder is opened.
        if (out->oformat->flags & AVFMT_GLOBALHEADER) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        ok = avcodec_open2(encoder, codec, nullptr) >= 0 &&
             avcodec_parameters_from_context(stream->codecpar, encoder) >= 0;
        stream->time_base = encoder->time_base;
    }
    ok = ok && avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 &&
         avformat_write_header(out, nullptr) >= 0;
    // Takes packets until the encoder has none ready, which is the normal way out of the loop. It
    // runs after each frame and once more after the flush.
    auto drain = [&]() {
        while (avcodec_receive_packet(encoder, packet) == 0) {
            // Without a duration the last frame falls outside the container's edit list.
            packet->duration = 1;
            // Writing the header may have changed the stream's time base. If the muxer chose
            // 1/10240, for example, timestamp 3 in units of 1/10 s becomes 3072.
            av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(out, packet) < 0) ok = false;
        }
    };
    if (ok) {
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = width;
        frame->height = height;
        ok = av_frame_get_buffer(frame, 0) >= 0;
    }
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; ok && i < frames.size(); ++i) {
        for (std::size_t p = 0; p < rgba.size(); p += 4) {
            rgba[p] = frames[i][0];
            rgba[p + 1] = frames[i][1];
            rgba[p + 2] = frames[i][2];
            rgba[p + 3] = 255;
        }
        const std::uint8_t* planes[1] = {rgba.data()};
        const int strides[1] = {width * 4};
        // The encoder may still hold a reference to the buffer of the previous frame; this gives
        // the frame a buffer of its own before new pixels go in.
        ok = av_frame_make_writable(frame) >= 0;
        if (!ok) break;
        sws_scale(scaler, planes, strides, 0, height, frame->data, frame->linesize);
        // Timestamps count frames in units of 1/fps, so frame 3 is shown at 0.3 s.
        frame->pts = static_cast<std::int64_t>(i);
        ok = avcodec_send_frame(encoder, frame) >= 0;
        drain();
    }
    if (ok) {
        // A null frame tells the encoder that no more input follows, so the drain after it gets
        // the packets still held back. They have to be written before the trailer.
        avcodec_send_frame(encoder, nullptr);
        drain();
        ok = av_write_trailer(out) >= 0;
    }
    sws_freeContext(scaler);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&encoder);
    if (out && out->pb) avio_closep(&out->pb);
    avformat_free_context(out);
    return ok;
}

// A file that cannot be opened gives empty bytes.
inline Bytes readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces an existing file. The stream is a temporary, so the file is closed when the statement
// ends and can be opened right after the call.
inline void writeBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace qelt::testing
