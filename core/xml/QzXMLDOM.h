// The XML DOM: reference-counted node interfaces over a tree of node objects, a lenient
// parser, a writer with the program's output formatting, a small path language, and the
// entry points that load and save documents.
//
// Lifetime in short:
//  - Interfaces are counted (XMLRef<I> holds one count). A node lives while a count exists;
//    its parent's child list holds one. Children and attributes know their parent and owner
//    document by plain references, cleared when the parent or document dies.
//  - A node is in at most one child list: appending or inserting it elsewhere takes it out of
//    its old parent first; removing or replacing it clears its parent.
//  - Documents from the loading entry points are held by their creator: call Free() when done
//    (remaining counted references then decide), or take one counted reference with
//    AdoptXMLDocument() and let that decide.
//  - Every tree is used by one thread at a time; the tables are read-only.
#pragma once

// The system's MSXML headers declare their own IXMLDocument and IXMLElement; this DOM's names
// win (the target also defines the guard for every unit that links it).
#ifndef __msxml_h__
#define __msxml_h__
#endif
#include <windows.h>
#include <unknwn.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "XMLLookupTables.h"
#include "intf.h"
#include "sysutils.h"
#include "textstream.h"

#if __has_include("streams.h")
#include "streams.h"
#define QZXML_HAVE_TSTREAM 1
#endif

// ---------------------------------------------------------------------------------------
// Counted interface reference: the toolkit's one template (get/detach/Attach as before).

template <class I>
using XMLRef = TIntf<I>;

// QueryInterface in one call: nil when the object does not support I.
template <class I>
XMLRef<I> XMLQuery(IUnknown* obj) {
  void* p = nullptr;
  if (obj && SUCCEEDED(obj->QueryInterface(__uuidof(I), &p)) && p) return XMLRef<I>::Attach(static_cast<I*>(p));
  return nullptr;
}
template <class I, class J>
XMLRef<I> XMLQuery(const XMLRef<J>& obj) { return XMLQuery<I>(static_cast<IUnknown*>(obj.get())); }

// ---------------------------------------------------------------------------------------
// Errors.

// The DOM's exception: Code is a DOM error code (3, 5, 7, 8) or 0; ErrorIndex is the row of
// XMLErrorInfos whose text was formatted into the message.
class EXMLException : public Exception {
public:
  EXMLException(int code, const std::vector<UnicodeString>& args, int index);
  EXMLException(int code, const UnicodeString& message, int index)
      : Exception(message), Code(code), ErrorIndex(index) {}
  int Code = 0;
  int ErrorIndex = 0;
};

// Formats a message-table text: each "%s" takes the next argument ("%%" is a percent sign).
UnicodeString FormatXMLMessage(const UnicodeString& fmt, const std::vector<UnicodeString>& args);
[[noreturn]] void RaiseXMLError(const UnicodeString& text);
[[noreturn]] void RaiseXMLError(const UnicodeString& fmt, const std::vector<UnicodeString>& args);

// Deepest element nesting the parser accepts; deeper input fails as a parse error.
constexpr int XMLMaxNestingDepth = 1000;

// ---------------------------------------------------------------------------------------
// Characters, names and strings.

inline bool IsXMLLetter(wchar_t ch) { return (XMLCharClasses[static_cast<uint16_t>(ch)] & xccLetter) != 0; }
inline bool IsXMLChar(wchar_t ch) { return (XMLCharClasses[static_cast<uint16_t>(ch)] & xccChar) != 0; }
inline bool IsXMLNameChar(wchar_t ch) { return (XMLCharClasses[static_cast<uint16_t>(ch)] & xccNameChar) != 0; }
inline bool IsXMLNameStart(wchar_t ch, bool start) {
  return start ? (IsXMLLetter(ch) || ch == L'_' || ch == L':') : IsXMLNameChar(ch);
}
inline bool IsXMLWhiteSpace(wchar_t ch) { return ch == 9 || ch == 10 || ch == 13 || ch == 32; }
inline bool IsXMLQuote(wchar_t ch) { return ch == L'"' || ch == L'\''; }

bool FindCodePageByName(const UnicodeString& name, int& codePage);
bool FindCharRefByName(const UnicodeString& name, wchar_t& ch);

// Equality without regard to ASCII case (a-z, A-Z only).
bool SameXMLName(const UnicodeString& a, const UnicodeString& b);
bool SameXMLNameView(std::wstring_view a, std::wstring_view b);
UnicodeString TrimXMLWhiteSpace(const UnicodeString& s);
UnicodeString NormalizeLineBreaks(const UnicodeString& s);
UnicodeString ExpandLineBreaks(const UnicodeString& s);
// Safe between tags and inside double-quoted attribute values. A line break (CR, LF, or the
// pairs CR LF and LF CR) becomes one "&#10;"; LF LF and CR CR are two line breaks.
UnicodeString EscapeXMLText(const UnicodeString& s, bool escapeApostrophe);

UnicodeString GetDeclarationValue(const UnicodeString& name, const UnicodeString& data,
                                  const UnicodeString& def);
void AppendDeclarationAttr(UnicodeString& text, const UnicodeString& name, const UnicodeString& value);

// ---------------------------------------------------------------------------------------
// Interfaces.

enum TXMLFormatting : uint8_t { xfNone = 0, xfLineBreaks = 1, xfIndented = 2 };

enum TXMLNodeType : uint8_t {
  ntElement = 1, ntAttribute = 2, ntText = 3, ntCData = 4, ntEntityReference = 5, ntEntity = 6,
  ntProcessingInstruction = 7, ntComment = 8, ntDocument = 9, ntDocumentType = 10,
  ntDocumentFragment = 11, ntNotation = 12,
};

struct IXMLNode;
struct IXMLNodeList;
struct IXMLNamedNodeMap;
struct IXMLDocument;
struct IXMLAttr;
struct IXMLElement;
struct IXMLParseError;
class TXMLNode;
class TXMLAttr;
class TXMLDocument;
class TXMLTextStream;

// A class of nodes for the registered child-node wrappers: makes a new, empty node.
using TXMLNodeClass = TXMLNode* (*)();

