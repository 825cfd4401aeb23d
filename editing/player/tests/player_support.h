// What the player suites share: a shown host form with a panel, engine streams of the
// editing fixtures, and a stream that only describes a picture.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "MediaPlayer.h"
#include "SkinForm.h"
#include "rw_skin_test.h"
#include "ve_ifaces.h"

// A shown skinned form with a 360 x 249 panel at (20, 30) of its client area.
struct THostForm {
  THostForm();
  ~THostForm();
  THostForm(const THostForm&) = delete;
  THostForm& operator=(const THostForm&) = delete;
  TSkinForm* Form = nullptr;
  TQzPanel* Panel = nullptr;
};

// A fresh pair of engine streams of a fixture file (RW_EDIT_MEDIA); either may be nil.
struct TMediaStreams {
  explicit TMediaStreams(const wchar_t* FileName);
  ~TMediaStreams();
  TMediaStreams(const TMediaStreams&) = delete;
  TMediaStreams& operator=(const TMediaStreams&) = delete;
  IMediaStream* Video = nullptr;
  IMediaStream* Audio = nullptr;
};

std::wstring FixturePath(const wchar_t* FileName);

// A video stream that gives only its format; it has no frames.
IMediaStream* NewDescribedStream(int Width, int Height, int AspectX, int AspectY);

inline bool operator==(const RECT& A, const RECT& B) {
  return A.left == B.left && A.top == B.top && A.right == B.right && A.bottom == B.bottom;
}
inline void PrintTo(const RECT& R, std::ostream* Out) {
  *Out << "(" << R.left << ", " << R.top << ")-(" << R.right << ", " << R.bottom << ")";
}
