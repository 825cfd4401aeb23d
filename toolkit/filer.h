// Component streaming in the binary form format ("TPF0", see tpf0_codec.hpp).
//
// TReader builds or fills a component tree from a form stream: published properties are set
// through their type information, other values go to each object's DefineProperties,
// component references are recorded as fixups and resolved when the whole root is read
// (references to components of another root wait in the global fixup list until that root
// is loaded), and every component read gets Loaded() once, in reading order, at the end.
// TReader::ReadData is virtual: a reader of another format overrides it, while each
// component's own ReadState still runs around the reading of its data.
//
// TWriter writes published properties that are stored and differ from their defaults, and
// every DefineProperties value.
//
// InitInheritedComponent fills a component from the RCDATA resources named after each
// class of its class chain (ancestors first), as form constructors do.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "component.h"
#include "system.h"
#include "tpf0_codec.hpp"
#include "typinfo.h"

class TStream;
class TCollection;

using TValueType = tpf0::TValueType;
using tpf0::vaNull;
using tpf0::vaList;
using tpf0::vaInt8;
using tpf0::vaInt16;
using tpf0::vaInt32;
using tpf0::vaExtended;
using tpf0::vaString;
using tpf0::vaIdent;
using tpf0::vaFalse;
using tpf0::vaTrue;
using tpf0::vaBinary;
using tpf0::vaSet;
using tpf0::vaLString;
using tpf0::vaNil;
using tpf0::vaCollection;
using tpf0::vaSingle;
using tpf0::vaCurrency;
using tpf0::vaDate;
using tpf0::vaWString;
using tpf0::vaInt64;
using tpf0::vaUTF8String;
using tpf0::vaDouble;

enum TFilerFlag { ffInherited, ffChildPos, ffInline };
using TFilerFlags = TSet<TFilerFlag>;

// The filer's message texts.
inline constexpr const wchar_t* SInvalidImage = L"Invalid stream format";
inline constexpr const wchar_t* SPropertyException = L"Error reading %s%s%s: %s";
inline constexpr const wchar_t* SUnknownProperty = L"Property %s does not exist";
inline constexpr const wchar_t* SInvalidPropertyValue = L"Invalid property value";
inline constexpr const wchar_t* SInvalidPropertyPath = L"Invalid property path";
inline constexpr const wchar_t* SReadOnlyProperty = L"Property is read-only";
inline constexpr const wchar_t* SClassNotFound = L"Class %s not found";
inline constexpr const wchar_t* SAncestorNotFound = L"Ancestor for '%s' not found";
inline constexpr const wchar_t* SInvalidBinary = L"Invalid binary value";

using TReaderProc = std::function<void(TReader& Reader)>;
using TWriterProc = std::function<void(TWriter& Writer)>;
using TStreamProc = std::function<void(TStream& Stream)>;

class TFiler : public TObject {
  RW_CLASS(TFiler, TObject)
  explicit TFiler(TStream* Stream) : FStream(Stream) {}

  // Called from an object's DefineProperties for each value it streams itself.
  virtual void DefineProperty(const UnicodeString& Name, const TReaderProc& ReadData,
                              const TWriterProc& WriteData, bool HasData) = 0;
  virtual void DefineBinaryProperty(const UnicodeString& Name, const TStreamProc& ReadData,
                                    const TStreamProc& WriteData, bool HasData) = 0;
  virtual void FlushBuffer() = 0;

  TStream* Stream() const { return FStream; }
  TComponent* Root() const { return FRoot; }
  virtual void SetRoot(TComponent* Value) { FRoot = Value; }
  TComponent* LookupRoot() const { return FLookupRoot; }
  void SetLookupRoot(TComponent* Value) { FLookupRoot = Value; }
  TPersistent* Ancestor() const { return FAncestor; }
  void SetAncestor(TPersistent* Value) { FAncestor = Value; }
  bool IgnoreChildren = false;

protected:
  // Runs Instance's DefineProperties with this filer (TPersistent befriends TFiler only, so
  // readers and writers derived from the toolkit's reach it through here).
  void CallDefineProperties(TPersistent* Instance);

  TStream* FStream = nullptr;
  TComponent* FRoot = nullptr;
  TComponent* FLookupRoot = nullptr;
  TPersistent* FAncestor = nullptr;
};

// A component reference still to be resolved: property PropInfo of Instance (read as part of
// InstanceRoot) names component Name.
struct TPropFixup {
  TPersistent* Instance = nullptr;
  TComponent* InstanceRoot = nullptr;
  PPropInfo PropInfo = nullptr;
  UnicodeString RootName;  // global fixups: the other root's name
  UnicodeString Name;      // the reference (global fixups: the rest of the path)
};

