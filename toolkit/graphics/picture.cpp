// TPicture and the registry of picture file formats.
#include <algorithm>

#include "filer.h"
#include "graphics.h"

namespace {

struct TFileFormat {
  UnicodeString Extension;  // lower case, no dot
  UnicodeString Description;
  TGraphicClass GraphicClass;
};

// Kept for the whole process: pictures may be freed during static destruction.
std::vector<TFileFormat>& Formats() {
  // Created on the first call, so code that registers formats during static initialization finds
  // the list ready, with the two built-in formats first.
  static auto* list = new std::vector<TFileFormat>{
      {L"bmp", L"Bitmaps", TBitmap::StaticClass()},
      {L"ico", L"Icons", TIcon::StaticClass()},
  };
  return *list;
}

// Brings an extension to the stored form: ".BMP" and "bmp" both give "bmp". Only one leading dot
// is removed.
UnicodeString NormalExt(const UnicodeString& Ext) {
  UnicodeString e = Ext;
  if (!e.empty() && e[0] == L'.') e.erase(0, 1);
  return LowerCase(e);
}

}  // namespace

void TPicture::RegisterFileFormat(const UnicodeString& AExtension, const UnicodeString& ADescription,
                                  TGraphicClass AGraphicClass) {
  UnicodeString ext = NormalExt(AExtension);
  auto& list = Formats();
  // An extension has one entry at most: registering it again replaces its description and class in
  // place.
  for (auto& f : list)
    if (f.Extension == ext) {
      f.Description = ADescription;
      f.GraphicClass = AGraphicClass;
      return;
    }
  list.push_back({ext, ADescription, AGraphicClass});
}

void TPicture::UnregisterGraphicClass(TGraphicClass AClass) {
  auto& list = Formats();
  std::erase_if(list, [AClass](const TFileFormat& f) { return f.GraphicClass == AClass; });
}

TGraphicClass TPicture::FindGraphicClass(const UnicodeString& AExtension) {
  UnicodeString ext = NormalExt(AExtension);
  for (const auto& f : Formats())
    if (f.Extension == ext) return f.GraphicClass;
  return nullptr;
}

// ReadData finds the class of a streamed graphic here, so only registered classes can be loaded
// from a stream.
TGraphicClass TPicture::FindGraphicClassByName(const UnicodeString& AClassName) {
  for (const auto& f : Formats())
    if (SameText(f.GraphicClass->ClassName(), AClassName)) return f.GraphicClass;
  return nullptr;
}

// ---------------------------------------------------------------------------------------
RW_REGISTER(TPicture) {}

void TPicture::Destroy() {
  FreeAndNil(FGraphic);
  inherited::Destroy();
}

void TPicture::Changed(TObject*) {
  if (OnChange) OnChange(this);
}

// Takes ownership of Value, which must not be the graphic already held, since that one is freed
// here. The old graphic goes after FGraphic has been switched and before OnChange fires, so
// handlers see only the new one.
void TPicture::SetGraphicOwned(TGraphic* Value) {
  TGraphic* old = FGraphic;
  FGraphic = Value;
  if (FGraphic) FGraphic->OnChange = Bind(this, &TPicture::Changed);
  Free(old);
  Changed(this);
}

void TPicture::SetGraphic(TGraphic* Value) {
  if (!Value) {
    SetGraphicOwned(nullptr);
    return;
  }
  if (Value == FGraphic) return;
  // The caller keeps Value; the picture gets a copy of the same class. TOwned frees the copy if
  // Assign throws, and the current graphic then stays.
  TOwned<TGraphic> g(CreateFromClass<TGraphic>(Value->ClassType()));
  g->Assign(Value);
  SetGraphicOwned(g.release());
}

void TPicture::Assign(TPersistent* Source) {
  if (!Source) {
    SetGraphic(nullptr);
    return;
  }
  if (auto* p = dynamic_cast<TPicture*>(Source)) {
    if (p != this) SetGraphic(p->FGraphic);
    return;
  }
  if (auto* g = dynamic_cast<TGraphic*>(Source)) {
    SetGraphic(g);
    return;
  }
  inherited::Assign(Source);
}

// Reading this can change the picture: a graphic of another class, or none, is replaced by a new
// bitmap and OnChange fires. Icon does the same for icons.
TBitmap* TPicture::Bitmap() {
  if (!dynamic_cast<TBitmap*>(FGraphic)) SetGraphicOwned(Create<TBitmap>());
  return static_cast<TBitmap*>(FGraphic);
}

TIcon* TPicture::Icon() {
  if (!dynamic_cast<TIcon*>(FGraphic)) SetGraphicOwned(Create<TIcon>());
  return static_cast<TIcon*>(FGraphic);
}

void TPicture::LoadFromFile(const UnicodeString& FileName) {
  UnicodeString ext = NormalExt(ExtractFileExt(FileName));
  TGraphicClass c = FindGraphicClass(ext);
  if (!c) throw EInvalidGraphic(Format(SUnknownExtension, {ext}));
  TOwned<TGraphic> g(CreateFromClass<TGraphic>(c));
  // The file is read before the swap, so a failed load leaves the current graphic in place.
  g->LoadFromFile(FileName);
  SetGraphicOwned(g.release());
}

void TPicture::SaveToFile(const UnicodeString& FileName) {
  if (FGraphic) FGraphic->SaveToFile(FileName);
}

// The value is a length byte, that many bytes of class name, then the graphic's own data;
// WriteData must keep the same layout. Length 0 stands for an empty picture.
void TPicture::ReadData(TStream* Stream) {
  uint8_t len = 0;
  Stream->ReadBuffer(&len, 1);
  std::string name(len, '\0');
  if (len) Stream->ReadBuffer(name.data(), len);
  TGraphicClass c = len ? FindGraphicClassByName(AnsiToString(name)) : nullptr;
  if (!c) {
    // An unknown format leaves the picture empty; the rest of the value is skipped.
    SetGraphicOwned(nullptr);
    return;
  }
  TOwned<TGraphic> g(CreateFromClass<TGraphic>(c));
  g->ReadData(Stream);
  SetGraphicOwned(g.release());
}

void TPicture::WriteData(TStream* Stream) {
  std::string name = FGraphic ? StringToAnsi(FGraphic->ClassName()) : std::string();
  uint8_t len = uint8_t(std::min<size_t>(name.size(), 255));
  Stream->WriteBuffer(&len, 1);
  if (len) Stream->WriteBuffer(name.data(), len);
  if (FGraphic) FGraphic->WriteData(Stream);
}

// The last argument is true only for a graphic with content; the pointer is tested first because
// an empty picture has none.
void TPicture::DefineProperties(TFiler* Filer) {
  Filer->DefineBinaryProperty(
      L"Data", [this](TStream& s) { ReadData(&s); }, [this](TStream& s) { WriteData(&s); },
      FGraphic && !FGraphic->Empty());
}
