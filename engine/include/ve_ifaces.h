// Interfaces of the media engine. Every table keeps the published slot order
// (slot 3 is the first after IUnknown). Slots nobody names hold our own
// operation or ReservedN(), N being the slot; a Reserved slot answers
// E_NOTIMPL. No destructors, overloads or struct returns, so the layout is
// the plain COM one under g++ as well.
#pragma once

#include <windows.h>
#include <unknwn.h>
#include <oleauto.h>

#include <cstdint>

#include "ve_guids.h"
#include "ve_records.h"

// Sets out the calls through which a host opens media, edits it into programs, previews it and
// encodes it. A file opened through ITessary becomes an IMediaResource, ICorvane wraps a resource
// in an IClip, and an ITrack of an IProgram takes the clip at a frame position. The program's
// result comes back as an IMediaStream, pulled one frame at a time, and streams can be chained
// through SetInput and GetOutput. Interfaces follow COM reference counting, while frame and
// thumbnail pointers are borrowed from the object that returned them.
#define VE_CALL __stdcall

// Callbacks handed to the engine; they run on engine threads.
// PlayerNotify(User, 3025, 1 position | 2 end, pointer to a double position).
typedef std::int32_t(VE_CALL* PlayerNotifyProc)(void* user, std::int32_t message, std::int32_t wparam,
                                                 std::intptr_t lparam);
// ConverterNotify(User, Kind 0 progress | 1 end, Arg1, Arg2).
typedef std::int32_t(VE_CALL* ConverterNotifyProc)(void* user, std::int32_t kind, std::int32_t arg1,
                                                    std::int32_t arg2);

// Every interface is declared ahead in ve_guids.h.

// ---------------------------------------------------------------- streams

struct IStreamInfo : IUnknown {
    // Matches ve::kStreamKindVideo and ve::kStreamKindAudio. Kind numbers differ between
    // interfaces: audio is 2 here, 1 as a clip type and 3 for SetStreamParams, so a value must be
    // mapped and not passed on.
    virtual std::int32_t VE_CALL GetKind() = 0;              // 3: 1 video, 2 audio
    // Divides time-scale units into seconds. At 30000 units per second, a frame of 1001 units
    // lasts 1001 / 30000 = 0.0334 s, which is 29.97 frames per second.
    virtual std::int32_t VE_CALL GetTimeScale() = 0;         // 4: units per second
    virtual double VE_CALL GetFrameRate() = 0;               // 5: frames per second (video)
    virtual std::int32_t VE_CALL GetSampleRate() = 0;        // 6: Hz (audio)
    virtual std::int32_t VE_CALL GetChannels() = 0;          // 7
    virtual double VE_CALL GetStartTime() = 0;               // 8: seconds
    virtual double VE_CALL GetDuration() = 0;                // 9: seconds
    virtual HRESULT VE_CALL GetFrameCount(std::int64_t* count) = 0;  // 10
    virtual std::int32_t VE_CALL GetAudioFormat() = 0;       // 11: bits per sample, 32 = float
    // A plain struct without a reference count, so there is nothing to release; test for nil
    // before reading it.
    virtual VideoFormat* VE_CALL GetVideoFormat() = 0;       // 12: nil for audio
};

// A pull interface shared by video and audio: the reader calls ReadFrame until it answers nil.
// VideoFrame and AudioFrame are both 64 bytes with Magic at offset 52, so a reader can check the
// tag there before it picks the record type.
struct IMediaStream : IUnknown {
    virtual HRESULT VE_CALL GetInfo(IStreamInfo** info) = 0;            // 3
    virtual HRESULT VE_CALL GetTimeRange(StreamTimeRange* range) = 0;   // 4
    // Answers a double and not an HRESULT, so SUCCEEDED and FAILED do not apply. A seek also ends
    // the validity of the last frame ReadFrame returned, so copy what is still needed first.
    virtual double VE_CALL Seek(double seconds, std::int32_t mode) = 0; // 5: 0 exact, 1 keyframe
    // 6: owned by the stream, valid until the next read or seek; nil at the end.
    // Audio streams answer an AudioFrame (Magic 'AFRM') through the same slot.
    virtual VideoFrame* VE_CALL ReadFrame() = 0;
    // A bit set, to be tested with a mask: a seekable audio stream has at least 1 | 2 = 3, and
    // kStreamPadded adds 4.
    virtual std::int32_t VE_CALL GetFlags() = 0;                        // 7: ve::kStream*
    // Unlike Seek and GetTimeRange, which work in seconds, this must be divided by the stream
    // info's GetTimeScale: 45000 units at 30000 per second is 1.5 s.
    virtual double VE_CALL GetPosition() = 0;                           // 8: time-scale units
};

