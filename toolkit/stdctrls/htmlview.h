// A small HTML text view in place of a browser control.
//
// It shows p, br, b/strong, i/em, h1-h6, ul/li and a (with href). Everything else is
// ignored: unknown tags and attributes are dropped while their text shows; the content of
// script, style, head/title, iframe, object, noscript and template is not shown. Nothing
// is ever loaded or run: no images, frames, style sheets or scripts, whatever the input.
// Character references (&amp; &#233; &#x263A; ...) are decoded; broken markup is read
// as text, so any input lays out without failing.
//
// A click on a link raises OnLinkClick; when no handler takes it, the link opens with the
// system's browser only when it is an http or https address.
#pragma once

#include <windows.h>

#include <vector>

#include "controls.h"

// Text made safe to place into HTML: & < > " and ' become character references.
UnicodeString HtmlEscape(const UnicodeString& Text);

using TLinkClickEvent = TEvent<void(TObject* Sender, const UnicodeString& Href, bool& Handled)>;

class THtmlView : public TCustomControl {
  RW_CLASS(THtmlView, TCustomControl)
public:
  void Init(TComponent* AOwner) override;

  // Replaces the document.
  void LoadFromString(const UnicodeString& Html);
  // The document's text as laid out, blocks separated by line breaks (for copying).
  UnicodeString PlainText() const;

  // Layout for the current client width: the height of the whole document in pixels.
  int ContentHeight();
  // The link under a client point (scrolling counted), or an empty text.
  UnicodeString LinkAt(int X, int Y);
  int LinkCount() const { return int(FLinks.size()); }
  const UnicodeString& Links(int Index) const { return FLinks.at(size_t(Index)); }
  // The first piece of link Index in client coordinates (empty when it is not laid out).
  TRect LinkRect(int Index);
  // Vertical scroll position in pixels.
  int ScrollPos() const { return FScrollPos; }
  void SetScrollPos(int Value);

  // True for the addresses the view opens without a handler: http:// and https:// ones
  // without control characters or blanks.
  static bool IsOpenableLink(const UnicodeString& Href);

  TLinkClickEvent OnLinkClick;

protected:
  void Destroy() override;
  void CreateParams(TCreateParams& Params) override;
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  // Raises OnLinkClick, then opens an openable link nobody handled.
  virtual void LinkClick(const UnicodeString& Href);
  // Opens the address with the system (ShellExecute "open").
  virtual void OpenLink(const UnicodeString& Href);

public:
  // Parsed content (public for the parser in the source file).
  struct TRun {
    UnicodeString Text;
    bool Bold = false;
    bool Italic = false;
    int Link = -1;  // index into Links, or -1
    bool Break = false;  // a forced line break (br) instead of text
  };
  enum TBlockKind { bkParagraph, bkHeading, bkListItem };
  struct TBlock {
    TBlockKind Kind = bkParagraph;
    int Level = 0;  // heading 1-6, list depth 1..
    std::vector<TRun> Runs;
  };

private:
  struct TFragment {
    TRect Rect{};
    UnicodeString Text;
    int Font = 0;  // index into FFonts
    int Link = -1;
  };
  void Layout();
  void InvalidateLayout();
  void UpdateScrollBar();
  int FontIndex(int Scale100, bool Bold, bool Italic, bool Underline);
  void FreeFonts();
  std::vector<TBlock> FBlocks;
  std::vector<UnicodeString> FLinks;
  std::vector<TFragment> FFragments;
  struct TFontEntry {
    int Scale100;
    bool Bold, Italic, Underline;
    HFONT Handle;
    TEXTMETRICW Metrics;
    // Advance widths by UTF-16 unit in pages of 256, each made on first use, -1 until
    // measured.
    std::vector<std::vector<int>> CharWidths;
  };
  std::vector<TFontEntry> FFonts;
  std::vector<TPoint> FBullets;  // where list bullets go
  bool FLayoutValid = false;
  int FLayoutWidth = -1;
  int FContentHeight = 0;
  int FScrollPos = 0;
  UnicodeString FPressedLink;
  bool FLinkPressed = false;

protected:
  // Message handlers (reached through the class's message table).
  void WMSize2(TWMSize& Message);
  void WMVScroll(TWMScroll& Message);
  void WMMouseWheel(TWMMouseWheel& Message);
  void WMSetCursor2(TWMSetCursor& Message);
  void WMEraseBkgnd2(TWMEraseBkgnd& Message);
  void CMFontChanged2(TMessage& Message);
};
