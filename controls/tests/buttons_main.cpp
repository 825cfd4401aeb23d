#include <gtest/gtest.h>

#include "ColorBlend.h"
#include "GDIPOBJ.h"
#include "GPGraphics.h"
#include "QzSkinEngine.h"
#include "SkinAnimators.h"
#include "WideFileUtils.h"
#include "buttons_support.h"

RW_REGISTER(TClickLog) {}

// One form serves a whole suite: freeing a shown top-level window costs Wine about two
// seconds. Each test frees the controls it put on it.
void ButtonsTest::SetUpTestSuite() {
  SetCursorPos(1, 1);  // away from the test forms
  Form = ShowSkinForm(200, 150, 420, 260);
}

void ButtonsTest::TearDownTestSuite() {
  TObject::Free(Form);
  Form = nullptr;
  Pump();
}

void ButtonsTest::SetUp() {
  ASSERT_TRUE(Form);
  FOwnComponents = Form->ComponentCount();
  Form->SetFocus();
  Form->SetModalResult(mrNone);
  Pump();
}

void ButtonsTest::TearDown() {
  // What the test made, last first; the form's own parts stay.
  while (Form->ComponentCount() > FOwnComponents) TObject::Free(Form->Components(Form->ComponentCount() - 1));
  Pump();
}

int main(int argc, char** argv) { return RunSkinTests(argc, argv, {{}, {L"MainFrm.xml"}, {}}); }
