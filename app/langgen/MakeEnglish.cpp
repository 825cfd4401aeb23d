// Writes the English language file at build time: the texts of the compiled-in forms (the
// same export as the MakeLangRes switch) plus the program's own texts, keyed as the program
// looks them up. Usage: MakeEnglish OUT.dat TEXTS.strings
#include <windows.h>

#include <cstdio>

#include "LangsExport.h"
#include "QzXMLDOM.h"
#include "WideFileUtils.h"
#include "strings.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: MakeEnglish OUT.dat TEXTS.strings\n");
    return 2;
  }
  try {
    UnicodeString out = argv[1];
    WideForceDirectories(WideExtractFileDir(WideExpandFileName(out)));
    if (!ExportFormResources(GetModuleHandleW(nullptr), true, out)) {
      std::fprintf(stderr, "MakeEnglish: no form resources\n");
      return 1;
    }
    TXMLDocument* loaded = LoadXMLDocumentFile(out);
    if (!loaded) return 1;
    XMLRef<IXMLDocument> doc = AdoptXMLDocument(loaded);
    XMLRef<IXMLElement> root = doc->GetDocumentElement();
    root->SetAttribute(L"Id", L"ENU");
    root->SetAttribute(L"name", L"English");
    root->SetAttribute(L"LangID", L"1033");
    root->SetAttribute(L"CodePage", L"1252");
    XMLRef<IXMLElement> strings = doc->CreateElement(L"Strings");
    TOwned<TStringList> lines(Create<TStringList>());
    lines->LoadFromFile(argv[2]);
    for (int i = 0; i < lines->Count(); ++i) {
      UnicodeString line = lines->Strings(i);
      size_t eq = line.find(L'=');
      if (line.empty() || line[0] == L'#' || eq == UnicodeString::npos) continue;
      XMLRef<IXMLElement> e = doc->CreateElement(line.substr(0, eq));
      e->SetText(line.substr(eq + 1));
      strings->AppendChild(e.get());
    }
    root->AppendChild(strings.get());
    if (!SaveXMLDocumentFile(doc.get(), out)) return 1;
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "MakeEnglish: %s\n", e.what());
    return 1;
  }
}
