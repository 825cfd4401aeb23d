// What the benchmarks time with: a millisecond clock and the median of a series.
#pragma once

#include <windows.h>

#include <algorithm>
#include <vector>

inline double Clock() {
  LARGE_INTEGER f, c;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&c);
  return double(c.QuadPart) * 1000.0 / double(f.QuadPart);
}

// 0 for an empty series.
inline double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  return V.empty() ? 0 : V[V.size() / 2];
}
