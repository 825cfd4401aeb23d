// Node model: node classes, lists, tree edits, attributes, text and cloning.
#include "QzXMLDOM.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

#include "XPathLite.h"
#include "lists.h"

namespace {

// Takes the row before the arguments, while the exception takes it last. Being noreturn, it lets
// callers end a branch here without a return value.
[[noreturn]] void RaiseRow(int code, int row, const std::vector<UnicodeString>& args = {}) {
  throw EXMLException(code, args, row);
}

[[noreturn]] void NotYetImplemented(const wchar_t* what) {
  throw EAssertionFailed(UnicodeString(L"NYI - ") + what + L" (QzXMLDOM)");
}

[[noreturn]] void ListIndexError(int index) {
  throw Exception(L"List index out of bounds (" + std::to_wstring(index) + L")");
}

// NameRef hands these out by reference, so they must live as long as the program's nodes; a local
// string there would dangle.
const TXMLString kTextName = L"#text";
const TXMLString kCDataName = L"#cdata-section";
const TXMLString kDocTypeName = L"#doctype";
const TXMLString kCommentName = L"#comment";
const TXMLString kDocumentName = L"#document";
const TXMLString kFragmentName = L"#document-fragment";

// The caller casts to the wanted interface before calling. Each interface base of an object can
// sit at its own address, and once the pointer is stored as void* no later cast can correct it.
template <class T>
HRESULT Answer(T* p, void** out) {
  *out = p;
  // The count taken here belongs to whoever asked; they release it.
  p->AddRef();
  return S_OK;
}


}  // namespace

// ---------------------------------------------------------------------------------------
// Lists.

TXMLCustomList::TXMLCustomList(TXMLNode* owner, TXMLNodeVec* items)
    : FOwner(owner), FItems(items ? items : &FOwnItems) {}

// A list laid over a node's own vector has FOwnItems empty, so nothing is released here; those
// counts belong to the node and go in its destructor.
TXMLCustomList::~TXMLCustomList() {
  for (TXMLNode* n : FOwnItems) n->Release();
}

HRESULT STDMETHODCALLTYPE TXMLCustomList::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  if (IsEqualGUID(riid, __uuidof(IXMLCustomList)) || IsEqualGUID(riid, IID_IUnknown))
    return Answer(static_cast<IXMLCustomList*>(this), out);
  *out = nullptr;
  return E_NOINTERFACE;
}

// A list with an owner has no life of its own. Its counts go to the owner node, so holding the
// list keeps the node alive, and the node deletes the list in its destructor.
ULONG STDMETHODCALLTYPE TXMLCustomList::AddRef() {
  if (FOwner) return FOwner->AddRef();
  return static_cast<ULONG>(++FRefCount);
}

ULONG STDMETHODCALLTYPE TXMLCustomList::Release() {
  if (FOwner) return FOwner->Release();
  // The new count is kept in a local because the object may be gone by the time it is returned.
  int n = --FRefCount;
  if (n == 0) delete this;
  return static_cast<ULONG>(n);
}

// Throws on a negative index as well as on one past the end; with 3 items, 0 to 2 are accepted.
XMLRef<IXMLNode> TXMLCustomList::GetItem(int index) {
  if (index < 0 || index >= GetCount()) ListIndexError(index);
  return static_cast<IXMLNode*>((*FItems)[static_cast<size_t>(index)]);
}

// The strict form of FindNode: a missing name raises an error here instead of giving null.
XMLRef<IXMLNode> TXMLCustomList::GetNode(const UnicodeString& name) {
  XMLRef<IXMLNode> n = FindNode(name);
  if (!n) RaiseXMLError(L"Node \"%s\" not found", {name});
  return n;
}

// Takes a count but leaves the node's parent and document alone. GetElementsByTagName uses this to
// gather nodes that stay where they are in the tree.
void TXMLCustomList::AddRaw(TXMLNode* node) {
  node->AddRef();
  FItems->push_back(node);
}

// Returns the new item's index, which is the old count.
int TXMLCustomList::Add(IXMLNode* node) {
  Insert(GetCount(), node);
  return GetCount() - 1;
}

int TXMLCustomList::IndexOf(IXMLNode* node) { return IndexIn(*FItems, TXMLNode::FromIntf(node)); }

void TXMLCustomList::Insert(int index, IXMLNode* node) {
  TXMLNode* n = TXMLNode::FromIntf(node);
  // FromIntf gives null both for a null pointer and for an object that is not a TXMLNode, so this
  // one test covers the two cases.
  if (!n) RaiseXMLError(L"Invalid node");
  // An index equal to the count is valid and appends; the checks come before AddRef, so a failed
  // call leaves the count as it was.
  if (index < 0 || index > GetCount()) ListIndexError(index);
  n->AddRef();
  FItems->insert(FItems->begin() + index, n);
  // A node taken into another document's tree belongs to that document from now on.
  if (FOwner) {
    // A document that owns the list is itself the target document; other owners are asked for
    // theirs. If there is none, the node keeps the document it had.
    TXMLDocument* doc = FOwner->Type() == ntDocument ? static_cast<TXMLDocument*>(FOwner)
                                                     : FOwner->OwnerDocumentObject();
    if (doc && n->OwnerDocumentObject() != doc) n->AdoptInto(doc);
  }
}

// Returns the index the node had, or -1 if it was not in the list, in which case nothing changes.
int TXMLCustomList::Remove(IXMLNode* node) {
  int i = IndexOf(node);
  if (i >= 0) Delete(i);
  return i;
}

void TXMLCustomList::Delete(int index) {
  if (index < 0 || index >= GetCount()) ListIndexError(index);
  // The pointer is read before the erase, since the list's count still has to be given back
  // afterwards.
  TXMLNode* n = (*FItems)[static_cast<size_t>(index)];
  FItems->erase(FItems->begin() + index);
  // A node that leaves its parent's list must not keep pointing at it.
  if (FOwner && n->Parent() == FOwner) n->ClearParent();
  // This comes last because it may free the node, and the parent test above still reads it.
  n->Release();
}

// Goes through Delete from the end, so parent links are cleared one by one and no remaining
// entries have to be shifted.
void TXMLCustomList::Clear() {
  while (!FItems->empty()) Delete(GetCount() - 1);
}

// With duplicate names the first in list order wins; no match gives null, not an error.
XMLRef<IXMLNode> TXMLCustomList::FindNode(const UnicodeString& name) {
  for (TXMLNode* n : *FItems)
    if (SameXMLNameView(XMLView(n->NameRef()), name)) return static_cast<IXMLNode*>(n);
  return nullptr;
}

int TXMLCustomList::IndexOfName(const UnicodeString& name) {
  for (size_t i = 0; i < FItems->size(); ++i)
    if (SameXMLNameView(XMLView((*FItems)[i]->NameRef()), name)) return static_cast<int>(i);
  return -1;
}

int TXMLCustomList::DeleteByName(const UnicodeString& name) {
  int i = IndexOfName(name);
  if (i >= 0) Delete(i);
  return i;
}

