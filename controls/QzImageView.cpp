/*
 * Shows pictures as a vertically scrolling grid of captioned cells that can be selected, dragged
 * and renamed in place. The view keeps its cells in FItems in row-major order, and each cell
 * caches its position there in FIndex; painting, hit-testing and band selection use that order for
 * binary searches. Cells report changes of their selected, hot, clicked and editing state to the
 * view, which keeps small collections of the cells concerned instead of walking the whole list.
 * WMPaint fills the background, then draws the cells in the clip area and the rubber band. Event
 * handlers may free a cell or the view, which is why many methods ask a TControlWatch before they
 * touch members again.
 */
#include "QzImageView.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "GDIPOBJ.h"
#include "QzSkinEngine.h"
#include "SkinDraw.h"
#include "WideFileUtils.h"
#include "dcscope.h"
#include "sysutils.h"

namespace {

// Scroll distance for one wheel message, whatever the size of its delta.
constexpr UINT kWheelStep = 50;
constexpr int kDragSlop = 5;  // pixels the press point may move before a drag starts

// Shifts later drawing by (DX, DY). GDI subtracts the window origin, so it has to go down: from
// (0, 0), an offset of (10, 20) sets it to (-10, -20), and a point drawn at (0, 0) lands on (10,
// 20). The shift starts from the current origin, so nested offsets add up.
void OffsetOrigin(HDC DC, int DX, int DY) {
  POINT p;
  GetWindowOrgEx(DC, &p);
  SetWindowOrgEx(DC, p.x - DX, p.y - DY, nullptr);
}

int RoundHalfEven(long double V) { return int(Round(V)); }

// The casts to short keep the sign. With the mouse captured, a point left of or above the client
// area is negative: 0xFFFB must become -5, not 65531.
TPoint PointOf(LPARAM L) { return TPoint{short(LOWORD(L)), short(HIWORD(L))}; }

// The rename editor: a centred single-line edit that keeps Enter and Escape for itself, so
// the form's default and cancel buttons do not take them.
class TImageItemEdit : public TCustomEdit {
  RW_CLASS(TImageItemEdit, TCustomEdit)
public:
  void WMGetDlgCode(TWMGetDlgCode& Message) {
    RW_INHERITED(Message);
    // Added to the inherited flags, so what the edit already asks for stays in force.
    Message.Result |= DLGC_WANTALLKEYS;
  }

protected:
  void CreateParams(TCreateParams& Params) override {
    inherited::CreateParams(Params);
    Params.Style |= ES_CENTER;
  }
};

}  // namespace

RW_REGISTER(TImageItemEdit) { b.message(WM_GETDLGCODE, &TImageItemEdit::WMGetDlgCode); }

// The nine characters Windows does not accept in a file name. Control characters pass;
// EditorKeyPress deals with Enter and Escape itself.
bool IsBlockedChar(wchar_t C) {
  switch (C) {
    case L'\\': case L'/': case L':': case L'*': case L'?': case L'"': case L'<': case L'>': case L'|':
      return true;
    default:
      return false;
  }
}

// Drops the blocked characters and keeps the rest in order, so "a:b?c" gives "abc". The result is
// never longer than the input, and EditorChange uses the difference in length to correct the
// caret.
UnicodeString SanitizeFileName(const UnicodeString& Text) {
  UnicodeString r;
  r.reserve(Text.size());
  for (wchar_t c : Text)
    if (!IsBlockedChar(c)) r += c;
  return r;
}

// =======================================================================================
// TImageItem

DWORD (*TImageItem::TickSource)() = nullptr;

namespace {
DWORD Ticks() {
  DWORD t = TImageItem::TickSource ? TImageItem::TickSource() : GetTickCount();
  return t ? t : 1;  // 0 means "no click yet"
}
}  // namespace

// Makes the cell a child of the view, but not yet a member of its list: it gets an index only
// through AddItem or InsertItem. Until then the view does not record its selected, hot or clicked
// state. With an owner of another kind FView stays null, so the other methods test it.
void TImageItem::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  FView = dynamic_cast<TQzCustomImageView*>(AOwner);
  if (FView) {
    // Joining a grid of thousands must not realign it twice: AddItem lays the cell out.
    FView->DisableAlign();
    SetParent(FView);
    // Lowers the level directly, because EnableAlign could run the realign that is to be avoided
    // here.
    --FView->FAlignLevel;
  }
}

// Makes the editor and its measuring label together, since FitEditorWidth needs both. Later calls
// return the same editor.
TCustomEdit* TImageItem::Editor() {
  if (FEditor) return FEditor;
  // Made on first use: a library of thousands of cells pays for one editor per rename,
  // not one per cell.
  FEditor = Create<TImageItemEdit>(this);
  FEditor->SetVisible(false);
  FEditor->SetDoubleBuffered(true);
  FEditor->SetMaxLength(200);
  FEditor->SetFont(Font());
  if (!FEditorName.empty()) FEditor->SetName(FEditorName);
  FEditor->OnChange = Bind(this, &TImageItem::EditorChange);
  FEditor->OnKeyDown = Bind(this, &TImageItem::EditorKeyDown);
  FEditor->OnKeyPress = Bind(this, &TImageItem::EditorKeyPress);
  // This label gets no parent here and serves as a ruler: with AutoSize its width follows its
  // caption, and FitEditorWidth reads that width. Accelerators are off so that "&" is measured as
  // an ordinary character.
  FMeasureLabel = Create<TCustomLabel>(this);
  FMeasureLabel->SetAutoSize(true);
  FMeasureLabel->SetAlignment(taCenter);
  FMeasureLabel->SetShowAccelChar(false);
  FMeasureLabel->SetFont(Font());
  // Inside a view the editor is a child of the view, not of the cell, so its bounds are in the
  // view's client coordinates.
  if (TWinControl* host = FView ? FView : Parent()) FEditor->SetParent(host);
  return FEditor;
}

void TImageItem::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  // The grid may free the editor as its child before this item goes.
  if (Operation == opRemove && AComponent == FEditor) FEditor = nullptr;
  // With the pointer cleared, Destroy has nothing left to free and FitEditorWidth returns early.
  if (Operation == opRemove && AComponent == FMeasureLabel) FMeasureLabel = nullptr;
}

void TImageItem::Destroy() {
  // Comes first, while FIndex is still valid, because the view finds the cell in its ordered sets
  // by index. FView is null when the view itself is freeing the cell; the lists have been dealt
  // with by then.
  if (FView) FView->ForgetItem(this);
  FreeAndNil(FThumbnail);
  FreeAndNil(FEditor);
  FreeAndNil(FMeasureLabel);
  inherited::Destroy();
}

void TImageItem::SetCaption(const UnicodeString& Value) {
  if (AnsiSameText(Value, FCaption)) return;
  FCaption = Value;
  // Works from FCaption, so the new text must be stored before this call.
  PlaceEditor();
  Invalidate();
  DoCaptionChanged();
}

void TImageItem::SetFilePath(const UnicodeString& Value) {
  if (!AnsiSameText(Value, FFilePath)) FFilePath = Value;
}

void TImageItem::SetThumbnail(TBitmap* Value) {
  FreeAndNil(FThumbnail);
  if (!Value || Value->Empty()) return;
  // A copy of the caller's class; the caller keeps its own bitmap.
  TObject* made = Value->ClassType()->CreateInstance();
  FThumbnail = dynamic_cast<TBitmap*>(made);
  // If the caller's class does not yield a TBitmap, whatever was made is freed and a plain TBitmap
  // takes the copy.
  if (!FThumbnail) {
    Free(made);
    FThumbnail = Create<TBitmap>();
  }
  FThumbnail->Assign(Value);
  Invalidate();
}

// Takes ownership of Value without copying its pixels, so the caller must not free it afterwards.
// An empty bitmap is freed at once and leaves the cell without a thumbnail.
void TImageItem::AdoptThumbnail(TBitmap* Value) {
  FreeAndNil(FThumbnail);
  if (!Value || Value->Empty()) {
    Free(Value);
    return;
  }
  FThumbnail = Value;
  Invalidate();
}

void TImageItem::SetMediaKind(uint8_t Value) {
  if (Value == FMediaKind) return;
  FMediaKind = Value;
  Invalidate();
}

void TImageItem::SetSkinName(const UnicodeString& Value) {
  if (Value == FSkinName) return;
  FSkinName = Value;
  ResolveSkin();
}

void TImageItem::SetDrawOffset(int Value) {
  if (Value == FDrawOffset) return;
  FDrawOffset = Value;
  Invalidate();
}

void TImageItem::SetTextOffset(int Value) {
  if (Value == FTextOffset) return;
  FTextOffset = Value;
  Invalidate();
}

// Only a real change reaches the view, which then adds the cell to its selection or removes it.
// There is no repaint here: callers such as SelectRange change many cells and invalidate the view
// once.
void TImageItem::SetSelected(bool Value) {
  if (Value == FSelected) return;
  FSelected = Value;
  if (FView) FView->ItemSelectionChanged(this);
}

