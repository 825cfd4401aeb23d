// The server as a COM citizen: its one export, class object, factory and the
// node's interface answers.
#include <cstring>
#include <set>

#include "glimmet_support.h"

namespace {

using gt::Ref;

// Matches no row of the server's class table.
const GUID kUnknownClass = {0x01234567, 0x89AB, 0xCDEF, {1, 2, 3, 4, 5, 6, 7, 8}};

// What a creating call hands out through out: an object with one reference (released
// here) when it succeeds, nil when it fails.
void ExpectHandedOut(HRESULT hr, void* out, const char* what) {
    if (SUCCEEDED(hr)) {
        // A fatal assertion in a helper returns from the helper only. That keeps the Release below
        // off a null pointer, while the caller's loop goes on to its next case.
        ASSERT_NE(out, nullptr) << what;
        // Release returning 0 proves that the count was exactly 1, and it also frees the object.
        EXPECT_EQ(static_cast<IUnknown*>(out)->Release(), 0u) << what << ": handed out with one reference";
    } else {
        EXPECT_EQ(out, nullptr) << what;
    }
}

// Names of the DLL's exports and imported modules, read from its PE image.
struct PeTables {
    std::vector<std::string> exports;
    std::vector<std::string> imports;
};

// A module handle is the address where the image is mapped, so the table's relative addresses can
// be added to it directly. The names are copied into strings, so the result does not point into
// the module.
PeTables ReadTables(HMODULE m) {
    PeTables t;
    auto base = reinterpret_cast<const std::uint8_t*>(m);
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    // The 32-bit header layout is assumed, so this reader suits a 32-bit module only; the data
    // directories lie elsewhere in a 64-bit header.
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& ed = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    // A zero address means that the image has no such table; without the test, the module's own
    // first bytes would be read as one.
    if (ed.VirtualAddress) {
        auto dir = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + ed.VirtualAddress);
        auto names = reinterpret_cast<const DWORD*>(base + dir->AddressOfNames);
        for (DWORD i = 0; i < dir->NumberOfNames; ++i)
            t.exports.push_back(reinterpret_cast<const char*>(base + names[i]));
        // The function count includes exports by ordinal alone, which the name list leaves out.
        // The marker makes such an export show up in the comparison.
        if (dir->NumberOfFunctions != dir->NumberOfNames) t.exports.push_back("<unnamed ordinal>");
    }
    const IMAGE_DATA_DIRECTORY& id = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (id.VirtualAddress) {
        // The descriptors have no count: the array ends with a zeroed entry, whose Name of 0 stops
        // the loop.
        for (auto d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + id.VirtualAddress); d->Name; ++d)
            t.imports.push_back(reinterpret_cast<const char*>(base + d->Name));
    }
    return t;
}

TEST(GlimmetModule, LoadsByPathAndExportsOnlyDllGetClassObject) {
    ASSERT_NE(gt::Module(), nullptr) << "Glimmet.dll beside the test exe";
    ASSERT_NE(gt::GetClassObject(), nullptr);
    const PeTables t = ReadTables(gt::Module());
    // An exact comparison, so an extra export or a decorated stdcall name fails as well as a
    // missing one.
    EXPECT_EQ(t.exports, std::vector<std::string>{"DllGetClassObject"});
    EXPECT_EQ(GetProcAddress(gt::Module(), "DllCanUnloadNow"), nullptr);
    EXPECT_EQ(GetProcAddress(gt::Module(), "DllRegisterServer"), nullptr);
}

TEST(GlimmetModule, ImportsOnlyTheSystem) {
    const std::set<std::string> allowed = {"kernel32.dll", "msvcrt.dll"};
    // The range keeps the temporary tables alive for the whole loop, and each name is a copy that
    // can be changed.
    for (std::string name : ReadTables(gt::Module()).imports) {
        // Windows ignores case in module names, so the import table may spell them either way. The
        // cast is needed because tolower is undefined for negative char values.
        for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_TRUE(allowed.count(name)) << "imports " << name;
    }
}

