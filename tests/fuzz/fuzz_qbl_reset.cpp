// libFuzzer target over qbl_reset, both formats: each input is loaded as an
// owned copy of exactly its size and as the caller's image, then every
// subsong it has (and one past them) is started. Build and run with
// tests/fuzz/run.sh; a crash file replays with `fuzz_qbl_reset FILE`.
#include "replayer/qbl_replay.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  qbl_InitReplayer();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size) {
  if (size > 0xFFFFFFFFu) return 0;
  unsigned char *copy = (unsigned char *)malloc(size ? size : 1);
  if (size) memcpy(copy, data, size);
  qbl_tune *owned = qbl_reset(copy, (uint32_t)size, 4, 44100, 1);
  // The stereo-mode argument matters for AHX only; vary it with the input.
  qbl_tune *lent = qbl_reset(data, (uint32_t)size, (int32_t)(size % 7) - 1, 44100, 0);
  if (owned)
    for (unsigned n = 0; n <= owned->subsong_count + 1u; n++) qbl_InitSubsong(owned, n);
  qbl_FreeTune(owned);
  qbl_FreeTune(lent);
  return 0;
}
