// The skinned edit and the button edit: looks drawn against the skin's states, typing,
// read-only, focus, skin binding and the non-client button's hover, press and click.
#include "QzCommon.h"
#include "QzSkinEngine.h"
#include "SkinDraw.h"
#include "edits_support.h"

namespace {

// A pixel position in window coordinates, so (0, 0) is the corner of the frame and not of the
// client area.
struct TProbe {
  int X, Y;
};

// Order trail of the button's events.
class TButtonTrail : public TObject {
  RW_CLASS(TButtonTrail, TObject)
public:
  // Kept in the order the handlers run, so one comparison checks both which events came and their
  // sequence.
  std::vector<std::string> Events;
  void Click(TObject*) { Events.push_back("click"); }
  void Down(TObject*, TMouseButton, TShiftState, int, int) { Events.push_back("down"); }
  void Up(TObject*, TMouseButton, TShiftState, int, int) { Events.push_back("up"); }
};

// Gives the tests the protected mask text and counts window creations, which is how a needless
// remake shows up.
class TPeekEdit : public TQzEdit {
  RW_CLASS(TPeekEdit, TQzEdit)
public:
  const UnicodeString& Mask() const { return FPasswordMask; }
  int Windows = 0;  // windows made so far

protected:
  // Runs for the first window and again for each remake. Tests compare against a count taken
  // earlier instead of relying on an absolute number.
  void CreateWnd() override {
    ++Windows;
    inherited::CreateWnd();
  }
};

class EditLooks : public EditFixture {
protected:
  // The frame state Index of Edit's item drawn over the host colour, then compared at the
  // probes with what the window shows.
  void ExpectFrame(TQzCustomEdit* Edit, int Index, std::initializer_list<TProbe> Probes, const char* Look) {
    // Part 0 holds the frame in the items used here. A failed ASSERT leaves this helper, not the
    // calling test, which goes on with its next step.
    TSkinItemState* s = TSkinItem::GetPartStateByIndex(Edit->SkinItem(), 0, Index);
    ASSERT_NE(s, nullptr) << Look;
    const int w = Edit->Width(), h = Edit->Height();
    // The expected picture starts from the host's colour, because that is what must show wherever
    // the skin state leaves pixels unpainted.
    TDib want(w, h, PixelOf(kHostColor)), got(w, h);
    DrawSkinStateDC(s, want.DC(), RECT{0, 0, w, h});
    // GDI may batch its drawing calls. The pixels are read straight from the DIB's memory, so the
    // batch has to be flushed first.
    GdiFlush();
    CaptureWindow(Edit->Handle(), got);
    for (const TProbe& p : Probes)
      EXPECT_TRUE(Near(got.At(p.X, p.Y), want.At(p.X, p.Y)))
          << Look << " at " << p.X << "," << p.Y << ": got " << std::hex << got.At(p.X, p.Y) << " want "
          << want.At(p.X, p.Y);
  }
};

// State indexes in the frame part are 0 normal, 1 hot, 2 down and 3 disabled. The same probes
// serve them all: two rows of the top edge, the left, right and bottom edges, and a corner.
TEST_F(EditLooks, FrameFollowsTheSkinStatesForNormalHotDownAndDisabled) {
  auto* e = Make<TQzEdit>(20, 20, 160, 24);
  e->SetText(L"abc");
  ASSERT_TRUE(e->IsSkinned());
  EXPECT_EQ(e->FrameSize().x, 2);
  const int w = e->Width(), h = e->Height();
  const auto frame = {TProbe{w / 2, 0}, TProbe{w / 2, 1}, TProbe{0, h / 2}, TProbe{w - 1, h / 2},
                      TProbe{w / 2, h - 1}, TProbe{0, 0}};
  ExpectFrame(e, 0, frame, "normal");
  // The two captures enclose nothing but CM_MOUSEENTER. The test does not invalidate the edit in
  // between, so a difference must come from the edit's own reaction.
  TDib before(w, h), after(w, h);
  CaptureAsShown(e->Handle(), before);
  e->Perform(CM_MOUSEENTER, 0, 0);
  CaptureAsShown(e->Handle(), after);
  EXPECT_NE(before.At(w / 2, 0), after.At(w / 2, 0)) << "entering repaints the frame by itself";
  ExpectFrame(e, 1, frame, "hot");
  // The mouse leaves before the press, so that the release falls back to state 0. With the hover
  // still on, the frame could not be expected to return to normal.
  e->Perform(CM_MOUSELEAVE, 0, 0);
  SendMessageW(e->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(w - 20, 5));
  EXPECT_TRUE(e->Pressed());
  ExpectFrame(e, 2, frame, "down");
  SendMessageW(e->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(w - 20, 5));
  EXPECT_FALSE(e->Pressed());
  ExpectFrame(e, 0, frame, "released");
  // Focus moves to the host first, so the disabled look is checked on an edit that does not hold
  // it.
  Host->SetFocus();
  e->SetEnabled(false);
  ExpectFrame(e, 3, frame, "disabled");
}

// Without focus the client area is compared with the skin state itself, though both edits have a
// colour of their own. With focus that colour has to replace the skin.
TEST_F(EditLooks, ClientShowsTheSkinBehindTheTextUnlessFocused) {
  auto* e = Make<TQzEdit>(20, 20, 160, 24);
  auto* ro = Make<TQzEdit>(20, 60, 160, 24);
  e->SetText(L"ab");
  ro->SetText(L"read only");
  ro->SetReadOnly(true);
  // The value is BGR, so in the captured pixels, where blue is the low byte, it reads as 0xF0A030.
  const TColor own = 0x0030A0F0;  // not a colour of the skin
  e->SetColor(own);
  ro->SetColor(own);
  // Neither edit may hold the focus for the first two comparisons, and pumping lets the pending
  // messages of the change run.
  Host->SetFocus();
  Pump();
  const int w = e->Width(), h = e->Height();
  // Right of the text, inside the client area, also along its edges (where a frame drawn
  // in the wrong coordinates would show).
  const auto inside = {TProbe{w - 8, h / 2}, TProbe{w - 12, 4}, TProbe{w / 2, 2}, TProbe{w - 3, h / 2},
                       TProbe{w / 2, h - 3}};
  ExpectFrame(e, 0, inside, "unfocused");
  ExpectFrame(ro, 0, inside, "read-only");

  e->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return e->Focused(); }));
  TDib got(w, h);
  CaptureWindow(e->Handle(), got);
  // The comparison is exact here, unlike in ExpectFrame, because a plain fill has no blending to
  // allow for.
  for (const TProbe& p : inside)
    EXPECT_EQ(got.At(p.X, p.Y), PixelOf(own)) << "focused: the edit's own colour";
  // Focus changes the client area but not the frame, which stays in state 0.
  ExpectFrame(e, 0, {TProbe{w / 2, 0}, TProbe{0, h / 2}}, "focused frame");
}

