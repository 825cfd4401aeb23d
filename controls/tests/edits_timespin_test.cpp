// The time spin edit: the value and its limits, spin steps from keys-free button presses,
// the hold-down repeat, typed values normalised, and the change events staying in range.
#include "QzSkinEngine.h"
#include "QzTimeSpinEdit.h"
#include "SkinDraw.h"
#include "edits_support.h"

namespace {

class TTimeTrail : public TObject {
  RW_CLASS(TTimeTrail, TObject)
public:
  // Each pair is the old and the new time in seconds, in the order reported.
  std::vector<std::pair<int, int>> Events;
  void Changed(TObject*, int OldTime, int NowTime) { Events.push_back({OldTime, NowTime}); }
};

class TimeSpin : public EditFixture {
protected:
  void SetUp() override {
    // The base creates the host that Make needs, so it comes first. TearDown frees the host, and
    // with it T, before the trail that T's event is bound to.
    EditFixture::SetUp();
    T = Make<TQzTimeSpinEdit>(20, 20, 156, 40);
    T->SetSkinName(L"TimeSpinEdit");
    T->SetSpinButtonWidth(30);
    Trail = Create<TTimeTrail>();
    T->OnTimeChanged = Bind(Trail, &TTimeTrail::Changed);
  }
  void TearDown() override {
    EditFixture::TearDown();
    Free(Trail);
  }
  // Screen point in the middle of the up or down button.
  POINT Button(bool Up) {
    TRect u, d;
    T->SplitRect(T->GetSpinRect(true), u, d);
    const TRect& r = Up ? u : d;
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // The move comes before the press, as with a real mouse, so the control knows which of the two
  // buttons is under the pointer. Without a Release the button stays held.
  void Press(bool Up) {
    POINT p = Button(Up);
    SendMessageW(T->Handle(), WM_NCMOUSEMOVE, HTOBJECT, MAKELPARAM(p.x, p.y));
    SendMessageW(T->Handle(), WM_NCLBUTTONDOWN, HTOBJECT, MAKELPARAM(p.x, p.y));
  }
  void Release(bool Up) {
    POINT p = Button(Up);
    SendMessageW(T->Handle(), WM_NCLBUTTONUP, HTOBJECT, MAKELPARAM(p.x, p.y));
  }
  void Step(bool Up) {
    Press(Up);
    Release(Up);
  }
  // A click on character Index of the text.
  void ClickAt(int Index) {
    // The edit returns the character's top-left corner in client coordinates, packed in two words.
    // The small offsets move the click from the corner into the character.
    LRESULT pos = SendMessageW(T->Handle(), EM_POSFROMCHAR, Index, 0);
    LPARAM at = MAKELPARAM(LOWORD(pos) + 2, HIWORD(pos) + 3);
    SendMessageW(T->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(T->Handle(), WM_LBUTTONUP, 0, at);
  }
  // Checks old and new values against the limits in force now, so a test that changes the limits
  // clears the trail first. An empty trail also passes.
  bool AllInRange() {
    for (auto [o, n] : Trail->Events)
      if (o < T->MinSec() || o > T->MaxSec() || n < T->MinSec() || n > T->MaxSec()) return false;
    return true;
  }
  TQzTimeSpinEdit* T = nullptr;
  TTimeTrail* Trail = nullptr;
};

// The upper limit is the largest time the text can show: 99 * 3600 + 59 * 60 + 59 = 359999.
TEST_F(TimeSpin, ANewControlShowsZeroWithTheFullRange) {
  auto* fresh = Make<TQzTimeSpinEdit>(20, 100, 75, 21);
  EXPECT_EQ(fresh->EditText(), L"00:00:00");
  EXPECT_EQ(fresh->TotalSec(), 0);
  EXPECT_EQ(fresh->MaxSec(), 359999);
  EXPECT_EQ(fresh->MinSec(), 0);
  EXPECT_FALSE(fresh->AutoSize());
  EXPECT_EQ(fresh->SpinButtonWidth(), 19);
  EXPECT_NE(fresh->UpPart(), nullptr);
  EXPECT_NE(fresh->DownPart(), nullptr);
}

// The cases build on each other. 3661 is one hour, one minute and one second; 400000 is cut to
// 359999, with 3661 as the old value. A negative value is ignored without an event, while setting
// the same value again still reports one.
TEST_F(TimeSpin, SettingTotalSecClampsAndReports) {
  struct Case {
    int Value;
    const wchar_t* Text;
    std::pair<int, int> LastEvent;  // {-1, -1}: no event at all
  } cases[] = {
      {3661, L"01:01:01", {0, 3661}},
      {400000, L"99:59:59", {3661, 359999}},
      {-1, L"99:59:59", {-1, -1}},
      {359999, L"99:59:59", {359999, 359999}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Value);
    Trail->Events.clear();
    T->SetTotalSec(c.Value);
    EXPECT_EQ(T->EditText(), c.Text);
    if (c.LastEvent.first < 0) {
      EXPECT_TRUE(Trail->Events.empty());
    } else {
      ASSERT_FALSE(Trail->Events.empty());
      EXPECT_EQ(Trail->Events.back(), c.LastEvent);
    }
  }
}

// The limits carry over from case to case. A minimum of 500 over a maximum of 400 becomes 399, one
// below the maximum. The two negatives leave 359999 and 10 standing, and a maximum of 0 forces the
// minimum to 0 as well.
TEST_F(TimeSpin, LimitSetters) {
  struct Case {
    int Max, Min;
    int WantMax, WantMin;
  } cases[] = {
      {400, 500, 400, 399},
      {500000, 10, 359999, 10},
      {-5, -5, 359999, 10},  // negatives are ignored
      {0, 5, 0, 0},          // nothing lies below 0
  };
  for (const Case& c : cases) {
    T->SetMaxSec(c.Max);
    T->SetMinSec(c.Min);
    EXPECT_EQ(T->MaxSec(), c.WantMax) << c.Max << "," << c.Min;
    EXPECT_EQ(T->MinSec(), c.WantMin) << c.Max << "," << c.Min;
  }
  T->SetTotalSec(7);
  EXPECT_EQ(T->TotalSec(), 0) << "with both limits 0 only 0 is left";
}

TEST_F(TimeSpin, FirstPressSpinsTheDefaultSectionThenAClickPicksOne) {
  // 3570 seconds, shown as 00:59:30, so that one step up in the minutes has to carry into the
  // hours.
  T->SetTotalSec(59 * 60 + 30);
  Host->SetFocus();
  T->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return T->Focused(); }));
  T->SetSelStart(1);  // the caret in the hours: the first press still takes the seconds
  Step(true);
  EXPECT_EQ(T->EditText(), L"00:59:31");
  ClickAt(3);
  EXPECT_EQ(T->SelStart(), 3);
  EXPECT_EQ(T->SelLength(), 2) << "a click selects the minutes";
  Step(true);
  EXPECT_EQ(T->EditText(), L"01:00:31");
  ClickAt(0);
  // One hour down from 01:00:31 leaves 31 seconds. A second step would go below zero and is
  // dropped whole, so the seconds are not lost.
  Step(false);
  EXPECT_EQ(T->EditText(), L"00:00:31");
  Step(false);
  EXPECT_EQ(T->EditText(), L"00:00:31") << "a step below MinSec does nothing";
  ClickAt(3);
  Step(false);
  EXPECT_EQ(T->EditText(), L"00:00:31") << "no clamping to 0 either";
  // The limit is exactly 01:00:31, so one step up in the hours still fits and the next, to 7231
  // seconds, does not.
  T->SetMaxSec(3600 + 31);
  ClickAt(0);
  Step(true);
  EXPECT_EQ(T->EditText(), L"01:00:31");
  Step(true);
  EXPECT_EQ(T->EditText(), L"01:00:31") << "no step above MaxSec, no wrap";
  EXPECT_FALSE(T->UpPressed());
}

