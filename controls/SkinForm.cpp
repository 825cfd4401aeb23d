/*
 * Makes a form draw its frame, caption and, where wanted, its client area from a skin item found
 * by name. ApplySkin is the centre: it looks the item up, copies shape, margins and metrics from
 * part 0, binds the caption buttons to parts 2 to 6 and sets whether the skin is active. Painting
 * reads that state: DrawNonClient draws the whole window's picture, and Paint copies the client
 * part out of it. SkinEnabledChanged keeps the window region in step with the shape. A skin change
 * message leads through RefreshSkin back to ApplySkin.
 */
#include "SkinForm.h"

#include <algorithm>

#include "QzSkinEngine.h"
#include "QzXMLPersistent.h"
#include "SkinDraw.h"
#include "WideFileUtils.h"
#include "dcscope.h"

namespace {
// Whether the engine holds the skin file of that name already: every window of a class
// would otherwise read its file again and keep one more copy of its items.
bool SkinFileLoaded(const UnicodeString& Name) {
  TSkinFileList* files = SkinEngine->Files();
  for (int i = 0; i < files->Count(); ++i) {
    UnicodeString f = WideExtractFileName((*files)[i]->FileName);
    UnicodeString stem = f.substr(0, f.rfind(L'.'));
    if (SameText(stem, Name)) return true;
  }
  return false;
}
}  // namespace

// =======================================================================================
RW_REGISTER(TSkinFormShape) {
  b.prop(L"ShapeType", &TSkinFormShape::ShapeType, &TSkinFormShape::SetShapeType);
  b.prop(L"Value1", &TSkinFormShape::Value1, &TSkinFormShape::SetValue1);
  b.prop(L"Value2", &TSkinFormShape::Value2, &TSkinFormShape::SetValue2);
}

void TSkinFormShape::Init(TSkinForm* AForm) {
  inherited::Init();
  FForm = AForm;
}
void TSkinFormShape::Changed() {
  if (FForm) FForm->SkinEnabledChanged(true);
}
void TSkinFormShape::SetShapeType(TControlShapeType Value) {
  if (FShapeType == Value) return;
  FShapeType = Value;
  Changed();
}
void TSkinFormShape::SetValue1(int Value) {
  if (FValue1 == Value) return;
  FValue1 = Value;
  Changed();
}
void TSkinFormShape::SetValue2(int Value) {
  if (FValue2 == Value) return;
  FValue2 = Value;
  Changed();
}
void TSkinFormShape::Assign(TPersistent* Source) {
  if (auto* s = dynamic_cast<TSkinFormShape*>(Source)) {
    // The setters are used, so each changed value rebuilds the region at once. The type comes
    // last, so that a new shape is first built with its own values.
    SetValue1(s->FValue1);
    SetValue2(s->FValue2);
    SetShapeType(s->FShapeType);
  } else if (auto* c = dynamic_cast<TSkinControlShape*>(Source)) {
    SetValue1(c->Width);
    SetValue2(c->Height);
    SetShapeType(c->ShapeType);
  } else {
    inherited::Assign(Source);
  }
}

// =======================================================================================
RW_REGISTER(TExtendFrame) {
  b.prop(L"Top", &TExtendFrame::Top, &TExtendFrame::SetTop);
  b.prop(L"Left", &TExtendFrame::Left, &TExtendFrame::SetLeft);
  b.prop(L"Right", &TExtendFrame::Right, &TExtendFrame::SetRight);
  b.prop(L"Bottom", &TExtendFrame::Bottom, &TExtendFrame::SetBottom);
}