namespace {

// Walks a list by index. It starts before the first item, so MoveNext has to succeed once before
// GetCurrent; asking earlier makes GetItem(-1) throw.
class TXMLNodeListEnumerator final : public IXMLNodeEnumerator {
public:
  explicit TXMLNodeListEnumerator(IXMLCustomList* list) : FList(list) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualGUID(riid, __uuidof(IXMLNodeEnumerator)) || IsEqualGUID(riid, IID_IUnknown))
      return Answer(static_cast<IXMLNodeEnumerator*>(this), out);
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++FRefCount); }
  ULONG STDMETHODCALLTYPE Release() override {
    int n = --FRefCount;
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }
  XMLRef<IXMLNode> GetCurrent() override { return FList->GetItem(FIndex); }
  bool MoveNext() override {
    // The count is read at every step, so nodes appended meanwhile are reached.
    if (FIndex < FList->GetCount() - 1) {
      // With 2 items the index goes -1, 0, 1, and then 1 < 1 fails. It stays on the last item at
      // the end, so GetCurrent still works and a node appended later is found by the next call.
      ++FIndex;
      return true;
    }
    return false;
  }

private:
  // Starts at zero; the reference that GetEnumerator returns takes the first count.
  int FRefCount = 0;
  XMLRef<IXMLCustomList> FList;  // counted, so the list outlives the enumerator's use
  int FIndex = -1;
};

}  // namespace

XMLRef<IXMLNodeEnumerator> TXMLCustomList::GetEnumerator() {
  return XMLRef<IXMLNodeEnumerator>(new TXMLNodeListEnumerator(this));
}

// Answers its own interface and leaves the rest to the base, which also handles IUnknown and
// clears the result on failure.
HRESULT STDMETHODCALLTYPE TXMLNodeList::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  if (IsEqualGUID(riid, __uuidof(IXMLNodeList))) return Answer(static_cast<IXMLNodeList*>(this), out);
  return TXMLCustomList::QueryInterface(riid, out);
}

int TXMLNodeList::AddNode(IXMLNode* node, XMLRef<IXMLNode>& added) {
  int i = Add(node);
  added = node;
  return i;
}

// Returns the item at the cursor and then steps on. At the end it gives null and leaves the cursor
// at the count, so a node appended later would be returned by the next call.
XMLRef<IXMLNode> TXMLNodeList::NextNode() {
  if (FCursor < 0 || FCursor >= GetCount()) return nullptr;
  return GetItem(FCursor++);
}

HRESULT STDMETHODCALLTYPE TXMLNamedNodeMap::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  if (IsEqualGUID(riid, __uuidof(IXMLNamedNodeMap)))
    return Answer(static_cast<IXMLNamedNodeMap*>(this), out);
  return TXMLCustomList::QueryInterface(riid, out);
}

XMLRef<IXMLNode> TXMLNamedNodeMap::GetNamedItem(const UnicodeString& name) { return FindNode(name); }

// Adds the node if its name is new; otherwise it takes the slot of the node with that name, so the
// order of the others is kept. Setting a node that already holds the slot changes nothing, which
// SetAttribute relies on.
XMLRef<IXMLNode> TXMLNamedNodeMap::SetNamedItem(IXMLNode* node) {
  TXMLNode* n = TXMLNode::FromIntf(node);
  if (!n) RaiseXMLError(L"Invalid node");
  int i = IndexOfName(XMLStr(n->NameRef()));
  if (i < 0) {
    Add(node);
  } else if ((*FItems)[static_cast<size_t>(i)] != n) {
    // The new node is counted before the old one is let go, so the slot does not hold an uncounted
    // pointer.
    n->AddRef();
    TXMLNode* old = (*FItems)[static_cast<size_t>(i)];
    (*FItems)[static_cast<size_t>(i)] = n;
    // The replaced node may live on in a caller's hands, so its link to this owner is cut before
    // its count is dropped.
    if (FOwner && old->Parent() == FOwner) old->ClearParent();
    old->Release();
  }
  return node;
}

void TXMLNamedNodeMap::RemoveNamedItem(const UnicodeString& name, XMLRef<IXMLNode>& removed) {
  int i = IndexOfName(name);
  if (i < 0) {
    removed = nullptr;
    return;
  }
  // The caller's reference is taken before Delete drops the list's count; otherwise the node could
  // be freed before it is handed back.
  removed = static_cast<IXMLNode*>((*FItems)[static_cast<size_t>(i)]);
  Delete(i);
}

// ---------------------------------------------------------------------------------------
// Node pool: free lists per 16-byte size class, filled from 256 KB blocks that are kept for
// reuse. One short spin lock, because documents are parsed on several threads at once.

namespace {

// Block sizes are rounded up to a multiple of this, so a 40-byte request takes 48 bytes. It must
// be at least the size of a pointer, because a free block stores the link to the next one in
// itself.
constexpr size_t kPoolGranule = 16;
// Sizes up to 496 bytes fall in classes 1 to 31 and are pooled; 497 bytes rounds up to class 32,
// which XMLPoolAlloc passes to malloc. Slot 0 of the table stays unused.
constexpr size_t kPoolClasses = 32;  // blocks up to 512 bytes
constexpr size_t kPoolChunk = 256 * 1024;

// Free[c] heads a linked list of returned blocks of c * 16 bytes, with the links stored in the
// blocks. Cur and Left describe the uncut rest of the newest chunk.
struct TNodePool {
  std::atomic_flag Lock = ATOMIC_FLAG_INIT;  // guards the lists and the current chunk
  void* Free[kPoolClasses] = {};
  char* Cur = nullptr;
  size_t Left = 0;

  // Spins until the flag is free. It is not re-entrant: a thread that takes it twice waits for
  // itself forever, so nothing that allocates or frees nodes may run while it is held.
  void Acquire() {
    while (Lock.test_and_set(std::memory_order_acquire)) YieldProcessor();
  }
  // The release order pairs with the acquire above, so the next holder sees the list and chunk
  // changes made under the lock.
  void ReleaseLock() { Lock.clear(std::memory_order_release); }
};

TNodePool NodePool;

}  // namespace

// Looks for a returned block of the size class first, then cuts one from the current chunk, and
// asks malloc for a new chunk if the rest is too short. Throws bad_alloc on failure and does not
// return null.
void* XMLPoolAlloc(size_t size) {
  // Rounds up to whole granules: 40 bytes gives (40 + 15) / 16 = 3. XMLPoolFree must compute the
  // same class, or a block would end up in the wrong list.
  size_t c = (size + kPoolGranule - 1) / kPoolGranule;
  if (c >= kPoolClasses) {
    if (void* p = std::malloc(size)) return p;
    throw std::bad_alloc();
  }
  // A request for zero bytes still gets a real block of 16.
  if (c == 0) c = 1;
  NodePool.Acquire();
  void* p = NodePool.Free[c];
  if (p) {
    // The first bytes of a free block hold the next free block, so this read must happen before
    // the caller writes to it.
    NodePool.Free[c] = *static_cast<void**>(p);
  } else {
    size_t bytes = c * kPoolGranule;
    // The rest of the old chunk is given up when it can't hold the block. Cutting 48-byte blocks
    // from 262144 bytes yields 5461 of them and leaves 16 bytes, too few for another.
    if (NodePool.Left < bytes) {
      char* chunk = static_cast<char*>(std::malloc(kPoolChunk));
      if (!chunk) {
        // The lock has to be dropped before the throw; otherwise the next thread to allocate or
        // free would spin without end.
        NodePool.ReleaseLock();
        throw std::bad_alloc();
      }
      NodePool.Cur = chunk;
      NodePool.Left = kPoolChunk;
    }
    p = NodePool.Cur;
    // Blocks are whole multiples of 16, so the next one keeps the same 16-byte alignment relative
    // to the start of the chunk.
    NodePool.Cur += bytes;
    NodePool.Left -= bytes;
  }
  NodePool.ReleaseLock();
  return p;
}