// The flag is cleared before the view is told, because ItemHotChanged reads it to decide whether
// the cell stays listed.
void TImageItem::ClearHot() {
  if (!FHot) return;
  FHot = false;
  if (FView) FView->ItemHotChanged(this);
}

// The name is remembered as well as applied, since the editor may not exist yet; Editor() sets it
// when it makes one.
void TImageItem::SetEditorName(const UnicodeString& Name) {
  FEditorName = Name;
  if (FEditor) FEditor->SetName(Name);
}

int TImageItem::GetIndex() { return FView ? FView->IndexOfItem(this) : -1; }

bool TImageItem::IsEditing() { return FEditor && FEditor->Visible(); }

// Part 0 holds the cell's background, part 2 the icons for the media kinds. Both pointers are null
// without a skin engine, and Paint then draws no background. The cell does not own the parts.
void TImageItem::ResolveSkin() {
  FBackgroundPart = SkinEngine ? SkinEngine->FindSkinPart(FSkinName, 0) : nullptr;
  FKindPart = SkinEngine ? SkinEngine->FindSkinPart(FSkinName, 2) : nullptr;
  Invalidate();
}

// Looks at the disk on each call when CheckFileExists is set, and otherwise not at all. Nothing is
// cached, so a file that vanishes or comes back shows at the next paint.
bool TImageItem::FileMissing() { return CheckFileExists && !WideFileExists(FFilePath); }

SIZE TImageItem::MeasureCaption(const UnicodeString& Text) {
  // While painting the canvas holds the paint DC; otherwise a screen DC with the same font
  // answers, so measuring never needs the grid's window.
  if (Canvas()->HandleAllocated()) return Canvas()->TextExtent(Text);
  return ScreenTextExtent(Font()->Handle(), Text.c_str(), int(Text.size()));
}

// Centres the caption near the bottom edge, in cell coordinates. In a cell of 100 x 120 with text
// of 40 x 13 and no text offset, left is 30, right 70, top 120 - 13 - 0 - 5 = 102 and bottom 115.
// Text wider than the cell gives a negative left, such as -10 for 120 pixels; Paint shortens the
// caption when left is below 3.
TRect TImageItem::CaptionRect() {
  SIZE s = MeasureCaption(FCaption);
  TRect r;
  r.left = (Width() - s.cx) / 2;
  r.right = r.left + s.cx;
  r.top = Height() - s.cy - FTextOffset - 5;
  r.bottom = r.top + s.cy;
  return r;
}

UnicodeString TImageItem::EllipsizeCaption() {
  const UnicodeString dots = L"...";
  UnicodeString result = dots;
  int w = Width();
  // Without any width there is nothing to measure against, so the dots alone come back.
  if (w <= 0) return result;
  // i is the shortest prefix length whose text with the dots reaches W - 4 (caption
  // length + 1 when even the whole caption stays narrower). Prefix widths only grow, so a
  // binary search finds the same i as trying one length after the other, with a few
  // measurements instead of one per character.
  auto reaches = [&](size_t n) { return MeasureCaption(FCaption.substr(0, n) + dots).cx >= w - 4; };
  size_t i = 0;
  if (!reaches(0)) {
    // Example: width 60 (limit 56), 20 characters of 6 pixels, dots of 9. The search tries 11, 6,
    // 9, 8 and 7 characters and ends with i = 8, the first to reach the limit (48 + 9 = 57). One
    // step back leaves 7 characters and the dots, 51 pixels wide.
    size_t lo = 1, hi = FCaption.size() + 1;  // answer in [lo, hi]
    while (lo < hi) {
      size_t mid = lo + (hi - lo) / 2;
      if (reaches(mid)) hi = mid;
      else lo = mid + 1;
    }
    i = lo;
  }
  if (i > FCaption.size()) return FCaption + dots;
  // The prefix at i no longer fits: step back one character, never below none.
  return FCaption.substr(0, i > 0 ? i - 1 : 0) + dots;
}

// Puts the editor around the caption with a margin of 3 pixels at the sides and 2 above and below,
// but not wider than the cell. For a cell of width 100 at (200, 100) with its caption at 30..70 by
// 102..115, the editor goes to left 227, top 200, width 46, height 17.
void TImageItem::PlaceEditor() {
  if (!FEditor) return;
  TRect r = CaptionRect();
  int left = std::max(int(r.left) + Left() - 3, Left());
  int top = int(r.top) + Top() - 2;
  int width = std::min(int(r.right - r.left) + 6, Width());
  int height = r.bottom - r.top + 4;
  FEditor->SetBounds(left, top, width, height);
}

// Lets the editor grow and shrink with its text, centred in the cell, while its top and height
// stay as PlaceEditor set them. In a cell of width 100, text of 30 pixels gives a width of 50;
// empty text counts as 10 and gives 30; long text is held at 80 and gives 100, the full cell.
void TImageItem::FitEditorWidth() {
  if (!FEditor || !FMeasureLabel) return;
  FMeasureLabel->SetCaption(FEditor->Text());
  int w = std::max(FMeasureLabel->Width(), 10);
  w = std::min(w, Width() - 20);
  int ew = w + 20;
  FEditor->SetBounds(Left() + (Width() - ew) / 2, FEditor->Top(), ew, FEditor->Height());
}

// Tests where the cursor is now, not the coordinates of a message, so it needs no argument and can
// be called by the cell and by the view.
void TImageItem::CheckCaptionClick() {
  POINT p;
  if (!GetCursorPos(&p)) return;
  TPoint local = ScreenToClient(TPoint{p.x, p.y});
  TRect r = CaptionRect();
  if (PtInRect(&r, local)) CaptionClicked();
}

// Two slow clicks on the caption start a rename. With a double-click time of 500 ms and a first
// click at 1000, a click at 1300 does nothing and one at 1700 starts the rename, because the first
// tick is kept until EndRename clears it. The unsigned subtraction stays right when the tick count
// wraps round.
void TImageItem::CaptionClicked() {
  DWORD now = Ticks();
  if (FClickTick == 0) {
    FClickTick = now;
    if (FView) FView->ItemClickTickChanged(this);
  } else if (now - FClickTick > GetDoubleClickTime()) {
    BeginRename();
  }
}

void TImageItem::BeginRename() {
  // Editor() creates the editor if need be and so comes last: a rename refused for the first two
  // reasons makes none.
  if (ReadOnly || FileMissing() || !Editor()) return;
  // The editor is placed now: scrolling moves only the open editor.
  PlaceEditor();
  FEditor->SetText(FCaption);
  if (FEditor->Font()->Color() == TColor(0xFFFFFF)) FEditor->Font()->SetColor(TColor(0));
  FEditor->SetVisible(true);
  FEditor->SelectAll();
  FEditor->SetSelStart(0);
  // Reported before the focus moves, so that the view already knows the open editor if taking the
  // focus sets off a scroll or a call that ends renames.
  if (FView) FView->ItemEditingChanged(this, true);
  if (FEditor->CanFocus()) FEditor->SetFocus();
  // Taking the focus selects an edit's whole text: the caret goes back to the start.
  FEditor->SetSelStart(0);
  Invalidate();
  // Update paints at once: Paint leaves the caption out while the editor is visible, so the text
  // does not show twice.
  if (FView) {
    FView->Invalidate();
    FView->Update();
  }
}

// Ends a pending first click as well as an open rename. It is also called on resizing, on focus
// changes and from EndAllRenames, often with no editor open; then only the click tick is cleared.
void TImageItem::EndRename() {
  if (ReadOnly) return;
  if (FClickTick) {
    FClickTick = 0;
    if (FView) FView->ItemClickTickChanged(this);
  }
  if (!FEditor || !FEditor->Visible()) return;
  // The handlers called below may free this cell, so each later step asks the watch first.
  TControlWatch watch(this);
  // The grid takes the focus back from its editor, but not from a control the user moved
  // the focus to (that move is what ended the rename).
  bool hadFocus = FEditor->Focused();
  // Hidden before anything else: should hiding move the focus, CMFocusChanged calls EndRename
  // again, and that call finds the editor no longer visible and returns.
  FEditor->SetVisible(false);
  if (FView) FView->ItemEditingChanged(this, false);
  UnicodeString text = FEditor->Text();
  // Blank or unchanged text leaves the caption alone and raises no event. Otherwise
  // OnModifyCaption can refuse the new text by setting its last argument to false.
  if (!Trim(text).empty() && text != FCaption) {
    bool allowe = true;
    if (OnModifyCaption) OnModifyCaption(FView, this, FCaption, text, allowe);
    if (!watch.Alive()) return;
    if (allowe) SetCaption(text);
    if (!watch.Alive()) return;
  }
  if (FView && (hadFocus || !FocusedControl()) && FView->CanFocus()) FView->SetFocus();
  if (watch.Alive()) Invalidate();
}