void TExtendFrame::Init(TSkinForm* AForm) {
  inherited::Init();
  FForm = AForm;
}
void TExtendFrame::Set(int& Field, int Value) {
  if (Field == Value) return;
  Field = Value;
  if (FForm) FForm->RedrawClient();
}
void TExtendFrame::Assign(TPersistent* Source) {
  if (auto* s = dynamic_cast<TExtendFrame*>(Source)) {
    // Fields are written directly, so four new margins cost one redraw at the end and not one
    // each.
    FLeft = s->FLeft, FTop = s->FTop, FRight = s->FRight, FBottom = s->FBottom;
  } else if (auto* m = dynamic_cast<TBorderMargins*>(Source)) {
    FLeft = m->Left, FTop = m->Top, FRight = m->Right, FBottom = m->Bottom;
  } else {
    inherited::Assign(Source);
    return;
  }
  if (FForm) FForm->RedrawClient();
}
void TExtendFrame::Reset() {
  FLeft = FTop = FRight = FBottom = 0;
  if (FForm) FForm->RedrawClient();
}

// =======================================================================================
RW_REGISTER(TSkinForm) {
  b.prop(L"Font", &TSkinForm::Font, &TSkinForm::SetFont);
  b.prop(L"SkinName", &TSkinForm::SkinName, &TSkinForm::SetSkinName).stored(&TSkinForm::IsSkinNameStored);
  b.prop(L"FormShape", &TSkinForm::FormShape, &TSkinForm::SetFormShape);
  b.prop(L"SkinEnabled", &TSkinForm::SkinEnabled, &TSkinForm::SetSkinEnabled);
  b.prop(L"FullSkin", &TSkinForm::FullSkin, &TSkinForm::SetFullSkin);
  b.prop(L"DoubleBuffered", &TSkinForm::DoubleBuffered, &TSkinForm::SetDoubleBuffered);
  b.prop(L"TaskIcon", &TSkinForm::TaskIcon, &TSkinForm::SetTaskIcon);
  b.prop(L"ShowAnimate", &TSkinForm::ShowAnimate, &TSkinForm::SetShowAnimate);
  b.prop(L"AnimateTime", &TSkinForm::AnimateTime, &TSkinForm::SetAnimateTime);
  b.prop(L"KeepingSize", &TSkinForm::KeepingSize, &TSkinForm::SetKeepingSize);
  b.prop(L"AutoDock", &TSkinForm::AutoDock, &TSkinForm::SetAutoDock);
  b.prop(L"DockPos", &TSkinForm::DockPos, &TSkinForm::SetDockPos);
  b.prop(L"OnBeforeDock", &TSkinForm::OnBeforeDock, &TSkinForm::OnBeforeDock);
  b.prop(L"OnAfterDock", &TSkinForm::OnAfterDock, &TSkinForm::OnAfterDock);
  b.prop(L"OnLoadSkin", &TSkinForm::OnLoadSkin, &TSkinForm::OnLoadSkin);
  b.prop(L"CloseButton", &TSkinForm::CloseButton, &TSkinForm::SetCloseButton);
  b.prop(L"RestoreButton", &TSkinForm::RestoreButton, &TSkinForm::SetRestoreButton);
  b.prop(L"MaxButton", &TSkinForm::MaxButton, &TSkinForm::SetMaxButton);
  b.prop(L"MinButton", &TSkinForm::MinButton, &TSkinForm::SetMinButton);
  b.prop(L"CustomButton", &TSkinForm::CustomButton, &TSkinForm::SetCustomButton);
  b.prop(L"SysMenuIcon", &TSkinForm::SysMenuIcon, &TSkinForm::SetSysMenuIcon);
  b.prop(L"NCMetrics", &TSkinForm::NCMetrics, &TSkinForm::SetNCMetrics);
  b.prop(L"ExtendFrame", &TSkinForm::ExtendFrame, &TSkinForm::SetExtendFrame);
  b.message(WM_ERASEBKGND, &TSkinForm::WMEraseBkgnd);
  b.message(WM_NCACTIVATE, &TSkinForm::WMNCActivate2);
  b.message(CM_SKINCHANGED, &TSkinForm::CMSkinChanged);
}

