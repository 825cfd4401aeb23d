// What the benchmarks share: a millisecond clock, the median of a run of timings, and the
// start of the units and the default skin for the ones that measure skinned windows.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <vector>

inline double BenchClock() {
  LARGE_INTEGER f, c;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&c);
  return double(c.QuadPart) * 1000.0 / double(f.QuadPart);
}

inline double BenchMedian(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  return V.empty() ? 0 : V[V.size() / 2];
}

#ifdef RW_BENCH_SKIN
#include "ColorBlend.h"
#include "GDIPOBJ.h"
#include "GPGraphics.h"
#include "QzSkinEngine.h"
#include "SkinForm.h"
#include "WideFileUtils.h"

// The imaging, skin and forms units and the default skin beside the program with Files
// loaded; false (and a line on stderr naming Bench) when the skin is not there.
inline bool StartSkinBench(const char* Bench, std::initializer_list<const wchar_t*> Files) {
  InitializeUnits({GDIPOBJUnit, GPGraphicsUnit, ColorBlendUnit, QzSkinEngineUnit, FormBaseUnit});
  InitForms();
  SkinEngine->SetSkinFolder(WideAppFilePath(L"Skin\\Default"));
  for (const wchar_t* f : Files)
    if (!SkinEngine->LoadSkinFile(f)) {
      std::fprintf(stderr, "bench %s: the default skin is not beside the program\n", Bench);
      return false;
    }
  return true;
}

inline void StopSkinBench() {
  DoneForms();
  FinalizeUnits();
}
#endif
