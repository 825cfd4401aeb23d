// Media resources: probed from a file, or rebuilt from a cached record.
#pragma once

#include "com.h"
#include "image.h"
#include "priv.h"

namespace ve {

HRESULT OpenMediaResource(const std::wstring& path, IAVResource** out);
// The record is copied; nothing in it is kept by reference.
HRESULT OpenMediaResourceFromRecord(const MediaInfoRecord* record, IAVResource** out);

// Checks a cached record and reads its values; false for a malformed record.
// The thumbnail is left empty when the record's header is unusable.
bool ParseMediaRecord(const MediaInfoRecord& r, MediaValues& values, Thumbnail& thumb, std::wstring& thumbFile);

}  // namespace ve
