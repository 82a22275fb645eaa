#include "tools/lib/wav.h"

#include <cerrno>
#include <cstring>

// RIFF sizes are 32-bit: the data chunk plus the 36 header bytes after the
// RIFF size field must fit.
static const uint64_t max_data_bytes = 0xFFFFFFFFull - 36;

static void put16(unsigned char *p, uint32_t v) {
  p[0] = (unsigned char)v;
  p[1] = (unsigned char)(v >> 8);
}

static void put32(unsigned char *p, uint32_t v) {
  put16(p, v & 0xFFFF);
  put16(p + 2, v >> 16);
}

static uint32_t get16(const unsigned char *p) { return p[0] | (uint32_t)p[1] << 8; }
static uint32_t get32(const unsigned char *p) { return get16(p) | get16(p + 2) << 16; }

// The canonical 44-byte PCM header for data_bytes bytes of sound.
static void make_header(unsigned char *h, uint32_t data_bytes) {
  const uint32_t block = wav_channels * 2;
  memcpy(h, "RIFF", 4);
  put32(h + 4, 36 + data_bytes);
  memcpy(h + 8, "WAVEfmt ", 8);
  put32(h + 16, 16);          // fmt chunk size
  put16(h + 20, 1);           // PCM
  put16(h + 22, wav_channels);
  put32(h + 24, wav_rate);
  put32(h + 28, wav_rate * block);
  put16(h + 32, block);
  put16(h + 34, 16);          // bits per sample
  memcpy(h + 36, "data", 4);
  put32(h + 40, data_bytes);
}

static int fail(wav_writer &w, const std::string &what) {
  w.error = what + ": " + strerror(errno);
  return 0;
}

int wav_open(wav_writer &w, const char *path) {
  w = wav_writer();
  w.path = path;
  w.tmp = w.path + ".part";
  w.f = fopen(w.tmp.c_str(), "wb");
  if (!w.f) return fail(w, "cannot create " + w.tmp);
  unsigned char h[wav_header_bytes];
  make_header(h, 0);
  if (fwrite(h, 1, sizeof h, w.f) != sizeof h) {
    fail(w, "cannot write " + w.tmp);
    wav_abort(w);
    return 0;
  }
  return 1;
}

int wav_append(wav_writer &w, const int16_t *interleaved, size_t frames) {
  if (!w.f) {
    w.error = "no file open";
    return 0;
  }
  if ((w.frames + frames) * 4 > max_data_bytes) {
    w.error = "sound too long for a WAV file";
    return 0;
  }
  // Samples go out little-endian whatever the host order is.
  unsigned char buf[4096];
  size_t values = frames * wav_channels, done = 0;
  while (done < values) {
    size_t n = values - done;
    if (n > sizeof buf / 2) n = sizeof buf / 2;
    for (size_t i = 0; i < n; i++) put16(buf + 2 * i, (uint16_t)interleaved[done + i]);
    if (fwrite(buf, 2, n, w.f) != n) return fail(w, "cannot write " + w.tmp);
    done += n;
  }
  w.frames += frames;
  return 1;
}

int wav_close(wav_writer &w) {
  if (!w.f) {
    w.error = "no file open";
    return 0;
  }
  unsigned char h[wav_header_bytes];
  make_header(h, (uint32_t)(w.frames * 4));
  int ok = fseek(w.f, 0, SEEK_SET) == 0 && fwrite(h, 1, sizeof h, w.f) == sizeof h;
  ok = ok && fflush(w.f) == 0;
  if (!ok) fail(w, "cannot write " + w.tmp);
  // A close can be where a full disk first shows.
  if (fclose(w.f) != 0 && ok) ok = fail(w, "cannot write " + w.tmp);
  w.f = nullptr;
  if (ok && rename(w.tmp.c_str(), w.path.c_str()) != 0) ok = fail(w, "cannot rename to " + w.path);
  if (!ok) remove(w.tmp.c_str());
  return ok;
}

void wav_abort(wav_writer &w) {
  if (w.f) fclose(w.f);
  w.f = nullptr;
  if (!w.tmp.empty()) remove(w.tmp.c_str());
}

int wav_write(const char *path, const int16_t *interleaved, size_t frames, std::string *error) {
  wav_writer w;
  int ok = wav_open(w, path) && wav_append(w, interleaved, frames);
  if (ok) {
    ok = wav_close(w);
  } else {
    wav_abort(w);
  }
  if (!ok && error) *error = w.error;
  return ok;
}

int wav_read(const char *path, std::vector<int16_t> &interleaved, std::string *error) {
  std::string why;
  FILE *f = fopen(path, "rb");
  unsigned char h[wav_header_bytes];
  if (!f) {
    why = std::string("cannot open ") + path + ": " + strerror(errno);
  } else if (fread(h, 1, sizeof h, f) != sizeof h) {
    why = "short header";
  } else {
    unsigned char want[wav_header_bytes];
    uint32_t bytes = get32(h + 40);
    make_header(want, bytes);
    if (memcmp(h, want, sizeof h) != 0 || bytes % 4 != 0) {
      why = "not a 44100 Hz 16-bit stereo PCM file";
    } else {
      std::vector<unsigned char> raw(bytes);
      if (fread(raw.data(), 1, bytes, f) != bytes) {
        why = "short data chunk";
      } else {
        interleaved.resize(bytes / 2);
        for (size_t i = 0; i < interleaved.size(); i++) interleaved[i] = (int16_t)get16(&raw[2 * i]);
      }
    }
  }
  if (f) fclose(f);
  if (!why.empty() && error) *error = why;
  return why.empty();
}
