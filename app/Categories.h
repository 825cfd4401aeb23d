// The video site's category list: its category document is fetched once per export wizard
// on a thread of its own, kept as received in a cache file, and its categories are offered
// by label and term.
//
// Threads: the download thread touches only its job (client, file, parsed lines, loaded
// flag) and then posts WM_CATEGORIESLOADED to the object's hidden window; the GUI thread
// takes the lines over from the job when that message arrives and only then fires
// OnLoaded. The job is shared, so the object may be freed while the thread still runs: the
// transfer is aborted and the thread, if it does not end at once, finishes on its own share
// and posts nothing.
#pragma once

#include <winsock2.h>  // before windows.h: the download runs on the network client
#include <windows.h>

#include <memory>
#include <vector>

#include "controls.h"

// Posted by the download thread when it is done (both parameters 0).
constexpr UINT WM_CATEGORIESLOADED = WM_USER + 1;

struct TCategoryJob;

// The entries of a category line, indexed once: the count is known and each lookup reads
// only its own entry, so reading every label of a long document stays linear.
class TCategoryEntries {
public:
  void Assign(const UnicodeString& Line);
  void Clear() { Assign(UnicodeString()); }
  int Count() const { return static_cast<int>(FStarts.size()); }
  // The text of Name='...' inside entry Index, empty when there is no such entry or it has
  // no such attribute.
  UnicodeString Attribute(int Index, const UnicodeString& Name) const;

private:
  UnicodeString FLine;
  std::vector<size_t> FStarts;
};

class TYoutubeCategories : public TObject {
  RW_CLASS(TYoutubeCategories, TObject)
public:
  // Makes the hidden window and the download thread, suspended.
  void Init() override;

  // Loaded := false; downloads URL into FileName (made anew) on the thread. Once per object.
  void Start(const UnicodeString& URL, const UnicodeString& FileName);
  int GetCount() const;
  // The label or term of entry Index (from 0), empty when there is no such entry or it
  // has none.
  UnicodeString GetLabel(int Index) const;
  UnicodeString GetTerm(int Index) const;
  // True once a download succeeded; read it in OnLoaded.
  bool Loaded() const { return FLoaded; }

  // On the GUI thread after every download attempt, successful or not.
  TNotifyEvent OnLoaded;

  // Reads a cached document: the lines of FileName, or with kept entries one line of them
  // (see the source). Empty when the file cannot be read.
  static std::vector<UnicodeString> Parse(const UnicodeString& FileName);

  // The most a category document may be; a longer answer fails the download.
  static constexpr int kMaxDocumentBytes = 1 << 20;
  // How long freeing the object waits for the thread before it aborts the transfer.
  static constexpr DWORD kThreadWait = 1000;

protected:
  void Destroy() override;

private:
  void WndProc(TMessage& Message);

  std::shared_ptr<TCategoryJob> FJob;
  std::vector<UnicodeString> FLines;
  TCategoryEntries FEntries;  // of the first line
  bool FLoaded = false;
  bool FStarted = false;
  HANDLE FThread = nullptr;
  HWND FWindow = nullptr;
};

// The wizard's current category list (nil when there is none).
extern TYoutubeCategories* CategoryList;

// A fresh cache file name: DataFolder with a trailing backslash + "Categories\" + a new
// GUID in brace form + ".cat".
UnicodeString NewCategoryFileName(const UnicodeString& DataFolder);