TEST_F(EditLooks, TypingReadOnlyAndNumberOnly) {
  auto* e = Make<TQzEdit>(20, 20, 160, 24);
  TypeChars(e->Handle(), L"ab1");
  EXPECT_EQ(e->Text(), L"ab1");
  e->SetReadOnly(true);
  TypeChars(e->Handle(), L"x");
  EXPECT_EQ(e->Text(), L"ab1") << "read-only refuses typing";
  e->SetReadOnly(false);

  auto* n = Make<TQzEdit>(20, 60, 160, 24);
  n->SetNumberOnly(true);
  // ES_NUMBER makes the Windows edit refuse typed non-digits. It does not filter text set by the
  // program, which is why "x9" survives below.
  EXPECT_TRUE(GetWindowLongW(n->Handle(), GWL_STYLE) & ES_NUMBER);
  TypeChars(n->Handle(), L"4a2");
  EXPECT_EQ(n->Text(), L"42") << "letters typed are refused";
  n->SetText(L"x9");
  EXPECT_EQ(n->Text(), L"x9") << "text set by the program is kept";
}

TEST_F(EditLooks, FlatEditShowsAOnePixelBorderInBorderColor) {
  auto* e = Make<TQzEdit>(20, 20, 160, 24);
  e->SetCtl3D(false);
  // Makes sure a window exists again, should the change of Ctl3D have dropped it.
  e->HandleNeeded();
  EXPECT_FALSE(e->IsSkinned());
  EXPECT_EQ(e->FrameSize().x, 1);
  const int w = e->Width(), h = e->Height();
  TDib got(w, h);
  // One system colour, which has to be resolved to a real one before it can be compared, and one
  // plain colour, red in BGR order.
  struct Case {
    TColor Color;
  } cases[] = {{clWindowFrame}, {TColor(0x000000FF)}};
  for (const Case& c : cases) {
    e->SetBorderColor(c.Color);
    CaptureWindow(e->Handle(), got);
    for (TProbe p : {TProbe{w / 2, 0}, TProbe{0, h / 2}, TProbe{w - 1, h / 2}, TProbe{w / 2, h - 1}})
      EXPECT_EQ(got.At(p.X, p.Y), PixelOf(c.Color)) << std::hex << c.Color << " at " << p.X << "," << p.Y;
  }
}

