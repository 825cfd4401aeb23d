// Documents: factories, loading with parse-error capture, saving, the xml declaration, and
// the entry points the program loads and saves its XML files with.
#include "QzXMLDOM.h"

#include <cstring>

namespace {

// The factories give each node a null owner; Make sets the real one straight after the call.
TXMLNode* NewAttr() { return new TXMLAttr(nullptr); }
TXMLNode* NewCDATA() { return new TXMLCDATASection(nullptr); }
TXMLNode* NewComment() { return new TXMLComment(nullptr); }
TXMLNode* NewDocType() { return new TXMLDocumentType(nullptr); }
TXMLNode* NewElement() { return new TXMLElement(nullptr); }
TXMLNode* NewPI() { return new TXMLProcessingInstruction(nullptr); }
TXMLNode* NewText() { return new TXMLText(nullptr); }

[[noreturn]] void NotYetImplemented(const wchar_t* what) {
  throw EAssertionFailed(UnicodeString(L"NYI - ") + what + L" (QzXMLDOM)");
}

[[noreturn]] void RaiseFileError(const wchar_t* what, const UnicodeString& fileName, DWORD err) {
  throw EOSError(UnicodeString(what) + L" \"" + fileName + L"\". " + SysErrorMessage(err), err);
}

template <class I>
XMLRef<I> As(TXMLNode* n) {
  // The cast gives null when the node's class does not implement I, so a replaced factory has to
  // return a class that supports the interface asked for.
  return XMLRef<I>(dynamic_cast<I*>(n));
}

// A new node given its value, as I; the node goes again when the value is refused.
template <class I>
XMLRef<I> WithValue(TXMLNode* n, const UnicodeString& data) {
  XMLRef<I> r = As<I>(n);
  // Counts the node through IXMLNode whatever the cast above gave, so an exception from
  // SetNodeValue releases it on the way out.
  XMLRef<IXMLNode> keep(static_cast<IXMLNode*>(n));
  n->SetNodeValue(data);
  return r;
}

#ifdef QZXML_HAVE_TSTREAM
// The toolkit's streams seen as the text stream's byte stream.
class TStreamIO final : public TTextByteIO {
public:
  explicit TStreamIO(TStream& s) : FStream(s) {}
  int Read(void* buf, int count) override { return FStream.Read(buf, count); }
  int Write(const void* buf, int count) override { return FStream.Write(buf, count); }
  int64_t Seek(int64_t offset, int origin) override {
    // Origins are 0 for start, 1 for current and anything else for end, the same codes
    // TXMLFileIO::Seek takes.
    return FStream.Seek(offset, origin == 0 ? soBeginning : origin == 1 ? soCurrent : soEnd);
  }

private:
  TStream& FStream;
};
#endif

}  // namespace

// ---------------------------------------------------------------------------------------
// Life.

TXMLDocument::TXMLDocument()
    : TXMLNode(nullptr, ntDocument),
      AttrClass(NewAttr),
      CDATAClass(NewCDATA),
      CommentClass(NewComment),
      DocTypeClass(NewDocType),
      ElementClass(NewElement),
      PIClass(NewPI),
      TextClass(NewText),
      FParseErrorObj(new TXMLParseError()),
      FParseError(FParseErrorObj),
      FLink(new TXMLOwnerLink{this, 0}) {
  SetOwnerLink(this);  // a document owns itself
}

// FHeld is the creator's claim: it keeps a document with no counted references in use until Free
// gives the claim up. Every Create therefore needs a Free, or a hand-over through
// AdoptXMLDocument.
TXMLDocument* TXMLDocument::Create() {
  auto* d = new TXMLDocument();
  d->FHeld = true;
  return d;
}

TXMLDocument* TXMLDocument::CreateWithRoot(const UnicodeString& name) {
  TXMLDocument* d = Create();
  TXMLNode* e = d->Make(d->ElementClass);
  XMLAssign(e->NameField(), name);
  d->AppendRaw(e);
  return d;
}

