// HttpHandler.h - blocking HTTP requests over WinINet in asynchronous mode.
//
// Each operation starts one WinINet call; when WinINet answers that the call
// is pending, the operation waits on the completion event that the WinINet
// status callback signals.  The uploader's Cancel wakes a waiting call at once
// (ForceComplete), which then fails.  One request is open at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>
#include <windows.h>
#include <wininet.h>

// Description of one request.  Port 0 becomes 443 when secure, else 80.
struct HttpRequestInfo {
    std::wstring Server;
    std::wstring Object; // path with any query
    std::wstring Verb;
    bool Secure = false;
    const wchar_t** AcceptTypes = nullptr;
    std::wstring UserName;
    std::wstring Password;
    uint16_t Port = 0;
};

// Completion event of the pending WinINet call (auto-reset, created non-signalled).
class AsyncHelper {
public:
    AsyncHelper();
    ~AsyncHelper();
    AsyncHelper(const AsyncHelper&) = delete;
    AsyncHelper& operator=(const AsyncHelper&) = delete;

    bool Valid() const { return m_hCompleteEvent != nullptr; }
    void Reset();
    void Signal();
    // Waits for the completion event or the cancel event; false when the wait itself failed.
    bool Wait(HANDLE cancelEvent, bool& canceled);
    void CloseEvent();

private:
    HANDLE m_hCompleteEvent = nullptr;
};

class HttpHandler {
public:
    static const size_t kRespBufferSize = 65536;
    static const size_t kHeaderBufferBytes = 2048;

    HttpHandler();
    ~HttpHandler();
    HttpHandler(const HttpHandler&) = delete;
    HttpHandler& operator=(const HttpHandler&) = delete;

    void SetTimeout(uint32_t timeoutMs);
    uint32_t Timeout() const { return m_timeout; }
    // Manual-reset event of the owner's Cancel; a pending wait also ends on it.
    void SetCancelEvent(HANDLE cancelEvent) { m_hCancelEvent = cancelEvent; }

    int OpenInternet(const std::wstring& agent);
    int StartHttpRequest(HttpRequestInfo& info);
    BOOL AddHttpRequestHeader(const std::wstring& header);
    int SendHttpRequest(uint32_t totalLength);
    int SendHttpRequestData(const void* data, uint32_t count);
    int EndHttpRequest();
    int GetHttpRespStatusCode();
    // Reads the response body into buffer (kRespBufferSize bytes, zero-filled
    // first); at most kRespBufferSize-1 bytes are used.  Returns the count or -1.
    int ReadHttpRespData(char* buffer);
    // The Location header.
    int QueryHttpRespHeader(std::wstring& value);
    // A header by name.
    int QueryHttpRespHeader(const std::wstring& name, std::wstring& value);

    void HandleWinINetStatusCallback(HINTERNET handle, void* info, DWORD infoLength, DWORD status);
    void CloseRequest();
    void Close();

    // Cancel: make the pending call complete with a failure (result 2).
    void ForceComplete();

    bool SessionOpen() const { return m_hiSession != nullptr; }

private:
    // 0 when the completion succeeded, -1 when it failed, -2 when the wait itself failed.
    // usesOurBuffers: the call reads or writes the handler's buffers, so a
    // cancelled one is waited for before they are used again or freed.
    int WaitPendingAt(const char* function, bool usesOurBuffers);
    // After a call that opens a handle: what it answered (made), or the handle the status
    // callback puts in slot once the pending call ends. False, with the request closed, once
    // the failure is logged under the caller's function (check: the text of a missing handle).
    bool TakeHandle(const char* function, HINTERNET made, std::atomic<HINTERNET>& slot, const wchar_t* call,
                    const std::wstring& target, const wchar_t* check);
    // After a call that answers TRUE or FALSE: 0 once it succeeded, now or once pending, else -1
    // with the failure logged under the caller's function as "<failed>: [error]".
    int Finished(const char* function, BOOL done, const wchar_t* failed, bool usesOurBuffers);
    void WaitAbandoned();

    HINTERNET m_hiSession = nullptr;
    std::atomic<HINTERNET> m_hiConnect { nullptr }; // also written by the status callback
    std::atomic<HINTERNET> m_hiRequest { nullptr }; // also written by the status callback
    AsyncHelper m_async;
    // Written by the status callback or by Cancel before the completion event
    // is signalled; read by the waiting worker after it woke.
    std::atomic<int32_t> m_asyncResult { 0 };
    std::atomic<int32_t> m_phase { 2 };
    uint32_t m_timeout = 30000;
    HANDLE m_hCancelEvent = nullptr;

    // WinINet may still write into these after a cancelled wait returned, so
    // they belong to the handler, not to the caller's stack.
    INTERNET_BUFFERSW m_readRecord {};
    std::vector<char> m_readBuffer;
    DWORD m_written = 0;

    // A request whose pending call was given up by Cancel: its buffers stay in
    // use until WinINet reports the handle closing.
    std::atomic<HINTERNET> m_abandoned { nullptr };
    HANDLE m_hAbandonedClosed = nullptr; // manual-reset, signalled by HANDLE_CLOSING of m_abandoned
    bool m_pendingAbandon = false;       // a wait was cut short since the request was opened
};
