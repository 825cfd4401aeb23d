/*
 * Implements the timeline model: clips with their points and settings, tracks that order them, and
 * the copy of both that a renderer works from. MakeClip builds a clip around a source, a track's
 * InsertClip takes it in and marks itself as owner, and from then on edits to the clip or the
 * track raise the program's version counter. Streams are made on request through the render hooks
 * and kept in the clip. Calls into the source, the library or the renderer are made with no clip
 * lock held, so results are built first and stored under the lock afterwards.
 */
#include "model.h"

#include <algorithm>

namespace ve::edit {
namespace {

// Track positions are forced into 0..kMaxFrames, not refused: a request for -5 lands at 0, and
// callers report the position really used.
std::int64_t ClampFrames(std::int64_t v) { return std::clamp<std::int64_t>(v, 0, kMaxFrames); }

// The in-point picture of a video source, decoded through the library's
// streams; false when the library or the resource cannot give it.
bool DecodeInPoint(ResourceLibrary* lib, IMediaResource* res, std::int64_t in, std::int32_t w, std::int32_t h,
                   Thumbnail& out) {
    if (!lib) return false;
    auto tessary = lib->Get();
    if (!tessary) return false;
    ComPtr<IMediaStreamFactory> factory;
    if (FAILED(tessary->GetStreamFactory(factory.put())) || !factory) return false;
    // Raw pointers start as null because the call may fill both, one or neither. Both are adopted
    // before the result is checked, so whatever was handed out is released on each return path.
    IUnknown* video = nullptr;
    IUnknown* audio = nullptr;
    const HRESULT hr = factory->CreateStreams(res, &video, &audio);
    auto v = ComPtr<IUnknown>::Adopt(video);
    auto a = ComPtr<IUnknown>::Adopt(audio);
    if (FAILED(hr) || !v) return false;
    auto stream = v.As<IMediaStream>();
    if (!stream) return false;
    // The display size stays 0 by 0 when the stream gives no format; the decode goes on regardless
    // and passes the zeros to FromI420.
    std::int32_t dispW = 0, dispH = 0;
    ComPtr<IStreamInfo> info;
    if (SUCCEEDED(stream->GetInfo(info.put())) && info) {
        if (const VideoFormat* f = info->GetVideoFormat())
            DisplaySize(f->Width, f->Height, f->AspectX, f->AspectY, &dispW, &dispH);
    }
    // Points are in milliseconds and the stream seeks in seconds, so an in-point of 2500 becomes
    // 2.5.
    stream->Seek(double(in) / 1000.0, 0);
    const VideoFrame* frame = stream->ReadFrame();
    if (!frame || frame->Width < 1 || frame->Height < 1 || !frame->Y || !frame->U || !frame->V) return false;
    // The picture is converted here, while the stream is still held, because the frame pointer is
    // read from the stream and carries no reference of its own.
    out.FromI420(frame->Y, frame->U, frame->V, frame->StrideY, frame->StrideU, frame->StrideV, frame->Width,
                 frame->Height, dispW, dispH, w, h);
    return true;
}

// The shared body of the three clip kinds. Procs adds the processor interfaces a kind offers,
// while ClipNode carries the state that tracks and streams reach without knowing the concrete
// type.
template <class... Procs>
class ClipObject : public ComObject<IClip, Procs...>, public ClipNode {
public:
    using ClipNode::ClipNode;

    IClip* Iface() override { return this; }

    std::int32_t VE_CALL GetClipType() override { return std::int32_t(kind); }

