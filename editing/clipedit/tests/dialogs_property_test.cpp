// The clip property dialog: its lines' texts, a clip's trimmed length, an audio clip without
// video lines, read-only memos, its size and looks.
#include <windows.h>

#include "ClipProperty.h"
#include "MediaProperty.h"
#include "MediaResource.h"
#include "EngineQuery.h"
#include "QzMemo.h"
#include "dialogs_support.h"
#include "rw_test.h"

namespace {

// Keeps the memo's order, so tests may check lines by index. The form must still exist, but it may
// already be closed.
std::vector<std::string> LinesOf(TQzMemo* Memo) {
  std::vector<std::string> out;
  for (int i = 0; i < Memo->Lines()->Count(); ++i) out.push_back(rwtest_detail::Narrow(Memo->Lines()->Strings(i)));
  return out;
}

bool Has(const std::vector<std::string>& Lines, const std::string& Line) {
  return std::find(Lines.begin(), Lines.end(), Line) != Lines.end();
}

// For lines whose value depends on the file or the codec. rfind from position 0 matches only at
// the start of a line.
bool HasPrefix(const std::vector<std::string>& Lines, const std::string& Prefix) {
  return std::any_of(Lines.begin(), Lines.end(), [&](const std::string& l) { return l.rfind(Prefix, 0) == 0; });
}

// Sizes are in units of 1048576 bytes: 1572864 / 1048576 = 1.5. A rate with a zero denominator
// gives empty text instead of a division, and 128999 bit/s is cut down to 128 kbps, not rounded to
// 129.
TEST(PropertyTexts, ValuesHaveTheirUnits) {
  EXPECT_EQ(FileSizeText(1572864), L"1.5 MB");
  EXPECT_EQ(FileSizeText(1000), L"0.0 MB");
  EXPECT_EQ(FrameRateText(30000, 1001), L"29.97 fps");
  EXPECT_EQ(FrameRateText(25, 1), L"25.00 fps");
  EXPECT_EQ(FrameRateText(25, 0), L"");
  EXPECT_EQ(BitRateText(128999), L"128 kbps");
  EXPECT_EQ(ResolutionText(720, 576), L"720 * 576");
}

class ClipPropertyTest : public TDialogTest<TClipPropertyForm> {
protected:
  // Runs the dialog to its end with OK and leaves the closed form in Form, so tests read its memos
  // afterwards and TearDown frees it. Tests pass Kind 0 for a video clip and 1 for audio; without
  // Shot no picture is saved.
  TClipPropertyForm* Show(IClip* Clip, IAVResource* Resource, uint8_t Kind, const wchar_t* Shot = nullptr) {
    Form = Create<TClipPropertyForm>(Clip, Resource, Kind);
    ShowModalAnd(Form, [&] {
      EXPECT_EQ(Form->ClientWidth(), 325);
      EXPECT_EQ(Form->ClientHeight(), 356);
      if (Shot) SaveShot(Form, Shot);
      Click(Form->btnOk);
    });
    return Form;
  }
  // Both clips come from the same file, so what differs between the tests is the kind of clip, not
  // the media.
  TProject Project{L"clip4s.avi", L"clip4s.avi"};
};

TEST_F(ClipPropertyTest, AVideoClipShowsItsFileAndVideoLines) {
  int32_t rate = 0;
  ASSERT_EQ(Project.Video->GetFrameRate(&rate), S_OK);
  ASSERT_GT(rate, 0);
  int64_t actual = 0;
  // Multiplying first keeps the tenths in whole numbers: at 25 frames a second, 25 * 36 / 10 = 90
  // frames. Cut down to whole seconds, 3.6 s would read 00:00:03, but the dialog is expected to
  // say 00:00:04.
  ASSERT_EQ(Project.Video->SetOutPoint(rate * 36 / 10, &actual), S_OK);  // 3.6 s of the 4 s source
  Show(Project.Video.Get(), Project.VideoResource.Get(), 0, L"clip-property-dialog.png");
  const auto file = LinesOf(Form->mmoFileInfo), info = LinesOf(Form->mmoVideoInfo);
  // An ASSERT, since the lines are indexed next.
  ASSERT_EQ(file.size(), 3u);
  EXPECT_EQ(file[0], "Location: " + rwtest_detail::Narrow(FixturePath(L"clip4s.avi")));
  EXPECT_TRUE(HasPrefix(file, "Type: "));
  WIN32_FILE_ATTRIBUTE_DATA data{};
  ASSERT_TRUE(GetFileAttributesExW(FixturePath(L"clip4s.avi").c_str(), GetFileExInfoStandard, &data));
  // The low half of the size is the whole size for a file under 4 GB.
  EXPECT_EQ(file[2], "Size: " + rwtest_detail::Narrow(FileSizeText(data.nFileSizeLow)));
  EXPECT_TRUE(HasPrefix(info, "Video codec: "));
  EXPECT_TRUE(Has(info, "Duration: 00:00:04"));
  EXPECT_TRUE(Has(info, "Resolution: 64 * 48"));
  EXPECT_TRUE(Has(info, "Frame rate: 25.00 fps"));
  EXPECT_TRUE(HasPrefix(info, "Bit rate: "));
  // The file has sound too, yet a video clip lists no audio lines.
  EXPECT_FALSE(HasPrefix(info, "Sample rate: "));
  // Read-only, both.
  EXPECT_TRUE(Form->mmoFileInfo->ReadOnly());
  EXPECT_TRUE(Form->mmoVideoInfo->ReadOnly());
}

TEST_F(ClipPropertyTest, AnAudioClipShowsNoVideoLines) {
  Show(Project.Audio.Get(), Project.AudioResource.Get(), 1);
  const auto info = LinesOf(Form->mmoVideoInfo);
  EXPECT_EQ(LinesOf(Form->mmoFileInfo).size(), 3u);
  EXPECT_TRUE(HasPrefix(info, "Audio codec: "));
  EXPECT_TRUE(Has(info, "Sample rate: 44100 Hz"));
  EXPECT_TRUE(Has(info, "Channels: 1"));
  // 44100 samples of 16 bits in one channel make 705600 bits a second, cut down to 705 kbps.
  EXPECT_TRUE(Has(info, "Bit rate: 705 kbps"));
  // Duration counts as a video line here, so an audio clip must not show it.
  for (const char* video : {"Video codec: ", "Resolution: ", "Frame rate: ", "Duration: "})
    EXPECT_FALSE(HasPrefix(info, video)) << video;
}

// A missing clip is enough to leave both memos empty, even though a resource is given. The dialog
// still opens and closes with OK.
TEST_F(ClipPropertyTest, WithoutAClipOrResourceNothingIsShown) {
  Show(nullptr, Project.VideoResource.Get(), 0);
  EXPECT_EQ(Form->mmoFileInfo->Lines()->Count(), 0);
  EXPECT_EQ(Form->mmoVideoInfo->Lines()->Count(), 0);
}

}  // namespace

