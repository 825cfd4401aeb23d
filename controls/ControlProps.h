// The properties and events the skinned controls publish alike, registered from their
// RW_REGISTER blocks so that forms, language files and skins reach them by name.
#pragma once

#include "controls.h"
#include "graphics.h"

template <class T>
void PublishControlProps(TClassBuilder<T>& b) {
  b.prop(L"Align", &T::Align, &T::SetAlign);
  b.prop(L"Anchors", &T::Anchors, &T::SetAnchors);
  b.prop(L"BiDiMode", &T::BiDiMode, &T::SetBiDiMode);
  b.prop(L"ParentBiDiMode", &T::ParentBiDiMode, &T::SetParentBiDiMode);
  b.prop(L"Color", &T::Color, &T::SetColor).type(TColorTypeInfo());
  b.prop(L"ParentColor", &T::ParentColor, &T::SetParentColor);
  b.prop(L"Font", &T::Font, &T::SetFont);
  b.prop(L"ParentFont", &T::ParentFont, &T::SetParentFont);
  b.prop(L"Enabled", &T::Enabled, &T::SetEnabled);
  b.prop(L"Visible", &T::Visible, &T::SetVisible);
  b.prop(L"ShowHint", &T::ShowHint, &T::SetShowHint);
  b.prop(L"ParentShowHint", &T::ParentShowHint, &T::SetParentShowHint);
  b.prop(L"DragCursor", &T::DragCursor, &T::SetDragCursor).type(TCursorTypeInfo());
  b.prop(L"DragKind", &T::DragKind, &T::SetDragKind);
  b.prop(L"DragMode", &T::DragMode, &T::SetDragMode);
  b.prop(L"OnClick", &T::OnClick, &T::OnClick);
  b.prop(L"OnDblClick", &T::OnDblClick, &T::OnDblClick);
  b.prop(L"OnContextPopup", &T::OnContextPopup, &T::OnContextPopup);
  b.prop(L"OnDragDrop", &T::OnDragDrop, &T::OnDragDrop);
  b.prop(L"OnDragOver", &T::OnDragOver, &T::OnDragOver);
  b.prop(L"OnEndDrag", &T::OnEndDrag, &T::OnEndDrag);
  b.prop(L"OnStartDrag", &T::OnStartDrag, &T::OnStartDrag);
  b.prop(L"OnEndDock", &T::OnEndDock, &T::OnEndDock);
  b.prop(L"OnStartDock", &T::OnStartDock, &T::OnStartDock);
  b.prop(L"OnMouseActivate", &T::OnMouseActivate, &T::OnMouseActivate);
  b.prop(L"OnMouseDown", &T::OnMouseDown, &T::OnMouseDown);
  b.prop(L"OnMouseMove", &T::OnMouseMove, &T::OnMouseMove);
  b.prop(L"OnMouseUp", &T::OnMouseUp, &T::OnMouseUp);
  b.prop(L"OnMouseEnter", &T::OnMouseEnter, &T::OnMouseEnter);
  b.prop(L"OnMouseLeave", &T::OnMouseLeave, &T::OnMouseLeave);
}

// Windowed controls add focus, tab order and keys.
template <class T>
void PublishWinControlProps(TClassBuilder<T>& b) {
  PublishControlProps(b);
  b.prop(L"TabOrder", &T::TabOrder, &T::SetTabOrder);
  b.prop(L"TabStop", &T::TabStop, &T::SetTabStop);
  b.prop(L"DoubleBuffered", &T::DoubleBuffered, &T::SetDoubleBuffered);
  b.prop(L"OnEnter", &T::OnEnter, &T::OnEnter);
  b.prop(L"OnExit", &T::OnExit, &T::OnExit);
  b.prop(L"OnKeyDown", &T::OnKeyDown, &T::OnKeyDown);
  b.prop(L"OnKeyPress", &T::OnKeyPress, &T::OnKeyPress);
  b.prop(L"OnKeyUp", &T::OnKeyUp, &T::OnKeyUp);
}

// The mouse, drag and dock events a graphic control publishes again, in the order the bars
// and the skin button store them.
template <class T>
void PublishMouseDragEvents(TClassBuilder<T>& b) {
  b.prop(L"OnContextPopup", &T::OnContextPopup, &T::OnContextPopup);
  b.prop(L"OnDragDrop", &T::OnDragDrop, &T::OnDragDrop);
  b.prop(L"OnDragOver", &T::OnDragOver, &T::OnDragOver);
  b.prop(L"OnEndDock", &T::OnEndDock, &T::OnEndDock);
  b.prop(L"OnEndDrag", &T::OnEndDrag, &T::OnEndDrag);
  b.prop(L"OnMouseActivate", &T::OnMouseActivate, &T::OnMouseActivate);
  b.prop(L"OnMouseDown", &T::OnMouseDown, &T::OnMouseDown);
  b.prop(L"OnMouseEnter", &T::OnMouseEnter, &T::OnMouseEnter);
  b.prop(L"OnMouseLeave", &T::OnMouseLeave, &T::OnMouseLeave);
  b.prop(L"OnMouseMove", &T::OnMouseMove, &T::OnMouseMove);
  b.prop(L"OnMouseUp", &T::OnMouseUp, &T::OnMouseUp);
  b.prop(L"OnStartDock", &T::OnStartDock, &T::OnStartDock);
  b.prop(L"OnStartDrag", &T::OnStartDrag, &T::OnStartDrag);
}
