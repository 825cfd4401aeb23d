// The timeline service over the real editing engine and real media: seeded random edits
// that each undo to the same project text, damaged and hostile texts, projects whose media
// went missing, moved or became shorter, and project files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "CommandManager.h"
#include "EditingMedia.h"
#include "ProjectFile.h"
#include "TimelineService.h"
#include "typinfo.h"
#include "ve_entry.h"

namespace {

// For messages and class names, not for comparing: printable ASCII and line feeds stay, a carriage
// return becomes "|" and the rest "?". "a\r\nb" comes out as "a|", a line break and "b", so a
// missing half of a line end can be seen.
std::string Narrow(const std::wstring& W) {
  std::string s;
  for (wchar_t c : W) s += (c >= 0x20 && c < 0x7F) || c == L'\n' ? char(c) : (c == L'\r' ? '|' : '?');
  return s;
}

// Stands in for the window that lists missing files. Counting the calls lets a test tell "not
// shown again" from "shown with the same files".
class TMissingList : public TObject {
  RW_CLASS(TMissingList, TObject)
public:
  void Show(TObject*, TStringList* Lines, const UnicodeString&) {
    ++Calls;
    // Files holds the latest list alone, while Calls keeps adding up over the whole test.
    Files.clear();
    for (int i = 0; i < Lines->Count(); ++i) Files.push_back(Lines->Strings(i));
  }
  int Calls = 0;
  std::vector<UnicodeString> Files;
};

// The service over the real engine, the media library to open files, and helpers to lay
// clips out.
class ServiceOverEngine : public ::testing::Test {
protected:
  void SetUp() override {
    if (MediaFile(L"clip4s.avi").empty()) GTEST_SKIP() << "no media (run through fixtures.py)";
    Service = Create<TTimeLineService>();
    Intf = TIntf<ITLService>(Service);
    FetchTracks();
    // No first track means no engine on this machine, which skips the test. Once there is one, the
    // two audio tracks must exist as well, so their absence is a failure.
    if (!Tracks[0]) GTEST_SKIP() << "the editing engine is not available";
    ASSERT_TRUE(Tracks[1] && Tracks[2]);
    ITessary* lib = nullptr;
    ASSERT_EQ(CreateResourceInstance(&lib), S_OK);
    *Library.Put() = lib;
    Recorder.reset(Create<TMissingList>());
    Service->SetOnShowErrorInfo(Bind(Recorder.get(), &TMissingList::Show));
  }

  // Fills the row numbers used throughout: 0 is the video track, 1 and 2 are the first and second
  // audio tracks. Loading a project makes these pointers stale, so call it again before using the
  // rows of the loaded program.
  void FetchTracks() {
    Intf->GetTrack(0, 0, Tracks[0]);
    Intf->GetTrack(1, 0, Tracks[1]);
    Intf->GetTrack(1, 1, Tracks[2]);
  }

  // Answers nil after recording a failure when the file does not open, so callers must test the
  // result before using it. The raw pointer goes straight into the holder, which keeps the
  // reference it came with.
  TIntf<IInterface> Open(const std::wstring& Path) {
    IAVResource* r = nullptr;
    EXPECT_EQ(Library->OpenFile(Path.c_str(), &r), S_OK) << Narrow(Path);
    TIntf<IInterface> out;
    if (r) *out.Put() = static_cast<IUnknown*>(r);
    return out;
  }

  // Nil when the engine offers no transition or its list does not load; BuildProgram then goes on
  // without one.
  TIntf<IInterface> FirstTransition() {
    IVideoTransMgr* mgr = nullptr;
    EXPECT_EQ(Library->GetTransitionManager(&mgr), S_OK);
    TIntf<IVideoTransMgr> m;
    *m.Put() = mgr;
    TIntf<IInterface> out;
    if (!m || FAILED(m->Load())) return out;
    ITransitionResource* t = nullptr;
    if (SUCCEEDED(m->GetItem(0, &t)) && t) *out.Put() = static_cast<IUnknown*>(t);
    return out;
  }

  // Kind 0 video, 1 audio, 2 transition; Row 0 video, 1 and 2 audio.
  TIntf<IInterface> Add(uint8_t Kind, const TIntf<IInterface>& Resource, int Row, int64_t PositionMs) {
    // The place the clip really got is not handed back. A caller that needs it has to ask for the
    // clip's info.
    TIntf<IInterface> clip;
    int64_t duration = 0, actual = 0;
    EXPECT_TRUE(Intf->CreateClip(Kind, Resource.Get(), clip, duration));
    EXPECT_TRUE(Intf->InsertClip(clip.Get(), Tracks[Row].Get(), PositionMs, actual));
    return clip;
  }

  // The saved text is the measure of state in these tests: two equal texts count as the same
  // timeline.
  WideString Text() {
    WideString t;
    EXPECT_TRUE(Intf->SaveProject(t));
    return t;
  }

