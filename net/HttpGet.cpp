/*
 * Wraps each fetch in a heap-allocated task and queues it on the shared worker pool, which then
 * owns and frees it; cancelling goes through the same pool.
 */
#include "HttpGet.h"

bool THttpGet::GetXML(const UnicodeString& Address, const UnicodeString& Post,
                      const THttpXMLResultEvent& OnResult, int MaxBodySize) {
  auto* task = new THttpGetXMLTask(Address, Post);
  task->OnResult = OnResult;
  task->MaxBodySize = MaxBodySize;
  // Comes last: a worker may run and free the task before AddTask returns.
  GetHttpThreadPool()->AddTask(task, true);
  return true;
}

bool THttpGet::GetFile(const UnicodeString& Address, const UnicodeString& Post,
                       const UnicodeString& FileName, const THttpFileResultEvent& OnResult,
                       const THttpProgressEvent& OnProgress, int MaxBodySize,
                       bool ViaPartFile) {
  auto* task = new THttpGetFileTask(Address, Post, FileName);
  task->ViaPartFile = ViaPartFile;
  task->OnResult = OnResult;
  task->MaxBodySize = MaxBodySize;
  task->OnProgress = OnProgress;
  GetHttpThreadPool()->AddTask(task, true);
  return true;
}

void THttpGet::Cancel(const TMethod& Callback) {
  // Either half is enough: with Data alone, tasks match by object, whatever the method.
  if (Callback.Thunk || Callback.Data) GetHttpThreadPool()->CancelTasks(Callback);
}

void THttpGet::CancelByOwner(TObject* Owner) {
  // A null owner returns here without creating the pool.
  if (Owner) GetHttpThreadPool()->CancelByOwner(Owner);
}

bool HttpGetXML(const UnicodeString& Address, const THttpXMLResultEvent& OnResult) {
  return THttpGet::GetXML(Address, L"", OnResult);
}