    HRESULT VE_CALL SetProperty(const wchar_t* name, std::int32_t value) override {
        if (!name) return E_POINTER;
        if (!*name) return E_INVALIDARG;
        return GuardHr([&] {
            std::lock_guard<std::mutex> lock(mu);
            // Writing a property counts as a change even when the value is the same, unlike the
            // settings that go through Store.
            data.props[name] = value;
            Changed();
            return S_OK;
        });
    }
    // An unknown name is no error: it reads as 0 with S_FALSE, so a caller can tell it from a
    // stored 0, which comes with S_OK.
    HRESULT VE_CALL GetProperty(const wchar_t* name, std::int32_t* value) override {
        if (!name || !value) return E_POINTER;
        return GuardHr([&] {
            std::lock_guard<std::mutex> lock(mu);
            auto it = data.props.find(name);
            if (it == data.props.end()) {
                *value = 0;
                return S_FALSE;
            }
            *value = it->second;
            return S_OK;
        });
    }
    HRESULT VE_CALL Reserved6() override { return E_NOTIMPL; }
    HRESULT VE_CALL GetFrameRate(std::int32_t* rate) override {
        if (!rate) return E_POINTER;
        *rate = kTimelineRate;
        return S_OK;
    }
    // The in-point is held to 0..out-1, so at least one frame remains: with out at 5000, a request
    // for 9000 gives 4999. A transition's in-point does not move; the call still succeeds and
    // reports the current one.
    HRESULT VE_CALL SetInPoint(std::int64_t frames, std::int64_t* actual) override {
        std::lock_guard<std::mutex> lock(mu);
        if (kind != ClipKind::Transition) Store(data.in, std::clamp<std::int64_t>(frames, 0, data.out - 1));
        if (actual) *actual = data.in;
        return S_OK;
    }
    HRESULT VE_CALL GetInPoint(std::int64_t* frames) override { return ReadPoint(data.in, frames); }
    // The out-point is held to in+1..sourceLength. With in at 1000 and a source of 8000 frames,
    // 500 becomes 1001 and 9000 becomes 8000. Transitions take this path too, which is how their
    // length is set.
    HRESULT VE_CALL SetOutPoint(std::int64_t frames, std::int64_t* actual) override {
        std::lock_guard<std::mutex> lock(mu);
        Store(data.out, std::clamp<std::int64_t>(frames, data.in + 1, sourceLength));
        if (actual) *actual = data.out;
        return S_OK;
    }
    HRESULT VE_CALL GetOutPoint(std::int64_t* frames) override { return ReadPoint(data.out, frames); }
    HRESULT VE_CALL Reserved12() override { return E_NOTIMPL; }
    // Both points are read under one lock, so the length cannot mix an old in-point with a new
    // out-point.
    std::int64_t VE_CALL GetLength() override {
        std::lock_guard<std::mutex> lock(mu);
        return data.out - data.in;
    }
    // The mutex is passed along unlocked. Do not take mu here as well, since std::mutex is not
    // recursive.
    HRESULT VE_CALL SetThumbnailSize(std::int32_t width, std::int32_t height) override {
        return thumbSize.Set(mu, width, height);
    }
    // The size and in-point are copied under the lock, the picture is built without it, and the
    // result is stored under it again. The returned pointers lead into the clip's own thumbnail,
    // which the next successful call replaces.
    HRESULT VE_CALL GetThumbnail(BITMAPINFOHEADER** header, void** bits) override {
        const HRESULT out = ClearThumbnailOut(header, bits);
        if (FAILED(out)) return out;
        return GuardHr([&] {
            std::int32_t w, h;
            std::int64_t in;
            {
                std::lock_guard<std::mutex> lock(mu);
                w = thumbSize.w;
                h = thumbSize.h;
                in = data.in;
            }
            // Built without our lock: the resource and its streams are foreign code.
            Thumbnail t;
            // Only video clips try to decode the picture at their in-point. Other kinds, and video
            // that cannot be decoded, fall back to the source's own thumbnail, which does not
            // follow the in-point.
            bool ok = kind == ClipKind::Video && DecodeInPoint(library.get(), source.get(), in, w, h, t);
            if (!ok && SUCCEEDED(source->SetThumbnailSize(w, h))) {
                BITMAPINFOHEADER* sh = nullptr;
                void* sb = nullptr;
                // The source's header and bits are copied into our thumbnail, so what the caller
                // receives does not depend on the source keeping its buffer.
                ok = SUCCEEDED(source->GetThumbnail(&sh, &sb)) && t.CopyFrom(sh, sb, w, h);
            }
            if (!ok) return E_FAIL;
            std::lock_guard<std::mutex> lock(mu);
            thumb = std::move(t);
            *header = thumb.Header();
            *bits = thumb.Bits();
            return S_OK;
        });
    }
    HRESULT VE_CALL Clone(IClip** copy) override {
        if (!copy) return E_POINTER;
        *copy = nullptr;
        return GuardHr([&] {
            // The copy shares the source and library but gets its own values from one locked
            // snapshot. It belongs to no track and starts with no streams, no thumbnail and the
            // default thumbnail size.
            auto c = MakeClip(kind, source, sourceLength, library, Snapshot());
            if (!c) return E_FAIL;
            *copy = c.Detach();
            return S_OK;
        });
    }
    HRESULT VE_CALL GetSource(IMediaResource** out) override {
        if (!out) return E_POINTER;
        // The source is const for the clip's whole life, so it is read without the lock.
        source.CopyTo(out);
        return S_OK;
    }

