// HTML text in the update window's view: the body placed into a small page of its own. The
// view shows text, emphasis, headings, lists and links only; nothing is loaded or run.
#pragma once

#include <windows.h>

#include "sysutils.h"

class THtmlView;

// The page the body is shown in.
UnicodeString HtmlPageOf(const UnicodeString& Body);
// Shows the page of Body in View: S_OK, or E_FAIL when there is no view.
HRESULT ShowHtmlInBrowser(THtmlView* View, const UnicodeString& Body);
