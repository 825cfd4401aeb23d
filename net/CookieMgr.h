// The process-wide cookie store. Every HTTP client hands it the Set-Cookie lines of its
// responses and asks it for the Cookie header of each request. Cookies live for one run at
// most; nothing is written to disk.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "sysutils.h"

class TCookie {
public:
  UnicodeString Name;
  UnicodeString Value;
  UnicodeString Path;
  UnicodeString Domain;
  TDateTime Expires = -1.0;  // local time; -1 lives as long as the program
  bool Secure = false;

  // Copies name, value, domain, path, expiry and the secure flag.
  void Assign(const TCookie& Source);
};

// The cookies of one domain, in the order they were added.
class TCookieCollection {
public:
  TCookie* Find(const UnicodeString& Name) const;  // without case
  TCookie* Add(const UnicodeString& Domain, const UnicodeString& Name);
  int Count() const { return static_cast<int>(FItems.size()); }
  TCookie* Items(int Index) const { return FItems[static_cast<size_t>(Index)].get(); }
  void Delete(int Index) { FItems.erase(FItems.begin() + Index); }

private:
  std::vector<std::unique_ptr<TCookie>> FItems;
};

class TCookieManager {
public:
  // Longer cookie values are ignored.
  static constexpr size_t MaxValueLength = 4096;
  // Stores one Set-Cookie value received from Host (a port after ":" is ignored). A Domain
  // attribute is taken only when Host lies inside that domain; otherwise the cookie is
  // dropped. A cookie without a Path attribute gets "/".
  bool AddFromHeader(const UnicodeString& Host, const UnicodeString& Value);
  // "a=1; b=2" for a request to Host and Path, empty when no cookie applies. Expired cookies
  // are removed first.
  UnicodeString GetCookieHeader(const UnicodeString& Host, const UnicodeString& Path,
                                bool SecureConnection);
  TCookie* FindOrAdd(const UnicodeString& Domain, const UnicodeString& Name);
  TCookieCollection* FindDomain(const UnicodeString& Domain);
  void PurgeExpired();
  void Clear();

private:
  // Sorted without case; duplicates are not added.
  std::vector<std::pair<UnicodeString, std::unique_ptr<TCookieCollection>>> FDomains;
  // Guards FDomains; re-entrant because operations call each other. Taken by every public
  // operation for its whole run, from any HTTP worker thread.
  std::recursive_mutex FLock;
};

// The one store of the process, created on first use (thread-safe), freed at exit.
TCookieManager* GetCookieManager();

// Letters, digits and "@*._-$!'()" stay, a blank becomes "+", every other byte of the 8-bit
// form becomes "%" and two lower-case hexadecimal digits.
std::string FormEncode(const UnicodeString& Text);