    // A clip also answers for its unprocessed stream (a stream object of its
    // own, so the answer is that object with its own reference).
    HRESULT VE_CALL QueryInterface(REFIID iid, void** out) override {
        // The stream is a separate object, so asking it for IClip need not lead back here.
        // Transitions and a null out go to the base class instead.
        if (out && IsEqualGUID(iid, iid_of<IMediaStream>()) && kind != ClipKind::Transition) {
            *out = nullptr;
            IMediaStream* s = nullptr;
            const HRESULT hr = GuardHr([&] { return StreamOf(false, &s); });
            // A missing renderer or a failed stream is reported as an unsupported interface, which
            // is the answer a QueryInterface caller expects.
            if (FAILED(hr)) return E_NOINTERFACE;
            *out = s;
            return S_OK;
        }
        return ComObject<IClip, Procs...>::QueryInterface(iid, out);
    }

    // The processors' GetOutput: the clip's processed stream.
    HRESULT ProcessedOutput(IMediaStream** output) {
        if (!output) return E_POINTER;
        *output = nullptr;
        return GuardHr([&] { return StreamOf(true, output); });
    }

protected:
    // The clip's stream of the kind, made once by the renderer.
    HRESULT StreamOf(bool processed, IMediaStream** out) {
        // Looks for a stored stream under the lock, makes one without it if there is none, then
        // looks again before storing. The second look is needed because another thread may have
        // finished its stream in between.
        const RenderHooks* hooks = GetRenderHooks();
        if (!hooks || !hooks->clipStream) return E_FAIL;  // no renderer in this build
        {
            std::lock_guard<std::mutex> lock(mu);
            ComPtr<IMediaStream>& have = processed ? processedStream : rawStream;
            if (have) {
                have.CopyTo(out);
                return S_OK;
            }
        }
        // Made without our lock: the renderer reads the source resource.
        IMediaStream* made = nullptr;
        const HRESULT hr = hooks->clipStream(ClipStreamArgs{link, kind, source, processed}, &made);
        // A success code without a stream also counts as failure, so S_OK from here means that out
        // was set.
        if (FAILED(hr) || !made) return FAILED(hr) ? hr : E_FAIL;
        auto fresh = ComPtr<IMediaStream>::Adopt(made);
        std::lock_guard<std::mutex> lock(mu);
        ComPtr<IMediaStream>& have = processed ? processedStream : rawStream;
        if (!have) have = fresh;  // a racing caller's stream wins; ours goes
        have.CopyTo(out);
        return S_OK;
    }

    bool QueryExtra(REFIID iid, void** out) override {
        // The void pointer must hold exactly a ClipNode pointer, because NodeOf casts it straight
        // back. With several base classes, storing plain this could give a different address.
        if (IsEqualGUID(iid, IID_EditClipNode)) {
            *out = static_cast<ClipNode*>(this);
            return true;
        }
        return false;
    }

