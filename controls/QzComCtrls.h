// The tool bar with a transparent background over skinned parents, and the program's own
// cursors: the unit's start-up loads "DragMultiIcon", "AutoScrollUp", "AutoScrollDown",
// "AutoScrollLeft" and "AutoScrollRight" from the program's resources into free places of
// the screen's cursor list; its shut-down clears those places and releases the handles.
#pragma once

#include "comctrls.h"

class TQzToolBar : public TToolBar {
  RW_CLASS(TQzToolBar, TToolBar)
protected:
  void Loaded() override;
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;

protected:
  // Message handlers (reached through the class's message table).
  void WMEraseBkgnd2(TWMEraseBkgnd& Message);
};

// The cursor numbers the unit registered (valid between start-up and shut-down).
extern TCursor crDragMultiIcon;
extern TCursor crAutoScrollUp;
extern TCursor crAutoScrollDown;
extern TCursor crAutoScrollLeft;
extern TCursor crAutoScrollRight;

void QzComCtrlsInitialization();
void QzComCtrlsFinalization();
inline constexpr TUnitEntry QzComCtrlsUnit{L"QzComCtrls", &QzComCtrlsInitialization, &QzComCtrlsFinalization};
