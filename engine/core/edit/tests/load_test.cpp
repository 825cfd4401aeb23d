// Loading projects: missing media, listeners, threads, and real media
// through the resource library when it is built.
#include <float.h>

#include <atomic>
#include <cwctype>
#include <cstdlib>
#include <thread>
#include <vector>

#include "edit_support.h"

namespace edit_test {
namespace {

// Records every event; writes -1 as the program's listener does. From inside
// the event it uses the loading program and the service, which must not be
// locked at that moment.
class Recorder final : public ComObject<IEventListener> {
public:
    // Copies of what the event held, taken during the call, so that the test can compare them
    // after Load has returned.
    struct Seen {
        std::wstring path;
        std::int32_t id, answerBefore;
        DWORD thread;
        std::wstring programText;
    };
    IProgram* watch = nullptr;
    ICorvane* service = nullptr;
    std::vector<Seen> seen;

    HRESULT VE_CALL OnEvent(void* sender, EngineEvent* ev) override {
        // The answer is read before this listener writes its own, which lets the test see what
        // value the event arrived with. A null path is recorded as an empty one.
        Seen s{ev->Path ? ev->Path : L"", ev->Id, ev->Answer, GetCurrentThreadId(), {}};
        if (watch) {
            EXPECT_EQ(sender, static_cast<void*>(watch));
            // This text is later compared with the one saved before the load. Equal texts mean
            // that the program still had its old content when the listeners were called.
            s.programText = Save(watch);
        }
        if (service) {
            // Changes the listener list while an event is being delivered. The added recorder has
            // no program or service set, so it would not repeat this step if it were called
            // itself.
            auto other = MakeCom<Recorder>();
            EXPECT_EQ(service->AddListener(other.get()), S_OK);
            EXPECT_EQ(service->RemoveListener(other.get()), S_OK);
        }
        seen.push_back(std::move(s));
        ev->Answer = -1;
        return 0;
    }
};

// The path is escaped by QuoteText, but the name is put between the quotes as it is, so callers
// must pass names that need no escaping. The default duration of 4000 equals the default out point
// of VideoLine, which makes such a clip cover its whole source.
std::wstring MediaLine(int n, const std::wstring& name, const std::wstring& path, std::int64_t dur = 4000) {
    return L"media " + std::to_wstring(n) + L" kind=1 dur=" + std::to_wstring(dur) +
           L" size=77 v=64x48 fps=25/1 dar=4:3 a=44100/1 name=\"" + name + L"\" path=" + QuoteText(path) + L"\r\n";
}

// In and out are points in the source, and pos is the place on the track: pos 4000 with in 0 and
// out 4000 covers 4000 to 8000. The order of the fields and the written defaults must stay as Save
// writes them, because several tests compare whole texts.
std::wstring VideoLine(int media, std::int64_t pos, std::int64_t out = 4000) {
    return L"clip type=video media=" + std::to_wstring(media) + L" pos=" + std::to_wstring(pos) + L" in=0 out=" +
           std::to_wstring(out) + L" resize=4 crop=0,0,0,0 rot=0 flip=0 effect=0 interlace=0 bright=0 contrast=0 sat=0\r\n";
}

// Writes an audio clip with the default volume and no fades. Like VideoLine it must match the
// output of Save letter for letter.
std::wstring AudioLine(int media, std::int64_t pos) {
    return L"clip type=audio media=" + std::to_wstring(media) + L" pos=" + std::to_wstring(pos) +
           L" in=0 out=4000 vol=100 fade=0,0\r\n";
}

// Builds a whole project in the form Save gives, with no line break after "end". Audio clips go to
// the first audio track; the second stays empty. Clip lines refer to media by number, so the media
// lines come first.
std::wstring Project(const std::wstring& media, const std::wstring& video, const std::wstring& audio = L"") {
    return L"VEPROJECT 1\r\nrate 1000\r\n" + media + L"track video\r\n" + video + L"track audio 1\r\n" + audio +
           L"track audio 2\r\nend";
}

const std::wstring kGoneA = L"Z:\\nowhere\\reelwright-test\\gone-a.avi";
const std::wstring kGoneB = L"Z:\\nowhere\\reelwright-test\\gone-b.avi";

TEST(Load, MissingMediaIsReportedOnceToEveryListenerAndItsClipsKept) {
    auto svc = NewService();
    auto prog = NewProgram(svc.get());
    auto first = MakeCom<Recorder>();
    auto second = MakeCom<Recorder>();
    first->watch = prog.get();
    first->service = svc.get();
    ASSERT_EQ(svc->AddListener(first.get()), S_OK);
    ASSERT_EQ(svc->AddListener(second.get()), S_OK);
    // The text of the still empty program, kept to prove later that the events came before
    // anything was changed.
    const std::wstring before = Save(prog.get());

    // A, the same file in other letter case, B, and an unused entry.
    std::wstring upper = kGoneA;
    // Gives the same path in capitals. Windows file names ignore case, so media 1 and media 3
    // stand for one file although their texts differ.
    for (auto& c : upper) c = wchar_t(towupper(c));
    // A prop line belongs to the clip line just above it. Here the first video clip and the audio
    // clip both get LINK 5. The clips use media 1, 2 and 3; nothing refers to media 4.
    const std::wstring text =
        Project(MediaLine(1, L"gone-a", kGoneA) + MediaLine(2, L"gone-b", kGoneB) + MediaLine(3, L"GONE-A", upper) +
                    MediaLine(4, L"unused", L"Z:\\nowhere\\unused.avi"),
                VideoLine(1, 0) + L"prop LINK=5\r\n" + VideoLine(2, 4000) + VideoLine(3, 8000),
                AudioLine(1, 0) + L"prop LINK=5\r\n");
    EXPECT_EQ(Load(prog.get(), text), S_FALSE);  // loaded, some media offline

    for (Recorder* r : {first.get(), second.get()}) {
        // Four media entries give two events: entry 3 is the file of entry 1 in other letters, and
        // entry 4 is used by no clip.
        ASSERT_EQ(r->seen.size(), 2u);
        EXPECT_EQ(r->seen[0].path, kGoneA);  // in the order of the text
        EXPECT_EQ(r->seen[1].path, kGoneB);
        for (auto& s : r->seen) {
            EXPECT_EQ(s.id, 0x10001);
            // Both listeners write -1 into the event, yet both find 0 on arrival, for the first
            // file and for the second. So an answer does not leak into the next call.
            EXPECT_EQ(s.answerBefore, 0);
            // Events arrive on the thread that called Load, before it returns; nothing is posted
            // for later.
            EXPECT_EQ(s.thread, GetCurrentThreadId());
        }
    }
    // Nothing was applied while the events ran.
    EXPECT_EQ(first->seen[0].programText, before);

    // The clips stay, with their stored description, and save unchanged.
    auto video = TrackOf(prog.get(), kVideoRow);
    std::int32_t n = 0;
    video->GetClipCount(&n);
    EXPECT_EQ(n, 3);
    ComPtr<IUnknown> u;
    // Clips are numbered by position, so index 1 is the one at 4000, which uses media 2 and
    // therefore the path of gone-b.
    ASSERT_EQ(video->GetClip(1, u.put()), S_OK);
    ComPtr<IMediaResource> src;
    ASSERT_EQ(u.As<IClip>()->GetSource(src.put()), S_OK);
    BSTR b = nullptr;
    src->GetFileName(&b);
    EXPECT_EQ(TakeBstr(b), kGoneB);
    std::int64_t dur = 0;
    src->GetDuration(&dur);
    EXPECT_EQ(dur, 4000);
    const std::wstring saved = Save(prog.get());
    // Media 3 was not reported separately, but it is not merged into media 1 either: its own name
    // and spelling are saved.
    EXPECT_NE(saved.find(L"name=\"GONE-A\""), std::wstring::npos);
    EXPECT_EQ(saved.find(L"unused"), std::wstring::npos);  // unused entries are not kept
    // The recorder expects the sender to be the watched program. The next load comes from another
    // program, so the watch has to end here.
    first->watch = nullptr;
    auto again = NewProgram(svc.get());
    EXPECT_EQ(Load(again.get(), saved), S_FALSE);
    EXPECT_EQ(Save(again.get()), saved);
    // Two events came from the first load and two from the second; a file already reported once is
    // not skipped later.
    EXPECT_EQ(second->seen.size(), 4u);  // each load reports again

    svc->RemoveListener(first.get());
    svc->RemoveListener(second.get());
}

TEST(Load, ReplacesTheProgramAndDetachesItsOldClips) {
    auto svc = NewService();
    auto prog = NewProgram(svc.get());
    // This clip is on the track before the load and the test holds its own reference, so it can
    // still be examined after the load has thrown it out.
    auto old = NewClip(svc.get(), kClipVideo, MakeOfflineResource(Desc(L"old", 3000)).get());
    auto video = TrackOf(prog.get(), kVideoRow);
    Insert(video.get(), old.get(), 10);
    const std::wstring text = Project(MediaLine(1, L"gone-a", kGoneA), VideoLine(1, 500));
    ASSERT_EQ(Load(prog.get(), text), S_FALSE);
    std::int64_t pos = 0;
    // The track pointer was fetched before the load and still answers for the program: Load
    // replaces the clips of a track, not the track object the caller holds.
    EXPECT_EQ(video->GetClipPosition(old.get(), &pos), E_INVALIDARG);
    std::int32_t n = 0;
    video->GetClipCount(&n);
    EXPECT_EQ(n, 1);
    // The old clip is free again.
    auto other = NewProgram(svc.get());
    // A clip can be on one track at a time, so this insertion succeeds just because the load
    // detached it. The last check shows that reusing the clip elsewhere leaves the loaded program
    // alone.
    EXPECT_EQ(Insert(TrackOf(other.get(), kVideoRow).get(), old.get(), 0), 0);
    EXPECT_EQ(Save(prog.get()), text);
}

// The load runs on a worker with another floating-point precision, while the
// main thread keeps editing another program of the same service.
TEST(Load, OnAWorkerThreadBesideOtherEdits) {
    auto svc = NewService();
    auto rec = MakeCom<Recorder>();
    ASSERT_EQ(svc->AddListener(rec.get()), S_OK);
    // Forty files with different paths and durations, so none is taken for a duplicate. Clip k
    // starts at k * 1000 and is 4000 + k long, which makes neighbours overlap, and loading has to
    // keep the overlaps as written.
    std::wstring media, clips;
    for (int k = 0; k < 40; ++k) {
        const std::wstring path = L"Z:\\nowhere\\reelwright-test\\w" + std::to_wstring(k) + L".avi";
        media += MediaLine(k + 1, L"w" + std::to_wstring(k), path, 4000 + k);
        clips += VideoLine(k + 1, k * 1000, 4000 + k);
    }
    const std::wstring text = Project(media, clips);
    auto reference = NewProgram(svc.get());

    auto busy = NewProgram(svc.get());
    auto busyTrack = TrackOf(busy.get(), kVideoRow);
    auto res = MakeOfflineResource(Desc(L"busy", 5000));
    std::atomic<bool> done{false};
    std::wstring workerText;
    HRESULT workerHr = E_UNEXPECTED;
    DWORD workerId = 0;
    auto target = NewProgram(svc.get());
    std::thread worker([&] {
        workerId = GetCurrentThreadId();
        // The precision setting belongs to the thread, so the worker runs with 24-bit mantissas
        // while the main thread keeps its own. The loaded numbers have to come out the same in
        // both.
        _controlfp(_PC_24, _MCW_PC);
        // The same program is loaded five times, so four of the loads replace earlier content. The
        // result of the last round is the one kept.
        for (int round = 0; round < 5; ++round) workerHr = Load(target.get(), text);
        workerText = Save(target.get());
        // Set after the text has been stored, as the last act of the worker. The main thread still
        // waits for join before it reads the plain variables.
        done = true;
    });
    int edits = 0;
    // Runs until the worker is done, but for at least 50 turns, so that a quick worker does not
    // leave the editing side almost untested. The inserted clips stay on the track, so it grows by
    // one a turn and Save has more to write.
    while (!done || edits < 50) {
        auto c = NewClip(svc.get(), kClipVideo, res.get());
        Insert(busyTrack.get(), c.get(), edits * 10);
        busyTrack->MoveClip(c.get(), edits * 20, nullptr);
        Save(busy.get());
        ++edits;
    }
    worker.join();
    EXPECT_EQ(workerHr, S_FALSE);
    // The same text is loaded on the main thread, with its usual precision, as the standard for
    // the worker's result.
    ASSERT_EQ(Load(reference.get(), text), S_FALSE);
    EXPECT_EQ(workerText, Save(reference.get()));
    EXPECT_EQ(workerText, text);
    ASSERT_FALSE(rec->seen.empty());
    std::size_t onWorker = 0;
    for (auto& s : rec->seen) onWorker += s.thread == workerId;
    // Five loads report forty files each, 200 events. The reference load added forty more from the
    // main thread, which is why the events are counted by thread. Adding the comparison counts 1
    // for a match and 0 otherwise.
    EXPECT_EQ(onWorker, 5u * 40u);
    svc->RemoveListener(rec.get());
}

// Two threads loading and saving the same program: each save is one whole text.
TEST(Load, ConcurrentLoadsAndSavesOfOneProgram) {
    auto svc = NewService();
    auto prog = NewProgram(svc.get());
    // The two texts differ in media, in the number of video clips and in whether there is an audio
    // clip. A save that mixed parts of both loads would equal neither.
    const std::wstring a = Project(MediaLine(1, L"a", kGoneA), VideoLine(1, 0) + VideoLine(1, 9000));
    const std::wstring b = Project(MediaLine(1, L"b", kGoneB), VideoLine(1, 100), AudioLine(1, 5));
    std::atomic<int> bad{0};
    auto body = [&](const std::wstring& mine) {
        for (int k = 0; k < 60; ++k) {
            // The media is missing, so a good load answers S_FALSE, which FAILED does not count as
            // an error.
            if (FAILED(Load(prog.get(), mine))) ++bad;
            const std::wstring now = Save(prog.get());
            // The other thread may have loaded its text between this thread's Load and Save, so
            // either whole text is right. What counts as bad is a mixture.
            if (now != a && now != b) ++bad;
        }
    };
    std::thread t1(body, a), t2(body, b);
    t1.join();
    t2.join();
    EXPECT_EQ(bad.load(), 0);
}

TEST(Load, TransitionKeysSurviveWithoutALibrary) {
    NoLibrary none;
    auto svc = NewService();
    auto prog = NewProgram(svc.get());
    // The key contains spaces and is therefore written in quotes, while a plain key such as
    // crossfade is written bare. The transition covers 3000 to 4000, the last second of the clip,
    // and the LINK line below it belongs to the transition.
    const std::wstring text = Project(MediaLine(1, L"a", kGoneA),
                                      VideoLine(1, 0) + L"trans id=\"no such key\" pos=3000 len=1000\r\n" +
                                          L"prop LINK=-1\r\n");
    ASSERT_EQ(Load(prog.get(), text), S_FALSE);
    EXPECT_EQ(Save(prog.get()), text);
    ComPtr<IUnknown> u;
    // The transition is numbered together with the clips: the video clip at 0 is index 0, the
    // transition at 3000 is index 1.
    ASSERT_EQ(TrackOf(prog.get(), kVideoRow)->GetClip(1, u.put()), S_OK);
    auto t = u.As<IClip>();
    EXPECT_EQ(t->GetClipType(), kClipTransition);
    ComPtr<IMediaResource> src;
    t->GetSource(src.put());
    // The key comes back without its quotes and with its spaces, though no library was there to
    // look it up.
    EXPECT_EQ(TransitionKey(src.get()), L"no such key");
}

// --------------------------------------------------- with the real library

std::wstring Wide(const char* s) {
    std::wstring w;
    for (; s && *s; ++s) w += wchar_t(static_cast<unsigned char>(*s));
    return w;
}

// Turns a slash path into one for Windows, so /tmp/a.avi becomes Z:\tmp\a.avi.
std::wstring WindowsPath(const char* linux) {
    std::wstring w = L"Z:" + Wide(linux);
    for (auto& c : w)
        if (c == L'/') c = L'\\';
    return w;
}

// Opens the resource library and makes a private copy of the fixture file. If an environment
// variable or a DLL is missing the test is skipped, because these cases need real media and can't
// fall back on offline resources.
class RealMedia : public ::testing::Test {
protected:
    void SetUp() override {
        const char* bin = std::getenv("RW_BIN_DIR");
        const char* fixture = std::getenv("RW_EDIT_FIXTURE");
        if (!bin || !fixture) GTEST_SKIP() << "RW_BIN_DIR or RW_EDIT_FIXTURE not set (no native ffmpeg at build time)";
        const std::wstring dll = WindowsPath(bin) + L"\\Tessary.dll";
        HMODULE lib = LoadLibraryExW(dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (!lib) GTEST_SKIP() << "Tessary.dll is not built in this build folder; real-media cases skipped";
        using Entry = HRESULT(__stdcall*)(ITessary**);
        auto entry = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(lib, "CreateResourceInstance")));
        ASSERT_NE(entry, nullptr);
        if (FAILED(entry(tessary.put())) || !tessary)
            GTEST_SKIP() << "CreateResourceInstance failed (media libraries missing beside the test)";
        source = WindowsPath(fixture);
        wchar_t tmp[MAX_PATH];
        GetTempPathW(MAX_PATH, tmp);
        // The process number keeps test programs running at the same time from using one file. The
        // test deletes the media on purpose, so it works on this copy and leaves the fixture
        // untouched.
        path = std::wstring(tmp) + L"reelwright-edit-" + std::to_wstring(GetCurrentProcessId()) + L".avi";
        ASSERT_TRUE(CopyFileW(source.c_str(), path.c_str(), FALSE));
    }
    void TearDown() override {
        // Runs after a skipped SetUp too. The path is still empty if SetUp stopped before choosing
        // a name, and then there is nothing to delete.
        if (!path.empty()) DeleteFileW(path.c_str());
    }

