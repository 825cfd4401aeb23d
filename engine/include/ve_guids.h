// Identifiers of the media engine's interfaces and classes, usable in
// constant expressions, and iid_of<I>() to name an interface's id by type.
#pragma once

#include <windows.h>
#include <unknwn.h>

// Interfaces are declared in ve_ifaces.h; the ids only need the names.

struct ICorvane;
// These declarations must stay in the global namespace. Inside ve they would name new, unrelated
// types, and the ::-qualified specializations below would no longer fit the interfaces. Incomplete
// types are enough, as an interface serves here only as a template argument.
struct IEventListener;
struct IProgram;
struct ITrackList;
struct ITrack;
struct IProgramSerializer;
struct IClip;
struct IClipProcessor;
struct IVideoClipProcessor;
struct IAudioClipProcessor;
struct ITessary;
struct IMediaResource;
struct IAVResource;
struct ITransitionResource;
struct IVideoInfo;
struct IAudioInfo;
struct IMediaStreamFactory;
struct IVideoTransMgr;
struct IMediaPlayer;
struct IPlayerViewMgr;
struct IPlayerView;
struct IVolumeSetting;
struct IAudioProcess;
struct IVideoSlider;
struct IVideoResizer;
struct IMediaConverter;
struct IMediaEncParam;
struct ICheckEncParams;
struct IFileFormatInfos;
struct IFileFormatInfo;
struct IEncoderInfos;
struct IEncoderInfo;
// Each interface declared in this list also has an IID_ constant and an iid_traits specialization
// below. A new interface needs all three before iid_of can name it.
struct IMediaStream;
struct IStreamInfo;
struct IVideoInput;
struct IAudioInput;
struct IVideoOutput;
struct IAudioOutput;

namespace ve {

// Works field by field because memcmp cannot be used in a constant expression, while this can
// stand in a static_assert as well as run normally.
constexpr bool guid_equal(const GUID& a, const GUID& b) {
    // The three numeric fields are compared first, so two unrelated ids usually differ here and
    // the byte loop is not reached.
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    // The last eight bytes still have to be compared: IID_Unknown and IID_ClassFactory share them
    // and differ in Data1, while CLSID_CheckEncParams and CLSID_FileFormatInfos differ only in the
    // last two.
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i]) return false;
    return true;
}

// The general template is declared without a body, so iid_of for a type that has no specialization
// stops the build instead of yielding some default id.
template <class I> struct iid_traits;  // only the interfaces below have one

// Returns a reference to the named constant, not a copy, so its address stays valid for the whole
// program and can be handed to functions that take a const GUID*, such as OvCreateInstance. The
// type must match exactly: a derived interface does not pick up its base's id, it needs a
// specialization of its own.
template <class I> constexpr const GUID& iid_of() { return iid_traits<I>::value; }

inline constexpr GUID IID_Unknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// The id of IClassFactory, equal to the one above except that Data1 is 1.
inline constexpr GUID IID_ClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// The member is a reference bound to the constant, so the sixteen bytes are not written a second
// time. The leading :: names the system's global type from inside ve.
template <> struct iid_traits<::IUnknown> { static constexpr const GUID& value = IID_Unknown; };
template <> struct iid_traits<::IClassFactory> { static constexpr const GUID& value = IID_ClassFactory; };

