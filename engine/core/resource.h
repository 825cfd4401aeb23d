// Media resources: probed from a file, or rebuilt from a cached record.
#pragma once

#include <mutex>
#include <string>
#include <utility>

#include "com.h"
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

HRESULT OpenMediaResource(const std::wstring& path, IAVResource** out);
// The record is copied; nothing in it is kept by reference.
HRESULT OpenMediaResourceFromRecord(const MediaInfoRecord* record, IAVResource** out);

// Checks a cached record and reads its values; false for a malformed record.
// The thumbnail is left empty when the record's header is unusable.
bool ParseMediaRecord(const MediaInfoRecord& r, MediaValues& values, Thumbnail& thumb, std::wstring& thumbFile);

}  // namespace ve
