// libFuzzer target over loading and playing: each input that loads is
// played for 50 frames of its main song and 10 of every subsong, at full
// volume. Build and run with tests/fuzz/run.sh SECONDS DIR play.
#include "replayer/qbl_replay.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  qbl_InitReplayer();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size) {
  if (size > 0xFFFFFFFFu) return 0;
  qbl_tune *t = qbl_reset(data, (uint32_t)size, (int32_t)(size % 5), 44100, 0);
  if (!t) return 0;
  static int16_t left[882], right[882];
  for (unsigned n = 0; n <= t->subsong_count; n++) {
    qbl_InitSubsong(t, n);
    for (int f = 0; f < (n == 0 ? 50 : 10); f++) qbl_DecodeFrame(t, left, right, 2);
  }
  qbl_FreeTune(t);
  return 0;
}
