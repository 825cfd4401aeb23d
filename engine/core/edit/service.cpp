// The editing service and its programs: creation of clips and programs, the
// listeners, and saving and loading the project text.
#include <algorithm>

#include "model.h"
#include "ve_edit.h"

namespace ve::edit {
namespace {

// Shared by a service and every program it made.
struct ServiceCore {
    // Guards the listener list. It is separate from a program's own state mutex.
    std::mutex mu;
    std::vector<ComPtr<IEventListener>> listeners;  // under mu
    std::shared_ptr<ResourceLibrary> library = std::make_shared<ResourceLibrary>();

    // Returns a copy holding references, so the caller can call listeners without the lock, and a
    // listener may add or remove listeners from inside its callback.
    std::vector<ComPtr<IEventListener>> Listeners() {
        std::lock_guard<std::mutex> lock(mu);
        return listeners;
    }
};

// A directory of that name does not count as a file.
bool FileExists(const std::wstring& path) {
    if (path.empty()) return false;
    const DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// Ordinal comparison that ignores case, so C:\A.avi and c:\a.AVI are one path. Nothing is
// normalized: a relative and an absolute path to the same file differ.
bool SamePath(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) == CSTR_EQUAL;
}

// A program is three fixed tracks over one shared ProgramState: track 0 is video, 1 and 2 are
// audio. The track objects stay the same for its whole life; Load replaces only their entries.
class Program final : public ComObject<IProgram, IProgramSerializer> {
public:
    explicit Program(std::shared_ptr<ServiceCore> core) : core_(std::move(core)) {
        for (int t = 0; t < 3; ++t) tracks_[t] = MakeCom<Track>(state_, t);
        // The lists hold the same Track objects as tracks_, so edits made through a list are what
        // Save and the streams see.
        video_ = MakeCom<TrackList>(std::vector<ComPtr<Track>>{tracks_[0]});
        audio_ = MakeCom<TrackList>(std::vector<ComPtr<Track>>{tracks_[1], tracks_[2]});
    }

    HRESULT VE_CALL GetVideoTracks(ITrackList** out) override {
        if (!out) return E_POINTER;
        video_.CopyTo(out);
        return S_OK;
    }
    HRESULT VE_CALL GetAudioTracks(ITrackList** out) override {
        if (!out) return E_POINTER;
        audio_.CopyTo(out);
        return S_OK;
    }
    // A fresh rendered stream for each caller (player and export read their own).
    HRESULT VE_CALL GetVideoStream(IUnknown** stream) override { return MakeStream(false, stream); }
    HRESULT VE_CALL GetAudioStream(IUnknown** stream) override { return MakeStream(true, stream); }

    HRESULT VE_CALL Reserved3() override { return E_NOTIMPL; }
    HRESULT VE_CALL Reserved4() override { return E_NOTIMPL; }
    HRESULT VE_CALL Reserved5() override { return E_NOTIMPL; }
    HRESULT VE_CALL Reserved6() override { return E_NOTIMPL; }

    HRESULT VE_CALL SaveToText(BSTR* text) override {
        if (!text) return E_POINTER;
        *text = nullptr;
        return GuardHr([&] { return ToBstr(Save(), text); });
    }

    // Succeeds with S_FALSE when some media could not be used, so callers should not compare the
    // result with S_OK alone.
    HRESULT VE_CALL LoadFromText(const wchar_t* text) override {
        if (!text) return E_POINTER;
        return GuardHr([&] { return Load(text); });
    }

private:
    HRESULT MakeStream(bool audio, IUnknown** stream) {
        if (!stream) return E_POINTER;
        *stream = nullptr;
        return GuardHr([&] {
            const RenderHooks* hooks = GetRenderHooks();
            if (!hooks || !hooks->programStream) return HRESULT(E_FAIL);  // no renderer in this build
            IMediaStream* s = nullptr;
            const HRESULT hr = hooks->programStream(ProgramStreamArgs{state_, {tracks_[0], tracks_[1], tracks_[2]}, audio}, &s);
            // A hook that reports success but gives no stream counts as a failure, so the caller
            // never gets a success code with a null pointer.
            if (FAILED(hr) || !s) return FAILED(hr) ? hr : HRESULT(E_FAIL);
            *stream = s;
            return S_OK;
        });
    }
    std::wstring Save();
    HRESULT Load(const wchar_t* text);
    void ReportMissing(const std::wstring& path);

