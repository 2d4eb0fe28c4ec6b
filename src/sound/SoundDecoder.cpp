/*
 * Turns a whole sound file into interleaved 16-bit samples at the rate and channel count asked
 * for, picking the decoder by the file name's extension. SDL2_mixer returns the sound in one
 * piece. FFmpeg is fed packet by packet through a resampler, and FluidSynth renders a song block
 * by block into a float mix that is then scaled. Failures found here are thrown as
 * EMCIDeviceError, which also lets an unfamiliar extension fall through from the mixer to FFmpeg.
 * The sound font's name is the one mutable state the decoders share, behind its own mutex.
 */
#include "sound/SoundDecoder.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fluidsynth.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "sound/MediaDevice.h"
#include "sound/MidiFile.h"

namespace {

// "Tune.MID" gives ".mid". A dot in a directory name does not count: in "v1.2/tune" the last dot
// comes before the last slash, so the result is empty.
std::string LowerExtension(const std::string& name) {
    const size_t slash = name.find_last_of('/');
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = name.substr(dot);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

// stat follows symbolic links, so a link to a file passes while a directory does not.
bool IsFile(const std::string& name) {
    struct stat st {};
    return !name.empty() && stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Counts samples over all channels, not frames: 600 s at 44100 Hz in stereo is 52,920,000. The
// cast comes first so that the whole product is computed in 64 bits.
int64_t MaxSamples(int rate, int channels) {
    return static_cast<int64_t>(kMaxDecodedSeconds) * rate * channels;
}

// Derives from EMCIDeviceError, so code that catches decoder failures catches this one too.
class ENoRoomForSound : public EMCIDeviceError {
public:
    ENoRoomForSound() : EMCIDeviceError("Not enough memory for the sound") {}
};

// Guards gSoundFont, which is read and replaced as a whole string.
std::mutex gSoundFontMutex;
std::string gSoundFont;

} // namespace

// ---------------------------------------------------------------- SDL2_mixer

TPcmSound DecodeWithMixer(const std::string& fileName, int rate, int channels) {
    int openRate = 0, openChannels = 0;
    Uint16 format = 0;
    if (!Mix_QuerySpec(&openRate, &format, &openChannels))
        throw EMCIDeviceError("The audio device is not open");
    // The mixer converts what it loads to the format it was opened with, not to the one asked for
    // here. Without this check the samples would carry a wrong Rate or Channels and play at the
    // wrong speed.
    if (openRate != rate || openChannels != channels || format != AUDIO_S16SYS)
        throw EMCIDeviceError("The audio device plays another format");
    SDL_RWops* rw = SDL_RWFromFile(fileName.c_str(), "rb");
    if (!rw) throw EMCIDeviceError(std::string("Cannot open the sound file: ") + SDL_GetError());
    // The 1 hands rw over to the mixer, which closes it even when loading fails, so it must not be
    // closed here.
    Mix_Chunk* chunk = Mix_LoadWAV_RW(rw, 1);
    if (!chunk) throw EMCIDeviceError(std::string("Cannot decode the sound file: ") + Mix_GetError());
    TPcmSound pcm;
    pcm.Rate = rate;
    pcm.Channels = channels;
    const size_t frameBytes = sizeof(int16_t) * static_cast<size_t>(channels);
    // alen is in bytes and is rounded down to whole frames: in stereo a frame is 4 bytes, so 4,099
    // bytes become 4,096. A partial frame would put the channels out of step.
    const size_t bytes = chunk->alen / frameBytes * frameBytes;
    pcm.Samples.resize(bytes / sizeof(int16_t));
    if (bytes) std::memcpy(pcm.Samples.data(), chunk->abuf, bytes);
    Mix_FreeChunk(chunk);
    return pcm;
}

// ---------------------------------------------------------------- FFmpeg

namespace {

// FFmpeg's release functions take the address of a pointer and null it. In these deleters that is
// the by-value parameter, so the unique_ptr itself is not touched.
struct TFormatCloser {
    void operator()(AVFormatContext* p) const { avformat_close_input(&p); }
};
struct TCodecFreer {
    void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
};
struct TSwrFreer {
    void operator()(SwrContext* p) const { swr_free(&p); }
};
struct TFrameFreer {
    void operator()(AVFrame* p) const { av_frame_free(&p); }
};
struct TPacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

std::string AvError(const char* what, int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return std::string(what) + ": " + text;
}

} // namespace

// Packets of the chosen stream go to the decoder, its frames to the resampler, and the result onto
// the end of Samples. Once the length cap is reached, full stops every stage, and what was decoded
// so far is returned as the sound.
TPcmSound DecodeWithFFmpeg(const std::string& fileName, int rate, int channels) {
    static std::once_flag quiet;
    // The log level is global to the FFmpeg libraries, so setting it once per process is enough.
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });

    // "file:" keeps a name from being taken for another protocol.
    AVFormatContext* rawFormat = nullptr;
    int rc = avformat_open_input(&rawFormat, ("file:" + fileName).c_str(), nullptr, nullptr);
    if (rc < 0) throw EMCIDeviceError(AvError("Cannot open the sound file", rc));
    // Ownership starts only after success: a failed avformat_open_input has already freed the
    // context.
    std::unique_ptr<AVFormatContext, TFormatCloser> format(rawFormat);
    rc = avformat_find_stream_info(format.get(), nullptr);
    if (rc < 0) throw EMCIDeviceError(AvError("Cannot read the sound file", rc));
    const AVCodec* codec = nullptr;
    // Also picks the decoder. The result is negative both when there is no audio stream and when
    // no decoder exists for it.
    const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream < 0 || !codec) throw EMCIDeviceError("The file holds no sound it can play");

    std::unique_ptr<AVCodecContext, TCodecFreer> ctx(avcodec_alloc_context3(codec));
    if (!ctx) throw EMCIDeviceError("Out of memory");
    rc = avcodec_parameters_to_context(ctx.get(), format->streams[stream]->codecpar);
    if (rc >= 0) rc = avcodec_open2(ctx.get(), codec, nullptr);
    if (rc < 0) throw EMCIDeviceError(AvError("Cannot decode the sound file", rc));
    if (ctx->ch_layout.nb_channels <= 0 || ctx->sample_rate <= 0)
        throw EMCIDeviceError("The sound has no channels");
    // Some files give a channel count but no speaker order, which the resampler needs for mixing
    // to the output layout. The default order for that count is used: 2 becomes left and right.
    if (ctx->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        const int n = ctx->ch_layout.nb_channels;
        av_channel_layout_uninit(&ctx->ch_layout);
        av_channel_layout_default(&ctx->ch_layout, n);
    }

    AVChannelLayout outLayout{};
    av_channel_layout_default(&outLayout, channels);
    SwrContext* rawSwr = nullptr;
    rc = swr_alloc_set_opts2(&rawSwr, &outLayout, AV_SAMPLE_FMT_S16, rate, &ctx->ch_layout, ctx->sample_fmt,
                             ctx->sample_rate, 0, nullptr);
    // The resampler keeps its own copy of the layout, so this one can go before rc is looked at.
    av_channel_layout_uninit(&outLayout);
    std::unique_ptr<SwrContext, TSwrFreer> swr(rawSwr);
    if (rc >= 0) rc = swr_init(swr.get());
    if (rc < 0) throw EMCIDeviceError(AvError("Cannot convert the sound", rc));

    std::unique_ptr<AVFrame, TFrameFreer> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, TPacketFreer> packet(av_packet_alloc());
    if (!frame || !packet) throw EMCIDeviceError("Out of memory");

    TPcmSound pcm;
    pcm.Rate = rate;
    pcm.Channels = channels;
    const int64_t limit = MaxSamples(rate, channels);
    bool full = false;
    // Converts one decoded frame (nullptr: what the resampler still holds).
    auto convert = [&](const AVFrame* in) {
        const int inSamples = in ? in->nb_samples : 0;
        // An upper bound that includes samples the resampler still holds. Samples is grown by that
        // much and cut back below to what really arrived; 1,024 input samples at 22050 Hz become
        // about 2,048 per channel at 44100 Hz.
        const int room = swr_get_out_samples(swr.get(), inSamples);
        if (room <= 0) return;
        const size_t at = pcm.Samples.size();
        pcm.Samples.resize(at + static_cast<size_t>(room) * static_cast<size_t>(channels));
        uint8_t* out = reinterpret_cast<uint8_t*>(pcm.Samples.data() + at);
        const int got = swr_convert(swr.get(), &out, room,
                                    in ? const_cast<const uint8_t**>(in->extended_data) : nullptr, inSamples);
        // A negative result is an error and counts as zero, which takes Samples back to its length
        // before this frame.
        pcm.Samples.resize(at + static_cast<size_t>(std::max(got, 0)) * static_cast<size_t>(channels));
        // The limit is a multiple of the channel count, so the cut falls between two frames.
        if (static_cast<int64_t>(pcm.Samples.size()) >= limit) {
            pcm.Samples.resize(static_cast<size_t>(limit));
            full = true;
        }
    };
    // One packet can yield several frames or none. The loop ends when the decoder wants more
    // input, is at its end or reports an error.
    auto drain = [&] {
        while (!full && avcodec_receive_frame(ctx.get(), frame.get()) == 0) {
            convert(frame.get());
            av_frame_unref(frame.get());
        }
    };
    while (!full && av_read_frame(format.get(), packet.get()) >= 0) {
        // A packet the decoder refuses is passed over, so damage in one place does not lose the
        // whole sound. The packet is released either way, before the next read reuses it.
        if (packet->stream_index == stream && avcodec_send_packet(ctx.get(), packet.get()) >= 0) drain();
        av_packet_unref(packet.get());
    }
    if (!full) {
        // A null packet tells the decoder that no more input comes, so that it gives up the frames
        // it has delayed.
        avcodec_send_packet(ctx.get(), nullptr);
        drain();
    }
    // Must follow the decoder's last frame: it flushes the resampler, without which the very end
    // of the sound would be missing.
    if (!full) convert(nullptr);
    return pcm;
}