void TSkinForm::Init(TComponent* AOwner) {
  // Read before it is overwritten, because the test further down needs the value the caller set.
  bool createNew = rw_forms_detail::CreatingNew;
  // The toolkit's own resource read is replaced by the file-then-resource order below.
  rw_forms_detail::CreatingNew = true;
  inherited::Init(AOwner);
  if (SkinEngine) FListening = SkinEngine->AddSkinListener(Bind(this, &TSkinForm::SkinListener));
  // These two must exist before the form is loaded, since stored properties are assigned to them
  // and ApplySkin and PaintsClientSkin use them without a null check.
  FFormShape = Create<TSkinFormShape>(this);
  FExtendFrame = Create<TExtendFrame>(this);
  FSkinEnabled = true;
  if (createNew || ClassType() == TSkinForm::StaticClass() || ComponentState().Contains(csDesigning)) return;
  FFormState << fsCreating;
  if (!LoadFormFromXmlOrResource(this, TSkinForm::StaticClass(), TForm::StaticClass(), FFormFileName))
    throw EResNotFound(Format(L"Resource %s not found", {UnicodeString(ClassName())}));
}

void TSkinForm::Destroy() {
  // The listener goes first, so that no skin notice reaches a form being torn down. FExtendFrame
  // and FFormShape go last, because methods such as PaintsClientSkin read them unchecked and may
  // still be called during the inherited teardown.
  if (FListening && SkinEngine) SkinEngine->RemoveSkinListener(Bind(this, &TSkinForm::SkinListener));
  FListening = false;
  FBackground.Clear();
  inherited::Destroy();
  FreeAndNil(FExtendFrame);
  FreeAndNil(FFormShape);
}

void TSkinForm::SkinListener(TObject*, int Phase) {
  if (Phase == 1) TQzSkinEngine::BroadcastSkinChanged(this);
}

void TSkinForm::SetName(const UnicodeString& Value) {
  inherited::SetName(Value);
  // A form brings its own skin file (named after it) before its item is bound.
  if (ComponentState().Contains(csLoading) && !Value.empty() && SkinEngine && !SkinFileLoaded(Value))
    SkinEngine->LoadSkinFile(Value);
}

