// The skinned push button: a window whose face, caption font and optional glyph come from
// the skin engine, cross-fading between its normal and hot looks. It keeps the dialog
// contract of a push button: Enter clicks the default (or the focused) button, Escape the
// cancel button, Space clicks on release, and a click hands ModalResult to the form.
// Without a skin part it draws the system's themed push-button face.
//
// Skin: SkinName names the face ("Button" by default; "Name(n)" for part n), with states
// normal 0, hot 1, down 2, disabled 3, focused 4. GlyphSkinName names an optional glyph part
// drawn at its own size beside the caption when no Glyph picture is set. Both are resolved
// at construction, in Loaded, on assignment and on CM_SKINCHANGED.
//
// Main thread only, like every control. Made with Create<T>(Owner), freed with Free.
#pragma once

#include <windows.h>

#include "ControlSkinPart.h"
#include "QzButtonGlyph.h"
#include "QzCommon.h"
#include "SkinAnimators.h"
#include "controls.h"
#include "forms.h"

class TQzCustomButton : public TCustomControl {
  RW_CLASS(TQzCustomButton, TCustomControl)
public:
  void Init(TComponent* AOwner) override;
  // Hands ModalResult to the form the button sits on, then OnClick (or the action).
  void Click() override;

  // Enter clicks an active button: it has (or last had, among the skinned buttons) the focus.
  bool Active() const { return FActive; }
  // The left mouse button or Space is held on the button.
  bool Pressed() const { return FPressed; }

  bool DownOffset() const { return FDownOffset; }
  void SetDownOffset(bool Value);
  TQzButtonLayout Layout() const { return FLayout; }
  void SetLayout(TQzButtonLayout Value);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  TVerticalAlignment VerticalAlignment() const { return FVerticalAlignment; }
  void SetVerticalAlignment(TVerticalAlignment Value);
  int Spacing() const { return FSpacing; }
  void SetSpacing(int Value);
  int Margin() const { return FMargin; }
  void SetMargin(int Value);
  // The picture beside the caption; nil after an empty picture was assigned at run time.
  TPicture* Glyph() const { return FGlyph.Picture(); }
  // A non-empty picture is copied; an empty one or nil drops the glyph.
  void SetGlyph(TPicture* Value) { FGlyph.Assign(Value); }

  bool Cancel() const { return FCancel; }
  void SetCancel(bool Value) { FCancel = Value; }
  bool Default() const { return FDefault; }
  void SetDefault(bool Value);
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult Value) { FModalResult = Value; }

  UnicodeString SkinName() const { return FSkin.GetSkinName(); }
  void SetSkinName(const UnicodeString& Value);
  UnicodeString GlyphSkinName() const { return FGlyph.Skin.GetSkinName(); }
  void SetGlyphSkinName(const UnicodeString& Value);
  // The parent's background shows through (the control's parent-background flag).
  bool Transparent() const { return ParentBackground(); }
  void SetTransparent(bool Value) { SetParentBackground(Value); }

  bool HasSkinPart() const { return FSkin.HasPart(); }
  TSkinItemPart* SkinPart() const { return FSkin.Part; }
  TSkinItemPart* GlyphSkinPart() const { return FGlyph.Skin.Part; }
  // Made on the first paint; nil before.
  TControlSkinFadeAnimator* FadeAnimator() const { return FFade.get(); }

protected:
  void Destroy() override;
  void Loaded() override;
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;

  void ResolveSkin();
  void ResolveGlyphSkin();
  // Hover and press changes repaint only when they change the look.
  bool NeedsHotRedraw() const;
  void SetPressed(bool Value);
  int GetTextFlags();
  SIZE GetGlyphSize() const { return FGlyph.Size(); }
  void DrawCaption(TRect& Rect, int Flags);
  void DrawGlyph(int X, int Y, bool Hot, bool Focused, bool Down);

public:
  // SkinName is stored in form files only when it is not "Button".
  bool IsSkinNameStored() const { return SkinName() != L"Button"; }
  // Message handlers (registered in the class's table).

private:
  void GlyphChanged(TObject* Sender);

  bool FActive = false;
  bool FDownOffset = true;
  bool FPressed = false;
  TQzButtonLayout FLayout = blGlyphLeft;
  TAlignment FAlignment = taCenter;
  bool FCancel = false;
  bool FDefault = false;
  TModalResult FModalResult = mrNone;
  int FSpacing = 4;
  int FMargin = 4;
  TVerticalAlignment FVerticalAlignment = taVerticalCenter;
  TControlSkinPart FSkin;
  TQzButtonGlyph FGlyph;
  TOwned<TControlSkinFadeAnimator> FFade;

protected:
  // Message handlers (reached through the class's message table).
  void WMLButtonUp(TWMMouse& Message);
  void CNKeyDown(TWMKey& Message);
  void CNKeyUp(TWMKey& Message);
  void CNCommand(TWMCommand& Message);
  void CMDialogKey(TWMKey& Message);
  void CMDialogChar(TWMKey& Message);
  void CMFocusChanged(TCMFocusChanged& Message);
  void WMSetFocus(TWMSetFocus& Message);
  void WMKillFocus(TWMKillFocus& Message);
  void CMEnabledChanged(TMessage& Message);
  void CMTextChanged(TMessage& Message);
  void CMMouseEnter(TCMMouseEnterLeave& Message);
  void CMMouseLeave(TCMMouseEnterLeave& Message);
  void WMUpdateUIState(TMessage& Message);
  void CMSkinChanged(TMessage& Message);
  void WMEraseBkgnd(TWMEraseBkgnd& Message);
};

// The published push button of the forms.
class TQzButton : public TQzCustomButton {
  RW_CLASS(TQzButton, TQzCustomButton)
};
