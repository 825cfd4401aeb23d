// Component state as XML.
//
// Writing: the binary form stream ("TPF0") of a compiled-in form becomes XML text, one
// element per component and one attribute per simple property, either in full (class names,
// every property) or as a language skeleton (component names, string properties only).
//
// Reading: TXMLReader fills components from an XML form file (".xfm", document element
// "xform"). It is a TReader whose ReadData is overridden, so each component's own ReadState
// (parent handling, scaling, loaded notification) still runs around the reading of its
// element; names, classes, loading states, fixups and global loading are the toolkit's.
#pragma once

#include <set>
#include <string>

#include "QzXMLDOM.h"
#include "classes.h"

// ---------------------------------------------------------------------------------------
// Binary form stream -> XML.

// Reads the form stream from its current position (signature first) and writes the converted
// form as UTF-16 XML text without a byte-order mark. Raises EReadError for a damaged stream.
void FormStreamToXMLText(TStream& Input, TStream& Output, bool LanguageMode);
UnicodeString FormResourceToText(TStream& ResStream, bool LanguageMode);
// The converted text parsed into a new document (the caller frees it). Raises EReadError
// when the text is not well-formed, so a form that does not convert is never half added.
TXMLDocument* FormResourceToXML(TStream& ResStream, bool LanguageMode);

// ---------------------------------------------------------------------------------------
// XML -> components.

// The value type a "ValueType" text names (case ignored); false for "Null" and unknown texts.
bool ValueTypeFromName(const UnicodeString& Name, TValueType& Type);
// Hexadecimal text (blanks and line breaks between runs allowed) to bytes; false for an empty
// text or one that holds anything but pairs of hexadecimal digits.
bool HexTextToBinary(const UnicodeString& Text, std::string& Bytes);
// One value of Type from a text, in the binary form format, as a defined property's read
// procedure expects it. Raises EConvertError for a text that does not fit the type.
void WriteValueFromText(TWriter& Writer, TValueType Type, const UnicodeString& Text);
void WriteValueFromElement(TWriter& Writer, TValueType Type, IXMLNode* Element);
void WriteListFromElement(TWriter& Writer, IXMLNode* Element);

class TXMLReader : public TReader {
  RW_CLASS(TXMLReader, TReader)
  TXMLReader();
  ~TXMLReader() override;

  // Drops any previous document and loads FileName: false when the file is missing or its
  // document element is not "xform"; EReadError when it is not well-formed XML.
  bool LoadFromFile(const UnicodeString& FileName);
  // Reads RootElement into Root, or into a new object of the class named by the element when
  // Root is null; null when there is no RootElement. On an error a root made here is freed.
  TComponent* ReadRootComponent(TComponent* Root);

  TXMLDocument* Document() const { return FDocument; }
  IXMLNode* RootElement() const { return FRootElement.get(); }
  IXMLNode* CurrentElement() const { return FCurrentElement.get(); }

  void SetRoot(TComponent* Value) override;
  void DefineProperty(const UnicodeString& Name, const TReaderProc& ReadData, const TWriterProc& WriteData,
                      bool HasData) override;
  void DefineBinaryProperty(const UnicodeString& Name, const TStreamProc& ReadData,
                            const TStreamProc& WriteData, bool HasData) override;
  void FlushBuffer() override {}

  // Called by each component's ReadState: reads CurrentElement into Instance.
  void ReadData(TComponent* Instance) override;

private:
  void ReadDataInner(TComponent* Instance);
  void ReadProperties(TPersistent* Instance, IXMLNode* Element);
  void ReadProperty(TPersistent* Instance, IXMLNode* Node);
  void ReadNodeValue(TPersistent* Instance, PPropInfo PropInfo, IXMLNode* Node);
  void ReadSubObject(TPersistent* Instance, IXMLNode* Element);
  void ReadCollection(TCollection* Collection, IXMLNode* Element);
  void ReadChildComponents(TComponent* Instance, IXMLNode* Element);
  void ReadComponent(IXMLNode* Element);
  void RunDefineProperties(TPersistent* Instance);
  // The node a defined property named Name reads, marked as read: the property node being
  // read, or else the first unread plain child element of CurrentElement by that name.
  XMLRef<IXMLNode> TakeDefinedNode(const UnicodeString& Name);
  // Puts a binary component header where the toolkit's reader takes it from.
  void SetHeader(const std::string& Bytes);
  void FreeDocument();

  TXMLDocument* FDocument = nullptr;
  XMLRef<IXMLNode> FRootElement;
  XMLRef<IXMLNode> FCurrentElement;
  TMemoryStream FHeader;
  // A defined property named by the node being read (an attribute or a value element), or,
  // when no node is set, those named by child elements of CurrentElement.
  IXMLNode* FPropNode = nullptr;
  UnicodeString FPropNodeName;
  bool FPropNodeTaken = false;
  std::set<IXMLNode*> FTaken;  // value elements already read for the current object
  TPersistent* FDefiningObject = nullptr;
  bool FInProperty = false;
};

// One file into Component (in-out: a new root when null); false when the file is missing,
// rejected or holds no component element, and Component is then unchanged.
bool ReadXmlFormFile(const UnicodeString& FileName, TComponent*& Component);

// Reads the ".xfm" files of Form's class chain (from the class below StopClass, or below
// TComponent, down to Form's own class) from Folder, or the program folder when Folder is
// empty. True when any file was read; FileName then names the last one read.
bool LoadXmlForm(TComponent* Form, TClass StopClass, const UnicodeString& Folder, UnicodeString& FileName);

// What a form's constructor does: the ".xfm" files from the program folder, else from its
// "xforms" folder, else the compiled-in form resources of the chain below ResourceStop.
// True when anything was read; FileName names the XML file read (empty for resources).
bool LoadFormFromXmlOrResource(TComponent* Form, TClass StopClass, TClass ResourceStop, UnicodeString& FileName);
