// UploaderImpl.h - the one implementation of Upvaneer.
//
// Settings are written by the host's thread and read by the worker without a
// lock, so they must not change while a task runs; Pause, Resume, Cancel,
// WaitForTask and GetVideoUrl are the operations for a running or ended task.
#pragma once

#include "../include/Upvaneer.h"
#include "HttpHandler.h"
#include "Thread.h"
#include "UploadSettings.h"
#include "UploaderUtilities.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class UploaderImpl final : public Upvaneer {
public:
    static const uint32_t kSendBufferSize = 32768;

    UploaderImpl();
    ~UploaderImpl();
    UploaderImpl(const UploaderImpl&) = delete;
    UploaderImpl& operator=(const UploaderImpl&) = delete;

    void __stdcall SetCallBack(void* User, UploadStatusCallback Fn) override;
    void __stdcall SetDeveloperKey(const wchar_t* ProductName, const wchar_t* Key) override;
    void __stdcall SetAppName(const wchar_t* Name) override;
    void __stdcall SetRetry(int TimeoutMs, int DelayMs, int MaxTimes) override;
    void __stdcall SetAccount(const wchar_t* User, const wchar_t* Password) override;
    void __stdcall SetFileName(const wchar_t* Path) override;
    void __stdcall SetTitle(const wchar_t* Title) override;
    void __stdcall SetDescription(const wchar_t* Description) override;
    void __stdcall SetKeywords(const wchar_t* Keywords) override;
    void __stdcall SetCategory(const wchar_t* Label) override;
    void __stdcall SetPrivate(int Flag) override;
    const char* __stdcall GetVideoUrl() override;
    void __stdcall StartLogin() override;
    void __stdcall StartUpload() override;
    void __stdcall Pause() override;
    void __stdcall Resume() override;
    void __stdcall Cancel() override;
    void __stdcall WaitForTask() override;

    // The worker thread's body: one task.
    void Process();

private:
    void StartTask(int32_t uploadFlag);
    void JoinWorker();
    void ReportStatus(const UploadStatus& status);
    void CallBack(const UploadStatus& status);

    std::unique_ptr<Thread<UploaderImpl>> m_pUploaderThread;
    std::unique_ptr<HttpHandler> m_pHttpHandler;
    UploadStatusCallback m_fnCallBack = nullptr;
    void* m_pCallBackUser = nullptr;
    CtrlHelper m_ctrl;
    std::wstring m_appName;
    std::wstring m_developerKey; // never logged
    std::wstring m_userName;
    std::wstring m_password;     // never logged
    std::wstring m_filePath;
    std::wstring m_title;
    std::wstring m_description;
    std::wstring m_keywords;
    std::wstring m_category;
    int32_t m_private = 0;
    std::string m_playerUrl;
    int32_t m_uploadFlag = 1;
    UploadStatusT<UploaderImpl> m_status;
    uint32_t m_timeout = 10000;
    uint32_t m_retryDelay = 5000;
    uint32_t m_maxRetry = 5;

    UploadSettings m_settings;      // read from the settings file when the object is made
    std::vector<char> m_sendBuffer; // kSendBufferSize bytes, allocated by the first upload
};
