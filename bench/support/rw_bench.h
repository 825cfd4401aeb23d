// What every benchmark program shares: a millisecond clock, the process's CPU time, the
// median and best of runs, and the figure line `./rw bench` prints:
//   const double ours = rwbench::Best(5, [&] { Work(); });
//   rwbench::Report("xml", "parse-1MB", ours, "pugixml", peer);
//   -> "xml parse-1MB: ratio 1.20 (ours 12.000 ms, pugixml 10.000 ms)"
// Plain Win32 and the standard library, so programs of every layer (the engine's too) use it.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace rwbench {

// Milliseconds from a fixed point (the performance counter).
inline double NowMs() {
  static const double perMs = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return double(f.QuadPart) / 1000.0;
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return double(t.QuadPart) / perMs;
}

// The process's CPU time (kernel and user), in milliseconds.
inline double CpuMs() {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
  auto ms = [](const FILETIME& t) {
    return double((std::uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10000.0;
  };
  return ms(kernel) + ms(user);
}

// The middle value (the upper one of an even count); 0 for none.
inline double Median(std::vector<double> V) {
  if (V.empty()) return 0;
  std::sort(V.begin(), V.end());
  return V[V.size() / 2];
}

// The fastest of Reps runs of Fn, in milliseconds.
template <class F>
double Best(int Reps, F&& Fn) {
  double best = 1e300;
  for (int i = 0; i < Reps; ++i) {
    const double t0 = NowMs();
    Fn();
    best = std::min(best, NowMs() - t0);
  }
  return best;
}

// The fastest of Reps runs of each, the two taking turns so that a busy spell of the
// machine weighs on both alike.
template <class F, class G>
void BestOfTurns(int Reps, F&& Ours, G&& Peer, double& OursMs, double& PeerMs) {
  OursMs = PeerMs = 1e300;
  for (int i = 0; i < Reps; ++i) {
    OursMs = std::min(OursMs, Best(1, Ours));
    PeerMs = std::min(PeerMs, Best(1, Peer));
  }
}

// Prints "NAME FIGURE: ratio R (ours X ms, PEER Y ms)" (R = ours / peer's) and flushes,
// so a run cut short still shows the figures it reached. Digits: the times' decimals.
inline void Report(const char* Name, const char* Figure, double OursMs, const char* Peer, double PeerMs,
                   int Digits = 3) {
  std::printf("%s %s: ratio %.2f (ours %.*f ms, %s %.*f ms)\n", Name, Figure,
              PeerMs > 0 ? OursMs / PeerMs : 0.0, Digits, OursMs, Peer, Digits, PeerMs);
  std::fflush(stdout);
}

}  // namespace rwbench
