/*
 * Writes a module's compiled-in forms to one XML file when a command-line switch asks for it.
 * Control passes from the switch handler to the switch parser and on to the export, which builds
 * an empty document and has the system's resource enumeration call back for the data resources.
 * Each form found is converted and added under the root. A context structure carries the root, the
 * mode and a caught error through the callback.
 */
#include "LangsExport.h"

#include <cstring>
#include <exception>

#include "QzXMLPersistent.h"
#include "WideFileUtils.h"
#include "streams.h"
#include "system.h"

bool IsFormResource(HMODULE Module, const wchar_t* Type, const wchar_t* Name) {
  // Integer identifiers are tested first, because such a Name is a number and not a pointer, and
  // reading Name[0] through it would fault.
  if (IS_INTRESOURCE(Name) || !Name || Name[0] != L'T') return false;
  HRSRC res = FindResourceW(Module, Name, Type);
  // Fewer than four bytes cannot hold the signature, and the comparison below would read past the
  // end.
  if (!res || SizeofResource(Module, res) < 4) return false;
  HGLOBAL global = LoadResource(Module, res);
  const void* data = global ? LockResource(global) : nullptr;
  return data && std::memcmp(data, "TPF0", 4) == 0;
}

bool AddFormResource(HMODULE Module, const wchar_t* Type, const wchar_t* Name, IXMLNode* Root, bool LanguageMode) {
  XMLRef<IXMLNode> forms = Root->EnsureChild(L"Forms");
  UnicodeString resName = Name;
  XMLRef<IXMLDocument> converted;
  // Conversion comes before any change to the children, so a form that fails leaves an existing
  // entry of that name in place.
  try {
    TResourceStream rs(Module, resName, Type);
    converted = AdoptXMLDocument(FormResourceToXML(rs, LanguageMode));
  } catch (const Exception& e) {
    throw EReadError(L"Form resource " + resName + L": " + e.Message());
  }
  XMLRef<IXMLNodeList> kids = forms->GetChildNodes();
  // Runs backwards so that a removal does not shift the children still to be visited.
  for (int i = kids->GetCount() - 1; i >= 0; --i) {
    XMLRef<IXMLNode> k = kids->GetItem(i);
    if (k->GetNodeType() == ntElement && SameXMLName(k->GetNodeName(), resName)) {
      XMLRef<IXMLNode> removed;
      forms->RemoveChild(k.get(), removed);
    }
  }
  XMLRef<IXMLElement> element = converted->GetDocumentElement();
  // The converted element belongs to its own document, so a copy made for Root's document is
  // appended.
  XMLRef<IXMLNode> copy = element->CloneToDocument(Root->GetOwnerDocument().get(), true);
  forms->AppendChild(copy.get());
  return true;
}

namespace {

struct TExportContext {
  IXMLNode* Root = nullptr;
  bool LanguageMode = false;
  std::exception_ptr Kept;
};

BOOL CALLBACK ExportProc(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR param) noexcept {
  auto* ctx = reinterpret_cast<TExportContext*>(param);
  // An error stops the enumeration here and is raised again once it returned.
  return GuardKeep(ctx->Kept, [&] {
           if (IsFormResource(module, type, name)) AddFormResource(module, type, name, ctx->Root, ctx->LanguageMode);
           return true;
         })
             ? TRUE
             : FALSE;
}

}  // namespace

bool ExportFormResources(HMODULE Module, bool LanguageMode, const UnicodeString& FileName) {
  XMLRef<IXMLDocument> doc = AdoptXMLDocument(TXMLDocument::CreateWithRoot(L"LanguageResource"));
  XMLRef<IXMLElement> root = doc->GetDocumentElement();
  TExportContext ctx;
  ctx.Root = root.get();
  ctx.LanguageMode = LanguageMode;
  BOOL ok = EnumResourceNamesW(Module, RT_RCDATA, ExportProc, reinterpret_cast<LONG_PTR>(&ctx));
  // Must come before the test of ok: a callback that stops also makes the enumeration return
  // FALSE, and the kept error would be lost behind a plain false.
  RethrowKept(ctx.Kept);
  if (!ok) return false;
  return SaveXMLDocumentFile(doc.get(), FileName);
}

bool MakeLanguageResourceOf(const wchar_t* CmdLine, HMODULE Module, UnicodeString& FileName) {
  UnicodeString value;
  // The language switch is looked for first and wins when both are given.
  bool language = WideFindCmdLineSwitchOf(CmdLine, L"MakeLangRes", L"-/", true, value);
  if (!language && !WideFindCmdLineSwitchOf(CmdLine, L"MakeFormRes", L"-/", true, value)) return false;
  // ":my.dat" becomes "my.dat"; a lone ":" becomes empty and so takes the default name.
  if (!value.empty() && value[0] == L':') value.erase(0, 1);
  if (value.empty()) value = language ? L"MakeNewLang.dat" : L"MakeForms.xml";
  FileName = value;
  return ExportFormResources(Module, language, value);
}

bool MakeLanguageResource(UnicodeString& FileName) {
  return MakeLanguageResourceOf(GetCommandLineW(), GetModuleHandleW(nullptr), FileName);
}

bool HandleResourceSwitchesOf(const wchar_t* CmdLine, HMODULE Module, const TResourceSwitchReport& Report,
                              int* ExitCode) {
  UnicodeString file;
  try {
    if (!MakeLanguageResourceOf(CmdLine, Module, file)) return false;
  } catch (const Exception& e) {
    // A form that does not convert fails the whole export: nothing was saved.
    Report(SMakeLangResFailed + e.Message(), false);
    if (ExitCode) *ExitCode = 1;
    return true;
  } catch (const std::exception& e) {
    Report(SMakeLangResFailed + Utf8ToString(e.what()), false);
    if (ExitCode) *ExitCode = 1;
    return true;
  }
  Report(SMakeLangResDone + file, true);
  if (ExitCode) *ExitCode = 0;
  return true;
}

bool HandleResourceSwitches(int* ExitCode) {
  return HandleResourceSwitchesOf(
      GetCommandLineW(), GetModuleHandleW(nullptr),
      [](const UnicodeString& text, bool success) {
        MessageBoxW(nullptr, text.c_str(), success ? L"Information" : L"Error",
                    MB_OK | (success ? MB_ICONINFORMATION : MB_ICONERROR));
      },
      ExitCode);
}