struct IXMLTextStream : public IUnknown {
  virtual int GetCodePage() = 0;
  virtual void SetCodePage(int codePage) = 0;
  virtual TXMLFormatting GetFormatting() = 0;
  virtual void SetFormatting(TXMLFormatting f) = 0;
  virtual void IndentIn() = 0;
  virtual void IndentOut() = 0;
  virtual void StartLine(bool force) = 0;
  virtual void PushBack() = 0;
  virtual bool NextChar(wchar_t& ch) = 0;
  virtual bool NextChars(UnicodeString& s, int count) = 0;
  virtual void TokenAdd(wchar_t ch) = 0;
  virtual void TakeToken(UnicodeString& s) = 0;
  virtual int TokenLength() = 0;
  virtual void ClearToken() = 0;
  virtual bool WriteText(const UnicodeString& s) = 0;
};

struct IXMLNodeEnumerator : public IUnknown {
  virtual XMLRef<IXMLNode> GetCurrent() = 0;
  virtual bool MoveNext() = 0;
};

struct IXMLCustomList : public IUnknown {
  virtual int GetCount() = 0;
  virtual XMLRef<IXMLNode> GetItem(int index) = 0;
  virtual XMLRef<IXMLNode> GetNode(const UnicodeString& name) = 0;
  virtual int Add(IXMLNode* node) = 0;
  virtual int IndexOf(IXMLNode* node) = 0;
  virtual void Insert(int index, IXMLNode* node) = 0;
  virtual int Remove(IXMLNode* node) = 0;
  virtual void Delete(int index) = 0;
  virtual void Clear() = 0;
  virtual XMLRef<IXMLNode> FindNode(const UnicodeString& name) = 0;
  virtual int IndexOfName(const UnicodeString& name) = 0;
  virtual int DeleteByName(const UnicodeString& name) = 0;
  virtual XMLRef<IXMLNodeEnumerator> GetEnumerator() = 0;
};

struct IXMLNodeList : public virtual IXMLCustomList {
  virtual int AddNode(IXMLNode* node, XMLRef<IXMLNode>& added) = 0;
  virtual void Reset() = 0;
  virtual XMLRef<IXMLNode> NextNode() = 0;
};

struct IXMLNamedNodeMap : public virtual IXMLCustomList {
  virtual XMLRef<IXMLNode> GetNamedItem(const UnicodeString& name) = 0;
  virtual XMLRef<IXMLNode> SetNamedItem(IXMLNode* node) = 0;
  virtual void RemoveNamedItem(const UnicodeString& name, XMLRef<IXMLNode>& removed) = 0;
};

struct IXMLNode : public IUnknown {
  virtual XMLRef<IXMLNamedNodeMap> GetAttributes() = 0;
  virtual XMLRef<IXMLNodeList> GetChildNodes() = 0;
  virtual XMLRef<IXMLNode> GetFirstChild() = 0;
  virtual XMLRef<IXMLNode> GetLastChild() = 0;
  virtual XMLRef<IXMLNode> GetNextSibling() = 0;
  virtual UnicodeString GetNodeName() = 0;
  virtual int GetNodeType() = 0;
  virtual UnicodeString GetNodeValue() = 0;
  virtual XMLRef<IXMLDocument> GetOwnerDocument() = 0;
  virtual XMLRef<IXMLNode> GetParentNode() = 0;
  virtual XMLRef<IXMLNode> GetPreviousSibling() = 0;
  virtual void SetNodeValue(const UnicodeString& value) = 0;
  virtual void SetParentNode(IXMLNode* parent) = 0;
  virtual XMLRef<IXMLNode> InsertBefore(IXMLNode* newChild, IXMLNode* refChild) = 0;
  virtual int ReplaceChild(IXMLNode* newChild, IXMLNode* oldChild, XMLRef<IXMLNode>& replaced) = 0;
  virtual int RemoveChild(IXMLNode* oldChild, XMLRef<IXMLNode>& removed) = 0;
  virtual XMLRef<IXMLNode> AppendChild(IXMLNode* newChild) = 0;
  virtual bool HasChildNodes() = 0;
  virtual bool IsTextElement() = 0;
  virtual XMLRef<IXMLNode> CloneNode(bool deep) = 0;
  virtual XMLRef<IXMLNode> CloneToDocument(IXMLDocument* document, bool deep) = 0;
  virtual UnicodeString GetAttribute(const UnicodeString& name) = 0;
  virtual void SetAttribute(const UnicodeString& name, const UnicodeString& value) = 0;
  virtual void RemoveAttribute(const UnicodeString& name) = 0;
  virtual XMLRef<IXMLAttr> GetAttributeNode(const UnicodeString& name) = 0;
  virtual void SetAttributeNode(IXMLAttr* attr) = 0;
  virtual void RemoveAttributeNode(IXMLAttr* attr) = 0;
  virtual XMLRef<IXMLNodeList> GetElementsByTagName(const UnicodeString& name) = 0;
  virtual UnicodeString GetText() = 0;
  virtual void SetText(const UnicodeString& text) = 0;
  virtual UnicodeString GetXML() = 0;
  virtual void WriteToStream(IXMLTextStream* stream) = 0;
  virtual bool IsEmpty() = 0;
  virtual XMLRef<IXMLNode> GetInnerNode() = 0;
  virtual XMLRef<IXMLNode> SelectSingleNode(const UnicodeString& path) = 0;
  virtual XMLRef<IXMLNodeList> SelectNodes(const UnicodeString& path) = 0;
  virtual UnicodeString GetChildValue(const UnicodeString& name) = 0;
  virtual void SetChildValue(const UnicodeString& name, const UnicodeString& value) = 0;
  virtual XMLRef<IXMLElement> AddChild(const UnicodeString& name) = 0;
  virtual XMLRef<IXMLElement> AppendElement(const UnicodeString& name) = 0;
  virtual XMLRef<IXMLNode> EnsureChild(const UnicodeString& name) = 0;
  virtual XMLRef<IXMLAttr> EnsureAttribute(const UnicodeString& name, const UnicodeString& value) = 0;
};

struct IXMLNodeInternal : public virtual IXMLNode {
  virtual void ClearOwnerDocument() = 0;
  virtual void ClearParent() = 0;
  virtual void RegisterChildNode(const UnicodeString& tagName, TXMLNodeClass nodeClass) = 0;
  virtual void RegisterChildNodes(const std::vector<UnicodeString>& tagNames,
                                  const std::vector<TXMLNodeClass>& nodeClasses) = 0;
  virtual XMLRef<IXMLNode> CreateCollection(TXMLNodeClass nodeClass, const GUID& itemGuid,
                                            const UnicodeString& itemTag) = 0;
  virtual void SetTag(int value) = 0;
};

