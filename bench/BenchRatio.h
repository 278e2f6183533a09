// The speed of a routine over its anchor's, both timed back to back in the same process so that
// the ratio comes from one moment of a shared machine.
#pragma once

#include <benchmark/benchmark.h>

#include <time.h>

namespace benchratio {

// The processor time of the calling thread, in seconds (a loaded machine does not count).
inline double thread_seconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Calls per second of processor time of fn, run for at least 0.2 s of it.
template <class F>
double rate(F&& fn) {
  const double t0 = thread_seconds();
  long calls = 0;
  double elapsed = 0;
  do {
    for (int i = 0; i < 8; ++i) fn();
    calls += 8;
    elapsed = thread_seconds() - t0;
  } while (elapsed < 0.2);
  return static_cast<double>(calls) / elapsed;
}

// Ours over the anchor, the better of three alternating measures of each.
template <class A, class B>
double ratio(A&& ours, B&& anchor) {
  double best_ours = 0, best_anchor = 0;
  for (int round = 0; round < 3; ++round) {
    const double o = rate(ours), a = rate(anchor);
    best_ours = o > best_ours ? o : best_ours;
    best_anchor = a > best_anchor ? a : best_anchor;
  }
  return best_ours / best_anchor;
}

}  // namespace benchratio
