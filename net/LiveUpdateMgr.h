// The live-update check: an HTTP GET of the update address on the HTTP worker pool, whose
// XML answer names the installer, optionally a page to buy the new version, and what is new
// in each newer version; and the download of that installer into the temporary folder.
// Nothing downloaded is run here.
//
// Everything runs on the main thread; results come back through the pool's synchronized
// calls, progress on the worker thread (see HttpThreadPool.h).
//
// The answer comes from the network and is held to these rules (anything else makes the
// check fail with status 2, so a waiting caller always hears the end):
//  - the body is at most kMaxAnswerBytes;
//  - the root holds a "WhatNews" element (or an empty one beside a "BuyWhatNews");
//  - an installer address is http or https on the host the check asked, and ends in a
//    plain file name;
//  - a buy address that is not http or https is dropped; versions whose text is not a
//    dotted number are skipped.
#pragma once

#include <vector>

#include "HttpGet.h"

// One version of the answer: its text as the server wrote it and what is new in it, one
// point per line.
struct TUpdateVersionItem {
  UnicodeString Version;
  UnicodeString Text;
};

// The versions of the answer in its order; the first is the newest.
class TUpdateVersionList {
public:
  int Count() const { return static_cast<int>(FItems.size()); }
  const TUpdateVersionItem& Items(int Index) const { return FItems.at(static_cast<size_t>(Index)); }
  void Add(const TUpdateVersionItem& Item) { FItems.push_back(Item); }
  void Clear() { FItems.clear(); }
  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

private:
  std::vector<TUpdateVersionItem> FItems;
};

class TUpdateResponse {
public:
  // Reads the answer below Root (its name is not checked); nil changes nothing. An answer
  // without "WhatNews", or with an empty one and no "BuyWhatNews", raises the XML layer's
  // not-found error (EXMLException); the response is then left cleared.
  void Parse(IXMLNode* Root);
  void Clear();
  // The first version's text, or empty.
  UnicodeString NewestVersion() const;
  // A heading and one section per version, every text from the answer escaped.
  UnicodeString WhatsNewHtml() const;

  UnicodeString ExeUrl;  // empty: nothing to install
  UnicodeString BuyUrl;  // empty: no page to buy it
  TUpdateVersionList Versions;
};

class TLiveUpdateMgr;
using TUpdateCheckEvent =
    TEvent<void(THttpTask* Task, uint8_t Status, TUpdateResponse* Response)>;

class TLiveUpdateMgr : public TObject {
  RW_CLASS(TLiveUpdateMgr, TObject)
public:
  // Cancels an earlier check of this manager, then queues a GET of Address; OnResult gets
  // the status (1 success, 2 failure, 3 time-out) and the response, on the main thread.
  // Always true.
  bool CheckForUpdate(const UnicodeString& Address, const TUpdateCheckEvent& OnResult);
  // Downloads ExeUrl into the temporary folder under the file name it ends in, replacing a
  // file of that name; false (nothing queued) when ExeUrl is empty or gives no usable name.
  // The body goes to "<name>.part" and takes the name only once complete.
  bool DownloadInstaller(const THttpFileResultEvent& OnDone, const THttpProgressEvent& OnProgress);
  // Cancels this manager's check and every task that carries the download's callbacks.
  void CancelAll();

  TUpdateResponse& Response() { return FResponse; }
  const UnicodeString& InstallerFileName() const { return FInstallerFile; }

  // Bounds on what the network may hand us.
  static constexpr int kMaxAnswerBytes = 1 << 20;
  static constexpr int kMaxInstallerBytes = 256 << 20;

protected:
  void Destroy() override;

private:
  void CheckResult(THttpTask* Task, uint8_t Status, IXMLDocument* Document);
  // Clears what the rules above drop; false when the answer must fail.
  bool Screen();

  TUpdateResponse FResponse;
  THttpGet FHttp;
  UnicodeString FCheckAddress;
  UnicodeString FInstallerFile;
  TUpdateCheckEvent FOnCheckResult;
  THttpProgressEvent FOnDownloadProgress;
  THttpFileResultEvent FOnDownloadDone;
};

// The file name an installer address ends in (after its last "\", ":" or "/", query and
// fragment left out), or empty when that is no plain file name of this system (empty, "."
// or "..", reserved device names, characters a file name cannot hold, over 200 characters).
UnicodeString InstallerFileNameOf(const UnicodeString& ExeUrl);
