// Undo and redo: a table of command sequences checked after every step, the programming
// errors, and managers that undo half-way.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "CommandManager.h"
#include "typinfo.h"

namespace {

// What the commands of one test did, in order: "A+" applied, "A-" reverted, "~A" freed.
struct TTrail {
  std::string Text;
  // The space goes in before a note, not after it, so the text compares directly with a literal
  // such as "C- B- A-".
  void Note(const std::string& S) { Text += Text.empty() ? S : " " + S; }
  // Reading also empties the trail, so each check sees just what happened since the last one.
  std::string Take() { return std::exchange(Text, std::string()); }
};

// A command that edits nothing and writes down what the manager asks of it. The public flags make
// it refuse (return false) or raise; in both cases it returns or throws before the note, so a
// trail lists only work that was really done.
class TTrailCommand : public TBaseCommand {
  RW_CLASS(TTrailCommand, TBaseCommand)
public:
  using inherited::Init;
  // The trail is borrowed, not owned, and is written to even while the command is being freed. It
  // must outlive the manager that holds the command, which is why the tests declare the trail
  // before the manager.
  void Init(TTrail* ATrail, std::string AName) {
    inherited::Init();
    FTrail = ATrail;
    FName = std::move(AName);
  }
  bool Execute() override {
    // Raising is tested before refusing, so a command with both flags set raises.
    if (RaiseOnExecute) throw Exception(L"cannot apply");
    if (RefuseExecute) return false;
    FTrail->Note(FName + "+");
    return true;
  }
  bool Unexecute() override {
    if (RaiseOnUnexecute) throw Exception(L"Delete TransClip Exception!");
    if (RefuseUnexecute) return false;
    FTrail->Note(FName + "-");
    return true;
  }
  const std::string& Name() const { return FName; }
  bool RefuseExecute = false, RefuseUnexecute = false, RaiseOnExecute = false, RaiseOnUnexecute = false;

protected:
  void Destroy() override {
    // The note is written first, while the name and the trail pointer are still there to use.
    FTrail->Note("~" + FName);
    inherited::Destroy();
  }

private:
  TTrail* FTrail = nullptr;
  std::string FName;
};

}  // namespace
RW_REGISTER(TTrailCommand) {}

