#include "convert.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/audio_fifo.h>
}

#include "avio_file.h"
#include "encoders.h"
#include "ff.h"
#include "formats.h"
#include "pixels.h"

namespace ve {
namespace {

std::atomic<int> g_writeFault{0};

// Any failure of a run; the worker turns it into the failure event.
struct ExportFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(const std::string& what) { throw ExportFailure(what); }

std::string AvErr(int e) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(e, buf, sizeof buf);
    return buf;
}

void Check(int e, const char* what) {
    if (e < 0) Fail(std::string(what) + ": " + AvErr(e));
}

// ------------------------------------------------------------ the part file

// A Win32 file behind an AVIOContext. Write errors are remembered (the muxer
// does not look at every one), and the muxer's own second opening of the
// file (MP4 faststart reads it back) gets a reading context of its own.
class PartFile {
public:
    PartFile() = default;
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;
    ~PartFile() { Abandon(); }

    void Create(const std::wstring& path) {
        path_ = path;
        file_ = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file_ == INVALID_HANDLE_VALUE) Fail("cannot create the output file (error " + std::to_string(GetLastError()) + ")");
        created_ = true;
        constexpr int kBuf = 256 * 1024;
        auto* buf = static_cast<std::uint8_t*>(av_malloc(kBuf));
        if (!buf) throw std::bad_alloc();
        io_ = avio_alloc_context(buf, kBuf, 1, this, nullptr, &PartFile::Write, &PartFile::Seek);
        if (!io_) {
            av_free(buf);
            throw std::bad_alloc();
        }
        fault_ = g_writeFault.exchange(0);
    }
    AVIOContext* Io() const { return io_; }
    const std::string& Error() const { return error_; }

    // Flushes the AVIO buffer and the file to the disk and closes it.
    void Finish() {
        avio_flush(io_);
        if (io_->error < 0 || !error_.empty())
            Fail(error_.empty() ? "write failed: " + AvErr(io_->error) : error_);
        if (!FlushFileBuffers(file_)) Fail("cannot flush the output file (error " + std::to_string(GetLastError()) + ")");
        const HANDLE h = std::exchange(file_, INVALID_HANDLE_VALUE);
        if (!CloseHandle(h)) Fail("cannot close the output file");
        FreeIo();
    }
    // Closes and deletes the part file (after a failure or a stop).
    void Abandon() {
        FreeIo();
        if (file_ != INVALID_HANDLE_VALUE) CloseHandle(std::exchange(file_, INVALID_HANDLE_VALUE));
        if (created_) {
            DeleteFileW(path_.c_str());
            created_ = false;
        }
    }
    void Keep() { created_ = false; }

    // io_open / io_close2 of the muxer.
    static int OpenCb(AVFormatContext* s, AVIOContext** pb, const char* url, int flags, AVDictionary**) {
        auto* self = static_cast<PartFile*>(s->opaque);
        *pb = nullptr;
        if (!self || !(flags & AVIO_FLAG_READ) || (flags & AVIO_FLAG_WRITE)) return AVERROR(EPERM);
        (void)url;  // only ever our own file
        auto r = std::make_unique<Reader>();
        r->owner = self;
        r->file = CreateFileW(self->path_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (r->file == INVALID_HANDLE_VALUE) {
            self->error_ = "cannot read the output file back";
            return AVERROR(EIO);
        }
        constexpr int kBuf = 64 * 1024;
        auto* buf = static_cast<std::uint8_t*>(av_malloc(kBuf));
        if (!buf) return AVERROR(ENOMEM);
        AVIOContext* io = avio_alloc_context(buf, kBuf, 0, r.get(), &Reader::Read, nullptr, &Reader::Seek);
        if (!io) {
            av_free(buf);
            return AVERROR(ENOMEM);
        }
        r.release();
        *pb = io;
        return 0;
    }
    static int CloseCb(AVFormatContext*, AVIOContext* pb) {
        if (!pb) return 0;
        auto* r = static_cast<Reader*>(pb->opaque);
        av_freep(&pb->buffer);
        avio_context_free(&pb);
        delete r;
        return 0;
    }

private:
    struct Reader {
        PartFile* owner = nullptr;
        HANDLE file = INVALID_HANDLE_VALUE;
        ~Reader() { if (file != INVALID_HANDLE_VALUE) CloseHandle(file); }
        static int Read(void* opaque, std::uint8_t* buf, int size) {
            auto* r = static_cast<Reader*>(opaque);
            DWORD got = 0;
            if (!ReadFile(r->file, buf, DWORD(size), &got, nullptr)) {
                r->owner->error_ = "cannot read the output file back";
                return AVERROR(EIO);
            }
            return got == 0 ? AVERROR_EOF : int(got);
        }
        static std::int64_t Seek(void* opaque, std::int64_t offset, int whence) {
            auto* r = static_cast<Reader*>(opaque);
            return SeekFile(r->file, offset, whence);
        }
    };

    static int Write(void* opaque, std::uint8_t* buf, int size) {
        auto* self = static_cast<PartFile*>(opaque);
        if (!self->error_.empty()) return AVERROR(EIO);
        ++self->writes_;
        if (self->fault_ > 0 && self->writes_ >= self->fault_) {
            self->error_ = "the disk is full (injected)";
            return AVERROR(ENOSPC);
        }
        const std::uint8_t* p = buf;
        int left = size;
        while (left > 0) {
            DWORD done = 0;
            if (!WriteFile(self->file_, p, DWORD(left), &done, nullptr) || done == 0) {
                const DWORD e = GetLastError();
                self->error_ = e == ERROR_DISK_FULL || e == ERROR_HANDLE_DISK_FULL
                                   ? "the disk is full"
                                   : "cannot write the output file (error " + std::to_string(e) + ")";
                return AVERROR(e == ERROR_DISK_FULL ? ENOSPC : EIO);
            }
            p += done;
            left -= int(done);
        }
        return size;
    }
    static std::int64_t Seek(void* opaque, std::int64_t offset, int whence) {
        auto* self = static_cast<PartFile*>(opaque);
        return SeekFile(self->file_, offset, whence);
    }
    void FreeIo() {
        if (io_) {
            av_freep(&io_->buffer);
            avio_context_free(&io_);
        }
    }

    std::wstring path_;
    HANDLE file_ = INVALID_HANDLE_VALUE;
    AVIOContext* io_ = nullptr;
    bool created_ = false;
    std::string error_;
    int writes_ = 0;
    int fault_ = 0;
};

// ------------------------------------------------------------ shared state

// What a run is given: the output, its encoding, the inputs and whom it tells.
struct RunSettings {
    std::wstring output;
    std::uint32_t container = 0;
    TVideoEncodeBlock video{};
    TAudioEncodeBlock audio{};
    ComPtr<IMediaStream> videoIn, audioIn;
    ConverterNotifyProc callback = nullptr;
    void* user = nullptr;
};

// What the converter, its parameter object and its inputs share. Guarded by
// mu; a run copies what it needs at Start, so later changes wait for the
// next run.
struct ConvertState : RunSettings {
    std::mutex mu;
    bool rangeSet = false;
    double rangeStart = 0, rangeStop = 0;
};

double DurationOf(IMediaStream* s) {
    if (!s) return 0;
    ComPtr<IStreamInfo> info;
    if (FAILED(s->GetInfo(info.put())) || !info) return 0;
    const double d = info->GetDuration();
    return d > 0 && std::isfinite(d) ? d : 0;
}

// The span a run covers: the range, or the whole of the longest input.
void SpanOf(ConvertState& st, double& start, double& stop) {
    if (st.rangeSet) {
        start = st.rangeStart;
        stop = st.rangeStop;
        return;
    }
    start = 0;
    stop = std::max(DurationOf(st.videoIn.get()), DurationOf(st.audioIn.get()));
}

// ------------------------------------------------------------ one run

struct Job : RunSettings {
    double start = 0, stop = 0;
};

// The worker's flags, set by the converter's caller.
struct Control {
    std::atomic<bool> cancel{false};
    std::atomic<bool> active{true};  // until the run has told its end
    std::mutex mu;  // guards paused and halted, with cv for the hand-over of pause and resume
    std::condition_variable cv;
    bool paused = false;
    bool halted = false;  // the run is ending: its helper threads must not park