// The kind here means skinned or unskinned. Crossing between them costs one new window each way,
// while a skin change within a kind keeps the existing one.
TEST_F(EditLooks, SkinNameBindingAndTheWindowRemadeOnlyOnAChangeOfKind) {
  auto* e = Make<TPeekEdit>(20, 20, 160, 24);
  auto* b = Make<TQzButtonEdit>(20, 60, 160, 24);
  EXPECT_FALSE(IsStoredProp(e, GetPropInfo(e, L"SkinName"))) << "the edit's default is not stored";
  EXPECT_TRUE(IsStoredProp(b, GetPropInfo(b, L"SkinName"))) << "a button edit always stores its skin";
  // The bracketed suffix is dropped from the name, so "Edit(3)" finds the same item as "Edit".
  e->SetSkinName(L"Edit(3)");
  EXPECT_EQ(e->SkinName(), L"Edit");
  EXPECT_EQ(e->SkinItem(), SkinEngine->FindSkinItem(L"Edit"));
  // Taken while the edit is skinned, so the steps below can be counted as made + 1 for losing the
  // skin and made + 2 for getting it back.
  const int made = e->Windows;
  e->SetSkinName(L"NoSuchEditItem");
  EXPECT_EQ(e->SkinItem(), nullptr);
  EXPECT_FALSE(e->IsSkinned());
  EXPECT_EQ(e->Windows, made + 1) << "skinned to unskinned remakes the window once";
  TypeChars(e->Handle(), L"plain");
  EXPECT_EQ(e->Text(), L"plain") << "an unskinned edit is a plain edit";
  e->SetSkinName(L"Edit");
  EXPECT_TRUE(e->IsSkinned());
  EXPECT_EQ(e->Windows, made + 2);
  TQzSkinEngine::BroadcastSkinChanged(Form);
  EXPECT_EQ(e->Windows, made + 2) << "a skin change that keeps the kind keeps the window";
  // The text was typed into the unskinned window, so it has also survived the remake that brought
  // the skin back.
  EXPECT_EQ(e->Text(), L"plain");
}

// The mask is built while painting and dropped when the text changes. Each WM_PRINT must therefore
// rebuild it to the current length: six characters for "secret", then two for "ab".
TEST_F(EditLooks, PrintingAPasswordEditShowsOneMaskCharacterPerCharacter) {
  auto* e = Make<TPeekEdit>(20, 20, 160, 24);
  e->SetPasswordChar(L'*');
  e->SetText(L"secret");
  TDib d(e->Width(), e->Height());
  SendMessageW(e->Handle(), WM_PRINT, reinterpret_cast<WPARAM>(d.DC()), PRF_NONCLIENT | PRF_CLIENT);
  EXPECT_EQ(e->Mask(), L"******");
  e->SetText(L"ab");
  EXPECT_TRUE(e->Mask().empty()) << "a text change drops the mask";
  SendMessageW(e->Handle(), WM_PRINT, reinterpret_cast<WPARAM>(d.DC()), PRF_NONCLIENT | PRF_CLIENT);
  EXPECT_EQ(e->Mask(), L"**");
}

