/*
 * Fits a toolbar's background to its transparency and the system themes, and manages a set of
 * cursors loaded from the program's resources. The toolbar keeps its parent-background flag in
 * step with Transparent, which decides how it is erased. The cursor numbers stay at crDefault
 * until QzComCtrlsInitialization runs; one flag makes repeated initialization or finalization
 * harmless.
 */
#include "QzComCtrls.h"

#include "QzCommon.h"
#include "ControlProps.h"
#include "themes.h"

void TQzToolBar::CreateParams(TCreateParams& Params) {
  inherited::CreateParams(Params);
  SetParentBackground((Params.Style & TBSTYLE_TRANSPARENT) != 0);
}

void TQzToolBar::CreateWnd() {
  inherited::CreateWnd();
  OSVERSIONINFOW v{sizeof v};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  GetVersionExW(&v);
#pragma GCC diagnostic pop
  // Version 5.1 is Windows XP: 5.0 fails the test, 5.1 and 6.0 pass.
  if (v.dwMajorVersion > 5 || (v.dwMajorVersion == 5 && v.dwMinorVersion >= 1)) {
    LRESULT ex = SendMessageW(FHandle, TB_GETEXTENDEDSTYLE, 0, 0);
    // The existing extended styles are read first and kept, because the message replaces them all.
    SendMessageW(FHandle, TB_SETEXTENDEDSTYLE, 0, ex | TBSTYLE_EX_DOUBLEBUFFER);
  }
}

void TQzToolBar::Loaded() {
  inherited::Loaded();
  SetParentBackground(Transparent());
}

void TQzToolBar::WMEraseBkgnd2(TWMEraseBkgnd& Message) {
  // With themes on, even a transparent toolbar takes the inherited erase.
  if (!Transparent() || ThemeServices()->ThemesEnabled()) {
    RW_INHERITED(Message);
  } else {
    const TMessage& raw = reinterpret_cast<const TMessage&>(Message);
    // A buffered toolbar is painted only when both parameters carry the same context, which marks
    // the erase of its memory bitmap.
    if (!DoubleBuffered() || raw.WParam == WPARAM(raw.LParam)) PaintParentBackground(this, Message.DC);
    Message.Result = 1;
  }
  DrawDesignOutline(this, Canvas());
}

RW_REGISTER(TQzToolBar) {
  b.message(WM_ERASEBKGND, &TQzToolBar::WMEraseBkgnd2);
  PublishWinControlProps(b);
}

// ---------------------------------------------------------------------------------------
// Cursors.
TCursor crDragMultiIcon = crDefault;
TCursor crAutoScrollUp = crDefault;
TCursor crAutoScrollDown = crDefault;
TCursor crAutoScrollLeft = crDefault;
TCursor crAutoScrollRight = crDefault;

namespace {
// Slots and names are paired by index, so both arrays need the same order and length.
TCursor* const kCursorSlots[] = {&crDragMultiIcon, &crAutoScrollUp, &crAutoScrollDown, &crAutoScrollLeft,
                                 &crAutoScrollRight};
const wchar_t* const kCursorNames[] = {L"DragMultiIcon", L"AutoScrollUp", L"AutoScrollDown", L"AutoScrollLeft",
                                       L"AutoScrollRight"};
bool gCursorsRegistered = false;
}  // namespace

void QzComCtrlsInitialization() {
  if (gCursorsRegistered) return;
  HINSTANCE module = GetModuleHandleW(nullptr);
  for (size_t i = 0; i < std::size(kCursorSlots); ++i) {
    HCURSOR h = LoadCursorW(module, kCursorNames[i]);
    // A missing resource leaves the place free (and the number on the default cursor).
    *kCursorSlots[i] = h ? RegisterCursor(h) : crDefault;
  }
  gCursorsRegistered = true;
}

void QzComCtrlsFinalization() {
  if (!gCursorsRegistered) return;
  for (TCursor* slot : kCursorSlots) {
    if (*slot == crDefault) continue;
    HCURSOR h = GetCursorHandle(*slot);
    // The handle leaves the cursor list before it is destroyed, so the list never holds a dead
    // one.
    SetCursorHandle(*slot, nullptr);
    // The list does not own its handles: release each of ours once.
    if (h && h != GetCursorHandle(crDefault)) DestroyCursor(h);
    *slot = crDefault;
  }
  gCursorsRegistered = false;
}