// Input side of a processing link: SetInput takes the upstream stream, and the stream from
// GetOutput can be the upstream of the next link. IAudioInput has the same slots but is a separate
// interface, so the object must be asked for the one that is meant.
struct IVideoInput : IUnknown {
    virtual HRESULT VE_CALL SetInput(IMediaStream* upstream) = 0;  // 3: nil detaches
};

struct IAudioInput : IUnknown {
    virtual HRESULT VE_CALL SetInput(IMediaStream* upstream) = 0;  // 3: nil detaches
};

struct IVideoOutput : IUnknown {
    virtual HRESULT VE_CALL GetOutput(IMediaStream** output) = 0;  // 3
};

struct IAudioOutput : IUnknown {
    virtual HRESULT VE_CALL GetOutput(IMediaStream** output) = 0;  // 3
};

// ---------------------------------------------------------- editing service

struct IEventListener : IUnknown {
    // The listener replies by writing event->Answer before it returns. For ve::kEventMediaMissing,
    // Path names the file that was not found.
    virtual HRESULT VE_CALL OnEvent(void* sender, EngineEvent* event) = 0;  // 3
};

struct ICorvane : IUnknown {
    // Missing media is reported while a project is being loaded, so a listener that is to answer
    // must be added before LoadFromText is called.
    virtual HRESULT VE_CALL AddListener(IEventListener* listener) = 0;                 // 3
    virtual HRESULT VE_CALL RemoveListener(IEventListener* listener) = 0;              // 4
    // The clip kind in args does not use the resource's numbering. A transition resource reports
    // kind 4 but its clip kind is 2, and video is 1 there but 0 here.
    virtual HRESULT VE_CALL CreateClip(const ClipCreatingArgs* args, IClip** clip) = 0;  // 5
    // The reserved slots hold later methods in place. With 4-byte pointers CreateProgram sits at
    // byte 8 * 4 = 32 of the table; dropping this line would move it to 28, and callers built
    // earlier would reach the wrong function.
    virtual HRESULT VE_CALL Reserved6() = 0;
    virtual HRESULT VE_CALL Reserved7() = 0;
    // 8: the 512-byte buffer is neither filled nor read by either side.
    virtual HRESULT VE_CALL CreateProgram(void* buffer512, IProgram** program) = 0;
};

// Joins the two views of a project: the track lists are what gets edited, the streams are what
// gets played or encoded.
struct IProgram : IUnknown {
    virtual HRESULT VE_CALL GetVideoTracks(ITrackList** tracks) = 0;  // 3
    virtual HRESULT VE_CALL GetAudioTracks(ITrackList** tracks) = 0;  // 4
    virtual HRESULT VE_CALL GetVideoStream(IUnknown** stream) = 0;    // 5: answers QI for IMediaStream
    virtual HRESULT VE_CALL GetAudioStream(IUnknown** stream) = 0;    // 6
};

struct ITrackList : IUnknown {
    virtual HRESULT VE_CALL GetCount(std::int32_t* count) = 0;                 // 3
    virtual HRESULT VE_CALL Reserved4() = 0;
    // Hands out a plain IUnknown, so QueryInterface for ITrack must succeed before any slot past 2
    // is used; the IUnknown and the queried pointer each hold their own reference.
    virtual HRESULT VE_CALL GetTrack(std::int32_t index, IUnknown** track) = 0;  // 5: QI for ITrack
};