// Deletes at once only when no reference is outstanding; otherwise it just drops the creator's
// hold and the document outlives the call.
void TXMLDocument::Free() {
  FHeld = false;
  if (FRefCount == 0) delete this;
}

TXMLDocument::~TXMLDocument() {
  FParseError = nullptr;
  // Every node that names this document as owner forgets it, in the tree or not.
  FLink->Doc = nullptr;
  FDocType = nullptr;
}

// Only IXMLDocument is answered here, with the reference count raised for the caller. Every other
// interface, and a null out pointer, goes to the node's version.
HRESULT STDMETHODCALLTYPE TXMLDocument::QueryInterface(REFIID riid, void** out) {
  if (out && IsEqualGUID(riid, __uuidof(IXMLDocument))) {
    *out = static_cast<IXMLDocument*>(this);
    AddRef();
    return S_OK;
  }
  return TXMLNode::QueryInterface(riid, out);
}

// Goes through a factory pointer, so a document whose pointer was changed makes its own node
// classes. The result is owned by this document but is in no tree yet, and no reference is taken
// here.
TXMLNode* TXMLDocument::Make(TXMLNodeClass cls) {
  TXMLNode* n = cls();
  n->SetOwnerLink(this);
  return n;
}

// Reading the text can change the document: with no element present, GetDocumentElement appends
// one with an empty name.
UnicodeString TXMLDocument::GetText() { return GetDocumentElement()->GetText(); }

// ---------------------------------------------------------------------------------------
// Document element and factories.

XMLRef<IXMLElement> TXMLDocument::FindDocumentElement(const UnicodeString& name, bool create) {
  // The first element child wins, whatever its name; the name argument serves only to create one.
  // Declarations, comments and doctypes ahead of it are passed over.
  for (TXMLNode* c : FChildren)
    if (c->Type() == ntElement) return As<IXMLElement>(c);
  if (!create) return nullptr;
  XMLRef<IXMLElement> e = CreateElement(name);
  AppendChild(e.get());
  return e;
}

XMLRef<IXMLElement> TXMLDocument::GetDocumentElement() { return FindDocumentElement(UnicodeString(), true); }

void TXMLDocument::SetDocumentElement(IXMLElement* element) {
  for (TXMLNode* c : FChildren) {
    if (c->Type() == ntElement) {
      XMLRef<IXMLNode> old;
      // Replacing in place keeps the element's position among the other top-level nodes. The
      // return must follow at once, because the child list being walked has just been changed.
      ReplaceChild(element, static_cast<IXMLNode*>(c), old);
      return;
    }
  }
  AppendChild(element);
}

XMLRef<IXMLAttr> TXMLDocument::CreateAttribute(const UnicodeString& name) {
  TXMLNode* n = Make(AttrClass);
  XMLAssign(n->NameField(), name);
  return As<IXMLAttr>(n);
}

XMLRef<IXMLCDATASection> TXMLDocument::CreateCDATASection(const UnicodeString& data) {
  return WithValue<IXMLCDATASection>(Make(CDATAClass), data);  // refuses "]]>"
}

XMLRef<IXMLComment> TXMLDocument::CreateComment(const UnicodeString& data) {
  return WithValue<IXMLComment>(Make(CommentClass), data);
}

XMLRef<IXMLDocumentType> TXMLDocument::CreateDocType(const UnicodeString& data) {
  XMLRef<IXMLDocumentType> r = WithValue<IXMLDocumentType>(Make(DocTypeClass), data);
  // Remembered even though the node is not yet in the tree. It is set only after the value was
  // accepted, so a refused value leaves the earlier doctype in place.
  FDocType = r;
  return r;
}

