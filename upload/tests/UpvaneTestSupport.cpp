#include <winsock2.h>
#include <ws2tcpip.h>

#include "UpvaneTestSupport.h"


#include <cstdio>
#include <cstdlib>
#include <sstream>

std::string EnvOr(const char* name, const std::string& fallback)
{
    // A variable that is set but empty counts as unset and gives the fallback.
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::string(value) : fallback;
}

std::wstring Widen(const std::string& text)
{
    // The conversion call treats a length of 0 as an error, so empty text returns early. With an
    // explicit length the result has no terminator, so n is exactly the size of the string.
    if (text.empty())
        return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::string Narrow(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring LinuxToWindowsPath(const std::string& path)
{
    // Wine maps drive Z: to the Unix root by default, so "/tmp/a" becomes "Z:\tmp\a".
    std::wstring out = L"Z:" + Widen(path);
    for (wchar_t& c : out)
        if (c == L'/')
            c = L'\\';
    return out;
}

// A file that cannot be opened gives the same empty result as an empty file.
std::vector<char> ReadBytes(const std::wstring& path)
{
    std::vector<char> data;
    FILE* f = _wfopen(path.c_str(), L"rb");
    if (f == nullptr)
        return data;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
        data.insert(data.end(), buffer, buffer + n);
    fclose(f);
    return data;
}

// The content depends only on size and seed, so a test can produce the same bytes again for
// comparison.
void WriteTestFile(const std::wstring& path, size_t size, uint32_t seed)
{
    FILE* f = _wfopen(path.c_str(), L"wb");
    if (f == nullptr)
        return;
    std::vector<char> block(65536);
    // Seed 0 starts the generator at 1. The + 1 is there because a xorshift state of 0 would
    // produce nothing but zeros.
    uint32_t x = seed * 2654435761u + 1;
    for (size_t done = 0; done < size;) {
        // The last block may be short: 70000 bytes are written as 65536 and then 4464. The state x
        // runs on across blocks, so the blocks do not repeat.
        size_t n = std::min(block.size(), size - done);
        for (size_t i = 0; i < n; ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            block[i] = static_cast<char>(x >> 24);
        }
        fwrite(block.data(), 1, n, f);
        done += n;
    }
    fclose(f);
}

void WriteText(const std::wstring& path, const std::string& text)
{
    FILE* f = _wfopen(path.c_str(), L"wb");
    if (f == nullptr)
        return;
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

// --- library ---------------------------------------------------------------

bool UpvaneLibrary::Load(const std::wstring& name, bool withTrace)
{
    std::wstring bin = LinuxToWindowsPath(EnvOr("RW_BIN_DIR")) + L"\\";
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The process id keeps test processes that run at the same time out of each other's folders.
    std::wstring root = std::wstring(temp) + L"upvane-tests-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    CreateDirectoryW(root.c_str(), nullptr);
    folder = root + name + L"\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    // Files left by an earlier Load under the same name would affect this run. Because the
    // settings file is deleted here, WriteSettings has to be called after Load.
    DeleteFileW((folder + L"Upvane.ini").c_str());
    DeleteFileW(TraceletPath().c_str());
    if (!CopyFileW((bin + L"Upvane.dll").c_str(), (folder + L"Upvane.dll").c_str(), FALSE))
        return false;
    if (withTrace && !CopyFileW((bin + L"tracelet\\Tracelet.Dll").c_str(), TraceletPath().c_str(), FALSE))
        return false;
    // The full path makes Windows load this copy rather than search for a DLL of that name. When
    // an export is missing below, Load returns false with the module still loaded, so Unload is
    // still needed.
    module = LoadLibraryW((folder + L"Upvane.dll").c_str());
    if (module == nullptr)
        return false;
    create = reinterpret_cast<PFN_YTCreateUploader>(reinterpret_cast<void*>(GetProcAddress(module, "YTCreateUploader")));
    destroy = reinterpret_cast<PFN_YTDestroyUploader>(reinterpret_cast<void*>(GetProcAddress(module, "YTDestroyUploader")));
    setLog = reinterpret_cast<PFN_YTSetLogFunction>(reinterpret_cast<void*>(GetProcAddress(module, "YTSetLogFunction")));
    return create != nullptr && destroy != nullptr && setLog != nullptr;
}

// The pointers are cleared with the module because they would lead into unmapped code. A second
// call does nothing.
void UpvaneLibrary::Unload()
{
    if (module != nullptr)
        FreeLibrary(module);
    module = nullptr;
    create = nullptr;
    destroy = nullptr;
    setLog = nullptr;
}

// Call Unload first, since Windows does not delete a DLL that is still loaded. Only one level is
// cleared: a subfolder goes only if it is empty.
void UpvaneLibrary::RemoveFolder() const
{
    if (folder.empty())
        return;
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW((folder + L"*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName;
            if (name == L"." || name == L"..")
                continue;
            std::wstring path = folder + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveDirectoryW(path.c_str());
            else
                DeleteFileW(path.c_str());
        } while (FindNextFileW(h, &found));
        FindClose(h);
    }
    RemoveDirectoryW(folder.c_str());
    std::wstring root = folder.substr(0, folder.size() - 1);
    RemoveDirectoryW(root.substr(0, root.find_last_of(L'\\')).c_str()); // only once it is empty
}

void UpvaneLibrary::WriteSettings(const std::string& ini) const
{
    WriteText(folder + L"Upvane.ini", ini);
}

// --- log and trace -----------------------------------------------------------

namespace {
std::mutex g_logLock;
// Global because the log callback carries no user pointer, so lines from every loaded library
// gather here.
std::vector<std::wstring> g_logLines;
} // namespace

void __stdcall LogLines::Collect(const wchar_t* line)
{
    std::lock_guard<std::mutex> guard(g_logLock);
    // A string cannot be built from a null pointer, so a null line is recorded as visible text.
    g_logLines.emplace_back(line != nullptr ? line : L"(null)");
}

// Returns a copy and leaves the lines in place; Clear removes them.
std::vector<std::wstring> LogLines::Take()
{
    std::lock_guard<std::mutex> guard(g_logLock);
    return g_logLines;
}

void LogLines::Clear()
{
    std::lock_guard<std::mutex> guard(g_logLock);
    g_logLines.clear();
}

// The part must lie within a single line; text spread over two lines is not found.
bool LogLines::Contains(const std::wstring& part)
{
    std::lock_guard<std::mutex> guard(g_logLock);
    for (const auto& line : g_logLines)
        if (line.find(part) != std::wstring::npos)
            return true;
    return false;
}

namespace {
typedef int(__stdcall* TraceletCountFn)();
typedef int(__stdcall* TraceletEntryFn)(int, int*, char*, int);
typedef void(__stdcall* TraceletClearFn)();

HMODULE TraceletModule(const std::wstring& path)
{
    // Finds the module only if it is already loaded and takes no reference, so the handle must not
    // be freed.
    return GetModuleHandleW(path.c_str());
}
} // namespace

// The result is also empty when the trace DLL is not loaded or lacks the exports, so an empty list
// alone does not prove that nothing was traced.
std::vector<TraceLines::Entry> TraceLines::Read(const std::wstring& traceletPath)
{
    std::vector<Entry> out;
    HMODULE m = TraceletModule(traceletPath);
    if (m == nullptr)
        return out;
    auto count = reinterpret_cast<TraceletCountFn>(reinterpret_cast<void*>(GetProcAddress(m, "TraceletCount")));
    auto entry = reinterpret_cast<TraceletEntryFn>(reinterpret_cast<void*>(GetProcAddress(m, "TraceletEntry")));
    if (count == nullptr || entry == nullptr)
        return out;
    int n = count();
    std::vector<char> buffer(70000);
    for (int i = 0; i < n; ++i) {
        int args[4] = {};
        int length = entry(i, args, buffer.data(), static_cast<int>(buffer.size()));
        // A negative length ends the reading but keeps the entries gathered so far.
        if (length < 0)
            break;
        out.push_back(Entry { args[0], args[1], args[2], args[3], std::string(buffer.data()) });
    }
    return out;
}

void TraceLines::Clear(const std::wstring& traceletPath)
{
    HMODULE m = TraceletModule(traceletPath);
    if (m == nullptr)
        return;
    if (auto clear = reinterpret_cast<TraceletClearFn>(reinterpret_cast<void*>(GetProcAddress(m, "TraceletClear"))))
        clear();
}

// --- status ------------------------------------------------------------------

void __stdcall StatusRecorder::Callback(void* user, const UploadStatus* status)
{
    auto* self = static_cast<StatusRecorder*>(user);
    size_t index;
    {
        std::lock_guard<std::mutex> guard(self->m_lock);
        self->m_records.push_back(*status);
        // Taken under the same lock as the push, so the index belongs to this record.
        index = self->m_records.size() - 1;
    }
    self->m_changed.notify_all();
    // Called after the lock is released, so the handler may use Records or Count without deadlock.
    // The worker waits until it returns. onReport is read without the lock, so set it before a
    // task starts.
    if (self->onReport)
        self->onReport(*status, index);
}

std::vector<UploadStatus> StatusRecorder::Records()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_records;
}

size_t StatusRecorder::Count()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_records.size();
}

// The predicate runs with the lock held and must not call the recorder's own methods. It is tested
// before the first wait, so records that already arrived count.
bool StatusRecorder::WaitFor(const std::function<bool(const std::vector<UploadStatus>&)>& pred,
                             std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, timeout, [&] { return pred(m_records); });
}