// Binds the form to a skin item and returns whether a skin is now active. With OnlyIfFound, an
// unknown name returns false and leaves the bound item and FSkinName as they were; without it the
// form ends up with no item.
bool TSkinForm::ApplySkin(const UnicodeString& ItemName, bool OnlyIfFound) {
  FBackground.Clear();
  TSkinItem* item = SkinEngine ? SkinEngine->FindSkinItem(ItemName) : nullptr;
  bool wasActive = FSkinActive;
  if (item) {
    // The base item is merged in before any part is read, so that what it supplies counts in the
    // steps below.
    if (!item->BaseItemName.empty() && SkinEngine) item->InheritFrom(SkinEngine->FindSkinItem(item->BaseItemName));
    FSkinName = ItemName;
  } else if (OnlyIfFound) {
    return false;
  }
  FSkinItem = item;
  if (TSkinItemPart* p0 = TSkinItem::GetPart(item, 0)) {
    if (p0->TransparentMode == 0) p0->IgnoreTransparency = true;
    if (p0->KeepingSize != kstUndefine) FKeepingSize = p0->KeepingSize;
    if (p0->Shape) FFormShape->Assign(p0->Shape.get());
    if (p0->Padding && !p0->Padding->IsEmpty()) FExtendFrame->Assign(p0->Padding.get());
    if (p0->Margins) {
      FNCMetrics->BeginUpdate();
      FNCMetrics->SetLeft(p0->Margins->Left);
      // Top must be set before the caption height, which is what remains of the skin's top margin.
      // With a system top of 8, a margin of 30 gives 22 and a margin of 5 gives 0.
      FNCMetrics->SetTop(FFrameMetrics->Top());
      FNCMetrics->SetRight(p0->Margins->Right);
      // A skin whose top margin is thinner than the system's top border has no caption row.
      FNCMetrics->SetCaptionHeight(std::max(0, p0->Margins->Top - FNCMetrics->Top()));
      FNCMetrics->SetBottom(p0->Margins->Bottom);
      FNCMetrics->EndUpdate();
    }
    TSkinItemPart::ApplyToControl(p0, this);
  } else if (!item && FSkinActive) {
    // The skin that was active has gone, so the margins and metrics it set are undone.
    FExtendFrame->Reset();
    FNCMetrics->Reset();
  }
  FSysMenuIcon->BindPart(item, 2);
  FRestoreButton->BindPart(item, 3);
  FMinButton->BindPart(item, 4);
  FMaxButton->BindPart(item, 5);
  FCloseButton->BindPart(item, 6);
  UpdateCaptionButtons();
  LayoutCaptionButtons();
  if (item) {
    for (auto& part : item->Parts) {
      // Parts from 7 up with a name but no states carry settings for the control of that name on
      // the form. Names that match no control are passed over.
      if (part->Id < 7 || part->Name.empty() || !part->States.empty()) continue;
      if (auto* c = dynamic_cast<TControl*>(FindComponent(part->Name))) TSkinItemPart::ApplyToControl(part.get(), c);
    }
  }
  SetSkinActive(item && TSkinItem::HasStates(item));
  // Skipped when the active state has just flipped. When one skin replaces another the new metrics
  // still need a new frame, so the size is stored before the frame changes and KeepSize runs after
  // it.
  if (wasActive == FSkinActive) {
    StoreSize();
    FrameChanged();
    // Runs whatever messages are waiting, so other handlers can be entered before ApplySkin
    // returns.
    if (HandleAllocated() && Application) Application->ProcessMessages();
    KeepSize(1);
  }
  return FSkinActive;
}

void TSkinForm::RefreshSkin() {
  // An item named after the form wins over the one in FSkinName. If the first call finds nothing
  // it must leave FSkinName alone, because the second call needs it. With equal names one call is
  // enough, and a missing item then unbinds the skin.
  bool differs = Name() != FSkinName;
  bool ok = ApplySkin(Name(), differs);
  if (differs && !ok) ApplySkin(FSkinName, false);
  if (OnLoadSkin) OnLoadSkin(this);
  inherited::RefreshSkin();
}

void TSkinForm::SetSkinName(const UnicodeString& Value) {
  if (FSkinName == Value) return;
  FSkinName = Value;
  if (ComponentState().Contains(csLoading)) return;
  ApplySkin(FSkinName, false);
  if (!FSkinActive) SetColor(clBtnFace);
  if (HandleAllocated()) {
    RefreshFrame(true);
    RedrawClient();
  }
}

void TSkinForm::SetFullSkin(bool Value) {
  if (FFullSkin == Value) return;
  FFullSkin = Value;
  RedrawClient();
}

bool TSkinForm::PaintsClientSkin() { return FFullSkin || FBorderStyle == bsNone || !FExtendFrame->IsEmpty(); }

// Gives the part of the client area that the skin leaves to the form itself; empty means none. A
// client area of 400 by 300 with margins left 10, top 30, right 10 and bottom 10 gives (10, 30) to
// (390, 290).
TRect TSkinForm::ClientDrawRect(bool InWindow) {
  TRect empty{0, 0, 0, 0};
  if (FullSkin()) return empty;
  TRect r = InWindow ? ClientRectInWindow() : ClientRect();
  r.left += FExtendFrame->Left();
  r.top += FExtendFrame->Top();
  r.right -= FExtendFrame->Right();
  r.bottom -= FExtendFrame->Bottom();
  if (r.right <= r.left || r.bottom <= r.top) return empty;
  return r;
}

