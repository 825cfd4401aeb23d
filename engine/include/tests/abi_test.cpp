// Binary layout of the engine interfaces and records, checked without any
// engine: slots through pointers to virtual members, records through offsets.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "ve_entry.h"
#include "guid_texts.h"

namespace {

// g++ (Itanium ABI): a pointer to a virtual member holds 1 + byte offset of
// its vtable entry; on i686 an entry is 4 bytes.
template <class M>
int SlotOf(M member) {
    // An i686 member pointer is two 4-byte words, 8 bytes in total. A 64-bit build would make it
    // 16 and stop here, before the 4-byte entry arithmetic below could give wrong slots.
    static_assert(sizeof(M) == 8, "pointer to member: function word and this adjustment");
    std::uint32_t word = 0;
    // Copies only the first four bytes, the function word; the this adjustment that follows plays
    // no part in the slot number. memcpy is used because a member pointer cannot be cast to an
    // integer.
    std::memcpy(&word, &member, sizeof word);
    // A non-virtual member stores the function's address here, which is even, so a clear low bit
    // means there is no table entry. The result -1 matches no expected slot, so an interface
    // method that loses its virtual shows up as a failed row.
    if ((word & 1) == 0) return -1;  // not virtual
    // Takes off the marker bit and turns the byte offset into an index. For slot 3 the offset is
    // 12 and the word is 13, so (13 - 1) / 4 gives 3.
    return int((word - 1) / 4);
}

// One row of the slot table: a member, the slot the compiler gave it and the slot the engine's
// table has for it. The actual value is computed when the row is built, so the test only has to
// compare.
struct SlotCase {
    const char* name;
    int actual;
    int expected;
};

#define S(I, M, n) SlotCase{#I "::" #M, SlotOf(&I::M), n}

// Slots count from 0 and the three IUnknown methods take 0 to 2, so an interface placed directly
// on IUnknown starts at 3. An extended interface goes on from its base: IMediaResource ends at 13
// and IAVResource adds 14 to 17. The number in a ReservedN name is its slot. Rows may skip slots,
// as IMediaPlayer does between Seek at 12 and Reserved15 at 15; the row after the gap still proves
// how many entries lie between.
const SlotCase kSlots[] = {
    // streams and chain nodes
    S(IMediaStream, GetInfo, 3), S(IMediaStream, GetTimeRange, 4), S(IMediaStream, Seek, 5),
    S(IMediaStream, ReadFrame, 6), S(IMediaStream, GetFlags, 7), S(IMediaStream, GetPosition, 8),
    S(IStreamInfo, GetKind, 3), S(IStreamInfo, GetTimeScale, 4), S(IStreamInfo, GetFrameRate, 5),
    S(IStreamInfo, GetSampleRate, 6), S(IStreamInfo, GetChannels, 7), S(IStreamInfo, GetStartTime, 8),
    S(IStreamInfo, GetDuration, 9), S(IStreamInfo, GetFrameCount, 10), S(IStreamInfo, GetAudioFormat, 11),
    S(IStreamInfo, GetVideoFormat, 12),
    S(IVideoInput, SetInput, 3), S(IAudioInput, SetInput, 3),
    S(IVideoOutput, GetOutput, 3), S(IAudioOutput, GetOutput, 3),
    // editing service
    S(ICorvane, AddListener, 3), S(ICorvane, RemoveListener, 4), S(ICorvane, CreateClip, 5),
    S(ICorvane, Reserved6, 6), S(ICorvane, Reserved7, 7), S(ICorvane, CreateProgram, 8),
    S(IEventListener, OnEvent, 3),
    S(IProgram, GetVideoTracks, 3), S(IProgram, GetAudioTracks, 4), S(IProgram, GetVideoStream, 5),
    S(IProgram, GetAudioStream, 6),
    S(ITrackList, GetCount, 3), S(ITrackList, Reserved4, 4), S(ITrackList, GetTrack, 5),
    S(ITrack, Reserved3, 3), S(ITrack, Reserved6, 6), S(ITrack, GetFrameRate, 7), S(ITrack, GetClipCount, 8),
    S(ITrack, GetClip, 9), S(ITrack, InsertClip, 10), S(ITrack, RemoveClip, 11), S(ITrack, MoveClip, 12),
    S(ITrack, GetClipPosition, 13),
    S(IProgramSerializer, Reserved3, 3), S(IProgramSerializer, LoadFromText, 7),
    S(IProgramSerializer, SaveToText, 8),
    S(IClip, GetClipType, 3), S(IClip, SetProperty, 4), S(IClip, GetProperty, 5), S(IClip, Reserved6, 6),
    S(IClip, GetFrameRate, 7), S(IClip, SetInPoint, 8), S(IClip, GetInPoint, 9), S(IClip, SetOutPoint, 10),
    S(IClip, GetOutPoint, 11), S(IClip, Reserved12, 12), S(IClip, GetLength, 13),
    S(IClip, SetThumbnailSize, 14), S(IClip, GetThumbnail, 15), S(IClip, Clone, 16), S(IClip, GetSource, 17),
    S(IClipProcessor, Reserved3, 3), S(IClipProcessor, GetOutput, 4),
    S(IVideoClipProcessor, GetOutput, 4), S(IVideoClipProcessor, Reserved5, 5),
    S(IVideoClipProcessor, GetResizeMethod, 6), S(IVideoClipProcessor, GetEffect, 7),
    S(IVideoClipProcessor, GetBrightness, 8), S(IVideoClipProcessor, GetSaturation, 9),
    S(IVideoClipProcessor, GetContrast, 10), S(IVideoClipProcessor, GetInterlacing, 11),
    S(IVideoClipProcessor, GetCrop, 12), S(IVideoClipProcessor, GetFlip, 13),
    S(IVideoClipProcessor, GetRotation, 14), S(IVideoClipProcessor, Reserved15, 15),
    S(IVideoClipProcessor, SetResizeMethod, 16), S(IVideoClipProcessor, SetEffect, 17),
    S(IVideoClipProcessor, SetBrightness, 18), S(IVideoClipProcessor, SetSaturation, 19),
    S(IVideoClipProcessor, SetContrast, 20), S(IVideoClipProcessor, SetInterlacing, 21),
    S(IVideoClipProcessor, SetCrop, 22), S(IVideoClipProcessor, SetFlip, 23),
    S(IVideoClipProcessor, SetRotation, 24),
    S(IAudioClipProcessor, GetOutput, 4), S(IAudioClipProcessor, GetVolume, 5),
    S(IAudioClipProcessor, SetVolume, 6), S(IAudioClipProcessor, SetFades, 7),
    S(IAudioClipProcessor, GetFades, 8),
    // media resources
    S(ITessary, SetThumbnailFolder, 3), S(ITessary, OpenFile, 4), S(ITessary, GetStreamFactory, 5),
    S(ITessary, GetTransitionManager, 6), S(ITessary, OpenInfo, 7), S(ITessary, Reserved8, 8),
    S(IMediaResource, GetKind, 3), S(IMediaResource, SetThumbnailSize, 4), S(IMediaResource, GetThumbnail, 5),
    S(IMediaResource, GetThumbnailFile, 6), S(IMediaResource, GetDisplayName, 7),
    S(IMediaResource, SetDisplayName, 8), S(IMediaResource, GetFileName, 9), S(IMediaResource, GetInfoText, 10),
    S(IMediaResource, GetTypeName, 11), S(IMediaResource, GetDuration, 12), S(IMediaResource, GetFileSize, 13),
    S(IAVResource, GetKind, 3), S(IAVResource, GetVideoCount, 14), S(IAVResource, GetAudioCount, 15),
    S(IAVResource, GetVideoInfo, 16), S(IAVResource, GetAudioInfo, 17),
    S(ITransitionResource, GetFileSize, 13), S(ITransitionResource, GetTransitionValue, 14),
    S(ITransitionResource, GetTransitionText, 15),
    S(IVideoInfo, GetTimeScale, 3), S(IVideoInfo, GetLength, 4), S(IVideoInfo, GetFrameDuration, 5),
    S(IVideoInfo, GetFrameSize, 6), S(IVideoInfo, GetAspect, 7), S(IVideoInfo, GetCodecName, 8),
    S(IVideoInfo, GetBitRate, 9),
    S(IAudioInfo, GetTimeScale, 3), S(IAudioInfo, GetLength, 4), S(IAudioInfo, GetSampleRate, 5),
    S(IAudioInfo, GetChannels, 6), S(IAudioInfo, GetSampleFormat, 7), S(IAudioInfo, GetCodecName, 8),
    S(IAudioInfo, GetBitRate, 9),
    S(IMediaStreamFactory, CreateStreams, 3), S(IMediaStreamFactory, Reserved7, 7),
    S(IVideoTransMgr, Load, 3), S(IVideoTransMgr, GetCount, 4), S(IVideoTransMgr, GetItem, 5),
    // objects made by class id
    S(IMediaPlayer, GetDuration, 3), S(IMediaPlayer, SetRange, 4), S(IMediaPlayer, SetCallback, 5),
    S(IMediaPlayer, GetViewManager, 6), S(IMediaPlayer, GetState, 7), S(IMediaPlayer, Stop, 8),
    S(IMediaPlayer, Play, 9), S(IMediaPlayer, Pause, 10), S(IMediaPlayer, Resume, 11), S(IMediaPlayer, Seek, 12),
    S(IMediaPlayer, Reserved15, 15), S(IMediaPlayer, Refresh, 16), S(IMediaPlayer, Reserved17, 17),
    S(IPlayerViewMgr, CreateView, 3), S(IPlayerViewMgr, Reserved6, 6),
    S(IPlayerView, SetStream, 3), S(IPlayerView, Reserved8, 8), S(IPlayerView, GetWindow, 9),
    S(IVolumeSetting, SetVolume, 3), S(IVolumeSetting, GetVolume, 4),
    S(IAudioProcess, SetFirstSetting, 3), S(IAudioProcess, GetFirstSetting, 4),
    S(IAudioProcess, SetSecondSetting, 5), S(IAudioProcess, GetSecondSetting, 6),
    S(IVideoSlider, SetSettings, 3), S(IVideoSlider, Reserved6, 6),
    S(IVideoResizer, SetSize, 3), S(IVideoResizer, SetMode, 5), S(IVideoResizer, SetFlag, 7),
    S(IVideoResizer, Reserved8, 8),
    S(IMediaConverter, SetOutputFile, 3), S(IMediaConverter, GetEncParam, 4), S(IMediaConverter, SetRange, 5),
    S(IMediaConverter, Reserved6, 6), S(IMediaConverter, SetCallback, 7), S(IMediaConverter, Start, 8),
    S(IMediaConverter, Pause, 9), S(IMediaConverter, Resume, 10), S(IMediaConverter, Stop, 11),
    S(IMediaConverter, Reserved15, 15),
    S(IMediaEncParam, SetContainer, 3), S(IMediaEncParam, Reserved8, 8), S(IMediaEncParam, SetStreamParams, 9),
    S(IMediaEncParam, Reserved10, 10), S(IMediaEncParam, GetEstimatedSize, 11),
    S(ICheckEncParams, Check, 3),
    S(IFileFormatInfos, GetCount, 3), S(IFileFormatInfos, GetItem, 4),
    S(IFileFormatInfo, GetFourCC, 3), S(IFileFormatInfo, GetName, 4), S(IFileFormatInfo, GetExtension, 5),
    S(IFileFormatInfo, GetFlags, 6), S(IFileFormatInfo, GetAudioEncoders, 7),
    S(IFileFormatInfo, GetVideoEncoders, 8),
    S(IEncoderInfos, GetCount, 3), S(IEncoderInfos, GetItem, 4),
    S(IEncoderInfo, GetFourCC, 3), S(IEncoderInfo, GetName, 4),
    // the IUnknown head of every table
    SlotCase{"IUnknown::QueryInterface",
             SlotOf(static_cast<HRESULT (STDMETHODCALLTYPE IUnknown::*)(REFIID, void**)>(&IUnknown::QueryInterface)), 0},
    S(IMediaStream, AddRef, 1), S(IAVResource, Release, 2),
};
#undef S

// Callers reach an engine method by its table index, so a method declared out of order would call
// a different one. An entry inserted in the middle of an interface shifts the later ones, which
// appears here as a run of rows that are one too high.
TEST(EngineAbi, EverySlotSitsWhereTheTablesSay) {
    // EXPECT lets the loop go on after a mismatch, so one run lists the wrong slots by name and
    // the first of them points at the misplaced declaration.
    for (const SlotCase& c : kSlots) EXPECT_EQ(c.actual, c.expected) << c.name;
}

// One row per interface: the slot of its last declared operation and the slot worked out from the
// number of operations. The count also stands in the label, so a failure shows which length was
// assumed.
struct CountCase {
    const char* name;
    int lastSlot;
    int expectedLast;
};

// The last operation of each table sits at its published length.
TEST(EngineAbi, TablesEndAtTheirPublishedLength) {
    // The expected slot is the first own slot plus the count minus 1. IClip has 15 operations from
    // slot 3, so its last is 3 + 15 - 1 = 17. A label with "+" counts only what the interface adds
    // to its base: IVideoClipProcessor starts at 5, after IClipProcessor's 3 and 4, and 5 + 20 - 1
    // = 24. When an interface gains operations, its row must name the new last member as well as
    // the new count.
    const CountCase cases[] = {
        {"ICorvane (6)", SlotOf(&ICorvane::CreateProgram), 3 + 6 - 1},
        {"IProgram (4)", SlotOf(&IProgram::GetAudioStream), 3 + 4 - 1},
        {"IClip (15)", SlotOf(&IClip::GetSource), 3 + 15 - 1},
        {"IClipProcessor (2)", SlotOf(&IClipProcessor::GetOutput), 3 + 2 - 1},
        {"IVideoClipProcessor (+20)", SlotOf(&IVideoClipProcessor::SetRotation), 5 + 20 - 1},
        {"IAudioClipProcessor (+4)", SlotOf(&IAudioClipProcessor::GetFades), 5 + 4 - 1},
        {"ITessary (6)", SlotOf(&ITessary::Reserved8), 3 + 6 - 1},
        {"IMediaResource (11)", SlotOf(&IMediaResource::GetFileSize), 3 + 11 - 1},
        {"IAVResource (+4)", SlotOf(&IAVResource::GetAudioInfo), 14 + 4 - 1},
        {"ITransitionResource (+2)", SlotOf(&ITransitionResource::GetTransitionText), 14 + 2 - 1},
        {"IVideoInfo (7)", SlotOf(&IVideoInfo::GetBitRate), 3 + 7 - 1},
        {"IAudioInfo (7)", SlotOf(&IAudioInfo::GetBitRate), 3 + 7 - 1},
        {"IMediaStreamFactory (5)", SlotOf(&IMediaStreamFactory::Reserved7), 3 + 5 - 1},
        {"IVideoTransMgr (3)", SlotOf(&IVideoTransMgr::GetItem), 3 + 3 - 1},
        {"IMediaPlayer (15)", SlotOf(&IMediaPlayer::Reserved17), 3 + 15 - 1},
        {"IPlayerViewMgr (4)", SlotOf(&IPlayerViewMgr::Reserved6), 3 + 4 - 1},
        {"IPlayerView (7)", SlotOf(&IPlayerView::GetWindow), 3 + 7 - 1},
        {"IVolumeSetting (2)", SlotOf(&IVolumeSetting::GetVolume), 3 + 2 - 1},
        {"IAudioProcess (4)", SlotOf(&IAudioProcess::GetSecondSetting), 3 + 4 - 1},
        {"IVideoSlider (4)", SlotOf(&IVideoSlider::Reserved6), 3 + 4 - 1},
        {"IVideoResizer (6)", SlotOf(&IVideoResizer::Reserved8), 3 + 6 - 1},
        {"IMediaConverter (13)", SlotOf(&IMediaConverter::Reserved15), 3 + 13 - 1},
        {"IMediaEncParam (9)", SlotOf(&IMediaEncParam::GetEstimatedSize), 3 + 9 - 1},
        {"ICheckEncParams (1)", SlotOf(&ICheckEncParams::Check), 3},
        {"IFileFormatInfos (2)", SlotOf(&IFileFormatInfos::GetItem), 3 + 2 - 1},
        {"IEncoderInfos (2)", SlotOf(&IEncoderInfos::GetItem), 3 + 2 - 1},
        {"IMediaStream (6)", SlotOf(&IMediaStream::GetPosition), 3 + 6 - 1},
        {"IEventListener (1)", SlotOf(&IEventListener::OnEvent), 3},
    };
    for (const CountCase& c : cases) EXPECT_EQ(c.lastSlot, c.expectedLast) << c.name;
    // An object of a table type holds exactly one table pointer.
    EXPECT_EQ(sizeof(IVideoClipProcessor), sizeof(void*));
    // Both types checked here extend another engine interface. A second base with its own table or
    // a data field would make the object larger than one pointer, and the "+" rows above, which
    // number base and added methods in one run, would no longer describe a single table.
    EXPECT_EQ(sizeof(IAVResource), sizeof(void*));
}

// ------------------------------------------------------------------ GUIDs

bool ParseGuid(const char* text, GUID* out) {
    // The parts are read into the types that %lx and %x require and narrowed afterwards; scanning
    // straight into the 16-bit and 8-bit GUID fields would write past them.
    unsigned long d1 = 0;
    unsigned d2 = 0, d3 = 0, b[8] = {};
    // Receives a character only if something follows the last digit pair, which raises the sscanf
    // count from 11 to 12.
    char tail = 0;
    // The widths cut the text into the GUID's fields: one group of eight digits, two of four, then
    // eight pairs for Data4, two before the last dash and six after it. The text must come without
    // braces, since an opening brace fails the first conversion.
    const int n = std::sscanf(text, "%8lx-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x%c", &d1, &d2, &d3, &b[0], &b[1],
                              &b[2], &b[3], &b[4], &b[5], &b[6], &b[7], &tail);
    // Eleven conversions are the three numbers and the eight bytes. A width is only an upper
    // limit, so shortened groups would scan as well; the length test rejects them, as a full id
    // has 32 digits and 4 dashes. On failure the function returns before it has touched *out.
    if (n != 11 || std::strlen(text) != 36) return false;
    out->Data1 = d1;
    // Nothing is lost in the narrowing, because a four-digit field is at most 0xFFFF and a
    // two-digit one at most 0xFF.
    out->Data2 = static_cast<unsigned short>(d2);
    out->Data3 = static_cast<unsigned short>(d3);
    // Data4 is a byte array, so the pairs go in as they stand in the text, with no byte swapping.
    for (int i = 0; i < 8; ++i) out->Data4[i] = static_cast<unsigned char>(b[i]);
    return true;
}

// Every id is written down twice, as text in kGuidTexts and as numbers in its constant. Parsing
// the one and comparing it with the other finds a mistyped digit in either.
TEST(EngineAbi, GuidConstantsMatchTheirTextForm) {
    for (const GuidText& g : kGuidTexts) {
        GUID parsed{};
        // ASSERT ends the test here, since comparing a GUID that was not filled in would only add
        // misleading failures.
        ASSERT_TRUE(ParseGuid(g.text, &parsed)) << g.text;
        EXPECT_TRUE(ve::guid_equal(parsed, *g.id)) << g.text;
        // Compares the raw 16 bytes as well. A GUID has no padding, so this must agree with the
        // field-by-field result and thereby also checks guid_equal itself.
        EXPECT_EQ(std::memcmp(&parsed, g.id, sizeof(GUID)), 0) << g.text;
    }
}

// Two interfaces with the same id could not be told apart by QueryInterface, and a copied line
// whose digits were left unchanged would do just that.
TEST(EngineAbi, GuidsAreDistinct) {
    const size_t n = sizeof kGuidTexts / sizeof kGuidTexts[0];
    // The inner index starts at i + 1, so a pair is compared once and no id is compared with
    // itself; four ids would give 3 + 2 + 1 = 6 comparisons.
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            EXPECT_FALSE(ve::guid_equal(*kGuidTexts[i].id, *kGuidTexts[j].id))
                << kGuidTexts[i].text << " vs " << kGuidTexts[j].text;
}

// Checks the type-to-id mapping in two ways: what is constexpr is settled while compiling, and the
// two system ids are compared at run time with the constants that the Windows headers declare and
// the library defines.
TEST(EngineAbi, IidOfNamesTheInterfacesOwnId) {
    static_assert(ve::guid_equal(ve::iid_of<ICorvane>(), ve::IID_ICorvane));
    static_assert(ve::guid_equal(ve::iid_of<IMediaStream>(), ve::IID_IMediaStream));
    // IVideoInput and IAudioInput both have just SetInput listed at slot 3, so the slot table
    // could not show a mix-up between them; only their ids differ.
    static_assert(!ve::guid_equal(ve::iid_of<IVideoInput>(), ve::iid_of<IAudioInput>()));
    EXPECT_TRUE(IsEqualGUID(ve::iid_of<IUnknown>(), IID_IUnknown));
    EXPECT_TRUE(IsEqualGUID(ve::iid_of<IClassFactory>(), IID_IClassFactory));
    // {E6C172B0-6D74-438F-81E0-433D92B2A627}: Data1 lowest byte first in memory.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(&ve::IID_IMediaStream);
    // Data1 is 0xE6C172B0 and lies in memory as B0 72 C1 E6, so index 0 holds the last pair of the
    // first text group and index 3 the first pair.
    EXPECT_EQ(p[0], 0xB0);
    EXPECT_EQ(p[3], 0xE6);
    // Data2 follows at offset 4 and is swapped in the same way: 0x6D74 starts with 0x74.
    EXPECT_EQ(p[4], 0x74);
    // From offset 8 on the bytes are in text order, so index 8 holds the 81 that opens the fourth
    // group and index 15 the 27 that ends the id.
    EXPECT_EQ(p[8], 0x81);
    EXPECT_EQ(p[15], 0x27);
}

// ---------------------------------------------------------------- records

struct OffsetCase {
    const char* name;
    size_t actual;
    size_t expected;
};
// Same idea as S, for a field: the label and offsetof come from one pair of names, so
// O(VideoFrame, Pts, 0) is reported as "VideoFrame.Pts".
#define O(R, F, n) OffsetCase{#R "." #F, offsetof(R, F), n}
// A row for the whole record. The size catches what offsets cannot: a field added at the end, or
// different tail padding, which would also move the elements of an array of records.
#define Z(R, n) OffsetCase{"sizeof " #R, sizeof(R), n}

// These numbers hold for 4-byte pointers: the VideoFrame planes Y, U and V sit at 16, 20 and 24.
// VideoFrame and AudioFrame agree on Pts at 0, Duration at 8, Magic at 52 and a size of 64. In
// TEncodeParams the video block's 6248 bytes put Audio at 6248; its 6208 bytes end at 12456, and
// ContainerFourCC stands 8 bytes later, at 12464. A block that changes size therefore moves
// whatever follows it.
const OffsetCase kOffsets[] = {
    O(ClipCreatingArgs, Kind, 0), O(ClipCreatingArgs, Resource, 4), Z(ClipCreatingArgs, 8),
    O(EngineEvent, Id, 0), O(EngineEvent, Path, 8), O(EngineEvent, Answer, 12), Z(EngineEvent, 16),
    O(VideoFormat, Width, 0), O(VideoFormat, Height, 4), O(VideoFormat, TimeScale, 8),
    O(VideoFormat, FourCC, 16), O(VideoFormat, AspectX, 20), O(VideoFormat, AspectY, 24),
    O(VideoFormat, FrameDuration, 28), Z(VideoFormat, 32),
    O(VideoFrame, Pts, 0), O(VideoFrame, Duration, 8), O(VideoFrame, Y, 16), O(VideoFrame, U, 20),
    O(VideoFrame, V, 24), O(VideoFrame, Flags, 28), O(VideoFrame, Width, 32), O(VideoFrame, Height, 36),
    O(VideoFrame, StrideY, 40), O(VideoFrame, StrideU, 44), O(VideoFrame, StrideV, 48),
    O(VideoFrame, Magic, 52), O(VideoFrame, Index, 56), Z(VideoFrame, 64),
    O(AudioFrame, Pts, 0), O(AudioFrame, Duration, 8), O(AudioFrame, Samples, 16),
    O(AudioFrame, SamplesPerChannel, 20), O(AudioFrame, Channels, 24), O(AudioFrame, SampleRate, 32),
    O(AudioFrame, Magic, 52), Z(AudioFrame, 64),
    O(MediaInfoRecord, Kind, 0), O(MediaInfoRecord, FileName, 8), O(MediaInfoRecord, DisplayName, 528),
    O(MediaInfoRecord, TypeName, 1048), O(MediaInfoRecord, FileSize, 1176), O(MediaInfoRecord, VideoCount, 1184),
    O(MediaInfoRecord, AudioCount, 1188), O(MediaInfoRecord, DurationMs, 1192),
    O(MediaInfoRecord, VideoTimeScale, 1200), O(MediaInfoRecord, VideoLength, 1208),
    O(MediaInfoRecord, VideoFrameDuration, 1216), O(MediaInfoRecord, VideoWidth, 1220),
    O(MediaInfoRecord, VideoHeight, 1224), O(MediaInfoRecord, VideoAspectA, 1228),
    O(MediaInfoRecord, VideoAspectB, 1232), O(MediaInfoRecord, VideoCodec, 1236),
    O(MediaInfoRecord, VideoBitRate, 1492), O(MediaInfoRecord, AudioTimeScale, 1496),
    O(MediaInfoRecord, AudioLength, 1504), O(MediaInfoRecord, AudioSampleRate, 1512),
    O(MediaInfoRecord, AudioChannels, 1516), O(MediaInfoRecord, AudioCodec, 1520),
    O(MediaInfoRecord, AudioBitRate, 1776), O(MediaInfoRecord, AudioSampleFormat, 1780),
    O(MediaInfoRecord, ThumbWidth, 1784), O(MediaInfoRecord, ThumbHeight, 1788),
    O(MediaInfoRecord, ThumbHeader, 1792), O(MediaInfoRecord, ThumbBits, 1832),
    O(MediaInfoRecord, ThumbnailFile, 1836), Z(MediaInfoRecord, 2360),
    O(TEncodeParams, Video, 0), O(TEncodeParams, Audio, 6248), O(TEncodeParams, ContainerFourCC, 12464),
    Z(TEncodeParams, 16112), Z(TVideoEncodeBlock, 6248), Z(TAudioEncodeBlock, 6208),
    O(TVideoEncodeBlock, FourCC, 0), O(TVideoEncodeBlock, Width, 4), O(TVideoEncodeBlock, Height, 8),
    O(TVideoEncodeBlock, FrameRate, 16), O(TVideoEncodeBlock, Bitrate, 24), O(TVideoEncodeBlock, Reserved28, 28),
    O(TVideoEncodeBlock, Reserved32, 32), O(TVideoEncodeBlock, ResizeStyle, 36),
    O(TVideoEncodeBlock, Interpolation, 40), O(TVideoEncodeBlock, ImageFourCC, 44),
    O(TVideoEncodeBlock, BitsPerPixel, 48), O(TVideoEncodeBlock, Formate, 52), O(TVideoEncodeBlock, Norm, 56),
    O(TVideoEncodeBlock, Reserved60, 60), O(TVideoEncodeBlock, Reserved64, 64),
    O(TAudioEncodeBlock, FourCC, 0), O(TAudioEncodeBlock, SampleRate, 4), O(TAudioEncodeBlock, Channels, 8),
    O(TAudioEncodeBlock, Bitrate, 12), O(TAudioEncodeBlock, Reserved16, 16),
    O(TAudioEncodeBlock, Reserved20, 20), O(TAudioEncodeBlock, BitsPerSample, 24),
    O(TStreamParamsDesc, FourCC, 0), O(TStreamParamsDesc, Size, 4), O(TStreamParamsDesc, Data, 8),
    Z(TStreamParamsDesc, 12),
    O(StreamTimeRange, Start, 0), O(StreamTimeRange, Stop, 8), Z(StreamTimeRange, 16),
};
#undef O
#undef Z

// The records cross the library boundary as raw memory, so a packing option or a changed field
// type that moves a member would make the two sides read different bytes.
TEST(EngineAbi, RecordOffsetsAndSizes) {
    for (const OffsetCase& c : kOffsets) EXPECT_EQ(c.actual, c.expected) << c.name;
}

// Goes further than the offset rows: it writes through the named fields and reads the raw bytes
// back, so the type and width of a field are tested together with its place.
TEST(EngineAbi, EncodeParamsFieldsLandAtTheirRecordOffsets) {
    TEncodeParams p;
    std::memset(&p, 0, sizeof p);
    // 29.97 has no exact binary form, but the same double is copied out and compared with the same
    // literal, so exact equality is right here.
    p.Video.FrameRate = 29.97;
    p.Video.ImageFourCC = ve::kFourCC_YV12;
    p.Audio.FourCC = ve::fourcc('A', 'A', 'C', ' ');
    p.Audio.BitsPerSample = 16;
    p.ContainerFourCC = ve::fourcc('M', 'P', '4', ' ');
    const unsigned char* b = reinterpret_cast<const unsigned char*>(&p);
    double rate = 0;
    // Offset 16 is Video.FrameRate, as Video starts at 0. The eight bytes must form a double; a
    // float field at the same offset would pass the offset row and fail here.
    std::memcpy(&rate, b + 16, 8);
    EXPECT_EQ(rate, 29.97);
    std::uint32_t v = 0;
    std::memcpy(&v, b + 44, 4);
    EXPECT_EQ(v, 0x32315659u);  // "YV12"
    // Audio starts at 6248 and its FourCC is at 0 within the block. The expected value ends in
    // 0x41, the "A", and starts with 0x20, the space that pads the code to four characters.
    std::memcpy(&v, b + 6248, 4);
    EXPECT_EQ(v, 0x20434141u);  // "AAC "
    // BitsPerSample is at 24 within the audio block: 6248 + 24 = 6272.
    std::memcpy(&v, b + 6272, 4);
    EXPECT_EQ(v, 16u);
    std::memcpy(&v, b + 12464, 4);
    EXPECT_EQ(v, 0x2034504Du);  // "MP4 "
}

// ------------------------------------------------------------ DisplaySize

struct DisplayCase {
    // One case: picture size, aspect ratio and the size expected back, in the order in which the
    // loop passes them.
    int w, h, ax, ay, outW, outH;
};

// With an aspect wider than 1:1 the height stays and the width is derived: 576 * 16 / 9 = 1024.
// Otherwise the width stays: 640 * 16 / 9 = 1137.8, so the height is 1138. A width just under the
// derived one is kept: 764 against 768 is 0.5 % short, while 760 is 1.04 % short and becomes 768.
// A zero in the aspect leaves the size as it was.
TEST(EngineAbi, DisplaySizeFollowsTheOnePercentRule) {
    const DisplayCase cases[] = {
        {720, 576, 16, 9, 1024, 576},  // wider aspect sets the width
        {720, 576, 4, 3, 768, 576},
        {764, 576, 4, 3, 764, 576},  // less than 1 % short: kept
        {760, 576, 4, 3, 768, 576},  // 1.04 % short: replaced
        {800, 576, 4, 3, 768, 576},  // wider than the aspect: replaced
        {640, 480, 1, 1, 640, 640},  // taller or square aspect sets the height
        {640, 480, 9, 16, 640, 1138},
        {640, 480, 0, 0, 640, 480},  // no aspect
        {640, 480, 16, 0, 640, 480},
        {100, 3, 3, 2, 4, 3},  // 4.5 rounds to even
    };
    for (const DisplayCase& c : cases) {
        // Starts from -1, which no case expects, so an output that was not written fails instead
        // of passing on a value left by the case before.
        std::int32_t w = -1, h = -1;
        ve::DisplaySize(c.w, c.h, c.ax, c.ay, &w, &h);
        EXPECT_EQ(w, c.outW) << c.w << "x" << c.h << " " << c.ax << ":" << c.ay;
        EXPECT_EQ(h, c.outH) << c.w << "x" << c.h << " " << c.ax << ":" << c.ay;
    }
}

// The codes are compared as 32-bit numbers, so the packing order matters: 'Y' is 0x59 and lands in
// the lowest byte, '2' is 0x32 and lands in the highest. In little-endian memory the characters
// then read in their written order.
TEST(EngineAbi, FourCCFirstCharacterInTheLowestByte) {
    EXPECT_EQ(ve::fourcc('Y', 'V', '1', '2'), 0x32315659u);
    EXPECT_EQ(ve::kFourCC_I420, 0x30323449u);
    EXPECT_EQ(ve::kVideoFrameMagic, 0x4D524656u);
}

}  // namespace
