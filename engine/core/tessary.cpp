// The resource library: files, cached records, stream factory, transitions.
#include <mutex>
#include <vector>

#include "com.h"
#include "entry_core.h"
#include "priv.h"
#include "resource.h"
#include "streams.h"
#include "transitions.h"

namespace ve {
namespace {

// The directory attribute says nothing about write access, so the folder is tested by creating a
// real file in it. A path that is absent or names a plain file fails before that.
bool FolderWritable(const std::wstring& folder) {
    const DWORD attr = GetFileAttributesW(folder.c_str());
    if (attr == INVALID_FILE_ATTRIBUTES || !(attr & FILE_ATTRIBUTE_DIRECTORY)) return false;
    wchar_t name[MAX_PATH + 16];
    // A zero as the unique number makes the call create the file as well as choose its name, which
    // is why it has to be deleted afterwards.
    if (!GetTempFileNameW(folder.c_str(), L"vet", 0, name)) return false;
    DeleteFileW(name);
    return true;
}

// Adds a backslash only where the folder does not already end in a separator: "D:\t" and "D:\t\"
// both give "D:\t\x.bmp" for "x.bmp".
std::wstring Join(const std::wstring& folder, const std::wstring& file) {
    if (folder.empty()) return file;
    const wchar_t last = folder.back();
    return last == L'\\' || last == L'/' ? folder + file : folder + L"\\" + file;
}

// Index 2 gives "trans_v1_wipeleft.bmp". Each char of the key is widened on its own, which is
// right for ASCII keys only. EnsureThumbFile reuses a file that exists, so changed pictures reach
// a folder already filled only under a changed name.
std::wstring ThumbFileName(int index) {
    std::wstring key;
    for (const char* k = TransitionAt(index).key; *k; ++k) key.push_back(wchar_t(*k));
    return L"trans_v1_" + key + L".bmp";
}

// Shared between the library, its manager and its transition resources.
struct ThumbFolder {
    std::mutex mu;
    std::wstring folder;  // the last folder accepted
    // Returns a copy, so the caller can go on to write files without holding the lock.
    std::wstring Get() {
        std::lock_guard<std::mutex> lock(mu);
        return folder;
    }
};

// Shows the transition halfway, at p = 0.5, between the two demo pictures. All three images share
// w and h, as RenderTransition blends only pictures of equal size.
void MakeTransitionThumb(int index, int w, int h, Thumbnail& out) {
    I420Image a, b, mix;
    DemoPictureA(w, h, a);
    DemoPictureB(w, h, b);
    RenderTransition(index, a, b, 0.5, mix);
    I420ToThumbnail(mix, out);
}

// Writes the missing thumbnail file of one transition; its path, or empty.
std::wstring EnsureThumbFile(const std::wstring& folder, int index) {
    // Empty means that no folder has been accepted yet; the empty result passes on to
    // GetThumbnailFile as an empty path.
    if (folder.empty()) return {};
    const std::wstring path = Join(folder, ThumbFileName(index));
    // Presence is enough here: an existing file is neither opened nor redrawn.
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return path;
    Thumbnail t;
    // The file is 80x60 whatever size SetThumbnailSize was given; that size concerns the in-memory
    // thumbnail.
    MakeTransitionThumb(index, 80, 60, t);
    return WriteBmpFile(path.c_str(), t) ? path : std::wstring();
}

// One entry of the transition table seen as a resource. Its pictures, key and numbers all derive
// from index_, which stays fixed; the display name merely starts as the table's name and can be
// changed.
class TransitionResource final : public ComObject<ITransitionResource, IVeResourcePriv> {
public:
    TransitionResource(int index, std::shared_ptr<ThumbFolder> folder)
        : index_(index), folder_(std::move(folder)), name_(TransitionAt(index).name) {}

