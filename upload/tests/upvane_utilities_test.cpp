// The uploader's own text helpers, linked from its core library.
#include <gtest/gtest.h>

#include <utility>

#include "Utilities.h"

TEST(UpvaneUtilities, QualifiedFunctionNameKeepsTheScopedNameOnly)
{
    // __PRETTY_FUNCTION__ texts and the names logged for them.
    const std::pair<const char*, const wchar_t*> cases[] = {
        {"void Uploader::Start(int)", L"Uploader::Start"},
        {"static std::vector<int> Cache::Get(const std::map<int, int>&) const", L"Cache::Get"},
        {"const char *Site::Name()", L"Site::Name"},
        {"void Queue<std::pair<int, int> >::Push(int)", L"Queue<std::pair<int, int> >::Push"},
        {"void Box<T>::Put(T) [with T = int]", L"Box<int>::Put"},
        {"main", L"main"},
        {"", L""},
    };
    for (const auto& [pretty, name] : cases)
        EXPECT_EQ(QualifiedFunctionName(pretty), name) << pretty;
    EXPECT_EQ(QualifiedFunctionName(nullptr), L"");
}
