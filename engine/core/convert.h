// The converter: encodes its video and audio inputs into one output file on
// a worker thread. Beside it, one thread reads and converts the picture into
// a small pool of frames and two more read and encode the sound, so the
// video encoder never waits for the renderer; the worker writes in the order
// a single thread would, so the file does not depend on timing.
//
// Output goes to "<name>.part" through our own AVIO (which also serves the
// muxer's second opening for MP4 faststart); every write, every FFmpeg
// result, the AVIO error, the flush and the close are checked. Only then is
// the part file moved over the name and the success event sent. Any failure
// deletes the part file and sends kind 1 arg 1, so an older file of that name
// survives and failure never looks like success. Stop (any state) cancels,
// joins and deletes the part file; no callback follows it.
//
// Notifications (ConverterNotify): kind 0 progress 0..10000, monotonic, at
// most every 100 ms; kind 1 arg 0 success, arg 1 failure.
#pragma once

#include "com.h"

namespace ve {

HRESULT CreateMediaConverter(IUnknown** out);
HRESULT CreateEncodeParamsChecker(IUnknown** out);

// Tests: the n-th write of the next export fails as a full disk would
// (0 turns it off).
void SetConverterWriteFaultForTests(int n);

}  // namespace ve
