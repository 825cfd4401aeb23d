// The profile files shipped beside the program: every container, codec and encoder-list
// entry against the engine's format list, every default in its own option lists, the
// wizard's fixed indexes, and one short export with each profile's defaults read back by
// the host's ffprobe.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "ExportFixture.h"
#include "ProfilePane.h"
#include "ProfileSettings.h"
#include "WideFileUtils.h"
#include "export_support.h"
#include "rw_test.h"
#include "test_support.h"

using namespace exporttest;

namespace {

// Loads the engine's plugins before asking for the list. The result code is not looked at: a
// failure shows as an empty pointer, which each caller has to check.
TIntf<IFileFormatInfos> EngineFormats() {
  FCInitPlugins();
  TIntf<IFileFormatInfos> list;
  OvCreateInstance(&ve::CLSID_FileFormatInfos, nullptr, 0, &ve::iid_of<IFileFormatInfos>(),
                   reinterpret_cast<void**>(list.Put()));
  return list;
}

// Label for failure messages. The id is added because the name alone need not identify a format.
std::string Name(TProfileItem* Item) { return rwtest_detail::Narrow(Item->Name) + " (" + std::to_string(Item->Id) + ")"; }

bool ListHolds(TStrings* List, const UnicodeString& Text) { return List->IndexOf(Text) >= 0; }

// Compares codes and not text, so a list entry "AAC" matches the padded code "AAC ".
bool EncoderListHolds(TStrings* List, uint32_t Code) {
  for (int i = 0; i < List->Count(); ++i)
    if (EncoderListFourCC(List, i) == Code) return true;
  return false;
}

// One category file with its format file, and the positions that are used as constants. The
// containers are written with all four characters because they are compared with the unshortened
// text of the code.
struct Shipped {
  const wchar_t* categories;
  const wchar_t* formats;
  std::vector<std::pair<int, const char*>> fixed;  // wizard index -> container
};

const Shipped kShipped[] = {
    {L"profile.dat", L"format.dat", {{0, "WMV "}, {1, "AVI "}, {5, "MP4 "}, {8, "WEBM"}}},
    {L"profile2.dat", L"format2.dat", {{0, "MP4 "}, {3, "3GP "}, {7, "MP4 "}}},
};

// Each pair of files gets its own pane. Beside the single values, the test checks that the values
// agree with each other: category ids with the category file, defaults with the option lists, and
// codecs with the engine.
TEST(ShippedProfiles, EveryFormatIsOneTheEngineWritesWithItsDefaultsInItsLists) {
  TIntf<IFileFormatInfos> engine = EngineFormats();
  ASSERT_TRUE(engine) << "the engine's format list";
  for (const Shipped& s : kShipped) {
    SCOPED_TRACE(rwtest_detail::Narrow(s.formats));
    TTestPane pane(false);
    pane.Cats->LoadFromFile(WideAppFilePath(s.categories), true);
    pane.Formats->LoadFromFile(WideAppFilePath(s.formats), true);
    ASSERT_GT(pane.Formats->Count(), 0);
    ASSERT_GT(pane.Cats->Count(), 0);
    EXPECT_EQ(pane.Cats->LoadError(), L"");
    EXPECT_EQ(pane.Formats->LoadError(), L"");
    // Returns how many formats it switched off. It runs before the loop, so the Enabled checks
    // there already reflect the engine's view.
    EXPECT_EQ(DisableUnsupportedFormats(pane.Formats, engine.Get()), 0);
    for (int i = 0; i < pane.Formats->Count(); ++i) {
      TProfileItem* it = pane.Formats->Items(i);
      SCOPED_TRACE(Name(it));
      EXPECT_TRUE(it->Enabled);
      EXPECT_NE(pane.Cats->FindById(it->CategoryId), nullptr);
      // The search returns the first match. Getting i back means that no earlier item has the same
      // effective id.
      EXPECT_EQ(pane.Formats->IndexOfEffectiveId(it->EffectiveId()), i) << "ids are unique";
      EXPECT_FALSE(it->Name.empty());
      EXPECT_EQ(it->Extension.substr(0, 1), L".");
      // A code of 0 means that the stream is absent; one of the two may be missing, but not both.
      EXPECT_TRUE(it->VideoEncoder || it->AudioEncoder);
      if (it->VideoEncoder) {
        EXPECT_TRUE(ListHolds(it->ResolutionList, it->ResolutionText()));
        EXPECT_GE(it->IndexOfFrameRate(), 0);
        EXPECT_GE(it->IndexOfVideoBitrate(), 0);
        EXPECT_TRUE(EncoderListHolds(it->VideoEncoderList, it->VideoEncoder));
        EXPECT_EQ(EncoderListFourCC(it->VideoEncoderList, 0), it->VideoEncoder) << "the default comes first";
      } else {
        // Without a video codec there must be no encoder to choose from either.
        EXPECT_EQ(it->VideoEncoderList->Count(), 0);
      }
      if (it->AudioEncoder) {
        EXPECT_GE(it->IndexOfSampleRate(), 0);
        EXPECT_GE(it->IndexOfAudioBitrate(), 0);
        EXPECT_GE(it->IndexOfChannels(), 0);
        EXPECT_TRUE(EncoderListHolds(it->AudioEncoderList, it->AudioEncoder));
        EXPECT_EQ(EncoderListFourCC(it->AudioEncoderList, 0), it->AudioEncoder);
      } else {
        EXPECT_EQ(it->AudioEncoderList->Count(), 0);
      }
      // The engine's check leaves each default as it is.
      auto p = std::make_unique<TEncodeParams>();
      ClearEncodeParams(*p);
      ASSERT_TRUE(EncodeParamsFromProfile(it, *p));
      // The checker works on the record in place, so it gets a copy and the original stays for the
      // comparison. A default it had to correct would show as a differing byte even when the call
      // returns S_OK.
      auto checked = std::make_unique<TEncodeParams>(*p);
      TIntf<ICheckEncParams> checker;
      ASSERT_EQ(OvCreateInstance(&ve::CLSID_CheckEncParams, nullptr, 0, &ve::iid_of<ICheckEncParams>(),
                                 reinterpret_cast<void**>(checker.Put())), S_OK);
      EXPECT_EQ(checker->Check(checked.get()), S_OK);
      EXPECT_EQ(std::memcmp(checked.get(), p.get(), sizeof *p), 0);
    }
    // The wizard's fixed indexes pick these formats in the list of all formats.
    const int all = pane.Cats->IndexOfType(pctAll);
    ASSERT_GE(all, 0);
    TProfileCategory* cat = pane.Cats->Items(all);
    cat->FillItems();
    // Equal counts mean that no format is left out of the "all" category, for instance because of
    // its category id. A missing one would shift the fixed indexes.
    EXPECT_EQ(cat->Items->Count(), pane.Formats->Count());
    for (auto [index, container] : s.fixed) {
      ASSERT_LT(index, cat->Items->Count());
      // Turns the four characters into wide text by range, so the trailing space of "3GP " is part
      // of the comparison.
      EXPECT_EQ(FourCCToText(cat->Items->Items(index)->FourCC), UnicodeString(container, container + 4)) << index;
    }
  }
  TTestPane devices(false);
  devices.Formats->LoadFromFile(WideAppFilePath(L"format2.dat"), true);
  // Positions in the format list itself, the same two that the table above expects to be MP4.
  for (int i : {0, 7}) {
    TProfileItem* it = devices.Formats->Items(i);
    EXPECT_EQ(it->VideoEncoder, FourCCFromText(L"H264"));
    EXPECT_EQ(it->AudioEncoder, FourCCFromText(L"AAC"));
  }
  EXPECT_EQ(devices.Formats->Items(0)->Name, L"iPhone");
  EXPECT_EQ(devices.Formats->Items(7)->Name, L"iPad");
}

// Six user formats, each with one property to judge. The ids 501 to 504 fail for an unknown
// container, a codec the container does not take, a list entry it does not take, and no container
// at all.
TEST(ShippedProfiles, UserFormatsTheEngineCannotWriteAreDisabled) {
  TIntf<IFileFormatInfos> engine = EngineFormats();
  ASSERT_TRUE(engine);
  TempDir dir;
  WriteAllBytes(dir / L"UserFormats.dat", R"(<Formats>
    <FormatInfo id="500" FourCC="MP4"><name>Good</name><EncParam><VideoEncoder>H264</VideoEncoder>
      <AudioEncoder>AAC</AudioEncoder></EncParam><VideoEnclist>H264,MP4V</VideoEnclist></FormatInfo>
    <FormatInfo id="501" FourCC="XYZ"><name>Unknown container</name></FormatInfo>
    <FormatInfo id="502" FourCC="AVI"><name>Codec outside AVI</name><EncParam><VideoEncoder>VP80</VideoEncoder></EncParam></FormatInfo>
    <FormatInfo id="503" FourCC="MP4"><name>List entry outside MP4</name><AudioEnclist>AAC,WMA2</AudioEnclist></FormatInfo>
    <FormatInfo id="504"><name>No container</name></FormatInfo>
    <FormatInfo id="505" FourCC="webm"><name>Lower case</name><EncParam><VideoEncoder>vp80</VideoEncoder></EncParam></FormatInfo>
  </Formats>)");
  TTestPane pane(false);
  pane.Users->LoadFromFile(dir / L"UserFormats.dat", true);
  ASSERT_EQ(pane.Users->Count(), 6);
  EXPECT_EQ(DisableUnsupportedFormats(pane.Users, engine.Get()), 4);
  // The last one is accepted although its codes are in lower case, so the comparison with the
  // engine's list ignores case.
  const bool want[] = {true, false, false, false, false, true};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(pane.Users->Items(i)->Enabled, want[i]) << i;
  // Only newly disabled formats are counted: four were off already, so the two still enabled make
  // up the result.
  EXPECT_EQ(DisableUnsupportedFormats(pane.Users, nullptr), 2) << "no engine list: nothing exportable";
}

// ffprobe's codec names of our FourCCs.
std::string CodecName(uint32_t Code) {
  // The keys have four characters with padding, as the code is unpacked below. Several codes may
  // share one name, such as MP4V and XVID.
  static const std::map<std::string, std::string> names = {
      {"H264", "h264"}, {"MP4V", "mpeg4"}, {"XVID", "mpeg4"}, {"WMV2", "wmv2"}, {"WMV1", "wmv1"},
      {"FLV1", "flv1"}, {"MPG1", "mpeg1video"}, {"MPG2", "mpeg2video"}, {"VP80", "vp8"}, {"GIF ", "gif"},
      {"MJPG", "mjpeg"}, {"DIV3", "msmpeg4v3"}, {"H263", "h263"}, {"AAC ", "aac"}, {"MP3 ", "mp3"},
      {"WMA2", "wmav2"}, {"VORB", "vorbis"}, {"PCM ", "pcm_s16le"}, {"AC3 ", "ac3"}, {"MP2 ", "mp2"},
      {"FLAC", "flac"}};
  std::string key;
  // Takes the lowest byte first, which gives the characters in reading order.
  for (int i = 0; i < 4; ++i) key += char((Code >> (8 * i)) & 0xFF);
  auto it = names.find(key);
  // The question mark makes an unlisted code differ from any real codec name, so the comparison
  // fails and shows which code is missing.
  return it == names.end() ? "?" + key : it->second;
}

TEST(ShippedProfiles, EachProfileExportsAFileThatFfprobeAccepts) {
  TProgram program;
  // Without its test program the export has no input, so the test is skipped and not failed.
  if (!program.Build(1000)) GTEST_SKIP() << "run through convert_env.py";
  for (const wchar_t* file : {L"format.dat", L"format2.dat"}) {
    TTestPane pane(false);
    pane.Formats->LoadFromFile(WideAppFilePath(file), true);
    for (int i = 0; i < pane.Formats->Count(); ++i) {
      TProfileItem* it = pane.Formats->Items(i);
      SCOPED_TRACE(Name(it));
      auto p = std::make_unique<TEncodeParams>();
      ClearEncodeParams(*p);
      ASSERT_TRUE(EncodeParamsFromProfile(it, *p));
      const std::wstring tag = L"p" + std::to_wstring(it->Id);
      const std::wstring out = OutPath(tag + it->Extension);
      {
        // The inner block ends the converter and its listener before the output is probed, so the
        // file is no longer in use by them.
        TOwned<TMediaConverter> conv(Create<TMediaConverter>());
        TOwned<TDriverTrail> trail(Create<TDriverTrail>());
        // Connected before Start, so that no early event is missed.
        trail->Listen(conv.get());
        conv->SetEncodeParams(*p);
        conv->SetOutputFile(out);
        // Only streams the profile has a codec for get an input. The probe must later find no
        // stream of the other kind.
        if (it->VideoEncoder) conv->SetVideoInput(program.Video().Get());
        if (it->AudioEncoder) conv->SetAudioInput(program.Audio().Get());
        EXPECT_GT(conv->GetEstimatedSize(), 0);
        ASSERT_TRUE(conv->Start());
        ASSERT_TRUE(PumpUntil([&] { return trail->Ended(); }, 90000));
        // The last recorded event must be 'f'; the trail may also end in another way, so waiting
        // for the end is not enough.
        EXPECT_EQ(trail->Trail.back(), 'f') << trail->Trail;
        conv->Stop();
        // The program's streams are used again for the next profile, so the converter lets go of
        // them before it is destroyed.
        conv->SetVideoInput(nullptr);
        conv->SetAudioInput(nullptr);
      }
      const Probe probe = ProbeFile(out, tag);
      EXPECT_EQ(Str(probe, "ok"), "1") << Str(probe, "error");
      // Checked apart from "ok": a file can be opened and still give errors when its frames are
      // decoded.
      EXPECT_EQ(Str(probe, "decode_errors"), "");
      if (it->VideoEncoder) {
        EXPECT_EQ(Str(probe, "video.codec_name"), CodecName(it->VideoEncoder));
        EXPECT_EQ(Num(probe, "video.width"), it->Width);
        EXPECT_EQ(Num(probe, "video.height"), it->Height);
        // The clip is short, so one decoded frame is enough; the exact number is not compared.
        EXPECT_GE(Num(probe, "video.decoded_frames"), 1);
      } else {
        EXPECT_EQ(Str(probe, "video.count"), "0");
      }
      if (it->AudioEncoder) {
        EXPECT_EQ(Str(probe, "audio.codec_name"), CodecName(it->AudioEncoder));
        EXPECT_EQ(Num(probe, "audio.sample_rate"), it->SampleRate);
        EXPECT_EQ(Num(probe, "audio.channels"), it->Channels);
        EXPECT_GT(Num(probe, "audio.decoded_samples"), 0);
      } else {
        EXPECT_EQ(Str(probe, "audio.count"), "0");
      }
    }
  }
}

}  // namespace
