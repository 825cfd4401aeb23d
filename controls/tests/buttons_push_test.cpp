// The skinned push button under Wine: its looks against the default skin's state images,
// the themed face without a skin, glyph layout, mouse, Space, Enter and Escape through real
// messages, the modal result, and a skin reload.
#include <filesystem>
#include <fstream>

#include "GPGraphics.h"
#include "Langs.h"
#include "QzSkinEngine.h"
#include "buttons_support.h"
#include "stdctrls.h"
#include "streams.h"
#include "themes.h"

namespace {

// Exposes the layout the button computes.
class TProbeButton : public TQzButton {
  RW_CLASS(TProbeButton, TQzButton)
public:
  SIZE GlyphSize() { return GetGlyphSize(); }
};

}  // namespace
RW_REGISTER(TProbeButton) {}
namespace {

constexpr int kW = 100, kH = 30;

class PushButton : public ButtonsTest {
public:
  void SetUp() override {
    ButtonsTest::SetUp();
    Button = Create<TProbeButton>(Form);
    Button->SetBounds(20, 20, kW, kH);
    Button->SetParent(Form);
    Button->OnClick = Clicks.Event();
    Pump();
  }
  void TearDown() override {
    ThemeServices()->SetOverride(toAuto);
    ButtonsTest::TearDown();
    TObject::Free(&Clicks);
  }
  // The button painted into Dib with no fade under way (a change of look starts one; it
  // is ended first so the look itself is drawn).
  void Paint(TDib& Dib) {
    {
      TDib scratch(kW, kH);
      SendMessageW(Button->Handle(), WM_PAINT, reinterpret_cast<WPARAM>(scratch.DC()), 0);
    }
    TSkinFadeAnimator::Stop(Button->FadeAnimator());
    SendMessageW(Button->Handle(), WM_PAINT, reinterpret_cast<WPARAM>(Dib.DC()), 0);
  }
  void Mouse(UINT Msg, int X, int Y, WPARAM Keys = 0) {
    SendMessageW(Button->Handle(), Msg, Keys, MAKELPARAM(X, Y));
  }
  void PostKey(HWND Wnd, WORD Key) {
    PostMessageW(Wnd, WM_KEYDOWN, Key, 1);
    PostMessageW(Wnd, WM_KEYUP, Key, LPARAM(0xC0000001));
    Pump();
  }
  TProbeButton* Button = nullptr;
  TClickLog& Clicks = *Create<TClickLog>();
};

struct LookCase {
  const char* Name;
  int State;  // the skin state expected on the face
  std::function<void(PushButton&)> Make;
};

TEST_F(PushButton, EachLookIsTheSkinsStateImage) {
  ASSERT_TRUE(Button->HasSkinPart());
  EXPECT_TRUE(Button->Transparent());  // the default face has an alpha channel
  EXPECT_TRUE(Button->DoubleBuffered());
  const LookCase cases[] = {
      {"normal", 0, [](PushButton&) {}},
      {"hot", 1, [](PushButton& t) { t.Mouse(WM_MOUSEMOVE, 5, 5); }},
      {"pressed", 2,
       [](PushButton& t) {
         t.Mouse(WM_MOUSEMOVE, 5, 5);
         t.Mouse(WM_LBUTTONDOWN, 5, 5, MK_LBUTTON);
       }},
      {"disabled", 3, [](PushButton& t) { t.Button->SetEnabled(false); }},
      {"focused", 4, [](PushButton& t) { t.Button->SetFocus(); }},
      {"default", 4, [](PushButton& t) { t.Button->SetDefault(true); }},
  };
  const TPoint points[] = {{kW / 2, kH / 2}, {kW / 2, 0}, {kW / 2, 1}, {0, kH / 2}, {kW - 1, kH - 2}};
  for (const LookCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TProbeButton* b = Create<TProbeButton>(Form);
    b->SetBounds(20, 80, kW, kH);
    b->SetParent(Form);
    std::swap(b, Button);
    c.Make(*this);
    TDib painted(kW, kH), expected(kW, kH);
    Paint(painted);
    TSkinItemState* st = TSkinItemPart::GetPartState(Button->SkinPart(), c.State);
    ASSERT_TRUE(st);
    DrawStateInto(expected, st, Rect(0, 0, kW, kH));
    for (const TPoint& p : points) EXPECT_EQ(Hex(painted.At(p.x, p.y)), Hex(expected.At(p.x, p.y))) << p.x << "," << p.y;
    // The middle of an opaque face is the middle of the state's own picture.
    if (c.State != 3) {
      TBitmap* image = st->GetBitmap();
      ASSERT_TRUE(image);
      const RECT src = st->GetRect();
      const TColor mid = image->Canvas()->Pixels((src.left + src.right) / 2, (src.top + src.bottom) / 2);
      EXPECT_EQ(Hex(painted.At(kW / 2, kH / 2)), Hex(ColorToRGB(mid)));
    }
    Mouse(WM_LBUTTONUP, 5, 5);
    std::swap(b, Button);
    TObject::Free(b);
  }
  // The looks differ where the test reads them: hot lights the face, focus the border.
  TDib normal(kW, kH), hot(kW, kH), focused(kW, kH);
  DrawStateInto(normal, TSkinItemPart::GetPartState(Button->SkinPart(), 0), Rect(0, 0, kW, kH));
  DrawStateInto(hot, TSkinItemPart::GetPartState(Button->SkinPart(), 1), Rect(0, 0, kW, kH));
  DrawStateInto(focused, TSkinItemPart::GetPartState(Button->SkinPart(), 4), Rect(0, 0, kW, kH));
  EXPECT_NE(Hex(normal.At(kW / 2, kH / 2)), Hex(hot.At(kW / 2, kH / 2)));
  EXPECT_NE(Hex(normal.At(kW / 2, 0)), Hex(focused.At(kW / 2, 0)));
}

TEST_F(PushButton, ClickOnReleaseInsideOnly) {
  Mouse(WM_MOUSEMOVE, 5, 5);
  Mouse(WM_LBUTTONDOWN, 5, 5, MK_LBUTTON);
  EXPECT_TRUE(Button->Pressed());
  EXPECT_TRUE(Button->Focused());
  EXPECT_TRUE(Button->Active());
  Mouse(WM_LBUTTONUP, 5, 5);
  EXPECT_FALSE(Button->Pressed());
  EXPECT_EQ(Clicks.Count, 1);

  // Leaving while held lets go of the press; coming back does not press again, and the
  // release outside does not click.
  Mouse(WM_LBUTTONDOWN, 5, 5, MK_LBUTTON);
  ASSERT_TRUE(Button->Pressed());
  Button->Perform(CM_MOUSELEAVE, 0, 0);
  EXPECT_FALSE(Button->Pressed());
  Mouse(WM_MOUSEMOVE, 6, 6, MK_LBUTTON);
  EXPECT_FALSE(Button->Pressed());
  Mouse(WM_LBUTTONUP, -20, -20);
  EXPECT_EQ(Clicks.Count, 1);

  // A second press soon after the first is a press, not a double click.
  EXPECT_EQ(GetClassLongW(Button->Handle(), GCL_STYLE) & CS_DBLCLKS, 0u);
  EXPECT_NE(GetClassLongW(Button->Handle(), GCL_STYLE) & CS_PARENTDC, 0u);
}

TEST_F(PushButton, SpaceClicksOnceAndShowsTheDownLookMeanwhile) {
  Button->SetFocus();
  Mouse(WM_MOUSEMOVE, 5, 5);
  PostMessageW(Button->Handle(), WM_KEYDOWN, VK_SPACE, 1);
  Pump();
  EXPECT_TRUE(Button->Pressed());
  EXPECT_EQ(Clicks.Count, 0);
  Mouse(WM_MOUSEMOVE, 5, 5);
  TDib painted(kW, kH), expected(kW, kH);
  Paint(painted);
  DrawStateInto(expected, TSkinItemPart::GetPartState(Button->SkinPart(), 2), Rect(0, 0, kW, kH));
  EXPECT_EQ(Hex(painted.At(kW / 2, kH / 2)), Hex(expected.At(kW / 2, kH / 2)));
  PostMessageW(Button->Handle(), WM_KEYUP, VK_SPACE, LPARAM(0xC0000001));
  Pump();
  EXPECT_EQ(Clicks.Count, 1);
  EXPECT_FALSE(Button->Pressed());
}

TEST_F(PushButton, EnterEscapeAndTheDialogButtons) {
  TCustomEdit* edit = Create<TCustomEdit>(Form);
  edit->SetBounds(20, 100, 120, 22);
  edit->SetParent(Form);
  TClickLog& cancels = *Create<TClickLog>();
  TClickLog& others = *Create<TClickLog>();
  TQzButton* cancel = Create<TQzButton>(Form);
  cancel->SetBounds(130, 20, kW, kH);
  cancel->SetParent(Form);
  cancel->SetCancel(true);
  cancel->OnClick = cancels.Event();
  TQzButton* other = Create<TQzButton>(Form);
  other->SetBounds(240, 20, kW, kH);
  other->SetParent(Form);
  other->OnClick = others.Event();
  Button->SetDefault(true);
  edit->SetFocus();
  Pump();
  ASSERT_TRUE(edit->Focused());

  PostKey(edit->Handle(), VK_RETURN);
  EXPECT_EQ(Clicks.Count, 1) << "the default button clicks while the edit has the focus";
  EXPECT_EQ(others.Count, 0);
  PostKey(edit->Handle(), VK_ESCAPE);
  EXPECT_EQ(cancels.Count, 1);

  // With Ctrl, Shift or Alt held nothing clicks.
  BYTE keys[256];
  GetKeyboardState(keys);
  for (int vk : {VK_CONTROL, VK_SHIFT}) {
    BYTE held[256];
    memcpy(held, keys, sizeof held);
    held[vk] = 0x80;
    SetKeyboardState(held);
    EXPECT_EQ(Form->Perform(CM_DIALOGKEY, VK_RETURN, 0), 0) << vk;
    EXPECT_EQ(Form->Perform(CM_DIALOGKEY, VK_ESCAPE, 0), 0) << vk;
    SetKeyboardState(keys);
  }
  EXPECT_EQ(Form->Perform(CM_DIALOGKEY, VK_RETURN, LPARAM(1) << 29), 0);  // Alt
  EXPECT_EQ(Clicks.Count, 1);
  EXPECT_EQ(cancels.Count, 1);

  // Enter on another focused button clicks that one, not the default.
  other->SetFocus();
  Pump();
  ASSERT_TRUE(other->Active());
  EXPECT_FALSE(Button->Active());
  PostKey(other->Handle(), VK_RETURN);
  EXPECT_EQ(others.Count, 1);
  EXPECT_EQ(Clicks.Count, 1);

  // Without Default a button clicks on Enter only while active.
  Button->SetDefault(false);
  edit->SetFocus();
  Pump();
  EXPECT_FALSE(other->Active());
  PostKey(edit->Handle(), VK_RETURN);
  EXPECT_EQ(others.Count, 1);
  EXPECT_EQ(Clicks.Count, 1);

  // A disabled cancel button cannot take the focus: Escape passes it by.
  cancel->SetEnabled(false);
  PostKey(edit->Handle(), VK_ESCAPE);
  EXPECT_EQ(cancels.Count, 1);

  // The caption's accelerator clicks through the form.
  Button->SetCaption(L"&Apply");
  EXPECT_EQ(Form->Perform(CM_DIALOGCHAR, L'a', 0), 1);
  EXPECT_EQ(Clicks.Count, 2);
  EXPECT_EQ(Form->Perform(CM_DIALOGCHAR, L'q', 0), 0);
  EXPECT_EQ(Clicks.Count, 2);
  TObject::Free(&cancels);
  TObject::Free(&others);
}

TEST_F(PushButton, FocusMovesActiveBetweenSkinnedButtons) {
  TQzButton* second = Create<TQzButton>(Form);
  second->SetBounds(130, 20, kW, kH);
  second->SetParent(Form);
  Button->SetFocus();
  EXPECT_TRUE(Button->Active());
  second->SetFocus();
  EXPECT_TRUE(second->Active());
  EXPECT_FALSE(Button->Active());
  // Disabling ends the active state and any press.
  Mouse(WM_MOUSEMOVE, 5, 5);
  Mouse(WM_LBUTTONDOWN, 5, 5, MK_LBUTTON);
  ASSERT_TRUE(Button->Pressed());
  Button->SetEnabled(false);
  EXPECT_FALSE(Button->Active());
  EXPECT_FALSE(Button->Pressed());
  Mouse(WM_LBUTTONUP, 5, 5);
}

// The failsafe of the modal test: ends the loop should the click never come.
TCustomForm* gModalForm = nullptr;
void CALLBACK EndModal(HWND, UINT, UINT_PTR, DWORD) noexcept {
  if (gModalForm) gModalForm->SetModalResult(99);
}

TEST_F(PushButton, ModalResultClosesTheModalForm) {
  TSkinForm* dialog = ShowSkinForm(260, 200, 240, 120, false);
  TQzButton* cancel = Create<TQzButton>(dialog);
  cancel->SetBounds(10, 10, kW, kH);
  cancel->SetParent(dialog);
  cancel->SetModalResult(mrCancel);
  HWND wnd = cancel->Handle();
  PostMessageW(wnd, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  PostMessageW(wnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  PostMessageW(wnd, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  gModalForm = dialog;
  UINT_PTR timer = SetTimer(nullptr, 0, 5000, &EndModal);
  const int result = dialog->ShowModal();
  KillTimer(nullptr, timer);
  gModalForm = nullptr;
  EXPECT_EQ(result, mrCancel);
  TObject::Free(dialog);
}

TEST_F(PushButton, WithoutASkinItemTheThemedFaceShowsAndTheBackgroundIsNotErased) {
  Button->SetSkinName(L"NoSuchButtonItem");
  ASSERT_FALSE(Button->HasSkinPart());
  EXPECT_EQ(Button->SkinName(), L"NoSuchButtonItem");
  EXPECT_TRUE(Button->IsSkinNameStored());
  const COLORREF magenta = RGB(255, 0, 255);
  {
    ThemeServices()->SetOverride(toForceThemed);
    TDib dib(kW, kH, magenta);
    EXPECT_EQ(SendMessageW(Button->Handle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(dib.DC()), 0), 1);
    EXPECT_EQ(Hex(dib.At(kW / 2, kH / 2)), Hex(magenta));
  }
  ThemeServices()->SetOverride(toForceClassic);
  Button->SetTransparent(false);
  Button->SetColor(RGB(10, 200, 30));
  {
    // A buffered window erases its memory DC, which comes in both parameters.
    ASSERT_TRUE(Button->DoubleBuffered());
    TDib dib(kW, kH, magenta);
    SendMessageW(Button->Handle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(dib.DC()),
                 reinterpret_cast<LPARAM>(dib.DC()));
    EXPECT_EQ(Hex(dib.At(kW / 2, kH / 2)), Hex(RGB(10, 200, 30)));
  }
  {
    // The classic push-button face.
    TDib dib(kW, kH, magenta);
    Paint(dib);
    EXPECT_EQ(Hex(dib.At(kW / 2, kH / 2)), Hex(GetSysColor(COLOR_BTNFACE)));
  }
  Button->SetSkinName(L"Button");
  EXPECT_TRUE(Button->HasSkinPart());
  EXPECT_FALSE(Button->IsSkinNameStored());
}

TEST_F(PushButton, GlyphSizeLayoutAndRemoval) {
  ThemeServices()->SetOverride(toForceClassic);
  Button->SetSkinName(L"NoSuchButtonItem");
  TOwned<TPicture> pic(Create<TPicture>());
  TBitmap* bmp = pic->Bitmap();
  bmp->SetPixelFormat(pf24bit);
  bmp->SetSize(16, 24);
  bmp->Canvas()->Brush()->SetColor(clRed);
  bmp->Canvas()->FillRect(Rect(0, 0, 16, 24));
  Button->SetGlyph(pic.get());
  ASSERT_TRUE(Button->Glyph());
  EXPECT_NE(Button->Glyph(), pic.get());  // copied
  const SIZE s = Button->GlyphSize();
  EXPECT_EQ(s.cx, 16);
  EXPECT_EQ(s.cy, 24);
  // Alone, the glyph is centred.
  TDib dib(kW, kH);
  Paint(dib);
  const int gx = (kW - 16) / 2, gy = (kH - 24) / 2;
  EXPECT_EQ(Hex(dib.At(gx, gy)), Hex(RGB(255, 0, 0)));
  EXPECT_EQ(Hex(dib.At(gx + 15, gy + 23)), Hex(RGB(255, 0, 0)));
  EXPECT_NE(Hex(dib.At(gx - 1, gy + 12)), Hex(RGB(255, 0, 0)));
  EXPECT_NE(Hex(dib.At(gx + 16, gy + 12)), Hex(RGB(255, 0, 0)));

  // An empty picture at run time leaves the button without a glyph.
  TOwned<TPicture> empty(Create<TPicture>());
  Button->SetGlyph(empty.get());
  EXPECT_EQ(Button->Glyph(), nullptr);
  EXPECT_EQ(Button->GlyphSize().cx, 0);
  TDib after(kW, kH);
  Paint(after);
  EXPECT_NE(Hex(after.At(gx, gy)), Hex(RGB(255, 0, 0)));
  // A picture can be set again.
  Button->SetGlyph(pic.get());
  ASSERT_TRUE(Button->Glyph());
  EXPECT_EQ(Button->GlyphSize().cy, 24);
}

// An 8 x 8 PNG of one reddish colour (E0 20 20), written for this test.
const uint8_t kRedPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
    0x08, 0x00, 0x00, 0x00, 0x08, 0x08, 0x06, 0x00, 0x00, 0x00, 0xc4, 0x0f, 0xbe, 0x8b, 0x00, 0x00, 0x00, 0x12, 0x49,
    0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x78, 0xa0, 0xa0, 0xf0, 0x1f, 0x1f, 0x66, 0x18, 0x19, 0x0a, 0x00, 0xf8, 0x73,
    0x87, 0xc1, 0x5e, 0x12, 0x36, 0x67, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

TEST_F(PushButton, DisabledWithoutSkinDrawsAPngGlyphGreyAndTheCaptionInGrayText) {
  ThemeServices()->SetOverride(toForceClassic);
  Button->SetSkinName(L"NoSuchButtonItem");
  TOwned<TPNGImage> png(Create<TPNGImage>());
  TMemoryStream stream;
  stream.WriteBuffer(kRedPng, sizeof kRedPng);
  stream.SetPosition(0);
  png->LoadFromStream(&stream);
  ASSERT_EQ(png->Width(), 8);
  TOwned<TPicture> pic(Create<TPicture>());
  pic->SetGraphic(png.get());
  Button->SetGlyph(pic.get());
  Button->SetCaption(L"Go");
  Button->SetLayout(blGlyphTop);
  const int gx = (kW - 8) / 2;
  {
    TDib dib(kW, kH);
    Paint(dib);
    // The glyph stands above the caption, centred; enabled it keeps its colour.
    int gy = -1;
    for (int y = 0; y < kH && gy < 0; ++y)
      if (Hex(dib.At(gx + 4, y)) == Hex(RGB(0xE0, 0x20, 0x20))) gy = y;
    ASSERT_GE(gy, 0) << "the glyph is drawn in its colour";
  }
  Button->SetEnabled(false);
  TDib dib(kW, kH);
  Paint(dib);
  bool grey = false;
  for (int y = 0; y < kH; ++y) {
    const COLORREF c = dib.At(gx + 4, y);
    EXPECT_NE(Hex(c), Hex(RGB(0xE0, 0x20, 0x20)));
    if (GetRValue(c) == GetGValue(c) && GetGValue(c) == GetBValue(c) && GetRValue(c) > 0x30 && GetRValue(c) < 0xA0)
      grey = true;
  }
  EXPECT_TRUE(grey) << "the glyph comes out grey";
  EXPECT_EQ(Button->Canvas()->Font()->Color(), clGrayText);
}

TEST_F(PushButton, AReloadedSkinDecidesTransparency) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / L"rw_buttons_skin";
  std::filesystem::create_directories(dir);
  {
    std::ofstream f(dir / L"Controls.xml");
    f << "<Skin><Item name=\"Button\"><Part>"
         "<State type=\"box\"><Brush Color=\"clRed\" /></State>"
         "<State type=\"box\"><Brush Color=\"clLime\" /></State></Part></Item></Skin>";
  }
  TQzSkinEngine* saved = SkinEngine;
  TQzSkinEngine* opaque = Create<TQzSkinEngine>(static_cast<TComponent*>(nullptr));
  opaque->SetSkinFolder(dir.wstring());
  ASSERT_TRUE(opaque->LoadSkinFile(L"Controls.xml"));
  ASSERT_TRUE(Button->Transparent());
  SkinEngine = opaque;
  TQzSkinEngine::BroadcastSkinChanged(Form);
  EXPECT_TRUE(Button->HasSkinPart());
  EXPECT_FALSE(Button->Transparent());
  TDib dib(kW, kH);
  Paint(dib);
  EXPECT_EQ(Hex(dib.At(kW / 2, kH / 2)), Hex(RGB(255, 0, 0)));
  SkinEngine = saved;
  TQzSkinEngine::BroadcastSkinChanged(Form);
  EXPECT_TRUE(Button->Transparent());
  TObject::Free(opaque);
  std::filesystem::remove_all(dir);
}

TEST_F(PushButton, PublishedDefaultsAndTranslation) {
  EXPECT_EQ(Button->Width(), 100);
  TQzButton* fresh = Create<TQzButton>(Form);
  EXPECT_EQ(fresh->Width(), 75);
  EXPECT_EQ(fresh->Height(), 25);
  EXPECT_TRUE(fresh->TabStop());
  EXPECT_TRUE(fresh->DownOffset());
  EXPECT_EQ(fresh->Spacing(), 4);
  EXPECT_EQ(fresh->Margin(), 4);
  EXPECT_EQ(fresh->SkinName(), L"Button");
  // The texts a language file sets go through the published properties.
  SetPropertyFromText(fresh, L"Caption", L"Abbrechen");
  EXPECT_EQ(fresh->Caption(), L"Abbrechen");
  SetStrProp(fresh, L"SkinName", L"Button(2)");
  EXPECT_EQ(fresh->SkinName(), L"Button(2)");
  for (const wchar_t* name : {L"Cancel", L"Default", L"ModalResult", L"Glyph", L"Layout", L"Transparent", L"Anchors",
                              L"VerticalAlignment", L"OnClick", L"GlyphSkinName"})
    EXPECT_TRUE(IsPublishedProp(fresh, name)) << name;
}

}  // namespace
