/*
 * Supplies the live update with its address pattern, a strict version comparison and message
 * boxes. GetUpdateUrl asks the program settings first and falls back to the ini file named by
 * LiveUpdateIniName. CompareVersionTexts relies on ParseVersionText to fill four numbers for each
 * side, so texts of different length compare directly.
 */
#include "UpdateHelper.h"

#include "IniUtils.h"
#include "SysConfigs.h"
#include "WideFileUtils.h"
#include "forms.h"

UnicodeString LiveUpdateIniName() {
  UnicodeString exe = WideGetModuleName(nullptr);
  size_t cut = exe.find_last_of(L"\\:");
  UnicodeString folder = cut == UnicodeString::npos ? UnicodeString() : exe.substr(0, cut + 1);
  return folder + L"LiveUpdate.ini";
}

UnicodeString GetUpdateUrl() {
  if (!Config.FileName.empty() && Config.ValueExists(L"Http", L"UpdateUrl"))
    return Config.ReadString(L"Http", L"UpdateUrl", L"");
  return IniReadString(LiveUpdateIniName(), L"System", L"UpdateUrl", L"");
}

bool ParseVersionText(const UnicodeString& Text, std::array<int, 4>& Parts) {
  Parts = {0, 0, 0, 0};
  size_t i = 0, part = 0;
  if (Text.empty()) return false;
  for (;;) {
    if (part >= Parts.size()) return false;
    size_t start = i;
    long value = 0;
    while (i < Text.size() && Text[i] >= L'0' && Text[i] <= L'9') {
      value = value * 10 + (Text[i] - L'0');
      // Checked after each digit, so a long run of digits stops here before the value can
      // overflow.
      if (value > 65535) return false;
      ++i;
    }
    // Each part needs a digit: "2.1." comes back here after its last dot, finds nothing and fails,
    // as does "2..1".
    if (i == start) return false;
    Parts[part++] = static_cast<int>(value);
    if (i == Text.size()) return true;
    if (Text[i] != L'.') return false;
    ++i;
  }
}

bool CompareVersionTexts(const UnicodeString& A, const UnicodeString& B, int& Result) {
  Result = 0;
  std::array<int, 4> a{}, b{};
  if (!ParseVersionText(A, a) || !ParseVersionText(B, b)) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // The first difference decides: "1.10" against "1.9" gives 10 over 9, so 1, while "2" and
    // "2.0" are equal.
    if (a[i] != b[i]) {
      Result = a[i] < b[i] ? -1 : 1;
      break;
    }
  }
  return true;
}

int UpdateMessageBox(HWND Owner, const UnicodeString& Text, UINT Flags) {
  return MessageBoxW(Owner, Text.c_str(), MsgDlgCaption(Flags).c_str(), Flags);
}

int UpdateAppMessageBox(const UnicodeString& Text, UINT Flags) {
  TCustomForm* active = Screen ? Screen->ActiveForm() : nullptr;
  HWND owner = active && active->HandleAllocated() ? active->Handle() : nullptr;
  if (!owner && Application) owner = Application->Handle();
  if (active && active->UseRightToLeftReading()) Flags |= MB_RTLREADING | MB_RIGHT;
  HWND focus = GetFocus();
  TTaskWindowList disabled = DisableTaskWindows(nullptr);
  auto restore = ScopeExit([&] {
    // Windows are enabled before the focus returns, since a disabled window cannot take it.
    EnableTaskWindows(disabled);
    if (focus && IsWindow(focus)) SetFocus(focus);
  });
  // The box is owned, so it comes up over the active form, on that form's monitor.
  return MessageBoxW(owner, Text.c_str(), MsgDlgCaption(Flags).c_str(), Flags);
}
