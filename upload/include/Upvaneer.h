// Upvaneer.h - public face of Upvane.dll, the video-site upload library.
//
// A host creates one uploader with YTCreateUploader, configures it through the
// operations of Upvaneer, starts a task (StartLogin or StartUpload), steers it
// with Pause, Resume and Cancel, and frees it with YTDestroyUploader.  Tasks
// run on a worker thread of the object and report through the status callback.
//
// Binary contract: every export and operation is stdcall; operations receive the
// object pointer first on the stack (the table can be called like a COM
// interface without IUnknown); strings are zero-terminated UTF-16 and are copied
// before the operation returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <windows.h>

enum UploadStep : int32_t {
    StepCheckFile = 1,    // check and open the video file
    StepOpenInternet = 2, // open the asynchronous HTTP session
    StepLogin = 3,        // sign in
    StepStartRequest = 4, // open or resume the upload session, start the upload request
    StepSendData = 5,     // send the file
    StepEndRequest = 6,   // finish the upload request and read the player link
    StepRetryWait = 7,    // waiting before a further attempt
};

enum UploadState : int32_t {
    StateWaiting = 0,  // only with StepRetryWait
    StateDone = 1,     // the step finished
    StateRunning = 2,  // the step started; also every send-data progress record
    StateFailed = 3,   // the task ended with an error on this step
    StateCanceled = 4, // the task ended by Cancel on this step
};

// Record handed to the status callback; crosses the DLL boundary.
struct UploadStatus {
    int32_t Step;   // UploadStep
    int32_t State;  // UploadState
    uint32_t Sent;  // bytes sent so far (send-data progress records only)
    uint32_t Total; // file size (send-data progress records only)
};
static_assert(offsetof(UploadStatus, Step) == 0, "UploadStatus layout");
static_assert(offsetof(UploadStatus, State) == 4, "UploadStatus layout");
static_assert(offsetof(UploadStatus, Sent) == 8, "UploadStatus layout");
static_assert(offsetof(UploadStatus, Total) == 12, "UploadStatus layout");
static_assert(sizeof(UploadStatus) == 16, "UploadStatus layout");

// Runs on the library's worker thread; Status lives only during the call.
typedef void(__stdcall* UploadStatusCallback)(void* User, const UploadStatus* Status);
// One finished log line; runs on the thread that logs.
typedef void(__stdcall* UploadLogFunction)(const wchar_t* Line);

// The uploader.  Exactly these eighteen operations, in this order, make up its
// table; there is deliberately no virtual destructor.
class Upvaneer {
public:
    virtual void __stdcall SetCallBack(void* User, UploadStatusCallback Fn) = 0;
    virtual void __stdcall SetDeveloperKey(const wchar_t* ProductName, const wchar_t* Key) = 0;
    virtual void __stdcall SetAppName(const wchar_t* Name) = 0;
    virtual void __stdcall SetRetry(int TimeoutMs, int DelayMs, int MaxTimes) = 0;
    virtual void __stdcall SetAccount(const wchar_t* User, const wchar_t* Password) = 0;
    virtual void __stdcall SetFileName(const wchar_t* Path) = 0;
    virtual void __stdcall SetTitle(const wchar_t* Title) = 0;
    virtual void __stdcall SetDescription(const wchar_t* Description) = 0;
    virtual void __stdcall SetKeywords(const wchar_t* Keywords) = 0;
    virtual void __stdcall SetCategory(const wchar_t* Label) = 0;
    virtual void __stdcall SetPrivate(int Flag) = 0;
    virtual const char* __stdcall GetVideoUrl() = 0;
    virtual void __stdcall StartLogin() = 0;
    virtual void __stdcall StartUpload() = 0;
    virtual void __stdcall Pause() = 0;
    virtual void __stdcall Resume() = 0;
    virtual void __stdcall Cancel() = 0;
    virtual void __stdcall WaitForTask() = 0;

protected:
    // Objects are destroyed only through YTDestroyUploader.
    ~Upvaneer() = default;
};

#ifdef UPVANE_BUILDING
#define UPVANE_API
#else
#define UPVANE_API __declspec(dllimport)
#endif

extern "C" {
UPVANE_API HRESULT __stdcall YTCreateUploader(Upvaneer** Out);
UPVANE_API HRESULT __stdcall YTDestroyUploader(Upvaneer* Obj);
UPVANE_API HRESULT __stdcall YTSetLogFunction(UploadLogFunction Fn);
}

// For hosts that bind the exports with GetProcAddress.
typedef HRESULT(__stdcall* PFN_YTCreateUploader)(Upvaneer** Out);
typedef HRESULT(__stdcall* PFN_YTDestroyUploader)(Upvaneer* Obj);
typedef HRESULT(__stdcall* PFN_YTSetLogFunction)(UploadLogFunction Fn);