bool StatusRecorder::WaitForEnd(int32_t endStep, std::chrono::milliseconds timeout)
{
    // True means the task ended, not that it succeeded. With endStep 3, both (3,1) and a failure
    // such as (1,3) end the wait, while (1,1) does not. Records of an earlier task count too, so
    // call Clear between tasks.
    return WaitFor(
        [endStep](const std::vector<UploadStatus>& r) {
            for (const auto& s : r)
                if (s.State == StateFailed || s.State == StateCanceled || (s.Step == endStep && s.State == StateDone))
                    return true;
            return false;
        },
        timeout);
}

void StatusRecorder::Clear()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_records.clear();
}

std::vector<std::pair<int, int>> Transitions(const std::vector<UploadStatus>& records)
{
    std::vector<std::pair<int, int>> out;
    // Leaves out progress records, whose number varies with the transfer: {5,2,0,0} is kept as
    // (5,2), {5,2,65536,200000} is dropped.
    for (const auto& s : records)
        if (s.Sent == 0 && s.Total == 0)
            out.emplace_back(s.Step, s.State);
    return out;
}

std::vector<UploadStatus> Progress(const std::vector<UploadStatus>& records)
{
    std::vector<UploadStatus> out;
    for (const auto& s : records)
        if (s.Total != 0)
            out.push_back(s);
    return out;
}

