// The show encoded through FFmpeg's libraries; see video.h.
#include "tools/lib/video.h"

#include "tools/lib/atomic_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <strings.h>
#include <vector>

// The two kinds of file, by extension. Settings are for a show of flat
// colours and sharp edges that must encode faster than it plays at
// 1920 x 1080: fast presets, a quality target rather than a bit rate.
struct video_format {
  const char *ext, *muxer, *video_encoder, *audio_encoder;
  int audio_rate;        // Opus runs at 48 kHz only; AAC takes 44.1 kHz as it is
  long audio_bit_rate;   // bits a second for the stereo pair
  bool even_size;        // the encoder takes only even widths and heights
};
static const video_format formats[] = {
    {".mp4", "mp4", "libx264", "aac", 44100, 256000, true},
    {".webm", "webm", "libvpx-vp9", "libopus", 48000, 256000, false},
};

static const int tick_ms = 22;
static const int in_rate = 44100;

struct video_writer {
  const video_format *fmt = nullptr;
  video_config cfg;
  int enc_w = 0, enc_h = 0;           // the encoded size (cfg's, made even if need be)
  out_file out;
  AVFormatContext *mux = nullptr;
  AVCodecContext *venc = nullptr, *aenc = nullptr;
  AVStream *vst = nullptr, *ast = nullptr;
  SwrContext *swr = nullptr;
  AVAudioFifo *fifo = nullptr;
  AVFrame *picture = nullptr, *sound = nullptr;
  AVPacket *packet = nullptr;
  long long frames_out = 0;           // video frames encoded
  long long samples_out = 0;          // sound samples encoded, at the encoder's rate
  long long silence_x10 = 0;          // silence owed, in tenths of a sample frame
  std::string error;                  // the first failure
};

// ---------------------------------------------------------------- helpers

static bool failed(video_writer *v, const std::string &what, int averr = 0) {
  if (v->error.empty()) {
    v->error = what;
    if (averr) {
      char text[AV_ERROR_MAX_STRING_SIZE];
      av_strerror(averr, text, sizeof text);
      v->error += std::string(": ") + text;
    }
  }
  return false;
}

static const video_format *format_of(const std::string &path) {
  for (const video_format &f : formats) {
    size_t n = strlen(f.ext);
    if (path.size() > n && strcasecmp(path.c_str() + path.size() - n, f.ext) == 0) return &f;
  }
  return nullptr;
}

// FFmpeg's output goes through our own file: written beside the target, or
// straight into a FIFO or device (which cannot seek).
static int write_out(void *opaque, uint8_t *buf, int size) {
  auto *v = (video_writer *)opaque;
  if (!out_write(v->out, buf, (size_t)size)) return AVERROR(errno ? errno : EIO);
  return size;
}

static int64_t seek_out(void *opaque, int64_t offset, int whence) {
  auto *v = (video_writer *)opaque;
  if (whence == AVSEEK_SIZE) {
    struct stat st;
    return fstat(v->out.fd, &st) == 0 ? (int64_t)st.st_size : AVERROR(errno);
  }
  off_t at = lseek(v->out.fd, (off_t)offset, whence & ~AVSEEK_FORCE);
  return at < 0 ? AVERROR(errno) : (int64_t)at;
}

// Hands every packet the encoder has ready to the container.
static bool drain(video_writer *v, AVCodecContext *enc, AVStream *st) {
  for (;;) {
    int e = avcodec_receive_packet(enc, v->packet);
    if (e == AVERROR(EAGAIN) || e == AVERROR_EOF) return true;
    if (e < 0) return failed(v, "encoding failed", e);
    av_packet_rescale_ts(v->packet, enc->time_base, st->time_base);
    v->packet->stream_index = st->index;
    e = av_interleaved_write_frame(v->mux, v->packet);
    if (e < 0) return failed(v, v->out.error.empty() ? "cannot write " + v->cfg.path : v->out.error, e);
  }
}

static bool encode(video_writer *v, AVCodecContext *enc, AVStream *st, const AVFrame *frame) {
  int e = avcodec_send_frame(enc, frame);
  if (e < 0) return failed(v, "encoding failed", e);
  return drain(v, enc, st);
}

