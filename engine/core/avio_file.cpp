/*
 * Feeds libavformat from a Win32 handle through a custom AVIOContext. Open creates the handle,
 * stores the size and allocates a 64 KB buffer; libavformat then calls Read and SeekCb with the
 * FileInput itself as the opaque pointer, so that object must stay alive and in place while a
 * demuxer uses it. Demuxer puts this context under an AVFormatContext, and its fmt member,
 * declared after input, is destroyed first.
 */
#include "avio_file.h"

namespace ve {

FileInput::~FileInput() {
    if (io_) {
        // avio_context_free leaves the buffer alone, and libavformat may have replaced the one
        // Open allocated, so the current pointer is freed from the context.
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
}

bool FileInput::Open(const std::wstring& path) {
    file_ = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file_ == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER sz{};
    if (!GetFileSizeEx(file_, &sz)) return false;
    size_ = sz.QuadPart;
    constexpr int kBuf = 64 * 1024;
    auto* buf = static_cast<std::uint8_t*>(av_malloc(kBuf));
    if (!buf) return false;
    io_ = avio_alloc_context(buf, kBuf, 0, this, &FileInput::Read, nullptr, &FileInput::SeekCb);
    if (!io_) {
        av_free(buf);
        return false;
    }
    return true;
}

int FileInput::Read(void* opaque, std::uint8_t* buf, int size) {
    auto* self = static_cast<FileInput*>(opaque);
    DWORD got = 0;
    if (!ReadFile(self->file_, buf, DWORD(size), &got, nullptr)) return AVERROR(EIO);
    // ReadFile reports the end as success with zero bytes, while AVIO expects AVERROR_EOF there.
    return got == 0 ? AVERROR_EOF : int(got);
}

std::int64_t FileInput::SeekCb(void* opaque, std::int64_t offset, int whence) {
    auto* self = static_cast<FileInput*>(opaque);
    if (whence & AVSEEK_SIZE) return self->size_;
    return SeekFile(self->file_, offset, whence);
}

std::int64_t SeekFile(HANDLE h, std::int64_t offset, int whence) {
    if (whence & AVSEEK_SIZE) {
        LARGE_INTEGER sz{};
        return GetFileSizeEx(h, &sz) ? sz.QuadPart : AVERROR(EIO);
    }
    DWORD method = FILE_BEGIN;
    // AVSEEK_FORCE is only a flag on top of the origin, so it is masked off before the switch.
    switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET: method = FILE_BEGIN; break;
        case SEEK_CUR: method = FILE_CURRENT; break;
        case SEEK_END: method = FILE_END; break;
        default: return AVERROR(EINVAL);
    }
    LARGE_INTEGER to{}, now{};
    to.QuadPart = offset;
    if (!SetFilePointerEx(h, to, &now, method)) return AVERROR(EIO);
    return now.QuadPart;
}

bool Demuxer::Open(const std::wstring& path, bool findInfo) {
    if (!input.Open(path)) return false;
    if (input.Size() <= 0) return false;
    AVFormatContext* ctx = avformat_alloc_context();
    if (!ctx) return false;
    ctx->pb = input.Io();
    ctx->flags |= AVFMT_FLAG_CUSTOM_IO;
    ctx->probesize = 5 * 1024 * 1024;
    ctx->max_analyze_duration = 5 * AV_TIME_BASE;
    // On failure avformat_open_input frees the context itself.
    if (avformat_open_input(&ctx, nullptr, nullptr, nullptr) < 0) return false;
    // Owned from here on, so a failed stream probe below leaks nothing.
    fmt.reset(ctx);
    if (findInfo && avformat_find_stream_info(ctx, nullptr) < 0) return false;
    return true;
}

}  // namespace ve