// ---- region ----------------------------------------------------------------------------
HRGN TSkinForm::CreateWindowRegion() {
  if (!HandleAllocated() || IsIconic(FHandle) || !FSkinEnabled || !FSkinActive) return nullptr;
  TSkinItemState* s = TSkinItem::SelectState(FSkinItem, 0, true, FNCActive, false);
  int w = Width(), h = Height();
  switch (FFormShape->ShapeType()) {
    case fstNormal: return nullptr;
    case fstRect: return CreateRectRgn(0, 0, w + 1, h + 1);
    // Value1 and Value2 serve as the width and height of the corner ellipse. GDI leaves out the
    // right and bottom edges, so one pixel is added to keep the last column and row.
    case fstRoundRect: return CreateRoundRectRgn(0, 0, w + 1, h + 1, FFormShape->Value1(), FFormShape->Value2());
    case fstEllipse: return CreateEllipticRgn(0, 0, w + 1, h + 1);
    case fstAuto: return s ? CreateStateRegion(s, w, h) : nullptr;
  }
  return nullptr;
}

void TSkinForm::SkinEnabledChanged(bool Repaint) {
  // SetWindowRgn can send window position messages before it returns, and handling them may lead
  // back here; the flag stops that second entry.
  if (FInRegion || !HandleAllocated()) return;
  FInRegion = true;
  auto done = ScopeExit([&] { FInRegion = false; });
  if (!IsIconic(FHandle)) {
    HRGN r = CreateWindowRegion();
    if (r || FHasRegion) {
      // After success the system owns the region and it must not be touched again; only after a
      // failure is it still ours to delete.
      if (!SetWindowRgn(FHandle, r, Repaint)) {
        if (r) DeleteObject(r);
      } else {
        FHasRegion = r != nullptr;
      }
      if (Repaint && PaintsClientSkin()) Invalidate();
    } else {
      Invalidate();
    }
  } else if (FHasRegion) {
    // A region made for the full size does not suit a minimised window, so it is taken off until
    // this runs again with the window restored.
    SetWindowRgn(FHandle, nullptr, Repaint);
    FHasRegion = false;
    if (Repaint) Invalidate();
  }
}

// ---- painting --------------------------------------------------------------------------
void TSkinForm::ClipClientArea(HDC DC, bool ExcludeClient) {
  if (!ExcludeClient) return;
  TRect r = ClientRectInWindow();
  ExcludeClipRect(DC, r.left, r.top, r.right, r.bottom);
}

void TSkinForm::DrawBackground() {
  TSkinItemState* s = TSkinItem::SelectState(FSkinItem, 0, true, FNCActive, false);
  const TRect r{0, 0, Width(), Height()};
  // The whole window's picture is kept for the client's paints. The frame alone is drawn
  // directly, clipped to its strips: a new size or activation state would otherwise draw
  // the whole picture again for a few rows of it.
  if (!s) return;
  // When Draw returns false the state is drawn directly, so the picture does not depend on the
  // kept copy.
  if (FFrameOnly || !FBackground.Draw(s, FCanvas->Handle(), r, FIntoNewBitmap)) DrawSkinState(s, FCanvas, r);
}

int TSkinForm::CaptionButtonsWidth() {
  return (FBorderStyle == bsSingle || FBorderStyle == bsSizeable) &&
                 (FBorderIcons.Contains(biMinimize) || FBorderIcons.Contains(biMaximize))
             ? 50
             : 25;
}

