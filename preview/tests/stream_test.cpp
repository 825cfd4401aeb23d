// Every stream call goes to the upstream unchanged; an unconnected node gives
// fixed answers.
#include <cstring>

#include "glimmet_support.h"

namespace {

using gt::Ref;

// The fake's default answers are unusual and distinct on purpose of comparison: a node that made
// up its own result, or forwarded to the wrong slot, would not match them.
TEST(GlimmetStream, EveryCallIsPassedThroughUnchanged) {
    gt::FakeStream up;
    gt::Picture pic(4, 2);
    up.frames = {&pic.frame};
    gt::Node n = gt::NewNode();
    ASSERT_TRUE(n.stream);
    ASSERT_EQ(n.input->SetInput(&up), S_OK);

    IStreamInfo* info = nullptr;
    // S_FALSE is a success code other than S_OK, so turning every success into S_OK would fail
    // here.
    EXPECT_EQ(n.stream->GetInfo(&info), S_FALSE);  // the upstream's own status
    EXPECT_EQ(info, &up.info);
    EXPECT_EQ(up.lastInfoOut, &info) << "the caller's out pointer itself";
    // Gives back the reference the fake added in GetInfo; info itself is a member of up and is not
    // destroyed by this.
    info->Release();

    StreamTimeRange range{};
    EXPECT_EQ(n.stream->GetTimeRange(&range), 0x12345);
    EXPECT_EQ(up.lastRange, &range);
    EXPECT_EQ(range.Start, 1.5);
    EXPECT_EQ(range.Stop, 9.75);

    EXPECT_EQ(n.stream->Seek(3.25, 1), 12.5);
    EXPECT_EQ(up.lastSeconds, 3.25);
    EXPECT_EQ(up.lastMode, 1);
    EXPECT_EQ(n.stream->Seek(-0.0, 0), 12.5);
    EXPECT_EQ(up.lastMode, 0);

    EXPECT_EQ(n.stream->ReadFrame(), &pic.frame);
    // The script holds one frame and cycle is off, so the second read is past the end.
    EXPECT_EQ(n.stream->ReadFrame(), nullptr);  // the upstream's end
    EXPECT_EQ(n.stream->GetFlags(), 0x55);
    EXPECT_EQ(n.stream->GetPosition(), 987.25);

    const std::vector<std::string> expected = {"GetInfo", "GetTimeRange", "Seek", "Seek",
                                               "ReadFrame", "ReadFrame", "GetFlags", "GetPosition"};
    // Comparing the whole list catches extra, missing and reordered calls alike. Eight entries
    // stay well below the 64 the log keeps.
    EXPECT_EQ(up.Calls(), expected) << "one upstream call per node call, in order";
}

TEST(GlimmetStream, FailuresAndOddValuesComeBackAsTheUpstreamGaveThem) {
    gt::FakeStream up;
    up.infoResult = E_UNEXPECTED;
    up.rangeResult = E_NOTIMPL;
    up.seekResult = -1.0;
    up.flagsResult = -7;
    up.positionResult = 1e300;
    gt::Node n = gt::NewNode();
    ASSERT_EQ(n.input->SetInput(&up), S_OK);
    IStreamInfo* info = nullptr;
    EXPECT_EQ(n.stream->GetInfo(&info), E_UNEXPECTED);
    // The fake fills the pointer and adds a reference even with a failing status, so whatever came
    // through has to be released.
    if (info) info->Release();
    EXPECT_EQ(n.stream->GetTimeRange(nullptr), E_NOTIMPL);
    EXPECT_EQ(up.lastRange, nullptr);
    EXPECT_EQ(n.stream->Seek(1e9, 7), -1.0);
    EXPECT_EQ(up.lastMode, 7);
    EXPECT_EQ(n.stream->GetFlags(), -7);
    // 1e300 does not fit in a float, so any narrowing on the way would change it.
    EXPECT_EQ(n.stream->GetPosition(), 1e300);
}

TEST(GlimmetStream, FramesPassUntouched) {
    gt::FakeStream up;
    gt::Picture pic(7, 5, 3, 2);
    pic.FillRandom(11);
    // Whole planes are copied, row padding included, so a stray write beyond the visible width
    // would show as well.
    const std::vector<std::uint8_t> y = pic.y, u = pic.u, v = pic.v;
    pic.frame.Pts = 2.5;
    pic.frame.Index = 62;
    const VideoFrame before = pic.frame;
    up.frames = {&pic.frame};
    gt::Node n = gt::NewNode();
    ASSERT_EQ(n.input->SetInput(&up), S_OK);
    Ref<IDibImage> img;
    // Arming before the read makes the capture run during ReadFrame, so the comparisons below
    // cover a frame that has been converted.
    ASSERT_EQ(n.glimmet->GetImage(img.put()), S_OK);  // capturing must not change the frame either
    EXPECT_EQ(n.stream->ReadFrame(), &pic.frame);
    // A bytewise comparison covers every field of the frame, including its plane pointers,
    // strides, Pts and Index.
    EXPECT_EQ(std::memcmp(&before, &pic.frame, sizeof before), 0);
    EXPECT_EQ(pic.y, y);
    EXPECT_EQ(pic.u, u);
    EXPECT_EQ(pic.v, v);
}

TEST(GlimmetStream, UnconnectedNodeGivesFixedAnswers) {
    gt::Node n = gt::NewNode();
    ASSERT_TRUE(n.stream);
    // A non-null dummy that is never dereferenced; it proves the node itself writes null, which a
    // pointer starting as null could not.
    IStreamInfo* info = reinterpret_cast<IStreamInfo*>(0x1234);
    EXPECT_EQ(n.stream->GetInfo(&info), E_FAIL);
    EXPECT_EQ(info, nullptr) << "a failed out pointer is left nil";
    EXPECT_EQ(n.stream->GetInfo(nullptr), E_FAIL);
    StreamTimeRange range{4, 5};
    EXPECT_EQ(n.stream->GetTimeRange(&range), E_FAIL);
    // Unlike GetInfo's pointer, the range keeps the caller's value when the call fails.
    EXPECT_EQ(range.Start, 4);
    EXPECT_EQ(n.stream->Seek(10.0, 0), 0.0);
    EXPECT_EQ(n.stream->ReadFrame(), nullptr);
    EXPECT_EQ(n.stream->GetFlags(), 0);
    EXPECT_EQ(n.stream->GetPosition(), 0.0);
}

TEST(GlimmetStream, ReconnectingAndDisconnecting) {
    gt::FakeStream a, b;
    a.positionResult = 1.0;
    b.positionResult = 2.0;
    gt::Node n = gt::NewNode();
    ASSERT_EQ(n.input->SetInput(&a), S_OK);
    // A fake starts with a count of 1 for the test itself, so 2 means the node holds exactly one
    // reference.
    EXPECT_EQ(a.ref.load(), 2);
    EXPECT_EQ(n.stream->GetPosition(), 1.0);
    ASSERT_EQ(n.input->SetInput(&b), S_OK);
    EXPECT_EQ(a.ref.load(), 1) << "the old upstream is released";
    EXPECT_EQ(b.ref.load(), 2);
    EXPECT_EQ(n.stream->GetPosition(), 2.0);
    ASSERT_EQ(n.input->SetInput(&b), S_OK);  // the same one again keeps one reference
    EXPECT_EQ(b.ref.load(), 2);
    ASSERT_EQ(n.input->SetInput(nullptr), S_OK);
    EXPECT_EQ(b.ref.load(), 1);
    EXPECT_EQ(n.stream->GetPosition(), 0.0);
    EXPECT_EQ(n.input->SetInput(nullptr), S_OK);  // already disconnected
    // Connecting and releasing leave no entry in the log, so the one position query made while a
    // was connected is all it saw.
    EXPECT_TRUE(a.Calls() == std::vector<std::string>{"GetPosition"});
}

TEST(GlimmetStream, NodesChain) {
    // upstream -> node 1 -> node 2: node 2 reaches the upstream through node 1's stream.
    gt::FakeStream up;
    gt::Picture pic(2, 2);
    pic.Fill(16, 128, 128);
    up.frames = {&pic.frame};
    gt::Node first = gt::NewNode(), second = gt::NewNode();
    ASSERT_EQ(first.input->SetInput(&up), S_OK);
    ASSERT_EQ(second.input->SetInput(first.stream.get()), S_OK);
    Ref<IDibImage> a, b;
    // Both nodes are armed before the single read below, which passes through node 1 on its way to
    // node 2 and fills both bitmaps.
    ASSERT_EQ(first.glimmet->GetImage(a.put()), S_OK);
    ASSERT_EQ(second.glimmet->GetImage(b.put()), S_OK);
    EXPECT_EQ(second.stream->Seek(0.5, 0), 12.5);
    EXPECT_EQ(second.stream->ReadFrame(), &pic.frame);
    EXPECT_EQ(a->GetWidth(), 2);
    EXPECT_EQ(b->GetWidth(), 2);
    EXPECT_NE(a.get(), b.get()) << "each node has its own bitmap";
    // Node 2 lets go of node 1's stream here, before either node is destroyed.
    ASSERT_EQ(second.input->SetInput(nullptr), S_OK);
}

// The hook runs inside the node's own ReadFrame on the same thread, so the node's lock must allow
// re-entry; one that did not would hang here.
TEST(GlimmetStream, UpstreamMayCallBackIntoTheNodeOnItsThread) {
    gt::FakeStream up;
    gt::Picture pic(2, 2);
    up.frames = {&pic.frame};
    gt::Node n = gt::NewNode();
    // Starts at a value that neither the fake (987.25) nor an unconnected node (0.0) returns, so
    // it also shows whether the hook ran.
    double seen = -1;
    Ref<IDibImage> img;
    up.onRead = [&] {
        seen = n.stream->GetPosition();  // re-enters the node's section
        n.glimmet->GetImage(img.put());
    };
    ASSERT_EQ(n.input->SetInput(&up), S_OK);
    EXPECT_EQ(n.stream->ReadFrame(), &pic.frame);
    EXPECT_EQ(seen, 987.25);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->GetWidth(), 2) << "armed during the read: this very frame is captured";
    // The hook refers to n and img by reference, so it is dropped before they go out of scope.
    up.onRead = nullptr;
    ASSERT_EQ(n.input->SetInput(nullptr), S_OK);
}

}  // namespace