TEST(GlimmetModule, IdentifiersMatchTheirTextForm) {
    struct Case {
        const GUID* id;
        const wchar_t* text;
    } cases[] = {
        {&ve::CLSID_Glimmet, L"{F590E2B0-C009-4BAA-8293-6838D8A6B63E}"},
        {&ve::IID_IGlimmet, L"{A91C9247-7AEF-4774-A96E-BEA4F550C61E}"},
        {&ve::IID_IDibImage, L"{2E1ADF80-6F97-47F5-A3AA-9EB80EE12D3F}"},
        {&ve::IID_IVideoInput, L"{8F310739-7304-4FB9-B4C4-FF7B3B48D98E}"},
        {&ve::IID_IVideoOutput, L"{30D4D994-A15B-4C2E-8277-66D0A8AA1B4F}"},
    };
    for (const Case& c : cases) {
        wchar_t text[40] = {};
        // The text form has 38 characters with its braces, and the returned count includes the
        // terminator.
        ASSERT_EQ(StringFromGUID2(*c.id, text, 40), 39);
        EXPECT_STREQ(text, c.text);
    }
}

// ------------------------------------------------------- DllGetClassObject

struct ClassObjectCase {
    const char* what;
    const GUID* clsid;
    const GUID* iid;
    HRESULT expected;
};

