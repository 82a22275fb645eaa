/* Prints one line per module: its name and a 64-bit FNV-1a hash of its
 * first minute, rendered at 44 100 Hz as 16-bit interleaved stereo. The same
 * lines from a build for another machine show the same bytes come out there.
 *   replayer_hash MODULE...
 */
#include <florisong/qbl_replay.h>

#include <stdio.h>

int main(int argc, char **argv) {
  enum { rate = 44100, block = 4410 };
  static int16_t samples[2 * block];
  int i, k;
  for (i = 1; i < argc; i++) {
    unsigned long long h = 0xcbf29ce484222325ull;
    qbl_tune *t = qbl_LoadTune(argv[i], rate, 4);
    if (!t) {
      printf("%s: %s\n", argv[i], qbl_GetLastErrorMessage());
      return 1;
    }
    for (k = 0; k < 60 * rate / block; k++) {
      int s;
      qbl_RenderInt16(t, samples, block);
      for (s = 0; s < 2 * block; s++) {
        h = (h ^ ((unsigned)samples[s] & 255)) * 0x100000001b3ull;
        h = (h ^ ((unsigned)samples[s] >> 8 & 255)) * 0x100000001b3ull;
      }
    }
    printf("%s %016llx\n", t->name, h);
    qbl_FreeTune(t);
  }
  return 0;
}
