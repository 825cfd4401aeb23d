/*
 * Splits a path at its unquoted slashes into steps, then walks a DOM tree one step at a time.
 * Parsing fills FSteps once, and each evaluation only reads them. Evaluation starts with the
 * children of the context node, turns the working set into the next set through MatchStep, and
 * copies the set of the last step into the result list. Within a step, candidates are gathered by
 * name or depth first and then tested against the predicates in the order they were written.
 */
#include "XPathLite.h"

#include <algorithm>

namespace {

// Changes its own copy of the string; only A to Z move (65 + 32 = 97, "a"), so accented letters
// still compare exactly.
UnicodeString LowerAscii(UnicodeString s) {
  for (wchar_t& c : s)
    if (c >= L'A' && c <= L'Z') c = wchar_t(c + 32);
  return s;
}

// Index of the double quote that ends a run opened just before `from` (a doubled quote
// does not end it), or npos.
size_t QuotedRunEnd(const UnicodeString& s, size_t from) {
  for (size_t j = from; j < s.size(); ++j) {
    if (s[j] == L'"') {
      if (j + 1 < s.size() && s[j + 1] == L'"') {
        ++j;
        continue;
      }
      return j;
    }
  }
  return UnicodeString::npos;
}

// Nine digits at most keep n within an int (999999999). On failure n may already hold a partial
// value, so callers use it only after true.
bool ParseWholeNumber(const UnicodeString& s, int& n) {
  if (s.empty() || s.size() > 9) return false;
  n = 0;
  for (wchar_t c : s) {
    if (c < L'0' || c > L'9') return false;
    n = n * 10 + (c - L'0');
  }
  return true;
}

}  // namespace

void TXPathLite::Parse(const UnicodeString& path) {
  FSteps.clear();
  if (path.empty()) return;
  // The leading slashes are stepped over for scanning but stay in the first step's text, because
  // ParseStep reads them: "//a/b" gives "//a" and "/b".
  size_t scan = (path.size() >= 2 && path[0] == L'/' && path[1] == L'/') ? 2 : (path[0] == L'/' ? 1 : 0);
  size_t stepStart = 0;
  std::vector<UnicodeString> texts;
  size_t i = scan;
  while (i < path.size()) {
    wchar_t c = path[i];
    if (c == L'"' || c == L'\'') {
      // A slash inside a closed quoted run does not split the path: a[@p="x/y"]/b has the two
      // steps a[@p="x/y"] and /b.
      size_t e = QuotedRunEnd(path, i + 1);
      if (e != UnicodeString::npos) {
        i = e + 1;
        continue;
      }
      ++i;  // no closing double quote: an ordinary character
      continue;
    }
    if (c == L'/') {
      texts.push_back(path.substr(stepStart, i - stepStart));
      stepStart = i;
      // A second "/" right after the separator belongs to the next step (a descendant step).
      i += (i + 1 < path.size() && path[i + 1] == L'/') ? 2 : 1;
      continue;
    }
    ++i;
  }
  UnicodeString last = path.substr(stepStart);
  // A trailing slash adds no step, so "a/" equals "a". The path "/" alone still yields one step,
  // with an empty name.
  if (!(last == L"/" && !texts.empty())) texts.push_back(last);
  for (const UnicodeString& t : texts) {
    TXPathMatch m;
    m.ParseStep(t);
    FSteps.push_back(std::move(m));
  }
}

