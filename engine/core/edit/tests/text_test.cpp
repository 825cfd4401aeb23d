// The project text: exact form, round trips, statuses, undo-neutral edits and
// damaged texts.
#include <functional>
#include <random>
#include <vector>

#include "edit_support.h"

namespace edit_test {
namespace {

// With no clips there are no media lines, yet the three track lines are still written. Lines are
// joined by CRLF and nothing follows "end", so a final line break in the output would fail the
// comparison.
const wchar_t kEmpty[] =
    L"VEPROJECT 1\r\nrate 1000\r\ntrack video\r\ntrack audio 1\r\ntrack audio 2\r\nend";

// The duration is chosen to fit BuildBeach: the 1000 long transition placed at 11040 ends at
// 12040, exactly where the clip ends.
MediaDesc Beach() {
    MediaDesc d;
    d.kind = 1;
    d.dur = 12040;
    d.size = 1834221;
    d.width = 1280;
    d.height = 720;
    d.fpsNum = 30000;
    d.fpsDen = 1001;
    d.darX = 16;
    d.darY = 9;
    d.rate = 48000;
    d.channels = 2;
    d.name = L"beach";
    d.path = L"C:\\Clips\\beach.mp4";
    return d;
}

// What BuildBeach must produce. Both clips refer to the one media line, and each prop line belongs
// to the clip line above it. Values BuildBeach never sets, such as resize=4 and vol=100, are the
// ones a new clip starts with. Four backslashes in this literal are two in the text, which stand
// for one in the path.
const wchar_t kBeachText[] =
    L"VEPROJECT 1\r\n"
    L"rate 1000\r\n"
    L"media 1 kind=1 dur=12040 size=1834221 v=1280x720 fps=30000/1001 dar=16:9 a=48000/2 name=\"beach\" "
    L"path=\"C:\\\\Clips\\\\beach.mp4\"\r\n"
    L"track video\r\n"
    L"clip type=video media=1 pos=0 in=0 out=12040 resize=4 crop=0,0,0,0 rot=0 flip=0 effect=0 interlace=0 "
    L"bright=0 contrast=0 sat=0\r\n"
    L"prop LINK=48213\r\n"
    L"trans id=crossfade pos=11040 len=1000\r\n"
    L"track audio 1\r\n"
    L"clip type=audio media=1 pos=0 in=0 out=12040 vol=100 fade=0,0\r\n"
    L"prop LINK=48213\r\n"
    L"track audio 2\r\n"
    L"end";

// googletest builds a new fixture object for each test, so no clips carry over between tests.
class Text : public ::testing::Test {
protected:
    // Must stay declared before prog, whose initializer uses it; members are initialized in
    // declaration order.
    ComPtr<ICorvane> svc = NewService();
    ComPtr<IProgram> prog = NewProgram(svc.get());