  // Two files of 4 s with video and sound and a 3 s tone, copied into the scratch folder,
  // laid out on all three rows with a transition, a link and fades.
  void BuildProgram(const TScratch& Dir) {
    // Copies, because tests rename and overwrite these files. The same movie under two names gives
    // two media, so one can go missing while the other stays.
    ASSERT_TRUE(CopyFileW(MediaFile(L"clip4s.avi").c_str(), (Dir / L"a.avi").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(MediaFile(L"clip4s.avi").c_str(), (Dir / L"b.avi").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(MediaFile(L"tone3s.wav").c_str(), (Dir / L"t.wav").c_str(), FALSE));
    TIntf<IInterface> a = Open(Dir / L"a.avi"), b = Open(Dir / L"b.avi"), t = Open(Dir / L"t.wav");
    ASSERT_TRUE(a && b && t);
    // On the video row the clips lie at 0 to 4 s, 4 to 8 s and 9 to 13 s, which leaves a gap of
    // one second. On the audio rows they lie at 0 to 4 s and 4.5 to 8.5 s, and at 1 to 4 s and 6
    // to 9 s.
    TIntf<IInterface> v1 = Add(0, a, 0, 0);
    Add(0, b, 0, 4000);
    Add(0, a, 0, 9000);
    TIntf<IInterface> a1 = Add(1, a, 1, 0);
    Add(1, b, 1, 4500);
    TIntf<IInterface> a2 = Add(1, t, 2, 1000);
    Add(1, t, 2, 6000);
    // The picture and the sound of the first clip share one link value. RandomEdit changes a link
    // only where it finds one that is not 0, so link edits depend on these two lines.
    Intf->SetClipProperty(v1.Get(), L"LINK", 4711);
    Intf->SetClipProperty(a1.Get(), L"LINK", 4711);
    Intf->SetAudioFade(a2.Get(), 250, 500);
    if (TIntf<IInterface> tr = FirstTransition()) {
      TIntf<IInterface> trans = Add(2, tr, 0, 0);
      int64_t actual = 0;
      // The transition goes in at 0 and is then moved to 3000, inside the first clip, which covers
      // 0 to 4000 and acts as its host.
      EXPECT_TRUE(Intf->MoveTransition(trans.Get(), v1.Get(), Tracks[0].Get(), 3000, actual, true));
    }
  }

  TTimeLineService* Service = nullptr;
  TIntf<ITLService> Intf;
  TIntf<IInterface> Tracks[3];
  TIntf<ITessary> Library;
  TOwned<TMissingList> Recorder;
};

TEST_F(ServiceOverEngine, DurationsThumbnailsAndClipsOfRealMedia) {
  TIntf<IInterface> av = Open(MediaFile(L"clip4s.avi")), tone = Open(MediaFile(L"tone3s.wav"));
  ASSERT_TRUE(av && tone);
  EXPECT_EQ(Intf->GetVideoDuration(av.Get()), 4000);
  EXPECT_EQ(Intf->GetAudioDuration(av.Get()), 4000);
  // A file without a picture answers a duration of 0 instead of failing.
  EXPECT_EQ(Intf->GetVideoDuration(tone.Get()), 0);
  EXPECT_EQ(Intf->GetAudioDuration(tone.Get()), 3000);

  TIntf<IInterface> clip, wrong;
  int64_t duration = 0, actual = 0;
  ASSERT_TRUE(Intf->CreateClip(0, av.Get(), clip, duration));
  EXPECT_EQ(duration, 4000);
  EXPECT_FALSE(Intf->CreateClip(0, tone.Get(), wrong, duration));  // no picture to show
  EXPECT_FALSE(Intf->InsertClip(clip.Get(), Tracks[1].Get(), 0, actual));  // a video clip on an audio row
  ASSERT_TRUE(Intf->InsertClip(clip.Get(), Tracks[0].Get(), -500, actual));
  EXPECT_EQ(actual, 0);  // the engine keeps clips at 0 or later

  BITMAPINFOHEADER* header = nullptr;
  void* bits = nullptr;
  ASSERT_TRUE(Intf->GetClipThumbnail(70, 45, clip.Get(), header, bits));
  EXPECT_EQ(header->biWidth, 70);
  // The height of a Windows bitmap is negative when its rows run from top to bottom, so just its
  // size is compared.
  EXPECT_EQ(std::abs(header->biHeight), 45);
  EXPECT_EQ(header->biBitCount, 32);
  EXPECT_NE(bits, nullptr);

  TClipInfo info;
  ASSERT_TRUE(Intf->GetClipInfo(Tracks[0].Get(), clip.Get(), info));
  EXPECT_EQ(info.ClipType, 0);
  EXPECT_EQ(info.SourceName, L"clip4s");
  EXPECT_EQ(info.SourceDuration, 4000);
  EXPECT_EQ(info.OutPoint, 4000);
  // Trims are clamped by the engine and answered as they came out.
  ASSERT_TRUE(Intf->SetClipTrim(clip.Get(), true, 9000, actual));
  // The start can go no further than 1 ms before the end at 4000, so a clip cannot be trimmed to
  // nothing. The end in turn stops at the 4000 ms the source has.
  EXPECT_EQ(actual, 3999);
  ASSERT_TRUE(Intf->SetClipTrim(clip.Get(), false, 9000, actual));
  EXPECT_EQ(actual, 4000);
}

// ---------------------------------------------------------------------------------------
// Timeline edits as commands, each keeping the absolute values it needs to revert itself.
class TEditCommand : public TBaseCommand {
  RW_CLASS(TEditCommand, TBaseCommand)
public:
  using inherited::Init;
  // The service is borrowed and must outlive the command. Track and clip are held by reference, so
  // a clip taken off the timeline still exists when an undo puts it back.
  void Init(ITLService* AService, IInterface* ATrack, IInterface* AClip) {
    inherited::Init();
    S = AService;
    Track = ATrack;
    Clip = AClip;
  }

protected:
  TClipInfo Info() {
    TClipInfo i;
    EXPECT_TRUE(S->GetClipInfo(Track.Get(), Clip.Get(), i));
    return i;
  }
  ITLService* S = nullptr;
  TIntf<IInterface> Track, Clip;
};

class TMoveCommand : public TEditCommand {
  RW_CLASS(TMoveCommand, TEditCommand)
public:
  int64_t To = 0;
  bool Execute() override {
    // Read on each Execute, so a redo notes the place the clip has at that moment. The engine may
    // choose another place than To; the command succeeds all the same.
    FOld = Info().Position;
    int64_t actual;
    return S->MoveClip(Clip.Get(), Track.Get(), To, actual, true);
  }
  bool Unexecute() override {
    int64_t actual;
    return S->MoveClip(Clip.Get(), Track.Get(), FOld, actual, false);
  }

private:
  int64_t FOld = 0;
};

class TTrimCommand : public TEditCommand {
  RW_CLASS(TTrimCommand, TEditCommand)
public:
  bool IsIn = false;
  int64_t To = 0;
  bool Execute() override {
    const TClipInfo i = Info();
    FOld = IsIn ? i.InPoint : i.OutPoint;
    int64_t actual;
    // A clamped trim is a success too: an end of 9000 on a source of 4000 ms becomes 4000.
    return S->SetClipTrim(Clip.Get(), IsIn, To, actual);
  }
  bool Unexecute() override {
    int64_t actual;
    // The old point was valid before, so it has to come back exactly. A clamped value means the
    // undo failed, and the manager is told so.
    return S->SetClipTrim(Clip.Get(), IsIn, FOld, actual) && actual == FOld;
  }

private:
  int64_t FOld = 0;
};

// Splits at an offset into the clip: the first part keeps the clip, a copy takes the rest.
class TSplitCommand : public TEditCommand {
  RW_CLASS(TSplitCommand, TEditCommand)
public:
  int64_t Offset = 0;
  bool Execute() override {
    const TClipInfo i = Info();
    // With a clip at position 4000 that plays 0 to 4000 and an offset of 1500, the cut is at 1500
    // in the source. The clip keeps 0 to 1500, and the copy plays 1500 to 4000 from position 5500.
    const int64_t at = i.InPoint + Offset;
    // Both parts need at least 1 ms. The test comes before the first change, so a refused split
    // leaves the clip as it was.
    if (at <= i.InPoint || at >= i.OutPoint) return false;
    FOldOut = i.OutPoint;
    // Copied once and used again by a redo. Later commands may have picked this copy as their own
    // clip; a new copy at each redo would leave them editing one that is not on the timeline.
    if (!FCopy) S->CloneClip(Clip.Get(), FCopy);
    int64_t actual;
    // The clip is shortened before the copy goes in, so the stretch after the cut is free by then.
    // The chain stops at the first call that fails.
    return FCopy && S->SetClipTrim(Clip.Get(), false, at, actual) && S->SetClipTrim(FCopy.Get(), true, at, actual) &&
           S->InsertClip(FCopy.Get(), Track.Get(), i.Position + Offset, actual);
  }
  bool Unexecute() override {
    int64_t actual;
    // The reverse order: the copy leaves the track before the clip takes back its full length, or
    // the two would overlap.
    return S->RemoveClip(FCopy.Get(), Track.Get()) && S->SetClipTrim(Clip.Get(), false, FOldOut, actual);
  }

private:
  int64_t FOldOut = 0;
  TIntf<IInterface> FCopy;
};

class TRemoveCommand : public TEditCommand {
  RW_CLASS(TRemoveCommand, TEditCommand)
public:
  bool Execute() override {
    FOld = Info().Position;
    return S->RemoveClip(Clip.Get(), Track.Get());
  }
  bool Unexecute() override {
    int64_t actual;
    // The same clip object goes back in, with its trims and properties. Landing anywhere but at
    // its old place counts as a failed undo.
    return S->InsertClip(Clip.Get(), Track.Get(), FOld, actual) && actual == FOld;
  }

private:
  int64_t FOld = 0;
};

// A transition moved by its host's rules; undone by a plain move, which puts it back
// exactly even where the rules would not allow the old place any more.
class TTransitionCommand : public TEditCommand {
  RW_CLASS(TTransitionCommand, TEditCommand)
public:
  // The video clip whose rules decide where the transition may go; needed for applying, not for
  // undoing.
  TIntf<IInterface> Host;
  int64_t To = 0;
  bool Execute() override {
    FOld = Info().Position;
    int64_t actual;
    return S->MoveTransition(Clip.Get(), Host.Get(), Track.Get(), To, actual, true);
  }
  bool Unexecute() override {
    int64_t actual;
    return S->MoveClip(Clip.Get(), Track.Get(), FOld, actual, true) && actual == FOld;
  }

private:
  int64_t FOld = 0;
};

class TFadeCommand : public TEditCommand {
  RW_CLASS(TFadeCommand, TEditCommand)
public:
  int In = 0, Out = 0;
  // The old fades are read first, and nothing is set if that fails, so there is no change without
  // the values to revert it.
  bool Execute() override { return S->GetAudioFade(Clip.Get(), FOldIn, FOldOut) && S->SetAudioFade(Clip.Get(), In, Out); }
  bool Unexecute() override { return S->SetAudioFade(Clip.Get(), FOldIn, FOldOut); }

private:
  int FOldIn = 0, FOldOut = 0;
};

// Only properties the clip already has: the service cannot take one away again.
class TLinkCommand : public TEditCommand {
  RW_CLASS(TLinkCommand, TEditCommand)
public:
  int Value = 0;
  bool Execute() override {
    // Reading the old value doubles as the test that the property exists; without it nothing is
    // written.
    return S->GetClipProperty(Clip.Get(), L"LINK", FOld) && S->SetClipProperty(Clip.Get(), L"LINK", Value);
  }
  bool Unexecute() override { return S->SetClipProperty(Clip.Get(), L"LINK", FOld); }

private:
  int FOld = 0;
};

// A random edit of a random clip now on the timeline (nil when the pick does not apply).
TEditCommand* RandomEdit(ITLService* S, TIntf<IInterface> (&Tracks)[3], std::mt19937& Rng) {
  // Collected anew for each edit, so the second half of a split can be picked and a removed clip
  // cannot.
  std::vector<std::pair<int, TIntf<IInterface>>> clips;
  for (int row = 0; row < 3; ++row) {
    int n = 0;
    S->GetClipCount(Tracks[row].Get(), n);
    for (int i = 0; i < n; ++i) {
      TIntf<IInterface> c;
      if (S->GetClip(Tracks[row].Get(), i, c)) clips.emplace_back(row, c);
    }
  }
  if (clips.empty()) return nullptr;
  auto& [row, clip] = clips[std::uniform_int_distribution<size_t>(0, clips.size() - 1)(Rng)];
  TClipInfo info;
  S->GetClipInfo(Tracks[row].Get(), clip.Get(), info);
  IInterface* track = Tracks[row].Get();
  // Reaches below 0 and beyond the program's end on purpose, so that corrected and refused places
  // are part of the test.
  std::uniform_int_distribution<int64_t> anywhere(-3000, 20000);
  // Six cases make seven kinds of command, since the first one moves either a clip or a
  // transition.
  switch (std::uniform_int_distribution<int>(0, 5)(Rng)) {
  case 0: {
    if (info.ClipType == 2) {
      // Its host: a video clip of the row that covers it.
      for (auto& [r, other] : clips) {
        TClipInfo h;
        if (r != row || !S->GetClipInfo(track, other.Get(), h) || h.ClipType != 0) continue;
        // The end is not part of the clip: one that covers 0 to 4000 hosts a transition at 3999,
        // while a transition at 4000 belongs to the clip that starts there.
        if (h.Position <= info.Position && info.Position < h.Position + h.OutPoint - h.InPoint) {
          auto* c = Create<TTransitionCommand>(S, track, clip.Get());
          c->Host = other;
          c->To = std::uniform_int_distribution<int64_t>(h.Position - 1000, h.Position + 6000)(Rng);
          return c;
        }
      }
      return nullptr;
    }
    auto* c = Create<TMoveCommand>(S, track, clip.Get());
    c->To = anywhere(Rng);
    return c;
  }
  case 1: {
    auto* c = Create<TTrimCommand>(S, track, clip.Get());
    // A transition is trimmed at its end only.
    c->IsIn = info.ClipType != 2 && Rng() % 2;
    c->To = std::uniform_int_distribution<int64_t>(-500, 6000)(Rng);
    return c;
  }
  case 2: {
    // A split needs 2 ms. With 1 ms left, the range of offsets below would run from 1 to 0, which
    // the distribution does not allow.
    if (info.ClipType == 2 || info.OutPoint - info.InPoint < 2) return nullptr;
    auto* c = Create<TSplitCommand>(S, track, clip.Get());
    c->Offset = std::uniform_int_distribution<int64_t>(1, info.OutPoint - info.InPoint - 1)(Rng);
    return c;
  }
  case 3:
    return info.ClipType == 2 ? nullptr : Create<TRemoveCommand>(S, track, clip.Get());
  case 4: {
    if (info.ClipType != 1) return nullptr;
    auto* c = Create<TFadeCommand>(S, track, clip.Get());
    c->In = std::uniform_int_distribution<int>(0, 2000)(Rng);
    c->Out = std::uniform_int_distribution<int>(0, 2000)(Rng);
    return c;
  }
  default: {
    int link = 0;
    if (!S->GetClipProperty(clip.Get(), L"LINK", link) || link == 0) return nullptr;
    auto* c = Create<TLinkCommand>(S, track, clip.Get());
    // Starts at 1, because a link of 0 counts as none and the clip would drop out of later link
    // edits.
    c->Value = std::uniform_int_distribution<int>(1, 0x7FFFFFFF)(Rng);
    return c;
  }
  }
}

// Each edit is tried by itself and taken back, so all steps start from the program BuildProgram
// made. A failure therefore depends on one command, not on the edits before it.
TEST_F(ServiceOverEngine, RandomEditsEachUndoToTheSameText) {
  TScratch dir;
  BuildProgram(dir);
  TOwned<TCommandManager> undo(Create<TCommandManager>());
  // A fixed seed repeats the same edits from run to run, so a failing step number can be found
  // again.
  std::mt19937 rng(20261219);
  int changed = 0, tried = 0;
  std::map<std::string, int> kinds;
  for (int step = 0; step < 400; ++step) {
    TEditCommand* cmd = RandomEdit(Intf.Get(), Tracks, rng);
    // A pick that does not apply still uses up a step, so fewer than 400 edits are tried.
    if (!cmd) continue;
    ++kinds[Narrow(cmd->ClassName())];
    SCOPED_TRACE("step " + std::to_string(step) + ": " + Narrow(cmd->ClassName()));
    ++tried;
    const WideString before = Text();
    if (!cmd->Execute()) {
      // A refused command was not given to the manager, so it has to be freed here.
      Free(cmd);
      ASSERT_EQ(Text(), before) << "a refused edit changed the program";
      continue;
    }
    const WideString after = Text();
    if (after != before) ++changed;
    undo->AddCommand(cmd);
    // Undo, redo and undo again: the second undo shows that the redo left the command with the
    // right values to revert to.
    undo->Undo();
    ASSERT_EQ(Text(), before) << "undo of:\n" << Narrow(after);
    undo->Redo();
    ASSERT_EQ(Text(), after);
    undo->Undo();
    ASSERT_EQ(Text(), before);
    // The command now lies on the redo stack; clearing frees it and gives the next edit an empty
    // manager.
    undo->Clear();
  }
  EXPECT_GT(tried, 200);
  // Keeps the test from passing on edits that were accepted but left the text as it was.
  EXPECT_GT(changed, 150);  // the edits really edited
  // Move, transition, trim, split, remove, fade and link. The engine has to offer a transition for
  // this to hold.
  EXPECT_EQ(kinds.size(), 7u);  // of every kind
}

// Here the edits pile up: each is picked from the timeline the earlier ones left, so the group
// undoes correctly only in exact reverse order.
TEST_F(ServiceOverEngine, ChainOfEditsUndoesAndRedoesAsAGroup) {
  TScratch dir;
  BuildProgram(dir);
  TOwned<TCommandManager> undo(Create<TCommandManager>());
  std::mt19937 rng(4711);
  const WideString start = Text();
  undo->BeginGroup();
  int applied = 0;
  for (int step = 0; step < 120; ++step) {
    TEditCommand* cmd = RandomEdit(Intf.Get(), Tracks, rng);
    if (!cmd) continue;
    if (cmd->Execute()) {
      undo->AddCommand(cmd);
      ++applied;
    } else {
      // The group holds applied commands only. One that was refused must stay out, or the undo
      // would revert something that was not done.
      Free(cmd);
    }
  }
  undo->EndGroup();
  ASSERT_GT(applied, 50);
  const WideString end = Text();
  // If the edits had cancelled each other out, the comparisons after this would prove nothing.
  ASSERT_NE(end, start);
  undo->Undo();
  EXPECT_EQ(Text(), start);
  undo->Redo();
  EXPECT_EQ(Text(), end);
}

// ---------------------------------------------------------------------------------------
TEST_F(ServiceOverEngine, DamagedAndHostileTextsChangeNothing) {
  TScratch dir;
  BuildProgram(dir);
  const WideString good = Text();
  ASSERT_GT(good.size(), 200u);

  // Changes the first place where the text occurs. A text that is not found fails the test;
  // otherwise the case would load the unchanged project.
  auto replaced = [&](const WideString& what, const WideString& with) {
    WideString t = good;
    const size_t at = t.find(what);
    EXPECT_NE(at, WideString::npos) << Narrow(what);
    if (at != WideString::npos) t.replace(at, what.size(), with);
    return t;
  };
  std::vector<std::pair<const char*, WideString>> texts = {
      {"empty", L""},
      {"words", L"This is not a project at all."},
      {"newer version", replaced(L"VEPROJECT 1", L"VEPROJECT 9")},
      {"other rate", replaced(L"rate 1000", L"rate 25")},
      {"huge number", replaced(L" pos=0 ", L" pos=999999999999999999999999 ")},
      {"unknown media", replaced(L"media=1 ", L"media=77 ")},
      {"unknown key", replaced(L" in=0 ", L" in=0 evil=1 ")},
      {"open quote", replaced(L"name=\"", L"name=\"\\")},
      {"no end", replaced(L"\r\nend", L"")},
      {"text after the end", good + L"\r\nclip"},
  };
  // Every cut of the text, at line ends and inside lines.
  for (size_t k = 0; k < good.size(); ++k)
    if (k % 13 == 0 || good[k] == L'\r' || (k > 0 && good[k - 1] == L'\n')) texts.emplace_back("cut", good.substr(0, k));

  for (auto& [name, text] : texts) {
    SCOPED_TRACE(std::string(name) + ": " + Narrow(text.substr(0, 60)));
    EXPECT_FALSE(Intf->LoadProject(text));
    EXPECT_FALSE(Service->GetLastLoadError().empty());
    // An unknown project has a status of its own, accepted here by name beside the failure codes.
    EXPECT_TRUE(FAILED(Service->GetLastLoadStatus()) || Service->GetLastLoadStatus() == ve::kStatusUnknownProject);
    // Stops at the first text that changed the timeline, because the cases after it rely on the
    // good program still being there.
    ASSERT_EQ(Text(), good);
  }
  // A refused text must not bring up the list of missing files.
  EXPECT_EQ(Recorder->Calls, 0);
  // And the text itself still loads.
  EXPECT_TRUE(Intf->LoadProject(good));
  EXPECT_EQ(Text(), good);
}

// A media record the media layer would not give back is refused with the reason; one at
// the limits loads offline and saves and loads again to the same text.
TEST_F(ServiceOverEngine, MediaRecordsOutsideTheLimitsAreRefused) {
  TScratch dir;
  BuildProgram(dir);
  const WideString good = Text();
  // With the file out of the way, the project's own record is what describes a.avi, so the changed
  // values below are the ones that count.
  ASSERT_TRUE(MoveFileW((dir / L"a.avi").c_str(), (dir / L"a.bak").c_str()));
  auto with = [&](const WideString& Key, const WideString& Value) {
    WideString t = good;
    // In a.avi's record.
    const size_t line = t.rfind(L"\r\nmedia ", t.find(L"a.avi\""));
    // The search for the end starts one past the space before the key, or it would find that space
    // again. For "a" the part replaced runs from " a=" up to the next space, so the key must not
    // be the last one on its line.
    const size_t at = t.find(L" " + Key + L"=", line), end = t.find(L' ', at + 1);
    EXPECT_NE(at, WideString::npos) << Narrow(Key);
    return t.replace(at, end - at, L" " + Key + L"=" + Value);
  };
  const struct {
    const char* What;
    WideString Text;
  } refused[] = {
      {"1025 channels", with(L"a", L"48000/1025")},
      {"rate 10,000,001", with(L"a", L"10000001/2")},
      {"frame rate not in lowest terms", with(L"fps", L"50/2")},
      {"aspect not in lowest terms", with(L"dar", L"32:18")},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.What);
    EXPECT_FALSE(Intf->LoadProject(c.Text));
    // This status sets a readable record with values out of range apart from a damaged text.
    EXPECT_EQ(Service->GetLastLoadStatus(), HRESULT(ve::kStatusMediaOutOfLimits));
    EXPECT_NE(Service->GetLastLoadError().find(L"1024 sound channels"), UnicodeString::npos);
    EXPECT_EQ(Text(), good);
  }
  // Exactly at both limits; 10000001 and 1025 were refused above.
  ASSERT_TRUE(Intf->LoadProject(with(L"a", L"10000000/1024")));
  EXPECT_EQ(Service->GetLastLoadStatus(), S_FALSE);  // a.avi is missing
  const WideString saved = Text();
  EXPECT_NE(saved.find(L" a=10000000/1024 "), WideString::npos);
  // Loading what was saved from offline media shows that the record lost nothing on the way.
  ASSERT_TRUE(Intf->LoadProject(saved));
  EXPECT_EQ(Text(), saved);
}

TEST_F(ServiceOverEngine, MissingMovedAndShortenedMedia) {
  TScratch dir;
  BuildProgram(dir);
  const WideString saved = Text();
  const std::wstring a = dir / L"a.avi", b = dir / L"b.avi";

  // Missing: a.avi feeds two video clips and an audio clip, and is listed once.
  ASSERT_TRUE(MoveFileW(a.c_str(), (dir / L"a.bak").c_str()));
  // Missing media do not make a load fail. It returns true, and the status S_FALSE and the list
  // tell that something is absent.
  ASSERT_TRUE(Intf->LoadProject(saved));
  EXPECT_EQ(Service->GetLastLoadStatus(), S_FALSE);
  EXPECT_EQ(Recorder->Calls, 1);
  EXPECT_EQ(Recorder->Files, std::vector<UnicodeString>{a});
  EXPECT_EQ(Text(), saved);  // offline clips keep their description

  // Moved: b.avi is now elsewhere; both files are listed, in the order of the text.
  CreateDirectoryW((dir / L"moved").c_str(), nullptr);
  ASSERT_TRUE(MoveFileW(b.c_str(), (dir / L"moved\\b.avi").c_str()));
  ASSERT_TRUE(Intf->LoadProject(saved));
  EXPECT_EQ(Recorder->Calls, 2);
  // The moved file is listed under its old path.
  EXPECT_EQ(Recorder->Files, (std::vector<UnicodeString>{a, b}));
  EXPECT_EQ(Text(), saved);

  // Back in place: the same text again, and no list.
  ASSERT_TRUE(MoveFileW((dir / L"a.bak").c_str(), a.c_str()));
  ASSERT_TRUE(MoveFileW((dir / L"moved\\b.avi").c_str(), b.c_str()));
  ASSERT_TRUE(Intf->LoadProject(saved));
  // Still 2: with all files in place the list is not shown.
  EXPECT_EQ(Recorder->Calls, 2);
  EXPECT_EQ(Service->GetLastLoadStatus(), S_OK);
  EXPECT_EQ(Text(), saved);

  // Shortened: a.avi is now 1 s long; its clips keep what still fits.
  ASSERT_TRUE(CopyFileW(MediaFile(L"clip1s.avi").c_str(), a.c_str(), FALSE));
  ASSERT_TRUE(Intf->LoadProject(saved));
  // A file that became shorter is not a missing one, so there is no list for it either.
  EXPECT_EQ(Recorder->Calls, 2);
  FetchTracks();  // the loaded program has tracks of its own
  int n = 0;
  ASSERT_TRUE(Intf->GetClipCount(Tracks[0].Get(), n));
  int shortened = 0;
  for (int i = 0; i < n; ++i) {
    TIntf<IInterface> c;
    TClipInfo info;
    ASSERT_TRUE(Intf->GetClip(Tracks[0].Get(), i, c));
    ASSERT_TRUE(Intf->GetClipInfo(Tracks[0].Get(), c.Get(), info));
    // The clips of a.avi are told by their source, now about 1 s long, while b.avi still has 4 s.
    if (info.ClipType == 0 && info.SourceDuration < 2000) {
      ++shortened;
      EXPECT_LE(info.OutPoint, info.SourceDuration);
      // A shortened clip must keep something to play.
      EXPECT_LT(info.InPoint, info.OutPoint);
    }
  }
  // The clips of a.avi at 0 and at 9 s on the video row.
  EXPECT_EQ(shortened, 2);
  EXPECT_NE(Text(), saved);
}

// ---------------------------------------------------------------------------------------
TEST_F(ServiceOverEngine, ProjectFilesRoundTripAndCutFilesChangeNothing) {
  TScratch dir;
  BuildProgram(dir);
  const WideString text = Text();
  const std::wstring file = dir / L"movie.rwsp";
  UnicodeString error;
  ASSERT_TRUE(WriteProjectFile(file, text, &error)) << Narrow(error);
  const std::string bytes = ReadBytes(file);
  // The mark takes 3 bytes and the last line end 2, so more than 5 means there is text between
  // them, and the cuts below stay within the bytes.
  ASSERT_GT(bytes.size(), 5u);
  EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
  // The saved text has no line end of its own, and the file adds just one, so no empty line may
  // appear.
  EXPECT_EQ(bytes.find("\r\n\r\n"), std::string::npos);

  UnicodeString read;
  ASSERT_TRUE(ReadProjectFile(file, read, &error)) << Narrow(error);
  EXPECT_EQ(read, text + L"\r\n");
  // Puts an empty program in place first. Without it, the load that follows could do nothing and
  // still seem to work.
  Intf->LoadProject(L"VEPROJECT 1\r\nrate 1000\r\ntrack video\r\ntrack audio 1\r\ntrack audio 2\r\nend");
  ASSERT_NE(Text(), text);
  ASSERT_TRUE(Intf->LoadProject(read));
  EXPECT_EQ(Text(), text);

  // Without the mark, and with LF line ends, it reads the same.
  std::string plain = bytes.substr(3);
  std::string lf;
  for (char c : plain)
    if (c != '\r') lf += c;
  WriteBytes(dir / L"plain.rwsp", lf);
  UnicodeString read2;
  ASSERT_TRUE(ReadProjectFile(dir / L"plain.rwsp", read2));
  EXPECT_EQ(read2, read);

  // Cut in half: read, refused by the engine, the timeline stays.
  WriteBytes(dir / L"cut.rwsp", bytes.substr(0, bytes.size() / 2));
  UnicodeString cut;
  // Reading does not judge the content, so half a project is read successfully and it is the
  // service that refuses it.
  ASSERT_TRUE(ReadProjectFile(dir / L"cut.rwsp", cut));
  EXPECT_FALSE(Intf->LoadProject(cut));
  EXPECT_EQ(Text(), text);
}

TEST(ProjectFiles, RefusedFilesSayWhy) {
  TScratch dir;
  // The first case has a lead byte without its continuation byte. The second is given its length,
  // since a plain literal would end at the NUL.
  struct {
    const char* Name;
    std::string Bytes;
  } cases[] = {
      {"not UTF-8", "\xEF\xBB\xBFVEPROJECT 1\r\nname=\"\xC3\x28\"\r\n"},
      {"a NUL", std::string("VEPROJECT 1\r\n\0end\r\n", 20)},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteBytes(dir / L"p.rwsp", c.Bytes);
    UnicodeString text = L"kept", error;
    EXPECT_FALSE(ReadProjectFile(dir / L"p.rwsp", text, &error));
    // A failed read leaves the caller's text alone.
    EXPECT_EQ(text, L"kept");
    EXPECT_FALSE(error.empty());
  }
  // Too large to be a project.
  HANDLE h = CreateFileW((dir / L"big.rwsp").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  LARGE_INTEGER at;
  // One byte over the limit. Moving the file pointer there and setting the end of the file gives
  // it that size without writing any data.
  at.QuadPart = MaxProjectFileSize + 1;
  SetFilePointerEx(h, at, nullptr, FILE_BEGIN);
  SetEndOfFile(h);
  CloseHandle(h);
  UnicodeString text, error;
  EXPECT_FALSE(ReadProjectFile(dir / L"big.rwsp", text, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(ReadProjectFile(dir / L"none.rwsp", text, &error));
  // An empty file is an empty text (which the engine then refuses).
  WriteBytes(dir / L"empty.rwsp", "");
  EXPECT_TRUE(ReadProjectFile(dir / L"empty.rwsp", text, &error));
  EXPECT_EQ(text, L"");
}

TEST(ProjectFiles, SavingOverAFileReplacesItWholeOrNotAtAll) {
  TScratch dir;
  const std::wstring file = dir / L"p.rwsp";
  const WideString first = L"VEPROJECT 1\r\nfirst";
  ASSERT_TRUE(WriteProjectFile(file, first));
  ASSERT_TRUE(WriteProjectFile(file, L"VEPROJECT 1\r\nsecond\r\nline"));
  // The bytes are compared whole, so nothing of the first text may be left behind.
  EXPECT_EQ(ReadBytes(file), "\xEF\xBB\xBFVEPROJECT 1\r\nsecond\r\nline\r\n");
  const std::string kept = ReadBytes(file);

  // A file held open by someone else, and a read-only file: the old one stays whole.
  {
    // This handle lets others read but not write, delete or rename the file, so it cannot be
    // replaced while held.
    HANDLE held = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    UnicodeString error;
    EXPECT_FALSE(WriteProjectFile(file, L"VEPROJECT 1\r\nthird", &error));
    EXPECT_FALSE(error.empty());
    // Closed before the next attempt, so that the read-only attribute alone makes that one fail.
    CloseHandle(held);
  }
  EXPECT_EQ(ReadBytes(file), kept);
  ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(WriteProjectFile(file, L"VEPROJECT 1\r\nfourth"));
  // Windows does not delete a read-only file, so the attribute is removed before the folder is
  // cleaned up.
  SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(ReadBytes(file), kept);
  // No temporary file stays behind.
  EXPECT_EQ(dir.List(), std::vector<std::wstring>{L"p.rwsp"});

  // A folder that does not exist: nothing is written anywhere.
  EXPECT_FALSE(WriteProjectFile(dir / L"no\\such\\p.rwsp", first));
  // The folders on the way are not created either.
  EXPECT_EQ(dir.List(), std::vector<std::wstring>{L"p.rwsp"});
}

TEST(ProjectFiles, LinesAreSplitAtEveryBreak) {
  // CR LF, a lone LF and a lone CR each end one line, so "a\r\r\n" is "a" and an empty line. A
  // missing last line end is added, one that is there is not doubled, and an empty text stays
  // empty.
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"", L""},
      {L"a", L"a\r\n"},
      {L"a\r\n", L"a\r\n"},
      {L"a\nb\rc\r\nd", L"a\r\nb\r\nc\r\nd\r\n"},
      {L"a\n\nb", L"a\r\n\r\nb\r\n"},
      {L"\r\n", L"\r\n"},
      {L"a\r\r\n", L"a\r\n\r\n"},
  };
  for (auto& [in, out] : cases) EXPECT_EQ(NormalizeProjectLines(in), out) << Narrow(in);
}

}  // namespace
RW_REGISTER(TMissingList) {}
RW_REGISTER(TEditCommand) {}
RW_REGISTER(TMoveCommand) {}
RW_REGISTER(TTrimCommand) {}
RW_REGISTER(TSplitCommand) {}
RW_REGISTER(TRemoveCommand) {}
RW_REGISTER(TTransitionCommand) {}
RW_REGISTER(TFadeCommand) {}
RW_REGISTER(TLinkCommand) {}
