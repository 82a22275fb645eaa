/*
 * Encodes a tune to FLAC in memory, then hands the finished bytes to write_whole_file.
 * render_frames drives the work: it passes blocks of 16-bit frames to the append lambda, which
 * widens them for libFLAC, and libFLAC answers through on_write, on_seek and on_tell. Those
 * callbacks share one `encoded` buffer on render_flac's stack. The encoder's settings and tags
 * must be in place before the stream is initialised, and the stream must be finished before the
 * buffer is written out.
 */
#include "tools/lib/flac.h"

#include "tools/lib/atomic_file.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>

#include <cstring>
#include <vector>

namespace {

// The encoded file, and where libFLAC writes next (it seeks back once).
struct encoded {
  std::vector<uint8_t> bytes;
  // May lie before the end of bytes after a seek; writing then overwrites.
  size_t at = 0;
};

FLAC__StreamEncoderWriteStatus on_write(const FLAC__StreamEncoder *, const FLAC__byte buffer[], size_t n,
                                        uint32_t, uint32_t, void *data) {
  encoded &e = *(encoded *)data;
  // Grows only when the write passes the end. With 1000 bytes held and at = 8, a 34-byte write
  // leaves the size at 1000 and at = 42.
  if (e.at + n > e.bytes.size()) e.bytes.resize(e.at + n);
  memcpy(e.bytes.data() + e.at, buffer, n);
  e.at += n;
  return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

FLAC__StreamEncoderSeekStatus on_seek(const FLAC__StreamEncoder *, FLAC__uint64 offset, void *data) {
  encoded &e = *(encoded *)data;
  // An offset equal to the size is the append position; one beyond it is refused, or the next
  // write would leave a gap of zeros.
  if (offset > e.bytes.size()) return FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
  e.at = (size_t)offset;
  return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
}

FLAC__StreamEncoderTellStatus on_tell(const FLAC__StreamEncoder *, FLAC__uint64 *offset, void *data) {
  *offset = ((encoded *)data)->at;
  return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}

// The tags as a Vorbis comment block (empty ones left out); null when
// libFLAC runs out of memory.
FLAC__StreamMetadata *vorbis_comments(const wav_tags &tags) {
  FLAC__StreamMetadata *block = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
  if (!block) return nullptr;
  for (const wav_tag_field &f : wav_tag_fields) {
    const std::string &text = tags.*f.text;
    if (text.empty()) continue;
    FLAC__StreamMetadata_VorbisComment_Entry entry;
    // Without a copy the block takes over the entry's allocated text, so deleting the block frees
    // it too.
    if (!FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&entry, f.vorbis, text.c_str()) ||
        !FLAC__metadata_object_vorbiscomment_append_comment(block, entry, /*copy=*/false)) {
      FLAC__metadata_object_delete(block);
      return nullptr;
    }
  }
  return block;
}

}  // namespace

bool render_flac(qbl_tune *t, long sample_frames, const render_output &o, const char *path,
                 std::string &error, const render_progress &progress) {
  FLAC__StreamEncoder *enc = FLAC__stream_encoder_new();
  FLAC__StreamMetadata *comments = vorbis_comments(o.tags);
  encoded file;
  bool ok = enc && comments;
  if (ok) {
    FLAC__stream_encoder_set_channels(enc, wav_channels);
    FLAC__stream_encoder_set_bits_per_sample(enc, 16);
    FLAC__stream_encoder_set_sample_rate(enc, (uint32_t)o.rate);
    FLAC__stream_encoder_set_compression_level(enc, 8);
    // Counted in frames at the output rate, not in the tune's own.
    FLAC__stream_encoder_set_total_samples_estimate(enc, (FLAC__uint64)render_output_frames(sample_frames, o.rate));
    // The encoder keeps pointers to the block, so comments is deleted only after the encoder.
    FLAC__stream_encoder_set_metadata(enc, &comments, 1);
    ok = FLAC__stream_encoder_init_stream(enc, on_write, on_seek, on_tell, nullptr, &file) ==
         FLAC__STREAM_ENCODER_INIT_STATUS_OK;
  }
  std::vector<FLAC__int32> wide;
  auto append = [&](const int16_t *s, size_t n) {
    // libFLAC takes 32-bit samples; n counts stereo frames, hence 2 * n values.
    wide.assign(s, s + 2 * n);
    return FLAC__stream_encoder_process_interleaved(enc, wide.data(), (uint32_t)n) != 0;
  };
  ok = ok && render_frames(t, sample_frames, o, append, progress);
  // Finish stands first so that it runs even after a failed render; `ok && finish` would skip it.
  if (enc) ok = FLAC__stream_encoder_finish(enc) && ok;
  if (!ok) {
    error = std::string(path) + ": FLAC encoding failed";
    if (enc) error += std::string(" (") + FLAC__stream_encoder_get_resolved_state_string(enc) + ")";
  }
  if (enc) FLAC__stream_encoder_delete(enc);
  if (comments) FLAC__metadata_object_delete(comments);
  return ok && write_whole_file(path, file.bytes.data(), file.bytes.size(), &error);
}
