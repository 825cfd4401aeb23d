// Component classes of the XML streaming tests: one of every published property kind, a
// sub-object, a collection, a list and a binary value the object streams itself, nested
// components, references and events. The forms of core/tests/forms are built from them.
#pragma once

#include <string>
#include <vector>

#include "QzXMLDOM.h"
#include "QzXMLPersistent.h"
#include "classes.h"

enum TXMood { mdCalm, mdHappy, mdGrumpy, mdSleepy };
RW_ENUM(TXMood, mdCalm, mdHappy, mdGrumpy, mdSleepy);
using TXMoods = TSet<TXMood>;
RW_SET(TXMoods, TXMood);

// An integer type with names: shRed 1, shGreen 2, shBlue 3 (other values are numbers).
PTypeInfo XShadeType();

class TXFont : public TPersistent {
  RW_CLASS(TXFont, TPersistent)
  UnicodeString Face = L"System";
  int Size = 8;
  TXMoods Style;
};

// A list the object streams itself ("Strings"), as string lists do.
class TXLines : public TPersistent {
  RW_CLASS(TXLines, TPersistent)
  std::vector<UnicodeString> Items;

protected:
  void DefineProperties(TFiler* Filer) override;
};

class TXRow : public TCollectionItem {
  RW_CLASS(TXRow, TCollectionItem)
  int Width = 0;
  UnicodeString Title;
  TXMood Mood = mdCalm;
};

// A component that nests: its parent component is another node.
class TXNode : public TComponent {
  RW_CLASS(TXNode, TComponent)
  bool HasParent() override { return true; }
  TComponent* GetParentComponent() override { return FParentNode; }
  void SetParentComponent(TComponent* Value) override;
  void GetChildren(const TGetChildProc& Proc, TComponent* Root) override;
  void Loaded() override;
  void ReadState(TReader& Reader) override;

  TXNode* ParentNode() const { return FParentNode; }
  const std::vector<TXNode*>& Kids() const { return FKids; }
  UnicodeString Caption;
  UnicodeString Hint;
  int LoadedCount = 0;
  int ReadStateCount = 0;

protected:
  void Destroy() override;

private:
  TXNode* FParentNode = nullptr;
  std::vector<TXNode*> FKids;
};

class TXWidget : public TXNode {
  RW_CLASS(TXWidget, TXNode)
  void Init(TComponent* AOwner) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

  void SetPeer(TXWidget* Value);
  void SetOther(TComponent* Value);

  int Int = 0;
  short Small = 0;
  unsigned char Byte = 0;
  unsigned Card = 0;
  int Shade = 0;
  long long Big = 0;
  wchar_t Letter = 0;
  char AnsiLetter = 0;
  TXMood Mood = mdCalm;
  bool Flag = true;
  TXMoods Moods;
  float Single = 0;
  double Double = 0;
  long double Ext = 0;
  Currency Money;
  TDateTimeValue When;
  UnicodeString Text;
  std::string Ansi;
  UnicodeString ReadOnlyText = L"fixed";
  TXWidget* Peer = nullptr;
  TComponent* Other = nullptr;
  TNotifyEvent OnPing;
  TXFont* Font = nullptr;
  TCollection* Rows = nullptr;
  TXLines* Items = nullptr;
  TStringList* Lines = nullptr;
  std::string Blob;  // streamed by the object itself as "Blob"

protected:
  void Destroy() override;
  void DefineProperties(TFiler* Filer) override;
};

// A non-visual component: no parent, no published values of its own.
class TXPlain : public TComponent {
  RW_CLASS(TXPlain, TComponent)
};

// Roots of the test forms.
class TXForm : public TXNode {
  RW_CLASS(TXForm, TXNode)
  void Init(TComponent* AOwner) override;
  bool HasParent() override { return false; }
  void GetChildren(const TGetChildProc& Proc, TComponent* Root) override;
  void PingHandler(TObject* Sender);
  void PongHandler(TObject* Sender);
  void CountHandler(int& Count);
  int Pings = 0;

protected:
  void Destroy() override;
};

class TXTestForm : public TXForm {
  RW_CLASS(TXTestForm, TXForm)
  TXWidget* Widget1 = nullptr;  // bound by name
};
class TXOtherForm : public TXForm {
  RW_CLASS(TXOtherForm, TXForm)
};
class TXBaseChain : public TXForm {
  RW_CLASS(TXBaseChain, TXForm)
};
class TXDerivedChain : public TXBaseChain {
  RW_CLASS(TXDerivedChain, TXBaseChain)
};
class TXListForm : public TXForm {
  RW_CLASS(TXListForm, TXForm)
};

// Builds itself as a form constructor does: ".xfm" beside the program, then in "xforms",
// then the compiled-in form.
class TXLoadForm : public TXForm {
  RW_CLASS(TXLoadForm, TXForm)
  void Init(TComponent* AOwner) override;
  UnicodeString LoadedFrom;
};

void RegisterXmlPersistTestClasses();

// Test roots (every TXForm) are global components while they live, as the program's forms
// are, so that dotted references and unique root names find them. ForgetRoot frees one.
void ForgetRoot(TComponent* Root);

// Every published value of the components of Root (and Root), one line each, for comparing
// two trees.
std::wstring DumpTree(TComponent* Root);

// The binary form resource of a class (the module's RCDATA named after it).
std::string FormResourceBytes(const wchar_t* ResName);
// An "xform" document around a copy of Element, saved to File.
void SaveAsXForm(IXMLNode* Element, const std::wstring& File);
void WriteTextFile(const std::wstring& File, const std::string& Utf8);
