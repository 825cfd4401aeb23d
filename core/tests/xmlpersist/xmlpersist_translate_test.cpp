// Translation of forms read from the compiled-in form set.
#include <gtest/gtest.h>

#include "../test_support.h"
#include "Langs.h"
#include "xmlpersist_fixtures.h"

namespace {

// Loads one small German language file for each test and translates forms read from their
// resources. The file holds a few entries on purpose that must have no effect.
class TranslateCompiledForms : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterXmlPersistTestClasses();
    FLive = TObject::LiveInstances();
    // Drops languages left by an earlier test, so that LoadLanguages below counts this file alone.
    FreeLanguageMgr();
    WriteTextFile(FDir / L"deutsch.dat",
                  "<LanguageResource Id=\"DEU\" name=\"Deutsch\"><Forms>"
                  "<ListForm Caption=\"Listen\">"
                  "<Button1 Caption=\"Speichern\" Hint=\"Sichern\" Tag=\"nope\"/>"
                  "<Grid1><Rows><i Title=\"Nom\"/><i Title=\"extra\"/></Rows></Grid1>"
                  "</ListForm></Forms></LanguageResource>");
    ASSERT_EQ(LoadLanguages(FDir.path() + L"\\*.dat"), 1);
    // The file says "DEU": identifiers match without regard to letter case.
    ASSERT_TRUE(SelectLanguage(L"deu"));
  }
  void TearDown() override {
    FreeLanguageMgr();
    EXPECT_EQ(TObject::LiveInstances(), FLive) << "objects leaked";
  }
  TXListForm* Load() {
    TXListForm* f = Create<TXListForm>(nullptr);
    EXPECT_TRUE(ReadComponentRes(L"TXLISTFORM", f));
    return f;
  }
  static TXWidget* W(TComponent* f, const wchar_t* n) { return static_cast<TXWidget*>(f->FindComponent(n)); }

  TempDir FDir;
  int FLive = 0;
};

}  // namespace

TEST_F(TranslateCompiledForms, CaptionsHintsCollectionsAndASecondInstance) {
  TXListForm* f = Load();
  ASSERT_TRUE(TranslateForm(f));
  EXPECT_EQ(f->Caption, L"Listen");
  EXPECT_EQ(W(f, L"Button1")->Caption, L"Speichern");
  EXPECT_EQ(W(f, L"Button1")->Hint, L"Sichern");
  EXPECT_EQ(W(f, L"Button1")->Tag(), 0);  // not a number
  ASSERT_EQ(W(f, L"Grid1")->Rows->Count(), 1);  // the element's second item has no row
  EXPECT_EQ(static_cast<TXRow*>(W(f, L"Grid1")->Rows->Items(0))->Title, L"Nom");
  // The language file gives no Width, so the row keeps the value from the form.
  EXPECT_EQ(static_cast<TXRow*>(W(f, L"Grid1")->Rows->Items(0))->Width, 5);

  // A second copy of the form, translated while the first one lives.
  TXListForm* g = Load();
  TranslateForm(g);
  // Translations are found by the form's name. The second instance may have been given another
  // name while the first lives; then nothing matches and the button keeps "OK".
  if (g->Name() == f->Name()) {
    EXPECT_EQ(g->Caption, L"Listen");
  }
  EXPECT_EQ(W(g, L"Button1")->Caption, g->Name() == f->Name() ? L"Speichern" : L"OK");
  ForgetRoot(g);
  ForgetRoot(f);
}