TEST_F(TimeSpin, HoldingAButtonRepeatsUntilReleased) {
  T->SetFocus();
  Press(true);
  EXPECT_TRUE(T->UpPressed());
  EXPECT_EQ(T->TotalSec(), 1) << "one step at once";
  // The press has already made the first step, so reaching 4 takes three more from the repeat
  // timer.
  ASSERT_TRUE(PumpUntil([&] { return T->TotalSec() >= 4; }, 4000)) << "the timer keeps stepping";
  Release(true);
  EXPECT_FALSE(T->UpPressed());
  const int held = T->TotalSec();
  DWORD until = GetTickCount() + 400;
  // The signed difference stays right even if the tick counter wraps around. Messages keep being
  // handled during the wait, so a timer still running would show up in the value.
  PumpUntil([&] { return int(GetTickCount() - until) > 0; }, 1000);
  EXPECT_EQ(T->TotalSec(), held) << "released: no more steps";
}

TEST_F(TimeSpin, TypedValuesAreNormalisedAndEventsStayInRange) {
  T->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return T->Focused(); }));
  // The start lies after the end, so the character at 3, the tens of the minutes, is selected with
  // the caret in front of it. Typing 9 makes 90 minutes, which is 5400 seconds or 01:30:00.
  SendMessageW(T->Handle(), EM_SETSEL, 4, 3);
  TypeChars(T->Handle(), L"9");
  EXPECT_EQ(T->EditText(), L"01:30:00") << "00:90:00 is shown as 01:30:00";
  TypeChars(T->Handle(), L"a:");
  SendMessageW(T->Handle(), WM_CHAR, 22, 1);  // Ctrl+V
  EXPECT_EQ(T->EditText(), L"01:30:00") << "letters, colons and Ctrl+V are swallowed";

  T->SetTotalSec(0);
  // Drops the events made by the reset, so the range check covers those caused by typing.
  Trail->Events.clear();
  SendMessageW(T->Handle(), EM_SETSEL, 1, 0);
  TypeChars(T->Handle(), L"99999999");
  EXPECT_EQ(T->EditText(), L"99:59:59");
  ASSERT_FALSE(Trail->Events.empty());
  EXPECT_TRUE(AllInRange()) << "a raw 99:99:99 is never reported";
  EXPECT_EQ(Trail->Events.back().second, 359999);

  // 900 seconds is 00:15:00. Typing 0 over the tens of the minutes gives 00:05:00, or 300 seconds,
  // which is below 600 and so becomes 00:10:00.
  T->SetMinSec(600);
  T->SetTotalSec(900);
  Trail->Events.clear();
  SendMessageW(T->Handle(), EM_SETSEL, 4, 3);
  TypeChars(T->Handle(), L"0");
  EXPECT_EQ(T->EditText(), L"00:10:00") << "below MinSec becomes MinSec";
  EXPECT_TRUE(AllInRange());

  SendMessageW(T->Handle(), EM_SETSEL, 4, 3);
  KeyDown(T->Handle(), VK_DELETE);
  EXPECT_EQ(T->TotalSec(), 600) << "deleting a digit cannot leave the value below MinSec";
  SendMessageW(T->Handle(), EM_SETSEL, 3, 5);
  SendMessageW(T->Handle(), WM_CUT, 0, 0);
  EXPECT_EQ(T->TotalSec(), 600) << "nor can cutting";
  EXPECT_TRUE(AllInRange());
}