struct IXMLElement : public virtual IXMLNode {
  virtual void SetTagName(const UnicodeString& name) = 0;
};

struct IXMLAttr : public virtual IXMLNode {
  virtual UnicodeString GetName() = 0;
  virtual bool GetSpecified() = 0;
  virtual UnicodeString GetValue() = 0;
  virtual void SetValue(const UnicodeString& value) = 0;
};

struct IXMLProcessingInstruction : public virtual IXMLNode {
  virtual UnicodeString GetData() = 0;
  virtual UnicodeString GetTarget() = 0;
};

struct IXMLCharacterData : public virtual IXMLNode {
  virtual UnicodeString GetData() = 0;
  virtual int GetLength() = 0;
  virtual void SetData(const UnicodeString& data) = 0;
  virtual UnicodeString SubstringData(int offset, int count) = 0;
  virtual void AppendData(const UnicodeString& data) = 0;
  virtual void InsertData(int offset, const UnicodeString& data) = 0;
  virtual void DeleteData(int offset, int count) = 0;
  virtual void ReplaceData(int offset, int count, const UnicodeString& data) = 0;
};

struct IXMLText : public virtual IXMLCharacterData {
  virtual XMLRef<IXMLText> SplitText(int offset) = 0;
};
struct IXMLComment : public virtual IXMLCharacterData {};
struct IXMLCDATASection : public virtual IXMLText {};
struct IXMLDocumentType : public virtual IXMLText {};
struct IXMLDocumentFragment : public virtual IXMLNode {};

struct IXMLParseError : public IUnknown {
  virtual int GetErrorCode() = 0;
  virtual int GetFilePos() = 0;
  virtual int GetLine() = 0;
  virtual int GetLinePos() = 0;
  virtual UnicodeString GetReason() = 0;
  virtual UnicodeString GetSrcText() = 0;
  virtual UnicodeString GetURL() = 0;
};

struct IXMLDocument : public virtual IXMLNode {
  virtual XMLRef<IXMLDocumentType> GetDocType() = 0;
  virtual XMLRef<IXMLElement> GetDocumentElement() = 0;
  virtual void SetDocumentElement(IXMLElement* element) = 0;
  virtual bool GetPreserveWhiteSpace() = 0;
  virtual void SetPreserveWhiteSpace(bool flag) = 0;
  virtual XMLRef<IXMLAttr> CreateAttribute(const UnicodeString& name) = 0;
  virtual XMLRef<IXMLCDATASection> CreateCDATASection(const UnicodeString& data) = 0;
  virtual XMLRef<IXMLComment> CreateComment(const UnicodeString& data) = 0;
  virtual XMLRef<IXMLDocumentType> CreateDocType(const UnicodeString& data) = 0;
  virtual XMLRef<IXMLDocumentFragment> CreateDocumentFragment() = 0;
  virtual XMLRef<IXMLElement> CreateElement(const UnicodeString& tagName) = 0;
  virtual XMLRef<IXMLNode> CreateEntityReference(const UnicodeString& name) = 0;
  virtual XMLRef<IXMLProcessingInstruction> CreateProcessingInstruction(const UnicodeString& target,
                                                                       const UnicodeString& data) = 0;
  virtual XMLRef<IXMLText> CreateTextNode(const UnicodeString& data) = 0;
  virtual bool Load(const UnicodeString& fileName) = 0;
  virtual bool LoadFromStream(TTextByteIO& stream, int codePage) = 0;
  virtual void Save(const UnicodeString& fileName, TXMLFormatting formatting, int codePage) = 0;
  virtual void SaveToStream(TTextByteIO& stream, TXMLFormatting formatting, int codePage) = 0;
  virtual bool LoadXML(const UnicodeString& text) = 0;
  virtual XMLRef<IXMLElement> GetDocBinding(const UnicodeString& tagName, TXMLNodeClass nodeClass) = 0;
  virtual XMLRef<IXMLParseError> GetParseError() = 0;
  virtual UnicodeString GetVersion() = 0;
  virtual UnicodeString GetEncoding() = 0;
  virtual UnicodeString GetStandalone() = 0;
  virtual void SetVersion(const UnicodeString& value) = 0;
  virtual void SetEncoding(const UnicodeString& value) = 0;
  virtual void SetStandalone(const UnicodeString& value) = 0;
};

