// The clip edit commands: over a fake processor (applied and reverted, refused, the engine
// set once by a colour command) and over the real editing engine (rotations as the project
// text stores them).
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "ClipEditCommand.h"
#include "EngineQuery.h"
#include "SkinForm.h"
#include "rw_fixture_env.h"
#include "rw_skin_test.h"
#include "rw_test.h"
#include "typinfo.h"
#include "ve_entry.h"

namespace {

// A clip's processors that keep their settings and refuse every setter while Refuse is set.
class TFakeProcessor final : public IVideoClipProcessor, public IAudioClipProcessor {
public:
  // Checked by Set, SetCrop and SetFades only. The getters go on answering, so a test can read
  // what a refused command left behind.
  bool Refuse = false;
  // The starting values match the old values that the cases hand to their commands, such as 4 for
  // the resize method and 100 for the volume. An undo therefore ends where the processor began.
  int Resize = 4, Effect = 0, Brightness = 0, Saturation = 0, Contrast = 0, Interlacing = 0;
  RECT Crop{0, 0, 0, 0};
  int Flip = 0, Angle = 0, Volume = 100, FadeIn = 0, FadeOut = 0;
  // Counts calls to SetBrightness, refused ones included, because the increment comes before Set
  // looks at Refuse.
  int BrightnessSets = 0;