// Interface ids. ITrackList, IStreamInfo, IFileFormatInfo and IEncoderInfo
// have no published id; theirs are our own.
inline constexpr GUID IID_ICorvane = {0xFF2B693B, 0x1F02, 0x460B, {0xBE, 0x92, 0x93, 0xAD, 0x04, 0x27, 0xC2, 0x58}};  // {FF2B693B-1F02-460B-BE92-93AD0427C258}
// The initializer splits the text form by field. The first three groups are numbers; the last two
// become eight single bytes, so 807C-2A25278F6C69 is written 0x80, 0x7C, 0x2A, 0x25, 0x27, 0x8F,
// 0x6C, 0x69.
inline constexpr GUID IID_IEventListener = {0x11BBFFBC, 0x973E, 0x492C, {0x80, 0x7C, 0x2A, 0x25, 0x27, 0x8F, 0x6C, 0x69}};  // {11BBFFBC-973E-492C-807C-2A25278F6C69}
inline constexpr GUID IID_IProgram = {0x4A5F8321, 0x84E7, 0x43AE, {0xB0, 0x73, 0x37, 0xA1, 0x51, 0x15, 0x49, 0xBF}};  // {4A5F8321-84E7-43AE-B073-37A1511549BF}
// Lets iid_of work for ITrackList like for the others. Because the id is not a published one, an
// engine object cannot be expected to recognise it in QueryInterface.
inline constexpr GUID IID_ITrackList = {0x924A0825, 0xDD45, 0x4991, {0x86, 0x61, 0x98, 0x3A, 0xD2, 0x14, 0x7A, 0x15}};  // {924A0825-DD45-4991-8661-983AD2147A15} (ours)
inline constexpr GUID IID_ITrack = {0xA7C2FF8D, 0x2B64, 0x405A, {0x8B, 0x31, 0x94, 0x41, 0x39, 0x18, 0x4F, 0x86}};  // {A7C2FF8D-2B64-405A-8B31-944139184F86}
inline constexpr GUID IID_IProgramSerializer = {0x6AFAD94A, 0x199E, 0x4B8E, {0x95, 0xA4, 0x3E, 0x59, 0xC4, 0x22, 0xBA, 0xD9}};  // {6AFAD94A-199E-4B8E-95A4-3E59C422BAD9}
inline constexpr GUID IID_IClip = {0x7B1475F6, 0xB814, 0x410E, {0x9E, 0x56, 0x6E, 0x6B, 0xB3, 0xE6, 0xEE, 0xE1}};  // {7B1475F6-B814-410E-9E56-6E6BB3E6EEE1}
// The common part of the two clip processors. IVideoClipProcessor and IAudioClipProcessor both go
// on from its table at slot 5, and each has its own id.
inline constexpr GUID IID_IClipProcessor = {0x1ADF0D74, 0xEF0E, 0x41A0, {0x96, 0xFC, 0x9C, 0xC5, 0xAD, 0xE1, 0x7D, 0x99}};  // {1ADF0D74-EF0E-41A0-96FC-9CC5ADE17D99}
inline constexpr GUID IID_IVideoClipProcessor = {0xB6A8B6ED, 0x3059, 0x444F, {0xBF, 0x24, 0xC1, 0x81, 0xC4, 0x86, 0xFD, 0x4C}};  // {B6A8B6ED-3059-444F-BF24-C181C486FD4C}
// The id matters here because the tables diverge after slot 4: slot 5 is GetVolume in this
// interface and Reserved5 in IVideoClipProcessor. Asking with the wrong id and calling through the
// result would run a different method.
inline constexpr GUID IID_IAudioClipProcessor = {0xA879778C, 0xE37C, 0x4163, {0xA3, 0xEB, 0x45, 0xBC, 0x12, 0x0E, 0x4C, 0x24}};  // {A879778C-E37C-4163-A3EB-45BC120E4C24}
inline constexpr GUID IID_ITessary = {0xE2586EA0, 0x8B5A, 0x471A, {0x89, 0xFF, 0xC9, 0x1E, 0xCF, 0x96, 0xA1, 0x14}};  // {E2586EA0-8B5A-471A-89FF-C91ECF96A114}
inline constexpr GUID IID_IMediaResource = {0xBE545CE8, 0x4A2D, 0x4CD4, {0x80, 0xF3, 0xDA, 0x1C, 0x9F, 0x3D, 0x29, 0x40}};  // {BE545CE8-4A2D-4CD4-80F3-DA1C9F3D2940}
inline constexpr GUID IID_IAVResource = {0x2AC317C7, 0xCB10, 0x490F, {0x85, 0x90, 0x7A, 0x3D, 0x2B, 0xAE, 0xFD, 0x5A}};  // {2AC317C7-CB10-490F-8590-7A3D2BAEFD5A}
// Like IAVResource, this extends IMediaResource from slot 14 on, but with other methods:
// GetTransitionValue here, GetVideoCount there. The id tells a caller which of the two tables it
// holds.
inline constexpr GUID IID_ITransitionResource = {0xE7EAAA70, 0x16F6, 0x46E6, {0xAF, 0xE8, 0x98, 0xCF, 0x1C, 0x5B, 0xC4, 0x61}};  // {E7EAAA70-16F6-46E6-AFE8-98CF1C5BC461}
inline constexpr GUID IID_IVideoInfo = {0xD0445A8F, 0x38FE, 0x46B8, {0xA6, 0x0E, 0xC8, 0xEA, 0xCF, 0xE6, 0x8B, 0xEC}};  // {D0445A8F-38FE-46B8-A60E-C8EACFE68BEC}
inline constexpr GUID IID_IAudioInfo = {0x0509536D, 0xEA4A, 0x441F, {0xBE, 0x15, 0x57, 0xDC, 0xDF, 0x66, 0x23, 0x5A}};  // {0509536D-EA4A-441F-BE15-57DCDF66235A}
inline constexpr GUID IID_IMediaStreamFactory = {0xC8962883, 0xB585, 0x4157, {0xB0, 0x1C, 0x54, 0x27, 0x45, 0x06, 0x7C, 0x57}};  // {C8962883-B585-4157-B01C-542745067C57}
inline constexpr GUID IID_IVideoTransMgr = {0xEE961181, 0x3B03, 0x4D14, {0x88, 0x66, 0x4E, 0x58, 0xD4, 0xDA, 0x4B, 0x64}};  // {EE961181-3B03-4D14-8866-4E58D4DA4B64}
inline constexpr GUID IID_IMediaPlayer = {0x05A20FDC, 0x2032, 0x4C70, {0x91, 0x34, 0xAE, 0x34, 0x0D, 0x8F, 0xC3, 0x6F}};  // {05A20FDC-2032-4C70-9134-AE340D8FC36F}
inline constexpr GUID IID_IPlayerViewMgr = {0x08E9EED2, 0x63E7, 0x4895, {0x9C, 0x46, 0x85, 0x77, 0xAD, 0x77, 0x45, 0xCC}};  // {08E9EED2-63E7-4895-9C46-8577AD7745CC}
inline constexpr GUID IID_IPlayerView = {0x8E7CE0D9, 0xBF91, 0x4E4F, {0xAF, 0x9A, 0xE2, 0x5C, 0x6D, 0x9A, 0x2C, 0x12}};  // {8E7CE0D9-BF91-4E4F-AF9A-E25C6D9A2C12}
inline constexpr GUID IID_IVolumeSetting = {0x742F6246, 0x6D45, 0x4D96, {0x90, 0x32, 0x46, 0x37, 0x49, 0xB5, 0x9F, 0x67}};  // {742F6246-6D45-4D96-9032-463749B59F67}
inline constexpr GUID IID_IAudioProcess = {0xCDC6C251, 0x70B0, 0x42D0, {0xB8, 0x00, 0x97, 0x8A, 0xC9, 0x34, 0x28, 0xA7}};  // {CDC6C251-70B0-42D0-B800-978AC93428A7}
inline constexpr GUID IID_IVideoSlider = {0x52752A39, 0x9BD7, 0x4333, {0xBA, 0x14, 0x69, 0x82, 0x88, 0x22, 0x55, 0xFB}};  // {52752A39-9BD7-4333-BA14-6982882255FB}
inline constexpr GUID IID_IVideoResizer = {0xD7F70D4F, 0xAAD6, 0x4D92, {0x9C, 0xE4, 0xB9, 0x56, 0x41, 0xE2, 0xD8, 0x65}};  // {D7F70D4F-AAD6-4D92-9CE4-B95641E2D865}
inline constexpr GUID IID_IMediaConverter = {0x9684898A, 0x3297, 0x4DA3, {0x92, 0x64, 0x6A, 0xAA, 0x5E, 0xD5, 0x66, 0x00}};  // {9684898A-3297-4DA3-9264-6AAA5ED56600}
inline constexpr GUID IID_IMediaEncParam = {0x635AF5AC, 0x3D40, 0x4CA6, {0x83, 0xB2, 0x39, 0x2E, 0x31, 0x63, 0x45, 0xE0}};  // {635AF5AC-3D40-4CA6-83B2-392E316345E0}
inline constexpr GUID IID_ICheckEncParams = {0x58FE100C, 0xDCD4, 0x49DB, {0x99, 0x30, 0x33, 0x61, 0x74, 0xCC, 0x0E, 0xCC}};  // {58FE100C-DCD4-49DB-9930-336174CC0ECC}
inline constexpr GUID IID_IFileFormatInfos = {0x5C9908D7, 0xFDCD, 0x4827, {0xBC, 0x0B, 0x94, 0xCB, 0x3E, 0xCC, 0xF8, 0xBD}};  // {5C9908D7-FDCD-4827-BC0B-94CB3ECCF8BD}
inline constexpr GUID IID_IFileFormatInfo = {0xD4D36D19, 0x8ECA, 0x40AA, {0x8F, 0xF0, 0x62, 0x2B, 0x82, 0x09, 0x93, 0x7D}};  // {D4D36D19-8ECA-40AA-8FF0-622B8209937D} (ours)
// IFileFormatInfos and IEncoderInfos both have GetCount at 3 and GetItem at 4, so their tables
// look alike and only the ids keep the two lists apart.
inline constexpr GUID IID_IEncoderInfos = {0xA6F06C44, 0x8115, 0x47C5, {0xA9, 0x8A, 0xF2, 0xE4, 0x47, 0x44, 0xB3, 0x78}};  // {A6F06C44-8115-47C5-A98A-F2E44744B378}
inline constexpr GUID IID_IEncoderInfo = {0xCC258CED, 0xC338, 0x4720, {0x87, 0x4F, 0x2F, 0x1E, 0x58, 0x22, 0x36, 0xD0}};  // {CC258CED-C338-4720-874F-2F1E582236D0} (ours)
// abi_test.cpp checks this constant byte by byte in memory, so its digits appear there a second
// time and must change together with it.
inline constexpr GUID IID_IMediaStream = {0xE6C172B0, 0x6D74, 0x438F, {0x81, 0xE0, 0x43, 0x3D, 0x92, 0xB2, 0xA6, 0x27}};  // {E6C172B0-6D74-438F-81E0-433D92B2A627}
inline constexpr GUID IID_IStreamInfo = {0xC9C21DCE, 0xBA88, 0x4A34, {0x83, 0x8A, 0x8F, 0x1A, 0xE1, 0xA0, 0x27, 0x80}};  // {C9C21DCE-BA88-4A34-838A-8F1AE1A02780} (ours)
inline constexpr GUID IID_IVideoInput = {0x8F310739, 0x7304, 0x4FB9, {0xB4, 0xC4, 0xFF, 0x7B, 0x3B, 0x48, 0xD9, 0x8E}};  // {8F310739-7304-4FB9-B4C4-FF7B3B48D98E}
inline constexpr GUID IID_IAudioInput = {0x89314327, 0xF161, 0x4483, {0xA0, 0xEE, 0xAF, 0xA4, 0x55, 0xE8, 0x25, 0xEA}};  // {89314327-F161-4483-A0EE-AFA455E825EA}
inline constexpr GUID IID_IVideoOutput = {0x30D4D994, 0xA15B, 0x4C2E, {0x82, 0x77, 0x66, 0xD0, 0xA8, 0xAA, 0x1B, 0x4F}};  // {30D4D994-A15B-4C2E-8277-66D0A8AA1B4F}
// The four chain interfaces have one listed method each, at slot 3: SetInput for the inputs and
// GetOutput for the outputs. A swapped id would thus not show up in the slot checks.
inline constexpr GUID IID_IAudioOutput = {0x29B857F5, 0x9C9F, 0x4586, {0x85, 0xEA, 0xBD, 0xE2, 0xF1, 0xF1, 0x78, 0xF1}};  // {29B857F5-9C9F-4586-85EA-BDE2F1F178F1}