// Expects a freshly constructed object: Descendant is only ever set to true and predicates are
// appended, so a second call would mix two steps.
void TXPathMatch::ParseStep(const UnicodeString& text) {
  UnicodeString t = TrimXMLWhiteSpace(text);
  size_t i = 0;
  if (t.size() >= 2 && t[0] == L'/' && t[1] == L'/') {
    Descendant = true;
    i = 2;
  } else if (!t.empty() && t[0] == L'/') {
    i = 1;
  }
  // The name runs to the first "[" or "@": "/b@k" gives the name b and then an attribute predicate
  // for k.
  size_t e = t.find_first_of(L"[@", i);
  if (e == UnicodeString::npos) e = t.size();
  Name = t.substr(i, e - i);
  i = e;
  while (i < t.size()) {
    if (t[i] == L'@') {
      size_t n = t.find(L'@', i + 1);
      if (n == UnicodeString::npos) n = t.size();
      TXPathPredicate p;
      p.Kind = pkAttribute;
      p.Name = t.substr(i + 1, n - i - 1);
      Predicates.push_back(p);
      i = n;
      continue;
    }
    if (t[i] != L'[') {
      ++i;
      continue;
    }
    if (i + 1 >= t.size()) break;
    wchar_t marker = t[i + 1];
    size_t nameStart = i + 2;
    size_t k = nameStart;
    while (k < t.size() && t[k] != L'=' && t[k] != L'!' && t[k] != L']') ++k;
    UnicodeString name = t.substr(std::min(nameStart, t.size()), k - std::min(nameStart, t.size()));
    // A bracket that is never closed ends the parse; predicates collected before it remain.
    if (k >= t.size()) break;
    if (t[k] == L']') {
      TXPathPredicate p;
      p.Name = name;
      int n;
      if (marker == L'@') {
        p.Kind = pkExists;
        Predicates.push_back(p);
      } else if (marker == L'!') {
        p.Kind = pkNotExists;
        Predicates.push_back(p);
      } else if (ParseWholeNumber(UnicodeString(1, marker) + name, n)) {
        // The first digit was taken as the marker, so it is put back before parsing: "[12]" has
        // marker "1" and name "2". The value is stored again as text without leading zeros.
        p.Kind = pkIndex;
        p.Name.clear();
        p.Value = std::to_wstring(n);
        Predicates.push_back(p);
      }
      i = k + 1;
      continue;
    }
    TXPathPredicate p;
    p.Name = name;
    if (t[k] == L'!') {
      if (k + 1 >= t.size() || t[k + 1] != L'=') {  // "!" not followed by "=": nothing usable
        size_t close = t.find(L']', k);
        i = close == UnicodeString::npos ? t.size() : close + 1;
        continue;
      }
      p.Kind = pkNotEquals;
      ++k;
    } else {
      p.Kind = pkEquals;
    }
    // t[k] is "="; the character after it opens the value.
    size_t v = k + 2;
    // k + 2 can lie one past the end when "=" is the last character, and substr would throw there,
    // hence the check before both uses of v.
    size_t end = v <= t.size() ? QuotedRunEnd(t, v) : UnicodeString::npos;
    UnicodeString raw = v <= t.size() ? t.substr(v, (end == UnicodeString::npos ? t.size() : end) - v) : UnicodeString();
    UnicodeString value;
    // Reduces each doubled quote to one: for [@a="x""y"] the raw run is x""y and the value becomes
    // x"y.
    for (size_t q = 0; q < raw.size(); ++q) {
      value += raw[q];
      if (raw[q] == L'"' && q + 1 < raw.size() && raw[q + 1] == L'"') ++q;
    }
    p.Value = value;
    Predicates.push_back(p);
    // The search starts at the closing quote, so a "]" inside the value does not end the
    // predicate. Without a closing quote the rest of the step is used up.
    size_t close = t.find(L']', end == UnicodeString::npos ? t.size() : end);
    i = close == UnicodeString::npos ? t.size() : close + 1;
  }
}

void TXPathLite::FindChildren(TXMLNode* node, const UnicodeString& name, std::vector<TXMLNode*>& out) {
  UnicodeString n = TrimXMLWhiteSpace(name);
  for (TXMLNode* c : node->Children())
    if (c->Type() == ntElement && SameXMLNameView(XMLView(c->NameRef()), n)) out.push_back(c);
}

// Direct children that match come before deeper matches, and a matching child is not entered
// itself. With stopAtFirst, a hit among the direct children ends the search; otherwise each
// remaining child's subtree adds at most one node.
void TXPathLite::FindDescendants(TXMLNode* node, const UnicodeString& name, bool stopAtFirst,
                                 std::vector<TXMLNode*>& out) {
  size_t first = out.size();
  FindChildren(node, name, out);
  bool found = out.size() > first;
  if (found && stopAtFirst) return;
  // A copy is needed because out grows while the children are being visited.
  std::vector<TXMLNode*> matched(out.begin() + static_cast<ptrdiff_t>(first), out.end());
  for (TXMLNode* c : node->Children()) {
    if (std::find(matched.begin(), matched.end(), c) != matched.end()) continue;
    std::vector<TXMLNode*> sub;
    FindDescendants(c, name, stopAtFirst, sub);
    if (sub.empty()) continue;
    if (stopAtFirst) out.push_back(sub.front());
    else out.insert(out.end(), sub.begin(), sub.end());
  }
}

