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

// The binding of a control that draws from a whole skin item (several of its parts): Name or
// Name(n) binds item Name, the part number being dropped. A text that names no item ("",
// "(2)") binds nothing, and the control draws as the system's control. Embedded like
// TControlSkinPart; the item belongs to the skin engine and is valid until the next reload.
struct TControlSkinItem {
  explicit TControlSkinItem(const wchar_t* DefaultName) : SkinName(DefaultName) {}
  TControlSkinItem(const TControlSkinItem&) = delete;
  TControlSkinItem& operator=(const TControlSkinItem&) = delete;

  // Takes the item's name out of Value; true when it changed (the caller resolves then).
  bool SetSkinName(const UnicodeString& Value);
  // Item := the engine's item SkinName, or nil.
  void Resolve();

  UnicodeString SkinName;
  TSkinItem* Item = nullptr;
};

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
  // Copies Source's choice (name, index and resolved part); the control and animator stay.
  void AssignChoice(const TControlSkinPart& Source);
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
