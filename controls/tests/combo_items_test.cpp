// The combo box's item list over its window: operations and their errors, updates that keep
// the selection, items and index across a re-creation of the window, and translation of
// Items and Text with the form.
#include "Langs.h"
#include "SkinForm.h"
#include "WideFileUtils.h"
#include "combo_support.h"

// A form read from its resource, as the program's forms are.
class TComboProbeForm : public TSkinForm {
  RW_CLASS(TComboProbeForm, TSkinForm)
public:
  // Filled in when the form's resource is read, through the field name registered below; a test
  // finds it null if that link breaks.
  TQzComboBox* cbQuality = nullptr;
  int Changes = 0;
  void cbQualityChange(TObject*) { ++Changes; }
};
RW_REGISTER(TComboProbeForm) {
  b.field(L"cbQuality", &TComboProbeForm::cbQuality);
  b.method(L"cbQualityChange", &TComboProbeForm::cbQualityChange);
}

namespace {

// Answers CB_ADDSTRING and CB_INSERTSTRING as a window out of memory does.
class TRefusingCombo : public TQzComboBox {
  RW_CLASS(TRefusingCombo, TQzComboBox)
public:
  bool Refuse = false;

protected:
  void WndProc(TMessage& Message) override {
    // Both messages end here and never reach the window, so a refused string leaves the real list
    // as it was. Everything else passes through even while Refuse is set.
    if (Refuse && (Message.Msg == CB_ADDSTRING || Message.Msg == CB_INSERTSTRING)) {
      Message.Result = CB_ERRSPACE;
      return;
    }
    inherited::WndProc(Message);
  }
};

class ComboItems : public ::testing::Test {
protected:
  void SetUp() override {
    Host = ShowHostForm();
    // The two names set here are also element names in the translation test's XML, ComboHost and
    // cbChoice, so they must be changed together.
    Host->SetName(L"ComboHost");
    Combo = Create<TRefusingCombo>(Host);
    Combo->SetName(L"cbChoice");
    Combo->SetParent(Host);
    Combo->SetBounds(20, 20, 160, 25);
  }
  // The host is shared by the tests and lives on, so the combo has to be freed here or it would
  // stay on the form for the next test.
  void TearDown() override { Free(Combo); }
  TStrings* Items() { return Combo->Items(); }

