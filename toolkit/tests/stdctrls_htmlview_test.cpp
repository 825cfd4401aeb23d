// The HTML text view: layout sizes, link hits and clicks, and hostile documents.
#include <cstdio>

#include "stdctrls_support.h"

namespace {

// Records the addresses the view decides to open instead of opening them. The override does not
// call the base, so a test run starts no browser.
class TTestHtml : public THtmlView {
  RW_CLASS(TTestHtml, THtmlView)
public:
  std::vector<std::wstring> Opened;

protected:
  void OpenLink(const UnicodeString& Href) override { Opened.push_back(Href); }
};

class THtmlLog : public TObject {
  RW_CLASS(THtmlLog, TObject)
public:
  std::vector<std::wstring> Clicked;
  // The answer LinkClick gives for each click: false lets the view go on and open the link, true
  // keeps it from doing so.
  bool Handle = false;
  void LinkClick(TObject*, const UnicodeString& Href, bool& Handled) {
    Clicked.push_back(Href);
    Handled = Handle;
  }
};

}  // namespace
RW_REGISTER(TTestHtml) {}
RW_REGISTER(THtmlLog) {}
namespace {

class HtmlViewTest : public StdCtrlsTest {
protected:
  // The base sets up the host first, since Add needs it for the view's window.
  void SetUp() override {
    StdCtrlsTest::SetUp();
    View = Add<TTestHtml>(10, 10, 394, 185);
  }
  // Loads the document in place of the previous one and returns its height at the view's current
  // width, so two results compare only if the width is the same.
  int HeightOf(const std::wstring& Html) {
    View->LoadFromString(Html);
    return View->ContentHeight();
  }
  TTestHtml* View = nullptr;
};

TEST_F(HtmlViewTest, LayoutGrowsWithBlocksHeadingsAndNarrowWidths) {
  EXPECT_EQ(HeightOf(L""), 0);
  int one = HeightOf(L"<p>One line</p>");
  EXPECT_GT(one, 0);
  int two = HeightOf(L"<p>One line</p><p>Another</p>");
  EXPECT_GT(two, one);
  int broken = HeightOf(L"<p>One<br>line</p>");
  EXPECT_GT(broken, one) << "br starts a line";
  int heading = HeightOf(L"<h1>One line</h1>");
  EXPECT_GT(heading, one) << "h1 is larger than text";
  EXPECT_GT(HeightOf(L"<h1>x</h1>"), HeightOf(L"<h6>x</h6>"));
  std::wstring longText = L"<p>";
  for (int i = 0; i < 60; ++i) longText += L"word ";
  longText += L"</p>";
  int wide = HeightOf(longText);
  View->SetWidth(150);
  // The height is read without loading again, so changing the width must itself lay the text out
  // anew.
  int narrow = View->ContentHeight();
  EXPECT_GT(narrow, wide) << "a narrower view wraps into more lines";
  // Bold and italic runs stay on the line.
  View->SetWidth(394);
  // The width is back at 394, the one under which the single line was measured, so the heights can
  // be equal.
  EXPECT_EQ(HeightOf(L"<p>a <b>b</b> <i>c</i> <strong>d</strong></p>"), one);
}

TEST_F(HtmlViewTest, ListItemsAreIndentedByDepth) {
  // The links serve as probes: LinkRect tells where an item's text begins, with link 0 in the
  // outer list and link 1 in the nested one.
  View->LoadFromString(L"<ul><li><a href='http://a/'>one</a></li><li>two<ul><li><a href='http://b/'>deep</a></li></ul></li></ul>");
  ASSERT_EQ(View->LinkCount(), 2);
  TRect top = View->LinkRect(0), deep = View->LinkRect(1);
  EXPECT_GT(top.left, 4);
  EXPECT_GT(deep.left, top.left);
  EXPECT_GT(deep.top, top.top);
  // The plain text holds neither bullets nor indents, and no line break at the end.
  EXPECT_EQ(View->PlainText(), L"one\r\ntwo\r\ndeep");
}

TEST_F(HtmlViewTest, LinksAreHitAndClickedWhereTheyAreLaidOut) {
  View->LoadFromString(L"<p>Visit <a href=\"https://example.test/buy?a=1&amp;b=2\">the shop</a> or "
                       L"<a href='javascript:alert(1)'>this</a> or <a href=mailto:x@y>mail</a>.</p>");
  // The three links use double quotes, single quotes and no quotes around the address, and all
  // must be found.
  ASSERT_EQ(View->LinkCount(), 3);
  // The &amp; inside the attribute is decoded, so the address holds a plain ampersand.
  EXPECT_EQ(View->Links(0), L"https://example.test/buy?a=1&b=2");
  TRect r = View->LinkRect(0);
  // An empty rectangle has no middle to hit, so the later checks and clicks need this to hold.
  ASSERT_LT(r.left, r.right);
  int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  EXPECT_EQ(View->LinkAt(cx, cy), View->Links(0));
  EXPECT_EQ(View->LinkAt(2, cy), L"") << "the text before the link is no link";
  // The link is painted where it is hit (some pixel of its piece differs from the page).
  TTestDib dib(394, 185);
  View->PaintTo(dib.DC(), 0, 0);
  bool inked = false;
  for (int y = r.top; y < r.bottom && !inked; ++y)
    for (int x = r.left; x < r.right && !inked; ++x) inked = dib.At(x, y) != PixelOf(clWindow);
  EXPECT_TRUE(inked);
  // A point near the bottom of the 185 pixel high view, below the text, must still be page colour.
  // The x falls back to 390 when 200 pixels right of the link would be outside the view.
  EXPECT_EQ(dib.At(r.right + 200 < 394 ? r.right + 200 : 390, 180), PixelOf(clWindow));
  THtmlLog log;
  View->OnLinkClick = Bind(&log, &THtmlLog::LinkClick);
  ClickAt(View->Handle(), cx, cy);
  ASSERT_EQ(log.Clicked.size(), 1u);
  EXPECT_EQ(log.Clicked[0], View->Links(0));
  // The handler left Handled false, so the same click was first reported and then passed to
  // OpenLink.
  ASSERT_EQ(View->Opened.size(), 1u) << "an unhandled https link opens";
  // Links that are not http or https are reported but never opened.
  for (int i = 1; i < 3; ++i) {
    // Link 1 is the javascript address and link 2 the mailto one, both clicked in the middle.
    TRect o = View->LinkRect(i);
    ClickAt(View->Handle(), (o.left + o.right) / 2, (o.top + o.bottom) / 2);
  }
  EXPECT_EQ(log.Clicked.size(), 3u);
  EXPECT_EQ(View->Opened.size(), 1u);
  // A handler that takes the click keeps the view from opening anything.
  log.Handle = true;
  ClickAt(View->Handle(), cx, cy);
  EXPECT_EQ(View->Opened.size(), 1u);
  // Pressing on a link and releasing elsewhere is no click.
  SendMessageW(View->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(cx, cy));
  SendMessageW(View->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(2, cy));
  // Three reports from before and one from the click that was handled make 4, so this press and
  // release added none.
  EXPECT_EQ(log.Clicked.size(), 4u);
}

TEST(HtmlLinks, OnlyPlainHttpAndHttpsAddressesOpen) {
  // The scheme may be in any case, but an address must follow it. A space, a quote or a line break
  // anywhere rules the link out, even a space in front.
  struct {
    const wchar_t* Href;
    bool Opens;
  } const cases[] = {
      {L"http://example.test/", true},  {L"HTTPS://example.test/a?b=c", true}, {L"https://", false},
      {L"javascript:alert(1)", false},  {L"file:///c:/windows/system32/calc.exe", false},
      {L"mailto:a@b", false},           {L"ftp://x/", false},                 {L"http://a b/", false},
      {L"http://a/\"x", false},         {L"\\\\server\\share", false},        {L"", false},
      {L" http://a/", false},           {L"http://a/\r\nx", false},
  };
  for (const auto& c : cases) EXPECT_EQ(THtmlView::IsOpenableLink(c.Href), c.Opens) << testing::PrintToString(std::wstring(c.Href));
}

TEST_F(HtmlViewTest, HostileDocumentsLayOutWithoutRunningOrLoadingAnything) {
  std::wstring nested;
  // Makes 80000 open tags that are never closed. Handling them with one nested call per tag could
  // use up the stack.
  for (int i = 0; i < 20000; ++i) nested += L"<b><i><ul><li>";
  nested += L"end";
  // One word with no place to break, far wider than the view.
  std::wstring longWord(200000, L'w');
  std::wstring manyScripts;
  for (int i = 0; i < 30000; ++i) manyScripts += L"<script>x</script><style>y</style>";
  manyScripts += L"ok";
  std::wstring manyLinks;
  for (int i = 0; i < 2000; ++i) manyLinks += L"<a href='http://x/" + std::to_wstring(i) + L"'>l</a> ";
  // Numeric references outside what Unicode allows become U+FFFD: zero, the surrogate D800, and
  // 1114112, which is one above the highest code point 10FFFF. References without digits stay as
  // they are written.
  struct {
    std::wstring Html;
    const wchar_t* Text;  // expected plain text, or null when any text will do
  } const cases[] = {
      {L"<script>document.write('x')</script>ok", L"ok"},
      {L"<SCRIPT type=text/javascript>alert(1)</SCRIPT >ok", L"ok"},
      {L"<style>p{color:red}</style><p>ok</p>", L"ok"},
      {L"<script>never closed", L""},
      {L"<iframe src='http://127.0.0.1:1/'>inside</iframe>after", L"after"},
      {L"<img src='http://127.0.0.1:1/x.png' onerror='alert(1)'>pic", L"pic"},
      {L"<p onclick=\"alert(1)\" style=\"x\">attr</p>", L"attr"},
      {L"<object data='x'><embed src='y'></object>done", L"done"},
      {L"<blink><marquee>old</marquee></blink>", L"old"},
      {L"a &amp; b &lt;c&gt; &quot;d&quot; &#65;&#x42; &nbsp;e", L"a & b <c> \"d\" AB  e"},
      {L"&#0;&#xD800;&#1114112;&#99999999999999;&#x;&#", L"\xFFFD\xFFFD\xFFFD\xFFFD&#x;&#"},
      {L"&unknown; &amp &ampx &AMP;", L"&unknown; &amp &ampx &AMP;"},  // named ones need their ';'
      {L"<!-- comment <p>hidden</p> -->shown", L"shown"},
      {L"<!-- never closed <p>x</p>", L""},
      {L"<!DOCTYPE html><?xml x?><p>t</p>", L"t"},
      {L"<p", L""},
      {L"a < b > c", L"a < b > c"},
      {L"<a href=\"x>y\">q</a>", L"q"},
      {L"<a href='unterminated>q", L""},
      {L"</p></b></i></ul></li></a>x", L"x"},
      {std::wstring(L"nul\0in\0text", 11), nullptr},
      {L"\xD800\xDC00 paired and \xDC00 lone surrogates \xD800", nullptr},
      {nested, nullptr},
      {manyScripts, L"ok"},
      {longWord, nullptr},
      {manyLinks, nullptr},
  };
  for (const auto& c : cases) {
    View->LoadFromString(c.Html);
    // For cases without an expected text, it is enough that loading, layout and painting finish.
    EXPECT_GE(View->ContentHeight(), 0);
    if (c.Text) {
      EXPECT_EQ(View->PlainText(), c.Text) << testing::PrintToString(c.Html.substr(0, 60));
    }
    TTestDib dib(394, 185);
    View->PaintTo(dib.DC(), 0, 0);  // painting any of them is safe too
  }
  // Nothing above named a link that could open, except the plain http ones of the last.
  EXPECT_EQ(View->LinkCount(), 2000);
  // No case was clicked, so an entry here would mean that loading or painting alone opened a link.
  EXPECT_TRUE(View->Opened.empty());
  View->LoadFromString(L"<a href=\"x>y\">q</a>");
  ASSERT_EQ(View->LinkCount(), 1);
  // A > inside a quoted value belongs to the value and does not end the tag.
  EXPECT_EQ(View->Links(0), L"x>y");
}

// Answers as large as a download may be load and lay out in a fraction of a second: the
// text is measured once per run, not once per word.
TEST_F(HtmlViewTest, MegabyteAnswersLayOutQuickly) {
  std::wstring notes, lines;
  // Adds whole entries until there are at least 1048576 characters. The size counts characters,
  // not bytes, and so does the KB figure printed below.
  for (int v = 0; notes.size() < (1u << 20); ++v)
    notes += L"<h3>Version 3." + std::to_wstring(v) + L"</h3><ul><li>The player keeps &amp; shows its <b>position</b>"
             L"</li><li>Fixed: <a href=\"https://example.com/\">exports</a> of long clips</li></ul>\r\n";
  for (int v = 0; lines.size() < (1u << 20); ++v) lines += L"Line " + std::to_wstring(v) + L" of the answer<br>\r\n";
  for (const std::wstring* doc : {&notes, &lines}) {
    const DWORD start = GetTickCount();
    View->LoadFromString(*doc);
    // Read inside the timed part, so layout is included even if it is put off until the height is
    // asked for.
    const int height = View->ContentHeight();
    // The tick counter is unsigned, so the difference stays right even if the counter wraps
    // between the two readings.
    const DWORD ms = GetTickCount() - start;
    std::printf("a %zu KB answer loaded and laid out in %lu ms\n", doc->size() / 1024, ms);
    EXPECT_GT(height, 100000);
    EXPECT_LT(ms, 300u);
  }
  // The second document is the one still loaded. Its first line has 20 characters and the break 2,
  // so the 23rd is the L of the next line: the line break in the source after <br> adds no space.
  EXPECT_EQ(View->PlainText().substr(0, 23), L"Line 0 of the answer\r\nL");
}

TEST_F(HtmlViewTest, AWholePageShowsItsBodyOnly) {
  // Holds an ampersand, a quote and angle brackets, which would end the attribute or start a tag
  // if they were put into the page unescaped.
  std::wstring url = L"https://shop.test/buy?v=2&x=\"><script>";
  std::wstring page = L"\xFEFF<html>\r\n<head>\r\n<meta content=\"text/html; charset=unicode\" http-equiv=\"content-type\" />"
                      L"\r\n<title></title>\r\n</head>\r\n<body style=\"font-size:9pt\"><p><b>" + HtmlEscape(L"New <version> & more") +
                      L"</b><br />\r\n<a href=\"" + HtmlEscape(url) + L"\">" + HtmlEscape(url) + L"</a></p></body>\r\n</html>";
  View->LoadFromString(page);
  // The byte order mark, the head and the line breaks between tags leave no trace, and <br />
  // gives a single line break.
  EXPECT_EQ(View->PlainText(), L"New <version> & more\r\n" + url);
  ASSERT_EQ(View->LinkCount(), 1);
  EXPECT_EQ(View->Links(0), url) << "escaped text comes back as it was";
  EXPECT_EQ(HtmlEscape(L"<a href='x'>&</a>"), L"&lt;a href=&#39;x&#39;&gt;&amp;&lt;/a&gt;");
}

TEST_F(HtmlViewTest, ScrollingMovesTheDocument) {
  std::wstring many;
  for (int i = 0; i < 50; ++i) many += L"<p>line</p>";
  View->LoadFromString(many + L"<p><a href='http://last/'>last</a></p>");
  int h = View->ContentHeight();
  // Only a document taller than the view has anything to scroll.
  ASSERT_GT(h, View->ClientHeight());
  TRect before = View->LinkRect(0);
  SendMessageW(View->Handle(), WM_VSCROLL, SB_BOTTOM, 0);
  // The furthest position puts the end of the document at the bottom of the view, so it is the
  // content height less the visible height.
  EXPECT_EQ(View->ScrollPos(), h - View->ClientHeight());
  TRect after = View->LinkRect(0);
  // LinkRect gives client coordinates. The first rectangle was taken at position 0, so scrolling
  // moves the link up by exactly the new position.
  EXPECT_EQ(after.top, before.top - View->ScrollPos());
  // LinkAt must take the same scrolled coordinates, or clicks would miss links once the view has
  // moved.
  EXPECT_EQ(View->LinkAt((after.left + after.right) / 2, (after.top + after.bottom) / 2), L"http://last/");
  SendMessageW(View->Handle(), WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(View->ScrollPos(), 0);
}

}  // namespace
