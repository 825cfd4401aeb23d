// Capture of the next frame: arming, filling, the empty bitmap and lifetime.
#include <cstring>

#include "glimmet_support.h"

namespace {

using gt::Ref;

// First blue byte of frame pixel (x, row) in a bottom-up 32 bpp picture.
const std::uint8_t* PixelOf(IDibImage* img, int x, int row) {
    auto* bits = static_cast<const std::uint8_t*>(img->GetBits());
    // The last frame row is stored first: in a picture 4 high, frame row 0 starts 3 strides into
    // the buffer. The image must hold a capture, because an empty one reports -1 for height and
    // stride.
    return bits + size_t(img->GetHeight() - 1 - row) * img->GetStride() + size_t(x) * 4;
}

// The empty state is one agreed answer across the getters: -1 for the numbers and null for the
// pointers. Checking them together catches a bitmap that drops its pixels but keeps an old size.
void ExpectEmpty(IDibImage* img) {
    EXPECT_EQ(img->GetWidth(), -1);
    EXPECT_EQ(img->GetHeight(), -1);
    EXPECT_EQ(img->GetBitCount(), -1);
    EXPECT_EQ(img->GetImageSize(), -1);
    EXPECT_EQ(img->GetStride(), -1);
    EXPECT_EQ(img->GetHeaderSize(), -1);
    EXPECT_EQ(img->GetBitmapInfo(), nullptr);
    EXPECT_EQ(img->GetBits(), nullptr);
}

// Connects a new node to a fake upstream for each test. The two pictures differ in size as well as
// colour, so the width alone tells which frame was captured: 4 for grey, 6 for white.
struct Fixture : ::testing::Test {
    void SetUp() override {
        node = gt::NewNode();
        ASSERT_TRUE(node.stream);
        grey.Fill(16, 128, 128);    // black
        white.Fill(255, 128, 128);  // white
        ASSERT_EQ(node.input->SetInput(&up), S_OK);
    }
    void TearDown() override {
        // TearDown also runs after a fatal failure in SetUp, when the node may have no input part,
        // hence the test. Passing null makes the node drop its reference to the fake stream.
        if (node.input) node.input->SetInput(nullptr);
    }
    // Declared before the node, so it is destroyed after it and outlives the node's use of it.
    gt::FakeStream up;
    gt::Node node;
    gt::Picture grey{4, 2};
    gt::Picture white{6, 4};
};

using GlimmetCapture = Fixture;

TEST_F(GlimmetCapture, BeforeAnyFrameTheImageIsEmpty) {
    Ref<IDibImage> img;
    ASSERT_EQ(node.glimmet->GetImage(img.put()), S_OK);
    ASSERT_TRUE(img);
    ExpectEmpty(img.get());
}

// The three reads cover the states in turn: not armed, armed, and disarmed again by the capture
// itself.
TEST_F(GlimmetCapture, TheNextFrameIsCapturedAndOnlyThatOne) {
    up.frames = {&grey.frame, &white.frame, &grey.frame};
    EXPECT_EQ(node.stream->ReadFrame(), &grey.frame);  // not armed: nothing captured
    Ref<IDibImage> img;
    ASSERT_EQ(node.glimmet->GetImage(img.put()), S_OK);
    ExpectEmpty(img.get());  // answers at once, before the frame
    EXPECT_EQ(node.stream->ReadFrame(), &white.frame);
    EXPECT_EQ(img->GetWidth(), 6);
    EXPECT_EQ(img->GetHeight(), 4);
    // White has luma 255, which converts to 278 and is clamped to 255.
    EXPECT_EQ(PixelOf(img.get(), 0, 0)[0], 255);
    // Kept to show that the third read leaves the buffer in place as well as the size.
    const void* bits = img->GetBits();
    EXPECT_EQ(node.stream->ReadFrame(), &grey.frame);  // disarmed: the picture stays
    EXPECT_EQ(img->GetWidth(), 6);
    EXPECT_EQ(img->GetBits(), bits);
}

// Arming is a state and not a tally. If the requests were counted, the second read would capture
// the grey frame and the width would become 4.
TEST_F(GlimmetCapture, TwoRequestsBeforeOneFrameShareOneCapture) {
    up.frames = {&white.frame, &grey.frame};
    Ref<IDibImage> a, b;
    ASSERT_EQ(node.glimmet->GetImage(a.put()), S_OK);
    ASSERT_EQ(node.glimmet->GetImage(b.put()), S_OK);
    EXPECT_EQ(a.get(), b.get()) << "one bitmap per node";
    node.stream->ReadFrame();
    EXPECT_EQ(a->GetWidth(), 6);
    node.stream->ReadFrame();
    EXPECT_EQ(b->GetWidth(), 6) << "captured once: the second frame did not replace it";
}

TEST_F(GlimmetCapture, EachRequestTakesTheFrameAfterIt) {
    up.frames = {&white.frame, &grey.frame};
    Ref<IDibImage> img;
    ASSERT_EQ(node.glimmet->GetImage(img.put()), S_OK);
    node.stream->ReadFrame();
    EXPECT_EQ(img->GetWidth(), 6);
    Ref<IDibImage> again;
    ASSERT_EQ(node.glimmet->GetImage(again.put()), S_OK);
    EXPECT_EQ(again->GetWidth(), 6) << "keeps the earlier picture until the next frame";
    node.stream->ReadFrame();
    EXPECT_EQ(again->GetWidth(), 4);
    // Green of the bottom-right pixel of the 4x2 picture: luma 16 with neutral chroma gives 152576
    // - 152546 = 30, and 30 >> 13 is 0. The earlier white picture would give 255 here.
    EXPECT_EQ(PixelOf(again.get(), 3, 1)[1], 0);
}

// With no upstream there is no frame to decide on, so the request must survive until one is
// connected. This differs from a connected upstream that returns nil, which uses the request up.
TEST_F(GlimmetCapture, AReadOnAnUnconnectedNodeLeavesTheCaptureArmed) {
    ASSERT_EQ(node.input->SetInput(nullptr), S_OK);
    Ref<IDibImage> img;
    ASSERT_EQ(node.glimmet->GetImage(img.put()), S_OK);
    EXPECT_EQ(node.stream->ReadFrame(), nullptr);
    ExpectEmpty(img.get());
    up.frames = {&white.frame};
    ASSERT_EQ(node.input->SetInput(&up), S_OK);
    EXPECT_EQ(node.stream->ReadFrame(), &white.frame);
    EXPECT_EQ(img->GetWidth(), 6);
}

TEST_F(GlimmetCapture, TheEndOfTheStreamEmptiesAnArmedCapture) {
    up.frames = {&white.frame};  // then nil
    Ref<IDibImage> img;
    ASSERT_EQ(node.glimmet->GetImage(img.put()), S_OK);
    node.stream->ReadFrame();
    // A filled bitmap first, so that the empty one below can only come from the nil frame.
    ASSERT_EQ(img->GetWidth(), 6);
    ASSERT_EQ(node.glimmet->GetImage(img.put()), S_OK);
    EXPECT_EQ(node.stream->ReadFrame(), nullptr);
    ExpectEmpty(img.get());
    // and disarms: a later frame is not captured
    up.frames = {&grey.frame};
    // The list was replaced, so reading starts over at its first entry.
    up.next = 0;
    EXPECT_EQ(node.stream->ReadFrame(), &grey.frame);
    ExpectEmpty(img.get());
}

TEST_F(GlimmetCapture, UnreadableFramesEmptyTheBitmapInsteadOfBeingRead) {
    struct Case {
        const char* what;
        // Lambdas without captures convert to this plain function pointer, so each row can carry
        // its own damage to an otherwise good picture.
        void (*spoil)(VideoFrame&);
    } cases[] = {
        {"zero width", [](VideoFrame& f) { f.Width = 0; }},
        {"negative height", [](VideoFrame& f) { f.Height = -4; }},
        {"no Y plane", [](VideoFrame& f) { f.Y = nullptr; }},
        {"no V plane", [](VideoFrame& f) { f.V = nullptr; }},
        {"Y stride below the width", [](VideoFrame& f) { f.StrideY = f.Width - 1; }},
        {"U stride below the chroma width", [](VideoFrame& f) { f.StrideU = 2; }},
        {"size beyond 2 GB", [](VideoFrame& f) { f.Width = 40000; f.Height = 40000; f.StrideY = 40000;
                                                  // The strides fit the width, so only the size is at
                                                  // fault. 40000 * 40000 * 4 is 6400000000 bytes,
                                                  // which cut to 32 bits would be 2105032704: still
                                                  // positive and below 2 GB, so the check cannot rely
                                                  // on a wrapped product.
                                                  f.StrideU = f.StrideV = 20000; }},
    };
    for (const Case& c : cases) {
        // A fresh picture for each case keeps one case's damage out of the next. At 6 wide a
        // chroma row needs 3 bytes, so a U stride of 2 is one too short.
        gt::Picture pic(6, 4);
        c.spoil(pic.frame);
        // The good frame goes first: it refills the bitmap the previous case emptied, and the
        // change from 6 to -1 then belongs to the spoiled frame.
        up.frames = {&white.frame, &pic.frame};
        up.next = 0;
        Ref<IDibImage> img;
        ASSERT_EQ(node.glimmet->GetImage(img.put()), S_OK);
        node.stream->ReadFrame();
        ASSERT_EQ(img->GetWidth(), 6);
        ASSERT_EQ(node.glimmet->GetImage(img.put()), S_OK);
        EXPECT_EQ(node.stream->ReadFrame(), &pic.frame) << c.what << ": still passed on";
        EXPECT_EQ(img->GetWidth(), -1) << c.what;
        EXPECT_EQ(img->GetBits(), nullptr) << c.what;
    }
}

TEST_F(GlimmetCapture, HeaderOfA640By480Capture) {
    gt::Picture big(640, 480);
    big.Fill(100, 120, 140);
    up.frames = {&big.frame};
    Ref<IDibImage> img;
    ASSERT_EQ(node.glimmet->GetImage(img.put()), S_OK);
    node.stream->ReadFrame();
    EXPECT_EQ(img->GetWidth(), 640);
    EXPECT_EQ(img->GetHeight(), 480);
    EXPECT_EQ(img->GetBitCount(), 32);
    // 640 * 4 = 2560 bytes a row, and 2560 * 480 = 1228800 for the picture.
    EXPECT_EQ(img->GetStride(), 2560);
    EXPECT_EQ(img->GetImageSize(), 1228800);
    EXPECT_EQ(img->GetHeaderSize(), 40);
    const BITMAPINFO* bi = img->GetBitmapInfo();
    ASSERT_NE(bi, nullptr);
    EXPECT_EQ(bi->bmiHeader.biSize, 40u);
    EXPECT_EQ(bi->bmiHeader.biWidth, 640);
    EXPECT_EQ(bi->bmiHeader.biHeight, 480) << "positive: bottom-up";
    EXPECT_EQ(bi->bmiHeader.biPlanes, 1);
    EXPECT_EQ(bi->bmiHeader.biBitCount, 32);
    EXPECT_EQ(bi->bmiHeader.biCompression, DWORD(BI_RGB));
    EXPECT_EQ(bi->bmiHeader.biSizeImage, 1228800u);
    EXPECT_EQ(bi->bmiHeader.biXPelsPerMeter, 0);
    EXPECT_EQ(bi->bmiHeader.biClrUsed, 0u);
    EXPECT_EQ(bi->bmiHeader.biClrImportant, 0u);
    const std::uint8_t* colour = reinterpret_cast<const std::uint8_t*>(bi->bmiColors);
    // The OR of the four bytes is 0 only if each of them is 0.
    EXPECT_EQ(colour[0] | colour[1] | colour[2] | colour[3], 0) << "the one colour entry is zeroed";
    // The last byte of the picture is writable memory of the buffer.
    auto* bits = static_cast<std::uint8_t*>(img->GetBits());
    bits[1228800 - 1] = 7;
    EXPECT_EQ(bits[1228800 - 1], 7);
}

TEST_F(GlimmetCapture, GdiDrawsTheCaptureAsAnOrdinaryDib) {
    // Odd in both directions, so the picture also passes through the converter's last-column,
    // last-row and corner branches.
    gt::Picture pic(5, 3);
    pic.Fill(16, 128, 128);
    // Only one luma sample changes. If the rows were stored the wrong way up, the white pixel
    // would be drawn at the bottom left.
    pic.Y(0, 0) = 255;  // top-left pixel white
    up.frames = {&pic.frame};
    Ref<IDibImage> img;
    ASSERT_EQ(node.glimmet->GetImage(img.put()), S_OK);
    node.stream->ReadFrame();
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP target = CreateCompatibleBitmap(screen, 5, 3);
    HGDIOBJ old = SelectObject(dc, target);
    const int lines = SetDIBitsToDevice(dc, 0, 0, 5, 3, 0, 0, 0, 3, img->GetBits(), img->GetBitmapInfo(),
                                        DIB_RGB_COLORS);
    // SetDIBitsToDevice returns the number of scan lines it set, so 3 means that GDI accepted the
    // header and the whole picture.
    EXPECT_EQ(lines, 3);
    const COLORREF topLeft = GetPixel(dc, 0, 0), bottomRight = GetPixel(dc, 4, 2);
    // The bitmap must leave the device context before it is deleted, because GDI does not delete a
    // bitmap that is still selected. The pixels are read before this point for the same reason.
    SelectObject(dc, old);
    DeleteObject(target);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(topLeft, RGB(255, 255, 255));
    EXPECT_EQ(bottomRight, RGB(0, 0, 0));
}

// The node and its image have separate counts. Leaving the inner scope drops the node's
// references, while img keeps the bitmap and its pixels alive.
TEST(GlimmetLifetime, TheImageOutlivesTheNode) {
    gt::FakeStream up;
    gt::Picture pic(3, 3);
    pic.Fill(235, 128, 128);
    up.frames = {&pic.frame};
    Ref<IDibImage> img;
    {
        gt::Node node = gt::NewNode();
        ASSERT_EQ(node.input->SetInput(&up), S_OK);
        ASSERT_EQ(node.glimmet->GetImage(img.put()), S_OK);
        node.stream->ReadFrame();
    }
    EXPECT_EQ(up.ref.load(), 1) << "the node is gone";
    EXPECT_EQ(img->GetWidth(), 3);
    // Red of the odd corner pixel: 9536 * 235 - 152623 = 2088337, and the shift by 13 rounds 254.9
    // down to 254.
    EXPECT_EQ(PixelOf(img.get(), 2, 2)[2], 254);
    EXPECT_EQ(gt::CountOf(img.get()), 1u) << "ours is the last reference";
}

TEST(GlimmetLifetime, TheImageAnswersOnlyForItself) {
    gt::Node node = gt::NewNode();
    Ref<IDibImage> img;
    ASSERT_EQ(node.glimmet->GetImage(img.put()), S_OK);
    struct Case {
        const GUID* iid;
        HRESULT expected;
    } cases[] = {
        {&ve::IID_IDibImage, S_OK},    {&IID_IUnknown, S_OK},
        {&ve::IID_IGlimmet, E_NOINTERFACE}, {&ve::IID_IMediaStream, E_NOINTERFACE},
        {&ve::IID_IVideoOutput, E_NOINTERFACE},
    };
    Ref<IUnknown> identity;
    ASSERT_EQ(img->QueryInterface(IID_IUnknown, identity.pv()), S_OK);
    for (const auto& c : cases) {
        // A value that is neither null nor a real object shows that a refused query writes null
        // itself.
        void* out = reinterpret_cast<void*>(0x99);
        EXPECT_EQ(img->QueryInterface(*c.iid, &out), c.expected);
        if (c.expected == S_OK) {
            Ref<IUnknown> got(static_cast<IUnknown*>(out));
            Ref<IUnknown> again;
            got->QueryInterface(IID_IUnknown, again.pv());
            // COM identity: asking for IUnknown must give the same pointer whichever interface is
            // asked.
            EXPECT_EQ(again.get(), identity.get());
        } else {
            EXPECT_EQ(out, nullptr);
        }
    }
    EXPECT_EQ(img->QueryInterface(ve::IID_IDibImage, nullptr), E_POINTER);
    Ref<IUnknown> nodeIdentity;
    node.glimmet->QueryInterface(IID_IUnknown, nodeIdentity.pv());
    // Different identities make the bitmap a COM object of its own and not a part of the node,
    // which is why it refuses the node's interfaces above.
    EXPECT_NE(identity.get(), nodeIdentity.get());
}

}  // namespace
