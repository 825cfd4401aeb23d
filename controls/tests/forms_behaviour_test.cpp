// Docking to screen edges, the modal loop that disables only the owner, the skinned hint
// window, and forms read from their XML file or resource.
#include <windows.h>
#include <shellapi.h>

#include "WideFileUtils.h"
#include "forms_support.h"

// Puts live forms and hint windows through edge docking, nested modal loops, hint placement and
// the loading of a form's contents on construction. Docking and hint tests call the object's own
// methods and read back positions and states. The modal test can't assert from outside while the
// loops run, so a script object bound to both forms' OnActivate notes the window states there, and
// the test checks them once the outer ShowModal has returned. The two probe classes differ in
// nothing but their name; one has contents to load and the other has none.
class TXfmProbeForm : public TSkinForm {
  RW_CLASS(TXfmProbeForm, TSkinForm)
};
RW_REGISTER(TXfmProbeForm) {}

class TNoResourceForm : public TSkinForm {
  RW_CLASS(TNoResourceForm, TSkinForm)
};
RW_REGISTER(TNoResourceForm) {}

// Opens a nested modal form from the outer one's OnShow and records what each saw.
class TModalScript : public TObject {
  RW_CLASS(TModalScript, TObject)
public:
  TSkinForm* Outer = nullptr;
  TSkinForm* Inner = nullptr;
  TSkinForm* Bystander = nullptr;
  // Starts at -1 so that a script that never ran can't pass for an mrOk result.
  int InnerResult = -1;
  bool OuterDisabledDuringInner = false;
  bool BystanderEnabledDuringInner = false;
  bool OuterEnabledAfterInner = false;
  bool Started = false;
  void OuterActivate(TObject*) {
    // Closing the inner form can activate the outer one again; without this guard the inner form
    // would be shown a second time.
    if (Started) return;
    Started = true;
    ActiveAtStart = GetActiveWindow();
    // Blocks until InnerShow has set the inner result, so the next line samples the outer window
    // after the nested loop has ended.
    InnerResult = Inner->ShowModal();
    OuterEnabledAfterInner = IsWindowEnabled(Outer->Handle()) != 0;
    Outer->SetModalResult(mrCancel);
    // WM_NULL does nothing itself, but it wakes a loop that is waiting for a message so that it
    // can notice the modal result.
    PostMessageW(Outer->Handle(), WM_NULL, 0, 0);
  }
  // Used only in the failure text of the OuterDisabledDuringInner check, to show which windows
  // were active and owning.
  HWND ActiveAtStart = nullptr, InnerOwner = nullptr;
  // Runs inside the inner form's ShowModal, the one time when the outer form must be disabled and
  // the bystander still enabled.
  void InnerShow(TObject*) {
    InnerOwner = GetWindow(Inner->Handle(), GW_OWNER);
    OuterDisabledDuringInner = !IsWindowEnabled(Outer->Handle());
    BystanderEnabledDuringInner = IsWindowEnabled(Bystander->Handle()) != 0;
    Inner->SetModalResult(mrOk);
    PostMessageW(Inner->Handle(), WM_NULL, 0, 0);
  }
};
RW_REGISTER(TModalScript) {}

namespace {

TEST(Docking, SnapsWithinTheSnapDistanceOfEachEdgeAndNotBeyond) {
  TSkinForm* f = ShowSkinForm(200, 200, 300, 200);
  TRect b{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  int buf = f->SnapBuffer();
  int w = f->Width(), h = f->Height();
  // Each pair straddles the limit. With a snap distance of 10, x = 9 goes to 0 but x = 10 stays;
  // on a 1920 wide screen a form 300 wide snaps from 1611 to 1620 but stays at 1610. The top and
  // bottom cases start beyond the edge and must be pulled back.
  struct Case {
    int X, Y, WantX, WantY;
    TAutoDockPos Pos;
  } cases[] = {
      {buf - 1, 300, 0, 300, dpLeft},
      {buf, 300, buf, 300, dpNone},
      {400, -(buf - 1), 400, 0, dpTop},
      {int(b.right) - w - (buf - 1), 300, int(b.right) - w, 300, dpRight},
      {int(b.right) - w - buf, 300, int(b.right) - w - buf, 300, dpNone},
      {400, int(b.bottom) - h + (buf - 1), 400, int(b.bottom) - h, dpBottom},
  };
  // No edge is snapped to where the taskbar lies.
  APPBARDATA abd{};
  abd.cbSize = sizeof abd;
  // UINT(-1) stands for no known taskbar and fails the "< 4" test below, so no edge counts as
  // blocked.
  UINT taskbar = SHAppBarMessage(ABM_GETTASKBARPOS, &abd) ? abd.uEdge : UINT(-1);
  // Indexed by the taskbar's uEdge, so the order must stay that of ABE_LEFT, ABE_TOP, ABE_RIGHT
  // and ABE_BOTTOM, 0 to 3.
  const TAutoDockPos edgeOf[] = {dpLeft, dpTop, dpRight, dpBottom};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.X << "," << c.Y);
    // The cases share one form, so the dock position left by the previous case is cleared first.
    f->SetDockPos(dpNone);
    int x = c.X, y = c.Y;
    f->SnapToScreenEdges(x, y);
    bool blocked = taskbar < 4 && edgeOf[taskbar] == c.Pos;
    EXPECT_EQ(x, blocked ? c.X : c.WantX);
    EXPECT_EQ(y, blocked ? c.Y : c.WantY);
    EXPECT_EQ(f->DockPos(), blocked ? dpNone : c.Pos);
  }
  Free(f);
}

