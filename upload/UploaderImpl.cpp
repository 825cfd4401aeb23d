/*
 * Runs one login or upload task at a time on a worker thread and reports its progress to the
 * host's callback. The setters store values that the worker reads later, so they belong before
 * StartLogin or StartUpload. Both starts go through StartTask, which waits for the previous
 * worker, resets the pause gate and the cancel flag, and lets Process run. Process signs in,
 * checks the file and sends it in blocks through a CYouTubeHelper, with retries. Pause, Resume and
 * Cancel reach the worker through m_ctrl, and Cancel also acts on the shared HttpHandler.
 */
#include "UploaderImpl.h"

#include "UploadLog.h"
#include "Utilities.h"
#include "YoutubeHelper.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace {

// Overwrites before clearing, because clear() alone leaves the characters in the string's memory,
// and SecureZeroMemory is not optimised away as a plain memset could be.
void Wipe(std::wstring& text)
{
    if (!text.empty())
        SecureZeroMemory(text.data(), text.size() * sizeof(wchar_t));
    text.clear();
}

// A required text argument into its field; a missing one is logged under the caller's
// function (check: its text) and leaves the field as it was. Nothing leaves the interface.
void StoreRequired(std::wstring& field, const wchar_t* value, const char* function, const wchar_t* check)
{
    // The assignment can run out of memory; the exception stops here and the field keeps its old
    // text.
    try {
        if (value == nullptr) {
            UpvAssertFailed(__FILE__, __LINE__, function, check);
            return;
        }
        field = value;
    } catch (...) {
    }
}

} // namespace

UploaderImpl::UploaderImpl()
    : m_pHttpHandler(new HttpHandler())
    , m_settings(UploadSettings::Load())
{
    m_appName = GetThisAppName();
    // The key from the settings is only the default; SetDeveloperKey replaces it.
    m_developerKey = m_settings.DeveloperKey;
    // Bound before a task can start, since the tracker drops reports while it has no owner.
    m_status.Bind(this, &UploaderImpl::ReportStatus);
    // m_ctrl owns this event. The destructor closes the handler in its body, while the event still
    // exists.
    m_pHttpHandler->SetCancelEvent(m_ctrl.CancelEvent());
}

UploaderImpl::~UploaderImpl()
{
    // A worker is never killed in the middle of a transfer: it is told to end
    // and joined; every wait it can be in ends on Cancel or on a time-out.
    if (m_pUploaderThread) {
        // Cancel has to come before the join: a paused worker stands at the closed gate, and
        // JoinWorker waits without a time limit.
        Cancel();
        JoinWorker();
    }
    // Wiped only after the join, because the worker reads the password and the key while it runs.
    Wipe(m_password);
    Wipe(m_developerKey);
    Wipe(m_settings.DeveloperKey);
    m_pHttpHandler->Close();
}

void UploaderImpl::ReportStatus(const UploadStatus& status)
{
    // Runs on the thread that changed the status, which for a task is the worker. A callback that
    // calls WaitForTask would make the worker wait for its own end.
    CallBack(status);
}

void UploaderImpl::CallBack(const UploadStatus& status)
{
    // The status is a temporary of the caller, so the host must copy what it wants to keep before
    // it returns.
    if (m_fnCallBack != nullptr)
        m_fnCallBack(m_pCallBackUser, &status);
}

// --- settings ---------------------------------------------------------------

void __stdcall UploaderImpl::SetCallBack(void* pUser, UploadStatusCallback fnCallBack_)
{
    // Null is refused and the earlier callback stays, so a callback can be replaced but not
    // removed.
    if (!UPV_CHECK(fnCallBack_ != NULL))
        return;
    m_fnCallBack = fnCallBack_;
    m_pCallBackUser = pUser;
}

void __stdcall UploaderImpl::SetDeveloperKey(const wchar_t* pszProductName, const wchar_t* pszDeveloperKey)
{
    try {
        // The product name must be given but is not kept.
        if (!UPV_CHECK(pszProductName != NULL) || !UPV_CHECK(pszDeveloperKey != NULL))
            return;
        // Copied before the old key is wiped, so that a failed allocation leaves the old key in
        // force. The swap then hands the emptied old buffer to the local string.
        std::wstring key = pszDeveloperKey;
        Wipe(m_developerKey);
        m_developerKey.swap(key);
    } catch (...) {
    }
}

void __stdcall UploaderImpl::SetAppName(const wchar_t* pszAppName)
{
    StoreRequired(m_appName, pszAppName, __PRETTY_FUNCTION__, L"pszAppName != NULL");
}

