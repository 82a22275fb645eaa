// Replayer speed in WebAssembly: each tune of the disk decoded for a minute
// of music, best of three runs, as a multiple of real time. Built by the
// browser build (emcmake) and run under Node:
//   node build-emcc/bench_replayer_wasm.js
// Google Benchmark is not built for WebAssembly, hence this small timer.
#include "assets/tunes.h"
#include "replayer/qbl_replay.h"

#include <chrono>
#include <cstdint>
#include <cstdio>

static double seconds_for(int n, int frames) {
  qbl_tune *t = qbl_reset(tune_image[n], (uint32_t)tune_length[n], 4, 44100, 0);
  if (!t) return -1;
  qbl_InitSubsong(t, 0);
  static int16_t left[882], right[882];
  auto start = std::chrono::steady_clock::now();
  for (int f = 0; f < frames; f++) qbl_DecodeFrame(t, left, right, 2);
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  qbl_FreeTune(t);
  return took.count();
}

int main() {
  qbl_InitReplayer();
  const int frames = 60 * 50;  // a minute of music: 50 replay frames a second
  double slowest = 0;
  for (int n = 0; n < tune_count; n++) {
    double best = 1e9;
    for (int run = 0; run < 3; run++) {
      double s = seconds_for(n, frames);
      if (s < 0) {
        printf("tune %d does not load\n", n);
        return 1;
      }
      if (s < best) best = s;
    }
    double speed = 60.0 / best;
    if (n == 0 || speed < slowest) slowest = speed;
    printf("tune %d: %6.0f x real time (%.1f ms for 60 s)\n", n, speed, best * 1000);
  }
  printf("slowest: %.0f x real time\n", slowest);
  return 0;
}
