// Thread.h - a worker thread that runs one member function of its owner.
#pragma once

#include "UploadLog.h"

#include <memory>
#include <new>
#include <process.h>
#include <windows.h>

template <class T>
class Thread {
public:
    typedef void (T::*Func)();

    // Starts the thread at once; null when it could not be started.
    static std::unique_ptr<Thread> Start(T* owner, Func func)
    {
        std::unique_ptr<Thread> holder(new (std::nothrow) Thread(owner, func));
        if (holder && !holder->Begin())
            holder.reset();
        return holder;
    }

    ~Thread()
    {
        if (m_hThread != nullptr)
            CloseHandle(m_hThread);
    }
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    HANDLE Handle() const { return m_hThread; }
    unsigned Id() const { return m_threadId; }
    DWORD Wait(DWORD ms) const { return WaitForSingleObject(m_hThread, ms); }

private:
    Thread(T* owner, Func func)
        : m_pUsrObj(owner)
        , m_pUsrFunc(func)
    {
    }

    bool Begin()
    {
        if (!UPV_CHECK(m_pUsrObj != NULL) || !UPV_CHECK(m_pUsrFunc != NULL))
            return false;
        m_hThread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &Thread::ThreadFunc, this, 0, &m_threadId));
        return UPV_CHECK(m_hThread != NULL);
    }

    static unsigned __stdcall ThreadFunc(void* param)
    {
        Thread* pThis = static_cast<Thread*>(param);
        if (!UPV_CHECK(pThis != NULL))
            return 0;
        try {
            (pThis->m_pUsrObj->*(pThis->m_pUsrFunc))();
        } catch (...) {
            // Nothing may leave a thread entry; the owner reports its own failures.
        }
        return 0;
    }

    T* m_pUsrObj;
    Func m_pUsrFunc;
    HANDLE m_hThread = nullptr;
    unsigned m_threadId = 0;
};