  // One override serves both interface bases. It answers no interface at all, so the tests reach
  // the audio side with a cast and not with a query.
  HRESULT __stdcall QueryInterface(REFIID, void** Out) override {
    *Out = nullptr;
    return E_NOINTERFACE;
  }
  // References are not counted: the processor is a plain member of the test fixture, and no
  // Release may end its life. Both answers are constant and above zero.
  ULONG __stdcall AddRef() override { return 2; }
  ULONG __stdcall Release() override { return 1; }
  HRESULT __stdcall Reserved3() override { return E_NOTIMPL; }
  HRESULT __stdcall GetOutput(IMediaStream** Out) override {
    *Out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT __stdcall Reserved5() override { return E_NOTIMPL; }
  int32_t __stdcall GetResizeMethod() override { return Resize; }
  int32_t __stdcall GetEffect() override { return Effect; }
  int32_t __stdcall GetBrightness() override { return Brightness; }
  int32_t __stdcall GetSaturation() override { return Saturation; }
  int32_t __stdcall GetContrast() override { return Contrast; }
  int32_t __stdcall GetInterlacing() override { return Interlacing; }
  HRESULT __stdcall GetCrop(RECT* R) override {
    *R = Crop;
    return S_OK;
  }
  int32_t __stdcall GetFlip() override { return Flip; }
  // Only the angle is kept. The other two values always read 1, and SetRotation ignores what it is
  // given for them.
  HRESULT __stdcall GetRotation(int32_t* A, int32_t* B, int32_t* C) override {
    *A = Angle;
    *B = *C = 1;
    return S_OK;
  }
  HRESULT __stdcall Reserved15() override { return E_NOTIMPL; }
  HRESULT __stdcall SetResizeMethod(int32_t V) override { return Set(Resize, V); }
  HRESULT __stdcall SetEffect(int32_t V) override { return Set(Effect, V); }
  HRESULT __stdcall SetBrightness(int32_t V) override {
    ++BrightnessSets;
    return Set(Brightness, V);
  }
  HRESULT __stdcall SetSaturation(int32_t V) override { return Set(Saturation, V); }
  HRESULT __stdcall SetContrast(int32_t V) override { return Set(Contrast, V); }
  HRESULT __stdcall SetInterlacing(int32_t V) override { return Set(Interlacing, V); }
  HRESULT __stdcall SetCrop(int32_t L, int32_t T, int32_t R, int32_t B) override {
    if (Refuse) return E_FAIL;
    Crop = RECT{L, T, R, B};
    return S_OK;
  }
  HRESULT __stdcall SetFlip(int32_t V) override { return Set(Flip, V); }
  HRESULT __stdcall SetRotation(int32_t A, int32_t, int32_t) override { return Set(Angle, A); }
  int32_t __stdcall GetVolume() override { return Volume; }
  HRESULT __stdcall SetVolume(int32_t V) override { return Set(Volume, V); }
  // Both fades change or neither does, so a refusal can't leave half a setting.
  HRESULT __stdcall SetFades(int32_t In, int32_t Out) override {
    if (Refuse) return E_FAIL;
    FadeIn = In;
    FadeOut = Out;
    return S_OK;
  }
  HRESULT __stdcall GetFades(int32_t* In, int32_t* Out) override {
    *In = FadeIn;
    *Out = FadeOut;
    return S_OK;
  }

private:
  // Shared by the single-value setters. The refusal is tested before the write, so the field keeps
  // its old value when E_FAIL is returned.
  HRESULT Set(int& Field, int V) {
    if (Refuse) return E_FAIL;
    Field = V;
    return S_OK;
  }
};

// What the clip video dialog does on every move of a colour bar: it sets the engine live.
class TLiveDialog : public TObject {
  RW_CLASS(TLiveDialog, TObject)
public:
  TFakeProcessor* Processor = nullptr;
  TQzVideoTrackBar* Bar = nullptr;
  // Goes straight to the processor without a command, so each call adds one to BrightnessSets.
  // That is how a command that lets this handler run while it moves the bar gives itself away.
  void BarChanging(TObject*) { Processor->SetBrightness(Bar->Position()); }
};

}  // namespace
RW_REGISTER(TLiveDialog) {}

namespace {

class ClipEditTest : public ::testing::Test {
protected:
  // The ranges have to hold every value the cases use, or a control could not show the setting:
  // the bar takes -30 for contrast as well as 100 for volume, and the section bar takes fades of
  // 1500 and 2500.
  void SetUp() override {
    Form = CreateNew<TSkinForm>(nullptr);
    Form->SetBounds(50, 50, 400, 300);
    Combo = Create<TQzComboBox>(Form);
    Combo->SetParent(Form);
    for (const wchar_t* item : {L"a", L"b", L"c", L"d", L"e"}) Combo->Items()->Add(item);
    Bar = Create<TQzVideoTrackBar>(Form);
    Bar->SetParent(Form);
    Bar->SetMin(-100);
    Bar->SetMax(100);
    Fades = Create<TQzSectionBar>(Form);
    Fades->SetParent(Form);
    Fades->SetMax(10000);
  }
  void TearDown() override { Free(Form); }

public:
  // A template because TCommandCase is defined only further down, and its own functions take this
  // class. Call it after P has been given its values: the zoom and volume cases read P in Prepare
  // to place their control.
  template <class C>
  void Reset(const C& Case) {
    Combo->SetItemIndex(0);
    Bar->SetPosition(0);
    Fades->SetSec1(0);
    Fades->SetSec2(0);
    Case.Prepare(*this);
  }
  TSkinForm* Form = nullptr;
  TQzComboBox* Combo = nullptr;
  TQzVideoTrackBar* Bar = nullptr;
  TQzSectionBar* Fades = nullptr;
  TFakeProcessor P;
};

struct TCommandCase {
  const char* Name;
  // Builds the command without running it; the caller executes it and frees it.
  std::function<TBaseCommand*(ClipEditTest&)> Make;
  std::function<std::string(ClipEditTest&)> Value;  // the engine's setting and the control's
  // Doing nothing is enough where the setting starts at 0, since Reset has already put the
  // controls there.
  std::function<void(ClipEditTest&)> Prepare = [](ClipEditTest&) {};  // the control shows the setting
};

// Joins two values so that one comparison covers both: brightness 40 with the bar at 40 gives
// "40/40". A case with a single value leaves the second at 0.
std::string Text(int A, int B = 0) { return std::to_string(A) + "/" + std::to_string(B); }

// The two cast helpers are captured by copy, so the cases stay usable after this function returns.
// Watch the argument order when adding a case: most commands take the new value before the old
// one, but the fade commands take the old pair first, here 0, 0 and then 1500, 2500.
std::vector<TCommandCase> Cases() {
  auto video = [](ClipEditTest& t) { return static_cast<IVideoClipProcessor*>(&t.P); };
  auto audio = [](ClipEditTest& t) { return static_cast<IAudioClipProcessor*>(&t.P); };
  return {
      {"zoom", [=](ClipEditTest& t) -> TBaseCommand* { return Create<TImageResizeMethodCommand>(nullptr, t.Combo, video(t), 2, 4); },
       [](ClipEditTest& t) { return Text(t.P.Resize, t.Combo->ItemIndex()); },
       [](ClipEditTest& t) { t.Combo->SetItemIndex(ZoomValueToIndex(t.P.Resize)); }},
      {"effect", [=](ClipEditTest& t) -> TBaseCommand* { return Create<TEffectCommand>(nullptr, t.Combo, video(t), 32, 0); },
       [](ClipEditTest& t) { return Text(t.P.Effect, t.Combo->ItemIndex()); }},
      {"interlacing", [=](ClipEditTest& t) -> TBaseCommand* { return Create<TInterlacingCommand>(nullptr, t.Combo, video(t), 4, 0); },
       [](ClipEditTest& t) { return Text(t.P.Interlacing, t.Combo->ItemIndex()); }},
      {"brightness", [=](ClipEditTest& t) -> TBaseCommand* { return Create<TBrightnessCommand>(nullptr, video(t), t.Bar, 40, 0); },
       [](ClipEditTest& t) { return Text(t.P.Brightness, t.Bar->Position()); }},
      {"contrast", [=](ClipEditTest& t) -> TBaseCommand* { return Create<TContrastCommand>(nullptr, video(t), t.Bar, -30, 0); },
       [](ClipEditTest& t) { return Text(t.P.Contrast, t.Bar->Position()); }},
      {"saturation", [=](ClipEditTest& t) -> TBaseCommand* { return Create<TSaturationCommand>(nullptr, video(t), t.Bar, 70, 0); },
       [](ClipEditTest& t) { return Text(t.P.Saturation, t.Bar->Position()); }},
      {"crop", [=](ClipEditTest& t) -> TBaseCommand* {
         // One bar is passed for all four edges, so its final position says nothing about the
         // crop. Value therefore reads only the processor's left and right.
         return Create<TCropCommand>(nullptr, video(t), t.Bar, t.Bar, t.Bar, t.Bar, TRect{10, 20, 300, 200}, TRect{0, 0, 0, 0});
       },
       [](ClipEditTest& t) { return Text(t.P.Crop.left, t.P.Crop.right); }},
      {"rotate +90", [=](ClipEditTest& t) -> TBaseCommand* { return Create<TCounterclockwiseCommand>(nullptr, video(t)); },
       [](ClipEditTest& t) { return Text(t.P.Angle, t.P.Flip); }},
      {"rotate -90", [=](ClipEditTest& t) -> TBaseCommand* { return Create<TClockwiseCommand>(nullptr, video(t)); },
       [](ClipEditTest& t) { return Text(t.P.Angle, t.P.Flip); }},
      {"horizontal flip", [=](ClipEditTest& t) -> TBaseCommand* { return Create<THorzFlipCommand>(nullptr, video(t)); },
       [](ClipEditTest& t) { return Text(t.P.Angle, t.P.Flip); }},
      {"vertical flip", [=](ClipEditTest& t) -> TBaseCommand* { return Create<TVertFlipCommand>(nullptr, video(t)); },
       [](ClipEditTest& t) { return Text(t.P.Angle, t.P.Flip); }},
      {"fades", [=](ClipEditTest& t) -> TBaseCommand* { return Create<TFadeInOutCommand>(t.Fades, audio(t), 0, 0, 1500, 2500); },
       [](ClipEditTest& t) { return Text(t.P.FadeIn, t.P.FadeOut) + " " + Text(t.Fades->Sec1(), t.Fades->Sec2()); }},
      {"fades without a bar", [=](ClipEditTest& t) -> TBaseCommand* { return Create<TFadeInOutCommand2>(audio(t), 0, 0, 1500, 2500); },
       [](ClipEditTest& t) { return Text(t.P.FadeIn, t.P.FadeOut); }},
      {"volume", [=](ClipEditTest& t) -> TBaseCommand* { return Create<TVolumeCommand>(t.Bar, audio(t), 60, 100); },
       [](ClipEditTest& t) { return Text(t.P.Volume, t.Bar->Position()); },
       [](ClipEditTest& t) { t.Bar->SetPosition(t.P.Volume); }},
      {"volume without a bar", [=](ClipEditTest& t) -> TBaseCommand* { return Create<TVolumeCommand2>(audio(t), 60, 100); },
       [](ClipEditTest& t) { return Text(t.P.Volume); }},
  };
}

// Runs each command as do, undo and redo. Value includes the control where the case has one to
// compare, so the engine and the dialog's display must move together.
TEST_F(ClipEditTest, EachCommandAppliesAndRevertsItsSetting) {
  for (const TCommandCase& c : Cases()) {
    SCOPED_TRACE(c.Name);
    // Assigning keeps the object at the same address and clears what the previous case left. It
    // must come before Reset, which may read P.
    P = TFakeProcessor{};
    Reset(c);
    const std::string before = c.Value(*this);
    TBaseCommand* cmd = c.Make(*this);
    EXPECT_TRUE(cmd->Execute());
    const std::string applied = c.Value(*this);
    // Without this a command that did nothing would pass, because all the later comparisons would
    // hold too.
    EXPECT_NE(applied, before);
    EXPECT_TRUE(cmd->Unexecute());
    EXPECT_EQ(c.Value(*this), before);
    EXPECT_TRUE(cmd->Execute());
    EXPECT_EQ(c.Value(*this), applied);
    // No command may leave a Tag set on a control it has moved.
    EXPECT_EQ(Combo->Tag() + Bar->Tag() + Fades->Tag(), 0);
    Free(cmd);
  }
}

TEST_F(ClipEditTest, ACommandTheEngineRefusesAnswersFalseAndChangesNothing) {
  for (const TCommandCase& c : Cases()) {
    SCOPED_TRACE(c.Name);
    P = TFakeProcessor{};
    P.Angle = 90;  // every rotation and flip from here changes both values
    Reset(c);
    const std::string before = c.Value(*this);
    TBaseCommand* cmd = c.Make(*this);
    // Set only after the command is built, so the refusal meets Execute and not the preparation.
    P.Refuse = true;
    EXPECT_FALSE(cmd->Execute());
    // The control counts as well: a refused brightness of 40 must read "0/0" afterwards, not
    // "0/40" with the bar showing a value the engine never took.
    EXPECT_EQ(c.Value(*this), before);
    // Undo is refused in the same way, and must also leave both the setting and the control alone.
    EXPECT_FALSE(cmd->Unexecute());
    EXPECT_EQ(c.Value(*this), before);
    EXPECT_EQ(Combo->Tag() + Bar->Tag() + Fades->Tag(), 0);
    Free(cmd);
  }
}

// Moving the bar from code could fire the same handler that a user's drag fires. The command must
// move it without that, or the engine would be set twice for one edit.
TEST_F(ClipEditTest, AColourCommandSetsTheEngineOnceWhileTheDialogSetsItLive) {
  auto* dialog = Create<TLiveDialog>();
  dialog->Processor = &P;
  dialog->Bar = Bar;
  Bar->OnChanging = Bind(dialog, &TLiveDialog::BarChanging);
  auto* cmd = Create<TBrightnessCommand>(nullptr, &P, Bar, 25, 0);
  EXPECT_TRUE(cmd->Execute());
  // The one call is the command's own; had BarChanging run too, the count would be 2.
  EXPECT_EQ(P.BrightnessSets, 1);
  EXPECT_EQ(P.Brightness, 25);
  EXPECT_EQ(Bar->Position(), 25);
  // The dialog's handler must still be in place afterwards, or later drags would no longer reach
  // the engine live.
  EXPECT_TRUE(Bar->OnChanging == Bind(dialog, &TLiveDialog::BarChanging));
  // Detached, the command sets only the engine.
  cmd->Attached = false;
  EXPECT_TRUE(cmd->Unexecute());
  // The second call comes from the undo alone. The engine goes back to 0 while the bar stays at
  // 25.
  EXPECT_EQ(P.BrightnessSets, 2);
  EXPECT_EQ(P.Brightness, 0);
  EXPECT_EQ(Bar->Position(), 25);
  Free(cmd);
  Free(dialog);
}

// Commands handed over by the dialog can outlive its controls, so a detached one has to work
// without its combo. Here the engine goes from 4 to 2 and the combo keeps index 3.
TEST_F(ClipEditTest, ADetachedComboCommandTouchesOnlyTheEngine) {
  Combo->SetItemIndex(3);
  auto* cmd = Create<TImageResizeMethodCommand>(nullptr, Combo, &P, 2, 4);
  cmd->Attached = false;
  EXPECT_TRUE(cmd->Execute());
  EXPECT_EQ(P.Resize, 2);
  EXPECT_EQ(Combo->ItemIndex(), 3);
  Free(cmd);
}

// False from Execute tells the caller there is nothing to keep for undo, as when angle and flip
// are both 0 already. Otherwise the undo has to bring back both values, 270 and 1 here, and not
// the angle alone.
TEST_F(ClipEditTest, ARotationResetWithNothingToResetIsDropped) {
  auto* cmd = Create<TRotationResetCommand>(nullptr, &P);
  EXPECT_FALSE(cmd->Execute());
  Free(cmd);
  P.Angle = 270;
  P.Flip = 1;
  cmd = Create<TRotationResetCommand>(nullptr, &P);
  EXPECT_TRUE(cmd->Execute());
  EXPECT_EQ(Text(P.Angle, P.Flip), "0/0");
  EXPECT_TRUE(cmd->Unexecute());
  EXPECT_EQ(Text(P.Angle, P.Flip), "270/1");
  Free(cmd);
}

// (90, f) and (270, f xor 3) are the same picture.
std::string Picture(int Angle, int Flip) { return Angle == 270 ? Text(90, Flip ^ 3) : Text(Angle, Flip); }

// Tries all four operations from every angle and flip pair in use, 48 in total. Results are
// compared as pictures because one picture can be written in two ways: 270 with flip 1 and 90 with
// flip 2 both give "90/2", since 1 xor 3 is 2.
TEST(RotationTable, EachStepAndItsUndoGiveBackTheSamePicture) {
  // Indexed by operation: 0 and 1 take each other back, while 2 and 3 are each their own undo.
  const int undo[4] = {1, 0, 2, 3};
  for (int angle : {0, 90, 270})
    for (int flip = 0; flip < 4; ++flip)
      for (int op = 0; op < 4; ++op) {
        int a = angle, f = flip;
        ASSERT_TRUE(NextRotation(op, a, f));
        // A half turn is never stored as 180; it is written as angle 0 with both flips, which is
        // flip 3.
        EXPECT_NE(a, 180);
        ASSERT_TRUE(NextRotation(undo[op], a, f));
        EXPECT_EQ(Picture(a, f), Picture(angle, flip)) << "from " << angle << "," << flip << " by " << op;
      }
  // 180 is refused as a starting angle too, and the caller's value stays as it was.
  int a = 180, f = 0;
  EXPECT_FALSE(NextRotation(0, a, f));
  EXPECT_EQ(a, 180);
}

// ---------------------------------------------------------------------------------------
std::wstring FixturePath(const wchar_t* FileName) { return rwtest::WinePathIn(L"RW_EDIT_MEDIA", FileName); }

// Puts one real clip on the first video track, turns it through its own processor and reads the
// result from the saved program text. This checks the values that would end up in a project, not
// just what the getters report.
TEST(ClipEditOverEngine, FourTurnsCounterclockwiseComeBackInTheProjectText) {
  TIntf<ICorvane> svc;
  ASSERT_EQ(CreateServiceInstance(svc.Put()), S_OK);
  TIntf<IProgram> program;
  char buffer[512] = {};
  ASSERT_EQ(svc->CreateProgram(buffer, program.Put()), S_OK);
  TIntf<ITessary> lib;
  ASSERT_EQ(CreateResourceInstance(lib.Put()), S_OK);
  TIntf<IAVResource> res;
  ASSERT_EQ(lib->OpenFile(FixturePath(L"clip1s.avi").c_str(), res.Put()), S_OK);
  ClipCreatingArgs args{0, res.Get()};
  TIntf<IClip> clip;
  ASSERT_EQ(svc->CreateClip(&args, clip.Put()), S_OK);
  TIntf<ITrackList> tracks;
  ASSERT_EQ(program->GetVideoTracks(tracks.Put()), S_OK);
  TIntf<IUnknown> trackUnknown;
  ASSERT_EQ(tracks->GetTrack(0, trackUnknown.Put()), S_OK);
  TIntf<ITrack> track = Query<ITrack>(trackUnknown.Get());
  int64_t actual = 0;
  ASSERT_EQ(track->InsertClip(clip.Get(), 0, &actual), S_OK);
  TIntf<IVideoClipProcessor> processor = Query<IVideoClipProcessor>(clip.Get());
  ASSERT_TRUE(processor);
  TIntf<IProgramSerializer> serializer = Query<IProgramSerializer>(program.Get());
  auto rotation = [&] {
    // The program is saved afresh on each call, so the text shows the latest turn. The string is
    // freed here once copied; SysFreeString accepts null, so a failed save needs no separate path.
    BSTR text = nullptr;
    EXPECT_EQ(serializer->SaveToText(&text), S_OK);
    std::wstring t = text ? std::wstring(text, SysStringLen(text)) : std::wstring();
    SysFreeString(text);
    // The leading space keeps a longer attribute name that ends in "rot" from matching. If this
    // search fails, the next one starts at npos and fails as well.
    const size_t at = t.find(L" rot=");
    const size_t flipAt = t.find(L" flip=", at);
    if (at == std::wstring::npos || flipAt == std::wstring::npos) return std::string("none");
    // Cuts from just after the space before "rot=" to the next space after the flip value, giving
    // for example "rot=90 flip=0".
    return rwtest_detail::Narrow(t.substr(at + 1, t.find(L' ', flipAt + 1) - at - 1));
  };
  EXPECT_EQ(rotation(), "rot=0 flip=0");
  // The same command object is executed four times, so each Execute must start from the clip's
  // current rotation and not from the one it had at creation.
  auto* turn = Create<TCounterclockwiseCommand>(nullptr, processor.Get());
  // The second turn gives a half turn, stored as angle 0 with flip 3. The third continues from
  // there to 270 with flip 0, the same picture as 90 with flip 3, and the fourth closes the
  // circle.
  for (const char* want : {"rot=90 flip=0", "rot=0 flip=3", "rot=270 flip=0", "rot=0 flip=0"}) {
    EXPECT_TRUE(turn->Execute());
    EXPECT_EQ(rotation(), want);
  }
  // Undo takes back one turn, the last one, so the clip returns to 270 and not to its state before
  // the loop.
  EXPECT_TRUE(turn->Unexecute());
  EXPECT_EQ(rotation(), "rot=270 flip=0");
  Free(turn);
}

}  // namespace

int main(int argc, char** argv) { return RunSkinTests(argc, argv); }
