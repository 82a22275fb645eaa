/* render_second: loads a QBL or AHX module file and writes its first second
 * as a 44 100 Hz 16-bit stereo WAV file, through the replayer's C interface.
 *
 *   cc render_second.c $(pkg-config --cflags --libs florisong-replayer) -o render_second
 *   ./render_second song.qbl song.wav
 */
#include <florisong/qbl_replay.h>

#include <stdio.h>

enum { rate = 44100, frames_per_second = 50 };

static void put16(FILE *f, unsigned v) {
  fputc(v & 255, f);
  fputc(v >> 8 & 255, f);
}

static void put32(FILE *f, unsigned long v) {
  put16(f, (unsigned)(v & 0xFFFF));
  put16(f, (unsigned)(v >> 16));
}

/* The 44-byte header of a PCM WAV file holding `samples` stereo samples. */
static void put_wav_header(FILE *f, unsigned long samples) {
  unsigned long bytes = samples * 4;
  fputs("RIFF", f);
  put32(f, 36 + bytes);
  fputs("WAVEfmt ", f);
  put32(f, 16);
  put16(f, 1); /* PCM */
  put16(f, 2); /* channels */
  put32(f, rate);
  put32(f, rate * 4ul); /* bytes per second */
  put16(f, 4);          /* bytes per sample frame */
  put16(f, 16);         /* bits per sample */
  fputs("data", f);
  put32(f, bytes);
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: render_second MODULE OUT.wav\n");
    return 2;
  }
  qbl_tune *tune = qbl_LoadTune(argv[1], rate, 4);
  if (!tune) {
    /* The replayer prints nothing: the caller says why, where it likes. */
    puts(qbl_GetLastErrorMessage());
    return 1;
  }
  FILE *out = fopen(argv[2], "wb");
  if (!out) {
    perror(argv[2]);
    qbl_FreeTune(tune);
    return 1;
  }

  /* One call decodes 1/50 s: 882 samples, or 880 at a speed multiplier of 4.
   * Left and right go into one interleaved buffer: stride 4 bytes. */
  unsigned m = tune->speed_multiplier;
  unsigned per_call = m * (tune->frequency / frames_per_second / m);
  int16_t frame[2 * (rate / frames_per_second)];
  put_wav_header(out, (unsigned long)per_call * frames_per_second);
  for (int i = 0; i < frames_per_second; i++) {
    qbl_DecodeFrame(tune, frame, frame + 1, 4);
    for (unsigned k = 0; k < 2 * per_call; k++) put16(out, (uint16_t)frame[k]);
  }

  qbl_FreeTune(tune);
  return fclose(out) == 0 ? 0 : 1;
}