    // Builds the beach project by calls, in the given order of steps.
    void BuildBeach(IProgram* p, bool reversed) {
        // One resource object serves both the video and the audio clip, which is why the expected
        // text has a single media line.
        auto beach = MakeOfflineResource(Beach());
        auto fade = MakeOfflineTransition(L"crossfade", 1000);
        auto v = NewClip(svc.get(), kClipVideo, beach.get());
        auto a = NewClip(svc.get(), kClipAudio, beach.get());
        auto t = NewClip(svc.get(), kClipTransition, fade.get());
        // The steps capture locals by reference, so they have to run before this function returns,
        // as they do below.
        std::vector<std::function<void()>> steps = {
            [&] { Insert(TrackOf(p, kVideoRow).get(), v.get(), 0); },
            [&] { Insert(TrackOf(p, kAudioRow1).get(), a.get(), 0); },
            [&] { Insert(TrackOf(p, kVideoRow).get(), t.get(), 11040); },
            [&] { v->SetProperty(L"LINK", 48213); },
            [&] { a->SetProperty(L"LINK", 48213); },
        };
        // Reversed, the LINK properties are set while the clips are still on no track, and the
        // transition goes in before the video clip it lies over. The saved text must not show any
        // of this.
        if (reversed) std::reverse(steps.begin(), steps.end());
        for (auto& s : steps) s();
    }
};

TEST_F(Text, EmptyProgram) { EXPECT_EQ(Save(prog.get()), kEmpty); }

TEST_F(Text, ExactCanonicalFormAndRoundTrip) {
    BuildBeach(prog.get(), false);
    const std::wstring text = Save(prog.get());
    EXPECT_EQ(text, kBeachText) << Narrow(text);
    // Equal states give equal texts, whatever order they were built in and
    // with separate resource objects for the same file.
    auto other = NewProgram(svc.get());
    BuildBeach(other.get(), true);
    EXPECT_EQ(Save(other.get()), text);
    // Save, load, save.
    auto loaded = NewProgram(svc.get());
    // S_FALSE still counts as success: the project is loaded in full, as the save on the next line
    // proves.
    EXPECT_EQ(Load(loaded.get(), text), S_FALSE);  // the file is not there: offline
    EXPECT_EQ(Save(loaded.get()), text);
    // The program hands the text back with a final line break, a file may
    // carry a byte-order mark, or LF breaks.
    for (const std::wstring& variant :
         {text + L"\r\n", L"\xFEFF" + text, [&] {
              std::wstring lf;
              for (wchar_t c : text)
                  if (c != L'\r') lf += c;
              return lf;
          }()}) {
        // A new program for each variant, so the text saved below can only come from this load.
        // The check is >= 0 because both S_OK and S_FALSE mean the text was accepted.
        auto p = NewProgram(svc.get());
        EXPECT_GE(Load(p.get(), variant), 0);
        // The saved text goes back to the canonical form: no byte-order mark, CRLF between lines
        // and no final break, whatever the input had.
        EXPECT_EQ(Save(p.get()), text);
    }
}

// Objects are inserted out of order on purpose. The expected text sorts them by position, then
// clips before transitions, then by in point. Media 1 is the resource of the clip at 100, although
// the clip using m2 was inserted first.
TEST_F(Text, ClipsPropsAndMediaAreWrittenInCanonicalOrder) {
    auto m1 = MakeOfflineResource(Desc(L"one", 10000));
    auto m2 = MakeOfflineResource(Desc(L"two", 10000));
    auto fade = MakeOfflineTransition(L"wipeleft", 1000);
    auto video = TrackOf(prog.get(), kVideoRow);
    auto late = NewClip(svc.get(), kClipVideo, m2.get());
    auto early = NewClip(svc.get(), kClipVideo, m1.get());
    auto same = NewClip(svc.get(), kClipVideo, m2.get());
    auto t = NewClip(svc.get(), kClipTransition, fade.get());
    std::int64_t actual;
    // Trimming before insertion moves the in point to 10 and leaves the out point at 10000. The
    // clip is then written with pos=5000 in=10, so its position does not follow the trim.
    same->SetInPoint(10, &actual);
    Insert(video.get(), late.get(), 5000);
    Insert(video.get(), t.get(), 5000);  // clip before transition at the same place
    Insert(video.get(), same.get(), 5000);  // in 10 after in 0
    Insert(video.get(), early.get(), 100);
    // Set in scrambled order to pin the sorting: LINK, alpha, with space, zeta. Upper case sorts
    // before lower case, so the comparison is case-sensitive. The name with a space is written in
    // quotes, and the quotes play no part in the order.
    early->SetProperty(L"zeta", 1);
    early->SetProperty(L"LINK", 2);
    early->SetProperty(L"alpha", 3);
    early->SetProperty(L"with space", 4);
    const std::wstring text = Save(prog.get());
    const std::wstring want =
        L"VEPROJECT 1\r\nrate 1000\r\n"
        L"media 1 kind=1 dur=10000 size=11000 v=320x240 fps=25/1 dar=4:3 a=48000/2 name=\"one\" "
        L"path=\"Z:\\\\nowhere\\\\reelwright-test\\\\one.avi\"\r\n"
        L"media 2 kind=1 dur=10000 size=11000 v=320x240 fps=25/1 dar=4:3 a=48000/2 name=\"two\" "
        L"path=\"Z:\\\\nowhere\\\\reelwright-test\\\\two.avi\"\r\n"
        L"track video\r\n"
        L"clip type=video media=1 pos=100 in=0 out=10000 resize=4 crop=0,0,0,0 rot=0 flip=0 effect=0 interlace=0 "
        L"bright=0 contrast=0 sat=0\r\n"
        L"prop LINK=2\r\nprop alpha=3\r\nprop \"with space\"=4\r\nprop zeta=1\r\n"
        L"clip type=video media=2 pos=5000 in=0 out=10000 resize=4 crop=0,0,0,0 rot=0 flip=0 effect=0 interlace=0 "
        L"bright=0 contrast=0 sat=0\r\n"
        L"clip type=video media=2 pos=5000 in=10 out=10000 resize=4 crop=0,0,0,0 rot=0 flip=0 effect=0 interlace=0 "
        L"bright=0 contrast=0 sat=0\r\n"
        L"trans id=wipeleft pos=5000 len=1000\r\n"
        L"track audio 1\r\ntrack audio 2\r\nend";
    EXPECT_EQ(text, want) << Narrow(text);
    auto loaded = NewProgram(svc.get());
    EXPECT_GE(Load(loaded.get(), text), 0);
    EXPECT_EQ(Save(loaded.get()), text);
}

TEST_F(Text, StringsSurviveQuotingExactly) {
    // Covers the characters that quoting has to deal with: the quote and backslash themselves,
    // line breaks and tabs, non-ASCII letters, half a surrogate pair, control characters and an
    // empty string.
    const std::wstring names[] = {
        L"plain", L"quote \" and backslash \\", L"line\r\nbreak\ttab", L"caf\x00E9 \x65E5\x672C",
        L"lone \xD800 surrogate", L"ctrl \x0001\x001F\x007F", L"",
    };
    auto video = TrackOf(prog.get(), kVideoRow);
    std::int64_t at = 0;
    for (const std::wstring& n : names) {
        MediaDesc d = Desc(L"x", 1000);
        d.name = n;
        d.path = L"C:\\dir with space\\" + n + L".mp4";
        auto r = MakeOfflineResource(d);
        auto c = NewClip(svc.get(), kClipVideo, r.get());
        // The property name holds a space and an equals sign, which separate fields in the text,
        // so it would be split wrongly if it were not quoted.
        c->SetProperty((L"p " + n + L"=").c_str(), 5);
        // Clips are 1000 long and start at 2000, 4000, 6000 and so on. They never overlap, and
        // their order on the track is the order of names, which the index loop below relies on.
        Insert(video.get(), c.get(), at += 2000);
    }
    const std::wstring text = Save(prog.get());
    // The whole text must be printable ASCII plus CR and LF. Anything else, the DEL character 0x7F
    // included, has to be written as an escape.
    for (wchar_t c : text) ASSERT_TRUE(c == L'\r' || c == L'\n' || (c >= 0x20 && c < 0x7F)) << int(c);
    EXPECT_NE(text.find(L"name=\"quote \\\" and backslash \\\\\""), std::wstring::npos);
    EXPECT_NE(text.find(L"name=\"line\\r\\nbreak\\ttab\""), std::wstring::npos);
    EXPECT_NE(text.find(L"name=\"caf\\u00E9 \\u65E5\\u672C\""), std::wstring::npos);
    auto loaded = NewProgram(svc.get());
    ASSERT_GE(Load(loaded.get(), text), 0);
    EXPECT_EQ(Save(loaded.get()), text);
    // The names came back unchanged.
    auto lv = TrackOf(loaded.get(), kVideoRow);
    // Comparing the saved texts alone would miss an error made the same way on both saves, so the
    // names and properties are also read back through the interfaces.
    for (std::int32_t i = 0; i < std::int32_t(std::size(names)); ++i) {
        ComPtr<IUnknown> u;
        ASSERT_EQ(lv->GetClip(i, u.put()), S_OK);
        ComPtr<IMediaResource> src;
        u.As<IClip>()->GetSource(src.put());
        BSTR b = nullptr;
        src->GetDisplayName(&b);
        EXPECT_EQ(TakeBstr(b), names[i]);
        // Starts at 0 so that the 5 checked below can only have come from the loaded property.
        std::int32_t v = 0;
        EXPECT_EQ(u.As<IClip>()->GetProperty((L"p " + names[i] + L"=").c_str(), &v), S_OK);
        EXPECT_EQ(v, 5);
    }
}

// Texts that are refused leave the program as it was.
TEST_F(Text, RefusedTextsGiveTheirStatusAndChangeNothing) {
    // The target is a filled project, not an empty one, so a load that clears the program before
    // it finds the error is caught.
    BuildBeach(prog.get(), false);
    const std::wstring before = Save(prog.get());
    const std::wstring head = L"VEPROJECT 1\r\nrate 1000\r\n";
    // The duration equals the clips' out point of 5000, so the case with out=5001 is exactly one
    // past the end of the media.
    const std::wstring media =
        L"media 1 kind=1 dur=5000 size=9 v=64x48 fps=25/1 dar=4:3 a=48000/2 name=\"m\" path=\"Z:\\\\no\\\\m.avi\"\r\n";
    const std::wstring vclip =
        L"clip type=video media=1 pos=0 in=0 out=5000 resize=4 crop=0,0,0,0 rot=0 flip=0 effect=0 interlace=0 "
        L"bright=0 contrast=0 sat=0";
    const std::wstring aclip = L"clip type=audio media=1 pos=0 in=0 out=5000 vol=100 fade=0,0";
    // Builds a whole project around the given lines. Each argument has to end with its own CRLF,
    // or its last line would run into the next track line.
    auto project = [&](const std::wstring& videoLines, const std::wstring& audioLines = L"") {
        return head + media + L"track video\r\n" + videoLines + L"track audio 1\r\n" + audioLines +
               L"track audio 2\r\nend";
    };
    // Replaces the first match only. Patterns therefore carry some context where clips look alike:
    // "in=0 out=5000 vol" picks the audio clip, while "out=5000 resize" picks the video clip. A
    // pattern that is not found fails the test, so a case cannot quietly become the good text.
    auto replaced = [&](std::wstring s, const std::wstring& from, const std::wstring& to) {
        const auto at = s.find(from);
        EXPECT_NE(at, std::wstring::npos) << Narrow(from);
        if (at != std::wstring::npos) s.replace(at, from.size(), to);
        return s;
    };
    const std::wstring good = project(vclip + L"\r\nprop LINK=1\r\n", aclip + L"\r\n");
    {
        // If the undamaged text did not load, the refusals below would prove nothing about the
        // damage they name.
        auto p = NewProgram(svc.get());
        ASSERT_GE(Load(p.get(), good), 0) << "the base case must load";
    }
    // A bad first line gives kStatusUnknownProject, errors after it give E_FAIL, and well-formed
    // media values outside the limits give kStatusMediaOutOfLimits. Many values sit just past an
    // edge: 2147483648 is one more than a 32-bit signed integer holds, crop=10,0,5,5 has its right
    // edge left of its left edge, and fps=50/2 is refused because it reduces to 25/1.
    struct Case {
        const char* what;
        std::wstring text;
        HRESULT hr;
    } cases[] = {
        {"empty", L"", ve::kStatusUnknownProject},
        {"other format", L"<xml/>", ve::kStatusUnknownProject},
        {"newer version", replaced(good, L"VEPROJECT 1", L"VEPROJECT 2"), ve::kStatusUnknownProject},
        {"version 0", replaced(good, L"VEPROJECT 1", L"VEPROJECT 0"), ve::kStatusUnknownProject},
        {"no version", replaced(good, L"VEPROJECT 1", L"VEPROJECT"), ve::kStatusUnknownProject},
        {"lower case", replaced(good, L"VEPROJECT 1", L"veproject 1"), ve::kStatusUnknownProject},
        {"header with trailing space", replaced(good, L"VEPROJECT 1", L"VEPROJECT 1 "), ve::kStatusUnknownProject},
        {"leading empty line", L"\r\n" + good, ve::kStatusUnknownProject},
        {"no end", good.substr(0, good.size() - 3), E_FAIL},
        {"other rate", replaced(good, L"rate 1000", L"rate 25"), E_FAIL},
        {"no rate", replaced(good, L"rate 1000\r\n", L""), E_FAIL},
        {"unknown keyword", replaced(good, L"track audio 2", L"track audio 2\r\nclap x=1"), E_FAIL},
        {"unknown key", replaced(good, L"sat=0", L"sat=0 hue=0"), E_FAIL},
        {"duplicate key", replaced(good, L"sat=0", L"sat=0 sat=0"), E_FAIL},
        {"missing key", replaced(good, L" sat=0", L""), E_FAIL},
        {"not a number", replaced(good, L"pos=0 in=0 out=5000 resize", L"pos=x in=0 out=5000 resize"), E_FAIL},
        {"plus sign", replaced(good, L"vol=100", L"vol=+100"), E_FAIL},
        {"huge number", replaced(good, L"vol=100", L"vol=99999999999999999999999"), E_FAIL},
        {"negative position", replaced(good, L"pos=0 in=0 out=5000 vol", L"pos=-1 in=0 out=5000 vol"), E_FAIL},
        {"out past the media", replaced(good, L"in=0 out=5000 vol", L"in=0 out=5001 vol"), E_FAIL},
        {"in not before out", replaced(good, L"in=0 out=5000 vol", L"in=5000 out=5000 vol"), E_FAIL},
        {"unknown media", replaced(good, L"type=audio media=1", L"type=audio media=2"), E_FAIL},
        {"duplicate media", replaced(good, L"track video", media + L"track video"), E_FAIL},
        {"media after tracks", replaced(good, L"track audio 2", media + L"track audio 2"), E_FAIL},
        {"audio on video", project(aclip + L"\r\n"), E_FAIL},
        {"video on audio", project(L"", vclip + L"\r\n"), E_FAIL},
        {"transition on audio", project(L"", L"trans id=crossfade pos=0 len=10\r\n"), E_FAIL},
        {"transition of length 0", project(L"trans id=crossfade pos=0 len=0\r\n"), E_FAIL},
        {"transition too long", project(L"trans id=crossfade pos=0 len=3600001\r\n"), E_FAIL},
        {"transition without id", project(L"trans pos=0 len=10\r\n"), E_FAIL},
        {"prop before any clip", project(L"prop LINK=1\r\n"), E_FAIL},
        {"duplicate prop", replaced(good, L"prop LINK=1", L"prop LINK=1\r\nprop LINK=2"), E_FAIL},
        {"prop out of range", replaced(good, L"prop LINK=1", L"prop LINK=2147483648"), E_FAIL},
        {"tracks out of order", replaced(good, L"track audio 1\r\n", L""), E_FAIL},
        {"track twice", replaced(good, L"track audio 2", L"track audio 2\r\ntrack audio 2"), E_FAIL},
        {"garbage after end", good + L"\r\nmore", E_FAIL},
        {"empty line inside", replaced(good, L"track audio 1", L"\r\ntrack audio 1"), E_FAIL},
        {"double space", replaced(good, L"vol=100 fade", L"vol=100  fade"), E_FAIL},
        {"bad escape", replaced(good, L"name=\"m\"", L"name=\"\\q\""), E_FAIL},
        {"short unicode escape", replaced(good, L"name=\"m\"", L"name=\"\\u12\""), E_FAIL},
        {"unterminated string", replaced(good, L"name=\"m\" path", L"name=\"m path"), E_FAIL},
        {"bare name", replaced(good, L"name=\"m\"", L"name=m"), E_FAIL},
        {"half a size", replaced(good, L"v=64x48", L"v=64x0"), E_FAIL},
        {"fps over 0", replaced(good, L"fps=25/1", L"fps=25/0"), E_FAIL},
        {"resize out of range", replaced(good, L"resize=4", L"resize=6"), E_FAIL},
        {"rotation 180", replaced(good, L"rot=0", L"rot=180"), E_FAIL},
        {"effect 3", replaced(good, L"effect=0", L"effect=3"), E_FAIL},
        {"bad crop", replaced(good, L"crop=0,0,0,0", L"crop=10,0,5,5"), E_FAIL},
        {"crop of three", replaced(good, L"crop=0,0,0,0", L"crop=0,0,0"), E_FAIL},
        {"crop of five", replaced(good, L"crop=0,0,0,0", L"crop=0,0,0,0,0"), E_FAIL},
        {"volume 401", replaced(good, L"vol=100", L"vol=401"), E_FAIL},
        {"negative fade", replaced(good, L"fade=0,0", L"fade=-1,0"), E_FAIL},
        {"video clip on audio-only media", replaced(good, L"v=64x48", L"v=0x0"), E_FAIL},
        {"audio clip on media without audio", replaced(good, L"a=48000/2", L"a=0/0"), E_FAIL},
        {"NUL-free binary noise", L"VEPROJECT 1\r\n\x0001\x0002\xFFFF", E_FAIL},
        {"1025 channels", replaced(good, L"a=48000/2", L"a=48000/1025"), ve::kStatusMediaOutOfLimits},
        {"rate 10,000,001", replaced(good, L"a=48000/2", L"a=10000001/2"), ve::kStatusMediaOutOfLimits},
        {"frame rate not in lowest terms", replaced(good, L"fps=25/1", L"fps=50/2"), ve::kStatusMediaOutOfLimits},
        {"frame rate of 0/2", replaced(good, L"fps=25/1", L"fps=0/2"), ve::kStatusMediaOutOfLimits},
        {"aspect not in lowest terms", replaced(good, L"dar=4:3", L"dar=8:6"), ve::kStatusMediaOutOfLimits},
        {"half an aspect", replaced(good, L"dar=4:3", L"dar=0:3"), ve::kStatusMediaOutOfLimits},
    };
    // All cases load into the same program one after another, so a change left by any of them
    // shows in the next comparison with the first text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Load(prog.get(), c.text), c.hr) << Narrow(c.text);
        EXPECT_EQ(Save(prog.get()), before);
    }
    EXPECT_EQ(Load(prog.get(), L""), ve::kStatusUnknownProject);
    // The interface is called directly here to pass null pointers. A null text is E_POINTER,
    // whereas the empty text above is an unknown project.
    auto ser = prog.As<IProgramSerializer>();
    EXPECT_EQ(ser->LoadFromText(nullptr), E_POINTER);
    EXPECT_EQ(ser->SaveToText(nullptr), E_POINTER);
    EXPECT_EQ(Save(prog.get()), before);
}

TEST_F(Text, EveryTruncationIsRefusedWithoutChange) {
    BuildBeach(prog.get(), false);
    const std::wstring before = Save(prog.get());
    auto target = NewProgram(svc.get());
    // The target starts out with the full project, so "without change" is checked against real
    // content.
    EXPECT_GE(Load(target.get(), before), 0);
    for (std::size_t n = 0; n < before.size(); ++n) {
        const HRESULT hr = Load(target.get(), before.substr(0, n));
        // The header is 11 characters long. Cuts at 0 to 10 leave it incomplete and the format is
        // not recognized; from 11 on the header is whole but "end" is not, so the result is
        // E_FAIL. The longest cut lacks just the final "d".
        const HRESULT want = n < std::wcslen(L"VEPROJECT 1") ? ve::kStatusUnknownProject : E_FAIL;
        ASSERT_EQ(hr, want) << "cut at " << n;
        ASSERT_EQ(Save(target.get()), before) << "cut at " << n;
    }
}

// Edits the way the timeline does them, each with its inverse.
class Editor {
public:
    // One seeded generator drives both the starting content and the later edits, so adding or
    // removing a draw anywhere changes all that follows. The service is kept as a plain pointer
    // and has to outlive the editor.
    Editor(ICorvane* svc, IProgram* prog, std::uint32_t seed) : svc_(svc), rng_(seed) {
        for (int r = 0; r < 3; ++r) tracks_[r] = TrackOf(prog, r);
        // The media last 8000, 11000 and 14000. Video clips start 4000 apart, so neighbours
        // overlap whichever media is drawn.
        for (int k = 0; k < 3; ++k) media_.push_back(MakeOfflineResource(Desc(L"m" + std::to_wstring(k), 8000 + 3000 * k)));
        fade_ = MakeOfflineTransition(L"dissolve", 1000);
        for (int k = 0; k < 5; ++k) Add(kVideoRow, kClipVideo, k * 4000);
        for (int k = 0; k < 2; ++k) Add(kVideoRow, kClipTransition, k * 4000 + 3000);
        for (int k = 0; k < 4; ++k) Add(kAudioRow1, kClipAudio, k * 5000);
        for (int k = 0; k < 2; ++k) Add(kAudioRow2, kClipAudio, k * 9000 + 10);
        // Transitions get the property too. The link edit expects to find it on any clip it picks,
        // and its inverse can only write a value back, not remove a property that was absent
        // before.
        for (auto& c : clips_) c.clip->SetProperty(L"LINK", Int(1, 100000));
    }