namespace {

class MediaPropertyTest : public TDialogTest<TMediaPropertyForm> {
protected:
  // The second file has no sound, but its resource is stored before a clip is tried, so
  // AudioResource can be used whatever becomes of the audio clip.
  TProject Project{L"clip4s.avi", L"pattern720.avi"};
};

TEST_F(MediaPropertyTest, AnItemWithBothStreamsShowsAllThreeGroups) {
  // The form gets a plain pointer to the item while TOwned keeps the ownership, so the item has to
  // outlive the modal run.
  TOwned<TAVResource> item(Create<TAVResource>(Project.VideoResource.Get()));
  Form = Create<TMediaPropertyForm>(static_cast<TComponent*>(nullptr));
  Form->Resource = item.get();
  ShowModalAnd(Form, [&] {
    EXPECT_EQ(Form->ClientWidth(), 325);
    EXPECT_EQ(Form->ClientHeight(), 391);
    SaveShot(Form, L"media-property-dialog.png");
    Click(Form->btnOk);
  });
  const auto file = LinesOf(Form->mmoFileInfo), video = LinesOf(Form->mmoVideoInfo), audio = LinesOf(Form->mmoAudioInfo);
  ASSERT_EQ(file.size(), 3u);
  EXPECT_EQ(file[0], "Location: " + rwtest_detail::Narrow(FixturePath(L"clip4s.avi")));
  // The exact counts catch an extra or missing line that the checks by text would pass over.
  ASSERT_EQ(video.size(), 5u);
  EXPECT_TRUE(Has(video, "Duration: 00:00:04"));
  EXPECT_TRUE(Has(video, "Resolution: 64 * 48"));
  EXPECT_TRUE(Has(video, "Frame rate: 25.00 fps"));
  ASSERT_EQ(audio.size(), 4u);
  EXPECT_TRUE(Has(audio, "Sample rate: 44100 Hz"));
  EXPECT_TRUE(Has(audio, "Bit rate: 705 kbps"));
  for (TQzMemo* m : {Form->mmoFileInfo, Form->mmoVideoInfo, Form->mmoAudioInfo}) EXPECT_TRUE(m->ReadOnly());
}

TEST_F(MediaPropertyTest, AnItemWithoutSoundHasNoAudioLines) {
  TOwned<TAVResource> item(Create<TAVResource>(Project.AudioResource.Get()));  // pattern720.avi: a picture only
  Form = Create<TMediaPropertyForm>(static_cast<TComponent*>(nullptr));
  Form->Resource = item.get();
  ShowModalAnd(Form, [&] { Click(Form->btnOk); });
  EXPECT_TRUE(Has(LinesOf(Form->mmoVideoInfo), "Resolution: 720 * 576"));
  // The group without a stream stays empty rather than listing labels without values.
  EXPECT_EQ(Form->mmoAudioInfo->Lines()->Count(), 0);
}

}  // namespace
