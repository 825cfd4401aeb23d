// Several threads on one node: serialised forwarding, capture while reading,
// swapping the upstream, and no deadlock anywhere (every wait is bounded).
#include <process.h>

#include <cstdlib>
#include <functional>

#include "glimmet_support.h"

namespace {

using gt::Ref;

unsigned __stdcall ThreadMain(void* arg) {
    auto* fn = static_cast<std::function<void()>*>(arg);
    try {
        (*fn)();
    } catch (...) {
    }
    return 0;
}

// Threads that must all end within the time limit; a hang fails the test
// and ends the process rather than blocking the run.
class Threads {
public:
    void Start(std::function<void()> fn) {
        fns_.push_back(new std::function<void()>(std::move(fn)));
        handles_.push_back(reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, ThreadMain, fns_.back(), 0, nullptr)));
    }
    bool JoinWithin(DWORD ms) {
        const DWORD r = WaitForMultipleObjects(DWORD(handles_.size()), handles_.data(), TRUE, ms);
        return r < WAIT_OBJECT_0 + handles_.size();
    }
    ~Threads() {
        for (HANDLE h : handles_) CloseHandle(h);
        for (auto* f : fns_) delete f;
    }

private:
    std::vector<HANDLE> handles_;
    std::vector<std::function<void()>*> fns_;
};

// Waits (bounded) until another thread has got going.
void AwaitStarted(const std::atomic<int>& counter) {
    for (int i = 0; i < 5000 && counter.load() == 0; ++i) Sleep(1);
}

void JoinOrDie(Threads& t, DWORD ms, const char* what) {
    if (!t.JoinWithin(ms)) {
        ADD_FAILURE() << what << ": threads did not finish within " << ms << " ms (deadlock)";
        std::fflush(stdout);
        std::_Exit(3);
    }
}

TEST(GlimmetThreads, ReadingAndCapturingAtOnce) {
    gt::FakeStream up;
    gt::Picture a(16, 8), b(7, 5);
    a.Fill(235, 128, 128);
    b.Fill(16, 128, 128);
    up.frames = {&a.frame, &b.frame};
    up.cycle = true;
    gt::Node node = gt::NewNode();
    ASSERT_EQ(node.input->SetInput(&up), S_OK);
    IMediaStream* stream = node.stream.get();
    IGlimmet* glimmet = node.glimmet.get();

    std::atomic<int> badFrames{0}, badImages{0}, captured{0};
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    Threads t;
    // Reads until the capturer is done, however long that takes: a fixed count of reads
    // can run out first under load (a free run does some 20 million), and the capturer
    // then waits in vain. JoinOrDie bounds the whole.
    t.Start([&] {
        for (; !stop; ++reads) {
            VideoFrame* f = stream->ReadFrame();
            if (f != &a.frame && f != &b.frame) ++badFrames;
        }
    });
    t.Start([&] {
        AwaitStarted(reads);
        for (int i = 0; i < 200; ++i) {
            Ref<IDibImage> img;
            if (glimmet->GetImage(img.put()) != S_OK || !img) {
                ++badImages;
                continue;
            }
            const int armedAt = reads.load();
            // Each getter is consistent on its own; a new capture may land between two of them.
            LONG w = img->GetWidth(), h = img->GetHeight();
            if (w != -1 && w != 16 && w != 7) ++badImages;
            if (h != -1 && h != 8 && h != 5) ++badImages;
            // The second read to end after arming began after it, so it filled the bitmap.
            // Sleep(1), not Sleep(0): under load a yielding spin can starve the reader.
            for (int k = 0; k < 5000 && reads.load() < armedAt + 2; ++k) Sleep(1);
            w = img->GetWidth();
            if (w == 16 || w == 7)
                ++captured;
            else
                ++badImages;
            if (img->GetStride() <= 0 || img->GetHeaderSize() != 40) ++badImages;
        }
        stop = true;
    });
    JoinOrDie(t, 30000, "read and capture");
    EXPECT_EQ(badFrames.load(), 0);
    EXPECT_EQ(badImages.load(), 0);
    EXPECT_GT(captured.load(), 0);
    EXPECT_EQ(up.maxInside.load(), 1) << "the upstream never ran two calls at once";
    ASSERT_EQ(node.input->SetInput(nullptr), S_OK);
}