    // Applies one random edit; answers its inverse.
    std::function<void()> RandomEdit() {
        // A removed clip can be picked as well. Trims, properties and clones work on it while it
        // is off the track; only moving and deleting check the placed flag.
        auto& c = clips_[std::size_t(Int(0, int(clips_.size()) - 1))];
        IClip* clip = c.clip.get();
        ITrack* track = tracks_[c.row].get();
        const int kind = clip->GetClipType();
        std::int64_t actual = 0;
        // Two of the ten numbers go to clip settings and two to transition length. An edit that
        // does not suit the chosen clip breaks out to the inverse that does nothing.
        switch (Int(0, 9)) {
        case 0: {  // move, negative positions included
            if (!c.placed) break;
            // The old place is read from the track, because the position asked for in an earlier
            // edit need not be the one the clip was given.
            const std::int64_t old = Pos(track, clip);
            EXPECT_EQ(track->MoveClip(clip, Int(-3000, 60000), &actual), S_OK);
            return [=] { EXPECT_EQ(track->MoveClip(clip, old, nullptr), S_OK); };
        }
        case 1: {  // trim in
            const std::int64_t old = InPoint(clip);
            // The range reaches past both ends, since the longest media is 14000. S_OK is expected
            // even so, which means the call adjusts the value and does not refuse it.
            EXPECT_EQ(clip->SetInPoint(Int(-100, 20000), &actual), S_OK);
            return [=] {
                std::int64_t a;
                // The old point must be reached exactly. That holds when later edits have been
                // undone first, since the out point is then back where it was when this value was
                // valid.
                clip->SetInPoint(old, &a);
                EXPECT_EQ(a, old);
            };
        }
        case 2: {  // trim out
            const std::int64_t old = OutPoint(clip);
            EXPECT_EQ(clip->SetOutPoint(Int(-100, 20000), &actual), S_OK);
            return [=] {
                std::int64_t a;
                clip->SetOutPoint(old, &a);
                EXPECT_EQ(a, old);
            };
        }
        case 3: {  // link number
            std::int32_t old = 0;
            EXPECT_EQ(clip->GetProperty(L"LINK", &old), S_OK);
            clip->SetProperty(L"LINK", Int(-1, 1 << 30));
            return [=] { clip->SetProperty(L"LINK", old); };
        }
        case 4: {  // delete
            if (!c.placed) break;
            const std::int64_t old = Pos(track, clip);
            EXPECT_EQ(track->RemoveClip(clip), S_OK);
            c.placed = false;
            // Points into clips_, so the vector must not grow while inverses exist. Add is called
            // only from the constructor, which keeps this true.
            auto* entry = &c;
            return [=] {
                // The same clip object goes back in, with its settings and properties, not a new
                // one. The captured pointers own nothing; clips_ and tracks_ keep the objects
                // alive, so inverses must run while the editor exists.
                Insert(track, clip, old);
                entry->placed = true;
            };
        }
        case 5: {  // copy: a clone placed elsewhere
            ComPtr<IClip> copy;
            EXPECT_EQ(clip->Clone(copy.put()), S_OK);
            Insert(track, copy.get(), Int(0, 50000));
            // The clone is not entered in clips_, so no later edit picks it. The captured ComPtr
            // keeps it alive until the inverse has run and been destroyed.
            return [=] { EXPECT_EQ(track->RemoveClip(copy.get()), S_OK); };
        }
        case 6:
        case 7: {
            if (kind == kClipVideo) return VideoEdit(VideoProc(clip));
            if (kind == kClipAudio) return AudioEdit(AudioProc(clip));
            break;
        }
        default: {  // transition length as the timeline sets it
            if (kind != kClipTransition) break;
            const std::int64_t old = OutPoint(clip);
            clip->SetOutPoint(Int(0, 5000), &actual);
            return [=] { clip->SetOutPoint(old, nullptr); };
        }
        }
        // An empty lambda, not an empty std::function: callers run the result without a check, and
        // calling an empty std::function throws.
        return [] {};
    }

private:
    void Add(int row, std::int32_t kind, std::int64_t at) {
        IUnknown* res = kind == kClipTransition ? static_cast<IUnknown*>(fade_.get())
                                                : media_[std::size_t(Int(0, 2))].get();
        auto c = NewClip(svc_, kind, res);
        Insert(tracks_[row].get(), c.get(), at);
        clips_.push_back({c, row, true});
    }