__CRT_UUID_DECL(IXMLTextStream, 0xF3ECA11F, 0xEA18, 0x491C, 0xB5, 0x9A, 0x42, 0x03, 0xD5, 0xDC, 0x8C, 0xCA)
__CRT_UUID_DECL(IXMLNode, 0xF4D7D3DE, 0xC6EC, 0x4191, 0x8E, 0x35, 0xF6, 0x52, 0xC2, 0x70, 0x5E, 0x81)
__CRT_UUID_DECL(IXMLNodeInternal, 0xCFE0CB93, 0xAA1A, 0x45AF, 0x9C, 0x0F, 0x43, 0x39, 0x61, 0x20, 0x85, 0x9A)
__CRT_UUID_DECL(IXMLElement, 0xC858C4E1, 0xFB3F, 0x4C98, 0x8B, 0xDE, 0x67, 0x1E, 0x06, 0x0D, 0x17, 0xB9)
__CRT_UUID_DECL(IXMLAttr, 0x10796B8E, 0xFBAC, 0x4ADF, 0xBD, 0xD8, 0xE4, 0xBC, 0xC5, 0xA5, 0x19, 0x6F)
__CRT_UUID_DECL(IXMLProcessingInstruction, 0xAF449E32, 0x2615, 0x4EF7, 0x82, 0xB6, 0xB2, 0xE9, 0xDC, 0xCE, 0x9F, 0xC3)
__CRT_UUID_DECL(IXMLCharacterData, 0x613A6538, 0xA0DC, 0x49BC, 0xAF, 0xA6, 0xD8, 0xE6, 0x11, 0x17, 0x6B, 0x86)
__CRT_UUID_DECL(IXMLText, 0x0EC46ED2, 0xAB58, 0x4DC9, 0xB9, 0x64, 0x96, 0x56, 0x15, 0x24, 0x85, 0x64)
__CRT_UUID_DECL(IXMLComment, 0xB094A54C, 0x039F, 0x4ED7, 0x93, 0x31, 0xF7, 0xCF, 0x5A, 0x71, 0x1E, 0xDA)
__CRT_UUID_DECL(IXMLCDATASection, 0xCF58778D, 0x775D, 0x4299, 0x88, 0x4C, 0xF1, 0xDC, 0x61, 0x92, 0x5D, 0x54)
__CRT_UUID_DECL(IXMLDocumentType, 0xE956F945, 0xE8F6, 0x4589, 0xBF, 0x8D, 0xD4, 0xDC, 0x23, 0xDE, 0x10, 0x89)
__CRT_UUID_DECL(IXMLDocumentFragment, 0xA21A11BF, 0xE489, 0x4416, 0x96, 0x07, 0x17, 0x2E, 0xFA, 0x2C, 0xFE, 0x45)
__CRT_UUID_DECL(IXMLDocument, 0x59A76970, 0x451C, 0x4343, 0x94, 0x7C, 0x24, 0x2E, 0xFF, 0x17, 0x41, 0x3C)
__CRT_UUID_DECL(IXMLCustomList, 0x6520A0BC, 0x8738, 0x4E40, 0x8C, 0xDB, 0x33, 0x71, 0x3D, 0xED, 0x32, 0xED)
__CRT_UUID_DECL(IXMLNodeList, 0x66AF674E, 0x4697, 0x4356, 0xAC, 0xCC, 0x42, 0x58, 0xDA, 0x13, 0x8E, 0xA1)
__CRT_UUID_DECL(IXMLNamedNodeMap, 0x87964B1D, 0xF6CC, 0x46D2, 0xA6, 0x02, 0x67, 0xE1, 0x98, 0xC8, 0xBF, 0xF5)
__CRT_UUID_DECL(IXMLParseError, 0x546E9AE4, 0x4E1E, 0x4014, 0xB0, 0xB8, 0x4F, 0x02, 0x4C, 0x79, 0x75, 0x44)
// Has no identifier of its own; a private one lets QueryInterface answer it.
__CRT_UUID_DECL(IXMLNodeEnumerator, 0x3C1F6D52, 0x9A0B, 0x4E7D, 0x8F, 0x21, 0x6B, 0x5D, 0x0C, 0x93, 0x47, 0xA8)

// ---------------------------------------------------------------------------------------
// Text stream between bytes in a code page and the parser or writer.

class TXMLTextStream final : public IXMLTextStream {
public:
  static constexpr int TopLevelMark = 2147483647;

  // mode 0 reads, 1 writes. codePage: 1200, 65001 or any of XMLCodePages; reading, a
  // byte-order mark overrides it. Raises EXMLException (row 68) for a code page that can
  // not be converted.
  TXMLTextStream(TTextByteIO& stream, int mode, int codePage);
  ~TXMLTextStream();

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++FRefCount); }
  ULONG STDMETHODCALLTYPE Release() override;

  int GetCodePage() override;
  void SetCodePage(int codePage) override;
  TXMLFormatting GetFormatting() override { return FFormatting; }
  void SetFormatting(TXMLFormatting f) override { FFormatting = f; }
  void IndentIn() override;
  void IndentOut() override;
  void StartLine(bool force) override;
  void PushBack() override { FReadingPushedBack = true; }
  bool NextChar(wchar_t& ch) override { return Next(ch); }
  bool NextChars(UnicodeString& s, int count) override;
  void TokenAdd(wchar_t ch) override { Token(ch); }
  void TakeToken(UnicodeString& s) override;
  int TokenLength() override { return static_cast<int>(FToken.size()); }
  void ClearToken() override { FToken.clear(); }
  bool WriteText(const UnicodeString& s) override;

  // Used by the load routine when it reports a parse error.
  int CurrentPosition();
  const UnicodeString& PreviousToken() const { return FPreviousToken; }
  UnicodeString CurrentLineText();
  int Line();
  int Column();
  wchar_t TakePushedBack();

  // Fast paths for the parser and writer (the same rules as the interface operations).
  inline bool Next(wchar_t& ch);
  void Token(wchar_t ch) { FToken.push_back(ch); }
  UnicodeString& TokenBuffer() { return FToken; }
  // Appends characters up to (not including) the first of stop1/stop2/"<" to out; returns
  // true when such a character is next, false at the end of input.
  template <class S>
  bool ScanText(S& out, wchar_t stop1, wchar_t stop2);
  // Passes over the white space that comes next.
  void SkipWhiteSpace();
  // Appends the run of NameChar characters that comes next.
  void ScanName(UnicodeString& out);
  void Put(const wchar_t* s, size_t n) {
    // Names and short values are copied here; the call to memcpy costs more than they do.
    if (n <= 16 && n <= kOutCap - FOutLen) {
      wchar_t* d = FOut + FOutLen;
      for (size_t i = 0; i < n; ++i) d[i] = s[i];
      FOutLen += n;
      return;
    }
    PutLong(s, n);
  }
  void Put(const UnicodeString& s) { Put(s.data(), s.size()); }
  void Put(std::wstring_view s) { Put(s.data(), s.size()); }
  void Put(wchar_t c) {
    if (FOutLen == kOutCap) FlushOut();
    FOut[FOutLen++] = c;
  }
  // Text and attribute values: markup characters and line ends as references (CR and LF
  // each as its own, so a value reads back as it was), and every character that is not an
  // XML Char (control characters, U+FFFE, U+FFFF, a lone surrogate) as U+FFFD, so the
  // output is always well-formed.
  void PutEscaped(std::wstring_view s, bool escapeApostrophe);
  // Raw character data (CDATA, comments, instruction data, document types) with the same
  // replacement of characters that are not XML Chars.
  void PutChars(std::wstring_view s);
  // Writes what is buffered; false once any write came up short.
  bool Flush();
  bool WriteFailed() const { return FText.WriteFailed(); }
  int Level() const { return FLevel; }
  bool HadBOM() const { return FText.HadBOM(); }