// Form files are read property by property. If TotalSec came before the limits, it would be
// clamped against the initial ones instead of those in the file.
TEST_F(TimeSpin, LimitsComeBeforeTheValueInFormFilesAndDifferFromTheStoredDefaults) {
  auto* fresh = Make<TQzTimeSpinEdit>(20, 100, 75, 21);
  TPropList props = GetPropList(fresh);
  auto at = [&](const wchar_t* Name) {
    for (size_t i = 0; i < props.size(); ++i)
      if (SameText(props[i]->Name, Name)) return int(i);
    return -1;
  };
  ASSERT_GE(at(L"TotalSec"), 0);
  EXPECT_LT(at(L"MaxSec"), at(L"TotalSec"));
  EXPECT_LT(at(L"MinSec"), at(L"TotalSec"));
  for (const wchar_t* name : {L"MaxSec", L"MinSec", L"AutoSize"})
    EXPECT_TRUE(IsStoredProp(fresh, GetPropInfo(fresh, name))) << "the initial values are not the stored defaults";
  // These are the declared defaults, 18000 seconds being five hours. A new control starts with
  // other values, so it stores all three until they are set to these.
  fresh->SetMaxSec(18000);
  fresh->SetMinSec(1);
  fresh->SetAutoSize(true);
  for (const wchar_t* name : {L"MaxSec", L"MinSec", L"AutoSize"}) EXPECT_FALSE(IsStoredProp(fresh, GetPropInfo(fresh, name)));
}

