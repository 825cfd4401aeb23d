// Code-page text layer over a byte stream: byte-order-mark detection on reading, the mark
// of a Unicode code page on writing, and conversion between a Windows code page and UTF-16.
// UTF-16 (1200/1201), UTF-32 (12000/12001) and UTF-8 (65001) are converted here; other code
// pages go through MultiByteToWideChar/WideCharToMultiByte. 51932 (EUC-JP) is served by
// 20932 and 50220 (ISO-2022-JP) is converted here over 20932, because the system
// converter does not know those two numbers everywhere.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// The byte stream under a text stream; it belongs to the caller and outlives the text stream.
class TTextByteIO {
public:
  virtual ~TTextByteIO() = default;
  // Reads up to count bytes; returns the number read (0 at the end).
  virtual int Read(void* buf, int count) = 0;
  // Writes up to count bytes; returns the number written (short on failure).
  virtual int Write(const void* buf, int count) = 0;
  // origin: 0 beginning, 1 current, 2 end; returns the new position.
  virtual int64_t Seek(int64_t offset, int origin) = 0;
};

// Byte stream over a caller's buffer (reading) or a growing byte string (writing).
class TTextMemoryIO : public TTextByteIO {
public:
  TTextMemoryIO(const void* data, size_t size);  // read-only view
  explicit TTextMemoryIO(std::string& sink);     // writes append at the position
  int Read(void* buf, int count) override;
  int Write(const void* buf, int count) override;
  int64_t Seek(int64_t offset, int origin) override;

private:
  const uint8_t* FData = nullptr;
  size_t FSize = 0;
  std::string* FSink = nullptr;
  size_t FPos = 0;
};

// Raised for a code page that can not be converted, and for writes on a read stream.
class ETextStreamError : public std::runtime_error {
public:
  ETextStreamError(const std::string& msg, int codePage)
      : std::runtime_error(msg), CodePage(codePage) {}
  int CodePage;
};

enum TGpTSAccess { tsaRead = 0, tsaWrite = 1 };
enum TGpTSCreateFlags : unsigned { tscfNone = 0, tscfWriteUTF8BOM = 1 };

// True when the code page can be converted on this system (own codecs included).
bool IsTextCodePageSupported(int codePage);

// The Windows code page of a registered character-set name or a common alias of one
// ("ISO-8859-15" gives 28605), compared without regard to ASCII case; 0 for a name it does
// not know. The result may still be unsupported on this system.
int TextCodePageOfName(const std::wstring& name);

class TGpTextStream {
public:
  // In read mode a byte-order mark at the stream's position is detected and skipped; it
  // overrides codePage. In write mode the mark of 1200, 1201, 12000, 12001 and (with
  // tscfWriteUTF8BOM) 65001 is written at once.
  TGpTextStream(TTextByteIO& stream, TGpTSAccess access, int codePage, unsigned flags = 0);
  ~TGpTextStream();
  TGpTextStream(const TGpTextStream&) = delete;
  TGpTextStream& operator=(const TGpTextStream&) = delete;

  int CodePage() const { return FCodePage; }
  // A byte-order mark fixed the code page at creation (reading).
  bool HadBOM() const { return FHadBOM; }
  // Switches the conversion for the bytes not yet decoded (reading) or for later text.
  void SetCodePage(int codePage);

  // Decodes up to maxUnits UTF-16 units from one batch of bytes; 0 at the end of input.
  int Read(wchar_t* dst, int maxUnits);
  // Byte position in the underlying stream right after the first units of the last Read.
  int64_t BytePosAfter(int units) const;
  // Drops what was decoded and restarts decoding at an absolute byte position (after a
  // code-page switch in mid-stream).
  void RestartAt(int64_t bytePos);
  // Byte position up to which input has been consumed by Read.
  int64_t ReadPosition() const { return FBatchStart + FBatchLen; }

  // Converts and writes; returns the number of bytes written, -1 when the stream took fewer
  // bytes than the conversion produced.
  int Write(const wchar_t* src, int units);
  // Bytes that failed to be written since creation (sticky).
  bool WriteFailed() const { return FWriteFailed; }
  // Flushes a pending half of a surrogate pair at the end (written as U+FFFD).
  void Finish();

private:
  enum Kind { kUtf8, kUtf16LE, kUtf16BE, kUtf32LE, kUtf32BE, kSingleByte, kDoubleByte, kIso2022Jp };
  void SelectCodec(int codePage);
  void DetectBOM();
  int DecodeBatch(const uint8_t* src, int len, wchar_t* dst, int maxUnits, int& consumed,
                  int& jisState) const;
  bool WriteBytes(const void* data, int len);

  TTextByteIO& FStream;
  TGpTSAccess FAccess;
  int FCodePage = 0;
  int FSystemCodePage = 0;  // the number handed to the system converter
  Kind FKind = kUtf8;
  std::vector<uint8_t> FBytes;      // raw input of the current batch (plus carried tail)
  int64_t FBatchStart = 0;          // absolute position of FBytes[0]
  int FBatchLen = 0;                // bytes of FBytes consumed by the last Read
  int FCarry = 0;                   // undecoded bytes at the end of FBytes
  int FJisStateAtBatch = 0;         // ISO-2022-JP shift state at the batch start
  int FJisState = 0;                // ISO-2022-JP shift state after the last batch
  bool FEof = false;
  bool FHadBOM = false;
  wchar_t FPendingHigh = 0;  // a high surrogate waiting for its partner (writing)
  bool FWriteFailed = false;
  int FJisOutState = 0;      // ISO-2022-JP output shift state
  std::string FOut;          // conversion buffer for writing
  std::unique_ptr<char[]> FRaw;  // UTF-8 output buffer, grown as needed
  size_t FRawCap = 0;
};