    // Under mu: the field to value, the program told when it changed.
    template <class T, class V>
    void Store(T& field, V value) {
        // Only a real change reaches the version counter, so setting a value again does not make
        // the program look edited.
        if (field != value) {
            field = value;
            Changed();
        }
    }
    // Sets one setting under the lock when valid.
    template <class T, class V>
    HRESULT SetValue(T& field, V value, bool valid) {
        // The caller works out validity from the argument alone, so a bad value is refused before
        // the lock and leaves the setting untouched.
        if (!valid) return E_INVALIDARG;
        std::lock_guard<std::mutex> lock(mu);
        Store(field, value);
        return S_OK;
    }
    // The field comes by reference so that it is read after the lock is taken; a by-value
    // parameter would be read before it.
    template <class T>
    T GetValue(const T& field) {
        std::lock_guard<std::mutex> lock(mu);
        return field;
    }
    // The point is also taken by reference, to delay the read until GetValue holds the lock.
    HRESULT ReadPoint(const std::int64_t& point, std::int64_t* frames) {
        if (!frames) return E_POINTER;
        *frames = GetValue(point);
        return S_OK;
    }
};

// Most settings are single numbers handled by GetValue and SetValue; the crop has four parts and
// does its own locking.
class VideoClip final : public ClipObject<IVideoClipProcessor> {
public:
    using ClipObject::ClipObject;

    HRESULT VE_CALL Reserved3() override { return E_NOTIMPL; }
    HRESULT VE_CALL GetOutput(IMediaStream** output) override { return ProcessedOutput(output); }
    HRESULT VE_CALL Reserved5() override { return E_NOTIMPL; }
    std::int32_t VE_CALL GetResizeMethod() override { return GetValue(data.video.resize); }
    std::int32_t VE_CALL GetEffect() override { return GetValue(data.video.effect); }
    std::int32_t VE_CALL GetBrightness() override { return GetValue(data.video.brightness); }
    std::int32_t VE_CALL GetSaturation() override { return GetValue(data.video.saturation); }
    std::int32_t VE_CALL GetContrast() override { return GetValue(data.video.contrast); }
    std::int32_t VE_CALL GetInterlacing() override { return GetValue(data.video.interlacing); }
    // The four edges are copied under one lock, so a reader never gets part of an old crop and
    // part of a new one.
    HRESULT VE_CALL GetCrop(RECT* crop) override {
        if (!crop) return E_POINTER;
        std::lock_guard<std::mutex> lock(mu);
        crop->left = data.video.cropLeft;
        crop->top = data.video.cropTop;
        crop->right = data.video.cropRight;
        crop->bottom = data.video.cropBottom;
        return S_OK;
    }
    std::int32_t VE_CALL GetFlip() override { return GetValue(data.video.flip); }
    // The second and third values are scale factors we keep at 1.
    HRESULT VE_CALL GetRotation(std::int32_t* angle, std::int32_t* second, std::int32_t* third) override {
        if (!angle) return E_POINTER;
        *angle = GetValue(data.video.rotation);
        if (second) *second = 1;
        if (third) *third = 1;
        return S_OK;
    }
    HRESULT VE_CALL Reserved15() override { return E_NOTIMPL; }
    HRESULT VE_CALL SetResizeMethod(std::int32_t v) override { return SetValue(data.video.resize, v, ValidResize(v)); }
    HRESULT VE_CALL SetEffect(std::int32_t v) override { return SetValue(data.video.effect, v, ValidEffect(v)); }
    HRESULT VE_CALL SetBrightness(std::int32_t v) override {
        return SetValue(data.video.brightness, v, ValidColour(v));
    }
    HRESULT VE_CALL SetSaturation(std::int32_t v) override {
        return SetValue(data.video.saturation, v, ValidColour(v));
    }
    HRESULT VE_CALL SetContrast(std::int32_t v) override { return SetValue(data.video.contrast, v, ValidColour(v)); }
    HRESULT VE_CALL SetInterlacing(std::int32_t v) override {
        return SetValue(data.video.interlacing, v, ValidInterlacing(v));
    }
    HRESULT VE_CALL SetCrop(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) override {
        if (!ValidCrop(l, t, r, b)) return E_INVALIDARG;
        std::lock_guard<std::mutex> lock(mu);
        VideoSettings& v = data.video;
        // The edges are compared and stored as a group, giving one version step for a new crop and
        // none for an unchanged one.
        if (v.cropLeft != l || v.cropTop != t || v.cropRight != r || v.cropBottom != b) {
            v.cropLeft = l;
            v.cropTop = t;
            v.cropRight = r;
            v.cropBottom = b;
            Changed();
        }
        return S_OK;
    }
    HRESULT VE_CALL SetFlip(std::int32_t v) override { return SetValue(data.video.flip, v, ValidFlip(v)); }
    // Only the angle is stored; the other two arguments are ignored, in keeping with the fixed 1s
    // that GetRotation answers.
    HRESULT VE_CALL SetRotation(std::int32_t angle, std::int32_t, std::int32_t) override {
        return SetValue(data.video.rotation, angle, ValidRotation(angle));
    }
};

class AudioClip final : public ClipObject<IAudioClipProcessor> {
public:
    using ClipObject::ClipObject;