namespace {

// A closed group sits on the undo stack as a command manager of its own, so it shows as "group"
// rather than by the names of the commands inside it.
std::string NameOf(TBaseCommand* C) {
  if (!C) return "nil";
  if (auto* t = dynamic_cast<TTrailCommand*>(C)) return t->Name();
  if (dynamic_cast<TCommandManager*>(C)) return "group";
  return "?";
}

// One step of a sequence and the state expected after it.
struct TStep {
  std::string Op;     // "add X", "keep X" (AddCommandKeepRedo), "undo", "redo", "begin", "end",
                      // "limit N", "clear"
  int Undo, Redo;     // counts after the step
  std::string Top;    // PeekUndo's name (or "nil")
  std::string Trail;  // what the commands did during the step
};

// Steps build on each other: the expected counts of a step depend on all the steps before it in
// the same sequence.
struct TSequence {
  const char* Name;
  std::vector<TStep> Steps;
};

// A failing case shows its name and steps, not the record's bytes.
void PrintTo(const TSequence& S, std::ostream* Out) {
  *Out << S.Name << " {";
  for (const TStep& s : S.Steps) *Out << " " << s.Op << ";";
  *Out << " }";
}

class TSequenceTest : public ::testing::TestWithParam<TSequence> {};

// Each sequence starts with a new manager. A step is turned into one call by its text, then
// counts, flags, top command and trail are compared together, so an effect in the wrong place
// shows at the step that caused it.
TEST_P(TSequenceTest, StateAfterEveryStep) {
  TTrail trail;
  TOwned<TCommandManager2> m(Create<TCommandManager2>());
  for (size_t i = 0; i < GetParam().Steps.size(); ++i) {
    const TStep& s = GetParam().Steps[i];
    SCOPED_TRACE("step " + std::to_string(i) + ": " + s.Op);
    // The part after the first space: "limit 2" gives "2", while "undo" has no space and gives an
    // empty text.
    const std::string arg = s.Op.find(' ') == std::string::npos ? "" : s.Op.substr(s.Op.find(' ') + 1);
    if (s.Op.rfind("add ", 0) == 0 || s.Op.rfind("keep ", 0) == 0) {
      auto* c = Create<TTrailCommand>(&trail, arg);
      // Adding does not apply a command, so it is applied here beforehand. That is why its own
      // note comes ahead of anything the adding frees, as in "C+ ~B".
      ASSERT_TRUE(c->Execute());  // the maker applies it first
      if (s.Op[0] == 'a')
        m->AddCommand(c);
      else
        m->AddCommandKeepRedo(c);
    } else if (s.Op == "undo") {
      m->Undo();
    } else if (s.Op == "redo") {
      m->Redo();
    } else if (s.Op == "begin") {
      m->BeginGroup();
    } else if (s.Op == "end") {
      m->EndGroup();
    } else if (s.Op.rfind("limit ", 0) == 0) {
      m->SetUndoLimit(std::stoi(arg));
    } else if (s.Op == "clear") {
      m->Clear();
    } else {
      // A mistyped step ends the test here instead of passing as a step that changed nothing.
      FAIL() << "unknown step";
    }
    EXPECT_EQ(m->GetUndoCount(), s.Undo);
    EXPECT_EQ(m->GetRedoCount(), s.Redo);
    // The two flags have to agree with the counts at each step, an open group included.
    EXPECT_EQ(m->CanUndo(), s.Undo > 0);
    EXPECT_EQ(m->CanRedo(), s.Redo > 0);
    EXPECT_EQ(NameOf(m->PeekUndo()), s.Top);
    EXPECT_EQ(trail.Take(), s.Trail);
  }
  m.reset();
  // Freeing the manager frees what it still holds; nothing else is left to check here.
}

const TSequence kSequences[] = {
    {"ApplyUndoRedo",
     {{"add A", 1, 0, "A", "A+"},
      {"add B", 2, 0, "B", "B+"},
      {"undo", 1, 1, "A", "B-"},
      {"undo", 0, 2, "nil", "A-"},
      {"undo", 0, 2, "nil", ""},  // nothing left: nothing happens
      {"redo", 1, 1, "A", "A+"},
      {"redo", 2, 0, "B", "B+"},
      {"redo", 2, 0, "B", ""}}},
    {"AddAfterUndoFreesTheRedoStack",
     {{"add A", 1, 0, "A", "A+"},
      {"add B", 2, 0, "B", "B+"},
      {"undo", 1, 1, "A", "B-"},
      {"add C", 2, 0, "C", "C+ ~B"}}},
    {"KeepRedoKeepsTheRedoStack",
     {{"add A", 1, 0, "A", "A+"},
      {"undo", 0, 1, "nil", "A-"},
      {"keep B", 1, 1, "B", "B+"},
      {"redo", 2, 0, "A", "A+"}}},
    {"GroupUndoesAsOneStepInReverseOrder",
     {{"add X", 1, 0, "X", "X+"},
      {"begin", 1, 0, "X", ""},
      {"add A", 1, 0, "X", "A+"},
      {"add B", 1, 0, "X", "B+"},
      {"add C", 1, 0, "X", "C+"},
      {"end", 2, 0, "group", ""},
      {"undo", 1, 1, "X", "C- B- A-"},
      {"redo", 2, 0, "group", "A+ B+ C+"},
      {"undo", 1, 1, "X", "C- B- A-"},
      {"undo", 0, 2, "nil", "X-"}}},
    {"EmptyGroupIsFreedAndKeepsTheRedoStack",
     {{"add A", 1, 0, "A", "A+"},
      {"undo", 0, 1, "nil", "A-"},
      {"begin", 0, 1, "nil", ""},
      {"end", 0, 1, "nil", ""},
      {"redo", 1, 0, "A", "A+"}}},
    {"GroupClearsTheRedoStackAtItsFirstCommand",
     {{"add A", 1, 0, "A", "A+"},
      {"undo", 0, 1, "nil", "A-"},
      {"begin", 0, 1, "nil", ""},
      {"add B", 0, 0, "nil", "B+ ~A"},
      {"end", 1, 0, "group", ""}}},
    {"LimitFreesTheOldest",
     {{"limit 2", 0, 0, "nil", ""},
      {"add A", 1, 0, "A", "A+"},
      {"add B", 2, 0, "B", "B+"},
      {"add C", 2, 0, "C", "C+ ~A"},
      {"undo", 1, 1, "B", "C-"},
      {"undo", 0, 2, "nil", "B-"}}},
    {"LoweredLimitTrimsAtTheNextPush",
     {{"add A", 1, 0, "A", "A+"},
      {"add B", 2, 0, "B", "B+"},
      {"add C", 3, 0, "C", "C+"},
      {"limit 1", 3, 0, "C", ""},
      {"add D", 1, 0, "D", "D+ ~A ~B ~C"}}},
    {"ClearFreesBothStacks",
     {{"add A", 1, 0, "A", "A+"},
      {"add B", 2, 0, "B", "B+"},
      {"undo", 1, 1, "A", "B-"},
      {"clear", 0, 0, "nil", "~A ~B"}}},
    {"ClearKeepsAnOpenGroupOpen",
     {{"add A", 1, 0, "A", "A+"},
      {"begin", 1, 0, "A", ""},
      {"add B", 1, 0, "A", "B+"},
      {"clear", 0, 0, "nil", "~A"},
      {"end", 1, 0, "group", ""}}},
};

// The test names come from the Name fields, so these must be unique and made of letters and
// digits, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Manager, TSequenceTest, ::testing::ValuesIn(kSequences),
                         [](const ::testing::TestParamInfo<TSequence>& p) { return std::string(p.param.Name); });

