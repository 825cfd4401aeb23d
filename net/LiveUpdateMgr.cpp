#include "LiveUpdateMgr.h"

#include <array>
#include <cwchar>

#include "Langs.h"
#include "UpdateHelper.h"
#include "WideFileUtils.h"
#include "QzXMLDOM.h"

RW_REGISTER(TLiveUpdateMgr) {}

namespace {

// The text value of the first child element of that name, empty when there is none.
UnicodeString ChildText(IXMLNode* Node, const UnicodeString& Name) {
  XMLRef<IXMLNodeList> children = Node->GetChildNodes();
  if (!children) return UnicodeString();
  for (int i = 0; i < children->GetCount(); ++i) {
    XMLRef<IXMLNode> n = children->GetItem(i);
    if (n && n->GetNodeType() == ntElement && SameXMLName(n->GetNodeName(), Name))
      return n->GetText();
  }
  return UnicodeString();
}

// Every element child of List is one version.
void ReadVersions(IXMLNode* List, TUpdateVersionList& Versions) {
  XMLRef<IXMLNodeList> children = List->GetChildNodes();
  if (!children) return;
  for (int i = 0; i < children->GetCount(); ++i) {
    XMLRef<IXMLNode> n = children->GetItem(i);
    if (!n || n->GetNodeType() != ntElement) continue;
    Versions.Add({ChildText(n.get(), L"Version"), ChildText(n.get(), L"Text")});
  }
}

// The named element child of Root; raises the XML layer's not-found error when none.
XMLRef<IXMLNode> RequiredChild(IXMLNode* Root, const UnicodeString& Name) {
  XMLRef<IXMLNodeList> children = Root->GetChildNodes();
  if (children) {
    for (int i = 0; i < children->GetCount(); ++i) {
      XMLRef<IXMLNode> n = children->GetItem(i);
      if (n && n->GetNodeType() == ntElement && SameXMLName(n->GetNodeName(), Name)) return n;
    }
  }
  RaiseXMLError(L"Node \"%s\" not found", {Name});
}

std::vector<UnicodeString> SplitLines(const UnicodeString& Text) {
  std::vector<UnicodeString> lines;
  size_t start = 0;
  for (size_t i = 0; i <= Text.size(); ++i) {
    if (i == Text.size() || Text[i] == L'\r' || Text[i] == L'\n') {
      lines.push_back(Text.substr(start, i - start));
      if (i + 1 < Text.size() && Text[i] == L'\r' && Text[i + 1] == L'\n') ++i;
      start = i + 1;
    }
  }
  return lines;
}

bool IsHttpAddress(const UnicodeString& Address) {
  UnicodeString hostPort, path, host, port;
  return SplitURL(Address, hostPort, path, host, port) && !host.empty();
}

UnicodeString HostOf(const UnicodeString& Address) {
  UnicodeString hostPort, path, host, port;
  if (!SplitURL(Address, hostPort, path, host, port)) return UnicodeString();
  return host;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// TUpdateResponse

void TUpdateResponse::Clear() {
  ExeUrl.clear();
  BuyUrl.clear();
  Versions.Clear();
}

void TUpdateResponse::Parse(IXMLNode* Root) {
  if (!Root) return;
  ExeUrl = ChildText(Root, L"ExeUrl");
  BuyUrl = ChildText(Root, L"BuyUrl");
  Versions.Clear();
  try {
    ReadVersions(RequiredChild(Root, L"WhatNews").get(), Versions);
    if (Versions.Count() == 0) ReadVersions(RequiredChild(Root, L"BuyWhatNews").get(), Versions);
  } catch (...) {
    // Half an answer is no answer: nothing of it may be offered.
    Clear();
    throw;
  }
}

UnicodeString TUpdateResponse::NewestVersion() const {
  return Versions.Count() > 0 ? Versions.Items(0).Version : UnicodeString();
}

UnicodeString TUpdateResponse::WhatsNewHtml() const {
  UnicodeString html = Format(L"<h5><b>%s:</b><br></h5>",
                              {GetLangStringDef(L"INF_WhatsNew", L"What's new")});
  UnicodeString versionWord = GetLangStringDef(L"INF_UpdateVersion", L"Version");
  for (const TUpdateVersionItem& item : Versions) {
    UnicodeString points;
    for (const UnicodeString& line : SplitLines(item.Text))
      if (!line.empty()) points += L"<li>" + EscapeXMLText(line, true) + L"</li>";
    // The version comes from the network as well: escaped like the points.
    html += L"<h5>" + versionWord + L" " + EscapeXMLText(item.Version, true) + L":</h5><ul>" + points +
            L"</ul>";
  }
  return html;
}

// ---------------------------------------------------------------------------------------
// TLiveUpdateMgr

void TLiveUpdateMgr::Destroy() {
  THttpGet::CancelByOwner(this);
  inherited::Destroy();
}

bool TLiveUpdateMgr::CheckForUpdate(const UnicodeString& Address, const TUpdateCheckEvent& OnResult) {
  THttpGet::CancelByOwner(this);
  FOnCheckResult = OnResult;
  FCheckAddress = Address;
  FHttp.GetXML(Address, L"", Bind(this, &TLiveUpdateMgr::CheckResult), kMaxAnswerBytes);
  return true;
}

bool TLiveUpdateMgr::Screen() {
  // A buy page is opened with the shell later: only web addresses.
  if (!FResponse.BuyUrl.empty() && !IsHttpAddress(FResponse.BuyUrl)) FResponse.BuyUrl.clear();
  // Versions are compared as numbers later; one that is no number cannot be offered.
  TUpdateVersionList kept;
  std::array<int, 4> parts{};
  for (const TUpdateVersionItem& item : FResponse.Versions)
    if (ParseVersionText(item.Version, parts)) kept.Add(item);
  FResponse.Versions = kept;
  // The installer is downloaded and, later, started: only from the update server's own
  // host, and only under a plain file name in the temporary folder.
  if (!FResponse.ExeUrl.empty()) {
    UnicodeString host = HostOf(FResponse.ExeUrl);
    if (host.empty() || !SameText(host, HostOf(FCheckAddress)) ||
        InstallerFileNameOf(FResponse.ExeUrl).empty())
      return false;
  }
  return true;
}

void TLiveUpdateMgr::CheckResult(THttpTask* Task, uint8_t Status, IXMLDocument* Document) {
  if (Status == htSuccess) {
    try {
      XMLRef<IXMLElement> root = Document ? Document->GetDocumentElement() : nullptr;
      if (!root) throw EXMLException(0, L"No document element", 0);
      FResponse.Parse(root.get());
      if (!Screen()) {
        FResponse.Clear();
        Status = htFailure;
      }
    } catch (const Exception&) {
      // An answer without its what's-new part still ends the check: the window waits on it.
      FResponse.Clear();
      Status = htFailure;
    }
  } else {
    FResponse.Clear();
  }
  if (FOnCheckResult) FOnCheckResult(Task, Status, &FResponse);
}

bool TLiveUpdateMgr::DownloadInstaller(const THttpFileResultEvent& OnDone,
                                       const THttpProgressEvent& OnProgress) {
  const UnicodeString& url = FResponse.ExeUrl;
  UnicodeString name = InstallerFileNameOf(url);
  if (url.empty() || name.empty() || !IsHttpAddress(url)) return false;
  UnicodeString folder = WideGetTempPath();
  if (folder.empty()) return false;
  FInstallerFile = IncludeTrailingPathDelimiter(folder) + name;
  WideDeleteFile(FInstallerFile);
  FOnDownloadDone = OnDone;
  FOnDownloadProgress = OnProgress;
  // Streamed to disk: an installer may be far larger than we want to hold in memory.
  FHttp.GetFile(url, L"", FInstallerFile, OnDone, OnProgress, kMaxInstallerBytes, true);
  return true;
}

void TLiveUpdateMgr::CancelAll() {
  THttpGet::CancelByOwner(this);
  // The download's callbacks belong to its caller (the update window), not to us.
  if (FOnDownloadDone) THttpGet::Cancel(FOnDownloadDone.Method());
  if (FOnDownloadProgress) THttpGet::Cancel(FOnDownloadProgress.Method());
}

UnicodeString InstallerFileNameOf(const UnicodeString& ExeUrl) {
  UnicodeString path = ExeUrl.substr(0, ExeUrl.find_first_of(L"?#"));
  size_t cut = path.find_last_of(L"\\:/");
  UnicodeString name = cut == UnicodeString::npos ? path : path.substr(cut + 1);
  if (name.empty() || name.size() > 200 || name == L"." || name == L"..") return UnicodeString();
  for (wchar_t c : name)
    if (c < 0x20 || c == 0x7F || wcschr(L"<>:\"/\\|?*", c)) return UnicodeString();
  // Windows drops trailing dots and blanks, which would make another name of it.
  if (name.back() == L'.' || name.back() == L' ') return UnicodeString();
  UnicodeString base = name.substr(0, name.find(L'.'));
  static const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
  for (const wchar_t* d : kDevices)
    if (SameText(base, d)) return UnicodeString();
  if (base.size() == 4 && (SameText(base.substr(0, 3), L"COM") || SameText(base.substr(0, 3), L"LPT")) &&
      base[3] >= L'0' && base[3] <= L'9')
    return UnicodeString();
  return name;
}