// The size must be the one given to XMLPoolAlloc: it decides both whether the block came from
// malloc and which free list it joins. A null pointer is ignored.
void XMLPoolFree(void* p, size_t size) noexcept {
  if (!p) return;
  size_t c = (size + kPoolGranule - 1) / kPoolGranule;
  if (c >= kPoolClasses) {
    std::free(p);
    return;
  }
  if (c == 0) c = 1;
  NodePool.Acquire();
  *static_cast<void**>(p) = NodePool.Free[c];
  // Pushed at the front, so the block freed last is handed out first. The node destructor picks
  // its order of deletion with this in mind.
  NodePool.Free[c] = p;
  NodePool.ReleaseLock();
}

// Derived node classes inherit this pair, so their objects come from the pool too, in the class
// that fits their own size.
void* TXMLNode::operator new(size_t size) { return XMLPoolAlloc(size); }

// The size has to be that of the complete object, also on a delete through a TXMLNode pointer;
// that depends on the destructor being virtual.
void TXMLNode::operator delete(void* p, size_t size) noexcept { XMLPoolFree(p, size); }

// ---------------------------------------------------------------------------------------
// TXMLNode: life.

TXMLNode::TXMLNode(TXMLDocument* owner, uint8_t nodeType) : FNodeType(nodeType) {
  SetOwnerLink(owner);
}

// Nodes reach their document through a shared, counted link block. A node counts the link and not
// the document, so belonging to a document does not keep that document alive. Null detaches the
// node.
void TXMLNode::SetOwnerLink(TXMLDocument* doc) {
  TXMLOwnerLink* link = doc ? doc->FLink : nullptr;
  if (FOwner == link) return;
  // The new link is counted before the old one is dropped, and whoever drops the last count
  // deletes the link.
  if (link) ++link->Refs;
  if (FOwner && --FOwner->Refs == 0) delete FOwner;
  FOwner = link;
}

TXMLNode::~TXMLNode() {
  // The tree dies without recursion, last node first: each subtree goes before the sibling in
  // front of it, then the attributes from the last, then the node. The pool thus hands the
  // blocks out again in the order the next parse makes its nodes.
  struct TFrame {
    TXMLNode* Node;
    // How many children and attributes are still to be handled. Both count down, so 3 children are
    // visited as 2, 1, 0.
    size_t Child, Attr;
  };
  std::vector<TFrame> stack;
  if (!FChildren.empty() || !FAttrs.empty()) {
    // The node being destroyed is the bottom frame; the loop ends when its lists are done and it
    // is popped.
    stack.push_back({this, FChildren.size(), FAttrs.size()});
    while (!stack.empty()) {
      // This reference is not valid after the push_back at the end of the loop body, which may
      // move the stack, so it must not be used past that point.
      TFrame& f = stack.back();
      TXMLNode* n = f.Node;
      TXMLNode* c;
      if (f.Child > 0) {
        c = n->FChildren[--f.Child];
      } else if (f.Attr > 0) {
        c = n->FAttrs[--f.Attr];
      } else {
        // The lists are emptied before the delete below, so the nested destructor finds nothing to
        // walk and the depth of the tree does not become call depth.
        n->FChildren.clear();
        n->FAttrs.clear();
        stack.pop_back();
        // The bottom frame is the object whose destructor is already running, so it must not be
        // deleted again.
        if (n != this) delete n;
        continue;
      }
      // The child may have a different parent: a wrapper shares its inner node's children, and
      // these keep pointing at the inner node.
      if (c->FParent == n) c->FParent = nullptr;
      // Drops the list's count. A node still held elsewhere, or one that CanDie keeps, survives
      // with its whole subtree.
      if (--c->FRefCount != 0 || !c->CanDie()) continue;
      // Leaves are deleted at once; a node with content gets its own frame first, so its children
      // go before it.
      if (c->FChildren.empty() && c->FAttrs.empty()) delete c;
      else stack.push_back({c, c->FChildren.size(), c->FAttrs.size()});
    }
  }
  // Collections and the node they wrap point at each other without keeping each other alive, so
  // whichever dies first has to remove itself from the other side.
  if (FExtra) {
    for (TXMLNode* w : FExtra->Wrappers)
      if (w->FExtra) w->FExtra->WrappedNode = nullptr;
    if (FExtra->WrappedNode && FExtra->WrappedNode->FExtra) {
      auto& ws = FExtra->WrappedNode->FExtra->Wrappers;
      // One node may have several collections over it; this takes out the dying one and leaves the
      // others registered.
      ws.erase(std::remove(ws.begin(), ws.end(), this), ws.end());
    }
    delete FExtra;
  }
  // The list objects pass their counts to this node and so can't free themselves; they are deleted
  // directly here.
  delete FChildList;
  delete FAttrMap;
  SetOwnerLink(nullptr);
}

// Reaching zero is not enough: CanDie may refuse, and then the object stays with a count of zero.
ULONG STDMETHODCALLTYPE TXMLNode::Release() {
  int n = --FRefCount;
  if (n == 0 && CanDie()) delete this;
  return static_cast<ULONG>(n);
}

HRESULT STDMETHODCALLTYPE TXMLNode::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  if (IsEqualGUID(riid, __uuidof(IXMLNode)) || IsEqualGUID(riid, IID_IUnknown))
    return Answer(static_cast<IXMLNode*>(this), out);
  if (IsEqualGUID(riid, __uuidof(IXMLNodeInternal)))
    return Answer(static_cast<IXMLNodeInternal*>(this), out);
  *out = nullptr;
  return E_NOINTERFACE;
}

// Gives null for an object that is not a TXMLNode, for instance another implementation of the
// interfaces. Callers must test the result before using it.
TXMLNode* TXMLNode::FromIntf(IUnknown* intf) { return intf ? dynamic_cast<TXMLNode*>(intf) : nullptr; }

// The rarely needed fields live in a separate block made on first use. Code that just reads should
// test FExtra instead of calling this, to avoid creating the block.
TXMLNodeExtra& TXMLNode::Extra() {
  if (!FExtra) FExtra = new TXMLNodeExtra();
  return *FExtra;
}

// Moves the node and its subtree, attributes included, to the document's link. It uses a work list
// instead of recursion, so deep trees do not use up the call stack.
void TXMLNode::AdoptInto(TXMLDocument* doc) {
  std::vector<TXMLNode*> work{this};
  while (!work.empty()) {
    TXMLNode* n = work.back();
    work.pop_back();
    // A document node keeps its own link, though the nodes below it are still visited.
    if (n->FNodeType != ntDocument) n->SetOwnerLink(doc);
    for (TXMLNode* c : n->FChildren) work.push_back(c);
    for (TXMLNode* a : n->FAttrs) work.push_back(a);
  }
}

// The same walk as AdoptInto, leaving the nodes without a document. The tree itself stays as it
// is.
void TXMLNode::ClearOwnerDocument() {
  std::vector<TXMLNode*> work{this};
  while (!work.empty()) {
    TXMLNode* n = work.back();
    work.pop_back();
    if (n->FNodeType != ntDocument) n->SetOwnerLink(nullptr);
    for (TXMLNode* c : n->FChildren) work.push_back(c);
    for (TXMLNode* a : n->FAttrs) work.push_back(a);
  }
}

// ---------------------------------------------------------------------------------------
// TXMLNode: tree edits.

