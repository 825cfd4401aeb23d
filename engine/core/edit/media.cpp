/*
 * Turns media resources into plain descriptions and descriptions back into objects, and gives
 * access to the resource library. DescribeResource reads a resource into a MediaDesc within fixed
 * limits, IsKeptMediaDesc tests a description against the same limits, and MakeOfflineResource
 * builds an object that answers the resource interfaces from its own copy without opening the
 * media. ResourceLibrary asks for the library once, from the factory set beforehand or else from
 * the DLL beside this module, and FindTransition searches a list it fills from that library on
 * first use. A factory therefore has to be set before the first Get.
 */
#include "media.h"

#include <algorithm>
#include <numeric>

#include "thumb.h"

namespace ve::edit {
namespace {

std::int64_t Gcd(std::int64_t a, std::int64_t b) { return std::gcd(a, b); }

// Brings a ratio to lowest terms in place, 50/2 to 25/1. For two zeros the divisor is 0, which the
// test below skips along with 1, so nothing is divided by zero.
void Reduce(std::int32_t& a, std::int32_t& b) {
    const std::int64_t g = Gcd(a, b);
    if (g > 1) {
        a = std::int32_t(a / g);
        b = std::int32_t(b / g);
    }
}

// ------------------------------------------------------------ offline media

class OfflineVideoInfo final : public ComObject<IVideoInfo> {
public:
    // The description is copied, so the info object stays valid after the resource that made it is
    // released.
    explicit OfflineVideoInfo(const MediaDesc& d) : d_(d) {}
    HRESULT VE_CALL GetTimeScale(std::int32_t* scale) override { return Out(scale, d_.fpsNum); }
    HRESULT VE_CALL GetLength(std::int64_t* units) override {
        if (!units) return E_POINTER;
        // time-scale units of the stored duration
        std::int32_t scale = 0;
        // Multiplying before dividing keeps the part below a second: 1500 ms at scale 25 gives 37
        // units, where dividing first would give 25. A description without a frame rate has scale
        // 0 and so length 0.
        GetTimeScale(&scale);
        *units = d_.dur * scale / 1000;
        return S_OK;
    }
    // Together with the time scale this gives the frame rate: 30000 units a second at 1001 units a
    // frame is 29.97 fps.
    HRESULT VE_CALL GetFrameDuration(std::int32_t* units) override { return Out(units, d_.fpsDen); }
    HRESULT VE_CALL GetFrameSize(std::int32_t* w, std::int32_t* h) override {
        return Out(w, h, d_.width, d_.height);
    }
    HRESULT VE_CALL GetAspect(std::int32_t* a, std::int32_t* b) override {
        return Out(a, b, d_.darX, d_.darY);
    }
    HRESULT VE_CALL GetCodecName(BSTR* name) override { return GuardHr([&] { return ToBstr(L"", name); }); }
    HRESULT VE_CALL GetBitRate(std::int32_t* bps) override { return Out(bps, 0); }

private:
    const MediaDesc d_;
};

class OfflineAudioInfo final : public ComObject<IAudioInfo> {
public:
    explicit OfflineAudioInfo(const MediaDesc& d) : d_(d) {}
    HRESULT VE_CALL GetTimeScale(std::int32_t* scale) override { return Out(scale, d_.rate); }
    // The time scale is the sample rate, so the units are samples: 2500 ms at 48000 Hz is 120000.
    HRESULT VE_CALL GetLength(std::int64_t* units) override { return Out(units, d_.dur * d_.rate / 1000); }
    HRESULT VE_CALL GetSampleRate(std::int32_t* hz) override { return Out(hz, d_.rate); }
    HRESULT VE_CALL GetChannels(std::int32_t* ch) override { return Out(ch, d_.channels); }
    HRESULT VE_CALL GetSampleFormat(std::int32_t* f) override { return Out(f, 0); }
    HRESULT VE_CALL GetCodecName(BSTR* name) override { return GuardHr([&] { return ToBstr(L"", name); }); }
    HRESULT VE_CALL GetBitRate(std::int32_t* bps) override { return Out(bps, 0); }

private:
    const MediaDesc d_;
};

// Shared by the two stand-ins: name, thumbnail of the asked size.
template <class I>
class OfflineBase : public ComObject<I> {
public:
    HRESULT VE_CALL SetThumbnailSize(std::int32_t w, std::int32_t h) override { return size_.Set(mu_, w, h); }
    // Makes a black picture at the size in force on every call. Header and bits come from thumb_,
    // which the next call makes anew; the lock keeps size_ and thumb_ from changing in between.
    HRESULT VE_CALL GetThumbnail(BITMAPINFOHEADER** header, void** bits) override {
        const HRESULT out = ClearThumbnailOut(header, bits);
        if (FAILED(out)) return out;
        return GuardHr([&] {
            std::lock_guard<std::mutex> lock(mu_);
            thumb_.MakeBlack(size_.w, size_.h);
            *header = thumb_.Header();
            *bits = thumb_.Bits();
            return S_OK;
        });
    }
    // The name is copied into the BSTR under the lock, so a SetDisplayName on another thread
    // cannot change it halfway.
    HRESULT VE_CALL GetDisplayName(BSTR* name) override {
        return GuardHr([&] {
            std::lock_guard<std::mutex> lock(mu_);
            return ToBstr(name_, name);
        });
    }
    HRESULT VE_CALL SetDisplayName(const wchar_t* name) override {
        // Assigning a null pointer to a std::wstring is undefined, and Guard could not catch that.
        if (!name) return E_POINTER;
        return GuardHr([&] {
            std::lock_guard<std::mutex> lock(mu_);
            name_ = name;
            return S_OK;
        });
    }
    HRESULT VE_CALL GetInfoText(BSTR* text) override { return GuardHr([&] { return ToBstr(L"", text); }); }
    HRESULT VE_CALL GetTypeName(BSTR* text) override { return GuardHr([&] { return ToBstr(L"", text); }); }

protected:
    // Guards name_, size_ and thumb_. The derived constructors set name_ without it, since no
    // other thread can hold the object yet.
    std::mutex mu_;
    std::wstring name_;
    ThumbnailSize size_;
    Thumbnail thumb_;
};

// Stands in for an audio or video resource. The facts come from the constant d_ and need no lock;
// only what the base keeps can change.
class OfflineResource final : public OfflineBase<IAVResource> {
public:
    // The described name is just the starting value: SetDisplayName changes name_ and leaves
    // d_.name as it was.
    explicit OfflineResource(const MediaDesc& d) : d_(d) { name_ = d.name; }