// ---------------------------------------------------------------------------------------
void ExpectAssertion(const std::function<void()>& Call) {
  // Passes only for an assertion failure of the command manager. An exception of an unrelated type
  // leaves this function and fails the test that called it.
  try {
    Call();
    ADD_FAILURE() << "no assertion failure";
  } catch (const EAssertionFailed& e) {
    // Searching backwards from position 0 can match only at the very start, so this compares the
    // beginning of the message and leaves the line number open.
    EXPECT_EQ(e.Message().rfind(L"Assertion failure (CommandManager, line ", 0), 0u);
  }
}

TEST(Manager, ProgrammingErrorsAreAssertionFailures) {
  TTrail trail;
  TOwned<TCommandManager> m(Create<TCommandManager>());
  ExpectAssertion([&] { m->EndGroup(); });
  ExpectAssertion([&] { m->SetUndoLimit(0); });
  ExpectAssertion([&] { m->SetUndoLimit(-5); });
  ExpectAssertion([&] { m->Unexecute(); });  // nothing to undo
  ExpectAssertion([&] { m->Execute(); });    // nothing to redo
  ExpectAssertion([&] { m->AddCommand(nullptr); });
  // While a group is open, a second group, an undo and a redo are all refused. The failed calls
  // must leave the group open, or the EndGroup below would itself assert.
  m->BeginGroup();
  ExpectAssertion([&] { m->BeginGroup(); });
  ExpectAssertion([&] { m->Undo(); });
  ExpectAssertion([&] { m->Redo(); });
  m->EndGroup();
  m->AddCommand(Create<TTrailCommand>(&trail, "A"));
  ExpectAssertion([&] { m->Execute(); });  // its undo stack is not empty

  TOwned<TCommandStack> s(Create<TCommandStack>());
  EXPECT_EQ(s->GetLimit(), 0x0FFFFFFF);
  ExpectAssertion([&] { s->SetLimit(0); });
  // Looking at an empty stack is allowed and answers null, unlike undoing from one.
  EXPECT_EQ(s->Peek(), nullptr);
}

// A refusal (false) comes out of the manager as an assertion failure, while an exception raised by
// the command passes through. Either way the command must stay on the stack it was on.
TEST(Manager, RefusedUndoAndRedoLeaveBothStacksAsTheyWere) {
  TTrail trail;
  TOwned<TCommandManager> m(Create<TCommandManager>());
  auto* a = Create<TTrailCommand>(&trail, "A");
  auto* b = Create<TTrailCommand>(&trail, "B");
  m->AddCommand(a);
  m->AddCommand(b);
  // One undo leaves A to undo and B to redo, so both directions have a command that can fail.
  m->Undo();
  // Drops the "B-" of the set-up, so that the empty trail expected further down speaks for the
  // failed attempts alone.
  trail.Take();
  a->RefuseUnexecute = true;
  ExpectAssertion([&] { m->Undo(); });
  EXPECT_EQ(m->PeekUndo(), a);
  EXPECT_EQ(m->PeekRedo(), b);
  b->RefuseExecute = true;
  ExpectAssertion([&] { m->Redo(); });
  EXPECT_EQ(m->PeekRedo(), b);
  b->RaiseOnExecute = true;
  // RefuseExecute is still set here; the exception comes out because the command tests for raising
  // first.
  EXPECT_THROW(m->Redo(), Exception);
  EXPECT_EQ(m->PeekRedo(), b);
  EXPECT_EQ(trail.Take(), "");
  // Tried again once the commands agree.
  a->RefuseUnexecute = false;
  b->RefuseExecute = b->RaiseOnExecute = false;
  m->Redo();
  m->Undo();
  m->Undo();
  EXPECT_EQ(trail.Take(), "B+ B- A-");
}

// With a limit of 10000, the 10001st command pushes out exactly one, the oldest.
TEST(Manager, LimitOfTenThousandKeepsTheNewest) {
  TTrail trail;
  TOwned<TCommandManager> m(Create<TCommandManager>());
  m->SetUndoLimit(10000);
  TBaseCommand* first = nullptr;
  for (int i = 0; i < 10001; ++i) {
    // Just the oldest command has a name of its own, so finding "~first" proves which one was
    // freed.
    auto* c = Create<TTrailCommand>(&trail, i == 0 ? "first" : "n");
    if (!first) first = c;
    m->AddCommand(c);
  }
  EXPECT_EQ(m->GetUndoCount(), 10000);
  EXPECT_NE(trail.Text.find("~first"), std::string::npos);
}