private:
  static constexpr size_t kOutCap = 16384;
  bool Refill();
  void SyncLineCount(size_t upTo);
  void FlushOut();
  void PutLong(const wchar_t* s, size_t n);

  int FRefCount = 0;
  uint8_t FMode = 0;
  uint8_t FAccess = 0;
  TGpTextStream FText;
  UnicodeString FPreviousToken;
  UnicodeString FToken;  // the token buffer
  // Decoded input: FBuf[FPos..FLen) is unread; FBatchStart is where the text stream's last
  // batch begins in FBuf (earlier characters were kept from older batches for line text).
  std::vector<wchar_t> FBuf;
  size_t FPos = 0, FLen = 0, FBatchStart = 0;
  size_t FChunk = 32768, FKeep = 4096;  // characters read per refill, kept of the current line
  bool FEof = false;
  wchar_t FPreviousChar = 0;
  bool FReadingPushedBack = false;
  bool FCanPushBack = false;
  int FLevel = -1;
  TXMLFormatting FFormatting = xfNone;
  // Line counting is done lazily: FLine/FColumn hold the counts for the characters before
  // FCountPos in FBuf; FLineStartIdx is the buffer index after the last LF (or -1 when it
  // was dropped from the buffer).
  int FLine = 0, FColumn = 0;
  size_t FCountPos = 0;
  ptrdiff_t FLineStartIdx = 0;
  wchar_t FOut[kOutCap];
  size_t FOutLen = 0;
};

inline bool TXMLTextStream::Next(wchar_t& ch) {
  if (FReadingPushedBack) {
    FReadingPushedBack = false;
    ch = TakePushedBack();
    // A character read again is counted again.
    SyncLineCount(FPos);
    if (ch == 10) { ++FLine; FColumn = 0; FLineStartIdx = static_cast<ptrdiff_t>(FPos); }
    else ++FColumn;
    return true;
  }
  if (FPos >= FLen && !Refill()) {
    FCanPushBack = false;
    return false;
  }
  ch = FBuf[FPos++];
  FPreviousChar = ch;
  FCanPushBack = true;
  return true;
}

// ---------------------------------------------------------------------------------------
// Node model.

// Names, values and lists of nodes live in the node pool (QzXMLNodes.cpp): a parsed tree has
// millions of small blocks, and the system heap is slow at making and freeing them.
void* XMLPoolAlloc(size_t bytes);
void XMLPoolFree(void* p, size_t bytes) noexcept;

template <class T>
struct TXMLPoolAllocator {
  using value_type = T;
  TXMLPoolAllocator() noexcept = default;
  template <class U>
  TXMLPoolAllocator(const TXMLPoolAllocator<U>&) noexcept {}
  T* allocate(size_t n) { return static_cast<T*>(XMLPoolAlloc(n * sizeof(T))); }
  void deallocate(T* p, size_t n) noexcept { XMLPoolFree(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const TXMLPoolAllocator<U>&) const noexcept { return true; }
};

using TXMLString = std::basic_string<wchar_t, std::char_traits<wchar_t>, TXMLPoolAllocator<wchar_t>>;
using TXMLNodeVec = std::vector<TXMLNode*, TXMLPoolAllocator<TXMLNode*>>;

inline std::wstring_view XMLView(const TXMLString& s) { return std::wstring_view(s.data(), s.size()); }
inline UnicodeString XMLStr(const TXMLString& s) { return UnicodeString(s.data(), s.size()); }
inline void XMLAssign(TXMLString& d, std::wstring_view s) { d.assign(s.data(), s.size()); }

class TXMLCustomList;
class TXMLNodeList;
class TXMLNamedNodeMap;
class TXMLParseError;

// Lists: a node's own child list and attribute map are views over the node's storage and
// share its count; result lists (owner nil) own their storage.
class TXMLCustomList : public virtual IXMLCustomList {
public:
  explicit TXMLCustomList(TXMLNode* owner, TXMLNodeVec* items);
  virtual ~TXMLCustomList();

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  int GetCount() override { return static_cast<int>(FItems->size()); }
  XMLRef<IXMLNode> GetItem(int index) override;
  XMLRef<IXMLNode> GetNode(const UnicodeString& name) override;
  int Add(IXMLNode* node) override;
  int IndexOf(IXMLNode* node) override;
  void Insert(int index, IXMLNode* node) override;
  int Remove(IXMLNode* node) override;
  void Delete(int index) override;
  void Clear() override;
  XMLRef<IXMLNode> FindNode(const UnicodeString& name) override;
  int IndexOfName(const UnicodeString& name) override;
  int DeleteByName(const UnicodeString& name) override;
  XMLRef<IXMLNodeEnumerator> GetEnumerator() override;

  TXMLNodeVec& Items() { return *FItems; }
  void AddRaw(TXMLNode* node);  // internal append with a count

protected:
  TXMLNode* FOwner;  // plain reference; nil for a free-standing list
  TXMLNodeVec* FItems;
  TXMLNodeVec FOwnItems;
  int FRefCount = 0;
};

class TXMLNodeList final : public TXMLCustomList, public virtual IXMLNodeList {
public:
  TXMLNodeList(TXMLNode* owner = nullptr, TXMLNodeVec* items = nullptr)
      : TXMLCustomList(owner, items) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
  int AddNode(IXMLNode* node, XMLRef<IXMLNode>& added) override;
  void Reset() override { FCursor = 0; }
  XMLRef<IXMLNode> NextNode() override;

private:
  int FCursor = 0;
};

class TXMLNamedNodeMap final : public TXMLCustomList, public virtual IXMLNamedNodeMap {
public:
  TXMLNamedNodeMap(TXMLNode* owner, TXMLNodeVec* items) : TXMLCustomList(owner, items) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
  XMLRef<IXMLNode> GetNamedItem(const UnicodeString& name) override;
  XMLRef<IXMLNode> SetNamedItem(IXMLNode* node) override;
  void RemoveNamedItem(const UnicodeString& name, XMLRef<IXMLNode>& removed) override;
};

// Shared by a document and every node it owns; the dying document clears Doc, so its nodes
// forget it without being visited one by one.
struct TXMLOwnerLink {
  TXMLDocument* Doc;
  int Refs;
};

// Rarely used parts of a node, made on first use.
struct TXMLNodeExtra {
  XMLRef<IXMLNode> InnerNode;
  std::vector<std::pair<UnicodeString, TXMLNodeClass>> ChildNodeClasses;
  TXMLNode* WrappedNode = nullptr;
  std::vector<TXMLNode*> Wrappers;
  int Tag = 0;
  bool ChildNodesStale = false;
  GUID ItemGuid{};
  UnicodeString ItemTag;
};

class TXMLNode : public virtual IXMLNodeInternal {
public:
  explicit TXMLNode(TXMLDocument* owner, uint8_t nodeType);
  TXMLNode(const TXMLNode&) = delete;
  // Nodes come from a pool of fixed-size blocks: parsing makes and frees them by the million.
  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size) noexcept;
  TXMLNode& operator=(const TXMLNode&) = delete;

