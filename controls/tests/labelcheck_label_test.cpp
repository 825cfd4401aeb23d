// The link label: which addresses it opens and when, the trail text's own click, link
// colours and underline while the mouse covers it, the embossed disabled look, the caption
// as tooltip and as the label's own copy of the text, and translation with its form.
#include <windows.h>

#include <fstream>

#include "Langs.h"
#include "QzCheckBox.h"
#include "QzExtCtrls.h"
#include "labelcheck_support.h"

// Counts caption clicks and trail clicks apart, so a test can tell which part of the label
// answered and that the other one stayed silent. The fixture holds one by value and gtest builds a
// new fixture for each test, so both counts start at zero.
class TLabelEvents : public TObject {
  RW_CLASS(TLabelEvents, TObject)
public:
  int Clicks = 0;
  int TrailClicks = 0;
  void Clicked(TObject*) { ++Clicks; }
  void TrailClicked(TObject*) { ++TrailClicks; }
};
RW_REGISTER(TLabelEvents) {}

namespace {

// Turns text into UTF-8 for gtest's trace messages. Three bytes per UTF-16 unit is the most UTF-8
// can need, as a surrogate pair takes four bytes for its two units; the extra byte keeps the
// buffer non-empty for an empty string. A conversion that fails or has no input gives 0 and so an
// empty result.
std::string Narrow(const UnicodeString& S) {
  std::string out(S.size() * 3 + 1, '\0');
  int n = WideCharToMultiByte(CP_UTF8, 0, S.c_str(), int(S.size()), out.data(), int(out.size()), nullptr, nullptr);
  out.resize(n > 0 ? n : 0);
  return out;
}

// What the shell was asked to do.
struct TShellCalls {
  // Gets one entry for each call, so its size is the number of calls; the fields below hold the
  // last call only.
  std::vector<UnicodeString> Files;
  UnicodeString Operation, Parameters, Directory;
  int Show = -1;
  // Starts as a value that is not null, so a later check for a null window shows that the call
  // really passed null.
  HWND Wnd = reinterpret_cast<HWND>(1);
  TCursor CursorDuring = crDefault;
  // ShellExecute reports success by a value above 32, so the default 42 stands for an address that
  // was opened.
  INT_PTR Answer = 42;
  bool Raise = false;
};
// FakeShell is a plain function without a context argument and reaches the running test's record
// through this pointer. It is set from SetUp to TearDown only; a call outside that span would go
// through null.
TShellCalls* gShell = nullptr;

// Records the call first and raises afterwards, so the record is complete even for a call that
// throws.
HINSTANCE FakeShell(HWND Wnd, const UnicodeString& Operation, const UnicodeString& File,
                    const UnicodeString& Parameters, const UnicodeString& Directory, int ShowCmd) {
  gShell->Files.push_back(File);
  gShell->Wnd = Wnd;
  gShell->Operation = Operation;
  gShell->Parameters = Parameters;
  gShell->Directory = Directory;
  gShell->Show = ShowCmd;
  // Sampled inside the call, because OpenLink has put the old cursor back by the time it returns.
  gShell->CursorDuring = ScreenCursor();
  if (gShell->Raise) throw Exception(L"shell failed");
  return reinterpret_cast<HINSTANCE>(gShell->Answer);
}

// Puts FakeShell in the place of the label's shell call for the length of each test, so an
// accepted address is recorded instead of starting a browser. The form is shared by the whole
// suite, while the label and the record are new for each test.
class QzLabelTest : public THostFormTest<400, 300> {
protected:
  void SetUp() override {
    gShell = &Shell;
    FSavedShell = QzLabelShellExecute;
    QzLabelShellExecute = &FakeShell;
    Label = Create<TQzLabel>(Form);
    Label->SetParent(Form);
    Label->SetLeft(10);
    Label->SetTop(10);
    // A fixed face and height keep the measured widths and the clicked points independent of the
    // form's own font.
    Label->Font()->SetName(L"Tahoma");
    Label->Font()->SetHeight(-11);
  }
  void TearDown() override {
    // The form outlives the test, so a label left on it would still be there, at the same place,
    // when the next test clicks.
    Free(Label);
    QzLabelShellExecute = FSavedShell;
    gShell = nullptr;
  }
  // A press and release on the form at the label's point (X, Y).
  void ClickAt(int X, int Y) {
    // The messages go to the form's window and carry the form's client coordinates, so the label's
    // position is added: ClickAt(3, 3) on the label at (10, 10) sends (13, 13).
    LPARAM at = MAKELPARAM(Label->Left() + X, Label->Top() + Y);
    // The move comes first, so the label has already seen the pointer at this point when the
    // button goes down.
    SendMessageW(Form->Handle(), WM_MOUSEMOVE, 0, at);
    SendMessageW(Form->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(Form->Handle(), WM_LBUTTONUP, 0, at);
  }
  void MoveTo(int X, int Y) {
    SendMessageW(Form->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(Label->Left() + X, Label->Top() + Y));
  }

  TShellCalls Shell;
  TQzLabel* Label = nullptr;
  TLabelEvents Events;

private:
  TQzShellExecuteProc FSavedShell = nullptr;
};

TEST_F(QzLabelTest, StartsAsAPlainLabelWithTheLinkDefaults) {
  EXPECT_FALSE(Label->ShowAccelChar());
  EXPECT_FALSE(Label->IsHyperLink());
  EXPECT_EQ(Label->UnderLineType(), hlCover);
  // A TColor keeps red in its lowest byte, so 204 (0xCC) is a red and 0x990000 a blue.
  EXPECT_EQ(Label->ActiveFontColor(), TColor(204));
  EXPECT_EQ(Label->InactiveFontColor(), TColor(0x990000));
  EXPECT_EQ(Label->TrailSpacing(), 10);
  EXPECT_EQ(Label->Cursor(), crDefault);
  Label->SetIsHyperLink(true);
  EXPECT_EQ(Label->Cursor(), crHandPoint);
  Label->SetIsHyperLink(false);
  EXPECT_EQ(Label->Cursor(), crDefault);
}

// Runs each address through both the bare check and the real opening, which must agree. The scheme
// matches in upper or lower case, but it must stand at the very start, so a leading space is
// refused, and "http:" with nothing after it is refused too.
TEST_F(QzLabelTest, OnlyWebAndMailAddressesReachTheShell) {
  struct Case {
    const wchar_t* Text;
    bool Opens;
  } cases[] = {
      {L"http://example.com/a?b=c", true},
      {L"HTTPS://example.com", true},
      {L"mailto:someone@example.com", true},
      {L"MailTo:x@y", true},
      {L"http:", false},
      {L"", false},
      {L" http://example.com", false},
      {L"file:///C:/Windows/system32/calc.exe", false},
      {L"C:\\Windows\\notepad.exe", false},
      {L"notepad.exe", false},
      {L"\\\\server\\share\\run.bat", false},
      {L"javascript:alert(1)", false},
      {L"ftp://example.com", false},
      {L"shell:startup", false},
      {L"httpx://example.com", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "'" << Narrow(c.Text) << "'");
    // One fixture serves all rows, so the list is emptied for the size check to count this row's
    // call alone.
    Shell.Files.clear();
    EXPECT_EQ(TQzLabel::IsOpenableLink(c.Text), c.Opens);
    EXPECT_EQ(Label->OpenLink(c.Text), c.Opens);
    ASSERT_EQ(Shell.Files.size(), c.Opens ? 1u : 0u);
    // After a refused address the other fields still hold the values of an earlier accepted one,
    // so they are not looked at.
    if (!c.Opens) continue;
    EXPECT_EQ(Shell.Files[0], c.Text);
    EXPECT_EQ(Shell.Operation, L"open");
    EXPECT_EQ(Shell.Parameters, L"");
    EXPECT_EQ(Shell.Directory, L"");
    EXPECT_EQ(Shell.Wnd, nullptr);
    EXPECT_EQ(Shell.Show, SW_SHOW);
  }
}

TEST_F(QzLabelTest, OpenLinkShowsTheHourglassAndRestoresTheCursorAlsoWhenTheShellRaises) {
  // A cursor other than the default shows that the earlier cursor comes back, not merely that the
  // hourglass is taken away.
  SetScreenCursor(crCross);
  // 33 is the lowest answer that means success; together with the 32 below it pins the limit from
  // both sides.
  Shell.Answer = 33;
  EXPECT_TRUE(Label->OpenLink(L"http://example.com"));
  EXPECT_EQ(Shell.CursorDuring, crHourGlass);
  EXPECT_EQ(ScreenCursor(), crCross);
  Shell.Answer = 32;  // the shell's error codes are 32 and below
  EXPECT_FALSE(Label->OpenLink(L"http://example.com"));
  Shell.Raise = true;
  EXPECT_THROW(Label->OpenLink(L"http://example.com"), Exception);
  EXPECT_EQ(ScreenCursor(), crCross);
  // The screen cursor is global and would otherwise stay a cross for the tests that follow.
  SetScreenCursor(crDefault);
}

// The rows show the order of choice: a handler takes the click and nothing is opened, a label that
// is no link opens nothing, and a link opens its HyperLink or, when that is empty, its caption.
TEST_F(QzLabelTest, AClickOpensTheLinkOrTheCaptionOnlyWithoutAnOnClickHandler) {
  struct Case {
    bool IsLink;
    bool Handler;
    const wchar_t* HyperLink;
    const wchar_t* Opened;  // nullptr: nothing opened
  } cases[] = {
      {true, false, L"https://example.com/upload", L"https://example.com/upload"},
      {true, false, L"", L"http://example.com/caption"},
      {true, true, L"https://example.com/upload", nullptr},
      {false, false, L"https://example.com/upload", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.IsLink << c.Handler << Narrow(c.HyperLink));
    Shell.Files.clear();
    Events.Clicks = 0;
    // The caption is itself an address that may be opened; without that, the row with the empty
    // HyperLink could not show the fallback.
    Label->SetCaption(L"http://example.com/caption");
    Label->SetHyperLink(c.HyperLink);
    Label->SetIsHyperLink(c.IsLink);
    // The empty event also removes the handler left by the row before; otherwise the last row
    // would still count a click.
    Label->OnClick = c.Handler ? Bind(&Events, &TLabelEvents::Clicked) : TNotifyEvent();
    ClickAt(3, 3);
    EXPECT_EQ(Events.Clicks, c.Handler ? 1 : 0);
    if (c.Opened) {
      ASSERT_EQ(Shell.Files.size(), 1u);
      EXPECT_EQ(Shell.Files[0], c.Opened);
    } else {
      EXPECT_TRUE(Shell.Files.empty());
    }
  }
}

TEST_F(QzLabelTest, AClickOnALinkToALocalFileOpensNothing) {
  Label->SetIsHyperLink(true);
  Label->SetCaption(L"Open the log");
  // Neither this path nor the caption is an address that passes the check, so the shell stays
  // unused whichever of the two the click tries.
  Label->SetHyperLink(L"C:\\Windows\\system32\\cmd.exe");
  ClickAt(3, 3);
  EXPECT_TRUE(Shell.Files.empty());
}

TEST_F(QzLabelTest, TheTrailTextAnswersItsOwnClickAndTheCaptionTheOther) {
  Label->SetCaption(L"Output folder");
  Label->SetTrailLabel(L"Open");
  Label->SetIsHyperLink(true);
  Label->SetHyperLink(L"http://example.com");
  Label->OnClick = Bind(&Events, &TLabelEvents::Clicked);
  Label->OnTrailLabelClick = Bind(&Events, &TLabelEvents::TrailClicked);
  ASSERT_GT(Label->TrailSize().cx, 0);
  // Auto size leaves room for caption, spacing and trail.
  HDC dc = GetDC(nullptr);
  // Measures the caption with the label's own font on a screen DC, so the expected width does not
  // come from the label's own sizing.
  TCanvas* probe = Create<TCanvas>();
  probe->SetHandle(dc);
  probe->SetFont(Label->Font());
  int captionWidth = probe->TextWidth(L"Output folder");
  // The DC came from GetDC and has to go back through ReleaseDC, so it is taken off the canvas
  // before the canvas is freed.
  probe->SetHandle(nullptr);
  Free(probe);
  ReleaseDC(nullptr, dc);
  // The 10 is the default TrailSpacing.
  EXPECT_EQ(Label->Width(), captionWidth + 10 + Label->TrailSize().cx);

  // The middle of the trail text: with a label 120 wide and a trail of 30 this is 120 - 15 = 105.
  int trailX = Label->Width() - Label->TrailSize().cx / 2;
  MoveTo(trailX, 3);
  EXPECT_TRUE(Label->OverTrail());
  ClickAt(trailX, 3);
  EXPECT_EQ(Events.TrailClicks, 1);
  EXPECT_EQ(Events.Clicks, 0);
  MoveTo(2, 3);
  EXPECT_FALSE(Label->OverTrail());
  ClickAt(2, 3);
  EXPECT_EQ(Events.TrailClicks, 1);
  EXPECT_EQ(Events.Clicks, 1);
  // The label is a link with a valid address, yet neither click opened it, because the handlers
  // took them.
  EXPECT_TRUE(Shell.Files.empty());
  Label->Perform(CM_MOUSELEAVE, 0, 0);
  EXPECT_FALSE(Label->Hot());
  EXPECT_FALSE(Label->OverTrail());
}

// Link colours and the underline, seen as the longest run of the colour in a row.
class QzLabelLookTest : public QzLabelTest {
protected:
  void SetUp() override {
    QzLabelTest::SetUp();
    // On an opaque white ground the red and blue pixels counted later can only come from the text
    // and its underline.
    Label->SetTransparent(false);
    Label->SetColor(clWhite);
    Label->SetCaption(L"Visit our website");
    Label->SetTrailLabel(L"Help");
    Label->SetIsHyperLink(true);
    // The two colour notations run in opposite directions: a DIB pixel is 0xRRGGBB, so clRed is
    // found as 0xFF0000 and clBlue as 0x0000FF.
    Label->SetActiveFontColor(clRed);
    Label->SetInactiveFontColor(clBlue);
    // Worked out last, because auto size has set the width from both texts by now. With a width of
    // 150, a trail of 25 and a spacing of 10, the caption covers 0 to 115 and the trail 125 to
    // 150.
    Caption = TRect{0, 0, Label->Width() - Label->TrailSize().cx - Label->TrailSpacing(), Label->Height()};
    Trail = TRect{Label->Width() - Label->TrailSize().cx, 0, Label->Width(), Label->Height()};
  }
  void Paint(TDib& Dib) {
    Dib.Fill(0xFFFFFF);
    PaintInto(Label, Dib);
  }
  TRect Caption{}, Trail{};
};

TEST_F(QzLabelLookTest, UnderlinedOnlyWhileTheMouseCoversTheCaptionOrTheTrail) {
  TDib dib(Label->Width(), Label->Height());
  // An underline runs across the whole text, while the strokes of single letters are far shorter,
  // so a run of 80 per cent of the width means a line: 80 pixels for a text 100 wide.
  const int captionLine = (Caption.right - Caption.left) * 8 / 10;
  const int trailLine = (Trail.right - Trail.left) * 8 / 10;
  Paint(dib);
  EXPECT_GT(dib.Count(0x0000FF, Caption), 0) << "inactive colour";
  EXPECT_EQ(dib.Count(0xFF0000, dib.Width() ? TRect{0, 0, dib.Width(), dib.Height()} : TRect{}), 0);
  EXPECT_LT(dib.LongestRun(0x0000FF, Caption), captionLine);

  Label->Perform(CM_MOUSEENTER, 0, 0);
  MoveTo(2, 3);
  ASSERT_TRUE(Label->Hot());
  Paint(dib);
  EXPECT_GE(dib.LongestRun(0xFF0000, Caption), captionLine) << "active and underlined";
  EXPECT_LT(dib.LongestRun(0x0000FF, Trail), trailLine);

  // Two pixels inside the trail's left edge, past the spacing, so the pointer counts as over the
  // trail and no longer over the caption.
  MoveTo(Trail.left + 2, 3);
  ASSERT_TRUE(Label->OverTrail());
  Paint(dib);
  EXPECT_LT(dib.LongestRun(0x0000FF, Caption), captionLine) << "the caption is inactive over the trail";
  EXPECT_GT(dib.Count(0x0000FF, Caption), 0);
  EXPECT_GE(dib.LongestRun(0xFF0000, Trail), trailLine);

  // With hlAlways the line stays in the inactive colour after the mouse has left; with hlNever
  // there is none even while the mouse is over the label.
  Label->SetUnderLineType(hlAlways);
  Label->Perform(CM_MOUSELEAVE, 0, 0);
  Paint(dib);
  EXPECT_GE(dib.LongestRun(0x0000FF, Caption), captionLine);
  Label->SetUnderLineType(hlNever);
  Label->Perform(CM_MOUSEENTER, 0, 0);
  Paint(dib);
  EXPECT_LT(dib.LongestRun(0xFF0000, Caption), captionLine);
}

TEST_F(QzLabelLookTest, ADisabledLabelIsEmbossedWithoutLinkColours) {
  Label->SetTrailLabel(L"");
  // The mouse enters first, so the active colour would appear if being disabled did not take
  // precedence.
  Label->Perform(CM_MOUSEENTER, 0, 0);
  Label->SetEnabled(false);
  // The highlight colour is usually white and would vanish on the white ground, so the label gets
  // a dark one.
  Label->SetColor(TColor(0x303030));
  TDib dib(Label->Width(), Label->Height());
  PaintInto(Label, dib);
  TRect all{0, 0, dib.Width(), dib.Height()};
  EXPECT_EQ(dib.Count(0xFF0000, all) + dib.Count(0x0000FF, all), 0);
  EXPECT_GT(dib.Count(PixelOf(clBtnShadow), all), 0);
  // The highlight copy lies one pixel right and down of the shadow copy.
  bool offsetHighlight = false;
  uint32_t shadow = PixelOf(clBtnShadow), light = PixelOf(clBtnHighlight);
  // Both loops stop one short of the edge because each step also reads the pixel at (x + 1, y +
  // 1). A single matching pair is enough.
  for (int y = 0; y + 1 < dib.Height() && !offsetHighlight; ++y)
    for (int x = 0; x + 1 < dib.Width(); ++x)
      if (dib.At(x, y) == shadow && dib.At(x + 1, y + 1) == light) offsetHighlight = true;
  EXPECT_TRUE(offsetHighlight);
}

TEST_F(QzLabelTest, AnEmptyHintShowsTheCaption) {
  Label->SetCaption(L"00:01:23.45 of a rather long clip name");
  THintInfo info;
  info.HintControl = Label;
  // A result of 0 lets the hint appear; any other value would suppress it.
  EXPECT_EQ(Label->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info)), 0);
  EXPECT_EQ(info.HintStr, L"00:01:23.45 of a rather long clip name");
  THintInfo own;
  own.HintControl = Label;
  own.HintStr = L"Own hint";
  Label->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&own));
  EXPECT_EQ(own.HintStr, L"Own hint");
}

