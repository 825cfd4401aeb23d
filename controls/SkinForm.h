// The skinned form, base of every window of the program. Its constructor reads the form
// from an ".xfm" file beside the program (then from its "xforms" folder), else from the
// compiled-in form resource. It binds a skin item of the skin engine: part 0 gives the frame
// metrics, window shape, extended client frame and background, part 1 the caption text,
// parts 2 to 6 the caption buttons, and parts with an id of 7 or more place the form's
// controls of the same name. It paints background, caption and buttons into the frame and,
// where the skin reaches into the client area (ExtendFrame, FullSkin), the same picture
// there, and follows skin reloads (CM_SKINCHANGED) for itself and all its controls.
#pragma once

#include "FormBase.h"
#include "SkinDraw.h"

class TSkinForm;
class TSkinItem;

RW_ENUM(TControlShapeType, fstNormal, fstRect, fstRoundRect, fstEllipse, fstAuto);

// The window shape; each change rebuilds the form's region.
class TSkinFormShape : public TPersistent {
  RW_CLASS(TSkinFormShape, TPersistent)
public:
  void Init(TSkinForm* AForm);
  void Assign(TPersistent* Source) override;
  TControlShapeType ShapeType() const { return FShapeType; }
  void SetShapeType(TControlShapeType Value);
  int Value1() const { return FValue1; }
  void SetValue1(int Value);
  int Value2() const { return FValue2; }
  void SetValue2(int Value);

private:
  void Changed();
  TSkinForm* FForm = nullptr;
  int FValue1 = 0;
  int FValue2 = 0;
  TControlShapeType FShapeType = fstNormal;
};

// Bands of the client area, from its edges, that show the skin picture instead of the
// form's background; -1 on any side makes the whole client area skin (FullSkin).
class TExtendFrame : public TPersistent {
  RW_CLASS(TExtendFrame, TPersistent)
public:
  void Init(TSkinForm* AForm);
  void Assign(TPersistent* Source) override;
  void Reset();
  int Left() const { return FLeft; }
  void SetLeft(int V) { Set(FLeft, V); }
  int Top() const { return FTop; }
  void SetTop(int V) { Set(FTop, V); }
  int Right() const { return FRight; }
  void SetRight(int V) { Set(FRight, V); }
  int Bottom() const { return FBottom; }
  void SetBottom(int V) { Set(FBottom, V); }
  bool HasFullSide() const { return FLeft == -1 || FTop == -1 || FRight == -1 || FBottom == -1; }
  bool IsEmpty() const { return FLeft == 0 && FTop == 0 && FRight == 0 && FBottom == 0; }

private:
  void Set(int& Field, int Value);
  TSkinForm* FForm = nullptr;
  int FLeft = 0, FTop = 0, FRight = 0, FBottom = 0;
};

class TSkinForm : public TBaseForm {
  RW_CLASS(TSkinForm, TBaseForm)
public:
  // The form from its file or resource (EResNotFound when neither exists); TSkinForm
  // itself and CreateNew<T> read nothing.
  void Init(TComponent* AOwner) override;

  // Binds the item; with OnlyIfFound a missing item changes nothing. Answers SkinActive.
  bool ApplySkin(const UnicodeString& ItemName, bool OnlyIfFound);
  void RefreshSkin() override;
  HRGN CreateWindowRegion() override;
  void SkinEnabledChanged(bool Repaint) override;
  virtual void DrawBackground();
  void DrawNonClient() override;
  void ClipClientArea(HDC DC, bool ExcludeClient) override;
  // The part of the client area the form paints itself (client or window coordinates).
  TRect ClientDrawRect(bool InWindow);
  bool PaintsClientSkin();

  TSkinItem* SkinItem() const { return FSkinItem; }
  UnicodeString SkinName() const { return FSkinName; }
  void SetSkinName(const UnicodeString& Value);
  bool IsSkinNameStored() const { return FSkinName != L"SkinForm"; }
  bool FullSkin() const { return FFullSkin || FBorderStyle == bsNone || FExtendFrame->HasFullSide(); }
  void SetFullSkin(bool Value);
  TSkinFormShape* FormShape() const { return FFormShape; }
  void SetFormShape(TSkinFormShape* Value) { FFormShape->Assign(Value); }
  TExtendFrame* ExtendFrame() const { return FExtendFrame; }
  void SetExtendFrame(TExtendFrame* Value) { FExtendFrame->Assign(Value); }
  bool HasRegion() const { return FHasRegion; }
  // The XML form file the form was read from (empty for a resource).
  const UnicodeString& FormFileName() const { return FFormFileName; }
  TNotifyEvent OnLoadSkin;

  void SetName(const UnicodeString& Value) override;

protected:
  void Destroy() override;
  void Paint() override;
  int CaptionButtonsWidth();
  void SkinListener(TObject* Sender, int Phase);

protected:
  TSkinItem* FSkinItem = nullptr;
  UnicodeString FSkinName{L"SkinForm"};
  bool FFullSkin = false;
  bool FHasRegion = false;
  TSkinFormShape* FFormShape = nullptr;
  TExtendFrame* FExtendFrame = nullptr;
  bool FInRegion = false;
  bool FListening = false;
  UnicodeString FFormFileName;
  // The frame picture: each transparent child that shows the form through paints it again.
  TSkinStateCache FBackground;

protected:
  // Message handlers (reached through the class's message table).
  void WMEraseBkgnd(TMessage& Message);
  void WMNCActivate2(TMessage& Message);
  void CMSkinChanged(TMessage& Message);
};
