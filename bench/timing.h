// Wall-clock helpers shared by the benchmarks that time a reference loop of
// their own beside the project's code in the same run.
#pragma once

#include <chrono>

using bench_clock = std::chrono::steady_clock;

inline double seconds_since(bench_clock::time_point t0) {
  return std::chrono::duration<double>(bench_clock::now() - t0).count();
}

// Mean seconds per call of f in a tight loop of at least `budget` seconds,
// after one call to warm the caches.
template <typename F>
double mean_seconds(F f, double budget) {
  f();
  long n = 0;
  const bench_clock::time_point t0 = bench_clock::now();
  double elapsed = 0;
  do {
    f();
    n++;
    elapsed = seconds_since(t0);
  } while (elapsed < budget || n < 3);
  return elapsed / n;
}
