// The timeline model: clips, tracks and the state a program shares with its
// tracks.
//
// Locks: a program's mutex guards its tracks' clip lists and positions; each
// clip has its own mutex for its points, properties and settings. Order:
// program, then clip; a clip never takes its program's lock, it only bumps
// the program's version counter. No lock is held while foreign code runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "edit_com.h"
#include "media.h"
#include "project_text.h"
#include "settings.h"
#include "thumb.h"

namespace ve::edit {

class Track;
class ResourceLibrary;
class ClipNode;

// {3C8E51A4-7D0B-4F6E-9A2C-61B5E8D40F17}: answered by our clips only.
inline constexpr GUID IID_EditClipNode = {0x3C8E51A4, 0x7D0B, 0x4F6E, {0x9A, 0x2C, 0x61, 0xB5, 0xE8, 0xD4, 0x0F, 0x17}};

struct ProgramState {
    std::mutex mu;
    std::atomic<std::uint64_t> version{0};
    std::uint64_t nextStamp = 0;  // under mu: the overlap stamp of the next insert or move
};

// The weak link from a clip's streams back to the clip: the streams must not
// keep the clip alive (the clip holds them), so the clip clears the link when
// it goes. Lock order: link, then the clip's own lock.
struct ClipLink {
    std::mutex mu;
    ClipNode* node = nullptr;  // under mu; nil once the clip is gone
};

// What every clip of ours holds.
class ClipNode {
public:
    ClipNode(ClipKind kind, ComPtr<IMediaResource> source, std::int64_t sourceLength,
             std::shared_ptr<ResourceLibrary> library);
    virtual ~ClipNode();
    virtual IClip* Iface() = 0;

    const ClipKind kind;
    const ComPtr<IMediaResource> source;
    const std::int64_t sourceLength;  // frames; transitions: their longest length
    const std::shared_ptr<ResourceLibrary> library;

    using Data = ClipValues;

    // Copies under the clip's lock.
    Data Snapshot();

    // Shared with the clip's streams.
    const std::shared_ptr<ClipLink> link = std::make_shared<ClipLink>();

    std::mutex mu;
    Data data;                       // under mu
    Track* owner = nullptr;          // under mu: the track holding the clip
    ProgramState* ownerState = nullptr;
    ThumbnailSize thumbSize;  // under mu
    Thumbnail thumb;
    // Under mu: the clip's unprocessed and processed streams, made on first
    // request and then always the same objects (dialogs save and restore
    // their positions).
    ComPtr<IMediaStream> rawStream, processedStream;

    // Called with mu held after a change.
    void Changed() {
        if (ownerState) ownerState->version.fetch_add(1);
    }
};

// Our clip behind an interface; nil for foreign objects. The pointer stays
// valid while the caller holds p.
ClipNode* NodeOf(IUnknown* p);

// A new clip of the kind with the given data; nil on a bad kind.
ComPtr<IClip> MakeClip(ClipKind kind, ComPtr<IMediaResource> source, std::int64_t sourceLength,
                       std::shared_ptr<ResourceLibrary> library, const ClipNode::Data& data);

class Track final : public ComObject<ITrack> {
public:
    // index 0 video, 1 and 2 audio.
    Track(std::shared_ptr<ProgramState> state, int index) : st_(std::move(state)), index_(index) {}

    HRESULT VE_CALL Reserved3() override { return E_NOTIMPL; }
    HRESULT VE_CALL Reserved4() override { return E_NOTIMPL; }
    HRESULT VE_CALL Reserved5() override { return E_NOTIMPL; }
    HRESULT VE_CALL Reserved6() override { return E_NOTIMPL; }
    HRESULT VE_CALL GetFrameRate(std::int32_t* rate) override;
    HRESULT VE_CALL GetClipCount(std::int32_t* count) override;
    HRESULT VE_CALL GetClip(std::int32_t index, IUnknown** clip) override;
    HRESULT VE_CALL InsertClip(IClip* clip, std::int64_t frames, std::int64_t* actual) override;
    HRESULT VE_CALL RemoveClip(IClip* clip) override;
    HRESULT VE_CALL MoveClip(IClip* clip, std::int64_t frames, std::int64_t* actual) override;
    HRESULT VE_CALL GetClipPosition(IClip* clip, std::int64_t* frames) override;

    struct Entry {
        ComPtr<IClip> clip;
        ClipNode* node;
        std::int64_t pos;
        std::uint64_t stamp;
    };

    // Under the program's lock.
    const std::vector<Entry>& EntriesLocked() const { return entries_; }
    // Puts new clips in place of the old ones, under the program's lock;
    // answers the old ones for the caller to release after the lock.
    std::vector<Entry> ReplaceLocked(std::vector<Entry> entries);
    bool Accepts(ClipKind k) const { return index_ == 0 ? k != ClipKind::Audio : k == ClipKind::Audio; }
    // The clip shown at the frame: of the clips (transitions, or the others)
    // covering it, the one inserted or moved last. Nil in a gap.
    ComPtr<IClip> WinnerAt(std::int64_t frame, bool transitions);

private:
    ~Track() override;
    void SortLocked();
    // Puts the entry at index, the only one out of order, in its place.
    void PlaceLocked(std::size_t index);
    Entry* FindLocked(ClipNode* node);

    std::shared_ptr<ProgramState> st_;
    const int index_;
    std::vector<Entry> entries_;  // under st_->mu, ordered by (pos, stamp)
};

// One clip as the renderer sees it: a copy taken under the locks.
struct TimelineClip {
    ComPtr<IClip> clip;  // keeps the clip (and id) alive
    const void* id;      // stable while clip is held
    ClipKind kind;
    ComPtr<IMediaResource> source;
    std::int64_t pos;
    std::uint64_t stamp;
    ClipNode::Data data;
};

// Tracks 0 video, 1 and 2 audio, clips ordered by (pos, stamp).
struct TimelineSnapshot {
    std::uint64_t version = 0;  // of the program when the copy began
    std::vector<TimelineClip> tracks[3];
};

// A copy of the whole timeline, under the program's lock and each clip's.
TimelineSnapshot SnapshotTimeline(ProgramState& state, Track* const tracks[3]);

// What the renderer (in the media core) offers the editing service. Unset,
// the service has no streams to give.
struct ClipStreamArgs {
    std::shared_ptr<ClipLink> link;
    ClipKind kind;
    ComPtr<IMediaResource> source;
    bool processed;
};
struct ProgramStreamArgs {
    std::shared_ptr<ProgramState> state;
    ComPtr<Track> tracks[3];
    bool audio;
};
struct RenderHooks {
    HRESULT (*clipStream)(const ClipStreamArgs& args, IMediaStream** out);
    HRESULT (*programStream)(const ProgramStreamArgs& args, IMediaStream** out);
};
// Set once by the host before the first stream is asked for.
void SetRenderHooks(const RenderHooks* hooks);
const RenderHooks* GetRenderHooks();

class TrackList final : public ComObject<ITrackList> {
public:
    explicit TrackList(std::vector<ComPtr<Track>> tracks) : tracks_(std::move(tracks)) {}
    HRESULT VE_CALL GetCount(std::int32_t* count) override;
    HRESULT VE_CALL Reserved4() override { return E_NOTIMPL; }
    HRESULT VE_CALL GetTrack(std::int32_t index, IUnknown** track) override;

private:
    const std::vector<ComPtr<Track>> tracks_;
};

}  // namespace ve::edit
