// MP3 and WMA files made at test time with FFmpeg's encoders (MP3 needs the
// LAME encoder in libavcodec; the caller skips when it is missing).
#pragma once

#include <algorithm>
#include <cmath>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace soundtest {

// Asks the libavcodec in use, so the answer can differ between machines. EncodeTone makes the same
// lookup and returns false by itself when the encoder is missing.
inline bool HasEncoder(AVCodecID id) {
    return avcodec_find_encoder(id) != nullptr;
}

// A stereo 44.1 kHz 440 Hz tone of ms milliseconds; muxer "mp3" or "asf".
// Returns false when anything fails.
inline bool EncodeTone(const std::string& path, const char* muxer, AVCodecID codecId, int ms) {
    const AVCodec* codec = avcodec_find_encoder(codecId);
    if (!codec) return false;
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, muxer, path.c_str()) < 0 || !out) return false;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    AVStream* stream = avformat_new_stream(out, nullptr);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    // From here on failures only clear ok, so that every path reaches the clean-up at the end.
    bool ok = ctx && stream && frame && packet;
    if (ok) {
        // Planar floats: each channel has a plane of its own, which is why the loop below fills
        // data[0] and data[1] separately.
        ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
        ctx->sample_rate = 44100;
        ctx->bit_rate = 128000;
        av_channel_layout_default(&ctx->ch_layout, 2);
        ctx->time_base = AVRational{1, 44100};
        // Must be set before the encoder is opened, for containers that keep the codec's header
        // apart from the packets.
        if (out->oformat->flags & AVFMT_GLOBALHEADER) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        ok = avcodec_open2(ctx, codec, nullptr) >= 0 &&
             avcodec_parameters_from_context(stream->codecpar, ctx) >= 0;
    }
    if (ok) {
        stream->time_base = ctx->time_base;
        ok = avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 &&
             avformat_write_header(out, nullptr) >= 0;
    }
    auto drain = [&] {
        while (avcodec_receive_packet(ctx, packet) == 0) {
            // Writing the header may have changed the stream's time base. With one of 1/1000, for
            // example, a time of 44100 samples becomes 1000.
            av_packet_rescale_ts(packet, ctx->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(out, packet) < 0) ok = false;
        }
    };
    if (ok) {
        // whole frames only: not every encoder takes a short last frame
        const int size = ctx->frame_size > 0 ? ctx->frame_size : 1024;
        // Rounds up to whole frames: 300 ms are 13230 samples, which at 1152 a frame become 12
        // frames or 13824 samples, about 313 ms.
        const int total = (44100 * ms / 1000 + size - 1) / size * size;
        for (int at = 0; ok && at < total; at += size) {
            frame->nb_samples = std::min(size, total - at);
            frame->format = ctx->sample_fmt;
            frame->sample_rate = 44100;
            av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
            ok = av_frame_get_buffer(frame, 0) >= 0;
            for (int i = 0; ok && i < frame->nb_samples; ++i) {
                // The phase runs on from at + i, so the tone has no jump between frames.
                const float s = static_cast<float>(0.1 * std::sin(2.0 * M_PI * 440.0 * (at + i) / 44100.0));
                reinterpret_cast<float*>(frame->data[0])[i] = s;
                reinterpret_cast<float*>(frame->data[1])[i] = s;
            }
            frame->pts = at;
            if (ok && avcodec_send_frame(ctx, frame) < 0) ok = false;
            // Unref also resets the frame's fields, so each pass sets them and gets a buffer anew.
            av_frame_unref(frame);
            drain();
        }
        // A null frame tells the encoder that the input has ended, and the drain after it collects
        // the packets still held back.
        avcodec_send_frame(ctx, nullptr);
        drain();
        if (av_write_trailer(out) < 0) ok = false;
    }
    // The file may never have been opened, while the free calls below accept null pointers.
    if (out->pb) avio_closep(&out->pb);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    avformat_free_context(out);
    return ok;
}

} // namespace soundtest
