// Test helpers shared by every module's tests (the include path of every rw_add_test
// executable has this folder):
//   ExpectRaises<EReadError>([&] { s.ReadBuffer(buf, 3); }, L"Stream read error");
//   ASSERT_TRUE(WaitUntil([&] { return pool.Idle(); }));
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>

namespace rwtest_detail {

template <class E>
std::wstring MessageOf(const E& e) {
  if constexpr (requires { e.Message(); }) {
    return std::wstring(e.Message());
  } else {
    std::wstring w;
    for (const char* p = e.what(); *p; ++p) w += static_cast<wchar_t>(static_cast<unsigned char>(*p));
    return w;
  }
}

inline std::string Narrow(std::wstring_view w) {
  std::string s;
  for (wchar_t c : w) s += c < 128 ? static_cast<char>(c) : '?';
  return s;
}

}  // namespace rwtest_detail

// Calls Fn and fails the test (at the caller's line) unless it raises E; with Text, the
// exception's message (Message() for toolkit exceptions, else what()) must equal Text too.
// Answers the exception for further checks, or nothing when none of type E was raised.
template <class E, class F>
std::optional<E> ExpectRaises(F&& Fn, std::wstring_view Text = {},
                              std::source_location Where = std::source_location::current()) {
  try {
    Fn();
  } catch (const E& e) {
    if (!Text.empty() && rwtest_detail::MessageOf(e) != Text) {
      ADD_FAILURE_AT(Where.file_name(), Where.line())
          << "raised with the message \"" << rwtest_detail::Narrow(rwtest_detail::MessageOf(e))
          << "\", expected \"" << rwtest_detail::Narrow(Text) << "\"";
    }
    return e;
  } catch (...) {
    ADD_FAILURE_AT(Where.file_name(), Where.line()) << "raised another exception than the expected one";
    return std::nullopt;
  }
  ADD_FAILURE_AT(Where.file_name(), Where.line()) << "raised nothing; an exception was expected";
  return std::nullopt;
}

// Waits until Done() answers true or TimeoutMs passed, calling it every few milliseconds;
// answers its last answer. A state a test claims is waited for, never slept for: a slow
// machine then fails (with the deadline) instead of passing by accident.
template <class F>
bool WaitUntil(F&& Done, int TimeoutMs = 10000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  while (!Done()) {
    if (std::chrono::steady_clock::now() >= deadline) return Done();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Watches Holds() for ForMs milliseconds, calling it every few milliseconds (and Step
// between the looks, e.g. a message pump); answers false as soon as it answers false. For
// what must not happen after an action (no report after Stop): the test states the
// condition and watches it for the whole span, instead of sleeping and looking once.
template <class F, class S>
bool HoldsFor(F&& Holds, int ForMs, S&& Step) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ForMs);
  do {
    if (!Holds()) return false;
    Step();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  } while (std::chrono::steady_clock::now() < until);
  return Holds();
}

template <class F>
bool HoldsFor(F&& Holds, int ForMs) {
  return HoldsFor(std::forward<F>(Holds), ForMs, [] {});
}

// Calls Done once after the last test of the run, as program exit would, so that what the
// code under test keeps for the whole process is gone before the toolkit's leak check:
//   [[maybe_unused]] const auto* const kPool = AtEndOfRun(FreeHttpThreadPool);
inline ::testing::Environment* AtEndOfRun(void (*Done)()) {
  class TAtEnd : public ::testing::Environment {
  public:
    explicit TAtEnd(void (*ADone)()) : FDone(ADone) {}
    void TearDown() override { FDone(); }

  private:
    void (*FDone)();
  };
  return ::testing::AddGlobalTestEnvironment(new TAtEnd(Done));
}