// ---------------------------------------------------------------- FluidSynth

std::string MidiSoundFont() {
    {
        std::lock_guard lock(gSoundFontMutex);
        if (!gSoundFont.empty()) return gSoundFont;
    }
    // A name from the environment is returned without looking for the file; a wrong one fails
    // later, when RenderMidi loads the font. An empty value counts as unset.
    if (const char* env = std::getenv("VELMORA_SOUNDFONT"); env && *env) return env;
    static const char* const kKnown[] = {
        "/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/default-GM.sf2",
        "/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/soundfonts/default.sf2"};
    for (const char* name : kKnown)
        if (IsFile(name)) return name;
    return "";
}

// Takes effect from the next rendering, since RenderMidi asks for the name each time. An empty
// name brings back the search.
void SetMidiSoundFont(const std::string& fileName) {
    std::lock_guard lock(gSoundFontMutex);
    gSoundFont = fileName;
}

namespace {

// The player uses the synthesizer and the synthesizer uses the settings, so they are deleted in
// that order. The null checks cover a throw from RenderMidi when only some of them exist.
struct TFluid {
    fluid_settings_t* Settings = nullptr;
    fluid_synth_t* Synth = nullptr;
    fluid_player_t* Player = nullptr;
    ~TFluid() {
        if (Player) delete_fluid_player(Player);
        if (Synth) delete_fluid_synth(Synth);
        if (Settings) delete_fluid_settings(Settings);
    }
};

} // namespace