struct ITrack : IUnknown {
    virtual HRESULT VE_CALL Reserved3() = 0;
    virtual HRESULT VE_CALL Reserved4() = 0;
    virtual HRESULT VE_CALL Reserved5() = 0;
    virtual HRESULT VE_CALL Reserved6() = 0;
    // An integer, unlike the double of IStreamInfo::GetFrameRate, so a rate such as 29.97 cannot
    // be carried over unchanged.
    virtual HRESULT VE_CALL GetFrameRate(std::int32_t* rate) = 0;                             // 7
    virtual HRESULT VE_CALL GetClipCount(std::int32_t* count) = 0;                            // 8
    virtual HRESULT VE_CALL GetClip(std::int32_t index, IUnknown** clip) = 0;                 // 9
    // Positions are frames, not seconds or milliseconds. Pass a real pointer for actual: nil is
    // documented for MoveClip, not for this call.
    virtual HRESULT VE_CALL InsertClip(IClip* clip, std::int64_t frames, std::int64_t* actual) = 0;  // 10
    virtual HRESULT VE_CALL RemoveClip(IClip* clip) = 0;                                      // 11
    // 12: actual may be nil.
    virtual HRESULT VE_CALL MoveClip(IClip* clip, std::int64_t frames, std::int64_t* actual) = 0;
    virtual HRESULT VE_CALL GetClipPosition(IClip* clip, std::int64_t* frames) = 0;           // 13
};

// Queried on a program.
struct IProgramSerializer : IUnknown {
    // LoadFromText in slot 7 needs more than SUCCEEDED: ve::kStatusUnknownProject, 0x10102, has
    // its top bit clear and so counts as success although nothing was loaded. Compare against it
    // explicitly. kStatusMediaOutOfLimits, 0x80041103, is negative and fails the usual test.
    virtual HRESULT VE_CALL Reserved3() = 0;
    virtual HRESULT VE_CALL Reserved4() = 0;
    virtual HRESULT VE_CALL Reserved5() = 0;
    virtual HRESULT VE_CALL Reserved6() = 0;
    // 7: 0x10102 or E_FAIL: not loaded; any other non-negative status: loaded.
    virtual HRESULT VE_CALL LoadFromText(const wchar_t* text) = 0;
    // As with the other BSTR results here, the COM rule applies: the caller frees the string with
    // SysFreeString.
    virtual HRESULT VE_CALL SaveToText(BSTR* text) = 0;  // 8
};

struct IClip : IUnknown {
    // Mask with 0x7F before comparing with ve::kClipVideo and its neighbours; a value of 0x81
    // would still mean audio, since 0x81 & 0x7F = 1.
    virtual std::int32_t VE_CALL GetClipType() = 0;  // 3: low 7 bits 0 video, 1 audio, 2 transition
    virtual HRESULT VE_CALL SetProperty(const wchar_t* name, std::int32_t value) = 0;   // 4
    virtual HRESULT VE_CALL GetProperty(const wchar_t* name, std::int32_t* value) = 0;  // 5
    virtual HRESULT VE_CALL Reserved6() = 0;
    virtual HRESULT VE_CALL GetFrameRate(std::int32_t* rate) = 0;                      // 7
    // In and out points are counted in frames, as is GetLength. The separate out value lets the
    // caller learn the point that was set instead of assuming the requested one.
    virtual HRESULT VE_CALL SetInPoint(std::int64_t frames, std::int64_t* actual) = 0;   // 8
    virtual HRESULT VE_CALL GetInPoint(std::int64_t* frames) = 0;                        // 9
    virtual HRESULT VE_CALL SetOutPoint(std::int64_t frames, std::int64_t* actual) = 0;  // 10
    virtual HRESULT VE_CALL GetOutPoint(std::int64_t* frames) = 0;                       // 11
    virtual HRESULT VE_CALL Reserved12() = 0;
    // The length is the return value itself, so there is no status to check.
    virtual std::int64_t VE_CALL GetLength() = 0;                                      // 13: frames
    // Applies to the thumbnail GetThumbnail hands out. That call returns memory the clip reuses,
    // so copy header and bits before asking the same clip again.
    virtual HRESULT VE_CALL SetThumbnailSize(std::int32_t width, std::int32_t height) = 0;  // 14
    // 15: both owned by the clip, valid until its next thumbnail request.
    virtual HRESULT VE_CALL GetThumbnail(BITMAPINFOHEADER** header, void** bits) = 0;
    virtual HRESULT VE_CALL Clone(IClip** copy) = 0;                  // 16
    virtual HRESULT VE_CALL GetSource(IMediaResource** source) = 0;   // 17
};

