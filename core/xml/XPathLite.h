// The path subset behind IXMLNode::SelectNodes and SelectSingleNode: child and descendant
// steps by name, "*", attribute tests (=, !=, prefix "x*", exists, not exists), a position
// index, and the selection of an attribute node. A path is never rejected: text that does
// not fit yields steps that match nothing.
#pragma once

#include <memory>
#include <vector>

#include "QzXMLDOM.h"

enum TXPathPredicateKind : uint8_t {
  pkEquals = 0,
  pkNotEquals = 1,
  pkExists = 2,
  pkNotExists = 3,
  pkAttribute = 4,
  pkIndex = 5,
};

struct TXPathPredicate {
  UnicodeString Name;  // attribute name; empty for an index
  UnicodeString Value;
  TXPathPredicateKind Kind = pkEquals;
};

struct TXPathMatch {
  UnicodeString Name;  // "*" for any node
  bool Descendant = false;
  std::vector<TXPathPredicate> Predicates;
  void ParseStep(const UnicodeString& text);
};

class TXPathLite {
public:
  explicit TXPathLite(const UnicodeString& path) { Parse(path); }
  void Parse(const UnicodeString& path);
  // Fills a new free-standing list; nothing for a nil context.
  void Evaluate(IXMLNode* context, bool stopAtFirst, XMLRef<IXMLNodeList>& result);
  const std::vector<TXPathMatch>& Steps() const { return FSteps; }

private:
  void MatchStep(TXMLNode* node, size_t i, bool stopAtFirst, std::vector<TXMLNode*>& out);
  static void FindChildren(TXMLNode* node, const UnicodeString& name, std::vector<TXMLNode*>& out);
  static void FindDescendants(TXMLNode* node, const UnicodeString& name, bool stopAtFirst,
                              std::vector<TXMLNode*>& out);

  std::vector<TXPathMatch> FSteps;
};
