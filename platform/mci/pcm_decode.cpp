/*
 * Decodes a file's audio into interleaved 16-bit samples held in memory. Run opens the container,
 * chooses a stream, opens its codec and fixes the output's channels and rate before any sample is
 * decoded. Decode then feeds packets to the codec, Drain takes out the frames each packet yields,
 * and Convert resamples them onto the end of the caller's vector. Results are 0 or an MCIERR code
 * passed straight up; after a failure the vector may hold part of the sound.
 */
#include "platform/mci/pcm_decode.h"

#include <algorithm>
#include <cstdio>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "platform/mci/mci.h"

namespace platform {

namespace {

// A clip holds at most 1 GiB (platform/audio.h).
constexpr uint64_t kMaxPcmBytes = 1u << 30;
// Rates the mixer takes; others are resampled to the nearest end.
constexpr int kMinRate = 8000;
constexpr int kMaxRate = 192000;

// FFmpeg's release functions take the address of a pointer and null it; here that is the deleter's
// own copy, as unique_ptr has already let go of its value.
struct FormatCLOSER {
  void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct CodecFREER {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct SwrFREER {
  void operator()(SwrContext* s) const { swr_free(&s); }
};
struct FrameFREER {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFREER {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};

class PcmDECODER {
 public:
  uint32_t Run(const std::string& path, PcmSOUND* out) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) {
      // A failed open leaves raw null, so nothing needs closing; the plain fopen tells a file that
      // cannot be opened from one whose format is not recognised.
      FILE* probe = std::fopen(path.c_str(), "rb");
      if (!probe) return MCIERR_FILE_NOT_FOUND;
      std::fclose(probe);
      return MCIERR_INVALID_FILE;
    }
    format_.reset(raw);
    if (avformat_find_stream_info(raw, nullptr) < 0) return MCIERR_INVALID_FILE;
    const AVCodec* codec = nullptr;
    stream_ = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream_ < 0 || !codec) return MCIERR_INVALID_FILE;
    codec_.reset(avcodec_alloc_context3(codec));
    if (!codec_ || avcodec_parameters_to_context(codec_.get(), raw->streams[stream_]->codecpar) < 0 ||
        avcodec_open2(codec_.get(), codec, nullptr) < 0)
      return MCIERR_INVALID_FILE;
    if (codec_->sample_rate <= 0 || codec_->ch_layout.nb_channels <= 0) return MCIERR_INVALID_FILE;
    out->channels = codec_->ch_layout.nb_channels == 1 ? 1 : 2;
    // A 4000 Hz file comes out at 8000 Hz and a 384000 Hz file at 192000 Hz; rates between the
    // limits are kept.
    out->sampleRate = std::clamp(codec_->sample_rate, kMinRate, kMaxRate);
    out->samples.clear();
    out_ = out;
    return Decode();
  }

 private:
  uint32_t MakeResampler(const AVFrame& frame) {
    AVChannelLayout outLayout;
    av_channel_layout_default(&outLayout, out_->channels);
    SwrContext* s = nullptr;
    const int made = swr_alloc_set_opts2(&s, &outLayout, AV_SAMPLE_FMT_S16, out_->sampleRate, const_cast<AVChannelLayout*>(&frame.ch_layout),
                                         AVSampleFormat(frame.format), frame.sample_rate, 0, nullptr);
    av_channel_layout_uninit(&outLayout);
    // The new context belongs to this function until swr_init succeeds, so a failure frees it here
    // and leaves resampler_ as it was.
    if (made < 0 || !s || swr_init(s) < 0) {
      swr_free(&s);
      return MCIERR_INVALID_FILE;
    }
    resampler_.reset(s);
    inRate_ = frame.sample_rate;
    inFormat_ = frame.format;
    return 0;
  }

  // Appends the frame's samples (or, with none, what the resampler still holds).
  uint32_t Convert(const AVFrame* frame) {
    if (frame && (!resampler_ || frame->sample_rate != inRate_ || frame->format != inFormat_))
      if (const uint32_t error = MakeResampler(*frame)) return error;
    if (!resampler_) return 0;
    const int inSamples = frame ? frame->nb_samples : 0;
    // An upper bound that counts samples still held inside the resampler. The vector grows to it
    // and then shrinks to what was written: room 1200 and got 1152 in stereo means 2400 values,
    // then 2304.
    const int room = swr_get_out_samples(resampler_.get(), inSamples);
    if (room < 0) return MCIERR_INVALID_FILE;
    const size_t at = out_->samples.size();
    if ((at + size_t(room) * size_t(out_->channels)) * 2 > kMaxPcmBytes) return MCIERR_OUT_OF_MEMORY;
    out_->samples.resize(at + size_t(room) * size_t(out_->channels));
    uint8_t* dst = reinterpret_cast<uint8_t*>(out_->samples.data() + at);
    const int got = swr_convert(resampler_.get(), &dst, room, frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr,
                                inSamples);
    if (got < 0) return MCIERR_INVALID_FILE;
    out_->samples.resize(at + size_t(got) * size_t(out_->channels));
    return 0;
  }

  uint32_t Drain(AVFrame* frame) {
    // One packet may give no frame or several, so frames are taken until the codec asks for more
    // input or is finished.
    for (;;) {
      const int r = avcodec_receive_frame(codec_.get(), frame);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return 0;
      if (r < 0) return 0;  // a damaged frame ends nothing but itself
      const uint32_t error = Convert(frame);
      av_frame_unref(frame);
      if (error) return error;
    }
  }

  uint32_t Decode() {
    std::unique_ptr<AVPacket, PacketFREER> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFREER> frame(av_frame_alloc());
    if (!packet || !frame) return MCIERR_OUT_OF_MEMORY;
    while (av_read_frame(format_.get(), packet.get()) >= 0) {
      if (packet->stream_index == stream_ && avcodec_send_packet(codec_.get(), packet.get()) >= 0)
        if (const uint32_t error = Drain(frame.get())) return error;
      av_packet_unref(packet.get());
    }
    // A null packet makes the codec release its delayed frames. They must pass through the
    // resampler before Convert(nullptr) empties that in turn, or the end of the sound would be
    // lost.
    avcodec_send_packet(codec_.get(), nullptr);
    if (const uint32_t error = Drain(frame.get())) return error;
    if (const uint32_t error = Convert(nullptr)) return error;
    // A resampler exists once a frame has been decoded, so its absence means the stream gave no
    // sound.
    return resampler_ ? 0u : uint32_t(MCIERR_INVALID_FILE);
  }

  std::unique_ptr<AVFormatContext, FormatCLOSER> format_;
  std::unique_ptr<AVCodecContext, CodecFREER> codec_;
  std::unique_ptr<SwrContext, SwrFREER> resampler_;
  int stream_ = -1;
  int inRate_ = 0;
  int inFormat_ = -1;
  // Borrowed from Run's caller, not owned.
  PcmSOUND* out_ = nullptr;
};

}  // namespace

uint32_t DecodeSoundFile(const std::string& nativePath, PcmSOUND* out) {
  // This level is global to the process, not to this decoder.
  av_log_set_level(AV_LOG_QUIET);
  PcmDECODER decoder;
  return decoder.Run(nativePath, out);
}

}  // namespace platform