// ---------------------------------------------------------------------------------------
class ButtonEdit : public EditLooks {
protected:
  void SetUp() override {
    // The base has to run first, because Make parents the edit to the host created there.
    EditLooks::SetUp();
    B = Make<TQzButtonEdit>(20, 20, 180, 24);
    Trail = Create<TButtonTrail>();
    B->OnButtonClick = Bind(Trail, &TButtonTrail::Click);
    B->OnButtonMouseDown = Bind(Trail, &TButtonTrail::Down);
    B->OnButtonMouseUp = Bind(Trail, &TButtonTrail::Up);
  }
  // The base frees the host and with it B, whose events are bound to Trail. Trail goes last, so B
  // never outlives the object its handlers point to.
  void TearDown() override {
    EditLooks::TearDown();
    Free(Trail);
  }
  POINT ButtonCentre() {
    // Passing true gives screen coordinates, which the non-client mouse messages and WM_NCHITTEST
    // carry. Passing false gives window coordinates, as used with the captured pictures.
    TRect r = B->GetButtonRect(true);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  LPARAM At(POINT P) { return MAKELPARAM(P.x, P.y); }
  // HTOBJECT is the hit-test code the edit itself returns for its button, so the message looks
  // like one Windows would send after asking.
  void Hover() { SendMessageW(B->Handle(), WM_NCMOUSEMOVE, HTOBJECT, At(ButtonCentre())); }
  TQzButtonEdit* B = nullptr;
  TButtonTrail* Trail = nullptr;
};

// Both edits are 180 wide, so the difference of their client widths is the button's width alone:
// 20 by default, then 32.
TEST_F(ButtonEdit, TheButtonTakesItsWidthFromTheClientAreaAtOnce) {
  auto* plain = Make<TQzEdit>(20, 60, 180, 24);
  EXPECT_EQ(plain->ClientWidth() - B->ClientWidth(), 20);
  B->SetButtonWidth(32);
  EXPECT_EQ(plain->ClientWidth() - B->ClientWidth(), 32) << "re-framed without waiting";
  POINT c = ButtonCentre();
  EXPECT_EQ(SendMessageW(B->Handle(), WM_NCHITTEST, 0, At(c)), HTOBJECT);
  TPoint client = B->ClientToScreen(TPoint{5, 5});
  EXPECT_EQ(SendMessageW(B->Handle(), WM_NCHITTEST, 0, MAKELPARAM(client.x, client.y)), HTCLIENT);
}

// The click is raised during the release, before the release event, which gives the order down,
// click, up.
TEST_F(ButtonEdit, PressAndReleaseOnTheButtonClicksThenReportsTheRelease) {
  Hover();
  EXPECT_TRUE(B->ButtonHot());
  SendMessageW(B->Handle(), WM_NCLBUTTONDOWN, HTOBJECT, At(ButtonCentre()));
  EXPECT_TRUE(B->ButtonDown());
  SendMessageW(B->Handle(), WM_NCLBUTTONUP, HTOBJECT, At(ButtonCentre()));
  EXPECT_FALSE(B->ButtonDown());
  EXPECT_EQ(Trail->Events, (std::vector<std::string>{"down", "click", "up"}));
}

// After the press the mouse is reported through client messages, as Windows does for a window that
// has captured it. The point (5, 5) lies off the button, so neither a click nor a release event
// follows.
TEST_F(ButtonEdit, PressMoveOffAndReleaseGivesNoClick) {
  Hover();
  SendMessageW(B->Handle(), WM_NCLBUTTONDOWN, HTOBJECT, At(ButtonCentre()));
  SendMessageW(B->Handle(), WM_NCMOUSELEAVE, 0, 0);
  EXPECT_FALSE(B->ButtonHot());
  SendMessageW(B->Handle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessageW(B->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_FALSE(B->ButtonDown());
  EXPECT_EQ(Trail->Events, (std::vector<std::string>{"down"}));
}

// KeyDown sends the key going down and coming up. One click for each Alt+arrow therefore also
// shows that the key coming up adds none.
TEST_F(ButtonEdit, AltArrowsClickOnceAndPlainArrowsDoNot) {
  KeyDown(B->Handle(), VK_DOWN, true);
  EXPECT_EQ(Trail->Events, (std::vector<std::string>{"click"}));
  KeyDown(B->Handle(), VK_UP, true);
  KeyDown(B->Handle(), VK_DOWN);
  KeyDown(B->Handle(), VK_UP);
  EXPECT_EQ(Trail->Events, (std::vector<std::string>{"click", "click"}));
}

TEST_F(ButtonEdit, HotAndPressedButtonDrawTheirSkinStates) {
  const int w = B->Width(), h = B->Height();
  // Window coordinates, to match the bitmaps that the states are drawn into.
  const TRect face = B->GetButtonRect(false);
  // Left of the glyph, inside the face.
  const TProbe probe{face.left + 3, h / 2};
  struct Case {
    const char* Look;
    int State;
    bool Press;
  } cases[] = {{"hot", 1, false}, {"pressed", 2, true}};
  for (const Case& c : cases) {
    Hover();
    if (c.Press) SendMessageW(B->Handle(), WM_NCLBUTTONDOWN, HTOBJECT, At(ButtonCentre()));
    TDib want(w, h, PixelOf(kHostColor)), got(w, h);
    // The expected picture is layered like the control: host colour, the normal frame from part 0,
    // then the button state from part 1 over its face.
    DrawSkinStateDC(TSkinItem::GetPartStateByIndex(B->SkinItem(), 0, 0), want.DC(), RECT{0, 0, w, h});
    DrawSkinStateDC(TSkinItem::GetPartStateByIndex(B->SkinItem(), 1, c.State), want.DC(), face);
    GdiFlush();
    CaptureWindow(B->Handle(), got);
    EXPECT_TRUE(Near(got.At(probe.X, probe.Y), want.At(probe.X, probe.Y)))
        << c.Look << std::hex << " got " << got.At(probe.X, probe.Y) << " want " << want.At(probe.X, probe.Y);
    // Release and leave undo the round, so the next case starts from an idle button and the
    // capture after the loop shows the normal look.
    if (c.Press) SendMessageW(B->Handle(), WM_NCLBUTTONUP, HTOBJECT, At(ButtonCentre()));
    SendMessageW(B->Handle(), WM_NCMOUSELEAVE, 0, 0);
  }
  TDib normal(w, h), hot(w, h);
  CaptureWindow(B->Handle(), normal);
  Hover();
  CaptureWindow(B->Handle(), hot);
  EXPECT_NE(normal.At(probe.X, probe.Y), hot.At(probe.X, probe.Y)) << "hovering changes the button";
}

// The item lists its button as part 0 and its frame as part 2, the reverse of the usual order.
// Each part has a single flat colour in all its states, so a pixel tells which part drew it.
TEST_F(ButtonEdit, AnItemWithTheButtonFirstDrawsTheFrameFromPartTwo) {
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  const std::wstring path = std::wstring(dir) + L"rw_edits_button_first.xml";
  const char* xml =
      "<Skin><Item name=\"EdButtonFirst\">"
      "<Part Name=\"Button\">"
      "<State type=\"box\"><Brush Color=\"$000000FF\" /></State>"
      "<State type=\"box\"><Brush Color=\"$000000FF\" /></State>"
      "<State type=\"box\"><Brush Color=\"$000000FF\" /></State></Part>"
      "<Part />"
      "<Part Name=\"Frame\">"
      "<State type=\"box\"><Brush Color=\"$00FF0000\" /></State>"
      "<State type=\"box\"><Brush Color=\"$00FF0000\" /></State>"
      "<State type=\"box\"><Brush Color=\"$00FF0000\" /></State></Part>"
      "</Item></Skin>";
  FILE* f = _wfopen(path.c_str(), L"wb");
  ASSERT_NE(f, nullptr);
  fputs(xml, f);
  fclose(f);
  // The item must be loaded before its name is set below. The file is needed only for loading and
  // is deleted straight after.
  ASSERT_TRUE(SkinEngine->LoadSkinFile(path));
  DeleteFileW(path.c_str());
  B->SetSkinName(L"EdButtonFirst");
  ASSERT_NE(B->SkinItem(), nullptr);
  EXPECT_TRUE(B->ButtonPartsFirst());
  const int w = B->Width(), h = B->Height();
  const TRect face = B->GetButtonRect(false);
  TDib got(w, h);
  CaptureWindow(B->Handle(), got);
  // Skin colours are BGR while captured pixels have blue in the low byte: the frame's $00FF0000
  // reads as 0x0000FF, the button's $000000FF as 0xFF0000.
  EXPECT_EQ(got.At(w / 4, 0), 0x0000FFu) << "the frame from part 2";
  EXPECT_EQ(got.At(0, h / 2), 0x0000FFu);
  EXPECT_EQ(got.At(face.left + 3, h / 2), 0xFF0000u) << "the button from part 0";
}

// The client point (5, 5) belongs to the text in an ordinary button edit. In button mode it must
// answer HTOBJECT and run through the same hover, press and click as the real button.
TEST_F(ButtonEdit, ButtonModeMakesTheWholeControlTheButton) {
  B->SetReadOnly(true);
  B->SetButtonMode(true);
  EXPECT_TRUE(B->ButtonLook());
  EXPECT_FALSE(B->AutoSelect());
  TPoint inside = B->ClientToScreen(TPoint{5, 5});
  const LPARAM at = MAKELPARAM(inside.x, inside.y);
  EXPECT_EQ(SendMessageW(B->Handle(), WM_NCHITTEST, 0, at), HTOBJECT);
  SendMessageW(B->Handle(), WM_NCMOUSEMOVE, HTOBJECT, at);
  EXPECT_TRUE(B->ButtonHot());
  SendMessageW(B->Handle(), WM_NCLBUTTONDOWN, HTOBJECT, at);
  EXPECT_TRUE(B->Pressed());
  SendMessageW(B->Handle(), WM_NCLBUTTONUP, HTOBJECT, at);
  EXPECT_FALSE(B->Pressed());
  EXPECT_EQ(Trail->Events, (std::vector<std::string>{"down", "click", "up"}));
  B->SetButtonMode(false);
  EXPECT_TRUE(B->ButtonLook()) << "turning the mode off leaves the look";
}

TEST_F(ButtonEdit, ButtonModeShowsAFocusRectangleAroundTheClientArea) {
  B->SetReadOnly(true);
  B->SetButtonMode(true);
  // Windows can hide focus rectangles until the keyboard is used. Clearing that state on the form
  // passes down to its children, so the rectangle may be drawn.
  SendMessageW(Form->Handle(), WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
  const int w = B->Width(), h = B->Height();
  TRect client;
  ASSERT_TRUE(B->GetClientRectInWindow(client));
  const int y = (client.top + client.bottom) / 2;
  TDib unfocused(w, h), focused(w, h);
  // The picture without focus is the baseline, so differences in the second capture come from
  // gaining the focus.
  Host->SetFocus();
  CaptureWindow(B->Handle(), unfocused);
  B->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return B->Focused(); }));
  ASSERT_TRUE(FocusCuesVisible(B->Handle()));
  CaptureWindow(B->Handle(), focused);
  // The dotted rectangle runs along the client area's edges.
  int changed = 0;
  // A dotted line paints about every other pixel, so some 3 or 4 of these 7 rows should change.
  // Asking for 2 leaves room for how the dots fall.
  for (int yy = y - 3; yy <= y + 3; ++yy)
    changed += focused.At(client.left, yy) != unfocused.At(client.left, yy);
  EXPECT_GE(changed, 2) << "dots on the left edge";
  EXPECT_EQ(focused.At(client.left + 6, y), unfocused.At(client.left + 6, y)) << "nothing inside changes";
}

}  // namespace

RW_REGISTER(TButtonTrail) {}
RW_REGISTER(TPeekEdit) {}