    std::function<void()> VideoEdit(ComPtr<IVideoClipProcessor> p) {
        // The inverse uses this raw pointer, which does not own the processor. Naming p in the
        // lambda's body makes [=] capture the owning pointer as well.
        IVideoClipProcessor* vp = p.get();
        RECT crop{};
        vp->GetCrop(&crop);
        std::int32_t angle = 0;
        vp->GetRotation(&angle, nullptr, nullptr);
        // A snapshot of all the settings, taken before the one change below. The values are
        // matched to the fields of VideoSettings by position, so the order here must follow that
        // struct.
        const VideoSettings old{vp->GetResizeMethod(), vp->GetEffect(), vp->GetBrightness(), vp->GetContrast(),
                                vp->GetSaturation(), vp->GetInterlacing(), std::int32_t(crop.left),
                                std::int32_t(crop.top), std::int32_t(crop.right), std::int32_t(crop.bottom),
                                vp->GetFlip(), angle};
        // Ranges run past what is valid; resize, for one, can be 6, which the loader refuses.
        // Results are not checked, because whatever the setter does with such a value, the inverse
        // restores what was read before.
        switch (Int(0, 8)) {
        case 0: vp->SetResizeMethod(Int(-1, 6)); break;
        case 1: vp->SetEffect(Int(0, 33)); break;
        case 2: vp->SetBrightness(Int(-120, 120)); break;
        case 3: vp->SetContrast(Int(-120, 120)); break;
        case 4: vp->SetSaturation(Int(-120, 120)); break;
        case 5: vp->SetInterlacing(Int(-1, 5)); break;
        case 6: {
            const std::int32_t l = Int(0, 100), t = Int(0, 100);
            // Right and bottom can fall up to 5 short of left and top. With l = 10 and a draw of
            // -5 the right edge is 5, an inverted crop like the one the loader refuses.
            vp->SetCrop(l, t, l + Int(-5, 200), t + Int(-5, 200));
            break;
        }
        case 7: vp->SetFlip(Int(0, 3)); break;
        default: {
            // 180 is included although the loader refuses rot=180, so a setter that stored it
            // would make the edited project fail to reload.
            static const std::int32_t angles[] = {0, 90, 270, 180};
            vp->SetRotation(angles[Int(0, 3)], 1, 1);
            break;
        }
        }
        return [=] {
            vp->SetResizeMethod(old.resize);
            vp->SetEffect(old.effect);
            vp->SetBrightness(old.brightness);
            vp->SetContrast(old.contrast);
            vp->SetSaturation(old.saturation);
            vp->SetInterlacing(old.interlacing);
            vp->SetCrop(old.cropLeft, old.cropTop, old.cropRight, old.cropBottom);
            vp->SetFlip(old.flip);
            vp->SetRotation(old.rotation, 1, 1);
            (void)p;
        };
    }