// Closes the editor without reading its text, so the caption stays and no caption event is raised.
void TImageItem::CancelRename() {
  if (!FEditor || !FEditor->Visible()) return;
  FEditor->SetVisible(false);
  if (FView) FView->ItemEditingChanged(this, false);
  Invalidate();
  if (FView && FView->CanFocus()) FView->SetFocus();
}

void TImageItem::EditorKeyDown(TObject*, WORD& Key, TShiftState) {
  if (Key == VK_RETURN) {
    // A zeroed key counts as handled and goes no further.
    Key = 0;
    TControlWatch watch(this);
    EndRename();
    // Enter raises OnCaptionChanged even if the caption stayed as it was; a new caption has
    // already been reported once by SetCaption.
    if (watch.Alive()) DoCaptionChanged();
  } else if (Key == VK_ESCAPE) {
    Key = 0;
    CancelRename();
  }
}

void TImageItem::EditorKeyPress(TObject*, wchar_t& Key) {
  // Enter and Escape end the rename in the key-down handler; the edit would beep on them.
  if (IsBlockedChar(Key) || Key == L'\r' || Key == 27) Key = 0;
}

// Cleans text that did not come in key by key, such as pasted text, which EditorKeyPress cannot
// filter.
void TImageItem::EditorChange(TObject*) {
  UnicodeString text = FEditor->Text();
  UnicodeString clean = SanitizeFileName(text);
  if (clean != text) {
    // Moves the caret back by the number of characters dropped. Pasting "a:b" into an empty editor
    // leaves the caret at 3; the clean text "ab" is one shorter, so it goes to 2. SetText would
    // otherwise lose the position, so it is read beforehand.
    int caret = std::max(0, FEditor->SelStart() - int(text.size() - clean.size()));
    FEditor->SetText(clean);  // comes back here once with the clean text
    FEditor->SetSelStart(std::min(caret, int(clean.size())));
    return;
  }
  FitEditorWidth();
}

void TImageItem::DoCaptionChanged() {
  if (OnCaptionChanged) OnCaptionChanged(this);
}
void TImageItem::DoNeedShowHint() {
  if (OnNeedShowHint) OnNeedShowHint(this);
}
void TImageItem::DoNotNeedShowHint() {
  if (OnNotNeedShowHint) OnNotNeedShowHint(this);
}

// The editor's place was worked out for the old size, so an open rename is ended first and the
// editor is then placed anew for the next one.
void TImageItem::Resize() {
  inherited::Resize();
  TControlWatch watch(this);
  EndRename();
  if (watch.Alive()) PlaceEditor();
}

void TImageItem::WndProc(TMessage& Message) {
  TControlWatch watch(this);
  inherited::WndProc(Message);
  if (!watch.Alive()) return;
  switch (Message.Msg) {
    case CM_MOUSEENTER:
      if (Message.LParam) break;  // a child's enter passed up
      // Clears the other cells first, so that one whose leave message did not arrive does not stay
      // hot beside this one.
      if (FView) FView->ClearHotItems();
      FHot = true;
      if (FView) FView->ItemHotChanged(this);
      Invalidate();
      break;
    case CM_MOUSELEAVE:
      if (Message.LParam) break;
      if (FHot) {
        FHot = false;
        if (FView) FView->ItemHotChanged(this);
      }
      Invalidate();
      DoNotNeedShowHint();
      break;
    case WM_LBUTTONDOWN:
      CheckCaptionClick();
      if (watch.Alive()) DoNotNeedShowHint();
      break;
    case WM_RBUTTONDOWN:
      DoNotNeedShowHint();
      break;
    case WM_LBUTTONDBLCLK:
      // Posted rather than called, so the view's handler runs after this mouse message is finished
      // and may even free the cell. Both parameters are 0: the message does not say which cell was
      // meant.
      if (FView && FView->HandleAllocated()) PostMessageW(FView->Handle(), WM_IMAGEITEM_DBLCLK, 0, 0);
      break;
    case WM_LBUTTONUP:
      if (FView && FView->HandleAllocated()) PostMessageW(FView->Handle(), WM_IMAGEITEM_CLICK, 0, 0);
      break;
    default:
      break;
  }
}

// Canvas, editor and label all get the new font; otherwise measured widths would no longer match
// the painted or edited text.
void TImageItem::CMFontChanged(TMessage& Message) {
  Canvas()->SetFont(Font());
  if (FEditor) FEditor->SetFont(Font());
  if (FMeasureLabel) FMeasureLabel->SetFont(Font());
  RW_INHERITED(Message);
}

void TImageItem::CMFocusChanged(TCMFocusChanged& Message) {
  RW_INHERITED(Message);
  // Focus going to the cell's own editor is part of starting a rename; a change to another control
  // ends it.
  if (Message.Sender == FEditor) return;
  EndRename();
}

void TImageItem::CMHintShow(TCMHintShow& Message) {
  RW_INHERITED(Message);
  if (!FView || FView->IsRubberBandActive() || !FView->ShowItemHint() || !Message.HintInfo) return;
  // Duration is in milliseconds and is rounded to whole seconds: 3725400 gives 3725, shown as
  // 01:02:05.
  int64_t s = Round((long double)Duration / 1000.0L);
  const UnicodeString sep = L"\n\r";  // LF then CR, as the hint window expects here
  UnicodeString duration = Format(L"%.2u:%.2u:%.2u", {int(s / 3600), int((s % 3600) / 60), int(s % 60)});
  Message.HintInfo->HintStr =
      FFilePath + sep + L"Type: " + MediaType + sep + L"Duration: " + duration;
}

// Draws either Picture or, when that is null, State. Example with W = 100, H = 120 and an offset
// of 5: the room is 100 - 10 - 2 = 88, so a picture of 176 x 100 is scaled to 88 x 50 at (5, 5),
// while one of 40 x 30 keeps its size at (30, 45).
void TImageItem::DrawFitted(int W, int H, TGraphic* Picture, TSkinItemState* State) {
  // Wider than the room: scaled to it, top-aligned; else its own size, centred.
  int w = Picture ? Picture->Width() : State->GetWidth();
  int h = Picture ? Picture->Height() : State->GetHeight();
  int d = FDrawOffset;
  int q = W - 2 * d - 2;
  RECT r;
  if (w > q && w > 0) {
    r = {d, d, d + q, d + RoundHalfEven((long double)q * h / w)};
  } else {
    int x = (W - w) / 2, y = (H - h) / 2;
    r = {x, y, x + w, y + h};
  }
  if (Picture) Canvas()->StretchDraw(r, Picture);
  else DrawSkinState(State, Canvas(), r);
}

// FMediaKind picks the state within the kind part; without such a state nothing is drawn. Scaled
// fits the icon to the width inside the offsets, enlarging it if need be: with W = 100, H = 120
// and an offset of 10, an icon of 40 x 30 becomes 80 x 60 with its top at 30.
void TImageItem::DrawKindIcon(bool Scaled) {
  TSkinItemState* state = GetPartState(FKindPart, FMediaKind);
  if (!state) return;
  int W = Width(), H = Height();
  if (!Scaled) {
    DrawFitted(W, H, nullptr, state);
    return;
  }
  int d = FDrawOffset;
  int qw = W - 2 * d;
  int w = state->GetWidth(), h = state->GetHeight();
  // The test for w keeps an icon without width from causing a division by zero.
  int qh = w < 1 ? 0 : RoundHalfEven((long double)qw * h / w);
  int top = (H - qh) / 2;
  RECT r{d, top, d + qw, top + qh};
  DrawSkinState(state, Canvas(), r);
}

void TImageItem::Paint() {
  TCanvas* c = Canvas();
  int W = Width(), H = Height();
  if (FBackgroundPart) {
    // Selected wins over hot, so a selected cell looks the same with the mouse over it.
    int index = FSelected ? 2 : FHot ? 1 : 0;
    if (TSkinItemState* state = GetPartState(FBackgroundPart, index)) DrawSkinState(state, c, RECT{0, 0, W, H});
  }
  // A missing file shows the kind icon even if a thumbnail is loaded. Next comes the thumbnail. A
  // cell without one gets the icon, at its own size where it fits when files are checked, and
  // scaled to the cell otherwise.
  if (FileMissing()) DrawKindIcon(false);
  else if (FThumbnail) DrawFitted(W, H, FThumbnail, nullptr);
  else if (CheckFileExists) DrawKindIcon(false);
  else DrawKindIcon(true);

  if (!FCaption.empty() && !(FEditor && FEditor->Visible())) {
    c->Font()->Assign(Font());
    c->Brush()->SetStyle(bsClear);
    TRect r = CaptionRect();
    // A caption that leaves at least 3 pixels on the left is drawn whole and centred; a longer one
    // starts at 3 and ends in dots.
    if (r.left >= 3) c->TextOut(r.left, r.top, FCaption);
    else c->TextOut(3, r.top, EllipsizeCaption());
  }
}