  // Base interface.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++FRefCount); }
  ULONG STDMETHODCALLTYPE Release() override;

  // IXMLNode.
  XMLRef<IXMLNamedNodeMap> GetAttributes() override;
  XMLRef<IXMLNodeList> GetChildNodes() override;
  XMLRef<IXMLNode> GetFirstChild() override;
  XMLRef<IXMLNode> GetLastChild() override;
  XMLRef<IXMLNode> GetNextSibling() override;
  UnicodeString GetNodeName() override { return XMLStr(NameRef()); }
  int GetNodeType() override;
  UnicodeString GetNodeValue() override;
  XMLRef<IXMLDocument> GetOwnerDocument() override;
  XMLRef<IXMLNode> GetParentNode() override;
  XMLRef<IXMLNode> GetPreviousSibling() override;
  void SetNodeValue(const UnicodeString& value) override;
  void SetParentNode(IXMLNode* parent) override;
  XMLRef<IXMLNode> InsertBefore(IXMLNode* newChild, IXMLNode* refChild) override;
  int ReplaceChild(IXMLNode* newChild, IXMLNode* oldChild, XMLRef<IXMLNode>& replaced) override;
  int RemoveChild(IXMLNode* oldChild, XMLRef<IXMLNode>& removed) override;
  XMLRef<IXMLNode> AppendChild(IXMLNode* newChild) override;
  bool HasChildNodes() override { return !FChildren.empty(); }
  bool IsTextElement() override;
  XMLRef<IXMLNode> CloneNode(bool deep) override;
  XMLRef<IXMLNode> CloneToDocument(IXMLDocument* document, bool deep) override;
  UnicodeString GetAttribute(const UnicodeString& name) override;
  void SetAttribute(const UnicodeString& name, const UnicodeString& value) override;
  void RemoveAttribute(const UnicodeString& name) override;
  XMLRef<IXMLAttr> GetAttributeNode(const UnicodeString& name) override;
  void SetAttributeNode(IXMLAttr*) override {}
  void RemoveAttributeNode(IXMLAttr* attr) override;
  XMLRef<IXMLNodeList> GetElementsByTagName(const UnicodeString& name) override;
  UnicodeString GetText() override;
  void SetText(const UnicodeString& text) override;
  UnicodeString GetXML() override;
  void WriteToStream(IXMLTextStream* stream) override;
  bool IsEmpty() override { return FChildren.empty() && FAttrs.empty(); }
  XMLRef<IXMLNode> GetInnerNode() override;
  XMLRef<IXMLNode> SelectSingleNode(const UnicodeString& path) override;
  XMLRef<IXMLNodeList> SelectNodes(const UnicodeString& path) override;
  UnicodeString GetChildValue(const UnicodeString& name) override;
  void SetChildValue(const UnicodeString& name, const UnicodeString& value) override;
  XMLRef<IXMLElement> AddChild(const UnicodeString& name) override;
  XMLRef<IXMLElement> AppendElement(const UnicodeString& name) override { return AddChild(name); }
  XMLRef<IXMLNode> EnsureChild(const UnicodeString& name) override;
  XMLRef<IXMLAttr> EnsureAttribute(const UnicodeString& name, const UnicodeString& value) override;

  // IXMLNodeInternal.
  void ClearOwnerDocument() override;
  void ClearParent() override { FParent = nullptr; }
  void RegisterChildNode(const UnicodeString& tagName, TXMLNodeClass nodeClass) override;
  void RegisterChildNodes(const std::vector<UnicodeString>& tagNames,
                          const std::vector<TXMLNodeClass>& nodeClasses) override;
  XMLRef<IXMLNode> CreateCollection(TXMLNodeClass nodeClass, const GUID& itemGuid,
                                    const UnicodeString& itemTag) override;
  void SetTag(int value) override { Extra().Tag = value; }

  // Direct access for the DOM's own code.
  virtual const TXMLString& NameRef() { return FNodeName; }
  TXMLNode* Parent() const { return FParent; }
  TXMLDocument* OwnerDocumentObject() const { return FOwner ? FOwner->Doc : nullptr; }
  uint8_t Type() const { return FNodeType; }
  TXMLNodeVec& Children() { return FChildren; }
  TXMLNodeVec& AttributeItems() { return FAttrs; }
  TXMLString& NameField() { return FNodeName; }
  TXMLString& ValueField() { return FNodeValue; }
  int Tag() const { return FExtra ? FExtra->Tag : 0; }
  // The node object behind an interface of this DOM (nil for anything else).
  static TXMLNode* FromIntf(IUnknown* intf);
  // Internal tree edits with the one-place rule (detach from the old parent first).
  void AppendRaw(TXMLNode* child);
  void RemoveChildAt(size_t index);
  void ClearChildren();
  TXMLAttr* FindAttrRaw(const UnicodeString& name) const;
  void AddAttrRaw(TXMLNode* attr);
  // Writes the node (see the writer); reads the rest of the node after its introducer.
  virtual void DoWrite(TXMLTextStream& s);
  virtual void DoRead(TXMLNode* parent, TXMLTextStream& s, int depth);
  // Gives this node and its subtree another owner document (nil allowed).
  void AdoptInto(TXMLDocument* doc);

protected:
  virtual ~TXMLNode();
  virtual bool CanDie() { return true; }
  TXMLNodeExtra& Extra();
  void CheckChildAllowed(TXMLNode* child);
  void RebuildWrappedChildren();
  void SetOwnerLink(TXMLDocument* doc);

  int FRefCount = 0;
  uint8_t FNodeType;
  TXMLOwnerLink* FOwner = nullptr;  // counted; its Doc is a plain reference
  TXMLNode* FParent = nullptr;  // plain reference
  TXMLString FNodeName;
  TXMLString FNodeValue;
  TXMLNodeVec FChildren;  // each holds a count
  TXMLNodeVec FAttrs;     // each holds a count
  TXMLNodeList* FChildList = nullptr;  // views, made on first use, share this node's count
  TXMLNamedNodeMap* FAttrMap = nullptr;
  TXMLNodeExtra* FExtra = nullptr;

  friend class TXMLDocument;
  friend class TXMLCustomList;
};

