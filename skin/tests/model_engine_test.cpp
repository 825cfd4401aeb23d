// The engine's folder, reload and listeners, and parts applied to controls.
#include <algorithm>
#include <string>
#include <vector>

#include "controls.h"
#include "model_support.h"
#include "rw_test.h"

namespace {

// Points to the running test's list, or is null when nobody records. The test that sets it resets
// it before its list and its controls go.
std::vector<std::wstring>* gTrail = nullptr;

}  // namespace

// A windowed control that records every skin-changed notice it gets.
class TSkinProbe : public TCustomControl {
  RW_CLASS(TSkinProbe, TCustomControl)
public:
  void CMSkinChanged(TMessage& Message) {
    // Probes also serve in the placement test, where no trail is set, so the handler must work
    // without one.
    if (gTrail) gTrail->push_back(Name());
    Message.Result = 0;
  }
};

// A graphic control has no window handle, so a broadcast that walked windows would miss it. This
// probe shows that the walk follows the control tree.
class TSkinLeafProbe : public TGraphicControl {
  RW_CLASS(TSkinLeafProbe, TGraphicControl)
public:
  void CMSkinChanged(TMessage& Message) {
    if (gTrail) gTrail->push_back(Name());
    Message.Result = 0;
  }
};

// Records the listener calls and what the old items looked like while they ran.
class TReloadWatcher : public TObject {
  RW_CLASS(TReloadWatcher, TObject)
public:
  void Listen(TObject* Sender, int Phase) {
    // Tag and phase make one word: a watcher tagged a records a0 for phase 0 and a1 for phase 1,
    // so the order of phases can be compared as a plain list.
    Calls.push_back(Tag + std::to_wstring(Phase));
    Senders.push_back(Sender);
    // Reads through a pointer taken before the reload, which works just as long as the old item
    // has not been freed.
    if (Watched) OldNameDuringCall = Watched->Name;
  }
  std::wstring Tag;
  std::vector<std::wstring> Calls;
  std::vector<TObject*> Senders;
  // Not owned. After a reload that dropped the item, the pointer must not be used again.
  TSkinItem* Watched = nullptr;
  std::wstring OldNameDuringCall;
};

// The registration ties the message number to the method; without it a probe would get
// CM_SKINCHANGED and record nothing. The watcher below needs no entry, since it is called as a
// listener and not by message.
RW_REGISTER(TSkinProbe) { b.message(CM_SKINCHANGED, &TSkinProbe::CMSkinChanged); }
RW_REGISTER(TSkinLeafProbe) { b.message(CM_SKINCHANGED, &TSkinLeafProbe::CMSkinChanged); }
RW_REGISTER(TReloadWatcher) {}

class SkinEngineReload : public SkinEngineTest {};

