// What the timeline suites share: a tracks manager on a shown form, the timeline service over
// the real engine with the media the wrapper made, a service that refuses chosen calls, and
// pixels read back from a 32-bit DIB.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Commands.h"
#include "CommandManager.h"
#include "ForwardingService.h"
#include "SkinForm.h"
#include "TimeLineControl.h"
#include "TimelineService.h"
#include "EditingMedia.h"
#include "rw_skin_test.h"
#include "ve_ifaces.h"


// Refuses the calls a test switches off.
class TRefusingService : public TForwardingService {
  RW_CLASS(TRefusingService, TForwardingService)
public:
  bool RefuseRemove = false, RefuseInsert = false, RefuseTrim = false, RefuseMove = false;

  bool InsertClip(IInterface* Clip, IInterface* Track, int64_t PositionMs, int64_t& ActualMs) override {
    return !RefuseInsert && inherited::InsertClip(Clip, Track, PositionMs, ActualMs);
  }
  bool RemoveClip(IInterface* Clip, IInterface* Track) override {
    return !RefuseRemove && inherited::RemoveClip(Clip, Track);
  }
  bool MoveClip(IInterface* Clip, IInterface* Track, int64_t PositionMs, int64_t& ActualMs, bool WantResult) override {
    return !RefuseMove && inherited::MoveClip(Clip, Track, PositionMs, ActualMs, WantResult);
  }
  bool SetClipTrim(IInterface* Clip, bool IsIn, int64_t Ms, int64_t& ActualMs) override {
    return !RefuseTrim && inherited::SetClipTrim(Clip, IsIn, Ms, ActualMs);
  }
};

inline uint32_t Rgb(TColor C) { return ((C & 0xFF) << 16) | (C & 0xFF00) | ((C >> 16) & 0xFF); }

// Frees the form the suites share (before the units go).
void FreeSharedForm();

// A tracks manager (800 x 203) on a shown skinned form, bound to the timeline service over the
// real engine, with the commands it runs kept by an undo manager.
class TimelineOnScreen : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  bool HasEngine() const { return Intf && Library; }
  TIntf<IInterface> Open(const wchar_t* MediaName);
  TIntf<IInterface> FirstTransition();
  // One batch add of a clip of Kind (0 video, 1 audio, 2 both) from Resource on Row at Ms.
  TBaseClip* AddClip(uint8_t Kind, const TIntf<IInterface>& Resource, int Row, int64_t Ms,
                     const UnicodeString& Name = L"clip");
  WideString Text();
  // Runs a command as the gestures do and keeps it for undo.
  bool Run(TBaseCommand* Command) { return Manager->RunCommand(Command); }
  void KeepCommand(TBaseCommand* Command) { Undo->AddCommand(Command); }
  // The whole area painted into a DIB.
  void PaintInto(TTestDib& Dib);

  bool WithEngine = true;  // set before SetUp: bind the service over the real engine
  TSkinForm* Form = nullptr;
  TTracksManager* Manager = nullptr;
  TTimeLineService* Service = nullptr;
  TIntf<ITLService> Intf;
  TIntf<ITessary> Library;
  TOwned<TCommandManager> Undo;
};