    std::shared_ptr<ServiceCore> core_;
    std::shared_ptr<ProgramState> state_ = std::make_shared<ProgramState>();
    ComPtr<Track> tracks_[3];
    ComPtr<TrackList> video_, audio_;
};

// Works in two steps: copy every clip's values under the state lock, then describe the sources and
// build the text without it. The text is thus one consistent moment of the program, even if it is
// edited meanwhile.
std::wstring Program::Save() {
    ProjectDoc doc;
    // Runs parallel to doc.tracks, with the same index for the same clip. Holding references keeps
    // the sources alive after the lock is gone.
    std::vector<ComPtr<IMediaResource>> sources[3];
    {
        std::lock_guard<std::mutex> lock(state_->mu);
        for (int t = 0; t < 3; ++t) {
            for (const Track::Entry& e : tracks_[t]->EntriesLocked()) {
                ClipDoc c;
                // Fills only the ClipValues part; kind and position come from the node and the
                // entry, and the media index is set further down.
                static_cast<ClipValues&>(c) = e.node->Snapshot();
                c.kind = e.node->kind;
                c.pos = e.pos;
                doc.tracks[t].push_back(std::move(c));
                sources[t].push_back(e.node->source);
            }
        }
    }
    // The sources are described without our lock: they are foreign objects.
    std::vector<std::pair<IMediaResource*, int>> described;
    // Each distinct source object is described once, and its clips share that index. Different
    // objects with equal descriptions still get separate entries here; WriteProject merges them.
    for (int t = 0; t < 3; ++t) {
        for (std::size_t k = 0; k < doc.tracks[t].size(); ++k) {
            ClipDoc& c = doc.tracks[t][k];
            // Transitions have no media entry and keep the index -1.
            if (c.kind == ClipKind::Transition) continue;
            IMediaResource* r = sources[t][k].get();
            auto it = std::find_if(described.begin(), described.end(), [&](auto& p) { return p.first == r; });
            if (it == described.end()) {
                MediaDesc m;
                DescribeResource(r, m);
                doc.media.push_back(std::move(m));
                described.emplace_back(r, int(doc.media.size()) - 1);
                c.media = int(doc.media.size()) - 1;
            } else {
                c.media = it->second;
            }
        }
    }
    return WriteProject(doc);
}

void Program::ReportMissing(const std::wstring& path) {
    // Every listener hears it on this thread, with no lock of ours held.
    for (auto& listener : core_->Listeners()) {
        // The event is built anew for each listener, so what one writes into it does not reach the
        // next. Path borrows the caller's string and is only good during the call.
        EngineEvent ev{};
        ev.Id = kEventMediaMissing;
        ev.Path = path.c_str();
        ev.Answer = 0;
        listener->OnEvent(static_cast<IProgram*>(this), &ev);
    }
}

// Parses, reopens the media, builds all clips, and only then swaps them in under the lock. A
// failure before the swap leaves the program's tracks as they were, though listeners may already
// have been told about missing files.
HRESULT Program::Load(const wchar_t* text) {
    ProjectDoc doc;
    const HRESULT parsed = ParseProject(text, doc);
    // Any result but S_OK means doc was not filled.
    if (parsed != S_OK) return parsed;  // nothing applied

    // Which kinds of clip use each media entry.
    std::vector<int> uses(doc.media.size(), 0);  // bit 0 video, bit 1 audio
    // A media entry used by both video and audio clips ends up as 3. The index needs no check,
    // because ParseProject resolved it for every clip that is not a transition.
    for (int t = 0; t < 3; ++t)
        for (const ClipDoc& c : doc.tracks[t])
            if (c.kind != ClipKind::Transition) uses[std::size_t(c.media)] |= c.kind == ClipKind::Video ? 1 : 2;

    // Reopen the files; each that cannot be used is reported once and its
    // clips keep the stored description.
    auto library = core_->library;
    // Fetched only when the first existing file is met, so a project whose files are all gone does
    // not ask for it.
    ComPtr<ITessary> tessary;
    std::vector<ComPtr<IMediaResource>> res(doc.media.size());
    std::vector<std::int64_t> lengths(doc.media.size(), 0);
    std::vector<std::wstring> reported;
    bool offline = false;
    for (std::size_t i = 0; i < doc.media.size(); ++i) {
        // An entry no clip uses is neither opened nor reported; its slot in res stays empty and is
        // not read.
        if (!uses[i]) continue;
        const MediaDesc& stored = doc.media[i];
        ComPtr<IAVResource> opened;
        MediaDesc now;
        if (FileExists(stored.path)) {
            if (!tessary) tessary = library->Get();
            if (tessary && SUCCEEDED(tessary->OpenFile(stored.path.c_str(), opened.put())) && opened) {
                DescribeResource(opened.get(), now);
                // The file must still offer what its clips need. With uses 3, a file that now has
                // only video is treated like a missing one.
                const bool fits = now.dur >= 1 && (!(uses[i] & 1) || now.HasVideo()) && (!(uses[i] & 2) || now.HasAudio());
                if (!fits) opened.reset();
            } else {
                opened.reset();
            }
        }
        if (opened) {
            // The name saved in the project takes precedence over the one the reopened file
            // reports.
            if (now.name != stored.name) opened->SetDisplayName(stored.name.c_str());
            lengths[i] = now.dur;
            res[i] = ComPtr<IMediaResource>(opened.get());
            continue;
        }
        // Reached when the file is absent, cannot be opened, or no longer fits its clips.
        offline = true;
        // Several media entries can name the same path with different descriptions; listeners hear
        // of that path once.
        if (std::none_of(reported.begin(), reported.end(), [&](auto& p) { return SamePath(p, stored.path); })) {
            reported.push_back(stored.path);
            ReportMissing(stored.path);
        }
        auto stand = MakeOfflineResource(stored);
        lengths[i] = stored.dur;
        res[i] = ComPtr<IMediaResource>(stand.get());
    }

    // Build the new clips, still outside the program.
    std::vector<Track::Entry> entries[3];
    for (int t = 0; t < 3; ++t) {
        // Stable, so clips with equal positions keep their order in the text, and with it the
        // order of their stamps below.
        std::stable_sort(doc.tracks[t].begin(), doc.tracks[t].end(),
                         [](const ClipDoc& a, const ClipDoc& b) { return a.pos < b.pos; });
        for (const ClipDoc& c : doc.tracks[t]) {
            ClipNode::Data d = c;
            ComPtr<IMediaResource> source;
            std::int64_t length;
            if (c.kind == ClipKind::Transition) {
                auto tr = library->FindTransition(c.transition);
                if (!tr) tr = MakeOfflineTransition(c.transition, kDefaultTransitionFrames);
                source = ComPtr<IMediaResource>(tr.get());
                // The length passed for a transition is the general maximum, not the transition's
                // own duration.
                length = kMaxTransitionFrames;
            } else {
                source = res[std::size_t(c.media)];
                length = lengths[std::size_t(c.media)];
                // A file that became shorter keeps what still fits.
                d.out = std::min(d.out, length);
                // Keeps at least one frame. A clip with in=100, out=300 on a file now 200 long
                // becomes 100 to 200; on one 80 long it becomes 79 to 80. The length is at least 1
                // here, so in cannot go negative.
                d.in = std::min(d.in, d.out - 1);
            }
            auto clip = MakeClip(c.kind, source, length, library, d);
            if (!clip) return E_FAIL;
            entries[t].push_back(Track::Entry{clip, NodeOf(clip.get()), c.pos, 0});
        }
    }

    // Apply all at once; the old clips are released after the lock.
    std::vector<Track::Entry> old[3];
    {
        // One lock covers all three tracks, so no other holder of it sees some tracks new and
        // others old.
        std::lock_guard<std::mutex> lock(state_->mu);
        for (int t = 0; t < 3; ++t) {
            // After a load the later start wins an overlap.
            for (Track::Entry& e : entries[t]) e.stamp = ++state_->nextStamp;
            old[t] = tracks_[t]->ReplaceLocked(std::move(entries[t]));
        }
    }
    // S_FALSE tells the caller that the project was loaded but some of its media is offline.
    return offline ? S_FALSE : S_OK;
}

class Service final : public ComObject<ICorvane> {
public:
    HRESULT VE_CALL AddListener(IEventListener* listener) override {
        if (!listener) return E_POINTER;
        return GuardHr([&] {
            std::lock_guard<std::mutex> lock(core_->mu);
            auto& ls = core_->listeners;
            // Listeners are compared by pointer. Adding one twice changes nothing and returns
            // S_FALSE, so a single RemoveListener is enough.
            if (std::any_of(ls.begin(), ls.end(), [&](auto& l) { return l.get() == listener; })) return S_FALSE;
            ls.emplace_back(listener);
            return S_OK;
        });
    }
    HRESULT VE_CALL RemoveListener(IEventListener* listener) override {
        if (!listener) return E_POINTER;
        return GuardHr([&] {
            ComPtr<IEventListener> gone;  // released after the lock
            // Locals are destroyed in reverse order, so the mutex is unlocked before gone drops
            // its reference. The listener's destructor may then call back into the service without
            // deadlock.
            std::lock_guard<std::mutex> lock(core_->mu);
            auto& ls = core_->listeners;
            auto it = std::find_if(ls.begin(), ls.end(), [&](auto& l) { return l.get() == listener; });
            if (it == ls.end()) return S_FALSE;
            gone = std::move(*it);
            ls.erase(it);
            return S_OK;
        });
    }
    HRESULT VE_CALL CreateClip(const ClipCreatingArgs* args, IClip** clip) override {
        if (!clip) return E_POINTER;
        *clip = nullptr;
        if (!args || !args->Resource) return E_POINTER;
        return GuardHr([&] { return Create(args->Kind, args->Resource, clip); });
    }
    HRESULT VE_CALL Reserved6() override { return E_NOTIMPL; }
    HRESULT VE_CALL Reserved7() override { return E_NOTIMPL; }
    HRESULT VE_CALL CreateProgram(void* /*buffer512: not used*/, IProgram** program) override {
        if (!program) return E_POINTER;
        *program = nullptr;
        // The program shares this service's core, so it reaches the same listeners and library,
        // and keeps the core alive even after the service is released.
        return GuardHr([&] {
            *program = new Program(core_);
            return S_OK;
        });
    }

private:
    // Checks that the resource suits the requested kind, then makes a clip spanning its full
    // length. out is set only on success.
    HRESULT Create(std::int32_t kind, IMediaResource* resource, IClip** out) {
        ComPtr<IMediaResource> res(resource);
        const bool isTransition = bool(res.As<ITransitionResource>());
        ClipNode::Data d;
        ComPtr<IClip> c;
        if (kind == kClipVideo || kind == kClipAudio) {
            if (isTransition) return E_INVALIDARG;
            MediaDesc m;
            DescribeResource(resource, m);
            // Needs at least one frame and a stream of the requested kind, so a silent video
            // cannot become an audio clip.
            if (m.dur < 1 || (kind == kClipVideo ? !m.HasVideo() : !m.HasAudio())) return E_INVALIDARG;
            d.in = 0;
            d.out = m.dur;  // video and audio alike, so linked pairs match
            // The cast relies on kClipVideo and kClipAudio having the same numbers as the ClipKind
            // values.
            c = MakeClip(ClipKind(kind), res, m.dur, core_->library, d);
        } else if (kind == kClipTransition) {
            d.transition = TransitionKey(resource);
            if (d.transition.empty()) return E_INVALIDARG;
            std::int64_t len = 0;
            // A transition that fails to report a duration, or reports less than one frame, gets
            // the default length instead of being refused.
            if (FAILED(resource->GetDuration(&len)) || len < 1) len = kDefaultTransitionFrames;
            d.in = 0;
            // Longer durations are cut to the maximum. The same maximum is passed to MakeClip as
            // the length, so the initial out point can lie below it.
            d.out = std::min(len, kMaxTransitionFrames);
            c = MakeClip(ClipKind::Transition, res, kMaxTransitionFrames, core_->library, d);
        } else {
            return E_INVALIDARG;
        }
        if (!c) return E_FAIL;
        *out = c.Detach();
        return S_OK;
    }

    std::shared_ptr<ServiceCore> core_ = std::make_shared<ServiceCore>();
};

}  // namespace
}  // namespace ve::edit

extern "C" HRESULT ve_edit_CreateService(ICorvane** service) {
    if (!service) return E_POINTER;
    *service = nullptr;
    return ve::edit::GuardHr([&] {
        *service = new ve::edit::Service();
        return S_OK;
    });
}

extern "C" void ve_edit_SetResourceLibraryFactory(HRESULT (*factory)(ITessary** library)) {
    ve::edit::SetResourceLibraryFactory(factory);
}
