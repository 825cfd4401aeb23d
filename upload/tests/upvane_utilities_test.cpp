// The uploader's own text helpers, linked from its core library.
#include <gtest/gtest.h>

#include "Utilities.h"

TEST(UpvaneUtilities, QualifiedFunctionNameKeepsTheScopedNameOnly)
{
    struct Case {
        const char* pretty;
        const wchar_t* name;
    } cases[] = {
        {"void Uploader::Start(int)", L"Uploader::Start"},
        {"static std::vector<int> Cache::Get(const std::map<int, int>&) const", L"Cache::Get"},
        {"const char *Site::Name()", L"Site::Name"},
        {"void Queue<std::pair<int, int> >::Push(int)", L"Queue<std::pair<int, int> >::Push"},
        {"void Box<T>::Put(T) [with T = int]", L"Box<int>::Put"},
        {"main", L"main"},
        {"", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QualifiedFunctionName(c.pretty), c.name) << c.pretty;
    EXPECT_EQ(QualifiedFunctionName(nullptr), L"");
}