class TReader : public TFiler {
  RW_CLASS(TReader, TFiler)
  explicit TReader(TStream* Stream, int BufSize = 4096);
  // Puts the stream right after the data read.
  ~TReader() override;

  void DefineProperty(const UnicodeString& Name, const TReaderProc& ReadData, const TWriterProc& WriteData,
                      bool HasData) override;
  void DefineBinaryProperty(const UnicodeString& Name, const TStreamProc& ReadData,
                            const TStreamProc& WriteData, bool HasData) override;
  void FlushBuffer() override;

  // Components. ReadRootComponent reads the signature and a whole root: into Root, or into a
  // new object of the registered class named in the stream when Root is null.
  TComponent* ReadRootComponent(TComponent* Root);
  TComponent* ReadComponent(TComponent* Component);
  // The properties and children of Instance; TComponent::ReadState calls it.
  virtual void ReadData(TComponent* Instance);
  void ReadProperty(TPersistent* AInstance);
  void ReadCollection(TCollection* Collection);
  void ReadSignature();
  void ReadPrefix(TFilerFlags& Flags, int& AChildPos);

  // Values.
  TValueType ReadValue();
  TValueType NextValue();
  void CheckValue(TValueType Value);
  bool EndOfList();
  void ReadListBegin();
  void ReadListEnd();
  int ReadInteger();
  int64_t ReadInt64();
  Extended ReadFloat();
  float ReadSingle();
  Currency ReadCurrency();
  TDateTime ReadDate();
  UnicodeString ReadString();
  UnicodeString ReadWideString() { return ReadString(); }
  UnicodeString ReadIdent();  // also True, False, nil and Null
  bool ReadBoolean();
  wchar_t ReadChar();
  wchar_t ReadWideChar() { return ReadChar(); }
  std::string ReadStr();  // a short string (names)
  // Set element names converted through SetType (EReadError for an unknown name).
  uint32_t ReadSet(PTypeInfo SetType);
  // A binary value's bytes.
  std::string ReadBinary();
  void SkipValue();
  void Read(void* Buf, int Count);
  int64_t Position();

  // Fixups of this reader: BeginReferences/FixupReferences/EndReferences bracket a read of
  // several roots sharing one fixup list.
  void BeginReferences();
  void FixupReferences();
  void EndReferences();

  TComponent* Owner() const { return FOwner; }
  void SetOwner(TComponent* Value) { FOwner = Value; }
  TComponent* Parent() const { return FParent; }
  void SetParent(TComponent* Value) { FParent = Value; }

  // Events, each may be unassigned.
  TEvent<void(TReader* Reader, const UnicodeString& MethodName, TMethod& Address, bool& Error)> OnFindMethod;
  TEvent<void(TReader* Reader, TComponent* Component, UnicodeString& Name)> OnSetName;
  TEvent<void(TReader* Reader, UnicodeString& Name)> OnReferenceName;
  TEvent<void(TReader* Reader, const UnicodeString& Message, bool& Handled)> OnError;
  TEvent<void(TReader* Reader, const UnicodeString& ClassName, TClass& ComponentClass)> OnFindComponentClass;
  TEvent<void(TReader* Reader, TClass ComponentClass, TComponent*& Component)> OnCreateComponent;
  TEvent<void(TReader* Reader, const UnicodeString& Name, TComponent*& Instance)> OnFindComponentInstance;

protected:
  // True when OnError declared the error handled.
  virtual bool Error(const UnicodeString& Message);
  virtual TMethod FindMethod(TComponent* Root, const UnicodeString& MethodName);
  virtual void SetName(TComponent* Component, UnicodeString& Name);
  virtual void ReferenceName(UnicodeString& Name);
  // Field classes of the root (and the lookup root) first, then the class registry.
  virtual TClass FindComponentClass(const UnicodeString& ClassName);
  virtual void ReadPropValue(TPersistent* Instance, PPropInfo PropInfo);
  // Makes the component of a stream's child header (the create event may supply it).
  TComponent* CreateComponent(TClass ComponentClass);
  // Adds each component still missing to the list of components to notify at the end.
  void AddLoaded(TComponent* Component);
  void AddFixup(TPersistent* Instance, PPropInfo PropInfo, const UnicodeString& Name);
  // Resolves this reader's fixups; references to other roots move to the global list.
  void DoFixupReferences();
  [[noreturn]] void PropertyError(const UnicodeString& Name);
  [[noreturn]] void PropValueError();
  [[noreturn]] void ReadError(const UnicodeString& Message);

  TComponent* FOwner = nullptr;
  TComponent* FParent = nullptr;
  std::vector<TComponent*>* FLoaded = nullptr;
  std::vector<TPropFixup>* FFixups = nullptr;
  UnicodeString FPropName;  // a defined property being looked for
  bool FCanHandleExcepts = false;
  bool FErrorPassing = false;  // an EReadError of an inner property is on its way out

private:
  void ReadDataInner(TComponent* Instance);
  void FillBuffer();
  void CheckAvailable(uint64_t Count);
  void FreeFixups();