TEST_F(SkinEngineReload, ListenersRunOncePerPhaseWhileTheOldItemsLive) {
  Write(L"Controls.xml", R"(<Skin><Item name="Button"><Part /></Item></Skin>)");
  ASSERT_TRUE(Load(L"Extra.xml", R"(<Skin><Item name="Extra"><Part /></Item></Skin>)"));
  ASSERT_TRUE(Engine->LoadSkinFile(L"Controls"));
  TOwned<TReloadWatcher> a(Create<TReloadWatcher>()), b(Create<TReloadWatcher>());
  a->Tag = L"a";
  b->Tag = L"b";
  // Extra is watched because it is not in the reload list, so the reload really drops it.
  a->Watched = Item(L"Extra");
  using TL = TQzSkinEngine::TSkinListener;
  // A listener is an object together with a method. A fresh TL for the same pair counts as equal,
  // which is how the calls below find it again for removal.
  EXPECT_TRUE(Engine->AddSkinListener(TL(a.get(), &TReloadWatcher::Listen)));
  EXPECT_TRUE(Engine->AddSkinListener(TL(b.get(), &TReloadWatcher::Listen)));
  // Adding the same pair twice succeeds but leaves one entry; otherwise a0 and a1 would appear
  // twice below.
  EXPECT_TRUE(Engine->AddSkinListener(TL(a.get(), &TReloadWatcher::Listen))) << "registered once";

  ASSERT_TRUE(Engine->ReloadSkin());
  std::vector<std::wstring> all = a->Calls;
  all.insert(all.end(), b->Calls.begin(), b->Calls.end());
  EXPECT_EQ(a->Calls, (std::vector<std::wstring>{L"a0", L"a1"}));
  EXPECT_EQ(b->Calls, (std::vector<std::wstring>{L"b0", L"b1"}));
  EXPECT_EQ(a->Senders[0], Engine);
  EXPECT_EQ(a->OldNameDuringCall, L"Extra") << "the old item is alive while listeners run";
  // Only the reload list comes back by itself; the item of another file is gone.
  EXPECT_NE(Item(L"Button"), nullptr);
  // These two checks must keep their order: FindSkinItem loads Extra.xml on the miss, after which
  // the item would be there again.
  EXPECT_EQ(Item(L"Extra"), nullptr);
  EXPECT_NE(Engine->FindSkinItem(L"Extra"), nullptr) << "back when its file is named after it";

  // The watcher a leaves before the next reload, because its Watched still points to the item the
  // first reload dropped.
  EXPECT_TRUE(Engine->RemoveSkinListener(TL(a.get(), &TReloadWatcher::Listen)));
  EXPECT_FALSE(Engine->RemoveSkinListener(TL(a.get(), &TReloadWatcher::Listen)));
  a->Calls.clear();
  b->Calls.clear();
  Engine->ReloadSkin();
  EXPECT_TRUE(a->Calls.empty());
  // One reload means two calls, phase 0 and phase 1.
  EXPECT_EQ(b->Calls.size(), 2u);
  // Taken off before its owner frees it at the end of the test, since the listener refers to the
  // object itself.
  EXPECT_TRUE(Engine->RemoveSkinListener(TL(b.get(), &TReloadWatcher::Listen)));
}

TEST_F(SkinEngineReload, AChangedFolderReloadsTheSameFolderDoesNot) {
  TOwned<TReloadWatcher> w(Create<TReloadWatcher>());
  using TL = TQzSkinEngine::TSkinListener;
  Engine->AddSkinListener(TL(w.get(), &TReloadWatcher::Listen));
  // Setting the folder already in use must cost nothing: no reload, hence no listener call.
  Engine->SetSkinFolder(Folder);
  EXPECT_TRUE(w->Calls.empty());
  EXPECT_EQ(Engine->GetSkinFolder(), Folder);
  // The closing backslash matters, as file names are appended to the folder directly.
  const std::wstring other = Folder + L"Other\\";
  CreateDirectoryW(other.c_str(), nullptr);
  // Controls is the name in the reload list, so this file is read by the folder change itself,
  // without a LoadSkinFile call.
  FILE* f = _wfopen((other + L"Controls.xml").c_str(), L"wb");
  ASSERT_NE(f, nullptr);
  fputs("<Skin><Item name=\"FromOther\"><Part /></Item></Skin>", f);
  fclose(f);
  Engine->SetSkinFolder(other);
  EXPECT_EQ(w->Calls.size(), 2u);
  EXPECT_NE(Item(L"FromOther"), nullptr);
  // Going back is a change too and drops what the other folder supplied.
  Engine->SetSkinFolder(Folder);
  EXPECT_EQ(Item(L"FromOther"), nullptr);
  Engine->RemoveSkinListener(TL(w.get(), &TReloadWatcher::Listen));
  // The file goes first because RemoveDirectoryW removes empty directories only.
  DeleteFileW((other + L"Controls.xml").c_str());
  RemoveDirectoryW(other.c_str());
}

TEST_F(SkinEngineReload, BroadcastReachesEveryControlDepthFirst) {
  std::vector<std::wstring> trail;
  gTrail = &trail;
  TSkinProbe* root = Create<TSkinProbe>(static_cast<TComponent*>(nullptr));
  root->SetName(L"root");
  auto add = [&](TWinControl* parent, const wchar_t* name) {
    // root owns each control made here while the parent varies, so the tree's shape is independent
    // of who frees it: Free(root) at the end releases them together.
    TSkinProbe* c = Create<TSkinProbe>(static_cast<TComponent*>(root));
    c->SetName(name);
    c->SetParent(parent);
    return c;
  };
  TSkinProbe* a = add(root, L"a");
  add(a, L"a1");
  add(a, L"a2");
  add(root, L"b");
  TSkinLeafProbe* leaf = Create<TSkinLeafProbe>(static_cast<TComponent*>(root));
  leaf->SetName(L"leaf");
  leaf->SetParent(a);
  TQzSkinEngine::BroadcastSkinChanged(root);
  // Recording stops before the controls are freed and before trail goes out of scope.
  gTrail = nullptr;
  ASSERT_EQ(trail.size(), 6u);
  EXPECT_EQ(trail[0], L"root");
  EXPECT_EQ(trail[1], L"a");
  EXPECT_EQ(trail[5], L"b") << "a's children before a's next sibling";
  // Entries 2, 3 and 4 are the children of a. They are sorted because the test fixes no order
  // between windowed and graphic children.
  std::vector<std::wstring> inside(trail.begin() + 2, trail.begin() + 5);
  std::sort(inside.begin(), inside.end());
  EXPECT_EQ(inside, (std::vector<std::wstring>{L"a1", L"a2", L"leaf"}));
  // A null root is accepted and does nothing.
  TQzSkinEngine::BroadcastSkinChanged(nullptr);
  Free(root);
}

