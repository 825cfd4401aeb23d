// A skin engine of its own per test, over a temporary skin folder that tests write into.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "QzSkinEngine.h"

class SkinEngineTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Writes Name into the skin folder (UTF-8) and loads it through the engine.
  bool Load(const std::wstring& Name, const std::string& Xml);
  void Write(const std::wstring& Name, const std::string& Xml);
  TSkinItem* Item(const std::wstring& Name) { return Engine->LookupSkinItem(Name); }
  TSkinItemPart* Part(const std::wstring& ItemName, int Id) { return TSkinItem::GetPart(Item(ItemName), Id); }
  TSkinItemState* State(const std::wstring& ItemName, int Id, int Index) {
    return TSkinItem::GetPartStateByIndex(Item(ItemName), Id, Index);
  }

  TQzSkinEngine* Engine = nullptr;
  std::wstring Folder;  // with a trailing backslash
};

// A Linux path from the test environment as Wine sees it.
std::wstring WinePath(const char* EnvName);
