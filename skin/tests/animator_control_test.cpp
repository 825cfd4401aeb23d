// Controls bound to skin parts: the skin name, a real windowed control whose fade follows
// its hot, pressed and disabled states (pixels read from 32-bit DIB sections), and a skin
// reload while its frames play.
#include "ControlSkinPart.h"
#include "SkinDraw.h"
#include "animator_support.h"
#include "controls.h"
#include "rw_dib.h"
#include "rw_gui_test.h"
#include "rw_test.h"

namespace {

const char kButtons[] = R"(<Skin>
  <Item name="Button">
    <Part><State type="box"><Brush Color="clRed" /></State>
          <State type="box"><Brush Color="clLime" /></State>
          <State type="box"><Brush Color="clBlue" /></State>
          <State type="box"><Brush Color="clGray" /></State></Part>
    <Part id="2"><State type="box"><Brush Color="clYellow" /></State></Part>
  </Item>
  <Item name="Spinner">
    <Part><State type="box"><Brush Color="clRed" /><Animation FrameCount="3" FrameDelay="10" /></State></Part>
  </Item></Skin>)";

// One byte of the fade's blend: To over From at weight Alpha (source alpha 255).
int BlendByte(int From, int To, int Alpha) {
  const int w = (256 * Alpha) >> 8;
  return (From * 256 + (To - From) * w + 128) >> 8;
}
COLORREF Blend(COLORREF From, COLORREF To, int Alpha) {
  return RGB(BlendByte(GetRValue(From), GetRValue(To), Alpha), BlendByte(GetGValue(From), GetGValue(To), Alpha),
             BlendByte(GetBValue(From), GetBValue(To), Alpha));
}

const COLORREF kRed = RGB(255, 0, 0), kLime = RGB(0, 255, 0), kBlue = RGB(0, 0, 255), kGray = RGB(128, 128, 128);

// A top-level host window.
class THost : public TTestTopWindow {
  RW_CLASS(THost, TTestTopWindow)
public:
  void Init(TComponent* AOwner) override {
    inherited::Init(AOwner);
    FVisible = false;  // shown by the test
    SetColor(clWhite);
  }
};

// A skinned push button as the skinned controls are written: a skin part, a fade animator
// made on first paint, the state chosen from enabled, hot and pressed.
class TFadeButton : public TCustomControl {
  RW_CLASS(TFadeButton, TCustomControl)
public:
  void Init(TComponent* AOwner) override {
    inherited::Init(AOwner);
    FSkin.Init(this);
  }
  void SetSkinName(const UnicodeString& Name) {
    if (FSkin.SetSkinName(Name)) FSkin.ResolvePart();
  }
  void WndProc(TMessage& Message) override {
    switch (Message.Msg) {
      case CM_SKINCHANGED: FSkin.ResolvePart(); break;
      case WM_LBUTTONDOWN: Pressed = true; break;
      case WM_LBUTTONUP: Pressed = false; break;
      case CM_ENABLEDCHANGED: TSkinFadeAnimator::Stop(FFade.get()); break;
      default: break;
    }
    inherited::WndProc(Message);
  }
  TControlSkinPart& Skin() { return FSkin; }
  TControlSkinFadeAnimator* Fade() const { return FFade.get(); }
  bool Pressed = false;
  bool Animate = true;  // false: the test ticks the fade by hand
  int Paints = 0;
  int Draws = 0;  // paints that drew the face themselves

protected:
  void Destroy() override {
    FFade.reset();
    FSkin.Done();
    inherited::Destroy();
  }
  void Paint() override {
    ++Paints;
    if (!FFade) FFade.reset(Create<TControlSkinFadeAnimator>(this, Animate));
    const bool hot = MouseInClient();
    FFade->SetStateEx(Enabled(), hot, Pressed, false);
    const RECT r = ClientRect();
    if (!FFade->BeginPaint(Canvas(), r)) return;
    ++Draws;
    TSkinItemState* s = SelectPartState(FSkin.Part, Enabled(), hot, Pressed && hot, false);
    FSkin.SetState(s, true);
    if (s) DrawSkinState(s, Canvas(), r, FSkin.Animator->FrameIndex());
    FFade->EndPaint(true);
  }

private:
  TControlSkinPart FSkin;
  TOwned<TControlSkinFadeAnimator> FFade;
};

