/*
 * Runs HTTP requests over asynchronous WinINet while giving callers plain blocking methods. Each
 * call clears a completion event, starts the WinINet operation and, if that is pending, sleeps
 * until the status callback stores a result and signals, or until a cancel. Callers go in the
 * order OpenInternet, StartHttpRequest, extra headers, SendHttpRequest, SendHttpRequestData,
 * EndHttpRequest, then the status, header and body queries. Handles and the result code are shared
 * with WinINet's callback threads. A request cancelled while WinINet may still touch its buffers
 * is tracked until its handle has closed, and only then does a new request begin.
 */
#include "HttpHandler.h"

#include "UploadLog.h"

#include <cstring>

namespace {

// The context is the HttpHandler pointer given to each connect, open, send, end and read call. The
// session is opened without one, so notices about the session itself arrive with 0 and are
// dropped.
void CALLBACK WinINetStatusCallback(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID info, DWORD infoLength)
{
    if (context == 0)
        return;
    try {
        reinterpret_cast<HttpHandler*>(context)->HandleWinINetStatusCallback(handle, info, infoLength, status);
    } catch (...) {
        // Nothing may leave a WinINet callback.
    }
}

// Responses bypass the cache, and WinINet adds no cookies and answers no authentication challenge
// by itself, so such headers have to come through AddHttpRequestHeader.
const DWORD kRequestFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_COOKIES |
                            INTERNET_FLAG_NO_AUTH;
static_assert(kRequestFlags == 0x840C0000, "request flags");
static_assert((kRequestFlags | INTERNET_FLAG_SECURE) == 0x848C0000, "secure request flags");
// Ten 4-byte fields make 40, which holds only where pointers have 4 bytes, so a 64-bit build stops
// here.
static_assert(sizeof(INTERNET_BUFFERSW) == 40, "INTERNET_BUFFERSW size");

// The statuses that are only traced, by name with the length of what came with them.
const struct {
    DWORD status;
    const wchar_t* name;
} kTracedStatuses[] = {
    {INTERNET_STATUS_RESOLVING_NAME, L"RESOLVING_NAME"},
    {INTERNET_STATUS_NAME_RESOLVED, L"NAME_RESOLVED"},
    {INTERNET_STATUS_CONNECTING_TO_SERVER, L"CONNECTING_TO_SERVER"},
    {INTERNET_STATUS_CONNECTED_TO_SERVER, L"CONNECTED_TO_SERVER"},
    {INTERNET_STATUS_RECEIVING_RESPONSE, L"RECEIVING_RESPONSE"},
    {INTERNET_STATUS_CONNECTION_CLOSED, L"CONNECTION_CLOSED"},
    {INTERNET_STATUS_HANDLE_CLOSING, L"HANDLE_CLOSING"},
    {INTERNET_STATUS_REDIRECT, L"REDIRECT"},
    {INTERNET_STATUS_INTERMEDIATE_RESPONSE, L"INTERMEDIATE_RESPONSE"},
    {INTERNET_STATUS_STATE_CHANGE, L"STATE_CHANGE"},
};

// Returns null for a status outside the table, on which the callback traces the bare number
// instead.
const wchar_t* TracedStatusName(DWORD status)
{
    for (const auto& traced : kTracedStatuses)
        if (traced.status == status)
            return traced.name;
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------------------

AsyncHelper::AsyncHelper()
{
    // Auto-reset and initially unsignalled: one signal releases one wait and is used up by it.
    m_hCompleteEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    UPV_CHECK(m_hCompleteEvent != NULL);
}

AsyncHelper::~AsyncHelper()
{
    CloseEvent();
}

// Has to run before the WinINet call starts, not after: the completion can arrive before the call
// even returns, and a later reset would erase it and leave Wait sleeping.
void AsyncHelper::Reset()
{
    if (m_hCompleteEvent != nullptr)
        ResetEvent(m_hCompleteEvent);
}

void AsyncHelper::Signal()
{
    if (m_hCompleteEvent != nullptr)
        SetEvent(m_hCompleteEvent);
}

// True means the wait ended properly, by completion or by cancel, and canceled tells which. False
// means that the event is closed or the wait itself failed. There is no time limit here; the wait
// relies on WinINet, the cancel event or ForceComplete to end it.
bool AsyncHelper::Wait(HANDLE cancelEvent, bool& canceled)
{
    canceled = false;
    if (m_hCompleteEvent == nullptr)
        return false;
    HANDLE handles[2] = { m_hCompleteEvent, cancelEvent };
    DWORD count = cancelEvent != nullptr ? 2 : 1;
    DWORD result = WaitForMultipleObjects(count, handles, FALSE, INFINITE);
    // When both events are set the lower index is reported, so a finished operation wins over a
    // simultaneous cancel.
    if (result == WAIT_OBJECT_0)
        return true;
    if (result == WAIT_OBJECT_0 + 1 && count == 2) {
        canceled = true;
        return true;
    }
    return false;
}

void AsyncHelper::CloseEvent()
{
    if (m_hCompleteEvent != nullptr) {
        CloseHandle(m_hCompleteEvent);
        m_hCompleteEvent = nullptr;
    }
}

// ---------------------------------------------------------------------------

HttpHandler::HttpHandler()
    : m_readBuffer(kRespBufferSize, '\0')
{
    // Manual-reset and initially set, meaning that no request is being given up; CloseRequest
    // resets it when one is.
    m_hAbandonedClosed = CreateEventW(nullptr, TRUE, TRUE, nullptr);
}

HttpHandler::~HttpHandler()
{
    Close();
}

// Milliseconds. The value reaches WinINet only when StartHttpRequest opens the next request, but
// WaitAbandoned uses it at once for its bound. Zero is refused and the former value stays.
void HttpHandler::SetTimeout(uint32_t uTimeout)
{
    if (!UPV_CHECK(uTimeout > 0))
        return;
    m_timeout = uTimeout;
}

// An existing session is kept and counts as success, in which case the agent is ignored.
int HttpHandler::OpenInternet(const std::wstring& agent)
{
    if (m_hiSession != nullptr)
        return 0;
    HINTERNET session = InternetOpenW(agent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, INTERNET_FLAG_ASYNC);
    if (session == nullptr) {
        UPV_LOG(L"InternetOpen() Failed.[%d]", static_cast<int>(GetLastError()));
        return -1;
    }
    m_hiSession = session;
    // Handles made from the session inherit its callback, so it has to be in place before the
    // first InternetConnectW.
    INTERNET_STATUS_CALLBACK fnRet = InternetSetStatusCallbackW(session, WinINetStatusCallback);
    UPV_CHECK(fnRet == NULL);
    return 0;
}

// Returns 0 for success, -1 for an operation that failed or was cancelled, and -2 when the wait
// itself failed; only after -2 do callers log GetLastError. The result codes are 0 for done, 1 for
// a WinINet error and 2 for given up, whether through the cancel event or ForceComplete.
int HttpHandler::WaitPendingAt(const char* function, bool usesOurBuffers)
{
    bool canceled = false;
    if (!m_async.Wait(m_hCancelEvent, canceled))
        return -2;
    if (canceled)
        m_asyncResult = 2;
    int32_t result = m_asyncResult;
    if (result == 2 && usesOurBuffers)
        m_pendingAbandon = true; // WinINet may still write into our buffers
    if (result != 0) {
        UpvLogLine(__FILE__, __LINE__, function, L"Failed status [%d].", static_cast<int>(result));
        return -1;
    }
    return 0;
}

// A handle can come in two ways: returned directly, or, after ERROR_IO_PENDING, stored in the slot
// by the status callback before it signals. Any failure closes the whole request, so the caller
// need only return. The check text is what gets reported if the wait succeeds but the slot is
// still empty.
bool HttpHandler::TakeHandle(const char* function, HINTERNET made, std::atomic<HINTERNET>& slot,
                             const wchar_t* call, const std::wstring& target, const wchar_t* check)
{
    if (made != nullptr) {
        slot = made;
        return true;
    }
    DWORD error = GetLastError();
    if (error != ERROR_IO_PENDING) {
        UpvLogLine(__FILE__, __LINE__, function, L"%ls to %ls failed: [%d]", call, target.c_str(),
                   static_cast<int>(error));
        CloseRequest();
        return false;
    }
    int wait = WaitPendingAt(function, false);
    if (wait == -2)
        UpvLogLine(__FILE__, __LINE__, function, L"%ls to %ls failed: [%d]", call, target.c_str(),
                   static_cast<int>(GetLastError()));
    if (wait == 0 && slot.load() == NULL)
        UpvAssertFailed(__FILE__, __LINE__, function, check);
    if (wait != 0 || slot.load() == NULL) {
        CloseRequest();
        return false;
    }
    return true;
}

// Folds WinINet's three outcomes into 0 or -1: done at once, failed at once, or pending and waited
// for. Unlike TakeHandle it leaves the request open on failure, so m_pendingAbandon survives until
// CloseRequest acts on it.
int HttpHandler::Finished(const char* function, BOOL done, const wchar_t* failed, bool usesOurBuffers)
{
    if (done)
        return 0;
    DWORD error = GetLastError();
    if (error != ERROR_IO_PENDING) {
        UpvLogLine(__FILE__, __LINE__, function, L"%ls: [%d]", failed, static_cast<int>(error));
        return -1;
    }
    int wait = WaitPendingAt(function, usesOurBuffers);
    if (wait == -2)
        UpvLogLine(__FILE__, __LINE__, function, L"%ls: [%d]", failed, static_cast<int>(GetLastError()));
    return wait == 0 ? 0 : -1;
}

// Blocks until the handle given up by CloseRequest reports its closing. With a time-out of 30000
// the wait lasts at most 65000 ms.
void HttpHandler::WaitAbandoned()
{
    if (m_abandoned.load() == nullptr)
        return;
    // Bounded by the request's own time-outs, which end the call WinINet still runs.
    WaitForSingleObject(m_hAbandonedClosed, m_timeout * 2 + 5000);
    // Frees the slot, since CloseRequest can track only one abandoned handle at a time.
    m_abandoned = nullptr;
}

int HttpHandler::StartHttpRequest(HttpRequestInfo& info)
{
    if (!UPV_CHECK(m_hiSession != NULL))
        return -1;
    // The old request is closed and waited for first because the new one reuses the same read
    // buffer, read record and write counter, which a call still running could overwrite.
    CloseRequest();
    WaitAbandoned();
    m_pendingAbandon = false;

    // The default port is written back into the caller's info: 443 for a secure request, otherwise
    // 80.
    if (info.Port == 0)
        info.Port = info.Secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;

    UPV_TRACE(L"InternetConnect() To %ls", info.Server.c_str());
    // In phase 1 the callback takes a created handle as the connection and signals on it; in phase
    // 2 it takes one as the request and signals only on REQUEST_COMPLETE.
    m_phase = 1;
    m_async.Reset();
    HINTERNET connect = InternetConnectW(m_hiSession, info.Server.c_str(), info.Port,
                                         info.UserName.empty() ? nullptr : info.UserName.c_str(),
                                         info.Password.empty() ? nullptr : info.Password.c_str(),
                                         INTERNET_SERVICE_HTTP, 0, reinterpret_cast<DWORD_PTR>(this));
    if (!TakeHandle(__PRETTY_FUNCTION__, connect, m_hiConnect, L"InternetConnect", info.Server,
                    L"m_hiConnect != NULL"))
        return -1;

    UPV_TRACE(L"HttpOpenRequest() To %ls", info.Object.c_str());
    // If InternetConnectW returned its handle directly, the callback may have signalled with
    // nobody waiting. Left set, that signal would end the next wait too early.
    m_async.Reset();
    m_phase = 2;
    DWORD flags = kRequestFlags | (info.Secure ? INTERNET_FLAG_SECURE : 0);
    HINTERNET request = HttpOpenRequestW(m_hiConnect, info.Verb.c_str(), info.Object.c_str(), nullptr, nullptr,
                                         info.AcceptTypes, flags, reinterpret_cast<DWORD_PTR>(this));
    if (!TakeHandle(__PRETTY_FUNCTION__, request, m_hiRequest, L"HttpOpenRequest", info.Object,
                    L"m_hiRequest != NULL"))
        return -1;

    // Never pool the connection: WinINet can hand a connection whose request
    // was abandoned half-way through its body to the next request.
    HttpAddRequestHeadersW(m_hiRequest, L"Connection: close", static_cast<DWORD>(-1),
                           HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE);
    DWORD timeout = m_timeout;
    InternetSetOptionW(m_hiRequest, INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof(timeout));
    InternetSetOptionW(m_hiRequest, INTERNET_OPTION_SEND_TIMEOUT, &timeout, sizeof(timeout));
    return 0;
}

// Replaces a header of the same name or adds it if absent. Needs an open request, so it belongs
// between StartHttpRequest and SendHttpRequest.
BOOL HttpHandler::AddHttpRequestHeader(const std::wstring& header)
{
    if (!UPV_CHECK(m_hiRequest != NULL))
        return FALSE;
    return HttpAddRequestHeadersW(m_hiRequest, header.c_str(), static_cast<DWORD>(header.size()),
                                  HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE);
}

// Sends the headers only. totalLength announces the size of the body that SendHttpRequestData then
// delivers; with 0 no buffer record is passed.
int HttpHandler::SendHttpRequest(uint32_t totalLength)
{
    if (!UPV_CHECK(m_hiRequest != NULL))
        return -1;
    m_phase = 2;
    m_async.Reset();
    INTERNET_BUFFERSW record {};
    record.dwStructSize = sizeof(record);
    record.dwBufferTotal = totalLength;
    BOOL done = HttpSendRequestExW(m_hiRequest, totalLength != 0 ? &record : nullptr, nullptr, 0,
                                   reinterpret_cast<DWORD_PTR>(this));
    return Finished(__PRETTY_FUNCTION__, done, L"SendHttpRequest failed", false);
}

// Sends the whole block or fails, returning count or -1; an empty block also gives -1. The bytes
// are not copied here, so after a cancel the caller has to keep them alive until Close or the next
// StartHttpRequest has waited for WinINet.
int HttpHandler::SendHttpRequestData(const void* data, uint32_t count)
{
    if (!UPV_CHECK(m_hiRequest != NULL))
        return -1;
    if (count == 0)
        return -1;
    m_phase = 2;
    const char* bytes = static_cast<const char*>(data);
    uint32_t sent = 0;
    while (sent < count) {
        m_async.Reset();
        m_written = 0;
        BOOL done = InternetWriteFile(m_hiRequest, bytes + sent, count - sent, &m_written);
        if (Finished(__PRETTY_FUNCTION__, done, L"InternetWriteFile failed", true) != 0)
            return -1;
        // A write that reports nothing written would repeat forever.
        if (m_written == 0 || m_written > count - sent) {
            UPV_LOG(L"InternetWriteFile failed: [%d]", 0);
            return -1;
        }
        // WinINet may take less than offered: of 10000 bytes with 4096 written, the next round
        // offers 5904 from offset 4096.
        sent += m_written;
    }
    return static_cast<int>(count);
}

// Completes the exchange begun by SendHttpRequest; the status, headers and body can be read only
// after it.
int HttpHandler::EndHttpRequest()
{
    if (!UPV_CHECK(m_hiRequest != NULL))
        return -1;
    m_phase = 2;
    m_async.Reset();
    BOOL done = HttpEndRequestW(m_hiRequest, nullptr, HSR_INITIATE, reinterpret_cast<DWORD_PTR>(this));
    return Finished(__PRETTY_FUNCTION__, done, L"HttpEndRequest failed", false);
}

int HttpHandler::GetHttpRespStatusCode()
{
    if (!UPV_CHECK(m_hiRequest != NULL))
        return -1;
    // HTTP_QUERY_FLAG_NUMBER makes WinINet deliver the code as a DWORD rather than as text.
    DWORD code = 0;
    DWORD size = sizeof(code);
    if (!HttpQueryInfoW(m_hiRequest, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &code, &size, nullptr)) {
        UPV_TRACE(L"HttpQueryInfo() Failed.[%u]", static_cast<unsigned>(GetLastError()));
        return -1;
    }
    return static_cast<int>(code);
}

// The caller's buffer must hold kRespBufferSize bytes. Reads repeat until the body ends or the
// buffer is full: pieces of 600 and 400 bytes followed by an empty one return 1000. A longer body
// continues with the next call, and 0 means nothing is left. On failure the buffer is all zeros,
// even if some bytes had arrived.
int HttpHandler::ReadHttpRespData(char* buffer)
{
    if (!UPV_CHECK(m_hiRequest != NULL))
        return -1;
    m_phase = 2;
    std::memset(m_readBuffer.data(), 0, kRespBufferSize);
    std::memset(buffer, 0, kRespBufferSize);
    const DWORD limit = kRespBufferSize - 1; // the last byte stays 0
    DWORD received = 0;
    for (;;) {
        // dwBufferLength carries the room in and the byte count out, so the record is rebuilt each
        // round. It is a member, as is the buffer, because WinINet may write to both after a
        // cancelled read has returned.
        m_readRecord = INTERNET_BUFFERSW {};
        m_readRecord.dwStructSize = sizeof(m_readRecord);
        m_readRecord.lpvBuffer = m_readBuffer.data() + received;
        m_readRecord.dwBufferLength = limit - received;
        m_async.Reset();
        BOOL done = InternetReadFileExW(m_hiRequest, &m_readRecord, 0, reinterpret_cast<DWORD_PTR>(this));
        if (Finished(__PRETTY_FUNCTION__, done, L"Read Resp Data Failed", true) != 0) {
            UPV_TRACE(L"ReadHttpRespData failed, received [%u] bytes.", static_cast<unsigned>(received));
            return -1;
        }
        DWORD got = m_readRecord.dwBufferLength;
        if (got > limit - received)
            got = limit - received;
        received += got;
        if (got == 0 || received >= limit)
            break;
    }
    std::memcpy(buffer, m_readBuffer.data(), received);
    return static_cast<int>(received);
}

int HttpHandler::QueryHttpRespHeader(std::wstring& value)
{
    if (!UPV_CHECK(m_hiRequest != NULL))
        return -1;
    wchar_t buffer[kHeaderBufferBytes / sizeof(wchar_t)] = {};
    DWORD size = sizeof(buffer);
    if (!HttpQueryInfoW(m_hiRequest, HTTP_QUERY_LOCATION, buffer, &size, nullptr)) {
        UPV_TRACE(L"HttpQueryInfo(%u) Failed.[%u]", static_cast<unsigned>(HTTP_QUERY_LOCATION),
                  static_cast<unsigned>(GetLastError()));
        return -1;
    }
    // On success the size is in bytes without the terminator, so 40 bytes make 20 characters.
    value.assign(buffer, size / sizeof(wchar_t));
    return 0;
}

int HttpHandler::QueryHttpRespHeader(const std::wstring& name, std::wstring& value)
{
    if (!UPV_CHECK(m_hiRequest != NULL))
        return -1;
    wchar_t buffer[kHeaderBufferBytes / sizeof(wchar_t)] = {};
    // HTTP_QUERY_CUSTOM reads the header name from the same buffer that receives the value. The
    // name must leave room for the terminating zero already there from the initialiser.
    if (name.empty() || name.size() >= sizeof(buffer) / sizeof(wchar_t))
        return -1;
    std::memcpy(buffer, name.c_str(), name.size() * sizeof(wchar_t));
    DWORD size = sizeof(buffer);
    if (!HttpQueryInfoW(m_hiRequest, HTTP_QUERY_CUSTOM, buffer, &size, nullptr)) {
        UPV_TRACE(L"HttpQueryInfo(%ls) Failed.[%u]", name.c_str(), static_cast<unsigned>(GetLastError()));
        return -1;
    }
    value.assign(buffer, size / sizeof(wchar_t));
    return 0;
}

// Runs on a WinINet thread while the caller may be sleeping in Wait. The result is stored before
// the signal, so the woken thread reads the outcome of its own operation.
void HttpHandler::HandleWinINetStatusCallback(HINTERNET handle, void* info, DWORD infoLength, DWORD status)
{
    // The last word of a request given up by Cancel: WinINet is done with our buffers.
    if (status == INTERNET_STATUS_HANDLE_CLOSING && handle != nullptr && handle == m_abandoned.load()) {
        SetEvent(m_hAbandonedClosed);
        return;
    }

    // The cast fits only HANDLE_CREATED and REQUEST_COMPLETE, and the result is dereferenced only
    // for those; other statuses bring other data or none.
    const INTERNET_ASYNC_RESULT* result = static_cast<const INTERNET_ASYNC_RESULT*>(info);
    int length = static_cast<int>(infoLength);
    if (m_phase == 1) {
        if (status == INTERNET_STATUS_HANDLE_CREATED && result != nullptr) {
            m_hiConnect = reinterpret_cast<HINTERNET>(result->dwResult);
            UPV_TRACE(L"HANDLE_CREATED : Connection Created.");
            m_asyncResult = 0;
            m_async.Signal();
        }
        return;
    }

    switch (status) {
    case INTERNET_STATUS_HANDLE_CREATED:
        if (result != nullptr)
            m_hiRequest = reinterpret_cast<HINTERNET>(result->dwResult);
        UPV_TRACE(L"HANDLE_CREATED (%d)", length);
        break;
    case INTERNET_STATUS_REQUEST_COMPLETE:
        if (result != nullptr && result->dwError != 0) {
            UPV_TRACE(L"REQUEST_COMPLETE (%d) Error (%d) encountered", static_cast<int>(result->dwResult),
                      static_cast<int>(result->dwError));
            m_asyncResult = 1;
        } else {
            m_asyncResult = 0;
        }
        m_async.Signal();
        break;
    case INTERNET_STATUS_SENDING_REQUEST:
    case INTERNET_STATUS_REQUEST_SENT: break;
    case INTERNET_STATUS_RESPONSE_RECEIVED: {
        unsigned count = (info != nullptr && infoLength >= sizeof(DWORD)) ? *static_cast<const DWORD*>(info) : 0;
        UPV_TRACE(L"RESPONSE_RECEIVED [%u bytes received]", count);
        break;
    }
    case INTERNET_STATUS_CLOSING_CONNECTION: UPV_TRACE(L"INTERNET_STATUS_CLOSING_CONNECTION"); break;
    default:
        if (const wchar_t* name = TracedStatusName(status))
            UPV_TRACE(L"%ls (%d)", name, length);
        else
            UPV_TRACE(L"Unknown: Status %d Given", static_cast<int>(status));
        break;
    }
}

void HttpHandler::CloseRequest()
{
    // The exchange empties the member in one step, so a handle is closed only once however often
    // this runs.
    HINTERNET request = m_hiRequest.exchange(nullptr);
    if (request != nullptr) {
        if (m_pendingAbandon && m_abandoned.load() == nullptr) {
            // Keep the callback so that HANDLE_CLOSING tells when WinINet lets go.
            ResetEvent(m_hAbandonedClosed);
            // Set before InternetCloseHandle, because the closing notice can arrive during that
            // call and is recognised by comparing against this handle.
            m_abandoned = request;
        } else {
            // With no buffers at stake, the callback is detached so that late notices cannot
            // disturb the next request.
            InternetSetStatusCallbackW(request, nullptr);
        }
        InternetCloseHandle(request);
    }
    m_pendingAbandon = false;
    HINTERNET connect = m_hiConnect.exchange(nullptr);
    if (connect != nullptr) {
        InternetSetStatusCallbackW(connect, nullptr);
        InternetCloseHandle(connect);
    }
}

// The order matters: the abandoned request needs its callback and event until WaitAbandoned
// returns, so the session and the events go last. Calling it again does nothing, which lets the
// destructor follow an explicit Close.
void HttpHandler::Close()
{
    CloseRequest();
    WaitAbandoned();
    if (m_hiSession != nullptr) {
        InternetSetStatusCallbackW(m_hiSession, nullptr);
        InternetCloseHandle(m_hiSession);
        m_hiSession = nullptr;
    }
    m_async.CloseEvent();
    if (m_hAbandonedClosed != nullptr) {
        CloseHandle(m_hAbandonedClosed);
        m_hAbandonedClosed = nullptr;
    }
}

// Wakes a thread waiting on a pending operation, which then fails as if cancelled. The code is set
// first because the woken thread reads it immediately.
void HttpHandler::ForceComplete()
{
    m_asyncResult = 2;
    m_async.Signal();
}