TEST(Docking, ADockedFormSlidesToATwoPixelStripAndBack) {
  TSkinForm* f = ShowSkinForm(200, 200, 300, 200);
  int right = GetSystemMetrics(SM_CXSCREEN);
  // Three pixels short of the right edge, near enough for ApplyDockSnap to move the form flush
  // with it.
  f->SetBounds(right - f->Width() - 3, 200, f->Width(), f->Height());
  f->ApplyDockSnap();
  ASSERT_EQ(f->DockPos(), dpRight);
  EXPECT_EQ(f->Left(), right - f->Width());
  f->SlideDock(true);
  EXPECT_TRUE(f->Collapsed());
  EXPECT_EQ(f->Left(), right - 2);
  f->SlideDock(false);
  EXPECT_FALSE(f->Collapsed());
  EXPECT_EQ(f->Left(), right - f->Width());
  Free(f);
}

TEST(ModalLoop, NestedModalFormsDisableOnlyTheirOwner) {
  TSkinForm* main = ShowSkinForm(50, 50, 400, 300);
  TSkinForm* bystander = ShowSkinForm(500, 50, 200, 150);
  auto* script = Create<TModalScript>();
  // The outer and inner forms must still be hidden here, because ShowModal raises for a visible
  // form, as the last check shows with main.
  script->Outer = ShowSkinForm(80, 80, 300, 200, false);
  script->Inner = ShowSkinForm(120, 120, 200, 150, false);
  script->Bystander = bystander;
  script->Outer->OnActivate = Bind(script, &TModalScript::OuterActivate);
  script->Inner->OnActivate = Bind(script, &TModalScript::InnerShow);
  SetActiveWindow(main->Handle());
  Pump();
  // Returns only after the whole script: OuterActivate opens the inner form, InnerShow ends it
  // with mrOk, then the outer one ends with mrCancel.
  int outer = script->Outer->ShowModal();
  EXPECT_EQ(outer, mrCancel);
  EXPECT_EQ(script->InnerResult, mrOk);
  EXPECT_TRUE(script->OuterDisabledDuringInner) << script->ActiveAtStart << " outer " << script->Outer->Handle() << " main " << main->Handle() << " owner " << script->InnerOwner << " app " << Application->Handle();
  EXPECT_TRUE(script->BystanderEnabledDuringInner);
  EXPECT_TRUE(script->OuterEnabledAfterInner);
  EXPECT_TRUE(IsWindowEnabled(main->Handle()));
  EXPECT_FALSE(script->Outer->Visible());
  EXPECT_FALSE(script->Inner->Visible());
  EXPECT_THROW(main->ShowModal(), EInvalidOperation) << "a visible form cannot become modal";
  Free(script->Inner);
  Free(script->Outer);
  Free(script);
  Free(bystander);
  Free(main);
}