TPcmSound RenderMidi(const std::string& fileName, int rate, int channels, int64_t roomBytes) {
    static std::once_flag quiet;
    std::call_once(quiet, [] {
        for (int level = 0; level < LAST_LOG_LEVEL; ++level)
            fluid_set_log_function(level, nullptr, nullptr);
    });
    // The block sizes and the left and right offsets below are written for two channels.
    if (channels != 2) throw EMCIDeviceError("MIDI is rendered in stereo only");
    if (!IsFile(fileName) || !fluid_is_midifile(fileName.c_str()))
        throw EMCIDeviceError("The file is not a MIDI file");
    // The file's own event times bound the rendering: a few bytes can place
    // an event days away, and the player would render silence up to the cap.
    const double seconds = MidiFileSeconds(fileName);
    if (seconds < 0) throw EMCIDeviceError("The file is not a MIDI file");
    // A file past kMaxMidiSeconds is refused outright, while one within it that still exceeds
    // kMaxDecodedSeconds is cut at that cap.
    if (seconds > kMaxMidiSeconds) throw EMCIDeviceError("The MIDI file plays for more than an hour");
    const std::string font = MidiSoundFont();
    if (font.empty()) throw EMCIDeviceError("No sound font for MIDI");

    TFluid fluid;
    fluid.Settings = new_fluid_settings();
    if (!fluid.Settings) throw EMCIDeviceError("Out of memory");
    fluid_settings_setnum(fluid.Settings, "synth.sample-rate", rate);
    // Ticks follow the rendered samples, not the wall clock.
    fluid_settings_setstr(fluid.Settings, "player.timing-source", "sample");
    fluid_settings_setint(fluid.Settings, "synth.lock-memory", 0);
    // The default gain of 0.2 leaves a single note some 40 dB below full scale.
    fluid_settings_setnum(fluid.Settings, "synth.gain", 0.7);
    // The synthesizer takes its sample rate from the settings when it is created, so they have to
    // be filled in first.
    fluid.Synth = new_fluid_synth(fluid.Settings);
    if (!fluid.Synth) throw EMCIDeviceError("Cannot start the MIDI synthesizer");
    if (fluid_synth_sfload(fluid.Synth, font.c_str(), 1) == FLUID_FAILED)
        throw EMCIDeviceError("Cannot load the sound font " + font);
    fluid.Player = new_fluid_player(fluid.Synth);
    if (!fluid.Player || fluid_player_add(fluid.Player, fileName.c_str()) != FLUID_OK ||
        fluid_player_play(fluid.Player) != FLUID_OK)
        throw EMCIDeviceError("Cannot play the MIDI file");

    // Rendered in float, so that nothing clips before the peak is known.
    std::vector<float> mix;
    constexpr int kBlock = 1024;
    const int64_t limit = MaxSamples(rate, channels);
    // The last event, a block late so that rounding never cuts it off.
    const int64_t eventsEnd =
        std::min(limit, (static_cast<int64_t>(std::ceil(seconds * rate)) + kBlock) * channels);
    // Reserved at the most it can grow to: doubling would hold up to twice that.
    const int64_t most = std::min<int64_t>(limit, eventsEnd + int64_t(rate) * channels) + kBlock * 2;
    // The float mix and the samples made from it exist together for a moment.
    if (most * int64_t(sizeof(float) + sizeof(int16_t)) > roomBytes) throw ENoRoomForSound();
    // For 10 s of music in stereo at 44100 Hz, eventsEnd is (441,000 + 1,024) * 2 = 884,048
    // samples. A second of tail and one more block make most 974,296, and at 6 bytes each
    // roomBytes must be at least 5,845,776.
    mix.reserve(static_cast<size_t>(most));
    // Appends one block of 1,024 frames. Both channels are written to the same buffer, at offsets
    // 0 and 1 with a step of 2, which interleaves them. Producing samples is also what moves the
    // player forward, and the data pointer is taken after the resize because that may move the
    // buffer.
    auto render = [&] {
        const size_t at = mix.size();
        mix.resize(at + kBlock * 2);
        fluid_synth_write_float(fluid.Synth, kBlock, mix.data() + at, 0, 2, mix.data() + at, 1, 2);
    };
    // The file is loaded during the first block. The player goes on for a
    // while after the last event; the music ends at the last tick.
    render();
    // Stops at whichever comes first: the player finishing, the last tick, or eventsEnd, which
    // holds even if the player's ticks never get there.
    while (fluid_player_get_status(fluid.Player) == FLUID_PLAYER_PLAYING &&
           fluid_player_get_current_tick(fluid.Player) < fluid_player_get_total_ticks(fluid.Player) &&
           static_cast<int64_t>(mix.size()) < eventsEnd)
        render();
    // Let the last notes ring out, up to a second.
    const int64_t tailEnd = static_cast<int64_t>(mix.size()) + 1LL * rate * channels;
    // Ends early once no voice sounds any more, so a song with short notes gets no second of
    // silence added.
    while (fluid_synth_get_active_voice_count(fluid.Synth) > 0 &&
           static_cast<int64_t>(mix.size()) < std::min(tailEnd, limit))
        render();
    // Whole blocks can overshoot the cap: 25,840 blocks hold 52,920,320 samples, 320 more than ten
    // minutes of stereo at 44100 Hz.
    if (static_cast<int64_t>(mix.size()) > limit) mix.resize(static_cast<size_t>(limit));
    if (fluid_player_get_status(fluid.Player) == FLUID_PLAYER_PLAYING) fluid_player_stop(fluid.Player);

    // The loudest sample is brought to -3 dBFS, as loud as the other
    // formats' sounds and without clipping; near-silence is not raised to noise.
    constexpr float kPeak = 0.7079458f, kMaxBoost = 64.0f;
    float loudest = 0.0f;
    for (float v : mix)
        loudest = std::max(loudest, std::fabs(v));
    // A peak of 0.1 is scaled by about 7.08 and ends near 23,197. A peak of 0.001 would need about
    // 708 and is held to 64, ending at 0.064 of full scale. Complete silence takes 0, which avoids
    // dividing by zero.
    const float scale = loudest > 0.0f ? std::min(kPeak / loudest, kMaxBoost) : 0.0f;
    TPcmSound pcm;
    pcm.Rate = rate;
    pcm.Channels = channels;
    pcm.Samples.resize(mix.size());
    for (size_t i = 0; i < mix.size(); ++i)
        pcm.Samples[i] = static_cast<int16_t>(std::lrint(std::clamp(mix[i] * scale, -1.0f, 1.0f) * 32767.0f));
    return pcm;
}