    std::uint8_t VE_CALL GetKind() override { return std::uint8_t(kKindTransition); }
    HRESULT VE_CALL SetThumbnailSize(std::int32_t w, std::int32_t h) override {
        return thumb_.SetSize(mu_, w, h);
    }
    // The callback draws at the size the slot hands it, and it has no failure of its own to
    // report.
    HRESULT VE_CALL GetThumbnail(BITMAPINFOHEADER** header, void** bits) override {
        return thumb_.Get(mu_, header, bits, [&](std::int32_t w, std::int32_t h, Thumbnail& t) {
            MakeTransitionThumb(index_, w, h, t);
            return true;
        });
    }
    HRESULT VE_CALL GetThumbnailFile(BSTR* path) override {
        // Written on demand: the library loads before it is given a folder.
        return guard_hr([&] { return ToBstr(EnsureThumbFile(folder_->Get(), index_), path); });
    }
    HRESULT VE_CALL GetDisplayName(BSTR* name) override { return name_.Get(name); }
    HRESULT VE_CALL SetDisplayName(const wchar_t* name) override { return name_.Set(name); }
    // No media file stands behind a transition, so the path is an empty string and the call still
    // goes through ToBstr like the other texts.
    HRESULT VE_CALL GetFileName(BSTR* path) override {
        return guard_hr([&] { return ToBstr(std::wstring(), path); });
    }
    HRESULT VE_CALL GetInfoText(BSTR* text) override { return GetTransitionText(text); }
    HRESULT VE_CALL GetTypeName(BSTR* name) override {
        return guard_hr([&] { return ToBstr(L"Transition", name); });
    }
    HRESULT VE_CALL GetDuration(std::int64_t* ms) override { return Out(ms, kTransitionDefaultMs); }
    HRESULT VE_CALL GetFileSize(std::int64_t* bytes) override { return Out(bytes, 0); }
    // The value counts from 1, so "crossfade" at index 0 is 1 and "zoomin" at index 14 is 15.
    // TransitionId uses the same rule, and the two must stay in step.
    HRESULT VE_CALL GetTransitionValue(std::int32_t* value) override { return Out(value, index_ + 1); }
    // Gives the table key, such as "wipeleft", not the display name, so renaming the resource
    // leaves this text unchanged.
    HRESULT VE_CALL GetTransitionText(BSTR* text) override {
        return guard_hr([&] { return ToBstr(Utf8ToWide(TransitionAt(index_).key), text); });
    }
    // A transition carries no media values; code that handles resources of mixed kinds must test
    // for null.
    const MediaValues* VE_CALL Values() override { return nullptr; }
    std::int32_t VE_CALL TransitionId() override { return index_ + 1; }

private:
    std::mutex mu_;
    const int index_;
    // Shared rather than copied, so a folder accepted after this resource was created is still
    // seen, and the holder outlives the library if need be.
    std::shared_ptr<ThumbFolder> folder_;
    ShownName name_;
    ThumbSlot thumb_;
};

// The list is empty until Load is called: GetCount then gives 0 and GetItem refuses each index.
// mu_ guards the list against a Load running on another thread.
class TransitionManager final : public ComObject<IVideoTransMgr> {
public:
    explicit TransitionManager(std::shared_ptr<ThumbFolder> folder) : folder_(std::move(folder)) {}
    HRESULT VE_CALL Load() override {
        return guard_hr([&] {
            std::lock_guard<std::mutex> lock(mu_);
            // Loading again replaces the items with new ones, so display names set on the earlier
            // items are not carried over.
            items_.clear();
            for (int i = 0; i < TransitionCount(); ++i)
                items_.push_back(ComPtr<ITransitionResource>::Adopt(new TransitionResource(i, folder_)));
            return S_OK;
        });
    }
    HRESULT VE_CALL GetCount(std::int32_t* count) override {
        if (!count) return E_POINTER;
        std::lock_guard<std::mutex> lock(mu_);
        *count = std::int32_t(items_.size());
        return S_OK;
    }
    HRESULT VE_CALL GetItem(std::int32_t index, ITransitionResource** item) override {
        if (!item) return E_POINTER;
        *item = nullptr;
        std::lock_guard<std::mutex> lock(mu_);
        if (index < 0 || std::size_t(index) >= items_.size()) return E_INVALIDARG;
        items_[std::size_t(index)].CopyTo(item);
        return S_OK;
    }

private:
    std::mutex mu_;
    std::shared_ptr<ThumbFolder> folder_;
    std::vector<ComPtr<ITransitionResource>> items_;
};

// Keeps no state of its own; each request goes straight to CreateSourceStreams. The reserved slots
// answer E_NOTIMPL.
class StreamFactory final : public ComObject<IMediaStreamFactory> {
public:
    HRESULT VE_CALL CreateStreams(IMediaResource* resource, IUnknown** video, IUnknown** audio) override {
        return guard_hr([&] { return CreateSourceStreams(resource, video, audio); });
    }
    HRESULT VE_CALL Reserved4() override { return E_NOTIMPL; }
    HRESULT VE_CALL Reserved5() override { return E_NOTIMPL; }
    HRESULT VE_CALL Reserved6() override { return E_NOTIMPL; }
    HRESULT VE_CALL Reserved7() override { return E_NOTIMPL; }
};

// Entry point to the other objects. Its one piece of state is the thumbnail folder, which it
// shares with each manager it creates; factories and managers are new objects on each request.
class Tessary final : public ComObject<ITessary> {
public:
    Tessary() : folder_(std::make_shared<ThumbFolder>()) {}