// A command manager is itself a command. A dialog can collect its edits in a local manager and
// hand that over as one step, with the edits nested inside.
TEST(Manager, ConfirmedDialogStackIsOneStepAndDropsItsUndoneSteps) {
  TTrail trail;
  TOwned<TCommandManager> main(Create<TCommandManager>());
  // Held by a plain pointer because the main manager takes it over when it is added.
  auto* local = Create<TCommandManager2>();
  for (const char* n : {"A", "B", "C"}) {
    auto* c = Create<TTrailCommand>(&trail, n);
    c->Execute();
    local->AddCommand(c);
  }
  local->Undo();  // the user undid C inside the dialog
  EXPECT_EQ(trail.Take(), "A+ B+ C+ C-");
  main->AddCommand(local);  // confirmed: one step
  EXPECT_EQ(main->GetUndoCount(), 1);
  main->Undo();
  // The trail was last emptied before the dialog was confirmed, so this covers both the adding and
  // the undo: C is freed before B and A are reverted.
  EXPECT_EQ(trail.Take(), "~C B- A-");  // C is gone for good
  main->Redo();
  EXPECT_EQ(trail.Take(), "A+ B+");
  main.reset();
  // Freeing goes from the newest command to the oldest here, whereas trimming to a limit frees the
  // oldest first.
  EXPECT_EQ(trail.Take(), "~B ~A");
}

// A command refusing (or raising) half-way through a group's undo must not leave the group
// half undone: the next try would free the steps already undone without re-applying them.
TEST(Manager, GroupThatFailsHalfWayIsPutBackWhole) {
  for (const bool raise : {false, true}) {
    SCOPED_TRACE(raise ? "raises" : "refuses");
    TTrail trail;
    TOwned<TCommandManager> m(Create<TCommandManager>());
    m->BeginGroup();
    // These pointers own nothing; they stay valid because the group keeps its commands through
    // undo and redo.
    std::vector<TTrailCommand*> c;
    for (const char* n : {"A", "B", "C"}) {
      c.push_back(Create<TTrailCommand>(&trail, n));
      c.back()->Execute();
      m->AddCommand(c.back());
    }
    m->EndGroup();
    trail.Take();

    (raise ? c[0]->RaiseOnUnexecute : c[0]->RefuseUnexecute) = true;
    if (raise)
      EXPECT_THROW(m->Undo(), Exception);
    else
      ExpectAssertion([&] { m->Undo(); });
    // C and B are reverted, A fails without a note, then B and C are applied again in their
    // original order. The group stays on the undo stack as one whole step.
    EXPECT_EQ(trail.Take(), "C- B- B+ C+");
    EXPECT_EQ(m->GetUndoCount(), 1);
    EXPECT_EQ(m->GetRedoCount(), 0);

    c[0]->RaiseOnUnexecute = c[0]->RefuseUnexecute = false;
    m->Undo();
    EXPECT_EQ(trail.Take(), "C- B- A-");

    (raise ? c[1]->RaiseOnExecute : c[1]->RefuseExecute) = true;
    if (raise)
      EXPECT_THROW(m->Redo(), Exception);
    else
      ExpectAssertion([&] { m->Redo(); });
    // The same the other way round: A is applied, B fails, A is reverted, and C is not reached.
    EXPECT_EQ(trail.Take(), "A+ A-");
    EXPECT_EQ(m->GetRedoCount(), 1);
    c[1]->RaiseOnExecute = c[1]->RefuseExecute = false;
    m->Redo();
    EXPECT_EQ(trail.Take(), "A+ B+ C+");
  }
}

TEST(Manager, FreesEveryCommandItWasGiven) {
  // The count is compared with one taken beforehand, so objects that live outside this test do not
  // disturb it.
  const int before = TObject::LiveInstances();
  {
    TTrail trail;
    TOwned<TCommandManager> m(Create<TCommandManager>());
    m->AddCommand(Create<TTrailCommand>(&trail, "A"));
    m->BeginGroup();
    m->AddCommand(Create<TTrailCommand>(&trail, "B"));
    m->EndGroup();
    // Now the commands lie in three places: A on the undo stack, B inside a group on the redo
    // stack and, after the next lines, C in an open group. The manager has to free all three.
    m->Undo();
    m->BeginGroup();  // left open: freed with the manager
    m->AddCommand(Create<TTrailCommand>(&trail, "C"));
  }
  EXPECT_EQ(TObject::LiveInstances(), before);
}

}  // namespace