TEST(GlimmetModule, DllGetClassObjectAnswers) {
    // The rows with two wrong ids fix the order of the checks: a bad interface id wins over an
    // unknown class, so that row expects E_NOINTERFACE.
    const ClassObjectCase cases[] = {
        {"factory", &ve::CLSID_Glimmet, &IID_IClassFactory, S_OK},
        {"as IUnknown", &ve::CLSID_Glimmet, &IID_IUnknown, S_OK},
        {"unknown class", &kUnknownClass, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
        {"unknown class as IUnknown", &kUnknownClass, &IID_IUnknown, CLASS_E_CLASSNOTAVAILABLE},
        {"node interface from the server", &ve::CLSID_Glimmet, &ve::IID_IGlimmet, E_NOINTERFACE},
        {"interface id is tested first", &kUnknownClass, &ve::IID_IVideoInput, E_NOINTERFACE},
        {"interface id as class id", &ve::IID_IGlimmet, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
    };
    for (const ClassObjectCase& c : cases) {
        void* out = reinterpret_cast<void*>(0x13572468);  // must be overwritten either way
        const HRESULT hr = gt::GetClassObject()(*c.clsid, *c.iid, &out);
        EXPECT_EQ(hr, c.expected) << c.what;
        ExpectHandedOut(hr, out, c.what);
    }
    EXPECT_EQ(gt::GetClassObject()(ve::CLSID_Glimmet, IID_IClassFactory, nullptr), E_POINTER);
}

// ------------------------------------------------------------- the factory

TEST(GlimmetFactory, QueryInterfaceAndCounting) {
    Ref<IClassFactory> f = gt::Factory();
    ASSERT_TRUE(f);
    struct Case {
        const GUID* iid;
        HRESULT expected;
    } cases[] = {
        {&IID_IUnknown, S_OK},
        {&IID_IClassFactory, S_OK},
        {&ve::IID_IGlimmet, E_NOINTERFACE},
        {&ve::IID_IMediaStream, E_NOINTERFACE},
    };
    for (const Case& c : cases) {
        void* out = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(f->QueryInterface(*c.iid, &out), c.expected);
        if (c.expected == S_OK) {
            // The factory has a single interface, so both accepted ids lead to the same pointer.
            EXPECT_EQ(out, static_cast<void*>(f.get()));
            // The query took the count from 1 to 2; going back to 1 shows that it added exactly
            // one reference.
            EXPECT_EQ(f->Release(), 1u);
        } else {
            EXPECT_EQ(out, nullptr);
        }
    }
    EXPECT_EQ(f->QueryInterface(IID_IClassFactory, nullptr), E_POINTER);
    EXPECT_EQ(f->AddRef(), 2u);
    EXPECT_EQ(f->Release(), 1u);
    // Paired, so the module's lock count ends where it began for the tests that follow.
    EXPECT_EQ(f->LockServer(TRUE), S_OK);
    EXPECT_EQ(f->LockServer(FALSE), S_OK);
}

struct CreateCase {
    const char* what;
    bool withOuter;
    const GUID* iid;
    HRESULT expected;
};

TEST(GlimmetFactory, CreateInstanceAnswers) {
    Ref<IClassFactory> f = gt::Factory();
    ASSERT_TRUE(f);
    gt::FakeStream outer;  // any IUnknown serves as the would-be outer object
    // An outer object is refused for every id here except IUnknown. With IUnknown the call
    // succeeds, yet the new object stands alone, so its single Release still returns 0.
    const CreateCase cases[] = {
        {"IGlimmet", false, &ve::IID_IGlimmet, S_OK},
        {"IVideoInput", false, &ve::IID_IVideoInput, S_OK},
        {"IVideoOutput", false, &ve::IID_IVideoOutput, S_OK},
        {"IUnknown", false, &IID_IUnknown, S_OK},
        {"IMediaStream is not asked for", false, &ve::IID_IMediaStream, E_NOINTERFACE},
        {"IDibImage belongs to the bitmap", false, &ve::IID_IDibImage, E_NOINTERFACE},
        {"IClassFactory", false, &IID_IClassFactory, E_NOINTERFACE},
        {"outer with IUnknown", true, &IID_IUnknown, S_OK},
        {"outer with IGlimmet", true, &ve::IID_IGlimmet, CLASS_E_NOAGGREGATION},
        {"outer with IMediaStream", true, &ve::IID_IMediaStream, CLASS_E_NOAGGREGATION},
    };
    for (const CreateCase& c : cases) {
        // Neither null nor a valid object, so each call has to overwrite it, whether it succeeds
        // or fails.
        void* out = reinterpret_cast<void*>(0x2468);
        const HRESULT hr = f->CreateInstance(c.withOuter ? static_cast<IUnknown*>(&outer) : nullptr, *c.iid, &out);
        EXPECT_EQ(hr, c.expected) << c.what;
        ExpectHandedOut(hr, out, c.what);
    }
    EXPECT_EQ(outer.ref.load(), 1) << "the outer object is not kept";
    EXPECT_EQ(f->CreateInstance(nullptr, ve::IID_IGlimmet, nullptr), E_POINTER);
}

// ------------------------------------------------------------ the node

TEST(GlimmetNode, QueryInterfaceAnswers) {
    gt::Node n = gt::NewNode();
    ASSERT_TRUE(n.glimmet && n.input && n.output && n.stream);
    Ref<IUnknown> identity;
    // The reference pointer for the test: each part must return this same address when asked for
    // IUnknown.
    ASSERT_EQ(n.glimmet->QueryInterface(IID_IUnknown, identity.pv()), S_OK);

    // IMediaStream is refused although the node implements it; callers reach that part through
    // GetOutput.
    struct Case {
        const char* what;
        const GUID* iid;
        HRESULT expected;
    } cases[] = {
        {"IGlimmet", &ve::IID_IGlimmet, S_OK},
        {"IVideoInput", &ve::IID_IVideoInput, S_OK},
        {"IVideoOutput", &ve::IID_IVideoOutput, S_OK},
        {"IUnknown", &IID_IUnknown, S_OK},
        {"IMediaStream", &ve::IID_IMediaStream, E_NOINTERFACE},
        {"IAudioInput", &ve::IID_IAudioInput, E_NOINTERFACE},
        {"IDibImage", &ve::IID_IDibImage, E_NOINTERFACE},
        {"IClassFactory", &IID_IClassFactory, E_NOINTERFACE},
    };
    // Every part answers alike, the stream part included.
    IUnknown* parts[] = {n.glimmet.get(), n.input.get(), n.output.get(), n.stream.get(), identity.get()};
    // Each part has its own function table, so each is asked separately. The same answers show
    // that they all forward to the one non-delegating query.
    for (IUnknown* part : parts) {
        for (const auto& c : cases) {
            void* out = reinterpret_cast<void*>(0x77);
            EXPECT_EQ(part->QueryInterface(*c.iid, &out), c.expected) << c.what;
            if (c.expected == S_OK) {
                ASSERT_NE(out, nullptr);
                // The cast from void* works because each of these interfaces begins with the
                // IUnknown functions.
                Ref<IUnknown> got(static_cast<IUnknown*>(out));
                Ref<IUnknown> again;
                got->QueryInterface(IID_IUnknown, again.pv());
                EXPECT_EQ(again.get(), identity.get()) << c.what << ": one identity";
            } else {
                EXPECT_EQ(out, nullptr) << c.what;
            }
        }
        EXPECT_EQ(part->QueryInterface(ve::IID_IGlimmet, nullptr), E_POINTER);
        EXPECT_EQ(part->QueryInterface(ve::IID_IMediaStream, nullptr), E_POINTER);
        EXPECT_EQ(part->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    }
    EXPECT_EQ(n.glimmet->GetImage(nullptr), E_POINTER);
    EXPECT_EQ(n.output->GetOutput(nullptr), E_POINTER);
}

TEST(GlimmetNode, PartsShareOneCount) {
    gt::Node n = gt::NewNode();
    ASSERT_TRUE(n.stream);
    const ULONG base = gt::CountOf(n.glimmet.get());
    EXPECT_EQ(base, 4u);  // glimmet, input, output, stream
    EXPECT_EQ(n.input->AddRef(), base + 1);
    // The reference taken through the input part is given back through the stream part: 4 to 5 and
    // back to 4. With a count per interface the two numbers would not meet.
    EXPECT_EQ(n.stream->Release(), base);
    Ref<IMediaStream> s2;
    ASSERT_EQ(n.output->GetOutput(s2.put()), S_OK);
    // GetOutput hands out the node's own stream part, so a second call gives the same address and
    // only raises the shared count.
    EXPECT_EQ(s2.get(), n.stream.get());
    EXPECT_EQ(gt::CountOf(n.glimmet.get()), base + 1);
}

TEST(GlimmetNode, GetOutputDoesNotReleaseWhatTheOutPointerHeld) {
    gt::Node n = gt::NewNode();
    ASSERT_TRUE(n.output);
    // Garbage, as an uninitialised variable holds: must be overwritten, not released.
    IMediaStream* out = reinterpret_cast<IMediaStream*>(0xDEADBEEF);
    // An out parameter is write-only by COM convention. Calling Release through this address would
    // crash the test.
    ASSERT_EQ(n.output->GetOutput(&out), S_OK);
    EXPECT_EQ(out, n.stream.get());
    // The pointer is raw, so the reference that GetOutput added must be given back by hand.
    out->Release();
    // A live stream left in the variable keeps its count.
    gt::FakeStream other;
    out = &other;
    ASSERT_EQ(n.output->GetOutput(&out), S_OK);
    // Had the old value been released, the fake stream's count would be 0 here.
    EXPECT_EQ(other.ref.load(), 1);
    out->Release();
}

TEST(GlimmetNode, LastReleaseFreesTheNodeAndItsUpstream) {
    gt::FakeStream up;
    {
        gt::Node n = gt::NewNode();
        ASSERT_TRUE(n.input);
        ASSERT_EQ(n.input->SetInput(&up), S_OK);
        // One reference is the test's own and the other is the node's, taken by SetInput.
        EXPECT_EQ(up.ref.load(), 2);
    }
    // Leaving the scope drops the node's last reference, and its destruction must give back the
    // upstream without a SetInput(nullptr) first.
    EXPECT_EQ(up.ref.load(), 1);
}

}  // namespace
