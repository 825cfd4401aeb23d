// Shared set-up of the thumbnail-grid tests: a shown skinned form holding one grid, cells
// made the way the media library makes them, and mouse and key helpers that drive the
// grid through real messages (the grid finds the cell under the system cursor, so the
// helpers put the cursor where the message says).
#pragma once

#include "rw_skin_test.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "QzImageView.h"
#include "SkinForm.h"

// Keyboard state for the modifier keys the grid reads with GetKeyState.
void HoldKeys(bool Shift, bool Ctrl);

// Counts and records the grid's notifications (events bind to objects).
class TGridTrail : public TObject {
  RW_CLASS(TGridTrail, TObject)
public:
  void FocusChanged(TObject*) { ++Focus; }
  void Clicked(TObject*) { ++Clicks; }
  void DoubleClicked(TObject*) { ++DoubleClicks; }
  void CaptionChanged(TObject*, TImageItem* Item) { Captions.push_back(Item ? Item->Caption() : L"?"); }
  void ModifyCaption(TObject*, TObject*, const UnicodeString& Old, const UnicodeString& New, bool& Allowe) {
    Asked.push_back(Old + L">" + New);
    Allowe = Allow;
  }
  int Focus = 0, Clicks = 0, DoubleClicks = 0;
  std::vector<UnicodeString> Captions, Asked;
  bool Allow = true;
};

class TGridTest : public ::testing::Test {
protected:
  // One form for the suite (making and freeing a skinned form is slow); a fresh grid on it
  // for every test.
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Cells captioned "Clip <i>", not tied to files (like the transitions grid).
  void AddItems(int Count);
  TImageItem* NewItem(const UnicodeString& Caption);
  TImageItem* Item(int I) { return View->GetItem(I); }
  TPoint Center(int I);
  // Moves the cursor over client point P of the view and sends the message.
  void Mouse(UINT Msg, TPoint P, WPARAM Keys = 0);
  void Click(TPoint P, WPARAM Keys = 0);
  void ClickItem(int I, WPARAM Keys = 0) { Click(Center(I), Keys); }
  void Key(UINT Msg, WORD Vk);
  std::vector<int> Selected();
  int FocusedIndex() { return View->FocusedItem() ? View->FocusedItem()->GetIndex() : -1; }

  static TSkinForm* Form;
  TQzImageView* View = nullptr;
  TGridTrail* Trail = nullptr;
  int& FocusEvents() { return Trail->Focus; }
};