// From here on each line ties one interface to its constant. A line must come before the first use
// of iid_of for that type, since until then there is only the template without a body. Pairing an
// interface with another one's constant still compiles, because both are plain GUIDs, so the two
// names on a line have to be compared by eye.
template <> struct iid_traits<::ICorvane> { static constexpr const GUID& value = IID_ICorvane; };
template <> struct iid_traits<::IEventListener> { static constexpr const GUID& value = IID_IEventListener; };
template <> struct iid_traits<::IProgram> { static constexpr const GUID& value = IID_IProgram; };
template <> struct iid_traits<::ITrackList> { static constexpr const GUID& value = IID_ITrackList; };
template <> struct iid_traits<::ITrack> { static constexpr const GUID& value = IID_ITrack; };
template <> struct iid_traits<::IProgramSerializer> { static constexpr const GUID& value = IID_IProgramSerializer; };
template <> struct iid_traits<::IClip> { static constexpr const GUID& value = IID_IClip; };
template <> struct iid_traits<::IClipProcessor> { static constexpr const GUID& value = IID_IClipProcessor; };
// A separate specialization from the IClipProcessor one: templates are matched on the exact type,
// so the base's line is not used for a derived interface.
template <> struct iid_traits<::IVideoClipProcessor> { static constexpr const GUID& value = IID_IVideoClipProcessor; };
template <> struct iid_traits<::IAudioClipProcessor> { static constexpr const GUID& value = IID_IAudioClipProcessor; };
template <> struct iid_traits<::ITessary> { static constexpr const GUID& value = IID_ITessary; };
template <> struct iid_traits<::IMediaResource> { static constexpr const GUID& value = IID_IMediaResource; };
template <> struct iid_traits<::IAVResource> { static constexpr const GUID& value = IID_IAVResource; };
template <> struct iid_traits<::ITransitionResource> { static constexpr const GUID& value = IID_ITransitionResource; };
template <> struct iid_traits<::IVideoInfo> { static constexpr const GUID& value = IID_IVideoInfo; };
template <> struct iid_traits<::IAudioInfo> { static constexpr const GUID& value = IID_IAudioInfo; };
template <> struct iid_traits<::IMediaStreamFactory> { static constexpr const GUID& value = IID_IMediaStreamFactory; };
template <> struct iid_traits<::IVideoTransMgr> { static constexpr const GUID& value = IID_IVideoTransMgr; };
template <> struct iid_traits<::IMediaPlayer> { static constexpr const GUID& value = IID_IMediaPlayer; };
template <> struct iid_traits<::IPlayerViewMgr> { static constexpr const GUID& value = IID_IPlayerViewMgr; };
template <> struct iid_traits<::IPlayerView> { static constexpr const GUID& value = IID_IPlayerView; };
template <> struct iid_traits<::IVolumeSetting> { static constexpr const GUID& value = IID_IVolumeSetting; };
template <> struct iid_traits<::IAudioProcess> { static constexpr const GUID& value = IID_IAudioProcess; };
template <> struct iid_traits<::IVideoSlider> { static constexpr const GUID& value = IID_IVideoSlider; };
template <> struct iid_traits<::IVideoResizer> { static constexpr const GUID& value = IID_IVideoResizer; };
template <> struct iid_traits<::IMediaConverter> { static constexpr const GUID& value = IID_IMediaConverter; };
template <> struct iid_traits<::IMediaEncParam> { static constexpr const GUID& value = IID_IMediaEncParam; };
template <> struct iid_traits<::ICheckEncParams> { static constexpr const GUID& value = IID_ICheckEncParams; };
template <> struct iid_traits<::IFileFormatInfos> { static constexpr const GUID& value = IID_IFileFormatInfos; };
template <> struct iid_traits<::IFileFormatInfo> { static constexpr const GUID& value = IID_IFileFormatInfo; };
template <> struct iid_traits<::IEncoderInfos> { static constexpr const GUID& value = IID_IEncoderInfos; };
template <> struct iid_traits<::IEncoderInfo> { static constexpr const GUID& value = IID_IEncoderInfo; };
template <> struct iid_traits<::IMediaStream> { static constexpr const GUID& value = IID_IMediaStream; };
template <> struct iid_traits<::IStreamInfo> { static constexpr const GUID& value = IID_IStreamInfo; };
template <> struct iid_traits<::IVideoInput> { static constexpr const GUID& value = IID_IVideoInput; };
template <> struct iid_traits<::IAudioInput> { static constexpr const GUID& value = IID_IAudioInput; };
template <> struct iid_traits<::IVideoOutput> { static constexpr const GUID& value = IID_IVideoOutput; };
template <> struct iid_traits<::IAudioOutput> { static constexpr const GUID& value = IID_IAudioOutput; };