void TSkinForm::DrawNonClient() {
  DrawBackground();
  if (FBorderStyle != bsNone && FSkinItem) {
    TSkinItemPart* p1 = TSkinItem::GetPart(FSkinItem, 1);
    TSkinItemState* s = SelectPartStateNoFocus(p1, true, FNCActive, false);
    if (s && p1->Visible && p1->Position) {
      TRect r = p1->Position->CalcRect(TRect{0, 0, Width(), Height()});
      // The caption text stops short of the caption buttons.
      int right = r.right - CaptionButtonsWidth();
      // Each visible button that shares rows with the text and starts inside it pulls the right
      // edge back to 4 pixels before itself. With r.right 400 and 50 reserved the edge is 350; a
      // button at 320 makes it 316.
      for (TCaptionButton* b : {FMinButton, FMaxButton, FRestoreButton, FCloseButton, FCustomButton})
        if (b->Visible() && b->BoundsRect.right > b->BoundsRect.left && b->BoundsRect.top < r.bottom &&
            b->BoundsRect.bottom > r.top && b->BoundsRect.left < right && b->BoundsRect.left > r.left)
          right = b->BoundsRect.left - 4;
      r.right = right;
      TRect& sb = FSysMenuIcon->BoundsRect;
      // When the system icon is not shown but its slot lies before the text, the text starts at
      // the middle of the slot: a slot from 8 to 24 moves it to 16.
      if (((!FSysMenuIcon->Visible() && sb.right > sb.left) || !(FBorderStyle == bsSingle || FBorderStyle == bsSizeable)) &&
          sb.top == r.top && sb.right <= r.left)
        r.left = sb.left + (sb.right - sb.left) / 2;
      // The form's font is the base and the skin's font is laid over it, the state's if it has
      // one, else the part's. The form's font is put back after the text, so the buttons do not
      // start from the caption font.
      FCanvas->SetFont(Font());
      if (s->Font) ApplySkinFont(s->Font.get(), FCanvas->Font());
      else if (p1->Font) ApplySkinFont(p1->Font.get(), FCanvas->Font());
      HDC dc = FCanvas->Handle();
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, ColorToRGB(FCanvas->Font()->Color()));
      UINT align = s->Alignment == 1 ? DT_RIGHT : s->Alignment == 2 ? DT_CENTER : DT_LEFT;
      UnicodeString text = Caption();
      RECT tr = r;
      DrawTextW(dc, text.c_str(), int(text.size()), &tr, align | 0x8824);
      FCanvas->SetFont(Font());
    }
  }
  if (FBorderIcons.Contains(biSystemMenu)) {
    if (FBorderStyle == bsSingle || FBorderStyle == bsSizeable) FSysMenuIcon->Paint(FCanvas);
    FMaxButton->Paint(FCanvas);
    FRestoreButton->Paint(FCanvas);
    FMinButton->Paint(FCanvas);
    FCloseButton->Paint(FCanvas);
    FCustomButton->Paint(FCanvas);
  }
}

void TSkinForm::Paint() {
  if (HandleAllocated() && !IsIconic(FHandle) && FSkinEnabled && FSkinActive && PaintsClientSkin()) {
    HDC d = FCanvas->Handle();
    // Saved because the clip set below shuts out the form's own area, which the inherited Paint
    // still has to draw.
    int saved = SaveDC(d);
    TRect own = ClientDrawRect(false);
    if (own.right > own.left) ExcludeClipRect(d, own.left, own.top, own.right, own.bottom);
    // One picture for frame and client: the window's picture is drawn whole and its client
    // part copied, so the two join without seams (and without relying on DC origins, which
    // not every drawing path honours).
    TRect r = ClientRectInWindow();
    const RECT client{0, 0, r.right - r.left, r.bottom - r.top};
    RECT box;
    if (GetClipBox(d, &box) != NULLREGION && IntersectRect(&box, &box, &client)) {
      int w = std::max(1, Width()), h = std::max(1, Height());
      TMemoryDC buffer(d, CreateCompatibleBitmap(d, w, h), boOwned);
      HDC mem = buffer.DC();
      // Only what the target shows is drawn (a child showing the form through asks for its
      // own rectangle).
      IntersectClipRect(mem, r.left + box.left, r.top + box.top, r.left + box.right, r.top + box.bottom);
      // Tells DrawBackground, reached through PaintNonClient, that the target is a new bitmap. It
      // is cleared right after, so that other paints are not taken for this one.
      FIntoNewBitmap = true;
      PaintNonClient(mem, TRect{0, 0, w, h}, false, false);
      FIntoNewBitmap = false;
      // The buffer counts from the window's corner and the target from the client's, so the source
      // is shifted. With the client area at (8, 30), target (0, 0) is read from (8, 30).
      BitBlt(d, box.left, box.top, box.right - box.left, box.bottom - box.top, mem, r.left + box.left,
             r.top + box.top, SRCCOPY);
    }
    RestoreDC(d, saved);
  }
  inherited::Paint();
}

