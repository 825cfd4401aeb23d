/*
 * Builds and dismantles the timeline that each test works on. SetUp puts a fresh manager on one
 * form kept for the whole run, routes its commands to an undo manager and, if the media exists,
 * binds the service and opens the resource library. Open and FirstTransition draw resources from
 * that library and return empty when it is absent; AddClip turns such a resource into a clip
 * through an undoable command. FreeSharedForm must run once, after the last test.
 */
#include "timeline_support.h"

#include <cstdlib>
#include <utility>

#include "typinfo.h"
#include "ve_entry.h"

RW_REGISTER(TForwardingService) {}
RW_REGISTER(TRefusingService) {}
RW_REGISTER(TUndoHub) {}

namespace {
// One form for the whole run: freeing a shown form costs a couple of seconds under Wine.
TSkinForm* gSharedForm = nullptr;
}  // namespace

void TypeKey(WORD Vk, bool Ctrl) {
  if (Ctrl) {
    SendKey(Vk, {VK_CONTROL});
  } else {
    SendKey(Vk);
  }
  Pump();
}

void FreeSharedForm() {
  if (gSharedForm) Free(std::exchange(gSharedForm, nullptr));
}

void TimelineOnScreen::SetUp() {
  if (!gSharedForm) gSharedForm = ShowSkinForm(40, 40, 880, 300, false);
  Form = gSharedForm;
  // With the full control the manager belongs to it, so TearDown frees the control alone;
  // otherwise the manager is freed directly.
  if (WithControl) {
    Control = Create<TQzTimeLineControl>(Form);
    Control->SetParent(Form);
    Control->SetBounds(10, 40, 860, 204);
    Manager = Control->TracksManager();
  } else {
    Manager = Create<TTracksManager>(Form);
    Manager->SetParent(Form);
    Manager->SetBounds(20, 40, 800, 203);
  }
  Undo.reset(Create<TCommandManager>());
  Hub.reset(Create<TUndoHub>());
  Hub->Undo = Undo.get();
  Manager->OnCommand = Bind(Undo.get(), &TCommandManager::AddCommand);
  Manager->OnBeginGroup = Bind(Hub.get(), &TUndoHub::BeginGroup);
  Manager->OnEndGroup = Bind(Hub.get(), &TUndoHub::EndGroup);
  Manager->OnKeyDown = Bind(Hub.get(), &TUndoHub::KeyDown);
  Form->Show();
  Pump();
  if (!WithEngine || MediaFile(L"clip4s.avi").empty()) return;
  Service = Create<TTimeLineService>();
  Intf = TIntf<ITLService>(Service);
  TIntf<IInterface> track;
  Intf->GetTrack(0, 0, track);
  // A service that yields no track counts as no engine: dropping Intf makes HasEngine false, and
  // tests can skip.
  if (!track) {
    Intf.Reset();
    return;
  }
  ITessary* lib = nullptr;
  if (CreateResourceInstance(&lib) == S_OK) *Library.Put() = lib;
  Manager->SetTLService(Intf.Get());
}

void TimelineOnScreen::TearDown() {
  // Commands may hold controls the manager no longer does: they go first.
  Undo.reset();
  if (Control) Free(Control);
  else Free(Manager);
  Control = nullptr;
  Pump();
  // The library and service references go only after the controls that may still use them.
  Library.Reset();
  Intf.Reset();
}

TIntf<IInterface> TimelineOnScreen::Open(const wchar_t* MediaName) {
  TIntf<IInterface> out;
  IAVResource* r = nullptr;
  if (Library && SUCCEEDED(Library->OpenFile(MediaFile(MediaName).c_str(), &r)) && r) *out.Put() = static_cast<IUnknown*>(r);
  return out;
}

TIntf<IInterface> TimelineOnScreen::FirstTransition() {
  TIntf<IInterface> out;
  IVideoTransMgr* mgr = nullptr;
  if (!Library || FAILED(Library->GetTransitionManager(&mgr)) || !mgr) return out;
  TIntf<IVideoTransMgr> m;
  *m.Put() = mgr;
  ITransitionResource* t = nullptr;
  if (SUCCEEDED(m->Load()) && SUCCEEDED(m->GetItem(0, &t)) && t) *out.Put() = static_cast<IUnknown*>(t);
  return out;
}

// Executes the command directly, then hands it to the undo manager on success. On failure the
// command is freed and the result is null.
TBaseClip* TimelineOnScreen::AddClip(uint8_t Kind, const TIntf<IInterface>& Resource, int Row, int64_t Ms,
                                     const UnicodeString& Name) {
  TClipInfo item;
  item.ClipType = Kind;
  item.TrackKind = Row;
  item.SourceName = Name;
  item.Position = Ms;
  item.Resource = Resource;
  auto* cmd = Create<TBatchAddClipListCommand>(Manager, std::vector<TClipInfo>{item});
  // Run takes the command (kept for undo or freed); read the clip first.
  const bool ok = cmd->Execute();
  TBaseClip* clip = ok && !cmd->Clips().empty() ? cmd->Clips().back() : nullptr;
  if (ok) KeepCommand(cmd);
  else Free(cmd);
  return clip;
}

WideString TimelineOnScreen::Text() {
  WideString t;
  EXPECT_TRUE(Manager->GetProjectText(t));
  return t;
}

void TimelineOnScreen::PaintInto(TTestDib& Dib) {
  Manager->Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(Dib.DC()), reinterpret_cast<LPARAM>(Dib.DC()));
  Manager->PaintAll(Dib.DC());
  // GDI may batch its calls; the flush gets them into the bitmap before a test reads its memory.
  GdiFlush();
}
