// The binding of a control to one skin part: the control names it Name or Name(n) (part n
// of item Name), resolves it through the global SkinEngine and keeps the frame animator
// that plays the part's animated states.
//
// Embedded in controls (never copied). The resolved Part belongs to the skin engine and is
// valid until the next skin reload: the control resolves again on CM_SKINCHANGED, which the
// reload sends while the old skin still exists. The animator copies what it plays from a
// state, so it runs on across a reload. Main thread only.
#pragma once

#include "SkinAnimators.h"
#include "SkinModel.h"

struct TControlSkinPart {
  TControlSkinPart() = default;
  ~TControlSkinPart() { Done(); }
  TControlSkinPart(const TControlSkinPart&) = delete;
  TControlSkinPart& operator=(const TControlSkinPart&) = delete;

  // No name, part 0, nothing resolved; Control set.
  void Init(TControl* AControl);
  // Frees the animator.
  void Done();
  UnicodeString GetSkinName() const { return FormatSkinName(SkinName, PartIndex); }
  // Takes Value apart into SkinName and PartIndex when it differs from GetSkinName (exact
  // text); the caller resolves afterwards. True when it changed.
  bool SetSkinName(const UnicodeString& Value);
  // Part := the engine's part SkinName(PartIndex), or nil; the control is repainted.
  void ResolvePart();
  bool HasPart() const { return Part != nullptr; }
  void ApplyToControl(TControl* AControl) const;
  // Binds the frame animator (made on first need) to the state about to be drawn; Active
  // lets it tick. Pass Animator->FrameIndex() to DrawSkinState.
  void SetState(TSkinItemState* State, bool Active);

  TControl* Control = nullptr;
  UnicodeString SkinName;
  int PartIndex = 0;
  TSkinItemPart* Part = nullptr;
  TOwned<TControlSkinFrameAnimator> Animator;
};