// ---------------------------------------------------------------- set-up

static bool open_video(video_writer *v) {
  const AVCodec *codec = avcodec_find_encoder_by_name(v->fmt->video_encoder);
  if (!codec) return failed(v, std::string("FFmpeg has no ") + v->fmt->video_encoder + " encoder");
  AVCodecContext *c = v->venc = avcodec_alloc_context3(codec);
  c->width = v->enc_w;
  c->height = v->enc_h;
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  c->time_base = v->cfg.fps ? AVRational{1, v->cfg.fps} : AVRational{tick_ms, 1000};
  c->framerate = av_inv_q(c->time_base);
  c->gop_size = 2 * (v->cfg.fps ? v->cfg.fps : 1000 / tick_ms);  // a key frame every 2 s
  c->thread_count = 0;  // as many as the machine has
  // The RGB screen becomes BT.709 YUV in the studio range (convert_screen); the
  // stream says so, so players need not guess from the picture's size.
  c->colorspace = AVCOL_SPC_BT709;
  c->color_primaries = AVCOL_PRI_BT709;
  c->color_trc = AVCOL_TRC_BT709;
  c->color_range = AVCOL_RANGE_MPEG;
  if (v->mux->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary *o = nullptr;
  if (codec->id == AV_CODEC_ID_H264) {
    av_dict_set(&o, "preset", "veryfast", 0);
    av_dict_set(&o, "crf", "14", 0);
  } else {
    av_dict_set(&o, "deadline", "realtime", 0);
    av_dict_set(&o, "cpu-used", "8", 0);
    av_dict_set(&o, "row-mt", "1", 0);
    av_dict_set(&o, "crf", "20", 0);
    c->bit_rate = 0;  // with crf: constant quality
    c->qmin = 0, c->qmax = 63;
  }
  int e = avcodec_open2(c, codec, &o);
  av_dict_free(&o);
  if (e < 0) return failed(v, std::string("cannot start the ") + v->fmt->video_encoder + " encoder", e);
  v->vst = avformat_new_stream(v->mux, nullptr);
  v->vst->time_base = c->time_base;
  v->vst->avg_frame_rate = v->vst->r_frame_rate = c->framerate;
  avcodec_parameters_from_context(v->vst->codecpar, c);

  v->picture = av_frame_alloc();
  v->picture->format = c->pix_fmt;
  v->picture->width = c->width;
  v->picture->height = c->height;
  if ((e = av_frame_get_buffer(v->picture, 0)) < 0) return failed(v, "out of memory", e);
  return true;
}

static bool open_audio(video_writer *v) {
  const AVCodec *codec = avcodec_find_encoder_by_name(v->fmt->audio_encoder);
  if (!codec) return failed(v, std::string("FFmpeg has no ") + v->fmt->audio_encoder + " encoder");
  AVCodecContext *c = v->aenc = avcodec_alloc_context3(codec);
  c->sample_rate = v->fmt->audio_rate;
  c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  av_channel_layout_copy(&c->ch_layout, &stereo);
  c->bit_rate = v->fmt->audio_bit_rate;
  c->time_base = AVRational{1, c->sample_rate};
  if (v->mux->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  int e = avcodec_open2(c, codec, nullptr);
  if (e < 0) return failed(v, std::string("cannot start the ") + v->fmt->audio_encoder + " encoder", e);
  v->ast = avformat_new_stream(v->mux, nullptr);
  v->ast->time_base = c->time_base;
  avcodec_parameters_from_context(v->ast->codecpar, c);

  e = swr_alloc_set_opts2(&v->swr, &c->ch_layout, c->sample_fmt, c->sample_rate, &stereo,
                          AV_SAMPLE_FMT_S16, in_rate, 0, nullptr);
  if (e < 0 || (e = swr_init(v->swr)) < 0) return failed(v, "cannot convert the sound", e);
  v->fifo = av_audio_fifo_alloc(c->sample_fmt, 2, c->frame_size > 0 ? c->frame_size : 1024);
  v->sound = av_frame_alloc();
  if (!v->fifo || !v->sound) return failed(v, "out of memory");
  return true;
}

static bool open_output(video_writer *v) {
  int e = avformat_alloc_output_context2(&v->mux, nullptr, v->fmt->muxer, nullptr);
  if (e < 0) return failed(v, "cannot make a container", e);
  if (!out_open(v->out, v->cfg.path)) return failed(v, v->out.error);
  if (!open_video(v) || !open_audio(v)) return false;
  const int buffer_size = 1 << 16;
  auto *buffer = (unsigned char *)av_malloc(buffer_size);
  v->mux->pb = avio_alloc_context(buffer, buffer_size, 1, v, nullptr, write_out,
                                  v->out.direct ? nullptr : seek_out);
  if (!v->mux->pb) return failed(v, "out of memory");
  AVDictionary *o = nullptr;
  // A FIFO or device cannot be rewritten: an .mp4 goes out in fragments,
  // each with its own index, instead of one index written at the end.
  if (v->out.direct && v->fmt->even_size) av_dict_set(&o, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
  e = avformat_write_header(v->mux, &o);
  av_dict_free(&o);
  if (e < 0) return failed(v, v->out.error.empty() ? "cannot write " + v->cfg.path : v->out.error, e);
  return true;
}

static void release(video_writer *v) {
  if (v->mux && v->mux->pb) {
    av_freep(&v->mux->pb->buffer);
    avio_context_free(&v->mux->pb);
  }
  avformat_free_context(v->mux);
  avcodec_free_context(&v->venc);
  avcodec_free_context(&v->aenc);
  swr_free(&v->swr);
  if (v->fifo) av_audio_fifo_free(v->fifo);
  av_frame_free(&v->picture);
  av_frame_free(&v->sound);
  av_packet_free(&v->packet);
  delete v;
}

// ---------------------------------------------------------------- sound

// Encodes whole encoder frames from the FIFO; at the end also the rest.
static bool encode_sound(video_writer *v, bool last) {
  AVCodecContext *c = v->aenc;
  int size = c->frame_size > 0 ? c->frame_size : 1024;
  while (av_audio_fifo_size(v->fifo) >= size || (last && av_audio_fifo_size(v->fifo) > 0)) {
    int n = av_audio_fifo_size(v->fifo) < size ? av_audio_fifo_size(v->fifo) : size;
    AVFrame *f = v->sound;
    av_frame_unref(f);
    f->nb_samples = n;
    f->format = c->sample_fmt;
    f->sample_rate = c->sample_rate;
    av_channel_layout_copy(&f->ch_layout, &c->ch_layout);
    int e = av_frame_get_buffer(f, 0);
    if (e < 0) return failed(v, "out of memory", e);
    av_audio_fifo_read(v->fifo, (void **)f->data, n);
    f->pts = v->samples_out;
    v->samples_out += n;
    if (!encode(v, c, v->ast, f)) return false;
  }
  return true;
}

// Converts 44.1 kHz interleaved stereo (null: the converter's leftover at
// the end) into the encoder's format and queues it.
static bool queue_sound(video_writer *v, const int16_t *interleaved, int frames) {
  int room = swr_get_out_samples(v->swr, frames);
  if (room <= 0) return true;
  uint8_t **planes = nullptr;
  int e = av_samples_alloc_array_and_samples(&planes, nullptr, 2, room, v->aenc->sample_fmt, 0);
  if (e < 0) return failed(v, "out of memory", e);
  const uint8_t *in[1] = {(const uint8_t *)interleaved};
  int got = swr_convert(v->swr, planes, room, interleaved ? in : nullptr, interleaved ? frames : 0);
  bool ok = got >= 0 ? true : failed(v, "cannot convert the sound", got);
  if (ok && got > 0 && av_audio_fifo_write(v->fifo, (void **)planes, got) < got) ok = failed(v, "out of memory");
  av_freep(&planes[0]);
  av_freep(&planes);
  return ok && encode_sound(v, false);
}

void video_sound(const int16_t *interleaved, int frames, void *writer) {
  auto *v = (video_writer *)writer;
  if (v->error.empty() && frames > 0) queue_sound(v, interleaved, frames);
}

void video_silence(video_writer *v, long long frames_x10) {
  if (!v->error.empty()) return;
  v->silence_x10 += frames_x10;
  static const int16_t quiet[2 * 1024] = {};
  while (v->silence_x10 >= 10 && v->error.empty()) {
    long long n = v->silence_x10 / 10 < 1024 ? v->silence_x10 / 10 : 1024;
    v->silence_x10 -= 10 * n;
    queue_sound(v, quiet, (int)n);
  }
}

// ---------------------------------------------------------------- picture

// RGB to BT.709 Y'CbCr in the studio range (Y 16..235, Cb and Cr
// 16..240), in 16.16 fixed point: Y = 16 + 219/255 (Kr R + Kg G + Kb B),
// Cb = 128 + 224/255 (B - Y') / (2 (1 - Kb)), Cr likewise with R and Kr.
static constexpr double kr = 0.2126, kb = 0.0722, kg = 1 - kr - kb;
static constexpr double y_scale = 219.0 / 255 * 65536, c_scale = 224.0 / 255 * 65536;
static const int y_r = (int)(kr * y_scale + 0.5), y_g = (int)(kg * y_scale + 0.5), y_b = (int)(kb * y_scale + 0.5);
static const int cb_r = -(int)(kr / (2 * (1 - kb)) * c_scale + 0.5), cb_b = (int)(0.5 * c_scale + 0.5),
                 cb_g = -cb_r - cb_b;  // the rows sum to 0: grey has no colour
static const int cr_g = -(int)(kg / (2 * (1 - kr)) * c_scale + 0.5), cr_r = (int)(0.5 * c_scale + 0.5),
                 cr_b = -cr_r - cr_g;

// Per 5-6-5 pixel value: its luma byte, and its parts of Cb and Cr in
// 16.16 (four of them summed make a 2 x 2 block's chroma).
struct pixel_tables {
  uint8_t y[65536];
  int32_t cb[65536], cr[65536];
  pixel_tables() {
    for (int p = 0; p < 65536; p++) {
      // The channels widened to 8 bits as SDL_GetRGB does (top bits repeated).
      int r = (p >> 11) << 3 | (p >> 13), g = ((p >> 5) & 63) << 2 | ((p >> 9) & 3), b = (p & 31) << 3 | ((p >> 2) & 7);
      y[p] = (uint8_t)(16 + ((y_r * r + y_g * g + y_b * b + 32768) >> 16));
      cb[p] = cb_r * r + cb_g * g + cb_b * b;
      cr[p] = cr_r * r + cr_g * g + cr_b * b;
    }
  }
};

// The screen as YUV 4:2:0: each chroma sample from the mean colour of its
// 2 x 2 pixels; past an odd last column or row the edge pixel repeats.
static bool convert_screen(video_writer *v, SDL_Surface *screen) {
  static const pixel_tables *tab = new pixel_tables;  // 640 KB, made once
  const SDL_PixelFormat *pf = screen->format;
  if (pf->BitsPerPixel != 16 || pf->Rmask != 0xf800 || pf->Gmask != 0x07e0 || pf->Bmask != 0x001f)
    return failed(v, "the screen is not 16-bit 5-6-5 RGB");
  int e = av_frame_make_writable(v->picture);
  if (e < 0) return failed(v, "out of memory", e);
  if (SDL_MUSTLOCK(screen) && SDL_LockSurface(screen) < 0) return failed(v, std::string("SDL says: ") + SDL_GetError());
  const int w = v->cfg.w < screen->w ? v->cfg.w : screen->w, h = v->cfg.h < screen->h ? v->cfg.h : screen->h;
  const int ew = v->enc_w, cw = (ew + 1) / 2;
  AVFrame *f = v->picture;
  // Two rows at a time, each copied with its edge pixel repeated to an even
  // width, so the inner loop needs no checks.
  std::vector<uint16_t> pair(2 * (size_t)(2 * cw));
  uint16_t *row[2] = {pair.data(), pair.data() + 2 * cw};
  for (int y = 0; y < v->enc_h; y += 2) {
    for (int k = 0; k < 2; k++) {
      int sy = y + k < h ? y + k : h - 1;
      memcpy(row[k], (const uint8_t *)screen->pixels + (size_t)sy * screen->pitch, (size_t)w * 2);
      for (int x = w; x < 2 * cw; x++) row[k][x] = row[k][w - 1];
    }
    uint8_t *y0 = f->data[0] + (size_t)y * f->linesize[0];
    uint8_t *y1 = y + 1 < v->enc_h ? y0 + f->linesize[0] : y0;  // an odd last row: written twice
    uint8_t *cb = f->data[1] + (size_t)(y / 2) * f->linesize[1], *cr = f->data[2] + (size_t)(y / 2) * f->linesize[2];
    const uint16_t *a = row[0], *b = row[1];
    for (int x = 0; x < ew; x++) y0[x] = tab->y[a[x]], y1[x] = tab->y[b[x]];
    // Sums of four: the shift takes the mean with the fixed point.
    for (int c = 0; c < cw; c++) {
      uint16_t p = a[2 * c], q = a[2 * c + 1], r = b[2 * c], s = b[2 * c + 1];
      cb[c] = (uint8_t)(128 + ((tab->cb[p] + tab->cb[q] + tab->cb[r] + tab->cb[s] + (1 << 17)) >> 18));
      cr[c] = (uint8_t)(128 + ((tab->cr[p] + tab->cr[q] + tab->cr[r] + tab->cr[s] + (1 << 17)) >> 18));
    }
  }
  if (SDL_MUSTLOCK(screen)) SDL_UnlockSurface(screen);
  return true;
}

// True when video frame n starts before tick `tick` has ended.
static bool frame_due(const video_writer *v, long long n, int tick) {
  if (!v->cfg.fps) return n < tick;
  return n * 1000 < (long long)tick * tick_ms * v->cfg.fps;
}

int video_tick(video_writer *v, SDL_Surface *screen, int tick) {
  if (!v->error.empty()) return 0;
  if (!frame_due(v, v->frames_out, tick)) return 1;
  if (!convert_screen(v, screen)) return 0;
  while (frame_due(v, v->frames_out, tick)) {
    v->picture->pts = v->frames_out++;
    if (!encode(v, v->venc, v->vst, v->picture)) return 0;
  }
  return 1;
}

double video_seconds(const video_writer *v) {
  return v->cfg.fps ? (double)v->frames_out / v->cfg.fps : v->frames_out * tick_ms / 1000.0;
}

// ---------------------------------------------------------------- public

bool video_available() { return true; }

int video_path_ok(const std::string &path, std::string &error) {
  if (format_of(path)) return 1;
  error = "--video wants a file ending in .mp4 (H.264 and AAC) or .webm (VP9 and Opus): " + path;
  return 0;
}

video_writer *video_open(const video_config &cfg, std::string &error) {
  auto *v = new video_writer;
  v->cfg = cfg;
  v->fmt = format_of(cfg.path);
  if (!v->fmt) {
    video_path_ok(cfg.path, error);
    release(v);
    return nullptr;
  }
  v->enc_w = v->fmt->even_size ? (cfg.w + 1) & ~1 : cfg.w;
  v->enc_h = v->fmt->even_size ? (cfg.h + 1) & ~1 : cfg.h;
  av_log_set_level(AV_LOG_ERROR);
  v->packet = av_packet_alloc();
  if (!v->packet) failed(v, "out of memory");
  else open_output(v);
  if (!v->error.empty()) {
    error = v->error;
    if (v->out.fd >= 0) out_abandon(v->out);
    release(v);
    return nullptr;
  }
  return v;
}

int video_close(video_writer *v, std::string &error) {
  if (v->error.empty()) {
    video_silence(v, 0);
    if (queue_sound(v, nullptr, 0) && encode_sound(v, true)) {
      encode(v, v->aenc, v->ast, nullptr);
      encode(v, v->venc, v->vst, nullptr);
    }
  }
  if (v->error.empty()) {
    int e = av_write_trailer(v->mux);
    avio_flush(v->mux->pb);
    if (e < 0 || v->mux->pb->error < 0)
      failed(v, v->out.error.empty() ? "cannot write " + v->cfg.path : v->out.error, e < 0 ? e : v->mux->pb->error);
  }
  if (v->error.empty() && !out_commit(v->out)) failed(v, v->out.error);
  if (!v->error.empty() && v->out.fd >= 0) out_abandon(v->out);
  int ok = v->error.empty();
  error = v->error;
  release(v);
  return ok;
}