class TXMLElement : public TXMLNode, public virtual IXMLElement {
public:
  explicit TXMLElement(TXMLDocument* owner, const UnicodeString& name = UnicodeString());
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
  void SetTagName(const UnicodeString& name) override { XMLAssign(FNodeName, name); }
  void DoWrite(TXMLTextStream& s) override;
  void DoRead(TXMLNode* parent, TXMLTextStream& s, int depth) override;
};

class TXMLAttr : public TXMLNode, public virtual IXMLAttr {
public:
  explicit TXMLAttr(TXMLDocument* owner, const UnicodeString& name = UnicodeString());
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
  UnicodeString GetName() override { return XMLStr(FNodeName); }
  bool GetSpecified() override { return FSpecified; }
  UnicodeString GetValue() override { return GetNodeValue(); }
  void SetValue(const UnicodeString& value) override { SetNodeValue(value); }
  void SetNodeValue(const UnicodeString& value) override;
  UnicodeString GetText() override;
  void DoWrite(TXMLTextStream& s) override;
  void DoRead(TXMLNode* parent, TXMLTextStream& s, int depth) override;

private:
  bool FSpecified = true;
};

class TXMLCharacterData : public TXMLNode, public virtual IXMLCharacterData {
public:
  TXMLCharacterData(TXMLDocument* owner, uint8_t type) : TXMLNode(owner, type) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
  UnicodeString GetData() override { return GetNodeValue(); }
  int GetLength() override { return static_cast<int>(GetNodeValue().size()); }
  void SetData(const UnicodeString& data) override;
  UnicodeString SubstringData(int offset, int count) override;
  void AppendData(const UnicodeString& data) override;
  void InsertData(int offset, const UnicodeString& data) override;
  void DeleteData(int offset, int count) override;
  void ReplaceData(int offset, int count, const UnicodeString& data) override;
  void SetNodeValue(const UnicodeString& value) override;
  void DoRead(TXMLNode*, TXMLTextStream&, int) override {}
};

class TXMLText : public TXMLCharacterData, public virtual IXMLText {
public:
  explicit TXMLText(TXMLDocument* owner, uint8_t type = ntText) : TXMLCharacterData(owner, type) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
  XMLRef<IXMLText> SplitText(int offset) override;
  const TXMLString& NameRef() override;
  void DoWrite(TXMLTextStream& s) override;
  void DoRead(TXMLNode* parent, TXMLTextStream& s, int depth) override;
};

class TXMLCDATASection final : public TXMLText, public virtual IXMLCDATASection {
public:
  explicit TXMLCDATASection(TXMLDocument* owner) : TXMLText(owner, ntCData) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
  void SetData(const UnicodeString& data) override;
  void SetNodeValue(const UnicodeString& value) override;
  void DoWrite(TXMLTextStream& s) override;
  void DoRead(TXMLNode* parent, TXMLTextStream& s, int depth) override;
};

class TXMLDocumentType final : public TXMLText, public virtual IXMLDocumentType {
public:
  explicit TXMLDocumentType(TXMLDocument* owner) : TXMLText(owner, ntDocumentType) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
  void DoWrite(TXMLTextStream& s) override;
  void DoRead(TXMLNode* parent, TXMLTextStream& s, int depth) override;
};

class TXMLComment final : public TXMLCharacterData, public virtual IXMLComment {
public:
  explicit TXMLComment(TXMLDocument* owner) : TXMLCharacterData(owner, ntComment) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
  const TXMLString& NameRef() override;
  void DoWrite(TXMLTextStream& s) override;
  void DoRead(TXMLNode* parent, TXMLTextStream& s, int depth) override;
};

class TXMLProcessingInstruction final : public TXMLNode, public virtual IXMLProcessingInstruction {
public:
  TXMLProcessingInstruction(TXMLDocument* owner, const UnicodeString& target = UnicodeString(),
                            const UnicodeString& data = UnicodeString());
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
  UnicodeString GetData() override { return XMLStr(FData); }
  UnicodeString GetTarget() override { return XMLStr(FNodeName); }
  UnicodeString GetNodeValue() override { return XMLStr(FData); }
  void SetNodeValue(const UnicodeString& value) override { XMLAssign(FData, value); }
  const TXMLString& DataRef() const { return FData; }
  void DoWrite(TXMLTextStream& s) override;
  void DoRead(TXMLNode* parent, TXMLTextStream& s, int depth) override;

private:
  TXMLString FData;
};

class TXMLDocumentFragment final : public TXMLNode, public virtual IXMLDocumentFragment {
public:
  explicit TXMLDocumentFragment(TXMLDocument* owner) : TXMLNode(owner, ntDocumentFragment) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
  const TXMLString& NameRef() override;
  void DoWrite(TXMLTextStream& s) override;
  void DoRead(TXMLNode* parent, TXMLTextStream& s, int depth) override;
};

class TXMLParseError final : public IXMLParseError {
public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++FRefCount); }
  ULONG STDMETHODCALLTYPE Release() override;
  int GetErrorCode() override { return ErrorCode; }
  int GetFilePos() override { return FilePos; }
  int GetLine() override { return Line; }
  int GetLinePos() override { return LinePos; }
  UnicodeString GetReason() override { return Reason; }
  UnicodeString GetSrcText() override { return SrcText; }
  UnicodeString GetURL() override { return URL; }
  void SetErrorCode(int v) { ErrorCode = v; }
  void SetFilePos(int v) { FilePos = v; }
  void SetLine(int v) { Line = v; }
  void SetLinePos(int v) { LinePos = v; }
  void SetReason(const UnicodeString& v) { Reason = v; }
  void SetSrcText(const UnicodeString& v) { SrcText = v; }
  void SetURL(const UnicodeString& v) { URL = v; }

  int ErrorCode = 0, FilePos = 0, Line = 0, LinePos = 0;
  UnicodeString Reason, SrcText, URL;

private:
  int FRefCount = 0;
};

class TXMLDocument final : public TXMLNode, public virtual IXMLDocument {
public:
  // An empty document not held by anyone: the first counted reference decides its life.
  TXMLDocument();
  // Held by the caller (see Free).
  static TXMLDocument* Create();
  static TXMLDocument* CreateWithRoot(const UnicodeString& name);
  // Ends the creator's hold: the document goes now, or with its last counted reference.
  void Free();

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;

  XMLRef<IXMLDocument> GetOwnerDocument() override { return nullptr; }
  UnicodeString GetText() override;
  const TXMLString& NameRef() override;