void TSkinForm::WMEraseBkgnd(TMessage& Message) {
  if (!HandleAllocated() || IsIconic(FHandle) || !FSkinEnabled || !FSkinActive || !PaintsClientSkin()) {
    RW_INHERITED(Message);
    return;
  }
  // With double buffering the erase is done only when both parameters carry the same DC, the
  // toolkit's sign for painting into its buffer. It is clipped to the form's own area, since the
  // skin covers the rest.
  if (!DoubleBuffered() || Message.WParam == WPARAM(Message.LParam)) {
    TRect r = ClientDrawRect(false);
    if (!FullSkin() && r.right > r.left) {
      HDC dc = reinterpret_cast<HDC>(Message.WParam);
      int saved = SaveDC(dc);
      IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
      RW_INHERITED(Message);
      RestoreDC(dc, saved);
    }
  }
  // Reported as erased, so Windows does not fill the skinned area before Paint covers it, which
  // would flicker.
  Message.Result = 1;
}

void TSkinForm::WMNCActivate2(TMessage& Message) {
  RW_INHERITED(Message);  // the base form's frame repaint
  if (!IsSkinned()) return;
  bool redrawn = false;
  // Only a part with more than one state can look different when activation changes. The region is
  // the client area less the form's own rectangle, the ring where the skin shows. Children are
  // included, as they may show the form through; the frame is not, as the inherited handler has
  // dealt with it.
  if (PaintsClientSkin() && TSkinItemPart::GetStateCount(TSkinItem::GetPart(FSkinItem, 0)) > 1) {
    HRGN all = CreateRectRgn(0, 0, ClientWidth(), ClientHeight());
    TRect own = ClientDrawRect(false);
    HRGN inner = CreateRectRgn(own.left, own.top, own.right, own.bottom);
    CombineRgn(all, all, inner, RGN_DIFF);
    RedrawWindow(FHandle, nullptr, all, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_NOFRAME);
    DeleteObject(inner);
    DeleteObject(all);
    redrawn = true;
  } else if (NCSmallerThanFrame()) {
    TRect cw = ClientRectInWindow();
    TRect fc = FrameClientRect();
    HRGN all = CreateRectRgn(0, 0, ClientWidth(), ClientHeight());
    // Both rectangles are in window coordinates, so taking off the client corner turns them into
    // the client coordinates RedrawWindow expects.
    HRGN inner = CreateRectRgn(fc.left - cw.left, fc.top - cw.top, fc.right - cw.left, fc.bottom - cw.top);
    CombineRgn(all, all, inner, RGN_DIFF);
    RedrawWindow(FHandle, nullptr, all, RDW_INVALIDATE | RDW_ERASE);
    DeleteObject(inner);
    DeleteObject(all);
    redrawn = true;
  }
  // Paints at once, so that the client area does not lag behind the frame.
  if (redrawn) Update();
}

void TSkinForm::CMSkinChanged(TMessage& Message) {
  RW_INHERITED(Message);
  // The skin is bound again before anything is redrawn, because the frame and client paints read
  // the state it sets.
  RefreshSkin();
  if (ComponentState().Contains(csDesigning)) {
    LayoutCaptionButtons();
    SkinEnabledChanged(true);
  }
  RefreshFrame(true);
  RedrawClient();
}
