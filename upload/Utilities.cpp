/*
 * Finds the paths of this module and of the process, converts text between UTF-16 and 8-bit code
 * pages, and takes apart function signatures, port numbers and source paths. The functions keep no
 * state, and the text helpers answer unusable input with an empty string or false.
 */
#include "Utilities.h"

#include <vector>

HMODULE ThisModule()
{
    HMODULE module = nullptr;
    // The address of a function in this module identifies it, whatever the file is called. The
    // reference count stays unchanged, so the handle must not be freed.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ThisModule), &module);
    return module;
}

namespace {

std::wstring ModuleFileName(HMODULE module)
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            return std::wstring();
        // A result that fills the whole buffer was cut off; only a shorter one is complete.
        if (n < buffer.size())
            return std::wstring(buffer.data(), n);
        // The buffer doubles from 260 up to 33280 characters; a path that does not fit even then
        // gives an empty string.
        if (buffer.size() >= 32768)
            return std::wstring();
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace

std::wstring ThisModulePath()
{
    return ModuleFileName(ThisModule());
}

std::wstring ThisModuleFolder()
{
    std::wstring path = ThisModulePath();
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring GetThisAppName()
{
    // A null module stands for the process's executable, not for this library.
    std::wstring path = ModuleFileName(nullptr);
    size_t slash = path.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    // Only the last extension goes: "my.app.exe" becomes "my.app".
    size_t dot = name.find_last_of(L'.');
    if (dot != std::wstring::npos)
        name.erase(dot);
    return name;
}

namespace {

std::string FromWide(UINT codePage, const std::wstring& text)
{
    if (text.empty())
        return std::string();
    // The first call measures, the second fills. With the length given, no terminator is counted
    // and embedded nulls are converted too.
    int n = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return std::string();
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring ToWide(UINT codePage, const std::string& text)
{
    if (text.empty())
        return std::wstring();
    int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0)
        return std::wstring();
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

} // namespace

std::string Utf16ToUtf8(const std::wstring& text)
{
    return FromWide(CP_UTF8, text);
}

std::wstring Utf8ToUtf16(const std::string& text)
{
    return ToWide(CP_UTF8, text);
}

std::wstring AnsiToUtf16(const std::string& text)
{
    return ToWide(CP_THREAD_ACP, text);
}

// Where c first stands outside template brackets, looking from the start or from the end;
// npos when nowhere.
static size_t FindOutsideBrackets(const std::string& text, char c, bool fromEnd)
{
    // Read backwards, a bracket pair begins with '>', so the two change roles and the depth still
    // rises on entry.
    const char opening = fromEnd ? '>' : '<', closing = fromEnd ? '<' : '>';
    int depth = 0;
    for (size_t k = 0; k < text.size(); ++k) {
        const size_t i = fromEnd ? text.size() - 1 - k : k;
        if (text[i] == opening)
            ++depth;
        else if (text[i] == closing)
            --depth;
        else if (text[i] == c && depth == 0)
            return i;
    }
    return std::string::npos;
}

std::wstring QualifiedFunctionName(const char* prettyFunction)
{
    if (prettyFunction == nullptr)
        return std::wstring();
    std::string text = prettyFunction;

    // Template arguments of the form " [with T = X]".
    std::string param, value;
    size_t with = text.find(" [with ");
    if (with != std::string::npos) {
        // Skips the seven characters of " [with ". Only the first argument is used: "T = A; U =
        // B]" gives T and A.
        std::string args = text.substr(with + 7);
        text.erase(with);
        size_t eq = args.find(" = ");
        if (eq != std::string::npos) {
            param = args.substr(0, eq);
            value = args.substr(eq + 3);
            size_t end = value.find_first_of(";]");
            if (end != std::string::npos)
                value.erase(end);
        }
    }

    // The parameter list begins at the first '(' outside template brackets.
    const size_t open = FindOutsideBrackets(text, '(', false);
    std::string head = open == std::string::npos ? text : text.substr(0, open);

    // The name is the last blank-separated token of what precedes it.
    const size_t blank = FindOutsideBrackets(head, ' ', true);
    std::string name = head.substr(blank == std::string::npos ? 0 : blank + 1);
    // A '*' or '&' of the return type can stand directly before the name.
    while (!name.empty() && (name[0] == '*' || name[0] == '&'))
        name.erase(0, 1);

    if (!param.empty()) {
        // For "Thread<T>::ThreadFunc" with T = UploaderImpl, "<T>" becomes "<UploaderImpl>". The
        // search goes on behind the inserted text, so that text is not replaced again.
        std::string from = "<" + param + ">";
        std::string to = "<" + value + ">";
        for (size_t pos = name.find(from); pos != std::string::npos; pos = name.find(from, pos + to.size()))
            name.replace(pos, from.size(), to);
    }
    return std::wstring(name.begin(), name.end());
}

bool ParsePortNumber(const std::wstring& digits, uint16_t& port)
{
    // Five digits give at most 99999, so the sum cannot overflow before the range check.
    if (digits.empty() || digits.size() > 5)
        return false;
    unsigned value = 0;
    for (wchar_t c : digits) {
        if (c < L'0' || c > L'9')
            return false;
        value = value * 10 + static_cast<unsigned>(c - L'0');
    }
    if (value > 65535)
        return false;
    port = static_cast<uint16_t>(value);
    return true;
}

std::wstring SourceFileName(const char* path)
{
    if (path == nullptr)
        return std::wstring();
    std::string text = path;
    size_t slash = text.find_last_of("\\/");
    if (slash != std::string::npos)
        text.erase(0, slash + 1);
    return std::wstring(text.begin(), text.end());
}