void TXMLNode::CheckChildAllowed(TXMLNode* child) {
  // The checks throw before anything is changed, so callers run this first and a refused edit
  // leaves both trees intact.
  if (!child) RaiseXMLError(L"Invalid node");
  if (child->FNodeType == ntDocument) RaiseRow(3, 89, {XMLNodeTypeNames[ntDocument]});
  // A node can not become its own descendant (the tree would own itself).
  for (TXMLNode* p = this; p; p = p->FParent)
    if (p == child) RaiseRow(3, 89, {XMLNodeTypeNames[child->FNodeType]});
}

// Moves or adds the child at the end of the list, without checking that it is allowed; callers
// must rule out cycles themselves. If the child is already in this list it moves to the end.
void TXMLNode::AppendRaw(TXMLNode* child) {
  // Counted before it leaves the old parent, so that the release below can't free it.
  child->AddRef();
  if (TXMLNode* old = child->FParent) {
    auto it = std::find(old->FChildren.begin(), old->FChildren.end(), child);
    if (it != old->FChildren.end()) {
      old->FChildren.erase(it);
      child->Release();  // the old list's count; ours keeps it alive
    }
  }
  // Room for four entries is taken at once, to avoid several small growth steps.
  if (FChildren.capacity() == 0) FChildren.reserve(4);
  FChildren.push_back(child);
  child->FParent = this;
  TXMLDocument* doc = FNodeType == ntDocument ? static_cast<TXMLDocument*>(this) : OwnerDocumentObject();
  // Adoption walks the whole subtree, so it is skipped when the child already belongs to this
  // document.
  if (doc && child->OwnerDocumentObject() != doc) child->AdoptInto(doc);
}

// The index must be valid, as it is not checked here; RemoveChild and ClearChildren both pass one
// taken from the list.
void TXMLNode::RemoveChildAt(size_t index) {
  TXMLNode* c = FChildren[index];
  FChildren.erase(FChildren.begin() + static_cast<ptrdiff_t>(index));
  if (c->FParent == this) c->FParent = nullptr;
  // May free the node, so nothing may touch it after this line.
  c->Release();
}

void TXMLNode::ClearChildren() {
  while (!FChildren.empty()) RemoveChildAt(FChildren.size() - 1);
}

// An element refuses attributes as children, since these go in the separate attribute list. A null
// or foreign node passes the first test and is refused by CheckChildAllowed.
XMLRef<IXMLNode> TXMLNode::AppendChild(IXMLNode* newChild) {
  TXMLNode* n = FromIntf(newChild);
  if (n && FNodeType == ntElement && n->FNodeType == ntAttribute)
    RaiseRow(3, 89, {XMLNodeTypeNames[ntAttribute]});
  CheckChildAllowed(n);
  AppendRaw(n);
  return newChild;
}

XMLRef<IXMLNode> TXMLNode::InsertBefore(IXMLNode* newChild, IXMLNode* refChild) {
  // No reference node means the end of the list.
  if (!refChild) return AppendChild(newChild);
  TXMLNode* n = FromIntf(newChild);
  TXMLNode* r = FromIntf(refChild);
  // A foreign reference node gives a null pointer, which is not in the list either, so it ends in
  // the same error.
  if (std::find(FChildren.begin(), FChildren.end(), r) == FChildren.end())
    RaiseRow(8, 0, {L"Invalid RefChild"});
  CheckChildAllowed(n);
  // Inserting a node before itself changes nothing; going on would remove the reference node
  // before its position is looked up.
  if (n == r) return newChild;
  // Holds the node while it is in neither list; the old parent's count may be the last one.
  XMLRef<IXMLNode> keep(newChild);
  if (TXMLNode* old = n->FParent) {
    auto it = std::find(old->FChildren.begin(), old->FChildren.end(), n);
    if (it != old->FChildren.end()) {
      old->FChildren.erase(it);
      n->Release();
    }
  }
  // Looked up after the removal, because the node may come from this same list. With a, b, c,
  // moving a before c first leaves b, c; c is now at 1 and the result is b, a, c.
  auto pos = std::find(FChildren.begin(), FChildren.end(), r);
  n->AddRef();
  FChildren.insert(pos, n);
  n->FParent = this;
  TXMLDocument* doc = FNodeType == ntDocument ? static_cast<TXMLDocument*>(this) : OwnerDocumentObject();
  if (doc && n->OwnerDocumentObject() != doc) n->AdoptInto(doc);
  return newChild;
}

// Returns the index where the new node ends up, or -1 if the old one is not a child here, and then
// `replaced` is left as it was.
int TXMLNode::ReplaceChild(IXMLNode* newChild, IXMLNode* oldChild, XMLRef<IXMLNode>& replaced) {
  TXMLNode* o = FromIntf(oldChild);
  auto it = std::find(FChildren.begin(), FChildren.end(), o);
  if (!o || it == FChildren.end()) return -1;
  TXMLNode* n = FromIntf(newChild);
  CheckChildAllowed(n);
  replaced = oldChild;
  // Replacing a node with itself counts as done and gives its index.
  if (n == o) return static_cast<int>(it - FChildren.begin());
  XMLRef<IXMLNode> keep(newChild);
  if (TXMLNode* old = n->FParent) {
    auto jt = std::find(old->FChildren.begin(), old->FChildren.end(), n);
    if (jt != old->FChildren.end()) {
      old->FChildren.erase(jt);
      n->Release();
    }
  }
  // The removal above may have shifted this list and made the iterator invalid. With a, b, c,
  // replacing c by a leaves b, c, so c is found at 1, the result is b, a, and 1 is returned.
  it = std::find(FChildren.begin(), FChildren.end(), o);
  int index = static_cast<int>(it - FChildren.begin());
  n->AddRef();
  *it = n;
  n->FParent = this;
  if (o->FParent == this) o->FParent = nullptr;
  o->Release();  // the list's count; `replaced` holds the caller's
  TXMLDocument* doc = FNodeType == ntDocument ? static_cast<TXMLDocument*>(this) : OwnerDocumentObject();
  if (doc && n->OwnerDocumentObject() != doc) n->AdoptInto(doc);
  return index;
}

int TXMLNode::RemoveChild(IXMLNode* oldChild, XMLRef<IXMLNode>& removed) {
  TXMLNode* o = FromIntf(oldChild);
  auto it = std::find(FChildren.begin(), FChildren.end(), o);
  if (!o || it == FChildren.end()) return -1;
  // Taken before the removal, so the node outlives the list's count. When -1 is returned,
  // `removed` is not touched.
  removed = oldChild;
  int index = static_cast<int>(it - FChildren.begin());
  RemoveChildAt(static_cast<size_t>(index));
  return index;
}

void TXMLNode::SetParentNode(IXMLNode* parent) {
  // Only a reference the parent's own lists back up is kept; anything else could dangle.
  TXMLNode* p = FromIntf(parent);
  if (!p) {
    FParent = nullptr;
    return;
  }
  // If neither list of the given parent holds this node, the call has no effect and the old parent
  // stays.
  if (std::find(p->FChildren.begin(), p->FChildren.end(), this) != p->FChildren.end() ||
      std::find(p->FAttrs.begin(), p->FAttrs.end(), this) != p->FAttrs.end())
    FParent = p;
}

// ---------------------------------------------------------------------------------------
// TXMLNode: navigation and values.

