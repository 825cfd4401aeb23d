// Media resources: probed from a file, or rebuilt from a cached record.
#pragma once

#include <mutex>
#include <string>
#include <utility>

#include "com.h"
#include "edit/thumb.h"
#include "image.h"
#include "priv.h"

namespace ve {

// A resource's shown name, answered and renamed under a lock of its own (the slots of
// GetDisplayName and SetDisplayName).
class ShownName {
public:
    explicit ShownName(std::wstring name = {}) : name_(std::move(name)) {}
    HRESULT Get(BSTR* out) {
        return guard_hr([&] {
            std::lock_guard<std::mutex> lock(mu_);
            return ToBstr(name_, out);
        });
    }
    HRESULT Set(const wchar_t* name) {
        return guard_hr([&]() -> HRESULT {
            std::wstring n;
            if (!FromInText(name, n)) return E_POINTER;
            std::lock_guard<std::mutex> lock(mu_);
            name_ = std::move(n);
            return S_OK;
        });
    }

private:
    std::mutex mu_;
    std::wstring name_;
};

// A resource's thumbnail at the size last asked (80 x 60 until then), made again only once the
// size has changed: the slots of SetThumbnailSize and GetThumbnail under the owner's lock.
// make(w, h, thumbnail) draws it; false fails the call.
class ThumbSlot {
public:
    HRESULT SetSize(std::mutex& mu, std::int32_t w, std::int32_t h) {
        if (!edit::ValidThumbnailSize(w, h)) return E_INVALIDARG;
        std::lock_guard<std::mutex> lock(mu);
        if (w != w_ || h != h_) {
            w_ = w;
            h_ = h;
            valid_ = false;
        }
        return S_OK;
    }
    template <class Make>
    HRESULT Get(std::mutex& mu, BITMAPINFOHEADER** header, void** bits, Make&& make) {
        if (header) *header = nullptr;
        if (bits) *bits = nullptr;
        if (!header || !bits) return E_POINTER;
        return guard_hr([&]() -> HRESULT {
            std::lock_guard<std::mutex> lock(mu);
            if (!valid_) {
                Thumbnail t;
                if (!make(w_, h_, t)) return E_FAIL;
                thumb_ = std::move(t);
                valid_ = true;
            }
            *header = &thumb_.header;
            *bits = thumb_.bits.data();
            return S_OK;
        });
    }

private:
    std::int32_t w_ = 80, h_ = 60;
    Thumbnail thumb_;
    bool valid_ = false;
};

HRESULT OpenMediaResource(const std::wstring& path, IAVResource** out);
// The record is copied; nothing in it is kept by reference.
HRESULT OpenMediaResourceFromRecord(const MediaInfoRecord* record, IAVResource** out);

// Checks a cached record and reads its values; false for a malformed record.
// The thumbnail is left empty when the record's header is unusable.
bool ParseMediaRecord(const MediaInfoRecord& r, MediaValues& values, Thumbnail& thumb, std::wstring& thumbFile);

}  // namespace ve
