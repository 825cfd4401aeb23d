// Defined properties of the streaming tests' own classes (toolkit filer): a list of strings
// and a binary value, streamed by the object itself as string lists and pictures are.
#pragma once

#include <string>
#include <vector>

#include "filer.h"
#include "streams.h"

// Items as a list of strings under Name; written only when not empty.
inline void DefineStringsProperty(TFiler* Filer, const UnicodeString& Name,
                                  std::vector<UnicodeString>& Items) {
  Filer->DefineProperty(
      Name,
      [&Items](TReader& r) {
        Items.clear();
        r.ReadListBegin();
        while (!r.EndOfList()) Items.push_back(r.ReadString());
        r.ReadListEnd();
      },
      [&Items](TWriter& w) {
        w.WriteListBegin();
        for (const UnicodeString& s : Items) w.WriteString(s);
        w.WriteListEnd();
      },
      !Items.empty());
}

// Bytes as a binary value under Name; written only when not empty.
inline void DefineBytesProperty(TFiler* Filer, const UnicodeString& Name, std::string& Bytes) {
  Filer->DefineBinaryProperty(
      Name,
      [&Bytes](TStream& s) {
        Bytes.assign(static_cast<size_t>(s.Size()), '\0');
        if (!Bytes.empty()) s.ReadBuffer(Bytes.data(), static_cast<int32_t>(Bytes.size()));
      },
      [&Bytes](TStream& s) {
        if (!Bytes.empty()) s.WriteBuffer(Bytes.data(), static_cast<int32_t>(Bytes.size()));
      },
      !Bytes.empty());
}