  XMLRef<IXMLDocumentType> GetDocType() override { return FDocType; }
  XMLRef<IXMLElement> GetDocumentElement() override;
  void SetDocumentElement(IXMLElement* element) override;
  bool GetPreserveWhiteSpace() override { return PreserveWhiteSpace; }
  void SetPreserveWhiteSpace(bool flag) override { PreserveWhiteSpace = flag; }
  XMLRef<IXMLAttr> CreateAttribute(const UnicodeString& name) override;
  XMLRef<IXMLCDATASection> CreateCDATASection(const UnicodeString& data) override;
  XMLRef<IXMLComment> CreateComment(const UnicodeString& data) override;
  XMLRef<IXMLDocumentType> CreateDocType(const UnicodeString& data) override;
  XMLRef<IXMLDocumentFragment> CreateDocumentFragment() override;
  XMLRef<IXMLElement> CreateElement(const UnicodeString& tagName) override;
  XMLRef<IXMLNode> CreateEntityReference(const UnicodeString& name) override;
  XMLRef<IXMLProcessingInstruction> CreateProcessingInstruction(const UnicodeString& target,
                                                               const UnicodeString& data) override;
  XMLRef<IXMLText> CreateTextNode(const UnicodeString& data) override;
  bool Load(const UnicodeString& fileName) override;
  bool LoadFromStream(TTextByteIO& stream, int codePage) override;
  void Save(const UnicodeString& fileName, TXMLFormatting formatting, int codePage) override;
  void SaveToStream(TTextByteIO& stream, TXMLFormatting formatting, int codePage) override;
#ifdef QZXML_HAVE_TSTREAM
  bool LoadFromStream(TStream& stream, int codePage);
  void SaveToStream(TStream& stream, TXMLFormatting formatting, int codePage);
#endif
  bool LoadXML(const UnicodeString& text) override;
  XMLRef<IXMLElement> GetDocBinding(const UnicodeString& tagName, TXMLNodeClass nodeClass) override;
  XMLRef<IXMLParseError> GetParseError() override { return FParseError; }
  UnicodeString GetVersion() override { return GetDeclarationAttr(L"version", L""); }
  UnicodeString GetEncoding() override { return GetDeclarationAttr(L"encoding", L""); }
  UnicodeString GetStandalone() override { return GetDeclarationAttr(L"standalone", L""); }
  void SetVersion(const UnicodeString& value) override { SetDeclarationAttr(L"version", value); }
  void SetEncoding(const UnicodeString& value) override { SetDeclarationAttr(L"encoding", value); }
  void SetStandalone(const UnicodeString& value) override { SetDeclarationAttr(L"standalone", value); }

  XMLRef<IXMLElement> FindDocumentElement(const UnicodeString& name, bool create);
  // A new node of a factory class, owned by this document and not yet in the tree.
  TXMLNode* Make(TXMLNodeClass cls);
  UnicodeString GetDeclarationAttr(const UnicodeString& kind, const UnicodeString& def);
  void SetDeclarationAttr(const UnicodeString& kind, const UnicodeString& value);
  TXMLProcessingInstruction* Declaration();

  void DoWrite(TXMLTextStream& s) override;
  void DoRead(TXMLNode* parent, TXMLTextStream& s, int depth) override;
  // The content parser: reads nodes into parent until its end tag or the end of input.
  void ReadContent(TXMLNode* parent, TXMLTextStream& s, int depth);

  XMLRef<IXMLDocumentType> FDocType;
  bool PreserveWhiteSpace = true;
  UnicodeString URL;
  // Node classes of the factories.
  TXMLNodeClass AttrClass, CDATAClass, CommentClass, DocTypeClass, ElementClass, PIClass, TextClass;

private:
  ~TXMLDocument() override;
  bool CanDie() override { return !FHeld; }
  void LoadFromTextStream(TXMLTextStream& ts);
  void SaveToTextStream(TTextByteIO& stream, TXMLFormatting formatting, int codePage);

  TXMLParseError* FParseErrorObj;
  XMLRef<IXMLParseError> FParseError;
  bool FHeld = false;
  TXMLOwnerLink* FLink;  // the link of every node this document owns, itself included

  friend class TXMLNode;
};

// ---------------------------------------------------------------------------------------
// Reading helpers.

// Called right after "&": consumes the reference up to ";" and appends what it denotes
// (a surrogate pair above 0xFFFF); a space when the input ends first. Raises EXMLException.
void ReadCharRef(TXMLTextStream& stream, UnicodeString& out);
UnicodeString ReadCharRef(IXMLTextStream* stream);
// Code page named by an "xml" processing instruction's encoding.
bool GetDeclaredCodePage(IXMLProcessingInstruction* instruction, int& codePage);
// The encoding pseudo-attribute of declaration data (name without regard to case, white
// space allowed around "="), as written; false when the data has none.
bool XMLDeclaredEncoding(const UnicodeString& data, UnicodeString& name);
// The code page that decodes an encoding name: the table of XMLCodePages first, then the
// character-set names of the text layer, when this system can convert that code page.
bool XMLCodePageOfEncoding(const UnicodeString& name, int& codePage);

// ---------------------------------------------------------------------------------------
// Entry points.

TXMLDocument* XMLDocumentFromText(const UnicodeString& text);
TXMLDocument* XMLDocumentFromUTF8(const std::string& bytes);
// nil when the file does not exist.
TXMLDocument* LoadXMLDocumentFile(const UnicodeString& fileName);
// Indented UTF-8 with a byte-order mark (or the declaration's encoding). The file is written
// beside the target and then put in its place, so a failed save leaves the old file; failure
// raises an exception.
bool SaveXMLDocumentFile(IXMLDocument* document, const UnicodeString& fileName);
// Ends the creator's hold of a loaded document in favour of one counted reference.
XMLRef<IXMLDocument> AdoptXMLDocument(TXMLDocument* document);

// Byte stream over a Windows file handle, used by Load and Save.
class TXMLFileIO final : public TTextByteIO {
public:
  explicit TXMLFileIO(HANDLE h) : FHandle(h) {}
  ~TXMLFileIO() override;
  int Read(void* buf, int count) override;
  int Write(const void* buf, int count) override;
  int64_t Seek(int64_t offset, int origin) override;
  HANDLE Handle() const { return FHandle; }

private:
  HANDLE FHandle;
};
