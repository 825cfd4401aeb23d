// The facade callers use for HTTP work: XML fetches and file downloads on the worker pool.
#pragma once

#include "HttpThreadPool.h"

class THttpGet {
public:
  // Always true; the result callback runs on the main thread. A body over MaxBodySize
  // bytes (0: no limit) fails the task.
  static bool GetXML(const UnicodeString& Address, const UnicodeString& Post,
                     const THttpXMLResultEvent& OnResult, int MaxBodySize = 0);
  // ViaPartFile: see THttpGetFileTask.
  static bool GetFile(const UnicodeString& Address, const UnicodeString& Post,
                      const UnicodeString& FileName, const THttpFileResultEvent& OnResult,
                      const THttpProgressEvent& OnProgress, int MaxBodySize = 0,
                      bool ViaPartFile = false);
  // Cancels every task that carries this callback.
  static void Cancel(const TMethod& Callback);
  // Cancels every task whose callbacks belong to Owner.
  static void CancelByOwner(TObject* Owner);
};

bool HttpGetXML(const UnicodeString& Address, const THttpXMLResultEvent& OnResult);
