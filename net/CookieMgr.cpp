/*
 * Keeps cookies in memory, grouped by domain, and builds the request text from them. AddFromHeader
 * splits a header value into items, checks the domain and stores the result through FindOrAdd;
 * GetCookieHeader drops expired entries, then joins those that fit host, path and connection. The
 * domain list stays sorted by CompareText, which the binary searches rely on. The manager's
 * methods here share one recursive lock, because they call each other while holding it.
 */
#include "CookieMgr.h"

#include <algorithm>

#include "GlobalUtils.h"

namespace {

UnicodeString HostWithoutPort(const UnicodeString& host) {
  size_t colon = host.find(L':');
  return colon == UnicodeString::npos ? host : host.substr(0, colon);
}

// Host lies in Domain: equal to it (a leading "." of the domain ignored) or ending in "."
// followed by it.
bool DomainMatches(const UnicodeString& host, const UnicodeString& domain) {
  UnicodeString h = LowerCase(HostWithoutPort(host));
  UnicodeString d = LowerCase(domain);
  if (!d.empty() && d[0] == L'.') d.erase(0, 1);
  if (d.empty() || h.empty()) return false;
  if (h == d) return true;
  // The character before the suffix must be a dot: "a.b.com" lies in "b.com", while "xab.com" ends
  // in the same text but is refused.
  return h.size() > d.size() + 1 && h.compare(h.size() - d.size(), d.size(), d) == 0 &&
         h[h.size() - d.size() - 1] == L'.';
}

// Items split at ";"; blanks do not separate; an item that starts with a double quote is a
// quoted text (doubled quotes inside stand for one).
std::vector<UnicodeString> SplitItems(const UnicodeString& value) {
  std::vector<UnicodeString> items;
  size_t i = 0, n = value.size();
  if (n == 0) return items;
  for (;;) {
    UnicodeString item;
    // Quoting counts only at the very start of an item, so a semicolon inside name="a;b" still
    // splits. An unclosed quote runs to the end of the value.
    if (i < n && value[i] == L'"') {
      ++i;
      while (i < n) {
        if (value[i] == L'"') {
          if (i + 1 < n && value[i + 1] == L'"') {
            item += L'"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += value[i++];
      }
      // Anything after the closing quote up to the delimiter belongs to the item.
      while (i < n && value[i] != L';') item += value[i++];
    } else {
      while (i < n && value[i] != L';') item += value[i++];
    }
    items.push_back(item);
    if (i >= n) break;
    ++i;  // the ";"
    // A trailing semicolon adds no empty item: "a=1;" gives one item, "a=1;;b" gives three with an
    // empty one in the middle.
    if (i >= n) break;
  }
  return items;
}

}  // namespace

// Copies field by field, so a field added to the cookie has to be added here too.
void TCookie::Assign(const TCookie& Source) {
  Name = Source.Name;
  Value = Source.Value;
  Domain = Source.Domain;
  Path = Source.Path;
  Expires = Source.Expires;
  Secure = Source.Secure;
}

TCookie* TCookieCollection::Find(const UnicodeString& Name) const {
  for (auto& c : FItems)
    if (SameText(c->Name, Name)) return c.get();
  return nullptr;
}

TCookie* TCookieCollection::Add(const UnicodeString& Domain, const UnicodeString& Name) {
  auto c = std::make_unique<TCookie>();
  c->Domain = Domain;
  c->Name = Name;
  // The list holds owning pointers, so the returned cookie keeps its address when the list grows;
  // it stays valid until that entry is removed.
  FItems.push_back(std::move(c));
  return FItems.back().get();
}

TCookieCollection* TCookieManager::FindDomain(const UnicodeString& Domain) {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  auto it = std::lower_bound(FDomains.begin(), FDomains.end(), Domain,
                             [](const auto& e, const UnicodeString& d) {
                               return CompareText(e.first, d) < 0;
                             });
  if (it != FDomains.end() && CompareText(it->first, Domain) == 0) return it->second.get();
  return nullptr;
}

TCookie* TCookieManager::FindOrAdd(const UnicodeString& Domain, const UnicodeString& Name) {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  TCookieCollection* col = FindDomain(Domain);
  if (!col) {
    auto it = std::lower_bound(FDomains.begin(), FDomains.end(), Domain,
                               [](const auto& e, const UnicodeString& d) {
                                 return CompareText(e.first, d) < 0;
                               });
    // Inserting at the lower bound keeps the list sorted; appending instead would make later
    // lookups miss existing domains.
    it = FDomains.emplace(it, Domain, std::make_unique<TCookieCollection>());
    col = it->second.get();
  }
  TCookie* c = col->Find(Name);
  return c ? c : col->Add(Domain, Name);
}

// Returns true on every path, including when the cookie is dropped, so the result doesn't tell
// whether anything was stored. All checks come before FindOrAdd, so a refused header leaves the
// store untouched.
bool TCookieManager::AddFromHeader(const UnicodeString& Host, const UnicodeString& Value) {
  std::vector<UnicodeString> items = SplitItems(Value);
  if (items.empty()) return true;
  std::lock_guard<std::recursive_mutex> lock(FLock);
  size_t eq = items[0].find(L'=');
  // A first item without "=" names no cookie.
  if (eq == UnicodeString::npos) return true;
  UnicodeString name = Trim(items[0].substr(0, eq));
  UnicodeString value = Trim(items[0].substr(eq + 1));
  if (name.empty() || value.size() > MaxValueLength) return true;
  UnicodeString host = HostWithoutPort(Host);
  UnicodeString domain = host, path, expires;
  bool hasExpires = false, secure = false;
  for (size_t i = 1; i < items.size(); ++i) {
    UnicodeString item = Trim(items[i]);
    size_t e = item.find(L'=');
    UnicodeString key = Trim(e == UnicodeString::npos ? item : item.substr(0, e));
    UnicodeString val = e == UnicodeString::npos ? UnicodeString() : Trim(item.substr(e + 1));
    if (e != UnicodeString::npos && SameText(key, L"domain")) {
      // A server may widen a cookie only to a domain it belongs to, and never to a bare
      // top-level name.
      UnicodeString bare = val;
      if (!bare.empty() && bare[0] == L'.') bare.erase(0, 1);
      // For host "shop.example.com", ".example.com" passes and "com" is refused. A single-label
      // host such as "localhost" may still name itself, which is what the equality test allows.
      bool same = SameText(bare, host);
      if (bare.empty() || !DomainMatches(host, bare) ||
          (!same && bare.find(L'.') == UnicodeString::npos))
        return true;
      domain = val;
    } else if (e != UnicodeString::npos && SameText(key, L"path")) {
      path = val;
    } else if (e != UnicodeString::npos && SameText(key, L"expires")) {
      expires = val;
      hasExpires = true;
    } else if (e == UnicodeString::npos && SameText(item, L"secure")) {
      secure = true;
    }
  }
  // Without a path the cookie belongs to the whole site; an empty path would never match.
  if (path.empty()) path = L"/";
  // The lock taken above is still held, so no other thread can purge this cookie while its fields
  // are filled in.
  TCookie* c = FindOrAdd(domain, name);
  c->Value = value;
  c->Path = path;
  c->Secure = secure;
  if (hasExpires) c->Expires = ParseHttpDate(expires);
  return true;
}

void TCookieManager::PurgeExpired() {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  TDateTime now = Now();
  for (auto& d : FDomains) {
    TCookieCollection& col = *d.second;
    // Walking from the last index down means a deletion doesn't shift the entries still to be
    // visited. A collection left empty stays in the domain list.
    for (int i = col.Count() - 1; i >= 0; --i) {
      TCookie* c = col.Items(i);
      // An expiry of -1.0 marks a cookie without a date, which is never purged here; without this
      // test it would count as long past.
      if (c->Expires != -1.0 && c->Expires < now) col.Delete(i);
    }
  }
}

UnicodeString TCookieManager::GetCookieHeader(const UnicodeString& Host,
                                              const UnicodeString& Path,
                                              bool SecureConnection) {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  // Purging first, under the same lock, means the loop below needs no expiry check of its own.
  PurgeExpired();
  std::string text;
  UnicodeString path = LowerCase(Path);
  for (auto& d : FDomains) {
    if (!DomainMatches(Host, d.first)) continue;
    TCookieCollection& col = *d.second;
    for (int i = 0; i < col.Count(); ++i) {
      TCookie* c = col.Items(i);
      UnicodeString cp = LowerCase(c->Path);
      // The cookie's path must be a prefix of the request path, ignoring case: "/shop" fits
      // "/shop/cart", but not "/".
      if (cp.empty() || path.compare(0, cp.size(), cp) != 0) continue;
      if (c->Secure && !SecureConnection) continue;
      text += FormEncode(c->Name) + "=" + FormEncode(c->Value) + "; ";
    }
  }
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) text.pop_back();
  if (!text.empty() && text.back() == ';') text.pop_back();
  return UnicodeString(text.begin(), text.end());
}

void TCookieManager::Clear() {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  FDomains.clear();
}

TCookieManager* GetCookieManager() {
  static TCookieManager manager;  // thread-safe first use
  return &manager;
}

// Works on the bytes of the 8-bit form, so one character may yield several escapes. Separators
// inside a name or value are escaped and can't be mistaken for real ones: "a b;" becomes "a+b%3b",
// and a literal plus becomes "%2b".
std::string FormEncode(const UnicodeString& Text) {
  static const char kHex[] = "0123456789abcdef";
  std::string bytes = StringToAnsi(Text);
  std::string out;
  for (unsigned char c : bytes) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (keep || c == '@' || c == '*' || c == '.' || c == '_' || c == '-' || c == '$' ||
        c == '!' || c == '\'' || c == '(' || c == ')') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}