XMLRef<IXMLDocumentFragment> TXMLDocument::CreateDocumentFragment() {
  // Fragments have no factory pointer, so the class is fixed and the owner goes in through the
  // constructor.
  auto* n = new TXMLDocumentFragment(this);
  return XMLRef<IXMLDocumentFragment>(static_cast<IXMLDocumentFragment*>(n));
}

XMLRef<IXMLElement> TXMLDocument::CreateElement(const UnicodeString& tagName) {
  TXMLNode* n = Make(ElementClass);
  XMLAssign(n->NameField(), tagName);
  return As<IXMLElement>(n);
}

XMLRef<IXMLNode> TXMLDocument::CreateEntityReference(const UnicodeString&) {
  NotYetImplemented(L"CreateEntityReference");
}

XMLRef<IXMLProcessingInstruction> TXMLDocument::CreateProcessingInstruction(const UnicodeString& target,
                                                                           const UnicodeString& data) {
  TXMLNode* n = Make(PIClass);
  XMLAssign(n->NameField(), target);
  return WithValue<IXMLProcessingInstruction>(n, data);
}

XMLRef<IXMLText> TXMLDocument::CreateTextNode(const UnicodeString& data) {
  return WithValue<IXMLText>(Make(TextClass), data);
}

XMLRef<IXMLElement> TXMLDocument::GetDocBinding(const UnicodeString& tagName, TXMLNodeClass nodeClass) {
  // Registration has to come before GetChildNodes below, which relies on it to present the element
  // through nodeClass. CreateElement itself goes through ElementClass.
  RegisterChildNode(tagName, nodeClass);
  XMLRef<IXMLElement> e = FindDocumentElement(tagName, true);
  GetChildNodes();  // present the element through its registered class
  // Looked up again because the node in the tree may no longer be the one held in e.
  return FindDocumentElement(tagName, false);
}

// ---------------------------------------------------------------------------------------
// Declaration.

TXMLProcessingInstruction* TXMLDocument::Declaration() {
  if (FChildren.empty()) return nullptr;
  TXMLNode* c = FChildren.front();
  // Only the very first child counts, and the name must be exactly lower-case xml. A comment
  // placed ahead of the declaration makes the document count as having none.
  if (c->Type() != ntProcessingInstruction || XMLView(c->NameRef()) != L"xml") return nullptr;
  return static_cast<TXMLProcessingInstruction*>(c);
}

UnicodeString TXMLDocument::GetDeclarationAttr(const UnicodeString& kind, const UnicodeString& def) {
  TXMLProcessingInstruction* d = Declaration();
  if (!d) return def;
  return GetDeclarationValue(kind, XMLStr(d->DataRef()), def);
}

// Rebuilds the whole declaration from its three values instead of editing the text. Setting
// encoding to UTF-8 on a document without one gives version 1.0, encoding UTF-8 and an empty
// standalone. An unknown kind changes none of the three.
void TXMLDocument::SetDeclarationAttr(const UnicodeString& kind, const UnicodeString& value) {
  TXMLProcessingInstruction* d = Declaration();
  UnicodeString version = L"1.0", encoding, standalone;
  if (d) {
    version = GetDeclarationValue(L"version", XMLStr(d->DataRef()), L"1.0");
    encoding = GetDeclarationValue(L"encoding", XMLStr(d->DataRef()), L"");
    standalone = GetDeclarationValue(L"standalone", XMLStr(d->DataRef()), L"");
  }
  if (kind == L"version") version = value;
  else if (kind == L"encoding") encoding = value;
  else if (kind == L"standalone") standalone = value;
  UnicodeString data;
  // XML fixes this order: version, encoding, standalone.
  AppendDeclarationAttr(data, L"version", version);
  AppendDeclarationAttr(data, L"encoding", encoding);
  AppendDeclarationAttr(data, L"standalone", standalone);
  XMLRef<IXMLProcessingInstruction> pi = CreateProcessingInstruction(L"xml", data);
  if (d) {
    XMLRef<IXMLNode> old;
    ReplaceChild(pi.get(), static_cast<IXMLNode*>(d), old);
  } else if (FChildren.empty()) {
    AppendChild(pi.get());
  } else {
    // It must become the first child, since Declaration looks nowhere else and XML allows nothing
    // ahead of it.
    InsertBefore(pi.get(), static_cast<IXMLNode*>(FChildren.front()));
  }
}