std::string Describe(const std::vector<UploadStatus>& records)
{
    // Gives text for failure messages, such as "(3,1) (5,2,65536/200000) ".
    std::ostringstream os;
    for (const auto& s : records) {
        os << "(" << s.Step << "," << s.State;
        if (s.Total != 0)
            os << "," << s.Sent << "/" << s.Total;
        os << ") ";
    }
    return os.str();
}

// --- peer ----------------------------------------------------------------------

namespace {

bool g_wsaStarted = false;

// Turns "4f4b" into "OK". A leftover odd digit is ignored, and a pair that does not start with a
// hex digit makes stoi throw.
std::string HexDecode(const std::string& hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// Each line is one record of tab-separated key=hex fields: "op=6c6f67" stores "log" under "op".
// Hex keeps tabs and line breaks inside a value from splitting it. Fields without "=" are skipped.
std::vector<PeerRecord> ParseRecords(const std::string& text)
{
    std::vector<PeerRecord> out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty())
            continue;
        PeerRecord rec;
        std::istringstream fields(line);
        std::string field;
        while (std::getline(fields, field, '\t')) {
            size_t eq = field.find('=');
            if (eq != std::string::npos)
                rec[field.substr(0, eq)] = HexDecode(field.substr(eq + 1));
        }
        out.push_back(rec);
    }
    return out;
}

