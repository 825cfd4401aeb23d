// UploaderUtilities.h - the pause gate and cancel flag of a task, and the
// status tracker that reports every change of step or state once.
#pragma once

#include "../include/Upvaneer.h"
#include "UploadLog.h"

#include <atomic>
#include <cstdint>
#include <windows.h>

// The host's Pause, Resume and Cancel meet the worker only here.
class CtrlHelper {
public:
    CtrlHelper();
    ~CtrlHelper();
    CtrlHelper(const CtrlHelper&) = delete;
    CtrlHelper& operator=(const CtrlHelper&) = delete;

    void OpenGate();
    void CloseGate();
    // Sets the flag before the cancel event, so a worker woken by either sees it.
    void SetCancel();
    void ClearCancel();
    bool Canceled() const { return m_cancel.load() != 0; }
    HANDLE CancelEvent() const { return m_hCancel; }

    // Waits on the gate without a time limit.
    void Wait();
    // Gate check: Wait, then true when the task may go on.
    bool Check()
    {
        Wait();
        return !Canceled();
    }
    // Sleeps for ms, cut short by Cancel; true when the full time passed.
    bool Sleep(DWORD ms);

private:
    HANDLE m_hGate = nullptr;   // manual-reset, signalled = open
    HANDLE m_hCancel = nullptr; // manual-reset, signalled by Cancel
    std::atomic<uint8_t> m_cancel { 0 };
};

template <class T>
class UploadStatusT {
public:
    typedef void (T::*ReportFunc)(const UploadStatus& status);

    void Bind(T* pUsrObj, ReportFunc fn)
    {
        if (!UPV_CHECK(pUsrObj != NULL))
            return;
        m_owner = pUsrObj;
        m_report = fn;
    }

    void SetStatus(int32_t step, int32_t state)
    {
        if (step == m_step && state == m_state)
            return;
        m_step = step;
        m_state = state;
        Report();
    }

    void SetState(int32_t state)
    {
        if (state == m_state)
            return;
        m_state = state;
        Report();
    }

    int32_t Step() const { return m_step; }
    int32_t State() const { return m_state; }

private:
    void Report()
    {
        if (m_owner != nullptr && m_report != nullptr)
            (m_owner->*m_report)(UploadStatus { m_step, m_state, 0, 0 });
    }

    int32_t m_step = 0;
    int32_t m_state = 0;
    T* m_owner = nullptr;
    ReportFunc m_report = nullptr;
};