void __stdcall UploaderImpl::SetRetry(int nTimeout, int nDelay, int nMaxTimes)
{
    // All three are checked before the first is stored, so one bad value leaves the whole set
    // unchanged. nMaxTimes counts the retries after the first attempt: 5 allows six attempts.
    if (!UPV_CHECK(nTimeout > 0) || !UPV_CHECK(nDelay > 0) || !UPV_CHECK(nMaxTimes > 0))
        return;
    m_timeout = static_cast<uint32_t>(nTimeout);
    m_retryDelay = static_cast<uint32_t>(nDelay);
    m_maxRetry = static_cast<uint32_t>(nMaxTimes);
}

void __stdcall UploaderImpl::SetAccount(const wchar_t* pszUsername, const wchar_t* pszPassword)
{
    try {
        if (!UPV_CHECK(pszUsername != NULL) || !UPV_CHECK(pszPassword != NULL))
            return;
        // Both copies are made before either field changes. The swaps cannot fail, so name and
        // password change together or not at all.
        std::wstring user = pszUsername;
        std::wstring password = pszPassword;
        m_userName.swap(user);
        Wipe(m_password);
        m_password.swap(password);
    } catch (...) {
    }
}

void __stdcall UploaderImpl::SetFileName(const wchar_t* pszFilePath)
{
    StoreRequired(m_filePath, pszFilePath, __PRETTY_FUNCTION__, L"pszFilePath != NULL");
}

void __stdcall UploaderImpl::SetTitle(const wchar_t* pszTitle)
{
    StoreRequired(m_title, pszTitle, __PRETTY_FUNCTION__, L"pszTitle != NULL");
}

void __stdcall UploaderImpl::SetDescription(const wchar_t* pszDesc)
{
    StoreRequired(m_description, pszDesc, __PRETTY_FUNCTION__, L"pszDesc != NULL");
}

void __stdcall UploaderImpl::SetKeywords(const wchar_t* pszKeywords)
{
    StoreRequired(m_keywords, pszKeywords, __PRETTY_FUNCTION__, L"pszKeywords != NULL");
}

void __stdcall UploaderImpl::SetCategory(const wchar_t* pszLable)
{
    StoreRequired(m_category, pszLable, __PRETTY_FUNCTION__, L"pszLable != NULL");
}

void __stdcall UploaderImpl::SetPrivate(int Flag)
{
    // Any nonzero value means private; Process reduces it to 0 or 1.
    m_private = Flag;
}

const char* __stdcall UploaderImpl::GetVideoUrl()
{
    // The pointer leads into m_playerUrl and holds until a later upload assigns a new link or the
    // object is destroyed. Before the first link it points to an empty string, not null.
    return m_playerUrl.c_str();
}

// --- task control -----------------------------------------------------------

void __stdcall UploaderImpl::StartLogin()
{
    try {
        StartTask(0);
    } catch (...) {
    }
}

void __stdcall UploaderImpl::StartUpload()
{
    try {
        StartTask(1);
    } catch (...) {
    }
}

void UploaderImpl::StartTask(int32_t uploadFlag)
{
    // Blocks until the previous task has ended, so the fields below change while no worker reads
    // them. A paused task holds the caller here until another thread resumes or cancels it.
    JoinWorker();
    m_uploadFlag = uploadFlag;
    // A cancelled or paused task leaves its marks in m_ctrl; without this reset the new worker
    // would stop at its first Check or wait at the gate.
    m_ctrl.OpenGate();
    m_ctrl.ClearCancel();
    m_pUploaderThread = Thread<UploaderImpl>::Start(this, &UploaderImpl::Process);
    // After a failed start the pointer is null, and WaitForTask returns at once.
    UPV_CHECK(m_pUploaderThread.get() != NULL);
}

void __stdcall UploaderImpl::Pause()
{
    // The worker stops at its next gate, between two blocks or two steps. A block or a retry delay
    // already under way is finished first.
    m_ctrl.CloseGate();
}

void __stdcall UploaderImpl::Resume()
{
    m_ctrl.OpenGate();
}

void __stdcall UploaderImpl::Cancel()
{
    // The flag is set before the gate opens, so a paused worker that wakes here already sees the
    // cancellation and sends no further block.
    m_ctrl.SetCancel();
    m_ctrl.OpenGate();
    m_pHttpHandler->ForceComplete();
}

void __stdcall UploaderImpl::WaitForTask()
{
    JoinWorker();
}