RW_REGISTER(TImageItem) {
  b.message(CM_SKINCHANGED, &TImageItem::CMSkinChanged);
  b.message(CM_FONTCHANGED, &TImageItem::CMFontChanged);
  b.message(CM_FOCUSCHANGED, &TImageItem::CMFocusChanged);
  b.message(CM_HINTSHOW, &TImageItem::CMHintShow);
}

// =======================================================================================
// TQzCustomImageView

void TQzCustomImageView::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  FScrollBar = Create<TNCScrollBar>(this, nullptr);
  SetDoubleBuffered(true);
  // The view captures the mouse itself.
  FControlStyle >> csCaptureMouse;
  FControlStyle << csDisplayDragImage << csReflector << csPannable;
  SetParentColor(false);
  SetColor(clWindow);
  SetAutoScroll(true);
  HorzScrollBar()->SetVisible(false);
  VertScrollBar()->SetTracking(true);
  SetBounds(Left(), Top(), 300, 300);
}

// Takes the lists apart before freeing any cell. The cells move to a local vector and FItemsAlive
// goes false, so AddItem, InsertItem, ForgetItem and IndexOfItem do nothing while they are freed.
// Each cell's FView is cleared first, so its own Destroy does not call back into the view.
void TQzCustomImageView::Destroy() {
  OnItemFocusChanged = nullptr;
  DisableAlign();
  FFocusedItem = nullptr;
  FEditingItem = nullptr;
  std::vector<TImageItem*> items;
  items.swap(FItems);
  FSelection.clear();
  FHotItems.clear();
  FClickedItems.clear();
  FItemsAlive = false;
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    (*it)->FView = nullptr;
    Free(*it);
  }
  FSelectedList.clear();
  FreeAndNil(FScrollBar);
  --FAlignLevel;
  inherited::Destroy();
}

void TQzCustomImageView::CreateParams(TCreateParams& Params) {
  inherited::CreateParams(Params);
  if (FBorderStyle == bsSingle) Params.Style |= WS_BORDER;
}

void TQzCustomImageView::CreateWnd() {
  FScrollBarsPending = false;  // a new window takes the bars as they are now
  inherited::CreateWnd();
  // Done here so that each newly created window gets the hook.
  if (FScrollBar) FScrollBar->HookControl(this, true);
}

// ---------------------------------------------------------------------------------------
// Cells

TImageItem* TQzCustomImageView::GetItem(int Index) const {
  return Index >= 0 && Index < int(FItems.size()) ? FItems[Index] : nullptr;
}

// Checks the cached FIndex against the list first, which answers the usual case without a search;
// only a stale index costs a linear one. Gives -1 for null, for a cell that is not in the list and
// while the view is being destroyed.
int TQzCustomImageView::IndexOfItem(TImageItem* Item) const {
  if (!Item || !FItemsAlive) return -1;
  int i = Item->FIndex;
  if (i >= 0 && i < int(FItems.size()) && FItems[i] == Item) return i;
  auto it = std::find(FItems.begin(), FItems.end(), Item);
  return it == FItems.end() ? -1 : int(it - FItems.begin());
}

// Must run after each insertion or removal, from the first position that changed, because the
// ordered sets and the arrow keys rely on FIndex.
void TQzCustomImageView::Renumber(int From) {
  for (int i = std::max(0, From); i < int(FItems.size()); ++i) FItems[i]->FIndex = i;
}

// Gives a new cell the view's settings and handlers. The cell must already be in FItems with its
// FIndex set, since the view ignores selection, hot and click reports from cells it does not list.
void TQzCustomImageView::SetupItem(TImageItem* Item, int Index) {
  Item->FView = this;
  if (Item->Parent() != this) Item->SetParent(this);
  if (Item->FEditor && Item->FEditor->Parent() != this) Item->FEditor->SetParent(this);
  Item->SetBounds(Item->Left(), Item->Top(), FImageItemWidth, FImageItemHeight);
  Item->Font()->Assign(Font());
  Item->SetSkinName(FSkinName);
  Item->ReadOnly = FReadOnly;
  Item->SetDrawOffset(FDrawOffset);
  Item->SetTextOffset(FTextOffset);
  Item->OnModifyCaption = Bind(this, &TQzCustomImageView::DoModifyCaption);
  Item->OnCaptionChanged = Bind(this, &TQzCustomImageView::DoCaptionChanged);
  Item->OnNeedShowHint = Bind(this, &TQzCustomImageView::DoNeedShowHint);
  Item->OnNotNeedShowHint = Bind(this, &TQzCustomImageView::DoNotNeedShowHint);
  // A flag set before the item joined counts now that it has an index.
  Item->FSelected = false;
  Item->SetSelected(true);
  if (Item->FHot) ItemHotChanged(Item);
  if (Item->FClickTick) ItemClickTickChanged(Item);
  if (Item->IsEditing()) ItemEditingChanged(Item, true);
  Item->SetEditorName(L"ImageItemEdit" + IntToStr(Index));
}

// Returns the new index, the present index if the cell is already listed, or -1 for null or a view
// being destroyed.
int TQzCustomImageView::AddItem(TImageItem* Item) {
  if (!FItemsAlive || !Item) return -1;
  if (IndexOfItem(Item) >= 0) return Item->FIndex;
  // One realign (and scroll-bar update) for the whole set-up, not one per move.
  DisableAlign();
  // Far outside the client area until PlaceItem gives the cell its slot.
  Item->SetBounds(-10000, -10000, Item->Width(), Item->Height());
  FItems.push_back(Item);
  int index = int(FItems.size()) - 1;
  Item->FIndex = index;
  SetupItem(Item, index);
  PlaceItem(Item);
  DeferScrollBars();
  EndCellAlign(Item);
  if (FocusedControl() != this) TakeFocus();
  if (!FFocusedItem) FFocusedItem = Item;
  DoItemFocusChanged();
  return index;
}

void TQzCustomImageView::EndCellAlign(TImageItem* Item) {
  // Cells are placed by the grid itself; a realign only has the scroll range to update,
  // and a new cell changes it only when it starts a row below the range.
  int bottom = Item->Top() + Item->Height() + VertScrollBar()->Position();
  // Adding Position turns the scrolled Top into a place within the whole content. With Top 250,
  // height 100 and Position 400 the bottom is 750: against a range of 700 this realigns. Once the
  // range covers 750, the next cells of that row only lower the level. Either branch undoes the
  // DisableAlign in AddItem.
  if (bottom > VertScrollBar()->Range()) EnableAlign();
  else --FAlignLevel;
}

// Adding many cells in a row posts one message, since the flag drops the later requests. WMPaint
// flushes as well, so a paint that comes before the message has up-to-date bars.
void TQzCustomImageView::DeferScrollBars() {
  if (FScrollBarsPending || !HandleAllocated()) return;
  FScrollBarsPending = true;
  PostMessageW(FHandle, WM_IMAGEVIEW_SCROLLBARS, 0, 0);
}

void TQzCustomImageView::FlushScrollBars() {
  if (!FScrollBarsPending) return;
  // Cleared before the update, so that a paint set off by it finds nothing pending and does not
  // come back here.
  FScrollBarsPending = false;
  UpdateScrollBars();
}

void TQzCustomImageView::WMScrollBars(TMessage&) { FlushScrollBars(); }

void TQzCustomImageView::InsertItem(int Index, TImageItem* Item) {
  if (!FItemsAlive || !Item || IndexOfItem(Item) >= 0) return;
  Index = std::clamp(Index, 0, int(FItems.size()));
  DisableAlign();
  Item->SetBounds(-10000, -10000, Item->Width(), Item->Height());
  // Indexes behind the new one grow together, so the ordered sets keep their order.
  FItems.insert(FItems.begin() + Index, Item);
  Renumber(Index);
  SetupItem(Item, Index);
  // Cells before the new one keep their places.
  LayoutFrom(Item);
  EnableAlign();
  if (FocusedControl() != this) TakeFocus();
  // Renumber has run already: a focused cell that stood at or behind the insertion point now has
  // an index above Index, and the focus passes from it to the new cell.
  if (!FFocusedItem || FFocusedItem->FIndex >= Index) {
    FFocusedItem = Item;
    DoItemFocusChanged();
  }
  Invalidate();
}

// Removes the cell from all bookkeeping without freeing it. The sets come first, while FIndex
// still tells where the cell stands in their order; only then is the list closed up and
// renumbered, which keeps the remaining cells in the same relative order.
void TQzCustomImageView::ForgetItem(TImageItem* Item) {
  if (!FItemsAlive) return;
  FSelection.erase(Item);
  FClickedItems.erase(Item);
  std::erase(FHotItems, Item);
  if (FEditingItem == Item) FEditingItem = nullptr;
  if (FFocusedItem == Item) FFocusedItem = nullptr;
  std::erase(FSelectedList, Item);
  int i = IndexOfItem(Item);
  if (i >= 0) {
    FItems.erase(FItems.begin() + i);
    Renumber(i);
  }
  Item->FIndex = -1;
}