// Base of the video and audio processors, whose own methods continue at slot 5. A method added
// here would shift both: GetVolume, for example, would move from slot 5 to 6.
struct IClipProcessor : IUnknown {
    virtual HRESULT VE_CALL Reserved3() = 0;
    virtual HRESULT VE_CALL GetOutput(IMediaStream** output) = 0;  // 4: the processed stream
};

// Each setter lies ten slots after its getter: GetResizeMethod 6 and SetResizeMethod 16, up to
// GetRotation 14 and SetRotation 24. Reserved15 keeps that distance, so getters and setters must
// be changed together.
struct IVideoClipProcessor : IClipProcessor {
    virtual HRESULT VE_CALL Reserved5() = 0;
    virtual std::int32_t VE_CALL GetResizeMethod() = 0;  // 6
    virtual std::int32_t VE_CALL GetEffect() = 0;        // 7
    virtual std::int32_t VE_CALL GetBrightness() = 0;    // 8
    virtual std::int32_t VE_CALL GetSaturation() = 0;    // 9
    virtual std::int32_t VE_CALL GetContrast() = 0;      // 10
    virtual std::int32_t VE_CALL GetInterlacing() = 0;   // 11
    // Test right for 0 before working out a crop size. Crop coordinates refer to the picture as
    // ve::DisplaySize gives it, not as stored: 720 x 576 at 16:9 has a target width of 16 * 576 /
    // 9 = 1024, so the space is 1024 x 576.
    virtual HRESULT VE_CALL GetCrop(RECT* crop) = 0;     // 12: Right 0 means no crop
    // The two bits combine, so 3 flips both ways.
    virtual std::int32_t VE_CALL GetFlip() = 0;          // 13: bit 0 horizontal, bit 1 vertical
    virtual HRESULT VE_CALL GetRotation(std::int32_t* angle, std::int32_t* second, std::int32_t* third) = 0;  // 14
    virtual HRESULT VE_CALL Reserved15() = 0;
    virtual HRESULT VE_CALL SetResizeMethod(std::int32_t value) = 0;  // 16
    virtual HRESULT VE_CALL SetEffect(std::int32_t value) = 0;        // 17
    virtual HRESULT VE_CALL SetBrightness(std::int32_t value) = 0;    // 18
    virtual HRESULT VE_CALL SetSaturation(std::int32_t value) = 0;    // 19
    virtual HRESULT VE_CALL SetContrast(std::int32_t value) = 0;      // 20
    virtual HRESULT VE_CALL SetInterlacing(std::int32_t value) = 0;   // 21
    // Takes the edges in RECT order, left, top, right, bottom, so the last two are not a width and
    // height.
    virtual HRESULT VE_CALL SetCrop(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) = 0;  // 22
    virtual HRESULT VE_CALL SetFlip(std::int32_t value) = 0;          // 23
    virtual HRESULT VE_CALL SetRotation(std::int32_t angle, std::int32_t second, std::int32_t third) = 0;  // 24
};