// ---------------------------------------------------------------------------------------
// Loading.

void TXMLDocument::LoadFromTextStream(TXMLTextStream& ts) {
  try {
    ReadContent(this, ts, 0);
  } catch (const EXMLException& e) {
    TXMLParseError& pe = *FParseErrorObj;
    // The position is taken here, while the text stream still stands where parsing stopped; the
    // caller destroys the stream soon after.
    pe.ErrorCode = e.ErrorIndex;
    pe.FilePos = ts.CurrentPosition();
    pe.Line = ts.Line() + 1;
    pe.LinePos = ts.Column();
    // Row 0 is a bare "%s": its only useful text is the message itself.
    pe.Reason = e.ErrorIndex > 0 && e.ErrorIndex < XMLErrorInfoCount ? XMLErrorInfos[e.ErrorIndex].Text : e.Message();
    // Tries the current line, then the previous token, then the pushed-back character. A failure
    // in the last try is swallowed so that the original error is the one raised again.
    UnicodeString src = ts.CurrentLineText();
    if (src.empty()) src = ts.PreviousToken();
    if (src.empty()) {
      try {
        src = UnicodeString(1, ts.TakePushedBack());
      } catch (const EXMLException&) {
      }
    }
    pe.SrcText = src;
    // Copied now because LoadFromStream clears URL before it returns.
    pe.URL = URL;
    throw;
  }
}

bool TXMLDocument::LoadFromStream(TTextByteIO& stream, int codePage) {
  // The old tree goes before anything is read, so a failed load does not bring it back. Nodes
  // added before a parse error are not removed here.
  ClearChildren();
  bool ok = false;
  try {
    TXMLTextStream ts(stream, 0, codePage);
    ts.AddRef();  // lives on this frame; the count only guards against early release
    try {
      LoadFromTextStream(ts);
      ok = true;
    } catch (const EXMLException&) {
      // Parse errors end here as a false result, with the details already stored by
      // LoadFromTextStream. Other exceptions pass through to the caller.
      ok = false;
    }
  } catch (const EXMLException& e) {
    // The text stream could not be made (a code page that can not be converted).
    TXMLParseError& pe = *FParseErrorObj;
    pe.ErrorCode = e.ErrorIndex;
    pe.FilePos = 0;
    pe.Line = 0;
    pe.LinePos = 0;
    pe.Reason = XMLErrorInfos[e.ErrorIndex].Text;
    pe.SrcText.clear();
    pe.URL = URL;
    ok = false;
  } catch (...) {
    // URL belongs to a single load, so it is cleared on this path too; otherwise a later load from
    // memory would report the wrong source.
    URL.clear();
    throw;
  }
  URL.clear();
  return ok;
}

#ifdef QZXML_HAVE_TSTREAM
bool TXMLDocument::LoadFromStream(TStream& stream, int codePage) {
  TStreamIO io(stream);
  return LoadFromStream(static_cast<TTextByteIO&>(io), codePage);
}

void TXMLDocument::SaveToStream(TStream& stream, TXMLFormatting formatting, int codePage) {
  TStreamIO io(stream);
  SaveToStream(static_cast<TTextByteIO&>(io), formatting, codePage);
}
#endif