  std::vector<uint8_t> FBuf;
  size_t FBufPos = 0;
  size_t FBufEnd = 0;
};

class TWriter : public TFiler {
  RW_CLASS(TWriter, TFiler)
  explicit TWriter(TStream* Stream, int BufSize = 4096);
  ~TWriter() override;  // writes what is buffered

  void DefineProperty(const UnicodeString& Name, const TReaderProc& ReadData, const TWriterProc& WriteData,
                      bool HasData) override;
  void DefineBinaryProperty(const UnicodeString& Name, const TStreamProc& ReadData,
                            const TStreamProc& WriteData, bool HasData) override;
  void FlushBuffer() override;

  void WriteRootComponent(TComponent* Root);
  void WriteComponent(TComponent* Component);
  virtual void WriteData(TComponent* Instance);
  void WriteProperties(TPersistent* Instance);
  void WriteCollection(TCollection* Value);
  void WriteSignature();
  void WritePrefix(TFilerFlags Flags, int AChildPos);

  void WriteValue(TValueType Value);
  void WriteListBegin();
  void WriteListEnd();
  void WriteInteger(int64_t Value);  // the smallest integer type
  void WriteFloat(Extended Value);
  void WriteDouble(double Value);
  void WriteSingle(float Value);
  void WriteCurrency(Currency Value);
  void WriteDate(TDateTime Value);
  void WriteString(const UnicodeString& Value);  // String, LString or WString, as formc
  void WriteWideString(const UnicodeString& Value);
  void WriteUTF8String(const std::string& Value);
  void WriteIdent(const UnicodeString& Ident);  // True, False, nil and Null get their own types
  void WriteBoolean(bool Value);
  void WriteChar(wchar_t Value);
  void WriteStr(const std::string& Value);
  void WriteSet(PTypeInfo SetType, uint32_t Bits);
  void WriteBinary(const std::string& Bytes);

private:
  void WriteProperty(TPersistent* Instance, PPropInfo PropInfo);
  void WritePropName(const UnicodeString& Name);

  std::string FBuf;
  tpf0::ByteWriter FOut{FBuf};
  UnicodeString FPropPath;
};

// ---------------------------------------------------------------------------------------
// Global loading: components read while a bracket is open on this thread get Loaded() only
// when NotifyGlobalLoading runs. Brackets nest.
void BeginGlobalLoading();
void NotifyGlobalLoading();
void EndGlobalLoading();
// The innermost open bracket's list of this thread, null when none is open (readers of other
// formats add the components they read to it).
std::vector<TComponent*>* GlobalLoadingList();

// Global component look-up (forms and data modules register their search); dotted
// references "Form2.Button1" start there.
using TFindGlobalComponent = TComponent* (*)(const UnicodeString& Name);
void RegisterFindGlobalComponentProc(TFindGlobalComponent Proc);
void UnregisterFindGlobalComponentProc(TFindGlobalComponent Proc);
TComponent* FindGlobalComponent(const UnicodeString& Name);
// A component by dotted path from Root ("Panel1.Button1"; the first part may be global).
TComponent* FindNestedComponent(TComponent* Root, const UnicodeString& NamePath);

// The global fixup list (shared by every thread, locked).
void GlobalFixupReferences();
// Drops global fixups read as part of Root (all when Root is null) whose other root is
// RootName (any when empty).
void RemoveFixupReferences(TComponent* Root, const UnicodeString& RootName);
// Drops global fixups of one instance (and of one property of it when PropInfo is given).
void RemoveFixups(TPersistent* Instance, PPropInfo PropInfo = nullptr);
int GlobalFixupCount();

// Fills Instance from the RCDATA resources named after each class from RootAncestor
// (exclusive) down to Instance's own class; true when at least one was found.
bool InitInheritedComponent(TComponent* Instance, TClass RootAncestor);
// One resource into Instance; false when the module has no such resource.
bool ReadComponentRes(const UnicodeString& ResName, TComponent* Instance, HINSTANCE Module = nullptr);

// Helpers on streams.
TComponent* ReadComponentFromStream(TStream* Stream, TComponent* Instance);
void WriteComponentToStream(TStream* Stream, TComponent* Instance);

// Text helpers of the readers and writers of component state (binary and XML alike).
// The filer's messages use only "%s"; this substitution keeps them exact.
UnicodeString FilerFormat(const wchar_t* fmt, std::initializer_list<UnicodeString> args);
// Names in the binary form are 8-bit, one byte to one character; characters above 255
// become '?' on the way back.
UnicodeString ShortStringToString(const std::string& s);
std::string StringToShortString(const UnicodeString& s);