struct IAudioClipProcessor : IClipProcessor {
    virtual std::int32_t VE_CALL GetVolume() = 0;                   // 5: 0..100
    virtual HRESULT VE_CALL SetVolume(std::int32_t volume) = 0;     // 6
    // Milliseconds, while the clip's points are frames. A fade of 500 ms at 25 frames per second
    // is 12.5 frames, so converting to frames and back can lose precision.
    virtual HRESULT VE_CALL SetFades(std::int32_t fadeIn, std::int32_t fadeOut) = 0;    // 7: ms
    virtual HRESULT VE_CALL GetFades(std::int32_t* fadeIn, std::int32_t* fadeOut) = 0;  // 8
};

// --------------------------------------------------------- media resources

struct IVideoTransMgr : IUnknown {
    virtual HRESULT VE_CALL Load() = 0;                                                  // 3
    virtual HRESULT VE_CALL GetCount(std::int32_t* count) = 0;                          // 4
    virtual HRESULT VE_CALL GetItem(std::int32_t index, ITransitionResource** item) = 0;  // 5
};

// Each CreateStreams call gives new streams, so two readers of one resource, such as a preview and
// an encoder, do not move each other's read position. Check both pointers, since a file may lack
// picture or sound.
struct IMediaStreamFactory : IUnknown {
    // 3: a fresh, independent pair; either may come back nil.
    virtual HRESULT VE_CALL CreateStreams(IMediaResource* resource, IUnknown** video, IUnknown** audio) = 0;
    virtual HRESULT VE_CALL Reserved4() = 0;
    virtual HRESULT VE_CALL Reserved5() = 0;
    virtual HRESULT VE_CALL Reserved6() = 0;
    virtual HRESULT VE_CALL Reserved7() = 0;
};

// Offers two ways to a resource: OpenFile starts from a path, OpenInfo from a MediaInfoRecord kept
// in the cache. The record is copied, so the caller may free or reuse it after the call.
struct ITessary : IUnknown {
    virtual HRESULT VE_CALL SetThumbnailFolder(const wchar_t* folder) = 0;              // 3
    virtual HRESULT VE_CALL OpenFile(const wchar_t* path, IAVResource** resource) = 0;  // 4
    virtual HRESULT VE_CALL GetStreamFactory(IMediaStreamFactory** factory) = 0;        // 5
    virtual HRESULT VE_CALL GetTransitionManager(IVideoTransMgr** manager) = 0;         // 6
    // 7: rebuilds a resource from its cached description; the record is copied.
    virtual HRESULT VE_CALL OpenInfo(const MediaInfoRecord* info, IAVResource** resource) = 0;
    virtual HRESULT VE_CALL Reserved8() = 0;
};

// Slots 3 to 13 are common to every resource, but slot 14 differs: GetVideoCount in IAVResource,
// GetTransitionValue in ITransitionResource. Query for the derived interface instead of casting,
// or the wrong method is called.
struct IMediaResource : IUnknown {
    virtual std::uint8_t VE_CALL GetKind() = 0;  // 3: ours 1 video, 2 audio, 3 still, 4 transition
    virtual HRESULT VE_CALL SetThumbnailSize(std::int32_t width, std::int32_t height) = 0;  // 4
    // 5: both owned by the resource.
    virtual HRESULT VE_CALL GetThumbnail(BITMAPINFOHEADER** header, void** bits) = 0;
    virtual HRESULT VE_CALL GetThumbnailFile(BSTR* path) = 0;         // 6
    virtual HRESULT VE_CALL GetDisplayName(BSTR* name) = 0;           // 7
    virtual HRESULT VE_CALL SetDisplayName(const wchar_t* name) = 0;  // 8
    virtual HRESULT VE_CALL GetFileName(BSTR* path) = 0;              // 9
    virtual HRESULT VE_CALL GetInfoText(BSTR* text) = 0;              // 10
    virtual HRESULT VE_CALL GetTypeName(BSTR* name) = 0;              // 11
    // A 64-bit count, of which MediaInfoRecord::DurationMs keeps the low 32 bits. That field turns
    // negative from 2^31 ms, a little under 25 days.
    virtual HRESULT VE_CALL GetDuration(std::int64_t* ms) = 0;        // 12
    virtual HRESULT VE_CALL GetFileSize(std::int64_t* bytes) = 0;     // 13
};