bool TXMLDocument::Load(const UnicodeString& fileName) {
  URL = fileName;
  std::string bytes;
  {
    HANDLE h = CreateFileW(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      // Fetched first, since later calls may overwrite the thread's last error.
      DWORD err = GetLastError();
      URL.clear();
      RaiseFileError(L"Cannot open file", fileName, err);
    }
    TXMLFileIO f(h);
    LARGE_INTEGER size{};
    GetFileSizeEx(h, &size);
    bytes.resize(static_cast<size_t>(size.QuadPart));
    size_t got = 0;
    while (got < bytes.size()) {
      // Read takes an int count, so large files come in pieces of at most 16 MiB: a 40 MiB file
      // takes reads of 16, 16 and 8 MiB when each is filled.
      int r = f.Read(&bytes[got], static_cast<int>(std::min<size_t>(bytes.size() - got, 1 << 24)));
      if (r <= 0) break;
      got += static_cast<size_t>(r);
    }
    // Cuts the buffer to what really arrived, so no zero bytes at the end reach the parser. The
    // file closes at the end of this block, before parsing starts.
    bytes.resize(got);
  }
  TTextMemoryIO mem(bytes.data(), bytes.size());
  return LoadFromStream(mem, 65001);
}

bool TXMLDocument::LoadXML(const UnicodeString& text) {
  std::string bytes;
  // Two bytes for the UTF-16 little-endian byte order mark, then two per character: "ab" becomes
  // FF FE 61 00 62 00, six bytes. Empty text leaves just the mark. Code page 1200 below names the
  // same encoding.
  bytes.resize(2 + text.size() * 2);
  bytes[0] = '\xFF';
  bytes[1] = '\xFE';
  if (!text.empty()) std::memcpy(&bytes[2], text.data(), text.size() * 2);
  TTextMemoryIO mem(bytes.data(), bytes.size());
  return LoadFromStream(mem, 1200);
}

// ---------------------------------------------------------------------------------------
// Saving.

void TXMLDocument::SaveToTextStream(TTextByteIO& stream, TXMLFormatting formatting, int codePage) {
  int cp = codePage;
  if (TXMLProcessingInstruction* d = Declaration()) {
    // Found as the reader finds it, so the file is written in the encoding it declares.
    int declared;
    UnicodeString enc;
    // The declared encoding beats the codePage argument, but only if it is both present and known;
    // otherwise the argument stands.
    if (XMLDeclaredEncoding(XMLStr(d->DataRef()), enc) && XMLCodePageOfEncoding(enc, declared)) cp = declared;
  }
  TXMLTextStream ts(stream, 1, cp);
  ts.AddRef();
  ts.SetFormatting(formatting);
  DoWrite(ts);
  // A short write is a failed save, never a silent one.
  if (!ts.Flush()) throw EOSError(L"Stream write error", GetLastError());
}

void TXMLDocument::SaveToStream(TTextByteIO& stream, TXMLFormatting formatting, int codePage) {
  SaveToTextStream(stream, formatting, codePage);
}

void TXMLDocument::Save(const UnicodeString& fileName, TXMLFormatting formatting, int codePage) {
  // Written beside the target and then moved over it, so a failure keeps the old file.
  UnicodeString dir = fileName;
  size_t slash = dir.find_last_of(L"\\/");
  // The slash is kept: C:\data\a.xml gives C:\data\, while a bare a.xml gives the current
  // directory. Staying in the target's directory lets the final move be a rename, as MoveFileExW
  // is not allowed to copy across volumes here.
  dir = slash == UnicodeString::npos ? UnicodeString(L".") : dir.substr(0, slash + 1);
  wchar_t temp[MAX_PATH + 16];
  // With 0 as the unique number, Windows creates the file as well as naming it, so every failure
  // path from here on has to delete it.
  if (!GetTempFileNameW(dir.c_str(), L"xml", 0, temp)) RaiseFileError(L"Cannot create file", fileName, GetLastError());
  HANDLE h = CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD err = GetLastError();
    DeleteFileW(temp);
    RaiseFileError(L"Cannot create file", fileName, err);
  }
  try {
    // Owns the handle and closes it when the try block is left. That comes before the delete in
    // the handler and before the move, both of which need the file closed.
    TXMLFileIO f(h);
    SaveToTextStream(f, formatting, codePage);
    if (!FlushFileBuffers(h)) throw EOSError(L"Stream write error", GetLastError());
  } catch (...) {
    DeleteFileW(temp);
    throw;
  }
  if (!MoveFileExW(temp, fileName.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DWORD err = GetLastError();
    DeleteFileW(temp);
    RaiseFileError(L"Cannot create file", fileName, err);
  }
}