    std::function<void()> AudioEdit(ComPtr<IAudioClipProcessor> p) {
        IAudioClipProcessor* ap = p.get();
        std::int32_t fi = 0, fo = 0;
        // Both fades and volume are read first, so the inverse can restore all of them without
        // knowing which one was changed.
        ap->GetFades(&fi, &fo);
        const std::int32_t vol = ap->GetVolume();
        if (Int(0, 1)) ap->SetFades(Int(-10, 9000), Int(-10, 9000));
        else ap->SetVolume(Int(-10, 420));
        return [=] {
            ap->SetFades(fi, fo);
            ap->SetVolume(vol);
            (void)p;
        };
    }

    // Both ends are included. The C++ standard fixes the output of mt19937 but not how the
    // distribution maps it, so a failing step number can be repeated only with the same standard
    // library.
    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    // Holding the clip here keeps it alive while it is off its track. The row never changes, as no
    // edit moves a clip to another track, and placed has to be updated with each removal and
    // reinsertion.
    struct Placed {
        ComPtr<IClip> clip;
        int row;
        bool placed;
    };
    ICorvane* svc_;
    std::mt19937 rng_;
    ComPtr<ITrack> tracks_[3];
    std::vector<ComPtr<IAVResource>> media_;
    ComPtr<ITransitionResource> fade_;
    std::vector<Placed> clips_;
};

TEST_F(Text, EveryEditFollowedByItsInverseRestoresTheTextByteForByte) {
    Editor ed(svc.get(), prog.get(), 20240611u);
    const std::wstring base = Save(prog.get());
    for (int step = 0; step < 400; ++step) {
        // Undoing at once ties a failure to a single edit, whose step number is in the message.
        auto undo = ed.RandomEdit();
        undo();
        ASSERT_EQ(Save(prog.get()), base) << "step " << step;
    }
    // Runs of edits undone in reverse order as well.
    for (int run = 0; run < 20; ++run) {
        std::vector<std::function<void()>> undos;
        // Each inverse holds values read after the edits before it. A clip moved from 0 to 500 and
        // then to 900 has inverses to 0 and to 500, and only the reverse order ends at 0.
        for (int k = 0; k < 25; ++k) undos.push_back(ed.RandomEdit());
        const std::wstring edited = Save(prog.get());
        auto copy = NewProgram(svc.get());
        // The edited state must load as well: whatever the setters let through has to be
        // acceptable to the loader, or a user's project could be saved but not opened again.
        ASSERT_GE(Load(copy.get(), edited), 0);
        ASSERT_EQ(Save(copy.get()), edited) << "run " << run;
        for (auto it = undos.rbegin(); it != undos.rend(); ++it) (*it)();
        ASSERT_EQ(Save(prog.get()), base) << "run " << run;
    }
}

TEST_F(Text, DamagedTextsNeverCrashAndLoadedOnesAreStable) {
    Editor ed(svc.get(), prog.get(), 7u);
    // The inverses are dropped, since the edits serve only to give the base text varied settings
    // and positions.
    for (int k = 0; k < 30; ++k) ed.RandomEdit();
    const std::wstring base = Save(prog.get());
    auto target = NewProgram(svc.get());
    std::mt19937 rng(99);
    // Gives an index from 0 to n - 1. n must not be 0, because n - 1 would wrap around; the loop
    // below therefore stops once the text has become empty.
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    // Mostly characters the format itself uses, so that damage often yields nearly valid text,
    // plus a non-ASCII letter and half a surrogate pair.
    const std::wstring alphabet = L"0123456789 =\"\\-,:/x\r\nabcdefghijklmnopqrstuvwxyzAKLINPROJECTV\x00E9\xD800";
    int loaded = 0;
    for (int iter = 0; iter < 1500; ++iter) {
        std::wstring t = base;
        const int edits = 1 + int(pick(4));
        for (int e = 0; e < edits && !t.empty(); ++e) {
            const std::size_t at = pick(t.size());
            switch (pick(6)) {
            case 0: t[at] = alphabet[pick(alphabet.size())]; break;
            case 1: t.erase(at, 1 + pick(8)); break;
            case 2: t.insert(at, 1, alphabet[pick(alphabet.size())]); break;
            case 3: {  // a line repeated elsewhere
                const std::size_t from = pick(t.size());
                // Copies up to 119 characters from any place, so it may repeat part of a line or
                // several lines. That can produce duplicate keys, media or tracks.
                t.insert(at, t.substr(from, pick(120)));
                break;
            }
            case 4: t.resize(at); break;
            default: {  // a digit changed, so numbers go out of range
                const std::size_t d = t.find_first_of(L"0123456789", at);
                if (d != std::wstring::npos) t[d] = wchar_t(L'0' + pick(10));
                break;
            }
            }
        }
        // An earlier damaged text may have been accepted and replaced the content, so the base is
        // loaded again before each try. Otherwise the comparison after a refusal would be against
        // the wrong project.
        ASSERT_GE(Load(target.get(), base), 0);
        const HRESULT hr = Load(target.get(), t);
        ASSERT_TRUE(hr == S_OK || hr == S_FALSE || hr == E_FAIL || hr == ve::kStatusUnknownProject) << hr;
        const std::wstring now = Save(target.get());
        // kStatusUnknownProject is named separately, so the check for a refusal does not depend on
        // FAILED covering that status.
        if (FAILED(hr) || hr == ve::kStatusUnknownProject) {
            ASSERT_EQ(now, base) << "iteration " << iter;
            continue;
        }
        ++loaded;
        // Whatever was accepted saves canonically and reloads to itself.
        auto again = NewProgram(svc.get());
        // Loaded into a new program, so the result cannot lean on anything the target still holds
        // from the damaged text.
        ASSERT_GE(Load(again.get(), now), 0) << Narrow(now);
        ASSERT_EQ(Save(again.get()), now) << "iteration " << iter;
    }
    EXPECT_GT(loaded, 10);  // the corpus reaches the loader's later stages
}

}  // namespace
}  // namespace edit_test
