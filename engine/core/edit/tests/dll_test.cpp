// The editing service as the program reaches it: Corvane.dll's entry, when
// the DLLs are built in this build folder and the service is wired in.
#include <cstdlib>

#include "edit_support.h"

namespace edit_test {
namespace {

// Counts the events and keeps the path of the last one, so a single Load can be checked both for
// how often it reported and for what. Its answer of -1 is the one Recorder gives in the load
// tests.
class Listener final : public ComObject<IEventListener> {
public:
    int events = 0;
    std::wstring path;
    HRESULT VE_CALL OnEvent(void*, EngineEvent* ev) override {
        ++events;
        path = ev->Path;
        ev->Answer = -1;
        return 0;
    }
};

TEST(CorvaneDll, CreateServiceInstanceAnswersTheEditingService) {
    const char* bin = std::getenv("RW_BIN_DIR");
    if (!bin) GTEST_SKIP() << "RW_BIN_DIR not set";
    std::wstring dll = L"Z:";
    // RW_BIN_DIR holds a slash path, so /build/bin becomes Z:\build\bin. Going through unsigned
    // char keeps a byte above 0x7F from being sign-extended into a wrong wide character.
    for (const char* p = bin; *p; ++p) dll += *p == '/' ? L'\\' : wchar_t(static_cast<unsigned char>(*p));
    dll += L"\\Corvane.dll";
    // The altered search path makes Windows look for the DLL's own dependencies in its folder
    // instead of the test program's. It needs the absolute path built above.
    HMODULE lib = LoadLibraryExW(dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!lib) GTEST_SKIP() << "Corvane.dll is not built in this build folder";
    using Entry = HRESULT(__stdcall*)(ICorvane**);
    auto entry = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(lib, "CreateServiceInstance")));
    ASSERT_NE(entry, nullptr);
    ICorvane* raw = nullptr;
    const HRESULT hr = entry(&raw);
    ASSERT_EQ(hr, S_OK);
    // By COM convention the out pointer arrives with a reference counted for the caller, so it is
    // adopted without adding another.
    auto svc = ComPtr<ICorvane>::Adopt(raw);
    auto listener = MakeCom<Listener>();
    ASSERT_EQ(svc->AddListener(listener.get()), S_OK);
    auto prog = NewProgram(svc.get());
    EXPECT_EQ(Save(prog.get()),
              L"VEPROJECT 1\r\nrate 1000\r\ntrack video\r\ntrack audio 1\r\ntrack audio 2\r\nend");
    const std::wstring text =
        L"VEPROJECT 1\r\nrate 1000\r\n"
        L"media 1 kind=1 dur=4000 size=7 v=64x48 fps=25/1 dar=4:3 a=44100/1 name=\"x\" path=\"Z:\\\\nowhere\\\\x.avi\"\r\n"
        L"track video\r\n"
        L"clip type=video media=1 pos=0 in=0 out=4000 resize=4 crop=0,0,0,0 rot=0 flip=0 effect=0 interlace=0 "
        L"bright=0 contrast=0 sat=0\r\n"
        L"track audio 1\r\ntrack audio 2\r\nend";
    // S_FALSE is still a success code: the project is loaded, with its media offline. The extra
    // line break after "end" is accepted, and Save leaves it out again.
    EXPECT_EQ(Load(prog.get(), text + L"\r\n"), S_FALSE);
    EXPECT_EQ(listener->events, 1);
    // The project text doubles each backslash inside quotes; the path in the event has them single
    // again.
    EXPECT_EQ(listener->path, L"Z:\\nowhere\\x.avi");
    EXPECT_EQ(Save(prog.get()), text);
    EXPECT_EQ(Load(prog.get(), L"VEPROJECT 9"), ve::kStatusUnknownProject);
    EXPECT_EQ(svc->RemoveListener(listener.get()), S_OK);
}

}  // namespace
}  // namespace edit_test
