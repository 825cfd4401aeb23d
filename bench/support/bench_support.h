// The start of the units and the default skin for the benchmarks that measure skinned
// windows (define RW_BENCH_SKIN before including); the clock, medians and figure lines come
// from rw_bench.h.
#pragma once

#include <cstdio>
#include <initializer_list>

#include "rw_bench.h"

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