XMLRef<IXMLNamedNodeMap> TXMLNode::GetAttributes() {
  // A collection shows the attributes of the node it wraps, not its own.
  if (FExtra && FExtra->WrappedNode) return FExtra->WrappedNode->GetAttributes();
  // The map is made on first use and works directly on FAttrs, so it shows later changes and needs
  // no refresh.
  if (!FAttrMap) FAttrMap = new TXMLNamedNodeMap(this, &FAttrs);
  return static_cast<IXMLNamedNodeMap*>(FAttrMap);
}

XMLRef<IXMLNodeList> TXMLNode::GetChildNodes() {
  if (FExtra && FExtra->WrappedNode) return FExtra->WrappedNode->GetChildNodes();
  // Class registrations take effect here: they just mark the children stale, and the swap to
  // wrappers waits until the list is asked for.
  if (FExtra && FExtra->ChildNodesStale) RebuildWrappedChildren();
  if (!FChildList) FChildList = new TXMLNodeList(this, &FChildren);
  return static_cast<IXMLNodeList*>(FChildList);
}

XMLRef<IXMLNode> TXMLNode::GetFirstChild() {
  return FChildren.empty() ? nullptr : XMLRef<IXMLNode>(FChildren.front());
}

XMLRef<IXMLNode> TXMLNode::GetLastChild() {
  return FChildren.empty() ? nullptr : XMLRef<IXMLNode>(FChildren.back());
}

// Finds its own position by searching the parent's list, so stepping through n siblings this way
// costs about n * n steps. An attribute with a parent is not in that list and gets null.
XMLRef<IXMLNode> TXMLNode::GetNextSibling() {
  if (!FParent) return nullptr;
  auto& l = FParent->FChildren;
  auto it = std::find(l.begin(), l.end(), this);
  if (it == l.end() || it + 1 == l.end()) return nullptr;
  return static_cast<IXMLNode*>(*(it + 1));
}

XMLRef<IXMLNode> TXMLNode::GetPreviousSibling() {
  if (!FParent) return nullptr;
  auto& l = FParent->FChildren;
  auto it = std::find(l.begin(), l.end(), this);
  if (it == l.end() || it == l.begin()) return nullptr;
  return static_cast<IXMLNode*>(*(it - 1));
}

XMLRef<IXMLNode> TXMLNode::GetParentNode() { return FParent ? XMLRef<IXMLNode>(FParent) : nullptr; }

// Null for a node that belongs to no document.
XMLRef<IXMLDocument> TXMLNode::GetOwnerDocument() {
  return OwnerDocumentObject() ? XMLRef<IXMLDocument>(static_cast<IXMLDocument*>(OwnerDocumentObject())) : nullptr;
}

// A wrapper answers with the type of its inner node.
int TXMLNode::GetNodeType() {
  if (FExtra && FExtra->InnerNode) return FExtra->InnerNode->GetNodeType();
  return FNodeType;
}

XMLRef<IXMLNode> TXMLNode::GetInnerNode() { return FExtra ? FExtra->InnerNode : nullptr; }

UnicodeString TXMLNode::GetNodeValue() {
  if (FExtra && FExtra->InnerNode) return FExtra->InnerNode->GetNodeValue();
  // An element has no value of its own: it joins those of its direct children, leaving out
  // elements and comments. For "ab", an element, a comment and "d" the result is "abd".
  if (FNodeType == ntElement) {
    UnicodeString v;
    for (TXMLNode* c : FChildren)
      if (c->FNodeType != ntElement && c->FNodeType != ntComment) v += c->GetNodeValue();
    return v;
  }
  return XMLStr(FNodeValue);
}

// On an element this sets the text of its single text child, or makes one if there are no
// children. Elements with other content raise an error, so child elements are not lost; SetText is
// the call that discards them.
void TXMLNode::SetNodeValue(const UnicodeString& value) {
  if (FExtra && FExtra->InnerNode) {
    FExtra->InnerNode->SetNodeValue(value);
    return;
  }
  if (FNodeType == ntElement) {
    if (FChildren.empty()) {
      // With a document the node comes from its registered text class; without one, a plain
      // TXMLText is used.
      TXMLNode* t = OwnerDocumentObject() ? OwnerDocumentObject()->Make(OwnerDocumentObject()->TextClass) : new TXMLText(nullptr);
      // Holds the new node until the list has its own count, and frees it if setting the value
      // throws.
      XMLRef<IXMLNode> keep(static_cast<IXMLNode*>(t));
      t->SetNodeValue(value);
      AppendRaw(t);
      return;
    }
    if (!IsTextElement()) RaiseRow(7, 89, {XMLNodeTypeNames[ntElement]});
    FChildren.front()->SetNodeValue(value);
    return;
  }
  XMLAssign(FNodeValue, value);
}

// True for exactly one child, which must be text or CDATA; an empty element gives false.
bool TXMLNode::IsTextElement() {
  return FNodeType == ntElement && FChildren.size() == 1 &&
         (FChildren.front()->FNodeType == ntText || FChildren.front()->FNodeType == ntCData);
}

UnicodeString TXMLNode::GetText() {
  UnicodeString v = GetNodeValue();
  // White space is kept just when the document asks for it; a node without a document is trimmed.
  if (OwnerDocumentObject() && OwnerDocumentObject()->PreserveWhiteSpace) return v;
  return TrimXMLWhiteSpace(v);
}

void TXMLNode::SetText(const UnicodeString& text) {
  // Unlike SetNodeValue this removes the existing children, elements included. An empty text then
  // leaves the element childless instead of giving it an empty text node.
  ClearChildren();
  if (!text.empty()) {
    TXMLNode* t = OwnerDocumentObject() ? OwnerDocumentObject()->Make(OwnerDocumentObject()->TextClass) : new TXMLText(nullptr);
    XMLRef<IXMLNode> keep(static_cast<IXMLNode*>(t));
    t->SetNodeValue(text);
    AppendChild(t);
  }
}

// ---------------------------------------------------------------------------------------
// TXMLNode: attributes and children by name.

TXMLAttr* TXMLNode::FindAttrRaw(const UnicodeString& name) const {
  // The cast relies on FAttrs holding TXMLAttr objects, so nothing else may be put in that list.
  for (TXMLNode* a : FAttrs)
    if (SameXMLNameView(XMLView(a->NameRef()), name)) return static_cast<TXMLAttr*>(a);
  return nullptr;
}

// Takes a count but does not look for duplicates. The caller must know that the name is new, as
// EnsureAttribute does after its search.
void TXMLNode::AddAttrRaw(TXMLNode* attr) {
  attr->AddRef();
  // Four entries take one pool block, as one does; most lists stop growing there.
  if (FAttrs.capacity() == 0) FAttrs.reserve(4);
  FAttrs.push_back(attr);
}

// A missing attribute and an empty one both give an empty string; GetAttributeNode tells them
// apart.
UnicodeString TXMLNode::GetAttribute(const UnicodeString& name) {
  TXMLAttr* a = FindAttrRaw(name);
  return a ? XMLStr(a->ValueField()) : UnicodeString();
}

namespace {

// The result is not yet counted, so the caller must put it in a reference or a list straight away.
TXMLNode* MakeAttr(TXMLDocument* doc, const UnicodeString& name) {
  TXMLNode* a = doc ? doc->Make(doc->AttrClass) : new TXMLAttr(nullptr);
  a->NameField() = name;
  return a;
}

TXMLNode* MakeElement(TXMLDocument* doc, const UnicodeString& name) {
  TXMLNode* e = doc ? doc->Make(doc->ElementClass) : new TXMLElement(nullptr);
  e->NameField() = name;
  return e;
}

}  // namespace

