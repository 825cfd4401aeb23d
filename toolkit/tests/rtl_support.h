// What the rtl tests share: an object that counts how many of its class are alive, for the
// lists that own (and free) what they hold, and the message of a raised error.
#pragma once

#include <functional>

#include "system.h"

struct TAliveCounted : TObject {
  RW_CLASS(TAliveCounted, TObject)
  static int Alive;
  TAliveCounted() { ++Alive; }
  ~TAliveCounted() override { --Alive; }
};

// The message of the E that f raises; "(none)" when it raises nothing.
template <class E>
UnicodeString RaisedMessage(const std::function<void()>& f) {
  try {
    f();
  } catch (const E& e) {
    return e.Message();
  }
  return L"(none)";
}
