/*
 * Writes and reads 16-bit stereo PCM WAV files, with optional INFO tags between the fmt and data
 * chunks. Writing goes through a wav_writer: wav_open puts out a header with the announced length,
 * wav_append adds samples and counts frames, and wav_close corrects the header from that count
 * where the output can be rewritten, or checks the count where it cannot. Reading loads the whole
 * file and walks its chunks up to the sound data. Both directions share one table of tag fields.
 */
#include "tools/lib/wav.h"

#include "tools/lib/read_file.h"

#include <cerrno>
#include <cstring>

// RIFF sizes are 32-bit: the RIFF size field counts everything after it,
// so the data chunk may hold at most 0xFFFFFFFF minus the header bytes
// after that field.
static const uint32_t riff_max = 0xFFFFFFFFu;
// Bytes in one sample frame: two channels of two bytes make 4.
static const int block_bytes = wav_channels * 2;

static void put16(std::string &b, uint32_t v) {
  b += (char)(v & 255);
  b += (char)((v >> 8) & 255);
}

static void put32(std::string &b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

static bool little_endian_host() {
  const uint16_t one = 1;
  unsigned char first;
  memcpy(&first, &one, 1);
  return first == 1;
}

static uint32_t get16(const unsigned char *p) { return p[0] | (uint32_t)p[1] << 8; }
static uint32_t get32(const unsigned char *p) { return get16(p) | get16(p + 2) << 16; }

// One INFO sub-chunk: the text with its NUL, padded to an even size.
static void info_entry(std::string &b, const char *id, const std::string &text) {
  // An unset tag leaves no trace, so a file without tags gets no LIST chunk at all.
  if (text.empty()) return;
  b += id;
  // The stated size counts the NUL but not the pad: "abcd" states 5 and takes 6 bytes.
  put32(b, (uint32_t)text.size() + 1);
  b += text;
  b += '\0';
  if ((text.size() + 1) % 2) b += '\0';
}

// Used by info_chunk to write and by parse_wav to read, so a field added here works both ways.
const wav_tag_field wav_tag_fields[6] = {
    {"INAM", "TITLE", &wav_tags::title}, {"IART", "ARTIST", &wav_tags::artist},
    {"IPRD", "ALBUM", &wav_tags::album}, {"ITRK", "TRACKNUMBER", &wav_tags::track},
    {"ICRD", "DATE", &wav_tags::year},   {"IGNR", "GENRE", &wav_tags::genre},
};

static std::string info_chunk(const wav_tags &tags) {
  std::string entries;
  for (const wav_tag_field &f : wav_tag_fields) info_entry(entries, f.riff, tags.*f.text);
  if (entries.empty()) return "";
  std::string b = "LIST";
  put32(b, 4 + (uint32_t)entries.size());
  return b + "INFO" + entries;
}

// The header up to and including the data chunk's size, for data_bytes
// bytes of sound: RIFF, fmt, the INFO list if any, then data.
static std::string make_header(const wav_writer &w, uint64_t data_bytes) {
  std::string info = info_chunk(w.tags);
  // "WAVE" is 4 bytes, the fmt chunk 8 + 16, the data chunk's own header 8. Without tags this is
  // 36, and the whole header 44 bytes.
  uint32_t after_riff = 4 + 24 + (uint32_t)info.size() + 8;
  if (data_bytes > riff_max - after_riff) data_bytes = riff_max - after_riff;
  std::string h = "RIFF";
  put32(h, after_riff + (uint32_t)data_bytes);
  h += "WAVEfmt ";
  put32(h, 16);  // fmt chunk size
  put16(h, 1);   // PCM
  put16(h, wav_channels);
  put32(h, (uint32_t)w.rate);
  put32(h, (uint32_t)w.rate * block_bytes);
  put16(h, block_bytes);
  put16(h, 16);  // bits per sample
  h += info;
  h += "data";
  put32(h, (uint32_t)data_bytes);
  return h;
}

// The header size less "RIFF" and its size field is what counts against the limit, so tags shorten
// the longest sound. Without tags: (4294967295 - 36) / 4, rounded down to 1073741814 frames.
static uint64_t max_frames(const wav_writer &w) {
  return (riff_max - (make_header(w, 0).size() - 8)) / block_bytes;
}

static int fail(wav_writer &w, const std::string &why) {
  w.error = why;
  return 0;
}

// A negative expected_frames means the length is unknown. Any earlier state of w is dropped first;
// rate and tags must be set before max_frames, which builds a header from them.
int wav_open(wav_writer &w, const char *path, int rate, long long expected_frames,
             const wav_tags &tags) {
  w = wav_writer();
  w.rate = rate;
  w.tags = tags;
  w.expected = expected_frames;
  if (expected_frames >= 0 && (uint64_t)expected_frames > max_frames(w))
    return fail(w, "sound too long for a WAV file");
  if (!out_open(w.out, path)) return fail(w, w.out.error);
  // With the length unknown the header states the largest size; parse_wav accepts that by taking
  // the bytes that are there.
  uint64_t announced = expected_frames >= 0 ? (uint64_t)expected_frames : max_frames(w);
  std::string h = make_header(w, announced * block_bytes);
  if (!out_write(w.out, h.data(), h.size())) {
    fail(w, w.out.error);
    wav_abort(w);
    return 0;
  }
  return 1;
}

// The frame count grows only after all the samples are written. A failure leaves the output for
// the caller to drop with wav_abort, as wav_write does.
int wav_append(wav_writer &w, const int16_t *interleaved, size_t frames) {
  if (w.out.fd < 0) return fail(w, "no file open");
  if (w.frames + frames > max_frames(w)) return fail(w, "sound too long for a WAV file");
  if (w.expected >= 0 && w.frames + frames > (uint64_t)w.expected)
    return fail(w, "more sound than the header announced");
  // Samples go out little-endian whatever the host order is: as they stand
  // on a little-endian host, else through a block turned round.
  if (little_endian_host()) {
    if (!out_write(w.out, interleaved, frames * block_bytes)) return fail(w, w.out.error);
    w.frames += frames;
    return 1;
  }
  unsigned char block[65536];
  const size_t per_block = sizeof block / 2;
  size_t values = frames * wav_channels;
  for (size_t at = 0; at < values; at += per_block) {
    size_t n = values - at < per_block ? values - at : per_block;
    for (size_t i = 0; i < n; i++) {
      // Unsigned, so the shift brings in no sign bits: -2 is 0xFFFE and goes out as FE FF.
      const uint16_t v = (uint16_t)interleaved[at + i];
      block[2 * i] = (unsigned char)(v & 255);
      block[2 * i + 1] = (unsigned char)(v >> 8);
    }
    if (!out_write(w.out, block, 2 * n)) return fail(w, w.out.error);
  }
  w.frames += frames;
  return 1;
}

int wav_close(wav_writer &w) {
  if (w.out.fd < 0) return fail(w, "no file open");
  if (out_can_rewrite(w.out)) {
    // The new header must be as long as the first or it would run into the samples, so w.tags must
    // not change after wav_open. A sound shorter than expected is fine here.
    std::string h = make_header(w, w.frames * block_bytes);
    if (!out_rewrite(w.out, h.data(), h.size())) {
      fail(w, w.out.error);
      wav_abort(w);
      return 0;
    }
  } else if (w.expected >= 0 && w.frames != (uint64_t)w.expected) {
    // A stream's header is out already: it would now state a wrong length.
    fail(w, "the sound ended before the length its header announced");
    wav_abort(w);
    return 0;
  }
  if (!out_commit(w.out)) return fail(w, w.out.error);
  return 1;
}

bool wav_is_open(const wav_writer &w) { return w.out.fd >= 0; }

void wav_abort(wav_writer &w) { out_abandon(w.out); }

// The length is known beforehand, so even a stream gets the right header at once.
int wav_write(const char *path, const int16_t *interleaved, size_t frames, std::string *error) {
  wav_writer w;
  int ok = wav_open(w, path, wav_rate, (long long)frames) && wav_append(w, interleaved, frames);
  if (ok) {
    ok = wav_close(w);
  } else {
    wav_abort(w);
  }
  if (!ok && error) *error = w.error;
  return ok;
}

// Walks the chunks of a RIFF WAVE file; only 16-bit stereo PCM is taken.
static std::string parse_wav(const std::string &file, wav_data &out) {
  const unsigned char *p = (const unsigned char *)file.data();
  size_t size = file.size();
  if (size < 12 || memcmp(p, "RIFF", 4) || memcmp(p + 8, "WAVE", 4)) return "not a RIFF WAVE file";
  bool have_fmt = false;
  for (size_t at = 12; at + 8 <= size;) {
    const unsigned char *c = p + at;
    uint64_t len = get32(c + 4);
    size_t body = at + 8;
    size_t avail = size - body;
    if (!memcmp(c, "fmt ", 4)) {
      if (len < 16 || len > avail) return "short fmt chunk";
      // Offsets from c include the chunk's 8-byte header: format tag at 8, channels at 10, rate at
      // 12, bits at 22.
      if (get16(c + 8) != 1 || get16(c + 10) != wav_channels || get16(c + 22) != 16)
        return "not 16-bit stereo PCM";
      out.rate = (int)get32(c + 12);
      have_fmt = true;
    } else if (!memcmp(c, "LIST", 4) && len >= 4 && len <= avail && !memcmp(c + 8, "INFO", 4)) {
      for (size_t e = body + 4; e + 8 <= body + len;) {
        uint64_t n = get32(p + e + 4);
        // Checked against the rest of the list, so a text cannot reach into the next chunk.
        if (n > body + len - (e + 8)) return "broken INFO chunk";
        std::string text((const char *)p + e + 8, n);
        // Cuts at the first NUL; without one, find gives npos and the whole text stays.
        text = text.substr(0, text.find('\0'));
        for (const wav_tag_field &f : wav_tag_fields)
          if (!memcmp(p + e, f.riff, 4)) out.tags.*f.text = text;
        // Sizes leave out the pad byte: a text of 5 bytes moves on by 8 + 5 + 1 = 14.
        e += 8 + n + (n & 1);
      }
    } else if (!memcmp(c, "data", 4)) {
      if (!have_fmt) return "data before fmt";
      // A streamed file states the largest size: take what is there.
      if (len > avail) len = avail;
      // This also refuses a file cut off inside a frame: 10 bytes left is two frames and a half.
      if (len % block_bytes) return "data is not whole sample frames";
      out.samples.resize(len / 2);
      for (size_t i = 0; i < out.samples.size(); i++)
        out.samples[i] = (int16_t)get16(p + body + 2 * i);
      // Chunks after the sound are not looked at, so tags placed there are not found.
      return "";
    }
    at = body + len + (len & 1);
  }
  return "no data chunk";
}

// On failure out may already hold the rate or tags met before the fault. The size limit is the
// RIFF field's maximum plus the 8 bytes it does not count.
int wav_read_file(const char *path, wav_data &out, std::string *error) {
  out = wav_data();
  std::string file, why;
  if (!read_input_file(path, file, &why, (size_t)riff_max + 8)) {
    if (error) *error = why;
    return 0;
  }
  why = parse_wav(file, out);
  if (!why.empty() && error) *error = std::string(path) + ": " + why;
  return why.empty();
}

// Takes only files at wav_rate, as nothing here resamples; interleaved is left untouched on
// failure.
int wav_read(const char *path, std::vector<int16_t> &interleaved, std::string *error) {
  wav_data d;
  if (!wav_read_file(path, d, error)) return 0;
  if (d.rate != wav_rate) {
    if (error) *error = std::string(path) + ": not 44100 Hz";
    return 0;
  }
  interleaved = std::move(d.samples);
  return 1;
}
