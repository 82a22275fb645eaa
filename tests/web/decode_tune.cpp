// Decodes the first seconds of one of the disk's tunes with the tools'
// renderer, as qblrender does, and writes them raw (16-bit little-endian,
// left and right interleaved). Built to WebAssembly and run under Node by
// tests/web/sound.sh, which compares the result with the desktop qblrender:
//   node decode_tune.js TUNE SECONDS OUT.raw
#include "assets/tunes.h"
#include "replayer/qbl_replay.h"
#include "tools/lib/render_tune.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char **argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: decode_tune TUNE SECONDS OUT.raw\n");
    return 2;
  }
  int n = atoi(argv[1]), seconds = atoi(argv[2]);
  if (n < 0 || n > 8 || seconds < 1) {
    fprintf(stderr, "decode_tune: tune 0..8 and at least a second, please\n");
    return 2;
  }
  qbl_InitReplayer();
  qbl_tune *t = qbl_reset(tune_image[n], (uint32_t)tune_length[n], 4, 44100, 0);
  if (!t || !qbl_InitSubsong(t, 0)) {
    fprintf(stderr, "decode_tune: tune %d does not load\n", n);
    return 1;
  }
  std::vector<int16_t> sound = render_to_buffer(t, (long)seconds * 44100);
  qbl_FreeTune(t);
  FILE *f = fopen(argv[3], "wb");
  bool ok = f && fwrite(sound.data(), 2, sound.size(), f) == sound.size();
  if (f && fclose(f) != 0) ok = false;
  if (!ok) {
    perror(argv[3]);
    return 1;
  }
  return 0;
}
