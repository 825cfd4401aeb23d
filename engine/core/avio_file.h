// Reading media through our own AVIOContext over a Win32 HANDLE: wide paths,
// and the file stays open for others to read, write or delete.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "ff.h"

namespace ve {

class FileInput {
public:
    FileInput() = default;
    FileInput(const FileInput&) = delete;
    FileInput& operator=(const FileInput&) = delete;
    ~FileInput();

    // Opens the file; false when it cannot be read.
    bool Open(const std::wstring& path);
    std::int64_t Size() const { return size_; }
    AVIOContext* Io() const { return io_; }

private:
    static int Read(void* opaque, std::uint8_t* buf, int size);
    static std::int64_t SeekCb(void* opaque, std::int64_t offset, int whence);

    HANDLE file_ = INVALID_HANDLE_VALUE;
    AVIOContext* io_ = nullptr;
    std::int64_t size_ = 0;
};

// An AVIO seek on a Win32 file (AVSEEK_SIZE answers its size): the new position, or an
// AVERROR.
std::int64_t SeekFile(HANDLE h, std::int64_t offset, int whence);

// An opened, probed demuxer over a FileInput.
struct Demuxer {
    FileInput input;
    FormatPtr fmt;

    // Opens and probes (capped at 5 MB / 5 s). false on any failure.
    bool Open(const std::wstring& path, bool findInfo = true);
};

}  // namespace ve