// Sends CM_SKINCHANGED to its control tree when the skin is reloaded, as forms do.
class TBroadcaster : public TObject {
  RW_CLASS(TBroadcaster, TObject)
public:
  TControl* Target = nullptr;
  void Reloaded(TObject*, int Phase) {
    if (Phase == 0) TQzSkinEngine::BroadcastSkinChanged(Target);
  }
};

}  // namespace
RW_REGISTER(TBroadcaster) {}
RW_REGISTER(THost) {}
RW_REGISTER(TFadeButton) {}
namespace {

class SkinnedControl : public AnimatorTest {
protected:
  void SetUp() override {
    AnimatorTest::SetUp();
    ASSERT_TRUE(Load(L"buttons.xml", kButtons));
    Engine->ReloadList = {L"buttons.xml"};
    FSavedEngine = SkinEngine;
    SkinEngine = Engine;
    SetCursorPos(2, 2);  // away from the test window
    Host = Create<THost>(nullptr);
    Host->SetBounds(100, 100, 200, 100);
    Host->Show();
    Button = Create<TFadeButton>(Host);
    Button->SetBounds(10, 10, 40, 20);
    Button->SetParent(Host);
  }
  void TearDown() override {
    FreeAndNil(Host);
    ProcessMessages();
    SkinEngine = FSavedEngine;
    AnimatorTest::TearDown();
  }
  // The button painted into a fresh DIB; the colour of its middle.
  COLORREF Painted() {
    TTestDib dib(40, 20);
    SendMessageW(Button->Handle(), WM_PAINT, reinterpret_cast<WPARAM>(dib.DC()), 0);
    return dib.ColorAt(20, 10);
  }
  void Step() {
    FakeNow += 15;
    Button->Fade()->Tick();
  }
  THost* Host = nullptr;
  TFadeButton* Button = nullptr;
  TQzSkinEngine* FSavedEngine = nullptr;
};

TEST_F(SkinnedControl, SkinNamesNamePartsAndResolveThroughTheEngine) {
  TControlSkinPart& p = Button->Skin();
  EXPECT_EQ(p.GetSkinName(), L"");
  EXPECT_TRUE(p.SetSkinName(L"Button(2)"));
  EXPECT_EQ(p.SkinName, L"Button");
  EXPECT_EQ(p.PartIndex, 2);
  EXPECT_EQ(p.GetSkinName(), L"Button(2)");
  EXPECT_FALSE(p.HasPart());  // resolving is the caller's step
  p.ResolvePart();
  ASSERT_TRUE(p.HasPart());
  EXPECT_EQ(p.Part, Part(L"Button", 2));
  EXPECT_FALSE(p.SetSkinName(L"Button(2)"));  // the same text changes nothing
  EXPECT_EQ(p.Part, Part(L"Button", 2));

  EXPECT_TRUE(p.SetSkinName(L"Nothing"));
  p.ResolvePart();
  EXPECT_FALSE(p.HasPart());
  p.ApplyToControl(Button);  // nothing to apply, and no failure
  EXPECT_EQ(Button->Width(), 40);
  // Without an engine nothing resolves.
  SkinEngine = nullptr;
  p.SetSkinName(L"Button");
  p.ResolvePart();
  EXPECT_FALSE(p.HasPart());
}

TEST_F(SkinnedControl, AWholeItemBindingDropsThePartNumberAndBindsNothingForNoName) {
  TControlSkinItem item(L"Button");
  struct Case {
    const wchar_t* Text;
    bool Changes;
    const wchar_t* Name;
  };
  const Case cases[] = {
      {L"Button(2)", false, L"Button"},
      {L"Nothing", true, L"Nothing"},
      {L"(2)", true, L""},
      {L"", false, L""},
      {L"Button", true, L"Button"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "text \"" << rwtest_detail::Narrow(c.Text) << "\"");
    EXPECT_EQ(item.SetSkinName(c.Text), c.Changes);
    EXPECT_EQ(item.SkinName, c.Name);
    item.Resolve();
    EXPECT_EQ(item.Item != nullptr, item.SkinName == L"Button");
  }
}

TEST_F(SkinnedControl, TheFadeFollowsHotPressedAndDisabled) {
  Button->Animate = false;
  Button->SetSkinName(L"Button");
  ASSERT_TRUE(Button->Skin().HasPart());
  EXPECT_EQ(Hex(Painted()), Hex(kRed));

  // The mouse enters: each step blends the hot look over the normal one; the face is not
  // drawn again meanwhile.
  SendMessageW(Button->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  ASSERT_TRUE(Button->MouseInClient());
  EXPECT_EQ(Hex(Painted()), Hex(Blend(kRed, kLime, 64)));
  ASSERT_TRUE(Button->Fade()->Running());
  for (int alpha : {128, 191, 255}) {
    Step();
    const int draws = Button->Draws;
    EXPECT_EQ(Hex(Painted()), Hex(Blend(kRed, kLime, alpha))) << alpha;
    EXPECT_EQ(Button->Draws, draws);
  }
  Step();
  EXPECT_FALSE(Button->Fade()->Running());
  EXPECT_EQ(Hex(Painted()), Hex(kLime));

  // Pressing stops any fade: the down look at once.
  SendMessageW(Button->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  EXPECT_EQ(Hex(Painted()), Hex(kBlue));
  EXPECT_FALSE(Button->Fade()->Running());
  SendMessageW(Button->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(Hex(Painted()), Hex(kLime));

  // Leaving fades out over ten steps; disabling in the middle shows the disabled look.
  Button->Perform(CM_MOUSELEAVE, 0, 0);
  ASSERT_FALSE(Button->MouseInClient());
  EXPECT_EQ(Hex(Painted()), Hex(Blend(kLime, kRed, 26)));
  Step();
  EXPECT_EQ(Hex(Painted()), Hex(Blend(kLime, kRed, 51)));
  Button->SetEnabled(false);
  EXPECT_FALSE(Button->Fade()->Running());
  EXPECT_EQ(Hex(Painted()), Hex(kGray));
}

TEST_F(SkinnedControl, TheThreadCarriesTheFadeToTheHotLook) {
  SetSkinAnimatorClock(nullptr);
  Button->SetSkinName(L"Button");
  EXPECT_EQ(Hex(Painted()), Hex(kRed));
  SendMessageW(Button->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  ASSERT_TRUE(Button->MouseInClient());
  EXPECT_EQ(Hex(Painted()), Hex(Blend(kRed, kLime, 64)));
  ASSERT_TRUE(Button->Fade()->Registered());
  const int draws = Button->Draws;
  const int paints = Button->Paints;
  // The window repaints on the main thread as the steps arrive, from blends only.
  EXPECT_TRUE(RunUntil([&] { return !Button->Fade()->Running() && !Button->Fade()->ChangePending(); }));
  EXPECT_GT(Button->Paints, paints);
  EXPECT_LE(Button->Draws, draws + 1);  // at most the final look, drawn once the fade ended
  EXPECT_EQ(Hex(Painted()), Hex(kLime));
}

TEST_F(SkinnedControl, AResizeDuringAFadeDropsTheBlend) {
  Button->Animate = false;
  Button->SetSkinName(L"Button");
  EXPECT_EQ(Hex(Painted()), Hex(kRed));
  SendMessageW(Button->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(Hex(Painted()), Hex(Blend(kRed, kLime, 64)));
  Step();
  Button->SetBounds(10, 10, 30, 20);  // the buffers now differ from the control
  TTestDib dib(40, 20);
  SendMessageW(Button->Handle(), WM_PAINT, reinterpret_cast<WPARAM>(dib.DC()), 0);
  EXPECT_EQ(Hex(dib.ColorAt(15, 10)), Hex(kLime));
  EXPECT_EQ(Hex(dib.ColorAt(29, 19)), Hex(kLime));
  EXPECT_FALSE(Button->Fade()->Running());
}

TEST_F(SkinnedControl, AReloadWhileFramesPlayKeepsTheAnimatorGoing) {
  SetSkinAnimatorClock(nullptr);
  Button->SetSkinName(L"Spinner");
  ASSERT_TRUE(Button->Skin().HasPart());
  Painted();  // the first paint binds the frame animator
  TControlSkinFrameAnimator* a = Button->Skin().Animator.get();
  ASSERT_NE(a, nullptr);
  ASSERT_TRUE(a->Registered());
  EXPECT_EQ(a->FrameCount(), 3);
  // Frames are repainted through the main thread's message loop.
  const int paints = Button->Paints;
  EXPECT_TRUE(RunUntil([&] { return Button->Paints > paints + 3; }));

  // The skin file changes and is reloaded; the controls look their parts up again while
  // the old skin still exists.
  std::string changed = kButtons;
  changed.replace(changed.find("FrameCount=\"3\""), 14, "FrameCount=\"4\"");
  Write(L"buttons.xml", changed);
  TSkinItemPart* old = Button->Skin().Part;
  TOwned<TBroadcaster> b(Create<TBroadcaster>());
  b->Target = Host;
  Engine->AddSkinListener(TQzSkinEngine::TSkinListener(b.get(), &TBroadcaster::Reloaded));
  ASSERT_TRUE(Engine->ReloadSkin());
  Engine->RemoveSkinListener(TQzSkinEngine::TSkinListener(b.get(), &TBroadcaster::Reloaded));
  ASSERT_TRUE(Button->Skin().HasPart());
  EXPECT_NE(Button->Skin().Part, old);
  // The same animator plays on, now with the new strip's four frames.
  EXPECT_EQ(Button->Skin().Animator.get(), a);
  EXPECT_TRUE(RunUntil([&] { return a->FrameIndex() == 3; }));
  EXPECT_TRUE(a->Registered());
  EXPECT_EQ(SkinAnimatorThread->List()->IndexOf(a), 0);
}

}  // namespace
