// Saves pixels and screen areas as PNG files, for screenshots a test run keeps as
// artifacts. The file is written without compression (stored deflate blocks), so it needs
// no codec and reads the same everywhere.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace rwpng {

inline uint32_t Crc(const uint8_t* p, size_t n, uint32_t c = 0xFFFFFFFFu) {
  static uint32_t table[256];
  static bool ready = false;
  if (!ready) {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t v = i;
      for (int k = 0; k < 8; ++k) v = (v & 1) ? 0xEDB88320u ^ (v >> 1) : v >> 1;
      table[i] = v;
    }
    ready = true;
  }
  for (size_t i = 0; i < n; ++i) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  return c;
}

inline void Be32(std::vector<uint8_t>& o, uint32_t v) {
  o.push_back(uint8_t(v >> 24));
  o.push_back(uint8_t(v >> 16));
  o.push_back(uint8_t(v >> 8));
  o.push_back(uint8_t(v));
}

inline void Chunk(std::vector<uint8_t>& o, const char* type, const std::vector<uint8_t>& data) {
  Be32(o, uint32_t(data.size()));
  size_t start = o.size();
  o.insert(o.end(), type, type + 4);
  o.insert(o.end(), data.begin(), data.end());
  Be32(o, Crc(o.data() + start, o.size() - start) ^ 0xFFFFFFFFu);
}

// Pixels: top-down rows of 32-bit BGRA (as a 32-bit DIB section holds them); alpha is
// ignored, the file is RGB.
inline bool Save(const std::wstring& Path, const uint32_t* Pixels, int Width, int Height) {
  if (Width <= 0 || Height <= 0 || !Pixels) return false;
  std::vector<uint8_t> raw;
  raw.reserve(size_t(Height) * (size_t(Width) * 3 + 1));
  for (int y = 0; y < Height; ++y) {
    raw.push_back(0);
    for (int x = 0; x < Width; ++x) {
      uint32_t p = Pixels[size_t(y) * Width + x];
      raw.push_back(uint8_t(p >> 16));
      raw.push_back(uint8_t(p >> 8));
      raw.push_back(uint8_t(p));
    }
  }
  std::vector<uint8_t> z = {0x78, 0x01};
  uint32_t a = 1, b = 0;
  for (uint8_t v : raw) {
    a = (a + v) % 65521;
    b = (b + a) % 65521;
  }
  for (size_t off = 0; off < raw.size() || off == 0;) {
    size_t n = raw.size() - off < 65535 ? raw.size() - off : 65535;
    bool last = off + n >= raw.size();
    z.push_back(last ? 1 : 0);
    z.push_back(uint8_t(n));
    z.push_back(uint8_t(n >> 8));
    z.push_back(uint8_t(~n));
    z.push_back(uint8_t(~n >> 8));
    z.insert(z.end(), raw.begin() + off, raw.begin() + off + n);
    off += n;
    if (last) break;
  }
  Be32(z, (b << 16) | a);

  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  Be32(ihdr, uint32_t(Width));
  Be32(ihdr, uint32_t(Height));
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  Chunk(out, "IHDR", ihdr);
  Chunk(out, "IDAT", z);
  Chunk(out, "IEND", {});
  FILE* f = _wfopen(Path.c_str(), L"wb");
  if (!f) return false;
  bool ok = fwrite(out.data(), 1, out.size(), f) == out.size();
  return fclose(f) == 0 && ok;
}

// The folder a test run keeps its artifacts in: <build>/artifacts (made when missing).
inline std::wstring ArtifactDir() {
  std::wstring dir;
  if (const char* b = getenv("RW_BUILD_DIR")) {
    // The build folder comes as a Unix path; Wine maps it under Z:.
    std::string s = b;
    dir = L"Z:";
    for (char c : s) dir += wchar_t(c == '/' ? L'\\' : c);
  } else {
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    dir = exe;
    dir = dir.substr(0, dir.find_last_of(L'\\'));
  }
  dir += L"\\artifacts";
  CreateDirectoryW(dir.c_str(), nullptr);
  return dir;
}

// Copies a rectangle of the screen (what the user sees there) into top-down BGRA pixels.
inline std::vector<uint32_t> CaptureScreen(const RECT& R) {
  int w = R.right - R.left, h = R.bottom - R.top;
  std::vector<uint32_t> px;
  if (w <= 0 || h <= 0) return px;
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (dib && bits) {
    HGDIOBJ old = SelectObject(mem, dib);
    BitBlt(mem, 0, 0, w, h, screen, R.left, R.top, SRCCOPY);
    GdiFlush();
    const uint32_t* p = static_cast<const uint32_t*>(bits);
    px.assign(p, p + size_t(w) * h);
    SelectObject(mem, old);
  }
  if (dib) DeleteObject(dib);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return px;
}

// Saves what a window shows on the screen as <artifacts>/Name; answers the path written,
// empty when nothing could be written.
inline std::wstring SaveWindowShot(HWND Wnd, const std::wstring& Name) {
  RECT r;
  if (!GetWindowRect(Wnd, &r)) return {};
  // A blit reaching past the screen comes back black under Wine: keep to what is visible.
  const RECT screen = {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                       GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                       GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
  if (!IntersectRect(&r, &r, &screen)) return {};
  std::vector<uint32_t> px = CaptureScreen(r);
  std::wstring path = ArtifactDir() + L"\\" + Name;
  if (px.empty() || !Save(path, px.data(), r.right - r.left, r.bottom - r.top)) return {};
  return path;
}

}  // namespace rwpng