struct IAVResource : IMediaResource {
    virtual HRESULT VE_CALL GetVideoCount(std::int32_t* count) = 0;                   // 14
    virtual HRESULT VE_CALL GetAudioCount(std::int32_t* count) = 0;                   // 15
    virtual HRESULT VE_CALL GetVideoInfo(std::int32_t index, IVideoInfo** info) = 0;  // 16
    virtual HRESULT VE_CALL GetAudioInfo(std::int32_t index, IAudioInfo** info) = 0;  // 17
};

struct ITransitionResource : IMediaResource {
    virtual HRESULT VE_CALL GetTransitionValue(std::int32_t* value) = 0;  // 14
    virtual HRESULT VE_CALL GetTransitionText(BSTR* text) = 0;            // 15
};

struct IVideoInfo : IUnknown {
    virtual HRESULT VE_CALL GetTimeScale(std::int32_t* scale) = 0;                     // 3
    virtual HRESULT VE_CALL GetLength(std::int64_t* units) = 0;                        // 4
    virtual HRESULT VE_CALL GetFrameDuration(std::int32_t* units) = 0;                 // 5
    virtual HRESULT VE_CALL GetFrameSize(std::int32_t* width, std::int32_t* height) = 0;  // 6
    // Either part may be 0 when the aspect is unknown; ve::DisplaySize then keeps the stored size,
    // which also avoids a division by zero.
    virtual HRESULT VE_CALL GetAspect(std::int32_t* a, std::int32_t* b) = 0;           // 7
    virtual HRESULT VE_CALL GetCodecName(BSTR* name) = 0;                              // 8
    virtual HRESULT VE_CALL GetBitRate(std::int32_t* bitsPerSecond) = 0;               // 9
};

// Has its own time scale, so an audio length must not be divided by the scale of the video in the
// same file.
struct IAudioInfo : IUnknown {
    virtual HRESULT VE_CALL GetTimeScale(std::int32_t* scale) = 0;        // 3
    virtual HRESULT VE_CALL GetLength(std::int64_t* units) = 0;           // 4
    virtual HRESULT VE_CALL GetSampleRate(std::int32_t* hz) = 0;          // 5
    virtual HRESULT VE_CALL GetChannels(std::int32_t* channels) = 0;      // 6
    virtual HRESULT VE_CALL GetSampleFormat(std::int32_t* format) = 0;    // 7
    virtual HRESULT VE_CALL GetCodecName(BSTR* name) = 0;                 // 8
    virtual HRESULT VE_CALL GetBitRate(std::int32_t* bitsPerSecond) = 0;  // 9
};

// ------------------------------------------------- objects made by class id

struct IMediaPlayer : IUnknown {
    virtual double VE_CALL GetDuration() = 0;                                        // 3: seconds
    virtual HRESULT VE_CALL SetRange(double start, double stop) = 0;                // 4
    // The routine runs on an engine thread, so window work must be passed to the thread that owns
    // the window. For a position message lparam is the address of a double; copy the value before
    // returning.
    virtual HRESULT VE_CALL SetCallback(PlayerNotifyProc routine, void* user) = 0;  // 5
    virtual HRESULT VE_CALL GetViewManager(IPlayerViewMgr** manager) = 0;           // 6
    virtual std::int32_t VE_CALL GetState() = 0;     // 7: 0 stopped, 1 playing, 2 paused
    // Because no callback follows, whatever user points to can be freed once Stop has returned,
    // but not before.
    virtual HRESULT VE_CALL Stop() = 0;              // 8: synchronous, no callback follows
    virtual HRESULT VE_CALL Play() = 0;              // 9
    virtual HRESULT VE_CALL Pause() = 0;             // 10
    virtual HRESULT VE_CALL Resume() = 0;            // 11
    virtual HRESULT VE_CALL Seek(double seconds, std::int32_t mode) = 0;  // 12
    virtual HRESULT VE_CALL Reserved13() = 0;
    virtual HRESULT VE_CALL Reserved14() = 0;
    virtual HRESULT VE_CALL Reserved15() = 0;
    virtual HRESULT VE_CALL Refresh(std::int32_t mode) = 0;  // 16
    virtual HRESULT VE_CALL Reserved17() = 0;
};