void TQzCustomImageView::DeleteItem(int Index) {
  if (!FItemsAlive || Index < 0 || Index >= int(FItems.size())) return;
  TImageItem* item = FItems[Index];
  // With the cell out of the lists and its FView cleared, its own Destroy does not call ForgetItem
  // a second time.
  ForgetItem(item);
  item->FView = nullptr;
  DisableAlign();
  Free(item);
  // No realign yet: LayoutItems ends with one after it has moved the cells.
  --FAlignLevel;
  LayoutItems();
  if (FItems.empty()) {
    SetFocusedItem(nullptr);
  } else {
    FItems[0]->SetSelected(true);
    SetFocusedItem(FItems[0]);
  }
  VertScrollBar()->SetPosition(0);
  Invalidate();
  DoItemFocusChanged();
}

void TQzCustomImageView::DeleteLastItem() {
  if (!FItems.empty()) DeleteItem(int(FItems.size()) - 1);
}

// Changes visibility alone: the cells stay in the list, keep their selection and still take up
// their slots. The realign is skipped.
void TQzCustomImageView::HideAllItems() {
  DisableAlign();
  for (TImageItem* item : FItems) item->SetVisible(false);
  --FAlignLevel;
}

// ---------------------------------------------------------------------------------------
// Layout and geometry

int TQzCustomImageView::Columns() const {
  // FRowSpacing is the horizontal gap between neighbours in a row, FColSpacing the vertical gap
  // between rows. With a width of 300, cells of 90 and a gap of 10, the step is 100 and there are
  // 3 columns. The result is at least 1, so PositionItem can divide by it.
  int step = FImageItemWidth + FRowSpacing;
  int cols = step > 0 ? Width() / step : 1;
  return std::max(1, cols);
}

// Works out the slot from the index, less the scroll position. With 3 columns, cells of 90 x 110,
// gaps of 10 and Position 50, index 4 is column 1 of row 1: left is 10 + 100 = 110 and top is 10 +
// 120 - 50 = 80.
void TQzCustomImageView::PositionItem(TImageItem* Item, int Index) {
  int cols = Columns();
  int left = FRowSpacing + (Index % cols) * (FImageItemWidth + FRowSpacing);
  int top = FColSpacing + (Index / cols) * (FImageItemHeight + FColSpacing) - VertScrollBar()->Position();
  Item->SetBounds(left, top, Item->Width(), Item->Height());
  FLayoutCols = cols;
}

// Uses the last slot whatever Item is, so it suits only a cell just appended.
void TQzCustomImageView::PlaceItem(TImageItem* Item) {
  if (!Item || FItems.empty()) return;
  PositionItem(Item, int(FItems.size()) - 1);
}

void TQzCustomImageView::LayoutFrom(TImageItem* Item) {
  int from = IndexOfItem(Item);
  if (from < 0) return;
  DisableAlign();
  for (int i = from; i < int(FItems.size()); ++i) PositionItem(FItems[i], i);
  EnableAlign();
}

void TQzCustomImageView::LayoutItems() {
  DisableAlign();
  for (int i = 0; i < int(FItems.size()); ++i) PositionItem(FItems[i], i);
  EnableAlign();
}

void TQzCustomImageView::ResizeItems() {
  DisableAlign();
  for (TImageItem* item : FItems) item->SetBounds(item->Left(), item->Top(), FImageItemWidth, FImageItemHeight);
  // LayoutItems realigns at its end, so one here would be wasted.
  --FAlignLevel;
  LayoutItems();
}

void TQzCustomImageView::ScrollBy(int DeltaX, int DeltaY) {
  if (!DeltaX && !DeltaY) return;
  // One field write per cell, no window call: the whole client area is repainted anyway,
  // and only the rows on screen are painted.
  for (TImageItem* item : FItems) item->ShiftBy(DeltaX, DeltaY);
  // The open editor has bounds of its own in the view, so it has to be moved along with its cell.
  if (FEditingItem && FEditingItem->FEditor) {
    TCustomEdit* e = FEditingItem->FEditor;
    DisableAlign();
    e->SetBounds(e->Left() + DeltaX, e->Top() + DeltaY, e->Width(), e->Height());
    --FAlignLevel;
  }
  Invalidate();
}

// Gives the half-open index range of the cells that overlap Top..Bottom vertically. With 3
// columns, cells 110 high and rows at 10, 130 and 250, the span 125..260 skips the first row,
// which ends at 120, and gives First = 3 and Last = 9. The result covers whole rows, so callers
// still test the horizontal side.
void TQzCustomImageView::RowsBetween(int Top, int Bottom, int& First, int& Last) const {
  // Cells' tops grow with their index (row-major layout), so both ends are binary searches.
  auto first = std::partition_point(FItems.begin(), FItems.end(),
                                    [&](TImageItem* c) { return c->Top() + c->Height() <= Top; });
  auto last = std::partition_point(first, FItems.end(), [&](TImageItem* c) { return c->Top() < Bottom; });
  First = int(first - FItems.begin());
  Last = int(last - FItems.begin());
}

// A span one pixel high finds the row, then the cells are tested one by one. They are taken from
// the back, so the later cell wins where two overlap. A point in a gap gives null.
TImageItem* TQzCustomImageView::ItemAt(const TPoint& P, bool AllowDisabled) const {
  int first, last;
  RowsBetween(P.y, P.y + 1, first, last);
  for (int i = last - 1; i >= first; --i) {
    TImageItem* c = FItems[i];
    if (!c->Visible() || (!AllowDisabled && !c->Enabled())) continue;
    TRect r = c->BoundsRect();
    if (PtInRect(&r, P)) return c;
  }
  return nullptr;
}

TControl* TQzCustomImageView::ControlAtPos(const TPoint& Pos, bool AllowDisabled, bool AllowWinControls,
                                           bool AllLevels) {
  // A search that includes windowed children needs the general walk; otherwise the cells are the
  // candidates, and ItemAt finds them faster.
  if (AllowWinControls) return inherited::ControlAtPos(Pos, AllowDisabled, AllowWinControls, AllLevels);
  return ItemAt(Pos, AllowDisabled);
}

TImageItem* TQzCustomImageView::ItemAtCursor() {
  POINT p;
  if (!HandleAllocated() || !GetCursorPos(&p)) return nullptr;
  return ItemAt(ScreenToClient(TPoint{p.x, p.y}), true);
}

// ---------------------------------------------------------------------------------------
// Selection

void TQzCustomImageView::ItemSelectionChanged(TImageItem* Item) {
  if (IndexOfItem(Item) < 0) return;  // not (yet) in the list
  if (Item->FSelected) FSelection.insert(Item);
  else FSelection.erase(Item);
}

void TQzCustomImageView::ItemHotChanged(TImageItem* Item) {
  // Removed first in either case, so a cell is listed at most once.
  std::erase(FHotItems, Item);
  if (Item->FHot && IndexOfItem(Item) >= 0) FHotItems.push_back(Item);
}

void TQzCustomImageView::ItemClickTickChanged(TImageItem* Item) {
  if (Item->FClickTick && IndexOfItem(Item) >= 0) FClickedItems.insert(Item);
  else FClickedItems.erase(Item);
}

// One slot is enough because one rename is open at a time. A cell that closes its editor clears
// the slot only if it is still its own.
void TQzCustomImageView::ItemEditingChanged(TImageItem* Item, bool Editing) {
  if (Editing) FEditingItem = Item;
  else if (FEditingItem == Item) FEditingItem = nullptr;
}

// Copies the set into a buffer and returns a reference to it, so the next call overwrites the
// earlier result. ForgetItem takes a removed cell out of the buffer too.
const std::vector<TImageItem*>& TQzCustomImageView::GetSelectedItems() {
  FSelectedList.assign(FSelection.begin(), FSelection.end());
  return FSelectedList;
}

// The set is ordered by index, so this is the selected cell nearest the start of the grid.
TImageItem* TQzCustomImageView::GetFirstSelected() const {
  return FSelection.empty() ? nullptr : *FSelection.begin();
}

// Raises the event even if Item already has the focus; callers that want it only on a change
// compare first, as HandleLeftButtonUp does.
void TQzCustomImageView::SetFocusedItem(TImageItem* Item) {
  FFocusedItem = Item;
  DoItemFocusChanged();
}

// Makes First..Last the whole selection. The cells to drop are gathered first, because SetSelected
// removes them from the set being walked. The range (-1, -1) matches no index and so clears the
// selection.
void TQzCustomImageView::SelectRange(int First, int Last) {
  std::vector<TImageItem*> out;
  for (TImageItem* c : FSelection)
    if (c->FIndex < First || c->FIndex > Last) out.push_back(c);
  for (TImageItem* c : out) c->SetSelected(false);
  int from = std::max(First, 0), to = std::min(Last, int(FItems.size()) - 1);
  for (int i = from; i <= to; ++i) FItems[i]->SetSelected(true);
  Invalidate();
}

