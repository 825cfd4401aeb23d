// Test support for Upvane.dll: loads a copy of the library from a folder of its
// own (with its settings file and, when asked, the trace double beside it),
// records status reports and log lines, and talks to the local site peer.
#pragma once

#include <Upvaneer.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>
#include <windows.h>

std::string EnvOr(const char* name, const std::string& fallback = std::string());
// "/a/b" -> "Z:\\a\\b".
std::wstring LinuxToWindowsPath(const std::string& path);
std::wstring Widen(const std::string& text); // UTF-8 to UTF-16
std::string Narrow(const std::wstring& text); // UTF-16 to UTF-8

std::vector<char> ReadBytes(const std::wstring& path);
// Writes size pseudo-random bytes (a fixed function of seed).
void WriteTestFile(const std::wstring& path, size_t size, uint32_t seed);
void WriteText(const std::wstring& path, const std::string& text);

// --- the library under test ------------------------------------------------------

struct UpvaneLibrary {
    std::wstring folder; // with trailing backslash
    HMODULE module = nullptr;
    PFN_YTCreateUploader create = nullptr;
    PFN_YTDestroyUploader destroy = nullptr;
    PFN_YTSetLogFunction setLog = nullptr;

    // Copies bin\Upvane.dll (and bin\tracelet\Tracelet.Dll when withTrace) into
    // %TEMP%\upvane-tests-<pid>\<name>\ and loads it from there.
    bool Load(const std::wstring& name, bool withTrace);
    void Unload();
    // Deletes the copy's folder and what the tests left in it (after Unload).
    void RemoveFolder() const;
    // Upvane.ini beside the copy; read again by every new uploader.
    void WriteSettings(const std::string& ini) const;
    std::wstring TraceletPath() const { return folder + L"Tracelet.Dll"; }
};

// Lines the library logged, for the whole process (the log slot is process-wide).
struct LogLines {
    static void __stdcall Collect(const wchar_t* line);
    static std::vector<std::wstring> Take(); // copies and keeps
    static void Clear();
    static bool Contains(const std::wstring& part);
};

// Reads back what the trace double recorded.
struct TraceLines {
    struct Entry {
        int one, level, zero1, zero2;
        std::string text;
    };
    static std::vector<Entry> Read(const std::wstring& traceletPath);
    static void Clear(const std::wstring& traceletPath);
};

// Status reports of one uploader, in arrival order.
class StatusRecorder {
public:
    static void __stdcall Callback(void* user, const UploadStatus* status);

    // Runs on the worker thread after a report is stored.
    std::function<void(const UploadStatus&, size_t index)> onReport;

    std::vector<UploadStatus> Records();
    size_t Count();
    // Waits until a report ends the task: StateFailed, StateCanceled or
    // (endStep, StateDone). False on time-out.
    bool WaitForEnd(int32_t endStep, std::chrono::milliseconds timeout);
    bool WaitFor(const std::function<bool(const std::vector<UploadStatus>&)>& pred, std::chrono::milliseconds timeout);
    void Clear();

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<UploadStatus> m_records;
};

// (step, state) pairs of the reports that are not send-data progress records.
std::vector<std::pair<int, int>> Transitions(const std::vector<UploadStatus>& records);
std::vector<UploadStatus> Progress(const std::vector<UploadStatus>& records);
std::string Describe(const std::vector<UploadStatus>& records);

// --- the site peer --------------------------------------------------------------

using PeerRecord = std::map<std::string, std::string>;

struct SitePeer {
    static bool Available();
    static int Port(const char* which); // "TLS", "HTTP", "CTRL", "EXPIRED", "WRONGHOST", "UNTRUSTED"
    static bool Reset(const std::string& json);
    static std::vector<PeerRecord> Log();
    static std::vector<PeerRecord> Sessions();
    static std::vector<PeerRecord> Requests(const std::string& op);
    static std::wstring DataFile(const PeerRecord& session);
};

// Watches for a message box with the given caption on any thread, reads its
// text and closes it.  Returns the text, empty when none appeared in time.
std::wstring CloseMessageBox(const wchar_t* caption, std::chrono::milliseconds timeout);