    HRESULT VE_CALL Reserved3() override { return E_NOTIMPL; }
    HRESULT VE_CALL GetOutput(IMediaStream** output) override { return ProcessedOutput(output); }
    std::int32_t VE_CALL GetVolume() override { return GetValue(data.audio.volume); }
    HRESULT VE_CALL SetVolume(std::int32_t v) override { return SetValue(data.audio.volume, v, ValidVolume(v)); }
    HRESULT VE_CALL SetFades(std::int32_t in, std::int32_t out) override {
        // Both fades must be valid before either is stored, so a refused call leaves the old pair
        // whole.
        if (!ValidFade(in) || !ValidFade(out)) return E_INVALIDARG;
        std::lock_guard<std::mutex> lock(mu);
        if (data.audio.fadeIn != in || data.audio.fadeOut != out) {
            data.audio.fadeIn = in;
            data.audio.fadeOut = out;
            Changed();
        }
        return S_OK;
    }
    HRESULT VE_CALL GetFades(std::int32_t* in, std::int32_t* out) override {
        if (!in || !out) return E_POINTER;
        std::lock_guard<std::mutex> lock(mu);
        *in = data.audio.fadeIn;
        *out = data.audio.fadeOut;
        return S_OK;
    }
};

// Adds no processor interface: a transition has points and properties, but no output stream of its
// own.
class TransitionClip final : public ClipObject<> {
public:
    using ClipObject::ClipObject;
};

}  // namespace

ClipNode::ClipNode(ClipKind k, ComPtr<IMediaResource> src, std::int64_t len, std::shared_ptr<ResourceLibrary> lib)
    : kind(k), source(std::move(src)), sourceLength(len), library(std::move(lib)) {
    // The link already exists here, since member initialisers run before the constructor body.
    link->node = this;
}

ClipNode::~ClipNode() {
    // Waits for a stream that is reading our settings right now.
    std::lock_guard<std::mutex> lock(link->mu);
    // Streams that outlive the clip find nil here from now on. The lock ends with this body,
    // before the members, including the clip's own streams, are released.
    link->node = nullptr;
}

namespace {
// Only the pointer is kept, not a copy of the hooks, so the struct must outlive its use. Being
// atomic, it can be read from any thread without a lock.
std::atomic<const RenderHooks*> g_renderHooks{nullptr};
}

void SetRenderHooks(const RenderHooks* hooks) { g_renderHooks.store(hooks); }
const RenderHooks* GetRenderHooks() { return g_renderHooks.load(); }

TimelineSnapshot SnapshotTimeline(ProgramState& state, Track* const tracks[3]) {
    TimelineSnapshot snap;
    // The version is read before copying because a clip can change without the program's lock. A
    // change during the copy then leaves the snapshot with an older number than the program, so it
    // can be seen as stale; reading it last could hide that change.
    snap.version = state.version.load();
    // Held across all three tracks, so no insert, move or removal falls between them. Each clip's
    // lock is taken inside it by Snapshot, which follows the lock order.
    std::lock_guard<std::mutex> lock(state.mu);
    for (int t = 0; t < 3; ++t) {
        const auto& entries = tracks[t]->EntriesLocked();
        snap.tracks[t].reserve(entries.size());
        for (const Track::Entry& e : entries)
            snap.tracks[t].push_back(
                TimelineClip{e.clip, e.node, e.node->kind, e.node->source, e.pos, e.stamp, e.node->Snapshot()});
    }
    return snap;
}

ClipNode::Data ClipNode::Snapshot() {
    std::lock_guard<std::mutex> lock(mu);
    return data;
}

// Works by asking for the private interface id, so a foreign object fails the query and gives nil
// instead of being cast blindly.
ClipNode* NodeOf(IUnknown* p) {
    if (!p) return nullptr;
    void* out = nullptr;
    if (FAILED(p->QueryInterface(IID_EditClipNode, &out)) || !out) return nullptr;
    auto* node = static_cast<ClipNode*>(out);
    // Gives back the reference gained by the query, which is why the pointer is good only while
    // the caller holds the object.
    node->Iface()->Release();
    return node;
}

ComPtr<IClip> MakeClip(ClipKind kind, ComPtr<IMediaResource> source, std::int64_t sourceLength,
                       std::shared_ptr<ResourceLibrary> library, const ClipNode::Data& data) {
    // The same object is kept through two pointers: node to fill in its data, clip to return it.
    // The concrete type is known only inside each case.
    ClipNode* node = nullptr;
    IClip* clip = nullptr;
    switch (kind) {
    case ClipKind::Video: {
        auto* c = new VideoClip(kind, std::move(source), sourceLength, std::move(library));
        node = c;
        clip = c;
        break;
    }
    case ClipKind::Audio: {
        auto* c = new AudioClip(kind, std::move(source), sourceLength, std::move(library));
        node = c;
        clip = c;
        break;
    }
    case ClipKind::Transition: {
        auto* c = new TransitionClip(kind, std::move(source), sourceLength, std::move(library));
        node = c;
        clip = c;
        break;
    }
    default: return nullptr;
    }
    // The values are stored as given, with no clamping. They must already satisfy 0 <= in < out <=
    // sourceLength, because the point setters use them as bounds for std::clamp. No lock is
    // needed, as nobody else has the clip yet.
    node->data = data;
    return ComPtr<IClip>::Adopt(clip);
}

// ------------------------------------------------------------------ tracks

Track::~Track() {
    // Clips may outlive their track. Clearing the owner lets them join another track and stops
    // later edits from bumping a ProgramState that may be gone.
    for (Entry& e : entries_) {
        std::lock_guard<std::mutex> lock(e.node->mu);
        e.node->owner = nullptr;
        e.node->ownerState = nullptr;
    }
}

// Scans the whole list under the program's lock, taking each candidate's lock just long enough to
// read its length.
ComPtr<IClip> Track::WinnerAt(std::int64_t frame, bool transitions) {
    std::lock_guard<std::mutex> lock(st_->mu);
    const Entry* best = nullptr;
    for (const Entry& e : entries_) {
        if ((e.node->kind == ClipKind::Transition) != transitions || e.pos > frame) continue;
        std::int64_t length;
        {
            std::lock_guard<std::mutex> clipLock(e.node->mu);
            length = e.node->data.out - e.node->data.in;
        }
        // The end is exclusive: a clip at 1000 with in 200 and out 700 covers frames 1000 to 1499,
        // and 1500 is already outside. Among clips that cover the frame, the highest stamp wins,
        // wherever they start.
        if (frame < e.pos + length && (!best || e.stamp > best->stamp)) best = &e;
    }
    // The returned pointer takes its own reference before the lock is released, so a removal right
    // afterwards cannot destroy the clip.
    return best ? best->clip : nullptr;
}

namespace {
// The stamp breaks ties, so clips at the same position are listed in the order they were placed
// and the order is always definite.
bool EntryBefore(const Track::Entry& a, const Track::Entry& b) {
    return a.pos != b.pos ? a.pos < b.pos : a.stamp < b.stamp;
}
}  // namespace

void Track::SortLocked() { std::sort(entries_.begin(), entries_.end(), EntryBefore); }

// One insert or move changes one entry; moving just that one keeps an edit's cost from
// growing with the track's length as a full sort would.
void Track::PlaceLocked(std::size_t index) {
    const auto it = entries_.begin() + std::ptrdiff_t(index);
    // Looks to the left first. With positions 10, 20, 30 and a last entry now at 15, the search
    // stops at 20 and the rotation gives 10, 15, 20, 30.
    const auto left = std::upper_bound(entries_.begin(), it, *it, EntryBefore);
    if (left != it) {
        std::rotate(left, it, it + 1);
        return;
    }
    // Nothing on the left is greater, so the entry stays or goes right. If the first of 10, 20, 30
    // moves to 25, the search stops at 30 and the rotation gives 20, 25, 30.
    const auto right = std::lower_bound(it + 1, entries_.end(), *it, EntryBefore);
    std::rotate(it, it + 1, right);
}

Track::Entry* Track::FindLocked(ClipNode* node) {
    for (Entry& e : entries_)
        if (e.node == node) return &e;
    return nullptr;
}

HRESULT Track::GetFrameRate(std::int32_t* rate) {
    if (!rate) return E_POINTER;
    *rate = kTimelineRate;
    return S_OK;
}

HRESULT Track::GetClipCount(std::int32_t* count) {
    if (!count) return E_POINTER;
    std::lock_guard<std::mutex> lock(st_->mu);
    *count = std::int32_t(entries_.size());
    return S_OK;
}

// An index counts clips in (pos, stamp) order, so it may mean another clip after any insert, move
// or removal.
HRESULT Track::GetClip(std::int32_t index, IUnknown** clip) {
    if (!clip) return E_POINTER;
    *clip = nullptr;
    std::lock_guard<std::mutex> lock(st_->mu);
    if (index < 0 || std::size_t(index) >= entries_.size()) return E_INVALIDARG;
    entries_[std::size_t(index)].clip.CopyTo(clip);
    return S_OK;
}

HRESULT Track::InsertClip(IClip* clip, std::int64_t frames, std::int64_t* actual) {
    return GuardHr([&] {
        ClipNode* node = NodeOf(clip);
        // Foreign clips are refused, and so are kinds that do not belong: the video track takes
        // video and transitions, the audio tracks only audio.
        if (!node || !Accepts(node->kind)) return E_INVALIDARG;
        const std::int64_t pos = ClampFrames(frames);
        std::lock_guard<std::mutex> lock(st_->mu);
        // Room is made before the clip is marked as owned. If this allocation throws, the clip is
        // still free; later, push_back has nothing left to allocate.
        entries_.reserve(entries_.size() + 1);
        {
            std::lock_guard<std::mutex> clipLock(node->mu);
            // The test and the claim happen under one hold of the clip's lock, so two tracks, even
            // of different programs, cannot both take the clip.
            if (node->owner) return E_INVALIDARG;  // already on a track
            node->owner = this;
            node->ownerState = st_.get();
        }
        // The entry holds a reference, so the track keeps the clip alive. The fresh stamp puts it
        // on top of the clips it overlaps.
        entries_.push_back(Entry{ComPtr<IClip>(node->Iface()), node, pos, ++st_->nextStamp});
        PlaceLocked(entries_.size() - 1);
        st_->version.fetch_add(1);
        if (actual) *actual = pos;
        return S_OK;
    });
}

HRESULT Track::RemoveClip(IClip* clip) {
    return GuardHr([&] {
        ClipNode* node = NodeOf(clip);
        if (!node) return E_INVALIDARG;
        // Must be declared before the lock guard: locals are destroyed in reverse order, so the
        // reference is dropped only after the program's lock is free.
        ComPtr<IClip> keep;  // released after the lock
        std::lock_guard<std::mutex> lock(st_->mu);
        auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.node == node; });
        if (it == entries_.end()) return E_INVALIDARG;
        {
            std::lock_guard<std::mutex> clipLock(node->mu);
            node->owner = nullptr;
            node->ownerState = nullptr;
        }
        keep = std::move(it->clip);
        entries_.erase(it);
        st_->version.fetch_add(1);
        return S_OK;
    });
}