TEST_F(SkinEngineReload, PartsPlaceColourEnableAndFontTheirControls) {
  ASSERT_TRUE(Load(L"apply.xml", R"(<Skin><Item name="Ap">
      <Part RelPos="3" X="5" Y="6" Width="20" Height="10" Enabled="False"><Font Name="Verdana" Color="clYellow" />
        <State><Color>clNavy</Color></State></Part>
      <Part RelPos="8" X="1" Y="2" X2="3" Y2="4" Visible="0" />
      <Part Width="33" />
    </Item></Skin>)"));
  TSkinProbe* parent = Create<TSkinProbe>(static_cast<TComponent*>(nullptr));
  parent->SetBounds(0, 0, 200, 100);
  TSkinProbe* child = Create<TSkinProbe>(static_cast<TComponent*>(parent));
  // The starting bounds differ from the values expected below, so an attribute that was not
  // applied would show.
  child->SetBounds(7, 8, 40, 30);
  child->SetParent(parent);
  // Places are reckoned from the client area, which a border could make smaller than the 200 x 100
  // of the bounds.
  const int pw = parent->ClientWidth(), ph = parent->ClientHeight();

  // RelPos 3 measures X and Y from the right and bottom edges. In a client area 200 x 100, Left is
  // 200 - 20 - 5 = 175 and Top is 100 - 10 - 6 = 84; the anchors follow that corner.
  TSkinItemPart::ApplyToControl(Part(L"Ap", 0), child);
  EXPECT_EQ(child->Left(), pw - 20 - 5);
  EXPECT_EQ(child->Top(), ph - 10 - 6);
  EXPECT_EQ(child->Width(), 20);
  EXPECT_TRUE(child->Anchors() == (TAnchors{akRight, akBottom}));
  EXPECT_EQ(child->Color(), clNavy);
  EXPECT_FALSE(child->Enabled());
  EXPECT_EQ(child->Font()->Name(), L"Verdana");
  EXPECT_EQ(child->Font()->Color(), clYellow);

  // RelPos 8 stretches between all four offsets: with a client width of 200 the control is 200 - 3
  // - 1 = 196 wide. The part has no Enabled attribute, so the child stays disabled from the part
  // before.
  TSkinItemPart::ApplyToControl(Part(L"Ap", 1), child);
  EXPECT_EQ(child->Left(), 1);
  EXPECT_EQ(child->Top(), 2);
  EXPECT_EQ(child->Width(), pw - 3 - 1);
  EXPECT_EQ(child->Height(), ph - 4 - 2);
  EXPECT_FALSE(child->Visible());
  EXPECT_FALSE(child->Enabled()) << "true values are not applied";

  // Without a parent only the size is taken; the place stays.
  TSkinProbe* lone = Create<TSkinProbe>(static_cast<TComponent*>(nullptr));
  lone->SetBounds(3, 4, 10, 11);
  TSkinItemPart::ApplyToControl(Part(L"Ap", 2), lone);
  EXPECT_EQ(lone->Left(), 3);
  EXPECT_EQ(lone->Width(), 33);
  // The part gives no Height, and 0 leaves the control's own 11 alone.
  EXPECT_EQ(lone->Height(), 11);
  // Either side may be null; the call then does nothing.
  TSkinItemPart::ApplyToControl(nullptr, lone);
  TSkinItemPart::ApplyToControl(Part(L"Ap", 2), nullptr);
  Free(lone);
  // The child is owned by parent and goes with it, so it is not freed separately.
  Free(parent);
}

TEST_F(SkinEngineReload, ImagesAreSharedByNameAndMissingOnesAreNotCached) {
  TOwned<TBitmap> bmp(Create<TBitmap>());
  bmp->SetPixelFormat(pf24bit);
  bmp->SetSize(20, 10);
  bmp->SaveToFile(Folder + L"shared.bmp");
  // The second state spans columns 10 to 30 of a picture 20 wide. It is there to fail the check of
  // its rectangle.
  ASSERT_TRUE(Load(L"img1.xml", R"(<Skin><Item name="I1"><Graphic Name="shared.bmp" />
      <Part><State Left="0" Top="0" Width="20" Height="10" /><State Left="10" Top="0" Width="20" Height="10" /></Part>
      <Part><Graphic Name="nothere.bmp" /><State Width="5" Height="5" /></Part></Item></Skin>)"));
  // The other spelling shows that the cache matches names without regard to case.
  ASSERT_TRUE(Load(L"img2.xml", R"(<Skin><Item name="I2"><Part><Graphic Name="SHARED.bmp" /><State /></Part></Item></Skin>)"));
  TBitmap* a = State(L"I1", 0, 0)->GetBitmap();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Width(), 20);
  EXPECT_EQ(State(L"I2", 0, 0)->GetBitmap(), a) << "one loaded copy for both files";
  EXPECT_EQ(Engine->Images()->Count(), 1);

  TSkinItemState* outside = State(L"I1", 0, 1);
  EXPECT_EQ(outside->GetWidth(), 20) << "reported as given until the image was checked";
  // Fetching the bitmap is what checks the rectangle: 10 + 20 = 30 exceeds 20. Sizes read before
  // that first fetch are unchecked, so code that needs a reliable size must fetch first.
  outside->GetBitmap();
  EXPECT_EQ(outside->GetWidth(), 0) << "a rectangle reaching outside its image becomes empty";
  EXPECT_TRUE(outside->IsEmpty());

  TSkinItemState* whole = State(L"I2", 0, 0);
  EXPECT_EQ(whole->GetWidth(), 0) << "no rectangle given: nothing to draw";

  EXPECT_EQ(State(L"I1", 1, 0)->GetBitmap(), nullptr);
  // Asked twice so that a failure remembered from the first call would show in the count below.
  EXPECT_EQ(State(L"I1", 1, 0)->GetBitmap(), nullptr);
  EXPECT_EQ(Engine->Images()->Count(), 1) << "a missing image is tried again next time, never cached";

  // A reload frees the cache after the listeners ran.
  Engine->ReloadSkin();
  // Pictures are loaded on demand, so the cache stays empty after the reload. Bitmap pointers
  // taken earlier, such as a, must not be used from here on.
  EXPECT_EQ(Engine->Images()->Count(), 0);
}

TEST_F(SkinEngineReload, PictureNamesStayInsideTheSkinFolder) {
  TOwned<TBitmap> bmp(Create<TBitmap>());
  bmp->SetPixelFormat(pf24bit);
  bmp->SetSize(4, 4);
  CreateDirectoryW((Folder + L"sub").c_str(), nullptr);
  bmp->SaveToFile(Folder + L"sub\\in.bmp");
  const std::wstring parent = Folder.substr(0, Folder.find_last_of(L'\\', Folder.size() - 2) + 1);
  const std::wstring outside = parent + L"rw_outside_skin.bmp";
  // The picture really exists outside the folder; a null result below therefore comes from the
  // rule on names and not from a missing file.
  bmp->SaveToFile(outside);
  const std::wstring up = L"..\\" + outside.substr(parent.size());
  // Relative names load with either slash and with a leading dot. Names that climb out, start at a
  // root or a drive, name a server or carry a colon give no picture.
  const struct {
    std::wstring Name;
    bool Loads;
  } cases[] = {
      {L"sub\\in.bmp", true},
      {L"sub/in.bmp", true},
      {L"./sub/in.bmp", true},
      {up, false},
      {L"sub\\" + up, false},
      {L"sub\\...\\" + up.substr(3), false},
      {outside, false},
      {L"\\" + outside.substr(2), false},
      {L"\\\\localhost\\c$\\x.bmp", false},
      {L"//localhost/c$/x.bmp", false},
      {L"sub\\in.bmp:stream", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(rwtest_detail::Narrow(c.Name));
    // LoadGraphic hands over a new object, which the TOwned frees, and null stands for a refused
    // name.
    TOwned<TGraphic> g(Engine->Reader()->LoadGraphic(c.Name, L"", 1, L""));
    EXPECT_EQ(g.get() != nullptr, c.Loads);
  }
  // Deleted by hand because it lies outside the test's own folder.
  DeleteFileW(outside.c_str());
}

TEST(SkinEngineUnit, MakesTheNamedGlobalEngineOnceAndFreesIt) {
  // The test relies on no other test leaving a global engine behind, since the next call would
  // then keep that one.
  ASSERT_EQ(SkinEngine, nullptr);
  InitSkinEngineUnit();
  ASSERT_NE(SkinEngine, nullptr);
  EXPECT_EQ(SkinEngine->Name(), L"SkinEngine");
  TQzSkinEngine* first = SkinEngine;
  // A second start keeps the existing engine, so pointers to it stay valid.
  InitSkinEngineUnit();
  EXPECT_EQ(SkinEngine, first);
  EXPECT_EQ(SkinEngine->ReloadList, (std::vector<UnicodeString>{L"Controls"}));
  // The language manager's selection reaches the engine's LangID.
  ASSERT_NE(SkinLanguageIDHandler, nullptr);
  // The start also installs this handler. DoneSkinEngineUnit clears it together with the engine,
  // so nothing can call into a freed engine through it.
  SkinLanguageIDHandler(1033);
  EXPECT_EQ(SkinEngine->LangID, 1033);
  DoneSkinEngineUnit();
  EXPECT_EQ(SkinEngine, nullptr);
  EXPECT_EQ(SkinLanguageIDHandler, nullptr);
}

namespace {
bool CollectSkin(const UnicodeString& Name, const UnicodeString& Folder, void* A, void* B) {
  // A carries the list to fill and B the stop flag, both passed through EnumSkins untouched.
  static_cast<std::vector<std::wstring>*>(A)->push_back(Name);
  EXPECT_EQ(Name, Folder);
  return B == nullptr;  // a non-nil B stops after the first
}
}  // namespace

TEST_F(SkinEngineReload, SkinsBesideTheProgramAreSelectedAndListed) {
  TQzFileSkinReader* reader = Engine->Reader();
  // Needs a Default skin with a Controls file in the Skin folder beside the test program.
  EXPECT_TRUE(reader->SelectSkin(L"Default"));
  EXPECT_EQ(reader->SkinName, L"Default");
  // The text \\Skin\\Default is 13 characters long, hence the number; comparing the tail keeps the
  // test independent of where the program lies.
  EXPECT_TRUE(SameText(reader->SkinFolder.substr(reader->SkinFolder.size() - 13), L"\\Skin\\Default"));
  EXPECT_NE(Engine->FindSkinItem(L"Button"), nullptr) << "the selected folder's Controls came back";
  EXPECT_FALSE(reader->SelectSkin(L"NoSuchSkin"));
  // A failed selection still drops the current skin: Button was found a moment ago and is gone
  // now.
  EXPECT_EQ(Engine->FindSkinItem(L"Button"), nullptr);

  std::vector<std::wstring> names;
  const int all = reader->EnumSkins(&names, nullptr, &CollectSkin);
  EXPECT_GE(all, 1);
  EXPECT_NE(std::find(names.begin(), names.end(), L"Default"), names.end());
  names.clear();
  int stop = 1;
  // The callback runs once and answers false, and that skin is not counted, so the count is 0
  // while names holds one entry.
  EXPECT_EQ(reader->EnumSkins(&names, &stop, &CollectSkin), 0) << "counting stops at the first false";
  EXPECT_EQ(names.size(), 1u);
  // Without a callback there is nothing to count.
  EXPECT_EQ(reader->EnumSkins(&names, nullptr, nullptr), 0);

  // A name with a folder part is read as it stands, whatever the skin folder.
  Write(L"Elsewhere.xml", R"(<Skin><Item name="Elsewhere"><Part /></Item></Skin>)");
  // The earlier selections moved the reader away from Folder, so a bare name would not find this
  // file.
  EXPECT_TRUE(Engine->LoadSkinFile(Folder + L"Elsewhere.xml"));
  EXPECT_NE(Item(L"Elsewhere"), nullptr);
}