// ---------------------------------------------------------------------------------------
// File stream.

TXMLFileIO::~TXMLFileIO() {
  if (FHandle != INVALID_HANDLE_VALUE) CloseHandle(FHandle);
}

// End of file, a failed read and a count of zero or less all give 0, so callers can not tell them
// apart by the result.
int TXMLFileIO::Read(void* buf, int count) {
  DWORD got = 0;
  if (count <= 0 || !ReadFile(FHandle, buf, static_cast<DWORD>(count), &got, nullptr)) return 0;
  return static_cast<int>(got);
}

int TXMLFileIO::Write(const void* buf, int count) {
  DWORD done = 0;
  if (count <= 0) return 0;
  if (!WriteFile(FHandle, buf, static_cast<DWORD>(count), &done, nullptr)) return static_cast<int>(done);
  return static_cast<int>(done);
}

// Gives the new position from the start of the file, or -1 when the move fails.
int64_t TXMLFileIO::Seek(int64_t offset, int origin) {
  LARGE_INTEGER d, r;
  d.QuadPart = offset;
  DWORD how = origin == 0 ? FILE_BEGIN : origin == 1 ? FILE_CURRENT : FILE_END;
  if (!SetFilePointerEx(FHandle, d, &r, how)) return -1;
  return r.QuadPart;
}

// ---------------------------------------------------------------------------------------
// Entry points.

namespace {
// A new document that Load fills; freed when Load raises.
template <class Load>
TXMLDocument* NewLoadedDocument(Load load) {
  TXMLDocument* d = TXMLDocument::Create();
  try {
    // The loader's true or false is dropped: a parse error still gives back a document, and the
    // caller has to look at its parse error. Only exceptions free it.
    load(d);
  } catch (...) {
    d->Free();
    throw;
  }
  return d;
}
}  // namespace

TXMLDocument* XMLDocumentFromText(const UnicodeString& text) {
  return NewLoadedDocument([&](TXMLDocument* d) { d->LoadXML(text); });
}

TXMLDocument* XMLDocumentFromUTF8(const std::string& bytes) {
  return NewLoadedDocument([&](TXMLDocument* d) {
    TTextMemoryIO mem(bytes.data(), bytes.size());
    d->LoadFromStream(mem, 65001);
  });
}

TXMLDocument* LoadXMLDocumentFile(const UnicodeString& fileName) {
  DWORD attr = GetFileAttributesW(fileName.c_str());
  // A missing path or a directory gives null, whereas a file that exists but can not be opened
  // raises from Load.
  if (attr == INVALID_FILE_ATTRIBUTES || (attr & FILE_ATTRIBUTE_DIRECTORY)) return nullptr;
  return NewLoadedDocument([&](TXMLDocument* d) { d->Load(fileName); });
}

bool SaveXMLDocumentFile(IXMLDocument* document, const UnicodeString& fileName) {
  // Written as UTF-8 unless the document's own declaration names another known encoding. Failure
  // raises, so the only value returned is true.
  document->Save(fileName, xfIndented, 65001);
  return true;
}

XMLRef<IXMLDocument> AdoptXMLDocument(TXMLDocument* document) {
  if (!document) return nullptr;
  // The reference must be taken before Free, which would delete a document with a count of zero.
  XMLRef<IXMLDocument> r(static_cast<IXMLDocument*>(document));
  document->Free();  // the counted reference now decides
  return r;
}