HRESULT Track::MoveClip(IClip* clip, std::int64_t frames, std::int64_t* actual) {
    return GuardHr([&] {
        ClipNode* node = NodeOf(clip);
        if (!node) return E_INVALIDARG;
        const std::int64_t pos = ClampFrames(frames);
        std::lock_guard<std::mutex> lock(st_->mu);
        Entry* e = FindLocked(node);
        if (!e) return E_INVALIDARG;
        // Position and stamp are both part of the sort key, so the entry has to be placed again
        // before the lock ends. A move to the same position still renews the stamp and the
        // version.
        e->pos = pos;
        e->stamp = ++st_->nextStamp;  // the moved clip wins its overlaps
        // After this call the pointer e may refer to a different clip's entry, so it must not be
        // used further.
        PlaceLocked(std::size_t(e - entries_.data()));
        st_->version.fetch_add(1);
        if (actual) *actual = pos;
        return S_OK;
    });
}

HRESULT Track::GetClipPosition(IClip* clip, std::int64_t* frames) {
    if (!frames) return E_POINTER;
    ClipNode* node = NodeOf(clip);
    if (!node) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(st_->mu);
    Entry* e = FindLocked(node);
    if (!e) return E_INVALIDARG;
    *frames = e->pos;
    return S_OK;
}