    std::uint8_t VE_CALL GetKind() override { return std::uint8_t(d_.kind); }
    HRESULT VE_CALL GetThumbnailFile(BSTR* path) override {
        // Cleared although the call fails, so a caller that frees the text regardless does not
        // free a stray pointer.
        if (path) *path = nullptr;
        return E_FAIL;
    }
    HRESULT VE_CALL GetFileName(BSTR* path) override { return GuardHr([&] { return ToBstr(d_.path, path); }); }
    HRESULT VE_CALL GetDuration(std::int64_t* ms) override { return Out(ms, d_.dur); }
    HRESULT VE_CALL GetFileSize(std::int64_t* bytes) override { return Out(bytes, d_.size); }
    // A description holds at most one video and one audio stream, which is why the info getters
    // below accept index 0 only.
    HRESULT VE_CALL GetVideoCount(std::int32_t* n) override { return Out(n, d_.HasVideo() ? 1 : 0); }
    HRESULT VE_CALL GetAudioCount(std::int32_t* n) override { return Out(n, d_.HasAudio() ? 1 : 0); }
    HRESULT VE_CALL GetVideoInfo(std::int32_t index, IVideoInfo** info) override {
        if (!info) return E_POINTER;
        *info = nullptr;
        if (index != 0 || !d_.HasVideo()) return E_INVALIDARG;
        // new can throw; the guard turns that into E_OUTOFMEMORY and *info stays null. On success
        // the object's first reference belongs to the caller.
        return GuardHr([&] {
            *info = new OfflineVideoInfo(d_);
            return S_OK;
        });
    }
    HRESULT VE_CALL GetAudioInfo(std::int32_t index, IAudioInfo** info) override {
        if (!info) return E_POINTER;
        *info = nullptr;
        if (index != 0 || !d_.HasAudio()) return E_INVALIDARG;
        return GuardHr([&] {
            *info = new OfflineAudioInfo(d_);
            return S_OK;
        });
    }

private:
    const MediaDesc d_;
};

// Stands in for a transition known only by its key. The key is both the initial display name and
// the transition text, so TransitionKey on this object gives back the key it was made with.
class OfflineTransition final : public OfflineBase<ITransitionResource> {
public:
    OfflineTransition(const std::wstring& key, std::int64_t ms) : key_(key), ms_(ms) { name_ = key; }

