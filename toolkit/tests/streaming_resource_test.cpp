// Forms compiled from text by formc, embedded as RCDATA, read back by their constructors.
#include <gtest/gtest.h>

#include "streaming_fixtures.h"

namespace {

class FormResources : public StreamingTest {};

}  // namespace

TEST_F(FormResources, EveryValueKindReadBackWithFixupsAcrossForms) {
  TOwned<TStreamTestForm> form(Create<TStreamTestForm>(nullptr));
  ASSERT_NE(form->Kitchen1, nullptr);  // fields bound by name
  ASSERT_NE(form->Kitchen2, nullptr);
  ASSERT_NE(form->Probe1, nullptr);
  EXPECT_EQ(form->Name(), L"StreamTestForm");
  EXPECT_EQ(form->Tag(), 5);
  EXPECT_EQ(form->ComponentCount(), 3);

  TKitchen* k = form->Kitchen1;
  EXPECT_EQ(k->FInt, -70000);
  EXPECT_EQ(k->FHeat, 100);
  EXPECT_EQ(k->FAnsiChar, 'q');
  EXPECT_EQ(k->FWideChar, L'\u20AC');
  EXPECT_EQ(k->FFlavour, flBitter);
  EXPECT_TRUE(k->FFlag);
  EXPECT_EQ(k->FSingle, 2.5f);
  EXPECT_EQ(k->FDouble, 0.125);
  EXPECT_EQ(k->FExt, 3.14159265358979323846L);  // all 64 bits of the extended value
  EXPECT_EQ(k->FMoney.Scaled, 123456);
  EXPECT_EQ(k->FWhen.Value, 45000.75);
  EXPECT_EQ(k->FText, L"It's\r\nfine and more");
  EXPECT_EQ(k->FAnsi, "bytes");
  EXPECT_EQ(k->FWide, L"Gr\u00FC\u00DFe \u20AC");
  EXPECT_EQ(k->FFlavours, (TFlavours{flSour, flSalty}));
  EXPECT_EQ(k->FBig, INT64_C(9000000000));
  EXPECT_EQ(k->FPeer, form->Kitchen2);  // a forward reference
  EXPECT_EQ(form->Kitchen2->FPeer, k);
  EXPECT_EQ(form->Kitchen2->FText.size(), 280u);
  ASSERT_TRUE(static_cast<bool>(k->FProbe));
  EXPECT_EQ(k->FProbe->Serial(), 7);
  EXPECT_EQ(k->Font()->Face, L"Arial");
  EXPECT_EQ(k->Font()->Size, 12);
  ASSERT_EQ(k->Rows()->Count(), 2);
  EXPECT_EQ(static_cast<TRow*>(k->Rows()->Items(0))->Title, L"first");
  EXPECT_EQ(static_cast<TRow*>(k->Rows()->Items(1))->Width, 20);
  EXPECT_EQ(k->Lines, (std::vector<UnicodeString>{L"alpha", L"beta"}));
  ASSERT_EQ(k->Items()->Count(), 2);  // a string list's own streamed value
  EXPECT_EQ(k->Items()->Strings(1), L"two\ttabbed");
  EXPECT_EQ(k->Blob, std::string("\x00\xFF\x10", 3));
  EXPECT_EQ(k->DesignInfo(), (16 << 16) | 8);
  ASSERT_TRUE(static_cast<bool>(k->FOnPing));
  k->FOnPing(k);
  EXPECT_EQ(form->Pings, 1);

  // The reference to the other form waits until that form is loaded.
  EXPECT_EQ(k->FOther, nullptr);
  EXPECT_EQ(GlobalFixupCount(), FFixups + 1);
  EXPECT_EQ(gStreamLog, (std::vector<std::wstring>{L"StreamTestForm", L"Kitchen1", L"Kitchen2"}));
  gStreamLog.clear();
  {
    TOwned<TOtherTestForm> other(Create<TOtherTestForm>(nullptr));
    EXPECT_EQ(other->Kitchen9->FInt, 255);
    EXPECT_EQ(other->Kitchen9->FPeer, form->Kitchen2);  // resolved at once: that form exists
    EXPECT_EQ(k->FOther, other->Kitchen9);              // resolved when this one was loaded
    EXPECT_EQ(GlobalFixupCount(), FFixups);
    EXPECT_EQ(gStreamLog, (std::vector<std::wstring>{L"OtherForm", L"Kitchen9"}));
  }
  EXPECT_EQ(k->FOther, nullptr);  // cleared by the free notification
  EXPECT_EQ(form->LoadedCount, 1);
  EXPECT_EQ(k->LoadedCount, 1);
}

TEST_F(FormResources, InheritedFormReadsTheChainOnceLoadedOnceEachInOrder) {
  TOwned<TDerivedChainForm> form(Create<TDerivedChainForm>(nullptr));
  EXPECT_EQ(form->Name(), L"DerivedChain");
  EXPECT_EQ(form->Tag(), 2);
  ASSERT_NE(form->Shared, nullptr);
  ASSERT_NE(form->Extra, nullptr);
  EXPECT_EQ(form->ComponentCount(), 2);
  EXPECT_EQ(form->Shared->FInt, 2);         // adjusted by the derived resource
  EXPECT_EQ(form->Shared->FText, L"base");  // kept from the base resource
  EXPECT_EQ(form->Shared->FPeer, form->Extra);
  EXPECT_EQ(form->Extra->FInt, 3);
  EXPECT_EQ(gStreamLog, (std::vector<std::wstring>{L"DerivedChain", L"Shared", L"Extra"}));
  EXPECT_EQ(form->LoadedCount, 1);
  EXPECT_EQ(form->Shared->LoadedCount, 1);
  EXPECT_FALSE(form->ComponentState().Contains(csLoading));
  EXPECT_FALSE(form->Shared->ComponentState().Contains(csReading));
}

TEST_F(FormResources, AFailingResourceFreesTheHalfBuiltFormAndItsFixups) {
  try {
    Create<TBrokenTestForm>(nullptr);
    FAIL() << "no exception";
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message(), L"Error reading Bad1.Boom: unlucky");
  }
  EXPECT_TRUE(gStreamLog.empty());  // nothing was announced as loaded
  EXPECT_TRUE(gStreamRoots.empty());
}

TEST_F(FormResources, AFormWithoutResourceIsRefused) {
  EXPECT_THROW(Create<TTestRoot>(nullptr), EResNotFound);
  EXPECT_FALSE(ReadComponentRes(L"TNoSuchForm", nullptr));
}

TEST_F(FormResources, ResourcesCarryTheCommonControlsManifest) {
  HRSRC r = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_NE(r, nullptr);
  HGLOBAL g = LoadResource(nullptr, r);
  std::string text(static_cast<const char*>(LockResource(g)), SizeofResource(nullptr, r));
  EXPECT_NE(text.find("Microsoft.Windows.Common-Controls"), std::string::npos);
  EXPECT_NE(text.find("6.0.0.0"), std::string::npos);
  // Names are the upper-cased class names, looked up without regard to case.
  EXPECT_NE(FindResourceW(nullptr, L"tstreamtestform", MAKEINTRESOURCEW(10)), nullptr);
}