std::vector<Track::Entry> Track::ReplaceLocked(std::vector<Entry> entries) {
    // Old clips are released from the track first and new ones claimed second. In the other order,
    // a clip present in both lists would end up without an owner.
    for (Entry& e : entries_) {
        std::lock_guard<std::mutex> lock(e.node->mu);
        e.node->owner = nullptr;
        e.node->ownerState = nullptr;
    }
    for (Entry& e : entries) {
        std::lock_guard<std::mutex> lock(e.node->mu);
        e.node->owner = this;
        e.node->ownerState = st_.get();
    }
    // After the swap the parameter holds the old entries, which go back to the caller with their
    // references intact.
    std::swap(entries_, entries);
    // Any of the new entries may be out of order, so this needs the full sort; PlaceLocked can
    // only repair one. Positions and stamps are kept as given.
    SortLocked();
    st_->version.fetch_add(1);
    return entries;
}

// The list of tracks is const after construction, so neither method here takes a lock.
HRESULT TrackList::GetCount(std::int32_t* count) {
    if (!count) return E_POINTER;
    *count = std::int32_t(tracks_.size());
    return S_OK;
}

// The track is returned with a reference added for the caller, who must release it. A bad index
// leaves the output nil.
HRESULT TrackList::GetTrack(std::int32_t index, IUnknown** track) {
    if (!track) return E_POINTER;
    *track = nullptr;
    if (index < 0 || std::size_t(index) >= tracks_.size()) return E_INVALIDARG;
    *track = static_cast<ITrack*>(tracks_[std::size_t(index)].get());
    (*track)->AddRef();
    return S_OK;
}

}  // namespace ve::edit
