// What the rtl tests share: an object that counts how many of its class are alive, for the
// lists that own (and free) what they hold.
#pragma once

#include "system.h"

struct TAliveCounted : TObject {
  RW_CLASS(TAliveCounted, TObject)
  static int Alive;
  TAliveCounted() { ++Alive; }
  ~TAliveCounted() override { --Alive; }
};
