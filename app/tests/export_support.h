// What the export tests share: a profile picker as far as the profile lists need one.
#pragma once

#include "ProfilePane.h"

namespace exporttest {

class TTestPane : public TProfilePaneHost {
public:
  // AShow: what ShowCategory answers.
  explicit TTestPane(bool AShow = true) : Show(AShow) {
    Filter = Create<TStringList>();
    Formats = Create<TProfileItemList>(this);
    Users = Create<TProfileItemList>(this);
    Users->SetIsUserList(true);
    Cats = Create<TProfileCategoryList>(this);
  }
  ~TTestPane() {
    Free(Cats);
    Free(Users);
    Free(Formats);
    Free(Filter);
  }
  TTestPane(const TTestPane&) = delete;
  TTestPane& operator=(const TTestPane&) = delete;
  TStringList* FourCCFilter() override { return Filter; }
  TProfileItemList* FormatItems() override { return Formats; }
  TProfileItemList* UserItems() override { return Users; }
  TProfileCategoryList* Categories() override { return Cats; }
  bool ShowCategory() override { return Show; }
  void CategoryInvalidated(TProfileCategory*) override { ++Invalidated; }

  TStringList* Filter;
  TProfileItemList* Formats;
  TProfileItemList* Users;
  TProfileCategoryList* Cats;
  bool Show = true;
  int Invalidated = 0;
};

}  // namespace exporttest