void TXMLNode::SetAttribute(const UnicodeString& name, const UnicodeString& value) {
  XMLRef<IXMLNode> a;
  // An existing attribute is changed in place, so references to it see the new value.
  if (TXMLAttr* found = FindAttrRaw(name)) a = static_cast<IXMLNode*>(found);
  else a = static_cast<IXMLNode*>(MakeAttr(OwnerDocumentObject(), name));
  a->SetNodeValue(value);
  // Adds a new attribute; for one found above the map sees the same node in its slot and does
  // nothing.
  GetAttributes()->SetNamedItem(a.get());
}

void TXMLNode::RemoveAttribute(const UnicodeString&) { NotYetImplemented(L"RemoveAttribute"); }
void TXMLNode::RemoveAttributeNode(IXMLAttr*) { NotYetImplemented(L"RemoveAttributeNode"); }

XMLRef<IXMLAttr> TXMLNode::GetAttributeNode(const UnicodeString& name) {
  TXMLAttr* a = FindAttrRaw(name);
  return a ? XMLRef<IXMLAttr>(static_cast<IXMLAttr*>(a)) : nullptr;
}

// An empty value does not overwrite: for an attribute that holds "1", passing an empty string
// leaves "1". A missing attribute is created either way.
XMLRef<IXMLAttr> TXMLNode::EnsureAttribute(const UnicodeString& name, const UnicodeString& value) {
  XMLRef<IXMLAttr> a = GetAttributeNode(name);
  if (!a) {
    TXMLNode* n = MakeAttr(OwnerDocumentObject(), name);
    AddAttrRaw(n);
    a = static_cast<IXMLAttr*>(static_cast<TXMLAttr*>(n));
  }
  if (!value.empty()) a->SetNodeValue(value);
  return a;
}

// Gives the first child with that name; a missing child and an empty one look the same to the
// caller.
UnicodeString TXMLNode::GetChildValue(const UnicodeString& name) {
  for (TXMLNode* c : FChildren)
    if (SameXMLNameView(XMLView(c->NameRef()), name)) return c->GetNodeValue();
  return UnicodeString();
}

void TXMLNode::SetChildValue(const UnicodeString& name, const UnicodeString& value) {
  for (TXMLNode* c : FChildren) {
    if (SameXMLNameView(XMLView(c->NameRef()), name)) {
      // The first match takes the value. If it is an element with more than text in it,
      // SetNodeValue raises an error.
      c->SetNodeValue(value);
      return;
    }
  }
  XMLRef<IXMLElement> e = AddChild(name);
  TXMLNode* en = FromIntf(e.get());
  TXMLNode* t = OwnerDocumentObject() ? OwnerDocumentObject()->Make(OwnerDocumentObject()->TextClass) : new TXMLText(nullptr);
  XMLRef<IXMLNode> keep(static_cast<IXMLNode*>(t));
  t->SetNodeValue(value);
  // The new element is still empty and the text node fresh, so the checks of AppendChild are not
  // needed.
  en->AppendRaw(t);
}

XMLRef<IXMLElement> TXMLNode::AddChild(const UnicodeString& name) {
  TXMLNode* e = MakeElement(OwnerDocumentObject(), name);
  // The reference is taken before the append, so the element is freed if AppendChild throws and
  // the caller's count is ready if not.
  XMLRef<IXMLElement> r(dynamic_cast<IXMLElement*>(e));
  AppendChild(e);
  return r;
}

XMLRef<IXMLNode> TXMLNode::EnsureChild(const UnicodeString& name) {
  for (TXMLNode* c : FChildren)
    if (SameXMLNameView(XMLView(c->NameRef()), name)) return static_cast<IXMLNode*>(c);
  return AddChild(name);
}

XMLRef<IXMLNodeList> TXMLNode::GetElementsByTagName(const UnicodeString& name) {
  // A list without an owner: it counts its nodes itself, so the result stays valid, and unchanged,
  // when the tree is edited later.
  auto* list = new TXMLNodeList();
  XMLRef<IXMLNodeList> result(list);
  TXMLNode* start = this;
  XMLRef<IXMLElement> root;
  if (FNodeType == ntDocument) {
    root = static_cast<TXMLDocument*>(this)->GetDocumentElement();
    start = FromIntf(root.get());
  }
  // Pre-order, depth first, without recursion.
  std::vector<std::pair<TXMLNode*, size_t>> stack{{start, 0}};
  while (!stack.empty()) {
    // These are references into the top frame. The push below may move the stack, so the position
    // is advanced first and neither name is used afterwards.
    auto& [node, next] = stack.back();
    if (next >= node->FChildren.size()) {
      stack.pop_back();
      continue;
    }
    TXMLNode* c = node->FChildren[next++];
    if (c->FNodeType == ntElement && SameXMLNameView(XMLView(c->NameRef()), name)) list->AddRaw(c);
    // Going down at once, before the next sibling, is what puts the matches in document order.
    if (!c->FChildren.empty()) stack.push_back({c, 0});
  }
  return result;
}

// ---------------------------------------------------------------------------------------
// TXMLNode: cloning.

XMLRef<IXMLNode> TXMLNode::CloneNode(bool deep) {
  // The copy belongs to the same document as the original but has no parent yet.
  return CloneToDocument(OwnerDocumentObject() ? static_cast<IXMLDocument*>(OwnerDocumentObject()) : nullptr, deep);
}