    std::uint8_t VE_CALL GetKind() override { return 4; }
    HRESULT VE_CALL GetThumbnailFile(BSTR* path) override {
        if (path) *path = nullptr;
        return E_FAIL;
    }
    HRESULT VE_CALL GetFileName(BSTR* path) override { return GuardHr([&] { return ToBstr(L"", path); }); }
    HRESULT VE_CALL GetDuration(std::int64_t* ms) override { return Out(ms, ms_); }
    HRESULT VE_CALL GetFileSize(std::int64_t* bytes) override { return Out(bytes, 0); }
    HRESULT VE_CALL GetTransitionValue(std::int32_t* value) override { return Out(value, 0); }
    HRESULT VE_CALL GetTransitionText(BSTR* text) override { return GuardHr([&] { return ToBstr(key_, text); }); }

private:
    const std::wstring key_;
    const std::int64_t ms_;
};

// ------------------------------------------------------------ the library

std::atomic<ResourceLibraryFactory> g_factory{nullptr};

using DllFactory = HRESULT(__stdcall*)(ITessary** library);

// CreateResourceInstance of the Tessary.dll beside this module.
DllFactory DefaultFactory() {
    // Runs once, even with several threads arriving together, and the result is kept either way:
    // after a failure every later call gets nullptr without another attempt.
    static const DllFactory fn = [] {
        HMODULE self = nullptr;
        // Finds the module that contains this function, which need not be the program's
        // executable. The reference count is left alone, so no FreeLibrary is owed.
        if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                reinterpret_cast<LPCWSTR>(&DefaultFactory), &self))
            return DllFactory(nullptr);
        std::wstring path(MAX_PATH, L'\0');
        for (;;) {
            // A buffer that is too small yields a cut path and n equal to its size, so only n
            // below the size proves the path complete. Otherwise the buffer doubles, from 260 to
            // 520 and so on.
            const DWORD n = GetModuleFileNameW(self, path.data(), DWORD(path.size()));
            if (n == 0) return DllFactory(nullptr);
            if (n < path.size()) {
                path.resize(n);
                break;
            }
            path.resize(path.size() * 2);
        }
        const auto slash = path.find_last_of(L"\\/");
        path = (slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1)) + L"Tessary.dll";
        // With a full path this flag makes the loader look for the DLL's own dependencies in the
        // DLL's folder instead of the program's.
        HMODULE lib = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (!lib) return DllFactory(nullptr);
        // Kept loaded for the life of the process.
        return reinterpret_cast<DllFactory>(reinterpret_cast<void*>(GetProcAddress(lib, "CreateResourceInstance")));
    }();
    return fn;
}

}  // namespace