    ComPtr<ITessary> tessary;
    std::wstring source, path;
};

TEST_F(RealMedia, ProjectSavesLoadsAndSurvivesARemovedFile) {
    ComPtr<IAVResource> res;
    ASSERT_EQ(tessary->OpenFile(path.c_str(), res.put()), S_OK);
    auto svc = NewService();
    auto prog = NewProgram(svc.get());
    auto v = NewClip(svc.get(), kClipVideo, res.get());
    auto a = NewClip(svc.get(), kClipAudio, res.get());
    ASSERT_TRUE(v && a);
    std::int64_t dur = 0;
    res->GetDuration(&dur);
    // A new clip starts with the full length of its source, and the video and audio clips of one
    // file get the same length.
    EXPECT_EQ(OutPoint(v.get()), dur);
    EXPECT_EQ(OutPoint(a.get()), dur);
    Insert(TrackOf(prog.get(), kVideoRow).get(), v.get(), 250);
    Insert(TrackOf(prog.get(), kAudioRow1).get(), a.get(), 250);
    v->SetProperty(L"LINK", 9);
    a->SetProperty(L"LINK", 9);
    // A value other than the default, so losing it on the way through the text would change the
    // second save.
    VideoProc(v.get())->SetEffect(2);

    // Transitions come from the library and are saved by key.
    ComPtr<IVideoTransMgr> mgr;
    ASSERT_EQ(tessary->GetTransitionManager(mgr.put()), S_OK);
    ASSERT_EQ(mgr->Load(), S_OK);
    ComPtr<ITransitionResource> tr;
    ASSERT_EQ(mgr->GetItem(0, tr.put()), S_OK);
    const std::wstring key = TransitionKey(tr.get());
    auto t = NewClip(svc.get(), kClipTransition, tr.get());
    Insert(TrackOf(prog.get(), kVideoRow).get(), t.get(), 1000);

    const std::wstring text = Save(prog.get());
    EXPECT_NE(text.find(L"v=64x48 fps=25/1"), std::wstring::npos) << Narrow(text);
    EXPECT_NE(text.find(L"a=44100/1"), std::wstring::npos) << Narrow(text);
    // The key read from the resource must be the one in the text, since that is what a later load
    // has to find the transition by.
    EXPECT_NE(text.find(L"trans id=" + key + L" pos=1000"), std::wstring::npos) << Narrow(text);

    auto rec = MakeCom<Recorder>();
    svc->AddListener(rec.get());
    // Present: loads without an event and gives the same text.
    auto loaded = NewProgram(svc.get());
    // S_OK, not S_FALSE: the file was found, so nothing is offline.
    EXPECT_EQ(Load(loaded.get(), text), S_OK);
    EXPECT_TRUE(rec->seen.empty());
    EXPECT_EQ(Save(loaded.get()), text);
    // The loaded clip's thumbnail is its picture (white), not black.
    {
        ComPtr<IUnknown> u;
        ASSERT_EQ(TrackOf(loaded.get(), kVideoRow)->GetClip(0, u.put()), S_OK);
        auto clip = u.As<IClip>();
        ASSERT_EQ(clip->SetThumbnailSize(70, 45), S_OK);
        BITMAPINFOHEADER* h = nullptr;
        void* bits = nullptr;
        ASSERT_EQ(clip->GetThumbnail(&h, &bits), S_OK);
        EXPECT_EQ(h->biWidth, 70);
        EXPECT_EQ(h->biBitCount, 32);
        // Four bytes a pixel, row 22 and column 35 of a 70 x 45 picture: offset 4 * (22 * 70 + 35)
        // = 6300. Row 22 is the middle one counted from either end, so the bottom-up order makes
        // no difference.
        const auto* px = static_cast<const std::uint8_t*>(bits) + 4 * (22 * 70 + 35);
        // The three colours must average above 150. A black placeholder would give 0, while a
        // white that scaling or coding has dimmed a little still passes.
        EXPECT_GT(px[0] + px[1] + px[2], 3 * 150);
    }

    // Removed: reported once, clips kept, same text.
    ASSERT_TRUE(DeleteFileW(path.c_str()));
    auto offline = NewProgram(svc.get());
    EXPECT_EQ(Load(offline.get(), text), S_FALSE);
    ASSERT_EQ(rec->seen.size(), 1u);
    EXPECT_EQ(rec->seen[0].path, path);
    EXPECT_EQ(Save(offline.get()), text);

    // Back again: same text, no event.
    ASSERT_TRUE(CopyFileW(source.c_str(), path.c_str(), FALSE));
    // Forgets the event of the removed file, or the check for no events below would fail.
    rec->seen.clear();
    auto back = NewProgram(svc.get());
    // Loads the text saved while the file was missing, which shows that an offline round trip
    // loses nothing needed to open the file again.
    EXPECT_EQ(Load(back.get(), Save(offline.get())), S_OK);
    EXPECT_TRUE(rec->seen.empty());
    EXPECT_EQ(Save(back.get()), text);
    svc->RemoveListener(rec.get());
}

}  // namespace
}  // namespace edit_test
