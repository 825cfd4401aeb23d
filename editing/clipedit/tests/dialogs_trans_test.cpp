// The transition dialog: the length it gives back, its own undo of both inputs, "Apply to
// all", its size and looks.
#include <windows.h>

#include "CommandManager.h"
#include "QzCheckBox.h"
#include "QzTimeSpinEdit.h"
#include "TransEdit.h"
#include "dialogs_support.h"
#include "rw_test.h"

namespace {

// Needs no project: the length goes in through TransEditDuration before the dialog is shown, and
// the answer is read from the same field after it closes.
class TransEditTest : public TDialogTest<TTransEditForm> {
protected:
  TTransEditForm* Open(double Seconds) {
    Form = Create<TTransEditForm>(static_cast<TComponent*>(nullptr));
    Form->TransEditDuration = Seconds;
    return Form;
  }
};

TEST_F(TransEditTest, OnlyTheWholeSecondsAreCompared) {
  struct Case {
    const char* Name;
    std::vector<int> Edits;  // what the user sets, in order
    // 2.4 s is shown as 2. If the input ends at 2 again, the whole seconds match and the exact 2.4
    // comes back; if it ends at 3, the result is 3.0 and the fraction is gone.
    double Want;
  } cases[] = {{"no change", {}, 2.4}, {"to 3 s", {3}, 3.0}, {"to 3 s and back to 2 s", {3, 2}, 2.4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Open(2.4);
    EXPECT_EQ(ShowModalAnd(Form,
                           [&] {
                             EXPECT_EQ(Form->tseDuration->TotalSec(), 2);
                             EXPECT_EQ(Form->tseDuration->Text(), L"00:00:02");
                             for (int s : c.Edits) Form->tseDuration->SetTotalSec(s);
                             Click(Form->btnOK);
                           }),
              mrOk);
    EXPECT_DOUBLE_EQ(Form->TransEditDuration, c.Want);
    EXPECT_FALSE(Form->TransEditApplyToAll);
    FreeAndNil(Form);
  }
  // Cancel drops the edit: the 5 s set in the input never reach the field.
  Open(2.4);
  EXPECT_EQ(ShowModalAnd(Form,
                         [&] {
                           Form->tseDuration->SetTotalSec(5);
                           Click(Form->btnCancel);
                         }),
            mrCancel);
  EXPECT_DOUBLE_EQ(Form->TransEditDuration, 2.4);
}

TEST_F(TransEditTest, CtrlZAndCtrlYStepThroughBothInputs) {
  Open(2);
  ShowModalAnd(Form, [&] {
    TQzTimeSpinEdit* e = Form->tseDuration;
    e->SetTotalSec(3);
    e->SetTotalSec(4);
    Click(Form->cbApplyAll);
    ASSERT_TRUE(WaitFor([&] { return Form->cbApplyAll->Checked(); }));
    // One step for each change: 3 s, 4 s and the check box.
    EXPECT_EQ(Form->UndoManager()->GetUndoCount(), 3);
    // Sends the keys to the form's own window instead of to the input that was used last.
    SetFocus(Form->Handle());
    CtrlKey('Z');
    EXPECT_TRUE(WaitFor([&] { return !Form->cbApplyAll->Checked(); }));
    CtrlKey('Z');
    EXPECT_TRUE(WaitFor([&] { return e->TotalSec() == 3; }));
    // Of the three steps two are undone, which leaves one to undo and two to redo.
    EXPECT_EQ(Form->UndoManager()->GetUndoCount(), 1);
    EXPECT_EQ(Form->UndoManager()->GetRedoCount(), 2);
    // The value undone and set again is a step of its own.
    e->SetTotalSec(4);
    // Setting 4 again adds to the one step left, making two, although 4 was already a value in the
    // undone steps.
    EXPECT_EQ(Form->UndoManager()->GetUndoCount(), 2);
    CtrlKey('Z');
    EXPECT_TRUE(WaitFor([&] { return e->TotalSec() == 3; }));
    CtrlKey('Y');
    EXPECT_TRUE(WaitFor([&] { return e->TotalSec() == 4; }));
    Click(Form->btnOK);
  });
  EXPECT_DOUBLE_EQ(Form->TransEditDuration, 4.0);
  // The check box was undone first and never redone, so OK gives back the length of 4 s without
  // it.
  EXPECT_FALSE(Form->TransEditApplyToAll);
}

TEST_F(TransEditTest, ApplyToAllComesBackWithTheLength) {
  Open(1.5);
  Form->TransEditApplyToAll = false;
  ShowModalAnd(Form, [&] {
    EXPECT_EQ(Form->ClientWidth(), 368);
    EXPECT_EQ(Form->ClientHeight(), 192);
    // The largest length is 99:59:59, that is 99 * 3600 + 59 * 60 + 59 = 359999 seconds.
    EXPECT_EQ(Form->tseDuration->MaxSec(), 359999);
    Click(Form->cbApplyAll);
    // The click is posted, so the box has to be seen checked before the picture and OK.
    EXPECT_TRUE(WaitFor([&] { return Form->cbApplyAll->Checked(); }));
    SaveShot(Form, L"transition-dialog.png");
    Click(Form->btnOK);
  });
  EXPECT_TRUE(Form->TransEditApplyToAll);
  // Ticking the box does not touch the length, so the half second survives.
  EXPECT_DOUBLE_EQ(Form->TransEditDuration, 1.5);
}

}  // namespace