// The pasted text is a valid time, so an unchanged 00:00:00 shows that pasting itself is refused
// and not just bad input.
TEST_F(TimeSpin, PasteDoesNothing) {
  ASSERT_TRUE(OpenClipboard(T->Handle()));
  EmptyClipboard();
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, 9 * sizeof(wchar_t));
  memcpy(GlobalLock(g), L"12:34:56", 9 * sizeof(wchar_t));
  GlobalUnlock(g);
  SetClipboardData(CF_UNICODETEXT, g);
  CloseClipboard();
  SendMessageW(T->Handle(), WM_PASTE, 0, 0);
  EXPECT_EQ(T->EditText(), L"00:00:00");
}

TEST_F(TimeSpin, SpinButtonsDrawTheirStatesAndFollowASkinReload) {
  const int w = T->Width(), h = T->Height();
  TRect up, down;
  T->SplitRect(T->GetSpinRect(false), up, down);
  TSkinItemState* pressed = GetPartState(T->UpPart(), 2);
  ASSERT_NE(pressed, nullptr);
  // The state is drawn at its own size and not stretched: centred across the upper button and 2
  // pixels above the centre vertically. The probe and the expected drawing both build on this
  // position.
  const int x = up.left + (up.right - up.left - pressed->GetWidth()) / 2;
  const int y = up.top + (up.bottom - up.top - pressed->GetHeight()) / 2 - 2;
  // Inside the state, left of its glyph.
  const int px = x + 2, py = y + pressed->GetHeight() / 2;
  T->SetFocus();
  Press(true);
  TDib got(w, h), want(w, h, 0);
  // Captured while the button is held, since the pressed look is gone after the release.
  CaptureWindow(T->Handle(), got);
  Release(true);
  TDib normal(w, h);
  CaptureWindow(T->Handle(), normal);
  DrawSkinStateDC(pressed, want.DC(), RECT{x, y, x + pressed->GetWidth(), y + pressed->GetHeight()});
  GdiFlush();
  EXPECT_TRUE(Near(got.At(px, py), want.At(px, py))) << std::hex << got.At(px, py) << " " << want.At(px, py);
  EXPECT_NE(got.At(px, py), normal.At(px, py)) << "released looks different";

  // The state fetched above dates from before the reload and is not used after it. The control has
  // to look its parts up again on the broadcast, which the comparisons with FindSkinPart check.
  ASSERT_TRUE(SkinEngine->ReloadSkin());
  TQzSkinEngine::BroadcastSkinChanged(Form);
  EXPECT_EQ(T->UpPart(), SkinEngine->FindSkinPart(L"TimeSpinEditUp", 0));
  EXPECT_EQ(T->DownPart(), SkinEngine->FindSkinPart(L"TimeSpinEditDown", 0));
  EXPECT_NE(T->UpPart(), nullptr);
  TDib again(w, h);
  CaptureWindow(T->Handle(), again);
  EXPECT_EQ(again.At(px, py), normal.At(px, py)) << "drawn from the reloaded skin alike";
}

}  // namespace

RW_REGISTER(TTimeTrail) {}
