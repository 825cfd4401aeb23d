// The painted tracks area: clip bodies with thumbnails, borders and selection frames, the
// transition strip and the red position line, read back from a DIB and kept as a picture.
#include <set>

#include "rw_png.h"
#include "timeline_support.h"

namespace {

class Painting : public TimelineOnScreen {
protected:
  void SetUp() override {
    TimelineOnScreen::SetUp();
    if (!HasEngine()) GTEST_SKIP() << "no engine or media (run through fixtures.py)";
  }
};

TEST_F(Painting, ClipsFramesAndThePositionLine) {
  TIntf<IInterface> bars = Open(L"bars4s.avi"), gray = Open(L"clip4s.avi"), tone = Open(L"tone3s.wav");
  ASSERT_TRUE(bars && gray && tone);
  // Tall enough for the three rows under the ruler.
  Manager->SetHeight(235);
  auto* first = dynamic_cast<TVideoClip*>(AddClip(2, bars, 0, 0, L"Bars"));
  TBaseClip* second = AddClip(2, gray, 0, 4000, L"Grey");
  TBaseClip* third = AddClip(0, bars, 0, 8000, L"Bars again");
  TBaseClip* music = AddClip(1, tone, 2, 2000, L"Tone");
  ASSERT_TRUE(first && second && third && music);
  ASSERT_TRUE(Run(Create<TAddTransCommands>(first, std::string("Cross fade"), FirstTransition().Get())));
  ASSERT_TRUE(first->Transition());
  Manager->DeselectTracks();
  second->SetSelected(true);
  Manager->SetPosition(6000);
  ASSERT_EQ(Manager->PositionX(), 96);

  TTestDib dib(Manager->ClientWidth(), Manager->ClientHeight());
  PaintInto(dib);
  rwpng::Save(rwpng::ArtifactDir() + L"\\timeline-tracks.png", dib.Bits(), dib.Width(), dib.Height());

  const int ruler = Manager->Ruler()->Top() + Manager->Ruler()->Height();
  EXPECT_EQ(dib.At(96, ruler + 3), 0xFF0000u);
  EXPECT_EQ(dib.At(96, dib.Height() - 3), 0xFF0000u);
  EXPECT_NE(dib.At(96, ruler - 3), 0xFF0000u);
  // The selected clip's frame, the others' borders.
  const uint32_t frame = Rgb(second->FrameColor());
  EXPECT_EQ(dib.At(second->Left(), second->Top() + 30), frame);
  EXPECT_EQ(dib.At(second->Left() + second->Width() - 1, second->Top() + 30), frame);
  EXPECT_EQ(dib.At(second->Left() + 30, second->Top()), frame);
  EXPECT_EQ(dib.At(third->Left(), third->Top() + 30), Rgb(Manager->ClipBoundInColor()));
  EXPECT_EQ(dib.At(third->Left() + 20, third->Top() + third->Height() - 1), Rgb(Manager->ClipBoundOutColor()));
  EXPECT_EQ(dib.At(third->Left() + third->Width() - 1, third->Top() + 30), Rgb(Manager->ClipBoundOutColor()));
  // Bodies differ from the row under them; a thumbnail is drawn at x 2 inside its clip.
  const int y = third->Top() + third->Height() - 6;
  EXPECT_NE(dib.At(third->Left() + third->Width() - 6, y),
            dib.At(third->Left() + third->Width() + 40, y));
  ASSERT_TRUE(dynamic_cast<TVideoClip*>(third)->Thumbnail());
  std::set<uint32_t> colours;
  for (int x = third->Left() + 4; x < third->Left() + 40; ++x) colours.insert(dib.At(x, third->Top() + 55));
  EXPECT_GE(colours.size(), 3u) << "the coloured bars of the thumbnail";
  // Clips that touch in time touch on screen.
  EXPECT_EQ(first->Left() + first->Width(), second->Left());
  EXPECT_EQ(second->Left() + second->Width(), third->Left());

  // What the window shows after a real paint.
  Manager->Invalidate();
  Pump();
  const std::wstring shot = rwpng::SaveWindowShot(Manager->Handle(), L"timeline-window.png");
  EXPECT_FALSE(shot.empty());
}

}  // namespace