    // Parks while paused; false once cancelled (or, for a helper, once the
    // run is ending).
    bool Go() {
        if (cancel.load()) return false;
        std::unique_lock<std::mutex> lock(mu);
        cv.wait(lock, [&] { return !paused || halted || cancel.load(); });
        return !cancel.load() && !halted;
    }
    void Halt() {
        {
            std::lock_guard<std::mutex> lock(mu);
            halted = true;
        }
        cv.notify_all();
    }
};

class Cancelled {};

// A bounded hand-over between one producing thread and one consumer. The
// producer closes it when done or failed (with the reason); the worker closes
// it to make a blocked producer give up. Under wine every wake-up is a trip
// through the server, so a side is woken only when it waits, and then with
// some slack: a full pipe's producer once it is half empty, a waiting
// consumer once `wake` items are in.
template <class T>
class Pipe {
public:
    Pipe(std::size_t capacity, std::size_t wake) : cap_(capacity), wake_(std::clamp<std::size_t>(wake, 1, capacity)) {}

    // False once closed: the producer stops.
    bool Push(T item) {
        std::unique_lock<std::mutex> lock(mu_);
        if (q_.size() >= cap_ && !closed_) {
            producerWaits_ = true;
            cv_.wait(lock, [&] { return q_.size() <= cap_ / 2 || closed_; });
            producerWaits_ = false;
        }
        if (closed_) return false;
        q_.push_back(std::move(item));
        if (consumerWaits_ && q_.size() >= wake_) cv_.notify_all();
        return true;
    }
    // The next item; the producer's failure once it is drained. `ctl` says
    // whether an empty, closed pipe means a stop.
    T Pop(const Control& ctl) {
        std::unique_lock<std::mutex> lock(mu_);
        if (q_.empty() && !closed_) {
            consumerWaits_ = true;
            cv_.wait(lock, [&] { return q_.size() >= wake_ || closed_; });
            consumerWaits_ = false;
        }
        if (!q_.empty()) {
            T item = std::move(q_.front());
            q_.pop_front();
            if (producerWaits_ && q_.size() <= cap_ / 2) cv_.notify_all();
            return item;
        }
        if (error_) std::rethrow_exception(error_);
        if (ctl.cancel.load()) throw Cancelled();
        Fail("the export stopped short");
    }
    void Close(std::exception_ptr error = nullptr) {
        {
            std::lock_guard<std::mutex> lock(mu_);
            closed_ = true;
            if (error && !error_) error_ = error;
        }
        cv_.notify_all();
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<T> q_;
    const std::size_t cap_, wake_;
    bool closed_ = false;
    bool producerWaits_ = false, consumerWaits_ = false;
    std::exception_ptr error_;
};

// What encoding one audio frame gave (samples: the frame's length, 0 for the
// encoder's flush), in the encoder's time base.
struct AudioBatch {
    int samples = 0;
    std::vector<PacketPtr> packets;
};

// Pictures waiting for the encoder: enough to ride over a slow frame, few
// enough to keep memory small.
constexpr std::size_t kVideoAhead = 4;
// Sound frames read ahead of their encoder, and encoded ones ahead of the
// muxer (small either way).
constexpr std::size_t kSoundAhead = 32;
constexpr std::size_t kAudioAhead = 96;

// One run. The picture is read and converted on a thread of its own into a
// small pool of frames, and the sound read and converted on another and
// encoded on a third; this thread encodes the picture and writes both in the order of
// a single-threaded run (the stream that is behind goes next), so the file
// does not depend on timing.
class Runner {
public:
    Runner(Job& job, Control& ctl) : job_(job), ctl_(ctl) {}