// ---------------------------------------------------------------- by name

TPcmSound DecodeSoundFile(const std::string& fileName, int rate, int channels, int64_t roomBytes) {
    const std::string ext = LowerExtension(fileName);
    // MIDI returns at once because RenderMidi checks roomBytes itself, before it renders. The
    // other decoders do not know the limit, so their result is measured at the end.
    if (ext == ".mid" || ext == ".midi" || ext == ".rmi" || ext == ".kar")
        return RenderMidi(fileName, rate, channels, roomBytes);
    TPcmSound pcm;
    if (ext == ".wma" || ext == ".asf") {
        pcm = DecodeWithFFmpeg(fileName, rate, channels);
    } else if (ext == ".wav" || ext == ".mp3") {
        pcm = DecodeWithMixer(fileName, rate, channels);
    } else {
        // For an unfamiliar extension the mixer's error is dropped, and if FFmpeg fails as well,
        // its reason is the one the caller sees.
        try {
            pcm = DecodeWithMixer(fileName, rate, channels);
        } catch (const EMCIDeviceError&) {
            pcm = DecodeWithFFmpeg(fileName, rate, channels);
        }
    }
    if (int64_t(pcm.Samples.size() * sizeof(int16_t)) > roomBytes) throw ENoRoomForSound();
    return pcm;
}