  TForm* Host = nullptr;
  TRefusingCombo* Combo = nullptr;
};

TEST_F(ComboItems, OperationsGoToTheWindow) {
  Items()->Add(L"one");
  Items()->Add(L"two");
  Items()->Insert(0, L"zero");
  ASSERT_EQ(Items()->Count(), 3);
  EXPECT_EQ(SendMessageW(Combo->Handle(), CB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(Items()->Strings(0), L"zero");
  // The list is now zero, one, two, so "TWO" is found at 2 while the mere prefix "tw" is not found
  // at all.
  EXPECT_EQ(Items()->IndexOf(L"TWO"), 2) << "exact but case-insensitive";
  EXPECT_EQ(Items()->IndexOf(L"tw"), -1);
  // The pointers are only stored and compared, never followed, so made-up values will do.
  Items()->SetObjects(1, reinterpret_cast<TObject*>(0x1234));
  EXPECT_EQ(Items()->Objects(1), reinterpret_cast<TObject*>(0x1234));
  // -1 inside the list is a value like any other.
  Items()->SetObjects(2, reinterpret_cast<TObject*>(intptr_t(-1)));
  // The window reports a failed read of item data as CB_ERR, which is also -1, so the result alone
  // cannot tell this value from an error.
  EXPECT_EQ(Items()->Objects(2), reinterpret_cast<TObject*>(intptr_t(-1)));
  Items()->Delete(0);
  EXPECT_EQ(Items()->Count(), 2);
  EXPECT_EQ(Items()->Strings(0), L"one");
  EXPECT_EQ(Combo->Count(), 2);
  EXPECT_EQ(Items()->Strings(7), L"") << "an item the window does not have reads as empty";
}

TEST_F(ComboItems, ObjectsOutsideTheListRaise) {
  Items()->SetText(L"a\r\nb");
  // With two items only 0 and 1 are valid: 2 is the first index past the end, 5 lies well beyond
  // it and -1 lies below the start.
  for (int index : {2, 5, -1}) {
    try {
      Items()->Objects(index);
      ADD_FAILURE() << "no error for index " << index;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), Format(L"List index out of bounds (%d)", {index}));
    }
  }
}

TEST_F(ComboItems, AStringTheWindowRefusesRaises) {
  // The window is made first, so the refusal meets a single insertion into a live list and not the
  // window's creation.
  Combo->HandleNeeded();
  Combo->Refuse = true;
  // The inner handler checks the message and throws again, because EXPECT_THROW checks only the
  // type and needs the exception to reach it.
  EXPECT_THROW(
      {
        try {
          Items()->Add(L"x");
        } catch (const EOutOfResources& e) {
          EXPECT_EQ(e.Message(), L"Unable to insert a line");
          throw;
        }
      },
      EOutOfResources);
  EXPECT_THROW(Items()->Insert(0, L"y"), EOutOfResources);
  Combo->Refuse = false;
  EXPECT_EQ(Items()->Count(), 0);
}

TEST_F(ComboItems, WithoutAWindowTheListIsEmpty) {
  auto* loose = Create<TQzComboBox>(nullptr);
  EXPECT_EQ(loose->Items()->Count(), 0);
  loose->Items()->Clear();  // nothing to clear, nothing raised
  // Neither counting nor clearing may bring a window into being; this combo has no parent to make
  // one on.
  EXPECT_FALSE(loose->HandleAllocated());
  Free(loose);
}

TEST_F(ComboItems, ClearKeepsTheTextAndComboClearEmptiesBoth) {
  Items()->SetText(L"a\r\nb");
  // CB_RESETCONTENT empties a combo's edit along with its list, so the typed text survives
  // clearing the items only if it is deliberately kept.
  Combo->SetText(L"typed");
  Items()->Clear();
  EXPECT_EQ(Items()->Count(), 0);
  EXPECT_EQ(Combo->Text(), L"typed");
  // An item goes back in so that the combo's own Clear has both a list and a text to empty.
  Items()->Add(L"c");
  Combo->Clear();
  EXPECT_EQ(Items()->Count(), 0);
  EXPECT_EQ(Combo->Text(), L"");
}

TEST_F(ComboItems, AnUpdateKeepsTheSelectedIndex) {
  Items()->SetText(L"a\r\nb\r\nc");
  Combo->SetItemIndex(1);
  Items()->BeginUpdate();
  Items()->Insert(0, L"first");  // the window's selection does not move with the items
  Items()->Add(L"d");
  Items()->EndUpdate();
  // The index is kept, not the item: b was at 1, but the list is now first, a, b, c, d and index 1
  // means a.
  EXPECT_EQ(Combo->ItemIndex(), 1);
  EXPECT_TRUE(IsWindowVisible(Combo->Handle())) << "redraw comes back on";
  // An index set during the update is the one kept.
  Items()->BeginUpdate();
  // The list has five items here, so 3 is valid and differs from the 1 that was selected when the
  // update began.
  Combo->SetItemIndex(3);
  Items()->Add(L"e");
  Items()->EndUpdate();
  EXPECT_EQ(Combo->ItemIndex(), 3);
}

TEST_F(ComboItems, ReCreatingTheWindowKeepsItemsObjectsAndIndex) {
  Items()->SetText(L"banana\r\napple\r\ncherry");
  Items()->SetObjects(2, reinterpret_cast<TObject*>(0x77));
  Combo->SetItemIndex(2);
  // Each change is one that has to make a new window. They run one after another on the same
  // combo, so the items must survive the whole chain and not just one step.
  struct Step {
    const char* What;
    std::function<void()> Change;
  } steps[] = {
      {"style", [&] { Combo->SetStyle(csDropDownList); }},
      {"char case", [&] { Combo->SetCharCase(ecUpperCase); }},
      {"border style", [&] { Combo->SetBorderStyle(bsNone); }},
      {"integral height", [&] { Combo->SetNoIntegralHeight(false); }},
      {"resizing", [&] { Combo->SetEnableResizing(true); }},
      {"item height", [&] { Combo->SetItemHeight(20); }},
      {"parent's window", [&] { Host->RecreateWnd(); }},
  };
  for (const Step& s : steps) {
    // Read afresh on each pass, since the step before has replaced the window.
    HWND before = Combo->Handle();
    s.Change();
    Pump();
    ASSERT_NE(Combo->Handle(), before) << s.What << ": the window was made again";
    ASSERT_EQ(Items()->Count(), 3) << s.What;
    // Compared without regard to case, because the upper-case step may change the letters of the
    // strings put back.
    EXPECT_TRUE(SameText(Items()->Strings(2), L"cherry")) << s.What;
    EXPECT_EQ(Items()->Objects(2), reinterpret_cast<TObject*>(0x77)) << s.What;
    EXPECT_EQ(Combo->ItemIndex(), 2) << s.What;
  }
  // Sorted: the window sorts what it is given back; the index stays capped to the list.
  Combo->SetSorted(true);
  // The strings went in as banana, apple, cherry, so apple at 0 shows that the sorting took place.
  ASSERT_EQ(Items()->Count(), 3);
  EXPECT_TRUE(SameText(Items()->Strings(0), L"apple"));
}

TEST_F(ComboItems, PropertiesKeepTheirRules) {
  Combo->SetMaxLength(-5);
  EXPECT_EQ(Combo->MaxLength(), 0);
  Combo->SetMaxLength(12);
  EXPECT_EQ(Combo->MaxLength(), 12);
  Combo->SetStyle(csOwnerDrawFixed);
  Combo->SetItemHeight(0);
  EXPECT_EQ(Combo->ItemHeight(), 16) << "not positive: ignored";
  Combo->SetItemHeight(22);
  EXPECT_EQ(Combo->ItemHeight(), 22);
  // Asks the window as well, so a value held only by the property would not pass.
  EXPECT_EQ(SendMessageW(Combo->Handle(), CB_GETITEMHEIGHT, 0, 0), 22);
  EXPECT_TRUE(Combo->NoIntegralHeight());
  EXPECT_TRUE(GetWindowLongW(Combo->Handle(), GWL_STYLE) & CBS_NOINTEGRALHEIGHT);
  EXPECT_EQ(Combo->DropDownCount(), 8);
  EXPECT_EQ(Combo->AutoCompleteDelay(), 500);
  EXPECT_TRUE(Combo->AutoComplete());
  Combo->SetStyle(csSimple);
  EXPECT_FALSE(Combo->ControlStyle().Contains(csFixedHeight));
  Combo->SetStyle(csDropDown);
  EXPECT_TRUE(Combo->ControlStyle().Contains(csFixedHeight));
  Combo->SetReadOnly(true);
  ASSERT_NE(Combo->EditWnd(), nullptr);
  EXPECT_TRUE(GetWindowLongW(Combo->EditWnd(), GWL_STYLE) & ES_READONLY);
  // The list style has no edit, so going there and back ends the old one. The read-only setting
  // must be held by the combo and given to the new edit.
  Combo->SetStyle(csDropDownList);
  Combo->SetStyle(csDropDown);
  EXPECT_TRUE(GetWindowLongW(Combo->EditWnd(), GWL_STYLE) & ES_READONLY) << "kept for the new edit";
}

TEST_F(ComboItems, ItemsAndTextAreTranslatedWithTheForm) {
  // Two items before and three after: the translated list replaces the old one whole and is not
  // matched string by string.
  Items()->SetText(L"Low\r\nHigh");
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  UnicodeString path = UnicodeString(dir) + L"rw_combo_lang.dat";
  const char* xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
      "<LanguageResource Id=\"DEU\" name=\"Deutsch\" LangID=\"1031\"><Forms>"
      "<ComboHost><cbChoice Text=\"Niedrig\"><Items>Niedrig\r\nHoch\r\nMittel</Items></cbChoice></ComboHost>"
      "</Forms></LanguageResource>";
  // CREATE_ALWAYS overwrites a file left by a run that stopped before the deletion below.
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(f, xml, DWORD(strlen(xml)), &written, nullptr);
  CloseHandle(f);
  {
    // The inner block ends the language item's life before its file is deleted.
    TLanguageItem item(nullptr, path);
    ASSERT_TRUE(item.Load());
    ASSERT_TRUE(TranslateFormWithItem(&item, Host));
  }
  DeleteFileW(path.c_str());
  ASSERT_EQ(Items()->Count(), 3);
  EXPECT_EQ(Items()->Strings(1), L"Hoch");
  EXPECT_EQ(Combo->Text(), L"Niedrig");
}

TEST(ComboForm, AFormResourcePlacesTheComboWithItsItemsIndexAndHandler) {
  auto* f = Create<TComboProbeForm>(static_cast<TComponent*>(nullptr));
  ASSERT_NE(f->cbQuality, nullptr);
  TQzComboBox* c = f->cbQuality;
  EXPECT_EQ(c->Style(), csDropDownList);
  ASSERT_EQ(c->Items()->Count(), 3);
  EXPECT_EQ(c->Items()->Strings(1), L"Medium");
  EXPECT_EQ(c->ItemIndex(), 2) << "the index read before the items is applied once loaded";
  EXPECT_EQ(c->Text(), L"High");
  ASSERT_TRUE(c->OnChange);
  // Called directly, so the count of 1 shows that the event leads to this form's own method.
  c->OnChange(c);
  EXPECT_EQ(f->Changes, 1);
  Free(f);
}

}  // namespace

RW_REGISTER(TRefusingCombo) {}