// Accepts only the form DescribeResource produces: values within the limits, ratios in lowest
// terms, and the video and audio fields each either filled consistently or left at their neutral
// values.
bool IsKeptMediaDesc(const MediaDesc& d) {
    // 30/1 passes and 60/2 fails, its divisor being 2. Zero and negative parts are refused before
    // the divisor is computed.
    auto lowest = [](std::int32_t a, std::int32_t b) { return a > 0 && b > 0 && Gcd(a, b) == 1; };
    if (d.dur < 0 || d.dur > kMaxFrames || d.size < 0 || d.kind < 0 || d.kind > 255) return false;
    // One non-zero side is enough to count as video, and then both must be in range: 1920 by 0 is
    // refused. A rate of 0/1 and an aspect of 0:0 are accepted as not given; without a picture
    // they are the only values allowed.
    if (d.width != 0 || d.height != 0) {
        if (d.width < 1 || d.height < 1 || d.width > kMaxMediaFrameSide || d.height > kMaxMediaFrameSide) return false;
        if (!(d.fpsNum == 0 && d.fpsDen == 1) && !lowest(d.fpsNum, d.fpsDen)) return false;
        if (!(d.darX == 0 && d.darY == 0) && !lowest(d.darX, d.darY)) return false;
    } else if (d.fpsNum != 0 || d.fpsDen != 1 || d.darX != 0 || d.darY != 0) {
        return false;
    }
    // Rate and channels go together: both zero for no audio, or both in range.
    return (d.rate == 0 && d.channels == 0) ||
           (d.rate >= 1 && d.channels >= 1 && d.rate <= kMaxMediaSampleRate && d.channels <= kMaxMediaChannels);
}

// Answers false only for a null resource. Whatever cannot be read, or lies outside the limits,
// keeps its default, so a partly readable resource still gets a description.
bool DescribeResource(IMediaResource* res, MediaDesc& d) {
    d = MediaDesc{};
    if (!res) return false;
    d.kind = res->GetKind();
    std::int64_t v = 0;
    if (SUCCEEDED(res->GetDuration(&v))) d.dur = std::clamp<std::int64_t>(v, 0, kMaxFrames);
    v = 0;
    if (SUCCEEDED(res->GetFileSize(&v))) d.size = std::max<std::int64_t>(v, 0);
    BSTR b = nullptr;
    // A failing call may still have left a text behind; it is freed here, and SysFreeString
    // accepts null.
    if (SUCCEEDED(res->GetDisplayName(&b))) d.name = TakeBstr(b);
    else SysFreeString(b);
    b = nullptr;
    if (SUCCEEDED(res->GetFileName(&b))) d.path = TakeBstr(b);
    else SysFreeString(b);

    ComPtr<IMediaResource> holder(res);
    // A resource without this interface, such as a transition, ends here with the common fields
    // alone.
    auto av = holder.As<IAVResource>();
    if (!av) return true;
    std::int32_t n = 0;
    if (SUCCEEDED(av->GetVideoCount(&n)) && n > 0) {
        ComPtr<IVideoInfo> vi;
        if (SUCCEEDED(av->GetVideoInfo(0, vi.put())) && vi) {
            std::int32_t w = 0, h = 0, scale = 0, dur = 0, ax = 0, ay = 0;
            // The results of these getters are not checked; the variables start at 0 and the tests
            // for positive values reject whatever was not filled in.
            vi->GetFrameSize(&w, &h);
            // Outside the limits the whole video part is left out, rate and aspect included,
            // because IsKeptMediaDesc refuses those without a frame size.
            if (w > 0 && h > 0 && w <= kMaxMediaFrameSide && h <= kMaxMediaFrameSide) {
                d.width = w;
                d.height = h;
                vi->GetTimeScale(&scale);
                vi->GetFrameDuration(&dur);
                if (scale > 0 && dur > 0) {
                    d.fpsNum = scale;
                    d.fpsDen = dur;
                    Reduce(d.fpsNum, d.fpsDen);
                }
                vi->GetAspect(&ax, &ay);
                if (ax > 0 && ay > 0) {
                    d.darX = ax;
                    d.darY = ay;
                    // An aspect given as 1920:1080 is stored as 16:9.
                    Reduce(d.darX, d.darY);
                }
            }
        }
    }
    n = 0;
    if (SUCCEEDED(av->GetAudioCount(&n)) && n > 0) {
        ComPtr<IAudioInfo> ai;
        if (SUCCEEDED(av->GetAudioInfo(0, ai.put())) && ai) {
            std::int32_t rate = 0, ch = 0;
            ai->GetSampleRate(&rate);
            ai->GetChannels(&ch);
            if (rate > 0 && ch > 0 && rate <= kMaxMediaSampleRate && ch <= kMaxMediaChannels) {
                d.rate = rate;
                d.channels = ch;
            }
        }
    }
    return true;
}

