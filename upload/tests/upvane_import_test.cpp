// The program links Upvane by import: the three exports resolve through the
// import library and keep their contract without any network.
#include <Upvaneer.h>

#include <gtest/gtest.h>

namespace {

std::wstring g_last;

void __stdcall KeepLine(const wchar_t* line)
{
    g_last = line;
}

} // namespace

TEST(UpvaneImport, ExportsResolveAndRefuseNullPointers)
{
    EXPECT_EQ(YTCreateUploader(nullptr), E_POINTER);
    EXPECT_EQ(YTDestroyUploader(nullptr), E_POINTER);
    EXPECT_EQ(YTSetLogFunction(nullptr), E_POINTER);
    EXPECT_EQ(YTSetLogFunction(&KeepLine), S_OK);

    Upvaneer* up = nullptr;
    ASSERT_EQ(YTCreateUploader(&up), S_OK);
    ASSERT_NE(up, nullptr);
    EXPECT_STREQ(up->GetVideoUrl(), "");
    up->SetTitle(L"A title");
    up->WaitForTask(); // no task: returns at once
    EXPECT_TRUE(g_last.empty());
    EXPECT_EQ(YTDestroyUploader(up), S_OK);
}

TEST(UpvaneImport, ExportNamesAreUndecorated)
{
    HMODULE module = GetModuleHandleW(L"Upvane.dll");
    ASSERT_NE(module, nullptr);
    for (const char* name : { "YTCreateUploader", "YTDestroyUploader", "YTSetLogFunction" })
        EXPECT_NE(GetProcAddress(module, name), nullptr) << name;
    EXPECT_EQ(GetProcAddress(module, "YTCreateUploader@4"), nullptr);
    EXPECT_EQ(GetProcAddress(module, "_YTCreateUploader@4"), nullptr);
}
