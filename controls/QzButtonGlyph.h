// The glyph of a skinned button: a picture the button owns (a change to it calls the
// button's OnChange, which repaints), or without one the glyph part of the skin named by the button's GlyphSkinName.
//
// Embedded in a button (never copied), like the TControlSkinPart it holds. Main thread only.
#pragma once

#include <windows.h>

#include "ControlSkinPart.h"
#include "graphics.h"

class TQzButtonGlyph {
public:
  TQzButtonGlyph() = default;
  TQzButtonGlyph(const TQzButtonGlyph&) = delete;
  TQzButtonGlyph& operator=(const TQzButtonGlyph&) = delete;
  ~TQzButtonGlyph() { Done(); }

  // Binds the skin part to AControl and makes an empty picture.
  void Init(TControl* AControl, TNotifyEvent OnChange);
  // Frees the picture and the part's animator.
  void Done();

  // Nil after an empty picture was assigned at run time.
  TPicture* Picture() const { return FPicture; }
  // A non-empty picture is copied; an empty one or nil drops the picture (while designing
  // an empty one stays, so the property can be set again).
  void Assign(TPicture* Value);
  // The picture's graphic when it holds one; nil otherwise.
  TGraphic* Graphic() const;
  // The picture's size (an icon's own size), else the first state of the glyph part, else
  // nothing.
  SIZE Size() const;

  TControlSkinPart Skin;

private:
  void Make();

  TControl* FControl = nullptr;
  TNotifyEvent FOnChange;
  TPicture* FPicture = nullptr;
};
