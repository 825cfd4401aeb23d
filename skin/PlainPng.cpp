/*
 * Decodes a PNG held in memory when it is of the plain kind, 8-bit RGB or RGBA without
 * interlacing, and answers false for the rest. ReadPlainPng first walks and checks the chunks,
 * noting where the compressed pieces lie, then inflates them into one buffer, and finally
 * unfilters the rows from top to bottom while copying them out in blue, green, red order. Out is
 * written only in that last stage.
 */
#include "PlainPng.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

namespace {

uint32_t BigEndian32(const uint8_t* P) {
  return uint32_t(P[0]) << 24 | uint32_t(P[1]) << 16 | uint32_t(P[2]) << 8 | uint32_t(P[3]);
}

bool IsChunk(const uint8_t* Type, const char* Name) { return std::memcmp(Type, Name, 4) == 0; }

// Chunks that change nothing in the pixels; any chunk not named here or below sends the
// file to the system's reader.
bool IsHarmlessChunk(const uint8_t* Type) {
  for (const char* name : {"tEXt", "zTXt", "iTXt", "tIME", "pHYs"})
    if (IsChunk(Type, name)) return true;
  return false;
}

uint8_t Paeth(int A, int B, int C) {
  // Picks the neighbour nearest to A + B - C, ties going to A, then B: 100, 110 and 130 give p =
  // 80 and distances 20, 30 and 50, so A.
  const int p = A + B - C, pa = std::abs(p - A), pb = std::abs(p - B), pc = std::abs(p - C);
  return uint8_t(pa <= pb && pa <= pc ? A : pb <= pc ? B : C);
}

// Undoes one row's filter in place; Prior is the row above, already unfiltered (zeros for
// the first row).
bool Unfilter(uint8_t Filter, uint8_t* Row, const uint8_t* Prior, size_t Length, size_t Bpp) {
  switch (Filter) {
    case 0: return true;
    case 1:
      for (size_t i = Bpp; i < Length; ++i) Row[i] = uint8_t(Row[i] + Row[i - Bpp]);
      return true;
    case 2:
      for (size_t i = 0; i < Length; ++i) Row[i] = uint8_t(Row[i] + Prior[i]);
      return true;
    case 3:
      // The sum is halved in int before it wraps to a byte: left 200 and above 101 give 150, and
      // 120 + 150 is stored as 14.
      for (size_t i = 0; i < Length; ++i)
        Row[i] = uint8_t(Row[i] + ((i >= Bpp ? Row[i - Bpp] : 0) + Prior[i]) / 2);
      return true;
    case 4:
      for (size_t i = 0; i < Length; ++i)
        Row[i] =
            uint8_t(Row[i] + Paeth(i >= Bpp ? Row[i - Bpp] : 0, Prior[i], i >= Bpp ? Prior[i - Bpp] : 0));
      return true;
    default: return false;
  }
}

}  // namespace

bool ReadPlainPng(const uint8_t* Data, size_t Size, TPlainPngPixels& Out) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (!Data || Size < 8 || std::memcmp(Data, kSignature, 8) != 0) return false;
  uint32_t width = 0, height = 0;
  size_t bpp = 0;
  std::vector<std::pair<const uint8_t*, uint32_t>> idat;
  bool header = false, ended = false;
  for (size_t at = 8; !ended;) {
    // The 12 bytes are length, type and checksum. The position never passes Size, so the
    // subtractions here cannot wrap.
    if (Size - at < 12) return false;
    const uint32_t length = BigEndian32(Data + at);
    const uint8_t* type = Data + at + 4;
    if (length > Size - at - 12) return false;
    const uint8_t* body = type + 4;
    // A damaged chunk fails here as it does in the system's reader.
    if (uint32_t(crc32(0, type, length + 4)) != BigEndian32(body + length)) return false;
    if (!header) {
      if (!IsChunk(type, "IHDR") || length != 13) return false;
      width = BigEndian32(body);
      height = BigEndian32(body + 4);
      const uint8_t depth = body[8], colour = body[9], compression = body[10], filter = body[11],
                    interlace = body[12];
      if (depth != 8 || (colour != 2 && colour != 6) || compression || filter || interlace) return false;
      bpp = colour == 6 ? 4 : 3;
      // Larger pictures are no skin's: the system's reader decides about them.
      if (width == 0 || height == 0 || width > 8192 || height > 8192) return false;
      header = true;
    } else if (IsChunk(type, "IDAT")) {
      idat.emplace_back(body, length);
    } else if (IsChunk(type, "IEND")) {
      ended = true;
    } else if (!IsHarmlessChunk(type)) {
      return false;
    }
    at += size_t(length) + 12;
  }
  if (idat.empty()) return false;

  // Each row has a filter byte in front. With the 8192 limits raw is at most 32769 * 8192 =
  // 268443648, which fits zlib's 32-bit avail_out.
  const size_t stride = size_t(width) * bpp, raw = (stride + 1) * height;
  std::vector<uint8_t> rows(raw);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_out = rows.data();
  z.avail_out = uInt(raw);
  int status = Z_OK;
  // The IDAT bodies form one zlib stream that may be cut anywhere, so the same z runs on through
  // them.
  for (const auto& [bytes, length] : idat) {
    z.next_in = const_cast<Bytef*>(bytes);
    z.avail_in = length;
    status = inflate(&z, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) break;
    if (status == Z_STREAM_END) break;
  }
  // The stream must end with the buffer exactly full, so short and surplus data are both refused.
  const bool complete = status == Z_STREAM_END && z.avail_out == 0;
  inflateEnd(&z);
  if (!complete) return false;

  Out.Width = int(width);
  Out.Height = int(height);
  Out.Alpha = bpp == 4;
  Out.Bytes.assign(stride * height, 0);
  const std::vector<uint8_t> zeros(stride, 0);
  for (size_t y = 0; y < height; ++y) {
    uint8_t* row = rows.data() + y * (stride + 1);
    uint8_t* pixels = row + 1;
    // Rows are unfiltered in place, so the row above already holds real samples when it serves as
    // prior.
    const uint8_t* prior = y ? rows.data() + (y - 1) * (stride + 1) + 1 : zeros.data();
    if (!Unfilter(row[0], pixels, prior, stride, bpp)) return false;
    uint8_t* dst = Out.Bytes.data() + y * stride;
    for (size_t x = 0; x < stride; x += bpp) {
      dst[x] = pixels[x + 2];
      dst[x + 1] = pixels[x + 1];
      dst[x + 2] = pixels[x];
      if (bpp == 4) dst[x + 3] = pixels[x + 3];
    }
  }
  return true;
}