// First makes an empty node of the same type, through the document's Create methods if there is
// one, then copies the attributes, and last the children if the copy is deep. Children are copied
// by recursion, one level of calls per level of the tree.
XMLRef<IXMLNode> TXMLNode::CloneToDocument(IXMLDocument* document, bool deep) {
  TXMLDocument* doc = document ? dynamic_cast<TXMLDocument*>(document) : nullptr;
  XMLRef<IXMLNode> copy;
  // A character node outside any document, holding this node's value.
  auto detached = [this](TXMLNode* node) {
    node->FNodeValue = FNodeValue;
    return XMLRef<IXMLNode>(static_cast<IXMLNode*>(node));
  };
  switch (FNodeType) {
    case ntElement:
      copy = doc ? XMLRef<IXMLNode>(doc->CreateElement(XMLStr(FNodeName)))
                 : XMLRef<IXMLNode>(static_cast<IXMLNode*>(new TXMLElement(nullptr, XMLStr(FNodeName))));
      break;
    case ntAttribute:
      copy = doc ? XMLRef<IXMLNode>(doc->CreateAttribute(XMLStr(FNodeName)))
                 : XMLRef<IXMLNode>(static_cast<IXMLNode*>(new TXMLAttr(nullptr, XMLStr(FNodeName))));
      // CreateAttribute gets just the name, so the value is set here, exactly as stored.
      FromIntf(copy.get())->FNodeValue = FNodeValue;
      break;
    case ntText:
      copy =
          doc ? XMLRef<IXMLNode>(doc->CreateTextNode(XMLStr(FNodeValue))) : detached(new TXMLText(nullptr));
      break;
    case ntCData:
      copy = doc ? XMLRef<IXMLNode>(doc->CreateCDATASection(XMLStr(FNodeValue)))
                 : detached(new TXMLCDATASection(nullptr));
      break;
    case ntProcessingInstruction: {
      // A processing instruction keeps its text in a field of its own, not in FNodeValue, so it
      // has to be read through the real class.
      auto* self = static_cast<TXMLProcessingInstruction*>(this);
      copy = doc ? XMLRef<IXMLNode>(doc->CreateProcessingInstruction(XMLStr(FNodeName), XMLStr(self->DataRef())))
                 : XMLRef<IXMLNode>(static_cast<IXMLNode*>(
                       new TXMLProcessingInstruction(nullptr, XMLStr(FNodeName), XMLStr(self->DataRef()))));
      break;
    }
    case ntComment:
      copy =
          doc ? XMLRef<IXMLNode>(doc->CreateComment(XMLStr(FNodeValue))) : detached(new TXMLComment(nullptr));
      break;
    case ntDocument:
      // A copied document is a new one; the `document` argument plays no part in making it.
      copy = static_cast<IXMLDocument*>(new TXMLDocument());
      break;
    case ntDocumentFragment:
      copy = doc ? XMLRef<IXMLNode>(doc->CreateDocumentFragment())
                 : XMLRef<IXMLNode>(static_cast<IXMLNode*>(new TXMLDocumentFragment(nullptr)));
      break;
    case ntNotation:
      RaiseXMLError(L"Invalid operation: cannot clone Notation node");
    case ntEntityReference:
    case ntEntity:
    case ntDocumentType:
      NotYetImplemented(L"CloneNode");
    default:
      return nullptr;
  }
  TXMLNode* c = FromIntf(copy.get());
  // Attributes are copied for shallow clones too.
  for (TXMLNode* a : FAttrs) {
    XMLRef<IXMLNode> ac = a->CloneToDocument(document, deep);
    if (ac) c->AddAttrRaw(FromIntf(ac.get()));
  }
  if (deep) {
    // A copied document's children belong to the copy.
    IXMLDocument* target = FNodeType == ntDocument ? static_cast<IXMLDocument*>(static_cast<TXMLDocument*>(c)) : document;
    // The copies are new and have no parent, so AppendRaw can take them without the cycle check.
    for (TXMLNode* ch : FChildren) {
      XMLRef<IXMLNode> cc = ch->CloneToDocument(target, deep);
      if (cc) c->AppendRaw(FromIntf(cc.get()));
    }
  }
  return copy;
}

// ---------------------------------------------------------------------------------------
// TXMLNode: registered child-node classes.

void TXMLNode::RegisterChildNode(const UnicodeString& tagName, TXMLNodeClass nodeClass) {
  // Registrations on a collection are kept by the node it wraps, so its collections share one
  // table.
  if (FExtra && FExtra->WrappedNode) {
    FExtra->WrappedNode->RegisterChildNode(tagName, nodeClass);
    return;
  }
  auto& rows = Extra().ChildNodeClasses;
  auto it = std::find_if(rows.begin(), rows.end(), [&](auto& r) { return SameXMLName(r.first, tagName); });
  if (it != rows.end()) {
    // A second registration of a tag replaces the first, and a null class removes it. Removing an
    // unknown tag adds no row.
    if (nodeClass) it->second = nodeClass;
    else rows.erase(it);
  } else if (nodeClass) {
    rows.emplace_back(tagName, nodeClass);
  }
  // FExtra exists by now, because Extra() above created it if needed.
  FExtra->ChildNodesStale = true;
  for (TXMLNode* w : FExtra->Wrappers)
    if (w->FExtra) w->FExtra->ChildNodesStale = true;
}

void TXMLNode::RegisterChildNodes(const std::vector<UnicodeString>& tagNames,
                                  const std::vector<TXMLNodeClass>& nodeClasses) {
  // Checked before the loop, so unequal lists register nothing at all.
  if (tagNames.size() != nodeClasses.size()) RaiseXMLError(L"Mismatched paramaters to RegisterChildNodes");
  for (size_t i = 0; i < tagNames.size(); ++i) RegisterChildNode(tagNames[i], nodeClasses[i]);
}

// Brings the children in line with the class table: a child whose tag has a class is swapped for a
// wrapper, and a wrapper whose tag is no longer registered is swapped back for its inner node.
// Other children stay as they are.
void TXMLNode::RebuildWrappedChildren() {
  FExtra->ChildNodesStale = false;
  auto& rows = FExtra->ChildNodeClasses;
  for (size_t i = 0; i < FChildren.size(); ++i) {
    TXMLNode* c = FChildren[i];
    // Names are matched on the inner node, so wrapped and plain children are treated alike.
    TXMLNode* inner = (c->FExtra && c->FExtra->InnerNode) ? FromIntf(c->FExtra->InnerNode.get()) : c;
    auto it = std::find_if(rows.begin(), rows.end(),
                           [&](auto& r) { return SameXMLNameView(r.first, XMLView(inner->NameRef())); });
    TXMLNode* want = inner;
    if (it != rows.end()) {
      if (c != inner) continue;  // already presented through a wrapper
      TXMLNode* w = it->second();
      if (!w) continue;
      w->SetOwnerLink(inner->OwnerDocumentObject());
      // This counted reference keeps the real node alive once its place in the child list is taken
      // by the wrapper.
      w->Extra().InnerNode = static_cast<IXMLNode*>(inner);
      w->FNodeName = inner->FNodeName;
      for (TXMLNode* a : inner->FAttrs) w->AddAttrRaw(a);
      // The wrapper shares the inner node's children by counting them again. Their parent link
      // stays on the inner node, which is why the destructor compares parents before clearing.
      for (TXMLNode* g : inner->FChildren) {
        g->AddRef();
        w->FChildren.push_back(g);
      }
      want = w;
    }
    if (want != c) {
      // Must come before the release of c: when unwrapping, c is the wrapper, and its reference
      // may be the one that keeps `want` alive.
      want->AddRef();
      FChildren[i] = want;
      want->FParent = this;
      if (c->FParent == this) c->FParent = nullptr;
      c->Release();
    }
  }
}

// Makes a second node that presents this node's attributes and children under another class. It
// returns null if no class is given or the class makes nothing.
XMLRef<IXMLNode> TXMLNode::CreateCollection(TXMLNodeClass nodeClass, const GUID& itemGuid,
                                            const UnicodeString& itemTag) {
  TXMLNode* w = nodeClass ? nodeClass() : nullptr;
  if (!w) return nullptr;
  XMLRef<IXMLNode> r(static_cast<IXMLNode*>(w));
  w->SetOwnerLink(OwnerDocumentObject());
  w->FNodeName = FNodeName;
  TXMLNodeExtra& x = w->Extra();
  x.WrappedNode = this;
  x.ItemGuid = itemGuid;
  x.ItemTag = itemTag;
  // Registered here so that the destructor of this node can clear the collection's pointer to it,
  // and so that new child classes mark it stale.
  Extra().Wrappers.push_back(w);
  return r;
}

// ---------------------------------------------------------------------------------------
// Path selection.

namespace {
// The nodes the path selects from node; an absolute path starts at the node's document.
XMLRef<IXMLNodeList> EvaluatePath(TXMLNode* node, const UnicodeString& path, bool firstOnly) {
  TXPathLite xp(path);
  // An absolute path needs a document to start from; a node without one uses itself, even for a
  // path that begins with a slash.
  IXMLNode* context = (node->OwnerDocumentObject() && !path.empty() && path[0] == L'/')
                          ? static_cast<IXMLNode*>(static_cast<IXMLDocument*>(node->OwnerDocumentObject()))
                          : static_cast<IXMLNode*>(node);
  XMLRef<IXMLNodeList> result;
  xp.Evaluate(context, firstOnly, result);
  return result;
}
}  // namespace