TEST(GlimmetThreads, StreamCallsFromManyThreadsAreSerialised) {
    gt::FakeStream up;
    gt::Picture a(4, 4);
    up.frames = {&a.frame};
    up.cycle = true;
    up.onRead = [] { Sleep(0); };  // widen the window for overlap
    gt::Node node = gt::NewNode();
    ASSERT_EQ(node.input->SetInput(&up), S_OK);
    IMediaStream* s = node.stream.get();
    Threads t;
    for (int k = 0; k < 4; ++k)
        t.Start([s, k] {
            for (int i = 0; i < 1500; ++i) {
                switch ((i + k) % 4) {
                    case 0: s->ReadFrame(); break;
                    case 1: s->Seek(i * 0.04, 0); break;
                    case 2: s->GetPosition(); break;
                    default: s->GetFlags(); break;
                }
            }
        });
    JoinOrDie(t, 30000, "four stream threads");
    EXPECT_EQ(up.maxInside.load(), 1);
    ASSERT_EQ(node.input->SetInput(nullptr), S_OK);
}

TEST(GlimmetThreads, TheUpstreamCannotBeSwappedDuringACall) {
    gt::FakeStream first, second;
    gt::Picture a(2, 2);
    first.frames = {&a.frame};
    HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE proceed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    first.onRead = [&] {
        SetEvent(entered);
        WaitForSingleObject(proceed, 10000);
    };
    gt::Node node = gt::NewNode();
    ASSERT_EQ(node.input->SetInput(&first), S_OK);
    IMediaStream* s = node.stream.get();
    IVideoInput* in = node.input.get();

    VideoFrame* got = nullptr;
    std::atomic<bool> swapped{false};
    Threads reader, swapper;
    reader.Start([&] { got = s->ReadFrame(); });
    ASSERT_EQ(WaitForSingleObject(entered, 10000), WAIT_OBJECT_0);
    swapper.Start([&] {
        in->SetInput(&second);
        swapped = true;
    });
    Sleep(300);
    EXPECT_FALSE(swapped.load()) << "SetInput waited for the running read";
    EXPECT_EQ(first.ref.load(), 2) << "the upstream in use is still held";
    SetEvent(proceed);
    JoinOrDie(reader, 10000, "reader");
    JoinOrDie(swapper, 10000, "swapper");
    EXPECT_TRUE(swapped.load());
    EXPECT_EQ(got, &a.frame) << "the read finished on the old upstream";
    EXPECT_EQ(first.ref.load(), 1);
    EXPECT_EQ(second.ref.load(), 2);
    first.onRead = nullptr;
    ASSERT_EQ(in->SetInput(nullptr), S_OK);
    CloseHandle(entered);
    CloseHandle(proceed);
}

TEST(GlimmetThreads, SwappingReadingAndCapturingTogetherLeaveNoReferenceBehind) {
    gt::FakeStream one, two;
    gt::Picture a(9, 7), b(8, 6);
    a.FillRandom(5);
    b.FillRandom(6);
    one.frames = {&a.frame};
    two.frames = {&b.frame};
    one.cycle = two.cycle = true;
    gt::Node node = gt::NewNode();
    IMediaStream* s = node.stream.get();
    IVideoInput* in = node.input.get();
    IGlimmet* g = node.glimmet.get();
    std::atomic<int> bad{0}, captured{0};
    Threads t;
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0}, swaps{0};
    // Reader and swapper run until the capturer is done (see ReadingAndCapturingAtOnce).
    t.Start([&] {
        for (; !stop; ++reads) {
            VideoFrame* f = s->ReadFrame();
            if (f != nullptr && f != &a.frame && f != &b.frame) ++bad;
        }
    });
    t.Start([&] {
        for (int i = 0; !stop; i = (i + 1) % 3, ++swaps) {
            IMediaStream* next = i % 3 == 0 ? &one : i % 3 == 1 ? &two : nullptr;
            if (in->SetInput(next) != S_OK) ++bad;
        }
    });
    t.Start([&] {
        AwaitStarted(reads);
        AwaitStarted(swaps);
        for (int i = 0; i < 200; ++i) {
            Ref<IDibImage> img;
            g->GetImage(img.put());
            const int armedAt = reads.load();
            // Sleep(1), not Sleep(0): under load a yielding spin can starve the reader.
            for (int k = 0; k < 5000 && reads.load() < armedAt + 2; ++k) Sleep(1);
            const LONG w = img ? img->GetWidth() : -2;
            if (w != -1 && w != 9 && w != 8) ++bad;
            if (w > 0) ++captured;  // unless every read since ran unconnected
        }
        stop = true;
    });
    JoinOrDie(t, 30000, "swap, read and capture");
    EXPECT_EQ(bad.load(), 0);
    EXPECT_GT(captured.load(), 0);
    ASSERT_EQ(in->SetInput(nullptr), S_OK);
    EXPECT_EQ(one.ref.load(), 1);
    EXPECT_EQ(two.ref.load(), 1);
}

}  // namespace
