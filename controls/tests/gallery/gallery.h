// The control gallery: one skinned form per group with a row per control area, each
// control in its looks, saved as a screenshot of the test run (artifacts/gallery-<group>.png).
#pragma once

#include "FormBase.h"
#include "SkinForm.h"

namespace gallery {
// Places one area's controls on Host from (Left, Top) within Width pixels and answers the
// height used. The controls belong to Host's form and go with it.
using TBuildRow = int (*)(TWinControl* Host, int Left, int Top, int Width);

struct TRow {
  const char* Group;
  int Order;
  const char* Title;
  TBuildRow Build;
};

struct TRegistrar {
  TRegistrar(const char* Group, int Order, const char* Title, TBuildRow Build);
};

// Runs the waiting messages for about Ms milliseconds (animations, deferred paints).
void Settle(int Ms = 300);
}  // namespace gallery

#define RW_GALLERY_CAT2(a, b) a##b
#define RW_GALLERY_CAT(a, b) RW_GALLERY_CAT2(a, b)
#define RW_GALLERY(Group, Order, Title, Build) \
  static ::gallery::TRegistrar RW_GALLERY_CAT(GalleryRow_, __LINE__)(Group, Order, Title, Build)