    // Checks first and commits last: an unwritable folder gives E_ACCESSDENIED, a thumbnail that
    // cannot be written gives E_FAIL, and in both cases the folder accepted earlier stays in
    // force.
    HRESULT VE_CALL SetThumbnailFolder(const wchar_t* folder) override {
        return guard_hr([&]() -> HRESULT {
            std::wstring f;
            if (!FromInText(folder, f)) return E_POINTER;
            if (f.empty() || !FolderWritable(f)) return E_ACCESSDENIED;
            // The folder is taken only once every thumbnail file is in it.
            for (int i = 0; i < TransitionCount(); ++i)
                if (EnsureThumbFile(f, i).empty()) return E_FAIL;
            // The lock covers just the assignment. The files were written from the local f, so
            // readers of the old folder were not held up meanwhile.
            std::lock_guard<std::mutex> lock(folder_->mu);
            folder_->folder = f;
            return S_OK;
        });
    }
    HRESULT VE_CALL OpenFile(const wchar_t* path, IAVResource** resource) override {
        if (!resource) return E_POINTER;
        *resource = nullptr;
        return guard_hr([&]() -> HRESULT {
            std::wstring p;
            if (!FromInText(path, p)) return E_POINTER;
            if (p.empty()) return E_INVALIDARG;
            return OpenMediaResource(p, resource);
        });
    }
    HRESULT VE_CALL GetStreamFactory(IMediaStreamFactory** factory) override {
        if (!factory) return E_POINTER;
        *factory = nullptr;
        return guard_hr([&] {
            *factory = new StreamFactory();
            return S_OK;
        });
    }
    // The manager comes back unloaded; the caller has to call Load before asking it for items.
    HRESULT VE_CALL GetTransitionManager(IVideoTransMgr** manager) override {
        if (!manager) return E_POINTER;
        *manager = nullptr;
        return guard_hr([&] {
            *manager = new TransitionManager(folder_);
            return S_OK;
        });
    }
    // Opens from a record instead of a path. The result is cleared before info is tested, so a
    // null info still leaves a null resource.
    HRESULT VE_CALL OpenInfo(const MediaInfoRecord* info, IAVResource** resource) override {
        if (!resource) return E_POINTER;
        *resource = nullptr;
        if (!info) return E_POINTER;
        return guard_hr([&] { return OpenMediaResourceFromRecord(info, resource); });
    }
    HRESULT VE_CALL Reserved8() override { return E_NOTIMPL; }

private:
    std::shared_ptr<ThumbFolder> folder_;
};

}  // namespace

// Precondition: out is not null. It is written without a test, unlike the results of the library's
// own methods.
HRESULT CreateResourceLibrary(ITessary** out) {
    *out = new Tessary();
    return S_OK;
}

}  // namespace ve