XMLRef<IXMLNodeList> TXMLNode::SelectNodes(const UnicodeString& path) {
  return EvaluatePath(this, path, false);
}

XMLRef<IXMLNode> TXMLNode::SelectSingleNode(const UnicodeString& path) {
  XMLRef<IXMLNodeList> result = EvaluatePath(this, path, true);
  // No result list and an empty one both mean no match.
  if (!result || result->GetCount() == 0) return nullptr;
  return result->GetItem(0);
}

// ---------------------------------------------------------------------------------------
// Node classes.

TXMLElement::TXMLElement(TXMLDocument* owner, const UnicodeString& name) : TXMLNode(owner, ntElement) {
  XMLAssign(FNodeName, name);
}

HRESULT STDMETHODCALLTYPE TXMLElement::QueryInterface(REFIID riid, void** out) {
  // A null `out` skips this test and goes to the base, which returns E_POINTER. The other node
  // classes pass unknown interfaces up their chain in the same way.
  if (out && IsEqualGUID(riid, __uuidof(IXMLElement))) return Answer(static_cast<IXMLElement*>(this), out);
  return TXMLNode::QueryInterface(riid, out);
}

TXMLAttr::TXMLAttr(TXMLDocument* owner, const UnicodeString& name) : TXMLNode(owner, ntAttribute) {
  XMLAssign(FNodeName, name);
}

HRESULT STDMETHODCALLTYPE TXMLAttr::QueryInterface(REFIID riid, void** out) {
  if (out && IsEqualGUID(riid, __uuidof(IXMLAttr))) return Answer(static_cast<IXMLAttr*>(this), out);
  return TXMLNode::QueryInterface(riid, out);
}

// Stored as given, without the line break normalising that text nodes do.
void TXMLAttr::SetNodeValue(const UnicodeString& value) { XMLAssign(FNodeValue, value); }

UnicodeString TXMLAttr::GetText() { return TXMLNode::GetText(); }

HRESULT STDMETHODCALLTYPE TXMLCharacterData::QueryInterface(REFIID riid, void** out) {
  if (out && IsEqualGUID(riid, __uuidof(IXMLCharacterData)))
    return Answer(static_cast<IXMLCharacterData*>(this), out);
  return TXMLNode::QueryInterface(riid, out);
}

// Stores the text untouched, while SetNodeValue below normalises line breaks first; the two can
// therefore store different text for the same input.
void TXMLCharacterData::SetData(const UnicodeString& data) { XMLAssign(FNodeValue, data); }
void TXMLCharacterData::SetNodeValue(const UnicodeString& value) { XMLAssign(FNodeValue, NormalizeLineBreaks(value)); }
UnicodeString TXMLCharacterData::SubstringData(int, int) { NotYetImplemented(L"SubstringData"); }
void TXMLCharacterData::AppendData(const UnicodeString&) { NotYetImplemented(L"AppendData"); }
void TXMLCharacterData::InsertData(int, const UnicodeString&) { NotYetImplemented(L"InsertData"); }
void TXMLCharacterData::DeleteData(int, int) { NotYetImplemented(L"DeleteData"); }
void TXMLCharacterData::ReplaceData(int, int, const UnicodeString&) { NotYetImplemented(L"ReplaceData"); }

HRESULT STDMETHODCALLTYPE TXMLText::QueryInterface(REFIID riid, void** out) {
  if (out && IsEqualGUID(riid, __uuidof(IXMLText))) return Answer(static_cast<IXMLText*>(this), out);
  return TXMLCharacterData::QueryInterface(riid, out);
}

XMLRef<IXMLText> TXMLText::SplitText(int) { NotYetImplemented(L"SplitText"); }

// CDATA sections and document types derive from this class, so the name is chosen by node type and
// they need no override.
const TXMLString& TXMLText::NameRef() {
  return FNodeType == ntCData ? kCDataName : FNodeType == ntDocumentType ? kDocTypeName : kTextName;
}

HRESULT STDMETHODCALLTYPE TXMLCDATASection::QueryInterface(REFIID riid, void** out) {
  if (out && IsEqualGUID(riid, __uuidof(IXMLCDATASection)))
    return Answer(static_cast<IXMLCDATASection*>(this), out);
  return TXMLText::QueryInterface(riid, out);
}

void TXMLCDATASection::SetData(const UnicodeString& data) {
  // This sequence would end the section early when written out, so it is refused before the old
  // value is touched.
  if (data.find(L"]]>") != UnicodeString::npos) RaiseRow(5, 50);
  XMLAssign(FNodeValue, data);
}

// Goes through SetData for the check, so unlike in plain text nodes the line breaks are kept as
// given.
void TXMLCDATASection::SetNodeValue(const UnicodeString& value) { SetData(value); }

HRESULT STDMETHODCALLTYPE TXMLDocumentType::QueryInterface(REFIID riid, void** out) {
  if (out && IsEqualGUID(riid, __uuidof(IXMLDocumentType)))
    return Answer(static_cast<IXMLDocumentType*>(this), out);
  // The chain goes through TXMLText, so a document type also answers for the text and character
  // data interfaces.
  return TXMLText::QueryInterface(riid, out);
}

HRESULT STDMETHODCALLTYPE TXMLComment::QueryInterface(REFIID riid, void** out) {
  // Goes on to TXMLCharacterData and not to TXMLText, so a comment does not present itself as
  // text.
  if (out && IsEqualGUID(riid, __uuidof(IXMLComment))) return Answer(static_cast<IXMLComment*>(this), out);
  return TXMLCharacterData::QueryInterface(riid, out);
}

const TXMLString& TXMLComment::NameRef() { return kCommentName; }

TXMLProcessingInstruction::TXMLProcessingInstruction(TXMLDocument* owner, const UnicodeString& target,
                                                     const UnicodeString& data)
    : TXMLNode(owner, ntProcessingInstruction), FData(data.data(), data.size()) {
  // The target serves as the node's name, and CloneToDocument reads it back from there.
  XMLAssign(FNodeName, target);
}

HRESULT STDMETHODCALLTYPE TXMLProcessingInstruction::QueryInterface(REFIID riid, void** out) {
  if (out && IsEqualGUID(riid, __uuidof(IXMLProcessingInstruction)))
    return Answer(static_cast<IXMLProcessingInstruction*>(this), out);
  return TXMLNode::QueryInterface(riid, out);
}

HRESULT STDMETHODCALLTYPE TXMLDocumentFragment::QueryInterface(REFIID riid, void** out) {
  if (out && IsEqualGUID(riid, __uuidof(IXMLDocumentFragment)))
    return Answer(static_cast<IXMLDocumentFragment*>(this), out);
  return TXMLNode::QueryInterface(riid, out);
}

const TXMLString& TXMLDocumentFragment::NameRef() { return kFragmentName; }

HRESULT STDMETHODCALLTYPE TXMLParseError::QueryInterface(REFIID riid, void** out) {
  // Not a node, so there is no base to ask: it answers its own interface and IUnknown, and clears
  // the result for others.
  if (!out) return E_POINTER;
  if (IsEqualGUID(riid, __uuidof(IXMLParseError)) || IsEqualGUID(riid, IID_IUnknown))
    return Answer(static_cast<IXMLParseError*>(this), out);
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE TXMLParseError::Release() {
  int n = --FRefCount;
  if (n == 0) delete this;
  return static_cast<ULONG>(n);
}

const TXMLString& TXMLDocument::NameRef() { return kDocumentName; }