void TQzCustomImageView::SelectAll() {
  if (!FMultiSelAble) return;
  for (TImageItem* c : FItems) c->SetSelected(true);
  // The focus, and with it the scroll position, changes only if no cell had the focus.
  if (!FItems.empty() && !FFocusedItem) {
    FFocusedItem = FItems[0];
    VertScrollBar()->SetPosition(0);
    DoItemFocusChanged();
  }
  Invalidate();
}

void TQzCustomImageView::ClearSelection() {
  // A copy, since each SetSelected call erases from FSelection.
  std::vector<TImageItem*> sel(FSelection.begin(), FSelection.end());
  for (TImageItem* c : sel) c->SetSelected(false);
  Invalidate();
  if (FFocusedItem) {
    FFocusedItem = nullptr;
    DoItemFocusChanged();
  }
}

void TQzCustomImageView::ClearHotItems() {
  std::vector<TImageItem*> hot;
  // Swapped out first, because ClearHot calls back into ItemHotChanged, which edits FHotItems.
  hot.swap(FHotItems);
  for (TImageItem* c : hot) c->ClearHot();
  Invalidate();
}

// Equal points mean that there is no band, so setting both to the same value switches it off.
bool TQzCustomImageView::IsRubberBandActive() const {
  return FRubberEnd.x != FRubberStart.x || FRubberEnd.y != FRubberStart.y;
}

// Sorts the corners, as the user may drag in any direction: from (80, 60) to (20, 90) gives 20,
// 60, 80, 90.
TRect TQzCustomImageView::GetRubberBandRect() const {
  return TRect{std::min(FRubberStart.x, FRubberEnd.x), std::min(FRubberStart.y, FRubberEnd.y),
               std::max(FRubberStart.x, FRubberEnd.x), std::max(FRubberStart.y, FRubberEnd.y)};
}

// Makes the selection match the cells under the band, so cells the band has left are dropped
// again. Cells enter the list in ascending index order, which the binary search below depends on.
// The focus goes to the first cell in the band, or to none.
void TQzCustomImageView::SelectByRubberBand() {
  TRect band = GetRubberBandRect();
  int first, last;
  RowsBetween(band.top, band.bottom, first, last);
  std::vector<TImageItem*> in;
  for (int i = first; i < last; ++i) {
    RECT r = FItems[i]->BoundsRect(), x;
    if (IntersectRect(&x, &r, &band)) in.push_back(FItems[i]);
  }
  std::vector<TImageItem*> out;
  for (TImageItem* c : FSelection)
    if (!std::binary_search(in.begin(), in.end(), c, TIndexOrder{})) out.push_back(c);
  for (TImageItem* c : out) c->SetSelected(false);
  for (TImageItem* c : in) c->SetSelected(true);
  SetFocusedItem(in.empty() ? nullptr : in.front());
}

// ---------------------------------------------------------------------------------------
// Renames

void TQzCustomImageView::RenameFocusedItem() {
  if (FFocusedItem) FFocusedItem->BeginRename();
}

void TQzCustomImageView::EndAllRenames() {
  // Only cells with a pending click or an open editor have anything to end.
  std::vector<TImageItem*> pending(FClickedItems.begin(), FClickedItems.end());
  // The cell with the open editor usually has a click tick too; the test keeps it from being
  // listed twice.
  if (FEditingItem && !FClickedItems.count(FEditingItem)) pending.push_back(FEditingItem);
  std::sort(pending.begin(), pending.end(), TIndexOrder{});
  for (TImageItem* c : pending) {
    if (IndexOfItem(c) < 0) continue;  // freed by an earlier rename's handler
    c->EndRename();
  }
}

// ---------------------------------------------------------------------------------------
// Notifications

void TQzCustomImageView::DoCaptionChanged(TImageItem* Item) {
  if (OnCaptionChanged) OnCaptionChanged(this, Item);
}
void TQzCustomImageView::DoNeedShowHint(TImageItem* Item) {
  if (OnNeedShowHint) OnNeedShowHint(this, Item);
}
void TQzCustomImageView::DoNotNeedShowHint(TImageItem* Item) {
  TControlWatch watch(this);
  if (OnNotNeedShowHint) OnNotNeedShowHint(this, Item);
  if (!watch.Alive()) return;
  Invalidate();
  Update();
}
void TQzCustomImageView::DoItemFocusChanged() {
  if (OnItemFocusChanged) OnItemFocusChanged(this);
}
void TQzCustomImageView::DoModifyCaption(TObject*, TObject* Sender, const UnicodeString& OldCaption,
                                         const UnicodeString& NewCaption, bool& Allowe) {
  // Without a handler each rename is allowed.
  Allowe = true;
  if (OnModifyCaptionEvent) OnModifyCaptionEvent(this, Sender, OldCaption, NewCaption, Allowe);
}

// ---------------------------------------------------------------------------------------
// Mouse

void TQzCustomImageView::TakeFocus() {
  if (CanFocus() && !Focused()) SetFocus();
}

// Handles a caption click, then the selection. A plain press on one of several selected cells
// leaves them all selected, as it may be the start of a drag; if no drag follows,
// HandleLeftButtonUp reduces the selection to that cell.
void TQzCustomImageView::HandleLeftButtonDown(TWMMouse& Message) {
  FButtonDown = true;
  // With the capture, moves and the release arrive even when the mouse leaves the window.
  if (HandleAllocated()) SetCapture(Handle());
  FDragging = false;
  FRubberStart = FRubberEnd = FPressPoint;
  TControlWatch watch(this);
  TImageItem* hit = ItemAtCursor();
  FPressedOnItem = hit != nullptr;
  if (hit) {
    TControlWatch hw(hit);
    hit->CheckCaptionClick();
    if (!watch.Alive()) return;
    if (!hw.Alive()) hit = nullptr;
    else hit->DoNotNeedShowHint();
    if (!watch.Alive()) return;
  }
  // Without a focused cell a Shift range has no starting point, so the modifiers are not looked at
  // and the cell hit is simply selected.
  if (!FFocusedItem) {
    FFocusedItem = hit;
    if (hit) hit->SetSelected(true);
    if (hit) DoItemFocusChanged();
    return;
  }
  bool shift = Message.Keys & MK_SHIFT, ctrl = Message.Keys & MK_CONTROL;
  if (hit) {
    if (shift) {
      if (FMultiSelAble) {
        // The range runs from the focused cell to the one hit, in either direction.
        int a = hit->FIndex, b = FFocusedItem->FIndex;
        SelectRange(std::min(a, b), std::max(a, b));
      }
    } else if (ctrl) {
      if (FMultiSelAble) hit->SetSelected(!hit->IsSelected());
    } else if (!hit->IsSelected() || FSelection.size() <= 1) {
      hit->SetSelected(true);
      FFocusedItem = hit;
      SelectRange(hit->FIndex, hit->FIndex);
    }
  } else {
    SelectRange(-1, -1);
    FFocusedItem = nullptr;
  }
  // The focus ends on the selected cell with the lowest index. After a Shift click from 8 back to
  // 5 that is 5, and the next range is measured from there.
  SetFocusedItem(GetFirstSelected());
}

// A press on a cell can turn into a drag, a press on empty space into a rubber band;
// FPressedOnItem, set at the press, decides which.
void TQzCustomImageView::HandleMouseMove(TWMMouse& Message) {
  if (!FButtonDown) return;
  TPoint p{Message.XPos, Message.YPos};
  bool left = Message.Keys & MK_LBUTTON;
  if (FPressedOnItem) {
    // Small movements still count as a click: from a press at x = 100, moving to 105 does nothing
    // and 106 goes on.
    if (std::abs(p.x - FPressPoint.x) <= kDragSlop && std::abs(p.y - FPressPoint.y) <= kDragSlop) return;
    if (ItemAtCursor() && left) {
      FDragging = true;
      BeginDrag(true);
    } else {
      if (Dragging()) EndDrag(false);
      FDragging = false;
    }
  } else if (FMultiSelAble && left) {
    FRubberEnd = p;
    SelectByRubberBand();
    Invalidate();
  }
}

void TQzCustomImageView::HandleLeftButtonUp(TWMMouse& Message) {
  if (!FButtonDown) return;
  FButtonDown = false;
  // Equal points switch the band off, which also lets cell hints appear again.
  FRubberStart = FRubberEnd = TPoint{0, 0};
  Invalidate();
  if (FDragging) return;  // the drag holds the mouse now
  bool shift = Message.Keys & MK_SHIFT, ctrl = Message.Keys & MK_CONTROL;
  TImageItem* hit = FPressedOnItem ? ItemAtCursor() : nullptr;
  // The other half of the plain press on a multiple selection: no drag came, so only the cell
  // under the cursor stays selected.
  if (hit && !shift && !ctrl && hit->IsSelected() && FSelection.size() >= 2) {
    bool changed = FFocusedItem != hit;
    FFocusedItem = hit;
    SelectRange(hit->FIndex, hit->FIndex);
    if (changed) DoItemFocusChanged();
  }
  // Releases the capture only if this window holds it, so another window's capture is left alone.
  if (HandleAllocated() && GetCapture() == FHandle) ReleaseCapture();
  FPressedOnItem = false;
}