// Appends to out, which is shared by all working nodes of the step. For a plain first step the
// node itself is the candidate, since Evaluate already starts from the context's children.
void TXPathLite::MatchStep(TXMLNode* node, size_t i, bool stopAtFirst, std::vector<TXMLNode*>& out) {
  const TXPathMatch& step = FSteps[i];
  std::vector<TXMLNode*> candidates;
  if (step.Descendant) FindDescendants(node, step.Name, stopAtFirst, candidates);
  else if (i == 0) candidates.push_back(node);
  else if (step.Name == L"*") candidates.assign(node->Children().begin(), node->Children().end());
  else FindChildren(node, step.Name, candidates);

  for (TXMLNode* cand : candidates) {
    TXMLNode* c = cand;
    // The first step's candidate arrives without a name check, so the name has to be tested here
    // as well.
    if (step.Name != L"*" && !SameXMLNameView(XMLView(c->NameRef()), step.Name)) continue;
    bool pass = true;
    for (const TXPathPredicate& p : step.Predicates) {
      switch (p.Kind) {
        // Existence is judged by the value, so an attribute with an empty value counts as absent.
        case pkExists: pass = !c->GetAttribute(p.Name).empty(); break;
        case pkNotExists: pass = c->GetAttribute(p.Name).empty(); break;
        case pkEquals:
        case pkNotEquals: {
          UnicodeString av = LowerAscii(c->GetAttribute(p.Name));
          UnicodeString pv = LowerAscii(p.Value);
          bool eq;
          // A trailing "*" asks for a prefix: "item*" accepts "Item1" because both sides were
          // lowered and the first four characters agree. A lone "*" leaves an empty prefix and
          // equals nothing.
          if (!pv.empty() && pv.back() == L'*') {
            pv.pop_back();
            eq = !pv.empty() && av.compare(0, pv.size(), pv) == 0;
          } else {
            eq = av == pv;
          }
          pass = p.Kind == pkEquals ? eq : !eq;
          break;
        }
        // The index is zero-based and counts this node's candidates before any predicate filtered
        // them: [1] picks the second. Predicates after it test the picked node.
        case pkIndex: {
          size_t n = static_cast<size_t>(std::stoi(p.Value));
          if (n < candidates.size()) c = candidates[n];
          else pass = false;
          break;
        }
        case pkAttribute: {
          // The first candidate that gets here ends the step with its attribute node.
          TXMLNode* a = c->FindAttrRaw(p.Name);
          if (a) out.push_back(a);
          return;
        }
      }
      if (!pass) break;
    }
    // With an index, several candidates can lead to the same node; the search through out keeps it
    // from being listed twice.
    if (pass && std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
  }
}

// The result is replaced before the checks, so a null context or an empty path leaves the caller
// with an empty list and not with an earlier one.
void TXPathLite::Evaluate(IXMLNode* context, bool stopAtFirst, XMLRef<IXMLNodeList>& result) {
  auto* list = new TXMLNodeList();
  result = XMLRef<IXMLNodeList>(list);
  TXMLNode* ctx = TXMLNode::FromIntf(context);
  if (!ctx || FSteps.empty()) return;
  // Nodes stay alive through the tree for the whole evaluation (nothing is changed).
  std::vector<TXMLNode*> working(ctx->Children().begin(), ctx->Children().end());
  for (size_t i = 0; i < FSteps.size(); ++i) {
    std::vector<TXMLNode*> next;
    for (TXMLNode* n : working) MatchStep(n, i, stopAtFirst, next);
    if (i + 1 == FSteps.size()) {
      // Only the last step feeds the list, and its whole set is added even with stopAtFirst, so
      // the list can then hold more than one node.
      for (TXMLNode* n : next) list->AddRaw(n);
    }
    if (stopAtFirst && list->GetCount() > 0) return;
    working.swap(next);
  }
}
