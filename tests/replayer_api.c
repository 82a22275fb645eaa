/* The replayer's C interface as a program outside the project uses it,
 * linked against the installed shared library: misuse never crashes and
 * says why, output of any block size and format is the same sound, the
 * render clock keeps exact time, the per-tune volume, the status snapshot
 * read from another thread while one decodes, lengths and seeking.
 *   replayer_api MODULE...   (each a QBL or AHX file; prints one line per failure)
 */
#include <florisong/qbl_replay.h>

#include <math.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Runs the error cases that need no module once, then puts each module through misuse, output,
   status and seeking, in that order. The stages load and free their own tunes and share
   module_path, the scratch buffer buf16 and the failure count. A failed check is printed and
   counted and the run goes on; only a module that does not load ends the program at once. The
   global output volume is shared by all tunes, so a stage that turns it must leave it at 16 for
   the next one. */
static int failures;

/* The condition is evaluated once, the message arguments only on failure. The condition's text
   goes through %s, so a % in it does no harm. The do/while makes the macro a single statement,
   usable after an if without braces. */
#define CHECK(cond, ...)                                  \
  do {                                                    \
    if (!(cond)) {                                        \
      failures++;                                         \
      printf("%s:%d: %s: ", __FILE__, __LINE__, #cond);   \
      printf(__VA_ARGS__);                                \
      printf("\n");                                       \
    }                                                     \
  } while (0)

static const char *module_path;

/* Exits when the module does not load, so callers use the result without a test; they own the tune
   and free it. */
static qbl_tune *load(uint32_t frequency) {
  qbl_tune *t = qbl_LoadTune(module_path, frequency, 4);
  if (!t) {
    printf("%s does not load: %s\n", module_path, qbl_GetLastErrorMessage());
    exit(1);
  }
  return t;
}

/* --- Misuse: each call returns its failure and leaves a message. --- */

static qbl_tune *a_tune;
/* Room for 2048 interleaved stereo frames, the most one call may render into it. The decoding
   thread writes here too, so the main thread must keep off it until that thread is joined. */
static int16_t buf16[2 * 2048];

static int null_reset(void) { return qbl_reset(NULL, 100, 4, 44100, 0) != NULL; }
static int zero_rate(void) { return qbl_LoadTune(module_path, 0, 4) != NULL; }
static int huge_rate(void) { return qbl_LoadTune(module_path, 1000000, 4) != NULL; }
static int null_name(void) { return qbl_LoadTune(NULL, 44100, 4) != NULL; }
static int null_subsong(void) { return qbl_InitSubsong(NULL, 0); }
/* Subsong 99 must lie outside every module given on the command line, or this case would rightly
   succeed. */
static int no_subsong(void) { return qbl_InitSubsong(a_tune, 99); }
/* No result of qbl_DecodeFrame is used, so the wrapper makes one from the error code: code 1 gives
   1 - 1 = 0, no success claimed, and any other code counts as a claim. The three decode cases thus
   rely on QBL_ERROR_ARGUMENT being 1. */
static int null_decode(void) { qbl_DecodeFrame(NULL, buf16, buf16 + 1, 4); return 1 - qbl_GetLastError(); }
static int null_buffer(void) { qbl_DecodeFrame(a_tune, NULL, NULL, 2); return 1 - qbl_GetLastError(); }
static int odd_stride(void) { qbl_DecodeFrame(a_tune, buf16, buf16 + 1, 3); return 1 - qbl_GetLastError(); }
/* Success is a frame count, which may be 0, so only a negative result counts as a failure. */
static int null_render(void) { return qbl_RenderInt16(NULL, buf16, 10) >= 0; }
static int null_render_buffer(void) { return qbl_RenderFloatPlanar(a_tune, NULL, NULL, 10) >= 0; }
static int negative_frames(void) { return qbl_RenderInt16(a_tune, buf16, -1) >= 0; }
static int null_status(void) { return qbl_GetStatus(a_tune, NULL); }
static int status_no_tune(void) { qbl_status s; return qbl_GetStatus(NULL, &s); }
static int volume_17(void) { return qbl_SetTuneVolume(a_tune, 17); }
static int volume_no_tune(void) { return qbl_GetTuneVolume(NULL) >= 0; }
static int length_no_subsong(void) { qbl_length l; return qbl_GetSubsongLength(a_tune, 99, &l); }
static int length_null(void) { return qbl_GetSubsongLength(a_tune, 0, NULL); }
static int seek_row_outside(void) { return qbl_SeekRow(a_tune, 60000, 0); }
static int seek_negative_time(void) { return qbl_SeekTime(a_tune, -1.0); }
/* Comparisons with NaN are false, so a range test such as seconds < 0 would let it through; hence
   a case beside the negative time. */
static int seek_nan(void) { return qbl_SeekTime(a_tune, NAN); }
static int seek_no_tune(void) { return qbl_SeekFrame(NULL, 0); }

static void misuse(void) {
  static const struct {
    const char *what;
    int (*call)(void); /* non-zero: it claimed success */
    int code;
  } cases[] = {
      {"qbl_reset(NULL, 100, ...)", null_reset, QBL_ERROR_ARGUMENT},
      {"loading for 0 Hz", zero_rate, QBL_ERROR_ARGUMENT},
      {"loading for 1 MHz", huge_rate, QBL_ERROR_ARGUMENT},
      {"qbl_LoadTune(NULL, ...)", null_name, QBL_ERROR_ARGUMENT},
      {"qbl_InitSubsong(NULL, 0)", null_subsong, QBL_ERROR_ARGUMENT},
      {"qbl_InitSubsong of subsong 99", no_subsong, QBL_ERROR_ARGUMENT},
      {"qbl_DecodeFrame(NULL, ...)", null_decode, QBL_ERROR_ARGUMENT},
      {"qbl_DecodeFrame(t, NULL, NULL, 2)", null_buffer, QBL_ERROR_ARGUMENT},
      {"qbl_DecodeFrame with stride 3", odd_stride, QBL_ERROR_ARGUMENT},
      {"qbl_RenderInt16(NULL, ...)", null_render, QBL_ERROR_ARGUMENT},
      {"qbl_RenderFloatPlanar(t, NULL, NULL, 10)", null_render_buffer, QBL_ERROR_ARGUMENT},
      {"rendering -1 frames", negative_frames, QBL_ERROR_ARGUMENT},
      {"qbl_GetStatus(t, NULL)", null_status, QBL_ERROR_ARGUMENT},
      {"qbl_GetStatus(NULL, ...)", status_no_tune, QBL_ERROR_ARGUMENT},
      {"tune volume 17", volume_17, QBL_ERROR_ARGUMENT},
      {"qbl_GetTuneVolume(NULL)", volume_no_tune, QBL_ERROR_ARGUMENT},
      {"length of subsong 99", length_no_subsong, QBL_ERROR_ARGUMENT},
      {"length into NULL", length_null, QBL_ERROR_ARGUMENT},
      {"seek to position 60000", seek_row_outside, QBL_ERROR_ARGUMENT},
      {"seek to -1 s", seek_negative_time, QBL_ERROR_ARGUMENT},
      {"seek to NaN s", seek_nan, QBL_ERROR_ARGUMENT},
      {"qbl_SeekFrame(NULL, 0)", seek_no_tune, QBL_ERROR_ARGUMENT},
  };
  size_t i;
  a_tune = load(44100);
  for (i = 0; i < sizeof cases / sizeof cases[0]; i++) {
    int claimed = cases[i].call();
    /* The error code and message belong to the latest replayer call, so nothing else may call the
       replayer between the case and these checks. */
    CHECK(!claimed, "%s claimed success", cases[i].what);
    CHECK(qbl_GetLastError() == cases[i].code, "%s: code %d", cases[i].what, qbl_GetLastError());
    CHECK(qbl_GetLastErrorMessage()[0] != '\0', "%s: no message", cases[i].what);
  }
  /* A success clears the error; the tune still plays after all of that. */
  CHECK(qbl_InitSubsong(a_tune, 0) == 1 && qbl_GetLastError() == QBL_OK &&
            qbl_GetLastErrorMessage()[0] == '\0',
        "a success leaves: %s", qbl_GetLastErrorMessage());
  CHECK(qbl_RenderInt16(a_tune, buf16, 2048) == 2048, "render after misuse");
  qbl_FreeTune(a_tune);
  /* Freeing NULL must do nothing; a crash here would end the program, so no check is needed. */
  qbl_FreeTune(NULL);
}

static void errors(void) {
  static const unsigned char junk[] = "this is no module";
  CHECK(qbl_LoadTune("/nonexistent/song.qbl", 44100, 4) == NULL, "a missing file loads");
  CHECK(qbl_GetLastError() == QBL_ERROR_FILE, "code %d", qbl_GetLastError());
  /* The message is compared word for word, so rewording it in the replayer breaks this test. */
  CHECK(strcmp(qbl_GetLastErrorMessage(), "Cannot open file") == 0, "%s", qbl_GetLastErrorMessage());
  CHECK(qbl_reset(junk, sizeof junk, 4, 44100, 0) == NULL, "junk loads");
  CHECK(qbl_GetLastError() == QBL_ERROR_FORMAT, "code %d", qbl_GetLastError());
  CHECK(strcmp(qbl_GetLastErrorMessage(), "Invalid file.") == 0, "%s", qbl_GetLastErrorMessage());
}

/* --- Output --- */

/* n frames rendered from the start of subsong 0 in blocks that cycle
 * through odd sizes, as int16 interleaved. */
static int16_t *render_blocks(qbl_tune *t, long n, int odd) {
  /* At 48 kHz a fiftieth of a second is 960 frames. The size 4097 covers four of those and 257
     frames more, so blocks end in the middle of a replayer frame and the next must carry on from
     there. */
  static const long sizes[] = {1, 7, 333, 960, 4097, 50};
  int16_t *out = malloc(sizeof(int16_t) * 2 * (size_t)n);
  long done = 0;
  int k = 0;
  /* Callers set the tune's volume before they call this, so the volume has to survive the restart
     of the subsong. */
  qbl_InitSubsong(t, 0);
  while (done < n) {
    long c = odd ? sizes[k++ % 6] : n;
    /* Cuts the last block so that exactly n frames are written, which is all that out holds; the
       caller frees it. */
    if (c > n - done) c = n - done;
    qbl_RenderInt16(t, out + 2 * done, c);
    done += c;
  }
  return out;
}

static void output(void) {
  /* At 48 kHz every multiplier divides the rate: the render is the same
   * sound as 1/50 s calls of qbl_DecodeFrame. */
  enum { seconds = 3, rate = 48000, n = seconds * rate };
  qbl_tune *t = load(rate);
  int16_t *decoded = malloc(sizeof(int16_t) * 2 * n);
  int16_t *left = malloc(sizeof(int16_t) * n), *right = malloc(sizeof(int16_t) * n);
  float *f = malloc(sizeof(float) * 2 * n), *fl = malloc(sizeof(float) * n), *fr = malloc(sizeof(float) * n);
  int16_t *blocks;
  long i, peak = 0, float_wrong = 0, planar_wrong = 0;
  /* Each call writes 960 frames, left and right interleaved by a stride of 4 bytes; call i = 1
     starts at element 1920. The 150 calls fill all 144000 frames. The tune is not started first,
     so loading must leave it at the start of subsong 0. */
  for (i = 0; i < seconds * 50; i++) qbl_DecodeFrame(t, decoded + 2 * i * (rate / 50), decoded + 2 * i * (rate / 50) + 1, 4);
  blocks = render_blocks(t, n, 1);
  CHECK(memcmp(blocks, decoded, sizeof(int16_t) * 2 * n) == 0, "odd blocks differ from qbl_DecodeFrame");
  qbl_InitSubsong(t, 0);
  qbl_RenderInt16Planar(t, left, right, n);
  qbl_InitSubsong(t, 0);
  qbl_RenderFloat(t, f, n);
  qbl_InitSubsong(t, 0);
  qbl_RenderFloatPlanar(t, fl, fr, n);
  for (i = 0; i < n; i++) {
    /* Widened to long before labs, so that -32768 becomes 32768 without overflow. */
    long v = labs((long)blocks[2 * i]);
    if (v > peak) peak = v;
    planar_wrong += left[i] != blocks[2 * i] || right[i] != blocks[2 * i + 1];
    /* The floats are compared exactly: dividing a 16-bit sample by 32768, a power of two, loses
       nothing in a float, as in 16384 giving 0.5. */
    float_wrong += f[2 * i] != blocks[2 * i] / 32768.0f || f[2 * i + 1] != blocks[2 * i + 1] / 32768.0f ||
                   fl[i] != f[2 * i] || fr[i] != f[2 * i + 1];
  }
  /* Without this, a replayer that puts out silence would pass every comparison above. */
  CHECK(peak > 1000, "the render is silent (peak %ld)", peak);
  CHECK(planar_wrong == 0, "%ld planar frames differ", planar_wrong);
  CHECK(float_wrong == 0, "%ld float frames differ", float_wrong);

  /* The tune's own volume: 0 silences it whatever the global one is; -1
   * follows the global one again; 8 of its own is the global 8. */
  {
    int16_t *quiet, *half_global;
    CHECK(qbl_SetTuneVolume(t, 0) == 1 && qbl_GetTuneVolume(t) == 0, "volume 0");
    quiet = render_blocks(t, rate, 0);
    /* OR-ing the samples leaves peak at 0 only if each one is 0; negative samples show up as well. */
    for (i = 0, peak = 0; i < 2 * rate; i++) peak |= quiet[i];
    CHECK(peak == 0, "volume 0 is not silent");
    qbl_SetOutputVolume(8);
    CHECK(qbl_SetTuneVolume(t, -1) == 1 && qbl_GetTuneVolume(t) == 8, "follows the global volume");
    half_global = render_blocks(t, rate, 0);
    /* The global volume goes back to 16 before the tune gets its own 8, so the next render can
       match half_global only through the tune's own volume. */
    qbl_SetOutputVolume(16);
    CHECK(qbl_SetTuneVolume(t, 8) == 1, "volume 8");
    free(quiet);
    quiet = render_blocks(t, rate, 0);
    CHECK(memcmp(quiet, half_global, sizeof(int16_t) * 2 * rate) == 0, "own volume 8 differs from global 8");
    CHECK(memcmp(quiet, decoded, sizeof(int16_t) * 2 * rate) != 0, "volume 8 sounds as 16");
    qbl_SetTuneVolume(t, -1);
    free(quiet);
    free(half_global);
  }
  free(blocks);
  free(decoded);
  free(left);
  free(right);
  free(f);
  free(fl);
  free(fr);
  qbl_FreeTune(t);

  /* 44 110 Hz is no multiple of 50: ten seconds of sample frames are
   * exactly ten seconds of replayer frames, not one frame more. */
  {
    qbl_status s;
    t = load(44110);
    /* 441100 frames in blocks of 1000; the last block, at i = 441000, is cut to 100. */
    for (i = 0; i < 10 * 44110; i += 1000) qbl_RenderInt16(t, buf16, i + 1000 > 10 * 44110 ? 10 * 44110 - i : 1000);
    qbl_GetStatus(t, &s);
    /* At multiplier 1 a replayer frame lasts 882.2 samples. Cut to 882, 500 of them would end at
       441000 and a 501st would start within the ten seconds. */
    CHECK(s.frames == 500u * t->speed_multiplier, "%u replayer frames in ten seconds", (unsigned)s.frames);
    qbl_FreeTune(t);
  }
}

/* --- Status from another thread --- */

static int decoding_done; /* set by the decoding thread when it is done */

static void *decode_thread(void *arg) {
  int i;
  /* 1000 blocks of 882 frames make 20 seconds at 44100 Hz. */
  for (i = 0; i < 50 * 20; i++) qbl_RenderInt16((qbl_tune *)arg, buf16, 882);
  /* Pairs with the acquire load in status(): once that reads 1, the decoder's writes are visible
     there. */
  __atomic_store_n(&decoding_done, 1, __ATOMIC_RELEASE);
  return NULL;
}

static void status(void) {
  qbl_tune *t = load(44100);
  pthread_t thread;
  qbl_status s;
  uint32_t last_frames = 0;
  long reads = 0, wrong = 0;
  /* Must be cleared before the thread starts: a 1 left from the previous module would end the
     polling after a single read. */
  decoding_done = 0;
  pthread_create(&thread, NULL, decode_thread, t);
  /* Only the snapshot is read here: the records belong to the decoder.
   * Starting the tables again, loading another tune and turning the
   * volumes must not disturb it either. */
  do {
    int c;
    /* Runs on the first read and every 64th after it; the volume steps through 0..16 and wraps at
       read 1088. */
    if (reads % 64 == 0) {
      qbl_FreeTune(qbl_LoadTune(module_path, 22050, 4));
      qbl_InitReplayer();
      qbl_SetTuneVolume(t, (int)(reads / 64 % 17));
      qbl_SetOutputVolume((int)(reads / 64 % 17));
    }
    qbl_GetStatus(t, &s);
    reads++;
    /* Equal frame counts are fine, since two reads may meet the same snapshot; only a count that
       goes back is wrong. */
    wrong += s.frames < last_frames || s.position < 0 || s.row < 0 || s.row > 63 || s.tick < 0 ||
             s.tick > s.tempo || s.channels < 4 || s.channels > 16;
    /* Covers all 16 entries, so those past s.channels must hold values in range too. */
    for (c = 0; c < 16; c++)
      wrong += s.channel[c].note < 0 || s.channel[c].note > 60 || s.channel[c].level < 0 || s.channel[c].level > 255;
    last_frames = s.frames;
  } while (!__atomic_load_n(&decoding_done, __ATOMIC_ACQUIRE));
  /* The join comes first, so that the final snapshot below holds the complete frame count. */
  pthread_join(thread, NULL);
  qbl_SetTuneVolume(t, -1);
  qbl_SetOutputVolume(16);
  CHECK(wrong == 0, "%ld of %ld snapshots inconsistent", wrong, reads);
  qbl_GetStatus(t, &s);
  CHECK(s.frames == 20u * 50 * t->speed_multiplier, "%u replayer frames", (unsigned)s.frames);
  {
    int c, heard = 0;
    for (c = 0; c < s.channels; c++) heard += s.channel[c].level > 0 && s.channel[c].note > 0;
    CHECK(heard > 0 || s.song_end, "no channel sounds after 20 s");
  }
  qbl_FreeTune(t);
}

/* --- Length and seeking --- */

static void position_after_one_frame(qbl_tune *t, int *position, int *row) {
  /* Both places are read after rendering one sample frame, so the loop start and the song's end
     are compared at the same stage. Overwrites the start of buf16. */
  qbl_status s;
  qbl_RenderInt16(t, buf16, 1);
  qbl_GetStatus(t, &s);
  *position = s.position;
  *row = s.row;
}

static void length_and_seek(void) {
  enum { rate = 44100 };
  qbl_tune *t = load(rate);
  qbl_length len;
  qbl_status s;
  long n, i;
  int16_t *whole, *part = malloc(sizeof(int16_t) * 2 * rate);
  CHECK(qbl_GetSubsongLength(t, 0, &len) == 1, "%s", qbl_GetLastErrorMessage());
  CHECK(len.frames > (uint64_t)rate && len.seconds > 1.0, "length %lu frames", (unsigned long)len.frames);
  CHECK(fabs(len.seconds * rate - (double)len.frames) < 1.0, "%f s is not %lu frames", len.seconds,
        (unsigned long)len.frames);
  /* The length is cast to signed because loop_frames may be negative; compared as unsigned, -1
     would become a huge number and fail. */
  CHECK(len.loop_frames < (int64_t)len.frames, "loop at %ld", (long)len.loop_frames);

  /* The song comes back at its length to where it was at its loop start. */
  if (len.loop_frames >= 0) {
    int p1, r1, p2, r2;
    qbl_SeekFrame(t, (uint64_t)len.loop_frames);
    position_after_one_frame(t, &p1, &r1);
    qbl_SeekFrame(t, len.frames);
    position_after_one_frame(t, &p2, &r2);
    CHECK(p1 == p2 && r1 == r2, "loop start at %d/%d, length ends at %d/%d", p1, r1, p2, r2);
  }

  /* Seeking gives the samples that playing up to there gives. */
  n = (long)(len.frames < 20u * rate ? len.frames : 20u * rate);
  whole = render_blocks(t, n, 0);
  {
    /* For a song of 20 seconds or more, n is 882000 and the last two places are 441000 and 837900;
       the last compares the final second, up to the end of whole. */
    const long at[] = {0, 1, 12345, n / 2, n - rate};
    for (i = 0; i < 5; i++) {
      qbl_SeekFrame(t, (uint64_t)at[i]);
      qbl_RenderInt16(t, part, rate);
      CHECK(memcmp(part, whole + 2 * at[i], sizeof(int16_t) * 2 * rate) == 0, "seek to frame %ld", at[i]);
    }
    /* The tune now stands near the end of the rendered stretch, so this seek goes backwards; 1.5 s
       is frame 66150. */
    qbl_SeekTime(t, 1.5);
    qbl_RenderInt16(t, part, rate);
    CHECK(memcmp(part, whole + 2 * (rate * 3 / 2), sizeof(int16_t) * 2 * rate) == 0, "seek to 1.5 s");
  }
  /* A row the song plays: it starts there. */
  qbl_SeekFrame(t, (uint64_t)(n / 2));
  qbl_GetStatus(t, &s);
  {
    int position = s.position, row = s.row;
    long start;
    CHECK(qbl_SeekRow(t, (unsigned)position, (unsigned)row) == 1, "%s", qbl_GetLastErrorMessage());
    qbl_GetStatus(t, &s);
    /* Turns replayer frames into sample frames: 480 frames at multiplier 1 start at 480 * 44100 /
       50 = 423360. The 64-bit cast matters because the product passes 32 bits from 97392 frames
       on. */
    start = (long)((uint64_t)s.frames * rate / (50u * t->speed_multiplier));
    /* The row was already playing at n / 2, so its start cannot lie later. */
    CHECK(start <= n / 2 && start + rate <= n, "row %d/%d starts at %ld", position, row, start);
    qbl_RenderInt16(t, part, rate);
    CHECK(memcmp(part, whole + 2 * start, sizeof(int16_t) * 2 * rate) == 0, "seek to row %d/%d", position, row);
  }
  free(whole);
  free(part);
  qbl_FreeTune(t);
}

int main(int argc, char **argv) {
  int i;
  if (argc < 2) {
    fprintf(stderr, "usage: replayer_api MODULE...\n");
    return 2;
  }
  errors();
  for (i = 1; i < argc; i++) {
    int before = failures;
    module_path = argv[i];
    misuse();
    output();
    status();
    length_and_seek();
    /* Failure lines do not all name the module, so it is added once after those it caused. */
    if (failures > before) printf("in %s\n", module_path);
  }
  if (failures == 0) printf("replayer api: all passed on %d modules\n", argc - 1);
  /* Returns 0 or 1 and not the count, since an exit status keeps only the low 8 bits and 256
     failures would read as success. */
  return failures != 0;
}
