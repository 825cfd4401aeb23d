/*
 * Builds a page around an HTML fragment, loads it into the view and returns to the top.
 */
#include "WBHelper.h"

#include "htmlview.h"

// Body is inserted as it stands, so it must already be HTML.
UnicodeString HtmlPageOf(const UnicodeString& Body) {
  return L"<html>\r\n<head>\r\n"
         L"<meta content=\"text/html; charset=unicode\" http-equiv=\"content-type\" />\r\n"
         L"<title></title>\r\n</head>\r\n<body style=\"font-size:9pt\">\r\n" +
         Body + L"</body>\r\n</html>\r\n";
}

HRESULT ShowHtmlInBrowser(THtmlView* View, const UnicodeString& Body) {
  if (!View) return E_FAIL;
  View->LoadFromString(HtmlPageOf(Body));
  View->SetScrollPos(0);
  return S_OK;
}
