// The controls read from a form resource laid out like the program's dialogs: sheets join
// their page control in order, the stored active page and the later SetActivePageIndex,
// the progress bar taking its transparency from the skin after loading, and translated
// captions (set through the published properties) reaching the tabs.
#include <windows.h>

#include "QzGroupBox.h"
#include "QzMemo.h"
#include "QzPageControl.h"
#include "QzProgressBar.h"
#include "pages_support.h"
#include "typinfo.h"

class TPagesProbeForm : public TSkinForm {
  RW_CLASS(TPagesProbeForm, TSkinForm)
public:
  TQzPageControl* QzPageControl1 = nullptr;
  TQzTabSheet* tsCrop = nullptr;
  TQzTabSheet* tsEffect = nullptr;
  TQzTabSheet* tsRotate = nullptr;
  TQzGroupBox* gbProperty = nullptr;
  TQzMemo* mmoVideoInfo = nullptr;
  TQzProgressBar* pbProgress = nullptr;
};
RW_REGISTER(TPagesProbeForm) {
  b.field(L"QzPageControl1", &TPagesProbeForm::QzPageControl1);
  b.field(L"tsCrop", &TPagesProbeForm::tsCrop);
  b.field(L"tsEffect", &TPagesProbeForm::tsEffect);
  b.field(L"tsRotate", &TPagesProbeForm::tsRotate);
  b.field(L"gbProperty", &TPagesProbeForm::gbProperty);
  b.field(L"mmoVideoInfo", &TPagesProbeForm::mmoVideoInfo);
  b.field(L"pbProgress", &TPagesProbeForm::pbProgress);
}

namespace {

TEST(PagesFromAForm, TheDialogLayoutLoadsAndOpensOnTheFirstPage) {
  auto* f = Create<TPagesProbeForm>(static_cast<TComponent*>(nullptr));
  f->SetShowAnimate(false);
  TQzPageControl* pc = f->QzPageControl1;
  ASSERT_NE(pc, nullptr);
  ASSERT_EQ(pc->PageCount(), 3);
  EXPECT_EQ(pc->Pages(0), f->tsCrop);
  EXPECT_EQ(pc->Pages(2), f->tsRotate);
  EXPECT_EQ(pc->Tabs()->Strings(1), L"Efffect");
  EXPECT_EQ(pc->ActivePage(), f->tsEffect) << "the stored active page";
  EXPECT_TRUE(pc->Transparent());
  EXPECT_TRUE(f->tsEffect->Highlighted());
  pc->SetActivePageIndex(0);  // as the dialog's creation handler does
  f->Show();
  Pump();
  EXPECT_EQ(pc->ActivePage(), f->tsCrop);
  EXPECT_EQ(pc->TabIndex(), 0);
  EXPECT_TRUE(IsWindowVisible(f->tsCrop->Handle()));
  EXPECT_FALSE(f->tsEffect->Visible());

  EXPECT_EQ(f->pbProgress->Max(), 10000);
  EXPECT_EQ(f->pbProgress->Step(), 21);
  EXPECT_TRUE(f->pbProgress->ShowPercent());
  EXPECT_TRUE(f->pbProgress->Transparent()) << "the skin part found after loading overrides the stored value";

  EXPECT_EQ(f->mmoVideoInfo->Parent(), f->gbProperty);
  EXPECT_TRUE(f->mmoVideoInfo->ReadOnly());
  EXPECT_EQ(f->mmoVideoInfo->Color(), TColor(5914418));
  EXPECT_TRUE(f->gbProperty->Transparent());
  TRect inner = f->gbProperty->ClientRect();
  f->gbProperty->AdjustClientRect(inner);
  EXPECT_EQ(f->mmoVideoInfo->BoundsRect().top, inner.top) << "the memo fills the box below its caption";

  // Translation sets the published captions.
  SetStrProp(f->tsRotate, L"Caption", L"Drehen");
  SetStrProp(f->gbProperty, L"Caption", L"Videoeigenschaften");
  EXPECT_EQ(pc->Tabs()->Strings(2), L"Drehen");
  EXPECT_EQ(f->gbProperty->Caption(), L"Videoeigenschaften");
  Free(f);
}

}  // namespace