// The text that identifies a transition. It is empty for null, for a resource that is no
// transition and when the text cannot be read.
std::wstring TransitionKey(IMediaResource* res) {
    if (!res) return {};
    ComPtr<IMediaResource> holder(res);
    auto tr = holder.As<ITransitionResource>();
    if (!tr) return {};
    BSTR b = nullptr;
    if (FAILED(tr->GetTransitionText(&b))) {
        SysFreeString(b);
        return {};
    }
    return TakeBstr(b);
}

// Adopt takes over the reference the new object starts with. An allocation failure is thrown from
// here, so callers behind a COM method need a guard of their own.
ComPtr<IAVResource> MakeOfflineResource(const MediaDesc& desc) {
    return ComPtr<IAVResource>::Adopt(new OfflineResource(desc));
}

ComPtr<ITransitionResource> MakeOfflineTransition(const std::wstring& key, std::int64_t defaultMs) {
    return ComPtr<ITransitionResource>::Adopt(new OfflineTransition(key, defaultMs));
}

void SetResourceLibraryFactory(ResourceLibraryFactory factory) { g_factory = factory; }

// The lock is held while the factory runs, so a factory must not call back into the same
// ResourceLibrary: the mutex is not recursive.
ComPtr<ITessary> ResourceLibrary::Get() {
    std::lock_guard<std::mutex> lock(mu_);
    if (!tried_) {
        // Set before the attempt, so a failure is final for this object and later calls answer the
        // empty pointer at once.
        tried_ = true;
        ITessary* lib = nullptr;
        HRESULT hr = E_FAIL;
        // A factory that has been set replaces the DLL altogether: if it fails, the DLL is not
        // tried.
        if (ResourceLibraryFactory fn = g_factory.load()) hr = fn(&lib);
        else if (DllFactory dll = DefaultFactory()) hr = dll(&lib);
        // Only success together with an object counts. An object delivered along with a failure
        // code is released, or it would leak.
        if (SUCCEEDED(hr) && lib) lib_ = ComPtr<ITessary>::Adopt(lib);
        else if (lib) lib->Release();
    }
    return lib_;
}

ComPtr<ITransitionResource> ResourceLibrary::FindTransition(const std::wstring& key) {
    // Must come before the lock, since Get takes the same mutex and would otherwise deadlock.
    auto lib = Get();
    std::lock_guard<std::mutex> lock(mu_);
    if (!transLoaded_ && lib) {
        // Set before loading, so a manager that fails is not asked again and the list stays as far
        // as it got. Without a library the flag stays false.
        transLoaded_ = true;
        ComPtr<IVideoTransMgr> mgr;
        if (SUCCEEDED(lib->GetTransitionManager(mgr.put())) && mgr && SUCCEEDED(mgr->Load())) {
            std::int32_t n = 0;
            if (SUCCEEDED(mgr->GetCount(&n))) {
                for (std::int32_t i = 0; i < n; ++i) {
                    ComPtr<ITransitionResource> item;
                    // One unreadable item is passed over and the rest of the list still loads.
                    if (FAILED(mgr->GetItem(i, item.put())) || !item) continue;
                    trans_.emplace_back(TransitionKey(item.get()), item);
                }
            }
        }
    }
    // Looks through the list in the manager's order, so of two transitions with the same key the
    // first is answered.
    for (auto& [k, r] : trans_)
        if (k == key) return r;
    return nullptr;
}

}  // namespace ve::edit