void UploaderImpl::JoinWorker()
{
    // No worker, or one already joined, means nothing to wait for, so repeated calls are harmless.
    if (!m_pUploaderThread)
        return;
    m_pUploaderThread->Wait(INFINITE);
    m_pUploaderThread.reset();
}

// --- the worker -------------------------------------------------------------

void UploaderImpl::Process()
{
    // These live outside the lambda so that the cleanup at the end reaches them after an early
    // return or an exception.
    FILE* file = nullptr;
    std::unique_ptr<CYouTubeHelper> pYouTubeHelper;
    bool report = true;
    int result = -1;
    // One lambda, so that its log lines carry this function's name.
    auto run = [&]() -> int {
        m_pHttpHandler->SetTimeout(m_timeout);
        // One helper serves the whole task. Its upload session therefore survives from one attempt
        // to the next, but not into the next task.
        pYouTubeHelper.reset(new (std::nothrow)
                                 CYouTubeHelper(m_pHttpHandler.get(), m_appName, m_developerKey, m_settings));
        if (!UPV_CHECK(pYouTubeHelper.get() != NULL)) {
            // No step of this task has begun, and the tracker still holds the step of the last
            // one, so no failure is reported under it.
            report = false;
            return -1;
        }

        m_status.SetStatus(StepOpenInternet, StateRunning);
        if (m_pHttpHandler->OpenInternet(m_appName) != 0) {
            UPV_LOG(L"Open internet failed.");
            return -1;
        }
        m_status.SetState(StateDone);
        if (!m_ctrl.Check())
            return -1;

        m_status.SetStatus(StepLogin, StateRunning);
        // Uploads sign in too: the token lives in the helper, which is new for each task.
        if (pYouTubeHelper->Login(m_userName, m_password) != 0) {
            UPV_LOG(L"Login failed.");
            return -1;
        }
        m_status.SetState(StateDone);
        if (m_uploadFlag == 0)
            return 0;

        if (!m_ctrl.Check())
            return -1;
        m_status.SetStatus(StepCheckFile, StateRunning);
        const std::wstring path = m_filePath;
        DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            UPV_LOG(L"File not exist.[%ls]", path.c_str());
            return -1;
        }
        // Stays -1 when opening, seeking or telling the position fails, which the next check turns
        // into an error.
        long long size = -1;
        if (FILE* probe = _wfopen(path.c_str(), L"rb")) {
            if (_fseeki64(probe, 0, SEEK_END) == 0)
                size = _ftelli64(probe);
            fclose(probe);
        }
        if (size < 0) {
            UPV_LOG(L"Get file size failed.[%ls]", path.c_str());
            return -1;
        }
        if (size == 0) {
            UPV_LOG(L"Invalid file size.[0 Byte, %ls] ", path.c_str());
            return -1;
        }
        // Sizes and positions are 32-bit from here on. The largest file accepted has 4294967295
        // bytes, which the cast to uint32_t below keeps intact.
        if (size >= 4294967296LL) {
            UPV_LOG(L"File is too big.[%ls]", path.c_str());
            return -1;
        }
        // Stays open across the attempts; each one seeks to its own start position.
        file = _wfopen(path.c_str(), L"rb");
        if (file == nullptr) {
            UPV_LOG(L"Open file failed.[%ls]", path.c_str());
            return -1;
        }
        m_status.SetState(StateDone);

        char* pBuf = nullptr;
        try {
            // Later uploads of the same object reuse the buffer. A failed allocation becomes a
            // null pointer for the check below.
            if (m_sendBuffer.size() != kSendBufferSize)
                m_sendBuffer.assign(kSendBufferSize, '\0');
            pBuf = m_sendBuffer.data();
        } catch (...) {
            pBuf = nullptr;
        }
        if (!UPV_CHECK(pBuf != NULL))
            return -1;

        VideoMetaData meta;
        meta.Title = m_title;
        meta.Description = m_description;
        meta.Keywords = m_keywords;
        meta.Category = m_category;
        meta.Private = m_private != 0 ? 1 : 0;
        const uint32_t maxRetry = m_maxRetry;
        const uint32_t uFileSize = static_cast<uint32_t>(size);

        // This is the lambda's own result; the outer one receives it through the return value.
        int result = -1;
        // Attempt 0 is the first try. With m_maxRetry at 5 the loop runs at most six times, with
        // five waits between.
        for (uint32_t attempt = 0; attempt <= maxRetry; ++attempt) {
            if (!m_ctrl.Check())
                break;
            if (attempt > 0) {
                m_status.SetStatus(StepRetryWait, StateWaiting);
                m_ctrl.Sleep(m_retryDelay); // Cancel cuts the wait short
                if (!m_ctrl.Check()) {
                    UPV_LOG(L"User canceled uploading.");
                    break;
                }
                UPV_LOG(L"Retry to upload... [%d]", static_cast<int>(attempt));
            }

            m_status.SetStatus(StepStartRequest, StateRunning);
            uint32_t uStartPos = 0;
            // Sets uStartPos to 0 for a new session, or to the first byte the site still lacks
            // when an earlier attempt's session goes on.
            if (pYouTubeHelper->StartRequest_(meta, uStartPos, path, uFileSize) != 0) {
                UPV_LOG(L"StartRequest failed.");
                result = -1;
                continue;
            }
            m_status.SetState(StateDone);
            m_status.SetStatus(StepSendData, StateRunning);
            // A start beyond the end would make the unsigned uFileSize - sent wrap to a huge
            // count.
            if (!UPV_CHECK(uStartPos <= uFileSize)) {
                result = -1;
                continue;
            }
            if (_fseeki64(file, static_cast<long long>(uStartPos), SEEK_SET) != 0) {
                UPV_LOG(L"Seek file to [%u] bytes failed.", static_cast<unsigned>(uStartPos));
                // Leaves the task without a further attempt, unlike the failures around it; the
                // code after the lambda closes file and request.
                return -1;
            }

            uint32_t sent = uStartPos; // counted from the start of the file
            bool sendFailed = false;
            if (pYouTubeHelper->UploadComplete()) {
                // The site already holds every byte: nothing to send, only to finish.
                CallBack(UploadStatus { StepSendData, StateRunning, uFileSize, uFileSize });
            } else {
                m_ctrl.Wait();
                for (;;) {
                    if (m_ctrl.Canceled()) {
                        UPV_LOG(L"User canceled uploading.");
                        break;
                    }
                    // Never more than the request announced, even if the file grew.
                    size_t want = std::min<size_t>(kSendBufferSize, uFileSize - sent);
                    // A file of 70000 bytes goes out as 32768, 32768 and 4464 bytes.
                    size_t n = fread(pBuf, 1, want, file);
                    // Besides a read error, a file that became shorter during the upload ends
                    // here.
                    if (n == 0) {
                        UPV_LOG(L"Read file error at [%u] bytes.", static_cast<unsigned>(_ftelli64(file)));
                        sendFailed = true;
                        break;
                    }
                    if (pYouTubeHelper->SendData(pBuf, static_cast<uint32_t>(n)) < 0) {
                        UPV_LOG(L"Send data failed.");
                        sendFailed = true;
                        break;
                    }
                    sent += static_cast<uint32_t>(n);
                    // Goes past the status tracker, which would swallow a repeated step and state
                    // and reports no byte counts.
                    CallBack(UploadStatus { StepSendData, StateRunning, sent, uFileSize });
                    if (sent >= uFileSize) {
                        UPV_TRACE(L"Upload complete.");
                        break;
                    }
                    // The pause point between blocks; a cancellation is noticed at the top of the
                    // loop.
                    m_ctrl.Wait();
                }
            }
            if (m_ctrl.Canceled())
                break;
            if (sendFailed) {
                result = -1;
                // The next attempt asks the site how much arrived and goes on from there, if the
                // session still answers.
                continue;
            }
            m_status.SetState(StateDone);
            if (!m_ctrl.Check())
                break;
            m_status.SetStatus(StepEndRequest, StateRunning);
            if (pYouTubeHelper->EndRequest_() == 0) {
                // The link can be empty although the upload succeeded, when the site's answer held
                // none.
                m_playerUrl = pYouTubeHelper->PlayerUrl();
                m_status.SetState(StateDone);
                result = 0;
                break;
            }
            UPV_LOG(L"EndRequest failed.");
            result = -1;
        }
        return result;
    };
    try {
        result = run();
    } catch (...) {
        UPV_LOG(L"Unexpected failure.");
        result = -1;
    }

    if (file != nullptr)
        fclose(file);
    if (report) {
        // Tested before the result, because a cancelled task also comes back with -1 and would
        // otherwise be reported as failed.
        if (m_ctrl.Canceled()) {
            UPV_LOG(L"User canceled uploading.");
            m_status.SetState(StateCanceled);
        } else if (result < 0) {
            m_status.SetState(StateFailed);
        }
    }
    // The helper's destructor does not close a request, so one left open by an early exit is
    // closed here.
    m_pHttpHandler->CloseRequest();
    pYouTubeHelper.reset();
}