// Classes made by OvCreateInstance.
inline constexpr GUID CLSID_MediaPlayer = {0x6487969C, 0x8280, 0x4371, {0xB0, 0x37, 0x6F, 0xDD, 0x91, 0x32, 0x1A, 0x3E}};  // {6487969C-8280-4371-B037-6FDD91321A3E} preview player (IMediaPlayer)
// A class id says which object OvCreateInstance makes, and an interface id says which table the
// caller gets back. For this class the two arguments are &CLSID_VolumeSetting and
// &iid_of<IVolumeSetting>(). Class ids have no iid_traits, so they are passed by name. Both
// parameters are const GUID*, and the compiler does not notice if they are swapped.
inline constexpr GUID CLSID_VolumeSetting = {0xE2737827, 0xE04A, 0x4969, {0xAA, 0xBB, 0xBA, 0xDB, 0xD0, 0xCF, 0xE4, 0x0F}};  // {E2737827-E04A-4969-AABB-BADBD0CFE40F} volume node (IVolumeSetting)
inline constexpr GUID CLSID_AudioProcess = {0xC1242906, 0x5995, 0x4ED4, {0xB1, 0xAB, 0x9F, 0xAE, 0xE1, 0xCF, 0xCC, 0xE7}};  // {C1242906-5995-4ED4-B1AB-9FAEE1CFCCE7} audio processing node (IAudioProcess)
inline constexpr GUID CLSID_MediaConverter = {0x7E55D7F9, 0x454A, 0x4D4C, {0xBD, 0x2D, 0x8F, 0xEC, 0x18, 0x7B, 0x65, 0x7F}};  // {7E55D7F9-454A-4D4C-BD2D-8FEC187B657F} converter (IMediaConverter)
// Differs from CLSID_FileFormatInfos only in the last two bytes, 00 20 here and 58 19 there. When
// comparing or copying either id, look at its end, not its beginning.
inline constexpr GUID CLSID_CheckEncParams = {0xF1EB87E5, 0x6940, 0x42B6, {0xB4, 0xCE, 0x20, 0x8A, 0xA7, 0x69, 0x00, 0x20}};  // {F1EB87E5-6940-42B6-B4CE-208AA7690020} encode parameter checker (ICheckEncParams)
inline constexpr GUID CLSID_VideoSlider = {0x315AB12E, 0xABFB, 0x4327, {0xA3, 0x8A, 0x2B, 0x0B, 0x88, 0x6D, 0xF8, 0x49}};  // {315AB12E-ABFB-4327-A38A-2B0B886DF849} frame-rate node (IVideoSlider)
inline constexpr GUID CLSID_VideoResizer = {0xFC2C8098, 0x6C82, 0x492A, {0x92, 0x6C, 0xCB, 0xB9, 0x64, 0xD1, 0x2D, 0x3F}};  // {FC2C8098-6C82-492A-926C-CBB964D12D3F} resize node (IVideoResizer)
inline constexpr GUID CLSID_FileFormatInfos = {0xF1EB87E5, 0x6940, 0x42B6, {0xB4, 0xCE, 0x20, 0x8A, 0xA7, 0x69, 0x58, 0x19}};  // {F1EB87E5-6940-42B6-B4CE-208AA7695819} output format list (IFileFormatInfos)

}  // namespace ve
