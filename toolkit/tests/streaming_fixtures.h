// Components used by the streaming tests: one property of every kind, a sub-object, a
// collection, a list and a binary value of its own, references to other components and a
// log of Loaded calls.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classes.h"

enum TFlavour { flSweet, flSour, flBitter, flSalty };
RW_ENUM(TFlavour, flSweet, flSour, flBitter, flSalty);
using TFlavours = TSet<TFlavour>;
RW_SET(TFlavours, TFlavour);

struct IKitchenProbe : public IUnknown {
  virtual int STDMETHODCALLTYPE Serial() = 0;
};
__CRT_UUID_DECL(IKitchenProbe, 0x2f6a3c11, 0x7d20, 0x4b3e, 0xa5, 0x5c, 0x12, 0x9e, 0x40, 0x33, 0x6b, 0x02)

// Every Loaded call in order ("Name"), and other trace lines; StreamLog appends under a lock
// (some tests read on several threads).
extern std::vector<std::wstring> gStreamLog;
void StreamLog(const std::wstring& line);
// Roots visible to dotted references (FindGlobalComponent).
extern std::vector<TComponent*> gStreamRoots;
PTypeInfo HeatType();  // an integer type with names (hot = 100, cold = 0)

class TFont2 : public TPersistent {
  RW_CLASS(TFont2, TPersistent)
  UnicodeString Face = L"Tahoma";
  int Size = 8;
  void Assign(TPersistent* Source) override;
};

class TRow : public TCollectionItem {
  RW_CLASS(TRow, TCollectionItem)
  int Width = 0;
  UnicodeString Title;
};

class TKitchen : public TComponent {
  RW_CLASS(TKitchen, TComponent)
  void Init(TComponent* AOwner) override;
  void Loaded() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void SetPeer(TKitchen* Value);
  void SetOther(TComponent* Value);
  void SetFont(TFont2* Value) { FFont->Assign(Value); }
  TFont2* Font() const { return FFont; }
  TCollection* Rows() const { return FRows; }
  TStringList* Items() const { return FItems; }
  void SetItems(TStringList* Value) { FItems->Assign(Value); }
  void SetRows(TCollection* Value) { FRows->Assign(Value); }
  void SetBoom(int Value);
  // Watches the component behind the interface, as interface references to components must.
  void SetProbe(TIntf<IKitchenProbe> Value);

  int FInt = 0;
  int FHeat = 0;
  char FAnsiChar = 0;
  wchar_t FWideChar = 0;
  TFlavour FFlavour = flSweet;
  bool FFlag = false;
  float FSingle = 0;
  double FDouble = 0;
  long double FExt = 0;
  Currency FMoney;
  TDateTimeValue FWhen;
  UnicodeString FText;
  AnsiString FAnsi;
  UnicodeString FWide;
  TFlavours FFlavours;
  int64_t FBig = 0;
  TKitchen* FPeer = nullptr;
  TComponent* FOther = nullptr;
  TNotifyEvent FOnPing;
  TIntf<IKitchenProbe> FProbe;
  std::vector<UnicodeString> Lines;  // streamed as "Lines" through DefineProperty
  std::string Blob;                  // streamed as "Blob" through DefineBinaryProperty
  int LoadedCount = 0;
  int FBoom = 0;

protected:
  void Destroy() override;
  void DefineProperties(TFiler* Filer) override;

private:
  TFont2* FFont = nullptr;
  TCollection* FRows = nullptr;
  TStringList* FItems = nullptr;
};

// A component that answers an interface (for interface properties).
class TProbe : public TComponent, public IKitchenProbe {
  RW_CLASS(TProbe, TComponent)
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }  // owned, not counted
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  int STDMETHODCALLTYPE Serial() override { return 7; }
  IUnknown* AsUnknown() override { return static_cast<IKitchenProbe*>(this); }
};

// Roots: construction reads the resources of the class chain below TTestRoot.
class TTestRoot : public TComponent {
  RW_CLASS(TTestRoot, TComponent)
  void Init(TComponent* AOwner) override;
  void Loaded() override;
  void PingHandler(TObject* Sender);
  int Pings = 0;
  int LoadedCount = 0;

protected:
  void Destroy() override;
};

class TStreamTestForm : public TTestRoot {
  RW_CLASS(TStreamTestForm, TTestRoot)
  TKitchen* Kitchen1 = nullptr;
  TKitchen* Kitchen2 = nullptr;
  TProbe* Probe1 = nullptr;
};

class TOtherTestForm : public TTestRoot {
  RW_CLASS(TOtherTestForm, TTestRoot)
  TKitchen* Kitchen9 = nullptr;
};

// Inheritance through resources: the derived form's resource adjusts the base's.
class TBaseChainForm : public TTestRoot {
  RW_CLASS(TBaseChainForm, TTestRoot)
  TKitchen* Shared = nullptr;
};
class TDerivedChainForm : public TBaseChainForm {
  RW_CLASS(TDerivedChainForm, TBaseChainForm)
  TKitchen* Extra = nullptr;
};

// Its resources fail half way: the base records a reference to another root, the derived
// resource then raises in a setter.
class TBrokenBaseForm : public TTestRoot {
  RW_CLASS(TBrokenBaseForm, TTestRoot)
};
class TBrokenTestForm : public TBrokenBaseForm {
  RW_CLASS(TBrokenTestForm, TBrokenBaseForm)
};

// A root read from memory streams (no resources).
class TPlainRoot : public TComponent {
  RW_CLASS(TPlainRoot, TComponent)
  void Loaded() override;
  // Writes the components it owns, as forms do.
  void GetChildren(const TGetChildProc& Proc, TComponent* Root) override;
  void PingHandler(TObject* Sender);
  TKitchen* K1 = nullptr;
  int Pings = 0;
};

void RegisterStreamTestClasses();

// A streaming test: the test classes registered, the log cleared, and no object or pending
// fixup left behind at its end.
class StreamingTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterStreamTestClasses();
    gStreamLog.clear();
    FLive = TObject::LiveInstances();
    FFixups = GlobalFixupCount();
  }
  void TearDown() override {
    EXPECT_EQ(TObject::LiveInstances(), FLive) << "objects leaked";
    EXPECT_EQ(GlobalFixupCount(), FFixups);
  }
  int FLive = 0;
  int FFixups = 0;
};
