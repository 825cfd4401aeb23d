// Registration of the properties and events every skinned control of this library publishes
// (layout, visibility, font and colour, hints, mouse and drag events), so that each class's
// RW_REGISTER block lists only its own. Windowed controls add focus and key events.
#pragma once

#include "controls.h"
#include "cursors.h"
#include "typinfo.h"

namespace qzpublish {

// Adds its entries to the builder of the calling class, so they join that class's own list. The
// member pointers are taken through T, which must therefore have each listed member, inherited or
// its own; a missing one stops the compilation. Properties pass a getter and a setter, while
// events pass the same data member twice, for reading and for writing.
template <class T>
void ControlProps(TClassBuilder<T>& b) {
  b.prop(L"Align", &T::Align, &T::SetAlign);
  b.prop(L"Anchors", &T::Anchors, &T::SetAnchors);
  b.prop(L"Enabled", &T::Enabled, &T::SetEnabled);
  b.prop(L"Visible", &T::Visible, &T::SetVisible);
  b.prop(L"Font", &T::Font, &T::SetFont);
  b.prop(L"ParentFont", &T::ParentFont, &T::SetParentFont);
  b.prop(L"ShowHint", &T::ShowHint, &T::SetShowHint);
  b.prop(L"ParentShowHint", &T::ParentShowHint, &T::SetParentShowHint);
  // The type is named explicitly here, and this is the one entry of the function with a default
  // value.
  b.prop(L"DragCursor", &T::DragCursor, &T::SetDragCursor).type(TCursorTypeInfo()).def(crDrag);
  b.prop(L"DragKind", &T::DragKind, &T::SetDragKind);
  b.prop(L"DragMode", &T::DragMode, &T::SetDragMode);
  b.prop(L"OnClick", &T::OnClick, &T::OnClick);
  b.prop(L"OnDblClick", &T::OnDblClick, &T::OnDblClick);
  b.prop(L"OnMouseDown", &T::OnMouseDown, &T::OnMouseDown);
  b.prop(L"OnMouseMove", &T::OnMouseMove, &T::OnMouseMove);
  b.prop(L"OnMouseUp", &T::OnMouseUp, &T::OnMouseUp);
  b.prop(L"OnMouseEnter", &T::OnMouseEnter, &T::OnMouseEnter);
  b.prop(L"OnMouseLeave", &T::OnMouseLeave, &T::OnMouseLeave);
  b.prop(L"OnDragDrop", &T::OnDragDrop, &T::OnDragDrop);
  b.prop(L"OnDragOver", &T::OnDragOver, &T::OnDragOver);
  b.prop(L"OnEndDrag", &T::OnEndDrag, &T::OnEndDrag);
  b.prop(L"OnStartDrag", &T::OnStartDrag, &T::OnStartDrag);
  b.prop(L"OnContextPopup", &T::OnContextPopup, &T::OnContextPopup);
  b.prop(L"OnResize", &T::OnResize, &T::OnResize);
}

// Calls ControlProps first, so a windowed class needs just this call; using both would register
// the shared names twice. T must also have the focus, buffering and keyboard members below, which
// rules out a control without them.
template <class T>
void WinControlProps(TClassBuilder<T>& b) {
  ControlProps(b);
  b.prop(L"TabOrder", &T::TabOrder, &T::SetTabOrder);
  b.prop(L"TabStop", &T::TabStop, &T::SetTabStop);
  b.prop(L"DoubleBuffered", &T::DoubleBuffered, &T::SetDoubleBuffered);
  b.prop(L"ParentDoubleBuffered", &T::ParentDoubleBuffered, &T::SetParentDoubleBuffered);
  b.prop(L"OnEnter", &T::OnEnter, &T::OnEnter);
  b.prop(L"OnExit", &T::OnExit, &T::OnExit);
  b.prop(L"OnKeyDown", &T::OnKeyDown, &T::OnKeyDown);
  b.prop(L"OnKeyPress", &T::OnKeyPress, &T::OnKeyPress);
  b.prop(L"OnKeyUp", &T::OnKeyUp, &T::OnKeyUp);
  b.prop(L"OnMouseWheel", &T::OnMouseWheel, &T::OnMouseWheel);
}

}  // namespace qzpublish