TEST(HintWindow, IsTheApplicationsClassAndStaysOnTheMonitor) {
  EXPECT_EQ(HintWindowClass, TQzHintWindow::StaticClass());
  auto* hint = Create<TQzHintWindow>(static_cast<TComponent*>(nullptr));
  int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  // Reaches 60 pixels past the right edge and 10 past the bottom, so the window has to be moved
  // back. The rectangle is 20 high, which gives the 24 expected below.
  hint->ActivateHint(TRect{sw - 40, sh - 10, sw + 60, sh + 10}, L"Close");
  RECT r;
  GetWindowRect(hint->Handle(), &r);
  EXPECT_LE(r.right, sw);
  EXPECT_LE(r.bottom, sh);
  EXPECT_GE(r.top, 0);
  EXPECT_EQ(r.bottom - r.top, 24) << "four pixels are added below the text";
  EXPECT_TRUE(IsWindowVisible(hint->Handle()));
  EXPECT_NE(hint->LastActivation(), 0u);
  hint->ActivateHint(TRect{-50, -50, 10, -30}, L"Close");
  GetWindowRect(hint->Handle(), &r);
  EXPECT_GE(r.left, 0);
  EXPECT_GE(r.top, 0) << "the top is kept on the monitor";
  MSG m{};
  // Mere movement over a frame must not count as a hint message, while a click or a key press
  // must.
  m.message = WM_NCMOUSEMOVE;
  EXPECT_FALSE(hint->IsHintMsg(m));
  m.message = WM_NCLBUTTONDOWN;
  EXPECT_TRUE(hint->IsHintMsg(m));
  m.message = WM_KEYDOWN;
  EXPECT_TRUE(hint->IsHintMsg(m));
  Free(hint);
}

TEST(HintWindow, ACaptionButtonSuppliesItsHint) {
  TSkinForm* f = ShowSkinForm(100, 100, 400, 300);
  f->CloseButton()->SetHint(L"Close the window");
  TRect c = f->CloseButton()->BoundsRect;
  THintInfo info;
  info.HintControl = f;
  // The button lies in the caption, above the client area, so its client y is negative; the hint
  // code has to cope with that.
  info.CursorPos = f->WindowToClient(TPoint{c.left + 2, c.top + 2});
  TCMHintShow msg{CM_HINTSHOW, 0, &info, 0};
  f->Dispatch(&msg);
  EXPECT_EQ(info.HintStr, L"Close the window");
  EXPECT_EQ(info.HintWindowClass, TQzHintWindow::StaticClass());
  TPoint tl = f->WindowToClient(TPoint{c.left, c.top});
  EXPECT_EQ(info.CursorRect.left, tl.x);
  EXPECT_EQ(info.CursorRect.top, tl.y);
  Free(f);
}

TEST(FormLoading, AnXfmBesideTheProgramBeatsTheResource) {
  UnicodeString file = WideAppFilePath(L"TXfmProbeForm.xfm");
  // The resource round must come before the file is written, since the file would win.
  auto* fromResource = Create<TXfmProbeForm>(static_cast<TComponent*>(nullptr));
  EXPECT_EQ(fromResource->Caption(), L"from resource");
  EXPECT_TRUE(fromResource->FormFileName().empty());
  Free(fromResource);
  {
    HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    const char xml[] = "<xform><TXfmProbeForm Name=\"XfmProbeForm\" Caption=\"from xml\"/></xform>";
    DWORD n = 0;
    WriteFile(h, xml, sizeof xml - 1, &n, nullptr);
    // Opened without sharing, the file can't be read by the form until this handle is closed.
    CloseHandle(h);
  }
  auto* fromXml = Create<TXfmProbeForm>(static_cast<TComponent*>(nullptr));
  EXPECT_EQ(fromXml->Caption(), L"from xml");
  EXPECT_FALSE(fromXml->FormFileName().empty());
  Free(fromXml);
  // Left behind, the file would also feed later constructions of this class, such as those in the
  // live object test.
  DeleteFileW(file.c_str());
}

TEST(FormLoading, AFormClassWithoutFileOrResourceRaises) {
  int before = TObject::LiveInstances();
  EXPECT_THROW(Create<TNoResourceForm>(static_cast<TComponent*>(nullptr)), EResNotFound);
  // The exception leaves the constructor, so the partly built form and whatever it had created
  // must be gone too.
  EXPECT_EQ(TObject::LiveInstances(), before);
}

TEST(FormLoading, ConstructingAndFreeingLeavesNoLiveObject) {
  // A first round fills the skin's shared image cache; the second must give back all it made.
  Free(Create<TXfmProbeForm>(static_cast<TComponent*>(nullptr)));
  int before = TObject::LiveInstances();
  TSkinForm* f = Create<TXfmProbeForm>(static_cast<TComponent*>(nullptr));
  f->SetShowAnimate(false);
  f->Show();
  Pump();
  Free(f);
  EXPECT_EQ(TObject::LiveInstances(), before);
}

}  // namespace