// A right click on a selected cell keeps the whole selection, on another cell it selects just that
// one, and on empty space it clears the selection. The focus event comes once, at the end, and
// only if the focused cell changed.
void TQzCustomImageView::HandleRightButtonUp() {
  TImageItem* hit = ItemAtCursor();
  TImageItem* old = FFocusedItem;
  if (FFocusedItem) {
    if (hit) {
      if (!hit->IsSelected()) {
        hit->SetSelected(true);
        SelectRange(hit->FIndex, hit->FIndex);
      }
      FFocusedItem = hit;
    } else {
      SelectRange(-1, -1);
      FFocusedItem = nullptr;
    }
  } else {
    FFocusedItem = hit;
    if (hit) hit->SetSelected(true);
  }
  if (FFocusedItem != old) DoItemFocusChanged();
}

void TQzCustomImageView::DoEndDrag(TObject* Target, int X, int Y) {
  // The drag loop took the mouse and the release with it: the press is over.
  FButtonDown = false;
  FDragging = false;
  FPressedOnItem = false;
  FRubberStart = FRubberEnd = TPoint{0, 0};
  inherited::DoEndDrag(Target, X, Y);
}

void TQzCustomImageView::WndProc(TMessage& Message) {
  TControlWatch watch(this);
  switch (Message.Msg) {
    case WM_LBUTTONDOWN:
      TakeFocus();
      if (!watch.Alive()) return;
      // Must be set before HandleLeftButtonDown, which starts the rubber band at this point.
      FPressPoint = PointOf(Message.LParam);
      HandleLeftButtonDown(reinterpret_cast<TWMMouse&>(Message));
      break;
    case WM_RBUTTONDOWN:
      TakeFocus();
      break;
    case WM_MOUSEMOVE:
      HandleMouseMove(reinterpret_cast<TWMMouse&>(Message));
      break;
    case WM_LBUTTONUP:
      HandleLeftButtonUp(reinterpret_cast<TWMMouse&>(Message));
      break;
    case WM_RBUTTONUP:
      HandleRightButtonUp();
      break;
    case WM_MOUSEWHEEL: {
      EndAllRenames();
      if (!watch.Alive()) return;
      int delta = GET_WHEEL_DELTA_WPARAM(Message.WParam);
      int pos = VertScrollBar()->Position();
      // A negative delta means the wheel was turned towards the user and scrolls down: from 200 to
      // 250.
      VertScrollBar()->SetPosition(delta < 0 ? pos + int(kWheelStep) : pos - int(kWheelStep));
      break;
    }
    case WM_VSCROLL:
    case WM_HSCROLL:
      TakeFocus();
      break;
    default:
      break;
  }
  // The view's own handling comes first; the inherited code gets the message afterwards, unless a
  // handler has freed the view.
  if (watch.Alive()) inherited::WndProc(Message);
}

// ---------------------------------------------------------------------------------------
// Keyboard

void TQzCustomImageView::WMGetDlgCode(TWMGetDlgCode& Message) {
  RW_INHERITED(Message);
  // The arrows move the focused cell instead of the form's focus.
  Message.Result |= DLGC_WANTARROWS;
}

void TQzCustomImageView::WMKeyDown(TWMKey& Message) {
  TControlWatch watch(this);
  RW_INHERITED(Message);
  // GetKeyState sets the high bit while a key is held, which makes the value negative.
  if (watch.Alive() && Message.CharCode == 'A' && GetKeyState(VK_CONTROL) < 0) SelectAll();
}

// The arrows act on release, so holding one down moves the focus by a single cell.
void TQzCustomImageView::WMKeyUp(TWMKey& Message) {
  TControlWatch watch(this);
  RW_INHERITED(Message);
  if (!watch.Alive()) return;
  switch (Message.CharCode) {
    case VK_LEFT: MoveFocusLeft(); break;
    case VK_RIGHT: MoveFocusRight(); break;
    case VK_UP: MoveFocusUp(); break;
    case VK_DOWN: MoveFocusDown(); break;
    default: break;
  }
  ScrollFocusedIntoView();
}

// Top already has the scroll position taken off, so it shows directly whether the cell is in view.
// Each call scrolls by one cell height: in a view 300 high with cells of 110, a Top of 250 is
// above 190 and adds 110.
void TQzCustomImageView::ScrollFocusedIntoView() {
  if (!FFocusedItem) return;
  int h = FFocusedItem->Height();
  int pos = VertScrollBar()->Position();
  if (FFocusedItem->Top() > Height() - h) VertScrollBar()->SetPosition(pos + h);
  else if (FFocusedItem->Top() < 0) VertScrollBar()->SetPosition(pos - h);
}

// Reduces the selection to the focused cell even if the move itself is not allowed, for example at
// the edge of the grid.
void TQzCustomImageView::MoveFocusTo(int Target, bool Allowed) {
  std::vector<TImageItem*> out;
  for (TImageItem* c : FSelection)
    if (c != FFocusedItem) out.push_back(c);
  for (TImageItem* c : out) c->SetSelected(false);
  if (FFocusedItem && Allowed && Target >= 0 && Target < int(FItems.size())) {
    FFocusedItem->SetSelected(false);
    FFocusedItem = FItems[Target];
    FFocusedItem->SetSelected(true);
    DoItemFocusChanged();
  }
  Invalidate();
}

void TQzCustomImageView::MoveFocusLeft() {
  int i = FFocusedItem ? FFocusedItem->FIndex : -1;
  MoveFocusTo(i - 1, i > 0);
}
void TQzCustomImageView::MoveFocusRight() {
  int i = FFocusedItem ? FFocusedItem->FIndex : -1;
  MoveFocusTo(i + 1, i >= 0 && i < int(FItems.size()) - 1);
}
void TQzCustomImageView::MoveFocusUp() {
  int i = FFocusedItem ? FFocusedItem->FIndex : -1;
  int cols = Columns();
  // With 3 columns, 7 goes to 4, while 2 would give -1 and stays. The same test covers a missing
  // focus, where i is -1.
  MoveFocusTo(i - cols, i - cols >= 0);
}
void TQzCustomImageView::MoveFocusDown() {
  int i = FFocusedItem ? FFocusedItem->FIndex : -1;
  int cols = Columns();
  // With 10 cells in 3 columns, 6 goes to 9, while 7 would need a cell 10 and stays.
  MoveFocusTo(i + cols, i >= 0 && i + cols < int(FItems.size()));
}

// ---------------------------------------------------------------------------------------
// Item messages, scrolling, size

void TQzCustomImageView::WMItemDblClick(TMessage&) {
  if (OnDBLCLKItem) OnDBLCLKItem(this);
}
void TQzCustomImageView::WMItemClick(TMessage&) {
  if (OnClickItem) OnClickItem(this);
}

void TQzCustomImageView::WMVScroll(TWMScroll& Message) {
  RW_INHERITED(Message);
  Invalidate();
}

void TQzCustomImageView::Resize() {
  inherited::Resize();
  TControlWatch watch(this);
  // Renames end before the layout, since a new width can change the column count and move each
  // cell away from its editor.
  EndAllRenames();
  if (watch.Alive()) LayoutItems();
}

// ---------------------------------------------------------------------------------------
// Painting

void TQzCustomImageView::PaintWindow(HDC DC) {
  // The system's own painting of this window draws nothing: only the fill is needed.
  RECT r = GetClientRect();
  FillRect(DC, &r, BrushHandle());
}

// Paints the cells in the clip area by sending each a WM_PAINT with this DC, its origin moved to
// the cell's corner and its clip cut to the cell, so a cell draws in its own coordinates.
void TQzCustomImageView::PaintCells(HDC DC) {
  RECT clip;
  if (GetClipBox(DC, &clip) == ERROR) clip = GetClientRect();
  int first, last;
  RowsBetween(clip.top, clip.bottom, first, last);
  bool copy = FControlState.Contains(csPaintCopy);
  for (int i = first; i < last; ++i) {
    TImageItem* c = FItems[i];
    if (!c->Visible()) continue;
    RECT r = c->BoundsRect();
    if (r.right <= clip.left || r.left >= clip.right) continue;
    TControlWatch watch(c);
    if (copy) c->FControlState << csPaintCopy;
    // Restoring the DC undoes the origin and the clip, as well as whatever the cell's painting
    // left selected, before the next cell is drawn.
    int saved = SaveDC(DC);
    OffsetOrigin(DC, r.left, r.top);
    IntersectClipRect(DC, 0, 0, r.right - r.left, r.bottom - r.top);
    c->Perform(WM_PAINT, reinterpret_cast<WPARAM>(DC), 0);
    RestoreDC(DC, saved);
    if (watch.Alive()) c->FControlState >> csPaintCopy;
    // Painting may run code that removes cells, which can leave the range worked out above beyond
    // the end of the list.
    if (i >= int(FItems.size())) break;
  }
}