TEST_F(QzLabelTest, CaptionAndControlTextStayEqual) {
  Label->SetCaption(L"Version: 1.0");
  EXPECT_EQ(Label->GetText(), L"Version: 1.0");
  Label->SetText(L"00:00:00");
  EXPECT_EQ(Label->Caption(), L"00:00:00");
  // The hyperlink is stored only when it is not the caption.
  PPropInfo link = GetPropInfo(Label, L"HyperLink");
  ASSERT_NE(link, nullptr);
  // The caption is "00:00:00" at this point, so the same text as link need not be stored; the
  // next, different link must be.
  Label->SetHyperLink(L"00:00:00");
  EXPECT_FALSE(IsStoredProp(Label, link));
  Label->SetHyperLink(L"http://example.com");
  EXPECT_TRUE(IsStoredProp(Label, link));
}

TEST_F(QzLabelTest, IsTranslatedWithItsForm) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  UnicodeString folder = UnicodeString(temp) + L"rw_labelcheck_lang";
  // The folder may be left from an earlier run, so the result is not checked. Having a folder of
  // its own makes the *.dat pattern below find this one file, hence the expected count of 1.
  CreateDirectoryW(folder.c_str(), nullptr);
  UnicodeString file = folder + L"\\test.dat";
  {
    // The stream lives in its own block, so the file is written out and closed before
    // LoadLanguages reads it.
    std::ofstream out(file.c_str(), std::ios::binary);
    // The elements carry the names of the form and its components and the attributes those of
    // their properties, so the names set below must match LinkHost, lblSite and chkAll.
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<LanguageResource Id=\"TST\" name=\"Test\" LangID=\"1031\"><Forms>"
           "<LinkHost Caption=\"Host\">"
           "<lblSite Caption=\"Webseite\" HyperLink=\"https://example.com/de\" TrailLabel=\"Hilfe\"/>"
           "<chkAll Caption=\"Auf alle anwenden\"/>"
           "</LinkHost></Forms></LanguageResource>";
  }
  Form->SetName(L"LinkHost");
  TQzCheckBox* box = Create<TQzCheckBox>(Form);
  box->SetParent(Form);
  box->SetName(L"chkAll");
  box->SetCaption(L"Apply to all");
  Label->SetName(L"lblSite");
  Label->SetCaption(L"Website");
  // Drops languages loaded before, so the selection works on this file's language alone.
  FreeLanguageMgr();
  ASSERT_EQ(LoadLanguages(folder + L"\\*.dat"), 1);
  ASSERT_TRUE(SelectLanguage(L"TST"));
  TranslateForm(Form);
  EXPECT_EQ(Label->Caption(), L"Webseite");
  EXPECT_EQ(Label->GetText(), L"Webseite");
  EXPECT_EQ(Label->HyperLink(), L"https://example.com/de");
  EXPECT_EQ(Label->TrailLabel(), L"Hilfe");
  EXPECT_EQ(box->Caption(), L"Auf alle anwenden");
  // The form goes on to the next test, so the box, the form's name and the test language are all
  // removed again.
  Free(box);
  Form->SetName(L"");
  FreeLanguageMgr();
  DeleteFileW(file.c_str());
  RemoveDirectoryW(folder.c_str());
}

}  // namespace
