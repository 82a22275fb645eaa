// libFuzzer target over the score compiler and its dump. Each input is
// compiled as score text; what compiles must dump, and the dump must compile
// back to the very same image. Each input is also dumped as a module image,
// which must not crash or read out of bounds (a loadable image may hold
// values no score can state, such as a decay of 0 frames, so its dump need
// not compile). Build and run with tests/fuzz/run.sh SECONDS DIR score; a
// crash file replays with `fuzz_score FILE`.
#include "tools/lib/score.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

[[noreturn]] static void broken(const char *what, const std::string &detail) {
  fprintf(stderr, "round trip broken: %s\n%s\n", what, detail.c_str());
  abort();
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size) {
  std::string text((const char *)data, size), err, dumped;
  std::vector<uint8_t> image, image2;
  if (score_compile(text, "fuzz.qbs", image, err)) {
    if (!score_dump(image.data(), image.size(), dumped, err)) broken("the compiled image does not dump", err);
    if (!score_compile(dumped, "dump.qbs", image2, err)) broken("the dump does not compile", err);
    if (image2 != image) broken("the dump compiles to another image", dumped);
  } else if (err.empty() || err.find('\n') != std::string::npos) {
    broken("an error is not one line", err);
  }

  dumped.clear();
  score_dump(data, size, dumped, err);
  return 0;
}
