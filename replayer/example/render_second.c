/* render_second: loads a QBL or AHX module file and writes one second of it
 * as a 44 100 Hz 16-bit stereo WAV file, through the replayer's C interface;
 * tells the song's length on stderr. With a start time in seconds it seeks
 * there first.
 *
 *   cc render_second.c $(pkg-config --cflags --libs florisong-replayer) -o render_second
 *   ./render_second song.qbl song.wav [START]
 */
#include <florisong/qbl_replay.h>

#include <stdio.h>
#include <stdlib.h>

enum { rate = 44100 };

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
  static int16_t second[2 * rate]; /* left, right, left, ... */
  qbl_tune *tune;
  qbl_length length;
  FILE *out;
  long k;
  if (argc != 3 && argc != 4) {
    fprintf(stderr, "usage: render_second MODULE OUT.wav [START]\n");
    return 2;
  }
  tune = qbl_LoadTune(argv[1], rate, 4);
  if (!tune) {
    /* The replayer prints nothing: the caller says why, where it likes. */
    puts(qbl_GetLastErrorMessage());
    return 1;
  }
  if (qbl_GetSubsongLength(tune, 0, &length))
    fprintf(stderr, "%s: %.1f s, then again from %.1f s\n", tune->name, length.seconds,
            length.loop_seconds);
  if (argc == 4 && !qbl_SeekTime(tune, atof(argv[3]))) {
    fprintf(stderr, "%s\n", qbl_GetLastErrorMessage());
    qbl_FreeTune(tune);
    return 1;
  }
  /* Any number of frames per call; the 1/50 s steps are the replayer's. */
  qbl_RenderInt16(tune, second, rate);
  qbl_FreeTune(tune);

  out = fopen(argv[2], "wb");
  if (!out) {
    perror(argv[2]);
    return 1;
  }
  put_wav_header(out, rate);
  for (k = 0; k < 2 * rate; k++) put16(out, (uint16_t)second[k]);
  return fclose(out) == 0 ? 0 : 1;
}