// One request to the peer's control port (plain sockets, apart from WinINet).
bool Control(const std::string& method, const std::string& path, const std::string& body, std::string& reply)
{
    if (!g_wsaStarted) {
        WSADATA data;
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
            return false;
        g_wsaStarted = true;
    }
    int port = SitePeer::Port("CTRL");
    if (port <= 0)
        return false;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        return false;
    // In milliseconds. A silent peer ends the receive loop after ten seconds instead of hanging
    // the test.
    DWORD timeout = 10000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof(timeout));
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<u_short>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        closesocket(s);
        return false;
    }
    // The receive loop below reads until the peer closes, which is why the request asks for
    // Connection: close.
    std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\n\r\n" + body;
    send(s, request.data(), static_cast<int>(request.size()), 0);
    std::string response;
    char buffer[65536];
    int n;
    while ((n = recv(s, buffer, sizeof(buffer), 0)) > 0)
        response.append(buffer, static_cast<size_t>(n));
    closesocket(s);
    size_t split = response.find("\r\n\r\n");
    // The first 12 characters hold the version and status code. An empty or cut-off reply fails
    // both comparisons and returns false.
    if (response.compare(0, 12, "HTTP/1.0 200") != 0 && response.compare(0, 12, "HTTP/1.1 200") != 0)
        return false;
    reply = split == std::string::npos ? std::string() : response.substr(split + 4);
    return true;
}

} // namespace

bool SitePeer::Available()
{
    // Looks only at the configured ports and does not contact the peer.
    return Port("TLS") > 0 && Port("CTRL") > 0;
}

int SitePeer::Port(const char* which)
{
    // "CTRL" reads RW_SITE_CTRL_PORT. Unset or non-numeric values give 0, which callers treat as
    // no peer.
    std::string value = EnvOr((std::string("RW_SITE_") + which + "_PORT").c_str());
    return value.empty() ? 0 : std::atoi(value.c_str());
}

bool SitePeer::Reset(const std::string& json)
{
    std::string reply;
    return Control("POST", "/control/reset", json, reply);
}

std::vector<PeerRecord> SitePeer::Log()
{
    std::string reply;
    // A failed request also gives an empty list.
    if (!Control("GET", "/control/log", "", reply))
        return {};
    return ParseRecords(reply);
}

std::vector<PeerRecord> SitePeer::Sessions()
{
    std::string reply;
    if (!Control("GET", "/control/sessions", "", reply))
        return {};
    return ParseRecords(reply);
}

std::vector<PeerRecord> SitePeer::Requests(const std::string& op)
{
    std::vector<PeerRecord> out;
    // Each call fetches the whole log again. A record without "op" compares as an empty string.
    for (auto& r : Log())
        if (r["op"] == op)
            out.push_back(r);
    return out;
}

std::wstring SitePeer::DataFile(const PeerRecord& session)
{
    auto it = session.find("file");
    // The peer reports a Linux path, converted here so that ReadBytes can open it.
    return it == session.end() ? std::wstring() : LinuxToWindowsPath(it->second);
}

// --- message boxes ---------------------------------------------------------------

std::wstring CloseMessageBox(const wchar_t* caption, std::chrono::milliseconds timeout)
{
    // MessageBox blocks its own thread until closed, so call this from another one. An empty
    // result means the time ran out or the box had no text.
    auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        HWND box = FindWindowW(L"#32770", caption);
        if (box != nullptr) {
            wchar_t text[1024] = {};
            // The text is read before OK is posted, because the box is gone once it handles the
            // command.
            GetDlgItemTextW(box, 0xFFFF, text, 1024);
            PostMessageW(box, WM_COMMAND, IDOK, 0);
            return text;
        }
        Sleep(50);
    }
    return std::wstring();
}