    void Run() {
        const FormatRow* fmt = FindFormat(job_.container);
        if (!fmt) Fail("unknown container");
        const AVOutputFormat* muxer = av_guess_format(fmt->muxer, nullptr, nullptr);
        if (!muxer) Fail("no muxer");
        if (job_.output.empty()) Fail("no output file");
        if (!(job_.stop > job_.start) || !std::isfinite(job_.stop) || job_.start < 0) Fail("nothing to export");
        duration_ = job_.stop - job_.start;
        const bool wantVideo = job_.video.FourCC != 0 && !fmt->video.empty();
        const bool wantAudio = job_.audio.FourCC != 0 && !fmt->audio.empty();
        if (!wantVideo && !wantAudio) Fail("no stream to encode");

        // Encoders first: one that refuses its settings fails before any file exists.
        if (wantVideo) {
            if (!OpenVideoEncoder(*fmt, job_.video, muxer, venc_)) Fail(venc_.error);
            vtotal_ = std::max<std::int64_t>(1, std::int64_t(std::ceil(duration_ * av_q2d(venc_.ctx->framerate) - 1e-6)));
        }
        if (wantAudio) {
            if (!OpenAudioEncoder(*fmt, job_.audio, muxer, aenc_)) Fail(aenc_.error);
            atotal_ = std::max<std::int64_t>(1, std::llround(duration_ * aenc_.ctx->sample_rate));
            // The WMA decoder drops its first frame: one frame more.
            if (std::strcmp(aenc_.ctx->codec->name, "wmav2") == 0) atotal_ += aenc_.ctx->initial_padding;
        }

        AVFormatContext* oc = nullptr;
        Check(avformat_alloc_output_context2(&oc, muxer, nullptr, nullptr), "output context");
        oc_.reset(oc);
        oc->url = av_strdup(WideToUtf8(job_.output + L".part").c_str());
        if (!oc->url) throw std::bad_alloc();
        if (wantVideo) vst_ = AddStream(*fmt, venc_);
        if (wantAudio) ast_ = AddStream(*fmt, aenc_);

        if (job_.videoIn && wantVideo) job_.videoIn->Seek(job_.start, 0);
        if (job_.audioIn && wantAudio) job_.audioIn->Seek(job_.start, 0);
        vinDuration_ = DurationOf(job_.videoIn.get());
        ainDuration_ = DurationOf(job_.audioIn.get());
        if (wantVideo) PrepareVideo();
        if (wantAudio) PrepareAudio();

        part_.Create(job_.output + L".part");
        oc->pb = part_.Io();
        oc->opaque = &part_;
        oc->io_open = &PartFile::OpenCb;
        oc->io_close2 = &PartFile::CloseCb;
        AVDictionary* opts = nullptr;
        if (std::strcmp(fmt->muxer, "mp4") == 0 || std::strcmp(fmt->muxer, "ipod") == 0)
            av_dict_set(&opts, "movflags", "+faststart", 0);
        const int hr = avformat_write_header(oc, &opts);
        av_dict_free(&opts);
        Check(hr, "header");
        CheckIo();

        if (wantVideo) videoThread_ = std::thread([this] { VideoLoop(); });
        if (wantAudio) {
            soundReader_ = std::thread([this] { SoundReadLoop(); });
            audioThread_ = std::thread([this] { SoundEncodeLoop(); });
        }
        try {
            Mux();
        } catch (...) {
            StopHelpers();
            throw;
        }
        StopHelpers();
        Check(av_write_trailer(oc), "trailer");
        CheckIo();
        oc->pb = nullptr;
        part_.Finish();
        if (ctl_.cancel.load()) throw Cancelled();
        if (!MoveFileExW((job_.output + L".part").c_str(), job_.output.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            Fail("cannot put the file in place (error " + std::to_string(GetLastError()) + ")");
        part_.Keep();
    }

    // After a failure or a stop: the part file goes.
    void Abandon() {
        StopHelpers();
        if (oc_) oc_->pb = nullptr;
        part_.Abandon();
    }

    ~Runner() {
        StopHelpers();
        if (pool_) av_buffer_pool_uninit(&pool_);
        if (fifo_) av_audio_fifo_free(fifo_);
    }

private:
    struct OcFree {
        void operator()(AVFormatContext* p) const { avformat_free_context(p); }
    };

    // Interleaved by time: the stream that is behind goes next.
    void Mux() {
        while (vdone_ < vtotal_ || adone_ < atotal_) {
            if (!ctl_.Go()) throw Cancelled();
            const double tv = vdone_ < vtotal_ ? double(vdone_) / av_q2d(venc_.ctx->framerate) : 1e300;
            const double ta = adone_ < atotal_ ? double(adone_) / aenc_.ctx->sample_rate : 1e300;
            if (tv <= ta) {
                FramePtr f = pictures_.Pop(ctl_);
                f->pts = vdone_;
                Encode(venc_.ctx.get(), vst_, f.get());
                ++vdone_;
            } else {
                AudioBatch b = sound_.Pop(ctl_);
                Write(aenc_.ctx.get(), ast_, b.packets);
                adone_ += b.samples;
            }
            Progress(std::min(tv, ta));
        }
        if (venc_.ctx) Encode(venc_.ctx.get(), vst_, nullptr);
        if (aenc_.ctx) {
            AudioBatch b = sound_.Pop(ctl_);
            Write(aenc_.ctx.get(), ast_, b.packets);
        }
        if (!ctl_.Go()) throw Cancelled();
    }

    // Ends both helper threads (each closes its pipe on the way out).
    void StopHelpers() {
        ctl_.Halt();
        pictures_.Close();
        samples_.Close();
        sound_.Close();
        for (std::thread* t : {&videoThread_, &soundReader_, &audioThread_})
            if (t->joinable()) t->join();
    }

    AVStream* AddStream(const FormatRow& fmt, const OpenedEncoder& e) {
        AVStream* st = avformat_new_stream(oc_.get(), nullptr);
        if (!st) throw std::bad_alloc();
        Check(avcodec_parameters_from_context(st->codecpar, e.ctx.get()), "stream parameters");
        st->time_base = e.ctx->time_base;
        if (e.ctx->codec_type == AVMEDIA_TYPE_VIDEO) {
            st->avg_frame_rate = e.ctx->framerate;
            st->r_frame_rate = e.ctx->framerate;
            st->sample_aspect_ratio = e.ctx->sample_aspect_ratio;
        }
        if (SameFourCC(fmt.fourcc, fourcc('A', 'V', 'I', ' '))) {
            // AVI names these by their FourCC.
            const std::uint32_t cc = e.row->fourcc;
            if (SameFourCC(cc, fourcc('X', 'V', 'I', 'D'))) st->codecpar->codec_tag = fourcc('X', 'V', 'I', 'D');
            else if (SameFourCC(cc, fourcc('M', 'P', '4', 'V'))) st->codecpar->codec_tag = fourcc('F', 'M', 'P', '4');
            else if (SameFourCC(cc, fourcc('D', 'I', 'V', '3'))) st->codecpar->codec_tag = fourcc('D', 'I', 'V', '3');
            else if (SameFourCC(cc, fourcc('I', '4', '2', '0'))) st->codecpar->codec_tag = fourcc('I', '4', '2', '0');
            else if (SameFourCC(cc, fourcc('H', '2', '6', '4'))) st->codecpar->codec_tag = fourcc('H', '2', '6', '4');
        }
        return st;
    }

    void CheckIo() {
        if (!part_.Error().empty()) Fail(part_.Error());
        if (oc_->pb && oc_->pb->error < 0) Fail("write failed: " + AvErr(oc_->pb->error));
    }

    void Progress(double t) {
        const int p = std::clamp(int(10000.0 * std::min(t, duration_) / duration_), 0, 9999);
        const DWORD now = GetTickCount();
        if (p > lastProgress_ && (now - lastTick_ >= 100 || lastProgress_ < 0)) {
            lastProgress_ = p;
            lastTick_ = now;
            if (!ctl_.cancel.load() && job_.callback) job_.callback(job_.user, kConverterProgress, p, 0);
        }
    }

    // Sends one frame (nil: the end) and collects what comes out.
    static void Collect(AVCodecContext* ctx, const AVFrame* frame, std::vector<PacketPtr>& out) {
        Check(avcodec_send_frame(ctx, frame), "encode");
        for (;;) {
            PacketPtr pkt = NewPacket();
            if (!pkt) throw std::bad_alloc();
            const int e = avcodec_receive_packet(ctx, pkt.get());
            if (e == AVERROR(EAGAIN) || e == AVERROR_EOF) break;
            Check(e, "encode");
            out.push_back(std::move(pkt));
        }
    }

    void Write(AVCodecContext* ctx, AVStream* st, std::vector<PacketPtr>& packets) {
        for (PacketPtr& pkt : packets) {
            av_packet_rescale_ts(pkt.get(), ctx->time_base, st->time_base);
            pkt->stream_index = st->index;
            Check(av_interleaved_write_frame(oc_.get(), pkt.get()), "write");
            CheckIo();
        }
    }

    void Encode(AVCodecContext* ctx, AVStream* st, const AVFrame* frame) {
        packets_.clear();
        Collect(ctx, frame, packets_);
        Write(ctx, st, packets_);
    }

    // ---------------------------------------------------------- video (its own thread)

    void PrepareVideo() {
        AVCodecContext* c = venc_.ctx.get();
        const int size = av_image_get_buffer_size(c->pix_fmt, c->width, c->height, kAlign);
        Check(size, "frame");
        pool_ = av_buffer_pool_init(std::size_t(size) + AV_INPUT_BUFFER_PADDING_SIZE, nullptr);
        if (!pool_) throw std::bad_alloc();
        // Black until the input shows something.
        I420Image black;
        black.Allocate(c->width, c->height);
        FillBlack(black);
        Convert(ViewOf(black));
    }

    // A frame of the encoder's format on a buffer of the pool: the pictures
    // in flight are reused once the encoder lets go of them.
    FramePtr PooledFrame() {
        AVCodecContext* c = venc_.ctx.get();
        FramePtr f = NewFrame();
        if (!f) throw std::bad_alloc();
        f->format = c->pix_fmt;
        f->width = c->width;
        f->height = c->height;
        f->buf[0] = av_buffer_pool_get(pool_);
        if (!f->buf[0]) throw std::bad_alloc();
        Check(av_image_fill_arrays(f->data, f->linesize, f->buf[0]->data, c->pix_fmt, c->width, c->height, kAlign),
              "frame");
        return f;
    }

    // The input's picture into a fresh frame: its one copy.
    void Convert(const I420View& v) {
        AVCodecContext* c = venc_.ctx.get();
        FramePtr f = PooledFrame();
        if (c->pix_fmt == AV_PIX_FMT_YUV420P && v.w == c->width && v.h == c->height) {
            for (int pl = 0; pl < 3; ++pl) {
                const int w = pl ? (v.w + 1) / 2 : v.w, h = pl ? (v.h + 1) / 2 : v.h;
                av_image_copy_plane(f->data[pl], f->linesize[pl], v.p[pl], v.stride[pl], w, h);
            }
        } else {
            // MJPEG takes full-range samples: swscale expands the range.
            sws_.reset(sws_getCachedContext(sws_.release(), v.w, v.h, AV_PIX_FMT_YUV420P, c->width, c->height,
                                            c->pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr));
            if (!sws_) Fail("no picture conversion");
            const int h = sws_scale(sws_.get(), v.p, v.stride, 0, v.h, f->data, f->linesize);
            if (h <= 0) Fail("picture conversion failed");
        }
        picture_ = std::move(f);
    }

    // Reads the input's next picture; false at its end.
    bool ReadInput(double t) {
        const VideoFrame* f = job_.videoIn->ReadFrame();
        if (!f) {
            // An input that stops before it said it would has failed.
            const double frameDur = 1.0 / av_q2d(venc_.ctx->framerate);
            if (vinDuration_ > 0 && t < std::min(vinDuration_, job_.stop) - frameDur * 1.5)
                Fail("the video input failed");
            vinEnded_ = true;
            return false;
        }
        if (!ReadablePicture(f)) Fail("the video input gave a broken picture");
        const I420View v = ViewOf(*f);
        Convert(v);
        haveInput_ = true;
        // Our own frames carry their time; others come one per output frame.
        timed_ = f->Magic == kVideoFrameMagic;
        if (timed_) inEnd_ = f->Pts + (f->Duration > 0 ? f->Duration : 1.0 / av_q2d(venc_.ctx->framerate));
        return true;
    }

    // The input's picture at time t (the last one holds past the input's
    // end, black before its first).
    void PullVideo(double t) {
        if (!job_.videoIn || vinEnded_) return;
        if (haveInput_ && !timed_) {
            ReadInput(t);
            return;
        }
        for (int reads = 0; reads < 1000; ++reads) {
            if (haveInput_ && t < inEnd_ - 1e-6) return;
            if (!ReadInput(t) || !timed_) return;
        }
    }

    void VideoLoop() noexcept {
        try {
            const double fps = av_q2d(venc_.ctx->framerate);
            for (std::int64_t k = 0; k < vtotal_; ++k) {
                if (!ctl_.Go()) break;
                PullVideo(job_.start + double(k) / fps);
                // A picture that holds is handed on again, not copied.
                FramePtr f = NewFrame();
                if (!f) throw std::bad_alloc();
                Check(av_frame_ref(f.get(), picture_.get()), "frame");
                if (!pictures_.Push(std::move(f))) break;
            }
            picture_.reset();
            pictures_.Close();
        } catch (...) {
            pictures_.Close(std::current_exception());
        }
    }

    // ---------------------------------------------------------- audio (two threads of its own)

    void PrepareAudio() {
        AVCodecContext* c = aenc_.ctx.get();
        fifo_ = av_audio_fifo_alloc(c->sample_fmt, c->ch_layout.nb_channels, 4096);
        if (!fifo_) throw std::bad_alloc();
        const bool variable = c->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE;
        frameSize_ = c->frame_size > 0 && !variable ? c->frame_size : 1024;
        smallLast_ = variable || (c->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME);
    }

    // Converted samples of the input (or silence) into the FIFO.
    void FillFifo(int want) {
        AVCodecContext* c = aenc_.ctx.get();
        IMediaStream* in = job_.audioIn.get();
        const double rate = c->sample_rate;
        while (av_audio_fifo_size(fifo_) < want && queued_ < atotal_) {
            const AudioFrame* a = nullptr;
            if (in && !ainEnded_) {
                const VideoFrame* f = in->ReadFrame();
                a = reinterpret_cast<const AudioFrame*>(f);
                if (!f) {
                    if (ainDuration_ > 0 && double(queued_) / rate < std::min(ainDuration_, job_.stop) - job_.start - 0.05)
                        Fail("the audio input failed");
                    ainEnded_ = true;
                    a = nullptr;
                } else if (a->Magic != kAudioFrameMagic || !a->Samples || a->Channels < 1 || a->Channels > 16 ||
                           a->SampleRate < 1000 || a->SampleRate > 768000 || a->SamplesPerChannel < 0 ||
                           a->SamplesPerChannel > 1 << 20) {
                    Fail("the audio input gave broken sound");
                }
            }
            if (!a) {
                // Silence up to the end.
                const int n = int(std::min<std::int64_t>(atotal_ - queued_, 4096));
                EnsureSilence(n);
                Check(av_audio_fifo_write(fifo_, reinterpret_cast<void**>(silence_->extended_data), n), "sound");
                queued_ += n;
                continue;
            }
            if (!swr_ || swrRate_ != a->SampleRate || swrCh_ != a->Channels) {
                AVChannelLayout inl{};
                av_channel_layout_default(&inl, a->Channels);
                SwrContext* s = nullptr;
                if (swr_alloc_set_opts2(&s, &c->ch_layout, c->sample_fmt, c->sample_rate, &inl, AV_SAMPLE_FMT_FLT,
                                        a->SampleRate, 0, nullptr) < 0 || swr_init(s) < 0) {
                    swr_free(&s);
                    Fail("no sound conversion");
                }
                swr_.reset(s);
                swrRate_ = a->SampleRate;
                swrCh_ = a->Channels;
            }
            const int cap = swr_get_out_samples(swr_.get(), a->SamplesPerChannel) + 32;
            EnsureBuffer(cap);
            const std::uint8_t* src[1] = {reinterpret_cast<const std::uint8_t*>(a->Samples)};
            const int got = swr_convert(swr_.get(), conv_->extended_data, cap, src, a->SamplesPerChannel);
            Check(got, "sound conversion");
            const int keep = int(std::min<std::int64_t>(got, atotal_ - queued_));
            if (keep > 0) {
                Check(av_audio_fifo_write(fifo_, reinterpret_cast<void**>(conv_->extended_data), keep), "sound");
                queued_ += keep;
            }
        }
    }

    // A frame of the encoder's sound format with room for n samples, silent when asked.
    FramePtr NewSoundFrame(int n, bool silent) {
        AVCodecContext* c = aenc_.ctx.get();
        FramePtr f = NewFrame();
        if (!f) throw std::bad_alloc();
        f->format = c->sample_fmt;
        f->nb_samples = n;
        Check(av_channel_layout_copy(&f->ch_layout, &c->ch_layout), "sound");
        Check(av_frame_get_buffer(f.get(), 0), "sound");
        if (silent) av_samples_set_silence(f->extended_data, 0, n, c->ch_layout.nb_channels, c->sample_fmt);
        return f;
    }
    void EnsureSilence(int n) {
        if (!silence_ || silence_->nb_samples < n) silence_ = NewSoundFrame(std::max(n, 4096), true);
    }
    void EnsureBuffer(int n) {
        if (!conv_ || conv_->nb_samples < n) conv_ = NewSoundFrame(n, false);
    }

    // The next sound frame of the range (silence pads a short last one for
    // an encoder that needs whole frames).
    FramePtr NextSoundFrame(std::int64_t done) {
        const int n = int(std::min<std::int64_t>(frameSize_, atotal_ - done));
        FillFifo(n);
        FramePtr f = NewSoundFrame(n < frameSize_ && !smallLast_ ? frameSize_ : n, true);
        f->sample_rate = aenc_.ctx->sample_rate;
        Check(av_audio_fifo_read(fifo_, reinterpret_cast<void**>(f->extended_data), n), "sound");
        f->pts = done;
        return f;
    }

    // Reads and converts the sound, one encoder frame at a time.
    void SoundReadLoop() noexcept {
        try {
            for (std::int64_t done = 0; done < atotal_;) {
                if (!ctl_.Go()) break;
                FramePtr f = NextSoundFrame(done);
                done += std::min<std::int64_t>(frameSize_, atotal_ - done);
                if (!samples_.Push(std::move(f))) break;
            }
            samples_.Close();
        } catch (...) {
            samples_.Close(std::current_exception());
        }
    }

    // Encodes the sound beside its reading.
    void SoundEncodeLoop() noexcept {
        try {
            bool ok = true;
            for (std::int64_t done = 0; ok && done < atotal_;) {
                if (!ctl_.Go()) {
                    ok = false;
                    break;
                }
                FramePtr f = samples_.Pop(ctl_);
                AudioBatch b;
                b.samples = int(std::min<std::int64_t>(frameSize_, atotal_ - done));
                done += b.samples;
                Collect(aenc_.ctx.get(), f.get(), b.packets);
                ok = sound_.Push(std::move(b));
            }
            if (ok) {
                AudioBatch last;  // what the encoder still holds
                Collect(aenc_.ctx.get(), nullptr, last.packets);
                sound_.Push(std::move(last));
            }
            sound_.Close();
        } catch (...) {
            sound_.Close(std::current_exception());
        }
    }

    static constexpr int kAlign = 32;

    Job& job_;
    Control& ctl_;
    double duration_ = 0;
    OpenedEncoder venc_, aenc_;
    std::unique_ptr<AVFormatContext, OcFree> oc_;
    AVStream* vst_ = nullptr;
    AVStream* ast_ = nullptr;
    PartFile part_;
    std::vector<PacketPtr> packets_;
    int lastProgress_ = -1;
    DWORD lastTick_ = 0;
    std::int64_t vdone_ = 0, adone_ = 0;  // frames and samples written

    // The picture thread's own.
    std::int64_t vtotal_ = 0;
    double vinDuration_ = 0, ainDuration_ = 0;
    AVBufferPool* pool_ = nullptr;
    FramePtr picture_;  // the input's current picture, converted
    SwsPtr sws_;
    bool vinEnded_ = false, haveInput_ = false, timed_ = false;
    double inEnd_ = 0;

    // The sound threads' own (the reader's but for the encoder).
    std::int64_t atotal_ = 0, queued_ = 0;
    AVAudioFifo* fifo_ = nullptr;
    int frameSize_ = 1024;
    bool smallLast_ = true;
    FramePtr silence_, conv_;
    SwrPtr swr_;
    int swrRate_ = 0, swrCh_ = 0;
    bool ainEnded_ = false;

    Pipe<FramePtr> pictures_{kVideoAhead, 1};
    Pipe<FramePtr> samples_{kSoundAhead, kSoundAhead / 4};
    Pipe<AudioBatch> sound_{kAudioAhead, kAudioAhead / 2};
    std::thread videoThread_, soundReader_, audioThread_;
};

// ------------------------------------------------------------ COM objects

class EncParam final : public ComObject<IMediaEncParam> {
public:
    explicit EncParam(std::shared_ptr<ConvertState> st) : st_(std::move(st)) {}

    HRESULT VE_CALL SetContainer(std::uint32_t fourcc) override {
        std::lock_guard<std::mutex> lock(st_->mu);
        st_->container = fourcc;
        return S_OK;
    }
    HRESULT VE_CALL Reserved4() override { return E_NOTIMPL; }
    HRESULT VE_CALL Reserved5() override { return E_NOTIMPL; }
    HRESULT VE_CALL Reserved6() override { return E_NOTIMPL; }
    HRESULT VE_CALL Reserved7() override { return E_NOTIMPL; }
    HRESULT VE_CALL Reserved8() override { return E_NOTIMPL; }
    HRESULT VE_CALL SetStreamParams(std::int32_t kind, const TStreamParamsDesc* desc) override {
        if (!desc || !desc->Data) return E_POINTER;
        std::lock_guard<std::mutex> lock(st_->mu);
        if (kind == kStreamParamsVideo && desc->Size == kVideoBlockSize) {
            std::memcpy(&st_->video, desc->Data, sizeof st_->video);
            return S_OK;
        }
        if (kind == kStreamParamsAudio && desc->Size == kAudioBlockSize) {
            std::memcpy(&st_->audio, desc->Data, sizeof st_->audio);
            return S_OK;
        }
        return E_INVALIDARG;
    }
    HRESULT VE_CALL Reserved10() override { return E_NOTIMPL; }
    std::int64_t VE_CALL GetEstimatedSize() override {
        return guard([&]() -> std::int64_t {
            auto p = std::make_unique<TEncodeParams>();
            double start = 0, stop = 0;
            {
                std::lock_guard<std::mutex> lock(st_->mu);
                p->Video = st_->video;
                p->Audio = st_->audio;
                p->ContainerFourCC = st_->container;
                SpanOf(*st_, start, stop);
                // What a run without a range covers: the driver's rule.
                if (!st_->rangeSet) stop -= 0.1;
            }
            if (FAILED(CheckEncodeParams(*p))) return 0;
            return EstimateSize(*p, stop - start);
        }, std::int64_t(0));
    }

private:
    std::shared_ptr<ConvertState> st_;
};

class Converter;

// IVideoInput and IAudioInput share their one slot's name, so each is a
// small part of the converter answering for it (same identity, same count).
template <class I, bool Audio>
class InputPart final : public I {
public:
    Converter* owner = nullptr;
    HRESULT VE_CALL QueryInterface(REFIID iid, void** out) override;
    ULONG VE_CALL AddRef() override;
    ULONG VE_CALL Release() override;
    HRESULT VE_CALL SetInput(IMediaStream* upstream) override;
};

class Converter final : public ComObject<IMediaConverter> {
public:
    Converter() : st_(std::make_shared<ConvertState>()), params_(MakeCom<EncParam>(st_)) {
        video_.owner = this;
        audio_.owner = this;
    }

    HRESULT VE_CALL SetOutputFile(const wchar_t* path) override {
        return guard_hr([&]() -> HRESULT {
            std::wstring p;
            if (!FromInText(path, p)) return E_POINTER;
            std::lock_guard<std::mutex> lock(st_->mu);
            st_->output = p;
            return S_OK;
        });
    }
    HRESULT VE_CALL GetEncParam(IMediaEncParam** params) override {
        if (!params) return E_POINTER;
        params_.CopyTo(params);
        return S_OK;
    }
    HRESULT VE_CALL SetRange(double start, double stop) override {
        if (!(start >= 0) || !(stop > start) || !std::isfinite(stop)) return E_INVALIDARG;
        std::lock_guard<std::mutex> lock(st_->mu);
        st_->rangeSet = true;
        st_->rangeStart = start;
        st_->rangeStop = stop;
        return S_OK;
    }
    HRESULT VE_CALL Reserved6() override { return E_NOTIMPL; }
    HRESULT VE_CALL SetCallback(ConverterNotifyProc routine, void* user) override {
        std::lock_guard<std::mutex> lock(st_->mu);
        st_->callback = routine;
        st_->user = user;
        return S_OK;
    }
    HRESULT VE_CALL Start() override {
        return guard_hr([&]() -> HRESULT {
            std::lock_guard<std::mutex> run(runMu_);
            if (ctl_ && ctl_->active.load()) return E_FAIL;  // one run at a time
            JoinWorker();
            auto job = std::make_unique<Job>();
            {
                std::lock_guard<std::mutex> lock(st_->mu);
                static_cast<RunSettings&>(*job) = *st_;
                SpanOf(*st_, job->start, job->stop);
            }
            ctl_ = std::make_shared<Control>();
            // The thread owns its job and shares only the control block, so
            // a converter released from inside its callback leaves it intact.
            worker_ = std::thread([ctl = ctl_, j = std::move(job)]() mutable { Work(*j, *ctl); });
            return S_OK;
        });
    }
    HRESULT VE_CALL Pause() override { return SetPaused(true); }
    HRESULT VE_CALL Resume() override { return SetPaused(false); }
    HRESULT VE_CALL Stop() override {
        return guard_hr([&]() -> HRESULT {
            std::lock_guard<std::mutex> run(runMu_);
            if (!worker_.joinable()) return S_OK;
            ctl_->cancel = true;
            {
                std::lock_guard<std::mutex> lock(ctl_->mu);
                ctl_->paused = false;
            }
            ctl_->cv.notify_all();
            // Stop from inside the callback: the worker ends by itself.
            if (worker_.get_id() == std::this_thread::get_id()) return S_OK;
            worker_.join();
            return S_OK;
        });
    }
    HRESULT VE_CALL Reserved12() override { return E_NOTIMPL; }
    HRESULT VE_CALL Reserved13() override { return E_NOTIMPL; }
    HRESULT VE_CALL Reserved14() override { return E_NOTIMPL; }
    HRESULT VE_CALL Reserved15() override { return E_NOTIMPL; }

    HRESULT SetInputOf(bool audio, IMediaStream* s) {
        ComPtr<IMediaStream> p;
        if (s) {
            s->AddRef();
            p = ComPtr<IMediaStream>::Adopt(s);
        }
        std::lock_guard<std::mutex> lock(st_->mu);
        (audio ? st_->audioIn : st_->videoIn) = std::move(p);
        return S_OK;
    }

protected:
    ~Converter() override {
        Stop();
        std::lock_guard<std::mutex> run(runMu_);
        if (worker_.joinable()) worker_.detach();  // only when released from its own callback
    }
    bool QueryExtra(REFIID iid, void** out) override {
        if (IsEqualGUID(iid, iid_of<IVideoInput>())) {
            *out = static_cast<IVideoInput*>(&video_);
            return true;
        }
        if (IsEqualGUID(iid, iid_of<IAudioInput>())) {
            *out = static_cast<IAudioInput*>(&audio_);
            return true;
        }
        return false;
    }

private:
    HRESULT SetPaused(bool paused) {
        std::lock_guard<std::mutex> run(runMu_);
        if (!ctl_) return S_OK;
        {
            std::lock_guard<std::mutex> lock(ctl_->mu);
            ctl_->paused = paused;
        }
        ctl_->cv.notify_all();
        return S_OK;
    }
    void JoinWorker() {
        if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
    }

    // The thread body: nothing escapes it.
    static void Work(Job& job, Control& ctl) noexcept {
        bool ok = false;
        try {
            Runner r(job, ctl);
            try {
                r.Run();
                ok = true;
            } catch (...) {
                r.Abandon();
                throw;
            }
        } catch (const Cancelled&) {
        } catch (const std::exception& e) {
            SetLastErrorText(e.what());
        } catch (...) {
            SetLastErrorText("export failed");
        }
        // Inputs are released on this thread before the end is told.
        job.videoIn.reset();
        job.audioIn.reset();
        if (!ctl.cancel.load() && job.callback) {
            if (ok) job.callback(job.user, kConverterProgress, 10000, 0);
            job.callback(job.user, kConverterEnd, ok ? 0 : 1, 0);
        }
        ctl.active = false;
    }

    std::shared_ptr<ConvertState> st_;
    ComPtr<EncParam> params_;
    InputPart<IVideoInput, false> video_;
    InputPart<IAudioInput, true> audio_;
    // Guards worker_ and ctl_: Start, Pause, Resume and Stop take it, so a
    // Stop never races a Start. The worker itself never takes it.
    std::mutex runMu_;
    std::thread worker_;
    std::shared_ptr<Control> ctl_;
};

template <class I, bool Audio>
HRESULT VE_CALL InputPart<I, Audio>::QueryInterface(REFIID iid, void** out) {
    return owner->QueryInterface(iid, out);
}
template <class I, bool Audio>
ULONG VE_CALL InputPart<I, Audio>::AddRef() {
    return owner->AddRef();
}
template <class I, bool Audio>
ULONG VE_CALL InputPart<I, Audio>::Release() {
    return owner->Release();
}
template <class I, bool Audio>
HRESULT VE_CALL InputPart<I, Audio>::SetInput(IMediaStream* upstream) {
    return guard_hr([&] { return owner->SetInputOf(Audio, upstream); });
}

class Checker final : public ComObject<ICheckEncParams> {
public:
    HRESULT VE_CALL Check(TEncodeParams* params) override {
        if (!params) return E_POINTER;
        return guard_hr([&] { return CheckEncodeParams(*params); });
    }
};

}  // namespace

void SetConverterWriteFaultForTests(int n) { g_writeFault = n; }

HRESULT CreateMediaConverter(IUnknown** out) {
    *out = nullptr;
    if (!FFLoad()) return E_FAIL;
    *out = static_cast<IMediaConverter*>(new Converter());
    return S_OK;
}

HRESULT CreateEncodeParamsChecker(IUnknown** out) {
    *out = nullptr;
    if (!FFLoad()) return E_FAIL;
    *out = static_cast<ICheckEncParams*>(new Checker());
    return S_OK;
}

}  // namespace ve