void TQzCustomImageView::PaintRubberBand(HDC DC) {
  TRect r = GetRubberBandRect();
  int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 && h <= 0) return;
  COLORREF c = ColorToRGB(FRubberBandColor);
  // COLORREF keeps red in the low byte, ARGB in the third, so the channels are put together anew:
  // 0x00FF8040 becomes 0x4080FF.
  ARGB rgb = (ARGB(GetRValue(c)) << 16) | (ARGB(GetGValue(c)) << 8) | ARGB(GetBValue(c));
  try {
    std::unique_ptr<TGPGraphics> g = TGPGraphics::FromHDC(DC);
    // Alpha 90 of 255 covers about 35 percent, so the cells stay visible under the band; the
    // border is opaque.
    TGPSolidBrush brush((ARGB(90) << 24) | rgb);
    TGPPen pen((ARGB(255) << 24) | rgb, 1.0f);
    // The last two fields carry width and height here, not right and bottom.
    RECT box{r.left, r.top, w, h};
    g->FillRectangle(&brush, box);
    g->DrawRectangle(&pen, box);
    // Fetching and giving back the DC flushes the drawing onto it.
    HDC flushed = g->GetHDC();
    g->ReleaseHDC(flushed);
  } catch (const Exception&) {
    // Without GDI+ the band is not drawn; selecting with it still works.
  }
}

// Runs twice when double-buffered. The first call has no DC: it makes a bitmap and sends WM_PAINT
// to itself with the bitmap's DC. That second call takes the branch for a given DC and does the
// drawing, and the first then copies the result to the window.
void TQzCustomImageView::WMPaint(TWMPaint& Message) {
  // Comes before BeginPaint, as a change of the scroll bars can change the client area to be
  // painted.
  FlushScrollBars();
  if (!FDoubleBuffered || Message.DC) {
    PAINTSTRUCT ps{};
    HDC dc = Message.DC ? Message.DC : BeginPaint(Handle(), &ps);
    if (!Message.DC && NothingShows(dc)) {
      EndPaint(FHandle, &ps);
      return;
    }
    TControlWatch watch(this);
    PaintWindow(dc);
    if (watch.Alive()) PaintCells(dc);
    if (watch.Alive()) PaintRubberBand(dc);
    if (!Message.DC && watch.Alive()) EndPaint(FHandle, &ps);
    return;
  }
  HWND wnd = Handle();
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(wnd, &ps);
  if (NothingShows(dc)) {
    EndPaint(wnd, &ps);
    return;
  }
  RECT cr;
  ::GetClientRect(wnd, &cr);
  HDC screen = GetDC(nullptr);
  // Made from the screen DC, since a fresh memory DC would give a monochrome bitmap. The size is
  // at least 1 x 1 because a window can have an empty client area.
  HBITMAP bmp = CreateCompatibleBitmap(screen, std::max<LONG>(1, cr.right), std::max<LONG>(1, cr.bottom));
  TMemoryDC buffer(screen, bmp, boOwned);
  ReleaseDC(nullptr, screen);
  HDC mem = buffer.DC();
  TControlWatch watch(this);
  Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(mem), reinterpret_cast<LPARAM>(mem));
  if (watch.Alive()) Perform(WM_PAINT, reinterpret_cast<WPARAM>(mem), 0);
  // From here on only locals are used, so the paint is completed even if the view was freed while
  // drawing.
  BitBlt(dc, 0, 0, cr.right, cr.bottom, mem, 0, 0, SRCCOPY);
  EndPaint(wnd, &ps);
}

// ---------------------------------------------------------------------------------------
// Properties

void TQzCustomImageView::SetImageItemWidth(int Value) {
  FImageItemWidth = Value;
  ResizeItems();
}

void TQzCustomImageView::SetImageItemHeight(int Value) {
  FImageItemHeight = Value;
  ResizeItems();
}

void TQzCustomImageView::SetScrollBarSkin(const UnicodeString& Value) {
  if (FScrollBar) FScrollBar->SetSkinName(Value);
  Invalidate();
}

void TQzCustomImageView::SetSkinName(const UnicodeString& Value) {
  // Cells already in the grid keep their skin; SetupItem hands the new name to cells added later.
  if (Value != FSkinName) FSkinName = Value;
}

void TQzCustomImageView::SetReadOnly(bool Value) {
  FReadOnly = Value;
  for (TImageItem* c : FItems) c->ReadOnly = Value;
}

void TQzCustomImageView::SetRowSpacing(int Value) {
  if (Value == FRowSpacing) return;
  FRowSpacing = Value;
  LayoutItems();
}

void TQzCustomImageView::SetColSpacing(int Value) {
  if (Value == FColSpacing) return;
  FColSpacing = Value;
  LayoutItems();
}

void TQzCustomImageView::SetDrawOffset(int Value) {
  if (Value == FDrawOffset) return;
  FDrawOffset = Value;
  for (TImageItem* c : FItems) c->SetDrawOffset(Value);
}

void TQzCustomImageView::SetTextOffset(int Value) {
  if (Value == FTextOffset) return;
  FTextOffset = Value;
  for (TImageItem* c : FItems) c->SetTextOffset(Value);
}

// Mouse buttons, moves and the wheel are not listed because WndProc handles them before it passes
// the message on.
RW_REGISTER(TQzCustomImageView) {
  b.message(WM_PAINT, &TQzCustomImageView::WMPaint);
  b.message(WM_KEYDOWN, &TQzCustomImageView::WMKeyDown);
  b.message(WM_KEYUP, &TQzCustomImageView::WMKeyUp);
  b.message(WM_VSCROLL, &TQzCustomImageView::WMVScroll);
  b.message(WM_GETDLGCODE, &TQzCustomImageView::WMGetDlgCode);
  b.message(WM_IMAGEITEM_DBLCLK, &TQzCustomImageView::WMItemDblClick);
  b.message(WM_IMAGEITEM_CLICK, &TQzCustomImageView::WMItemClick);
  b.message(WM_IMAGEVIEW_SCROLLBARS, &TQzCustomImageView::WMScrollBars);
}

RW_REGISTER(TQzImageView) {
  b.prop(L"BorderStyle", &TQzImageView::BorderStyle, &TQzImageView::SetBorderStyle);
  b.prop(L"ImageItemWidth", &TQzImageView::ImageItemWidth, &TQzImageView::SetImageItemWidth);
  b.prop(L"ImageItemHeight", &TQzImageView::ImageItemHeight, &TQzImageView::SetImageItemHeight);
  // IsSkinNameStored decides whether the name is saved with the form.
  b.prop(L"SkinName", &TQzImageView::SkinName, &TQzImageView::SetSkinName).stored(&TQzImageView::IsSkinNameStored);
  b.prop(L"MultiSelAble", &TQzImageView::MultiSelAble, &TQzImageView::SetMultiSelAble);
  b.prop(L"ReadOnly", &TQzImageView::ReadOnly, &TQzImageView::SetReadOnly);
  b.prop(L"RowSpacing", &TQzImageView::RowSpacing, &TQzImageView::SetRowSpacing);
  b.prop(L"ColSpacing", &TQzImageView::ColSpacing, &TQzImageView::SetColSpacing);
  b.prop(L"DrawOffset", &TQzImageView::DrawOffset, &TQzImageView::SetDrawOffset);
  b.prop(L"TextOffset", &TQzImageView::TextOffset, &TQzImageView::SetTextOffset);
  b.prop(L"OnCaptionChanged", &TQzImageView::OnCaptionChanged, &TQzImageView::OnCaptionChanged);
  b.prop(L"OnNeedShowHint", &TQzImageView::OnNeedShowHint, &TQzImageView::OnNeedShowHint);
  b.prop(L"OnNotNeedShowHint", &TQzImageView::OnNotNeedShowHint, &TQzImageView::OnNotNeedShowHint);
  b.prop(L"OnModifyCaptionEvent", &TQzImageView::OnModifyCaptionEvent, &TQzImageView::OnModifyCaptionEvent);
  b.prop(L"OnDBLCLKItem", &TQzImageView::OnDBLCLKItem, &TQzImageView::OnDBLCLKItem);
  b.prop(L"OnClickItem", &TQzImageView::OnClickItem, &TQzImageView::OnClickItem);
  b.prop(L"OnItemFocusChanged", &TQzImageView::OnItemFocusChanged, &TQzImageView::OnItemFocusChanged);
}