struct IPlayerViewMgr : IUnknown {
    // 3: the new view, with one reference for the caller; nil on failure.
    virtual IPlayerView* VE_CALL CreateView(HWND parent, const RECT* rect) = 0;
    virtual HRESULT VE_CALL Reserved4() = 0;
    virtual HRESULT VE_CALL Reserved5() = 0;
    virtual HRESULT VE_CALL Reserved6() = 0;
};

// SetStream accepts any IUnknown, so the result of IProgram::GetVideoStream can be handed over
// without a query. Its index runs against expectation: the main view is 1, not 0.
struct IPlayerView : IUnknown {
    // 3: index 1 main view, 0 second view.
    virtual HRESULT VE_CALL SetStream(std::int32_t index, IUnknown* stream) = 0;
    virtual HRESULT VE_CALL Reserved4() = 0;
    virtual HRESULT VE_CALL Reserved5() = 0;
    virtual HRESULT VE_CALL Reserved6() = 0;
    virtual HRESULT VE_CALL Reserved7() = 0;
    virtual HRESULT VE_CALL Reserved8() = 0;
    virtual HWND VE_CALL GetWindow() = 0;  // 9
};

// Uses the same 0..100 range as IAudioClipProcessor, but with the setter before the getter, so the
// two tables are not interchangeable.
struct IVolumeSetting : IUnknown {
    virtual HRESULT VE_CALL SetVolume(std::int32_t volume) = 0;  // 3: 0..100
    virtual std::int32_t VE_CALL GetVolume() = 0;                // 4
};

// Converts sample rate and channel count independently: a value of 0 leaves that property as it
// comes in, so 44100 and 0 changes the rate and keeps the channels.
struct IAudioProcess : IUnknown {
    virtual HRESULT VE_CALL SetFirstSetting(std::int32_t value) = 0;   // 3: sample rate, 0 passes
    virtual std::int32_t VE_CALL GetFirstSetting() = 0;                // 4
    virtual HRESULT VE_CALL SetSecondSetting(std::int32_t value) = 0;  // 5: channels, 0 passes
    virtual std::int32_t VE_CALL GetSecondSetting() = 0;               // 6
};

// SetSettings takes a double split in two, as ve::HalvesOf produces it. For 25.0, whose bits are
// 0x4039000000000000, low is 0 and high is 0x40390000; swapping them gives a meaningless rate.
struct IVideoSlider : IUnknown {
    // 3: the two 32-bit halves (low first) of a double frame rate.
    virtual HRESULT VE_CALL SetSettings(std::int32_t low, std::int32_t high) = 0;
    virtual HRESULT VE_CALL Reserved4() = 0;
    virtual HRESULT VE_CALL Reserved5() = 0;
    virtual HRESULT VE_CALL Reserved6() = 0;
};

struct IVideoResizer : IUnknown {
    virtual HRESULT VE_CALL SetSize(std::int32_t width, std::int32_t height) = 0;  // 3
    virtual HRESULT VE_CALL Reserved4() = 0;
    virtual HRESULT VE_CALL SetMode(std::int32_t mode) = 0;  // 5
    virtual HRESULT VE_CALL Reserved6() = 0;
    virtual HRESULT VE_CALL SetFlag(std::int32_t flag) = 0;  // 7
    virtual HRESULT VE_CALL Reserved8() = 0;
};

