/*
 * Holds a worker at a manual-reset gate while its task is paused, and carries a cancellation both
 * as a flag to poll and as an event that wakes a sleeping worker.
 */
#include "UploaderUtilities.h"

CtrlHelper::CtrlHelper()
{
    m_hGate = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    m_hCancel = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

CtrlHelper::~CtrlHelper()
{
    if (m_hGate != nullptr)
        CloseHandle(m_hGate);
    if (m_hCancel != nullptr)
        CloseHandle(m_hCancel);
}

void CtrlHelper::OpenGate()
{
    SetEvent(m_hGate);
}

void CtrlHelper::CloseGate()
{
    ResetEvent(m_hGate);
}

void CtrlHelper::SetCancel()
{
    m_cancel = 1;
    SetEvent(m_hCancel);
}

void CtrlHelper::ClearCancel()
{
    m_cancel = 0;
    ResetEvent(m_hCancel);
}

void CtrlHelper::Wait()
{
    DWORD dwRet = WaitForSingleObject(m_hGate, INFINITE);
    UPV_CHECK(dwRet == WAIT_OBJECT_0);
}

bool CtrlHelper::Sleep(DWORD ms)
{
    // A signalled cancel event ends the wait early and gives false.
    return WaitForSingleObject(m_hCancel, ms) == WAIT_TIMEOUT && !Canceled();
}