// Output file, encode parameters, range and callback describe the job, so set them before Start.
// Progress and the end then arrive through the callback on an engine thread.
struct IMediaConverter : IUnknown {
    virtual HRESULT VE_CALL SetOutputFile(const wchar_t* path) = 0;                   // 3
    virtual HRESULT VE_CALL GetEncParam(IMediaEncParam** params) = 0;                 // 4
    virtual HRESULT VE_CALL SetRange(double start, double stop) = 0;                  // 5
    virtual HRESULT VE_CALL Reserved6() = 0;
    virtual HRESULT VE_CALL SetCallback(ConverterNotifyProc routine, void* user) = 0;  // 7
    virtual HRESULT VE_CALL Start() = 0;   // 8
    virtual HRESULT VE_CALL Pause() = 0;   // 9
    virtual HRESULT VE_CALL Resume() = 0;  // 10
    virtual HRESULT VE_CALL Stop() = 0;    // 11
    virtual HRESULT VE_CALL Reserved12() = 0;
    virtual HRESULT VE_CALL Reserved13() = 0;
    virtual HRESULT VE_CALL Reserved14() = 0;
    virtual HRESULT VE_CALL Reserved15() = 0;
};

// Collects the container and one parameter block per stream kind. SetStreamParams checks
// desc->Size, which must be 6248 for kind 2 and 6208 for kind 3; as the block is copied, the
// caller's buffer need not outlive the call.
struct IMediaEncParam : IUnknown {
    // The first character goes in the lowest byte, as ve::fourcc builds it: 'I420' becomes
    // 0x30323449.
    virtual HRESULT VE_CALL SetContainer(std::uint32_t fourcc) = 0;  // 3
    virtual HRESULT VE_CALL Reserved4() = 0;
    virtual HRESULT VE_CALL Reserved5() = 0;
    virtual HRESULT VE_CALL Reserved6() = 0;
    virtual HRESULT VE_CALL Reserved7() = 0;
    virtual HRESULT VE_CALL Reserved8() = 0;
    // 9: kind 2 video, 3 audio; the block is copied after its size is checked.
    virtual HRESULT VE_CALL SetStreamParams(std::int32_t kind, const TStreamParamsDesc* desc) = 0;
    virtual HRESULT VE_CALL Reserved10() = 0;
    virtual std::int64_t VE_CALL GetEstimatedSize() = 0;  // 11: bytes
};

// S_FALSE also passes SUCCEEDED, so compare with S_OK to learn whether values were changed. After
// S_FALSE the record holds the corrected values, and anything copied from it earlier is out of
// date.
struct ICheckEncParams : IUnknown {
    // 3: corrects in place; S_OK unchanged, S_FALSE corrected, E_INVALIDARG unknown container.
    virtual HRESULT VE_CALL Check(TEncodeParams* params) = 0;
};

struct IEncoderInfo : IUnknown {
    virtual std::uint32_t VE_CALL GetFourCC() = 0;  // 3
    virtual HRESULT VE_CALL GetName(BSTR* name) = 0;  // 4
};

// A counted list: read GetCount first and keep the index below it. Each item is a separate object
// with its own reference to release.
struct IEncoderInfos : IUnknown {
    virtual HRESULT VE_CALL GetCount(std::int32_t* count) = 0;                   // 3
    virtual HRESULT VE_CALL GetItem(std::int32_t index, IEncoderInfo** item) = 0;  // 4
};

// Ties a container to its codecs: the encoder lists hang off the format, so choose the container
// first and then take audio and video codecs from its own lists.
struct IFileFormatInfo : IUnknown {
    virtual std::uint32_t VE_CALL GetFourCC() = 0;                        // 3
    virtual HRESULT VE_CALL GetName(BSTR* name) = 0;                      // 4
    virtual HRESULT VE_CALL GetExtension(BSTR* extension) = 0;            // 5
    virtual std::int32_t VE_CALL GetFlags() = 0;                          // 6
    virtual HRESULT VE_CALL GetAudioEncoders(IEncoderInfos** list) = 0;   // 7
    virtual HRESULT VE_CALL GetVideoEncoders(IEncoderInfos** list) = 0;   // 8
};

struct IFileFormatInfos : IUnknown {
    virtual HRESULT VE_CALL GetCount(std::int32_t* count) = 0;                      // 3
    virtual HRESULT VE_CALL GetItem(std::int32_t index, IFileFormatInfo** item) = 0;  // 4
};
