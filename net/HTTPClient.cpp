/*
 * Sends HTTP requests over one reusable TCP or TLS connection and reads the answers into streams
 * or files. Request prepares the connection and SendRequest writes the header, sends the parts,
 * reads the answer's header lines and deals with redirects and 304; the body stays unread until
 * ReceiveBody takes it, undoing chunking and compression. RequestToStream joins both steps and
 * DownloadToFile adds a file cache on top. FHeaders, FStatusCode and FContentLength describe the
 * latest answer and are cleared by the next request, so read them before. Whatever leaves unread
 * bytes behind must drop the connection.
 */
#include "HTTPClient.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "Base64.h"
#include "CookieMgr.h"
#include "GlobalUtils.h"
#include "WideFileUtils.h"

RW_REGISTER(THTTPClient) {}

namespace {

// The delimiter line in the body is this value with two more dashes in front and CR LF behind, so
// the two constants must change together.
const char* const kBoundaryHeader = "---------------------------7d7da1b60556";
const char* const kBoundaryLine = "-----------------------------7d7da1b60556\r\n";
constexpr int kMax304Repeats = 1;
// Bounds the header lines of an answer as well as the trailer lines after a chunked body, so an
// endless run of lines cannot hold the reader.
constexpr int kMaxHeaderLines = 1000;

void DebugOut(const UnicodeString& s) { OutputDebugStringW(s.c_str()); }

std::string Ansi(const UnicodeString& s) { return StringToAnsi(s); }

// The pattern must hold exactly one conversion for a long long, such as %lld.
std::string FormatInt(const char* pattern, long long v) {
  char buf[64];
  snprintf(buf, sizeof buf, pattern, v);
  return buf;
}

// Used for part and file names, which stand between quotes in the part header: a raw quote there
// would end the value early.
UnicodeString HtmlEscape(const UnicodeString& s) {
  UnicodeString out;
  for (wchar_t c : s) {
    switch (c) {
      case L'"': out += L"&quot;"; break;
      case L'&': out += L"&amp;"; break;
      case L'<': out += L"&lt;"; break;
      case L'>': out += L"&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

// The first run of decimal digits, or Default.
int FirstNumber(const UnicodeString& s, int Default) {
  size_t i = 0;
  while (i < s.size() && !(s[i] >= L'0' && s[i] <= L'9')) ++i;
  if (i == s.size()) return Default;
  // Checked after each digit, so v cannot overflow; a number above INT_MAX is returned as INT_MAX.
  // "200 OK" gives 200.
  long long v = 0;
  for (; i < s.size() && s[i] >= L'0' && s[i] <= L'9'; ++i) {
    v = v * 10 + (s[i] - L'0');
    if (v > INT_MAX) return INT_MAX;
  }
  return static_cast<int>(v);
}

// The line begins with Prefix, ASCII letters compared without case.
bool BeginsWithText(const UnicodeString& Line, const UnicodeString& Prefix) {
  if (Line.size() < Prefix.size()) return false;
  for (size_t i = 0; i < Prefix.size(); ++i) {
    wchar_t a = Line[i], b = Prefix[i];
    if (a >= L'a' && a <= L'z') a = static_cast<wchar_t>(a - 32);
    if (b >= L'a' && b <= L'z') b = static_cast<wchar_t>(b - 32);
    if (a != b) return false;
  }
  return true;
}

int RoundSeconds(TDateTime days) { return static_cast<int>(std::llround(days * 86400.0)); }

struct HeaderKind {
  const wchar_t* Name;
  wchar_t Separator;
};
const HeaderKind kHeaderKinds[] = {{L"HTTP/", L' '},          {L"Connection", L':'},
                                   {L"Content-Length", L':'}, {L"Content-Range", L':'},
                                   {L"Transfer-Encoding", L':'}, {L"Date", L':'},
                                   {L"Content-Encoding", L':'}, {L"Keep-Alive", L':'},
                                   {L"Last-Modified", L':'}};

// Size line of a chunk in Bytes[0..Count): leading CR and LF skipped; each CR LF ends a
// line, which is cut at ";" (extensions) or a blank and read as hexadecimal. Used gets the
// offset past the CR LF of the line that parsed.
bool ParseChunkSizeLine(const char* Bytes, int Count, int& Size, int& Used) {
  // For CR LF "1A;x=1" CR LF the line starts at offset 2, the digits end at the ";" and Size
  // becomes 26; the closing CR stands at 8, so Used is 10. When the result is false, Used is
  // untouched and the caller may try again with more bytes.
  Size = 0;
  int i = 0;
  while (i < Count && (Bytes[i] == '\r' || Bytes[i] == '\n')) ++i;
  int lineStart = i;
  for (; i + 1 < Count; ++i) {
    // A size line may have up to 13 characters before its CR; anything longer is given up at once.
    if (i - lineStart > 13) return false;
    if (Bytes[i] != '\r' || Bytes[i + 1] != '\n') continue;
    int end = lineStart;
    while (end < i && Bytes[end] != ';' && Bytes[end] != ' ') ++end;
    long long v = 0;
    // An empty line has no digits and therefore does not parse; the search goes on with the line
    // after it.
    bool digits = end > lineStart;
    for (int k = lineStart; k < end && digits; ++k) {
      char c = Bytes[k];
      int d = c >= '0' && c <= '9' ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : -1;
      if (d < 0) digits = false;
      v = v * 16 + d;
      // Stopping at the first value above INT_MAX keeps the multiplication well inside long long.
      if (v > INT_MAX) digits = false;
    }
    if (digits) {
      Size = static_cast<int>(v);
      Used = i + 2;
      return true;
    }
    // The loop's own ++i brings i back to the first character of the new line.
    lineStart = i + 2;
    i = lineStart - 1;
  }
  return false;
}

// Passes writes on to Target until Limit bytes went through, then refuses them.
class TLimitedStream : public TStream {
  RW_CLASS(TLimitedStream, TStream)
public:
  TLimitedStream() = default;
  TLimitedStream(TStream* ATarget, int ALimit) : FTarget(ATarget), FLeft(ALimit) {}
  int32_t Read(void*, int32_t) override { return 0; }
  int32_t Write(const void* Buffer, int32_t Count) override {
    // A write goes through whole or not at all. With 100 bytes allowed, 60 pass and leave 40; a
    // following write of 50 returns 0. WriteBuffer in InflateRaw turns that into the exception
    // ReceiveBody catches.
    if (Count > FLeft) return 0;
    int32_t n = FTarget->Write(Buffer, Count);
    FLeft -= n;
    return n;
  }
  using TStream::Seek;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override { return FTarget->Seek(Offset, Origin); }

private:
  // Borrowed, not owned: the target must outlive this stream.
  TStream* FTarget = nullptr;
  int FLeft = 0;
};
RW_REGISTER(TLimitedStream) {}

// Raw deflate data from Source's position; feeds Crc and Total when given.
bool InflateRaw(TStream* Source, TStream* Target, int WindowBits, uLong* Crc, uLong* Total) {
  // WindowBits picks the format: MAX_WBITS expects the zlib header and checksum around the data,
  // -MAX_WBITS bare deflate data. Output reaches Target while decoding runs, so after a false
  // result Target may already hold part of the data.
  z_stream z{};
  if (inflateInit2(&z, WindowBits) != Z_OK) throw Exception(L"ZLib: " + Utf8ToString(z.msg ? z.msg : "init"));
  // A target that refuses more (a body limit) raises out of the loop; the inflater goes.
  struct End {
    z_stream* z;
    bool done = false;
    ~End() { if (!done) inflateEnd(z); }
  } end{&z};
  std::vector<unsigned char> in(32768), out(32768);
  int rc = Z_OK;
  bool ok = true;
  for (;;) {
    int n = Source->Read(in.data(), static_cast<int32_t>(in.size()));
    // When the source ends before the inflater has reported the end of its stream, rc is not
    // Z_STREAM_END and the result becomes false. This covers cut-off and empty input.
    if (n <= 0) break;
    z.next_in = in.data();
    z.avail_in = static_cast<uInt>(n);
    // A completely filled output buffer may mean that more output waits inside the inflater, so it
    // is called again even without input. If nothing was waiting it answers Z_BUF_ERROR, which is
    // no failure here.
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      rc = inflate(&z, Z_NO_FLUSH);
      size_t produced = out.size() - z.avail_out;
      if (produced) {
        Target->WriteBuffer(out.data(), static_cast<int32_t>(produced));
        if (Crc) *Crc = crc32(*Crc, out.data(), static_cast<uInt>(produced));
        if (Total) *Total += static_cast<uLong>(produced);
      }
      // The inflater takes nothing more after an error: stop at the first one.
      if (rc != Z_OK && rc != Z_BUF_ERROR) break;
    } while (z.avail_in > 0 || z.avail_out == 0);
    // The inner break leaves only the inner loop; this one ends reading, at the end of the stream
    // as well as on an error.
    if (rc != Z_OK && rc != Z_BUF_ERROR) break;
  }
  if (rc != Z_STREAM_END) ok = false;
  // Input after the end of the stream (the gzip trailer) is the caller's.
  if (rc == Z_STREAM_END && z.avail_in > 0)
    Source->Seek(-static_cast<int64_t>(z.avail_in), soCurrent);
  // Set before the explicit inflateEnd, so that the destructor of end does not release the
  // inflater a second time.
  end.done = true;
  if (inflateEnd(&z) != Z_OK) ok = false;
  if (!ok) DebugOut(L"ZLibDecompress Error");
  return ok;
}

bool InflateDeflateBody(TStream* Source, TStream* Target) {
  Source->SetPosition(0);
  unsigned char h[2];
  // A zlib header read as a big-endian number is divisible by 31, and its low four bits of the
  // first byte are 8 for deflate. 0x78 0x9C is 30876 = 31 * 996 and passes.
  if (Source->Read(h, 2) != 2 || (h[0] * 256 + h[1]) % 31 != 0 || (h[0] & 0x0F) != 8) {
    DebugOut(L"ZLibDecompress Error");
    return false;
  }
  // The two bytes were only looked at; the inflater wants to read the header itself.
  Source->SetPosition(0);
  return InflateStream(Source, Target);
}

bool InflateGZipBody(TStream* Source, TStream* Target) {
  Source->SetPosition(0);
  auto fail = [] {
    DebugOut(L"ZLibDecompress Error");
    return false;
  };
  unsigned char id[3], flg, rest[6];
  // The gzip mark 1F 8B, then method 8, deflate. The flag byte decides which optional fields
  // follow the six fixed bytes, and they must be skipped in the order used below.
  if (Source->Read(id, 3) != 3 || id[0] != 0x1F || id[1] != 0x8B || id[2] != 8) return fail();
  if (Source->Read(&flg, 1) != 1 || Source->Read(rest, 6) != 6) return fail();
  if (flg & 0x04) {
    unsigned char len[2];
    if (Source->Read(len, 2) != 2) return fail();
    // The length of the extra field is little-endian: bytes 05 01 skip 261 bytes.
    Source->Seek(len[0] | (len[1] << 8), soCurrent);
  }
  // File name and comment, in this order, each ended by a zero byte. Starting c at 1 makes the
  // loop read at least once.
  for (int bit : {0x08, 0x10}) {
    if (!(flg & bit)) continue;
    unsigned char c = 1;
    while (c != 0)
      if (Source->Read(&c, 1) != 1) return fail();
  }
  // The two bytes of the optional header checksum are skipped unchecked.
  if (flg & 0x02) Source->Seek(2, soCurrent);
  // At least the 8 trailer bytes must be left. This also stops a skip above that ran past the end
  // of the source.
  if (Source->Position() > Source->Size() - 8) return fail();
  uLong crc = crc32(0, nullptr, 0), total = 0;
  // The header was consumed by hand, so the inflater gets bare deflate data. It sets Source back
  // to the first byte behind that data, which is where the trailer read has to start.
  if (!InflateRaw(Source, Target, -MAX_WBITS, &crc, &total)) return false;
  // The trailer: CRC-32 and length of the original data, both little-endian.
  unsigned char tr[8];
  if (Source->Read(tr, 8) != 8) return fail();
  // The top byte is widened before the shift, because as an int it would be moved into the sign
  // bit.
  uLong wantCrc = tr[0] | (tr[1] << 8) | (tr[2] << 16) | (static_cast<uLong>(tr[3]) << 24);
  uLong wantLen = tr[4] | (tr[5] << 8) | (tr[6] << 16) | (static_cast<uLong>(tr[7]) << 24);
  // The trailer stores the length modulo 2^32, hence the mask on the total.
  if (wantCrc != crc || wantLen != (total & 0xFFFFFFFFUL)) return fail();
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Free functions

bool SplitURL(const UnicodeString& Address, UnicodeString& HostPort, UnicodeString& Path,
              UnicodeString& Host, UnicodeString& Port) {
  // The lower-case copy serves only to recognise the scheme; the parts are cut from the original
  // and keep their case. For "h:81/a?b" behind the scheme, HostPort is "h:81", Host "h", Port "81"
  // and Path "/a?b". An http address without a port leaves Port empty, and Request fills in 80.
  // False means there is no known scheme, which Request takes for a path on the current server.
  UnicodeString low = LowerCase(Address);
  size_t start;
  UnicodeString defPort;
  if (low.rfind(L"http://", 0) == 0) {
    start = 7;
  } else if (low.rfind(L"https://", 0) == 0) {
    start = 8;
    defPort = L"443";
  } else {
    return false;
  }
  UnicodeString rest = Address.substr(start);
  size_t slash = rest.find(L'/');
  size_t query = rest.find(L'?');
  size_t colon = rest.find(L':');
  // A colon is a port mark only before the first slash and question mark, so "h/a:b" has no port.
  bool hasPort = colon != UnicodeString::npos && (slash == UnicodeString::npos || colon < slash) &&
                 (query == UnicodeString::npos || colon < query);
  HostPort = rest.substr(0, slash);
  if (!HostPort.empty() && HostPort.back() == L'/') HostPort.pop_back();
  if (hasPort) {
    Host = rest.substr(0, colon);
    if (!Host.empty() && Host.back() == L'/') Host.pop_back();
    Port = slash == UnicodeString::npos ? rest.substr(colon + 1)
                                        : rest.substr(colon + 1, slash - colon - 1);
  } else {
    Host = HostPort;
    Port.clear();
  }
  if (Port.empty()) Port = defPort;
  Path = slash == UnicodeString::npos ? UnicodeString(L"/") : rest.substr(slash);
  return true;
}

// A raw blank would end the path in the request line. Nothing else changes, so "a b%20c" becomes
// "a%20b%20c" and existing escapes are not escaped twice.
UnicodeString EscapeURLSpaces(const UnicodeString& Text) {
  UnicodeString out;
  for (wchar_t c : Text) {
    if (c == L' ')
      out += L"%20";
    else
      out += c;
  }
  return out;
}

// The last slash itself is cut off too: "x/a/b.htm" gives "x/a".
UnicodeString ExtractURLDir(const UnicodeString& Address) {
  size_t p = Address.rfind(L'/');
  return p == UnicodeString::npos ? Address : Address.substr(0, p);
}

bool InflateStream(TStream* Source, TStream* Target) {
  return InflateRaw(Source, Target, MAX_WBITS, nullptr, nullptr);
}

// ---------------------------------------------------------------------------------------
// THTTPClient

THTTPClient::THTTPClient() : FConnection(std::make_unique<TQzTCPClient>()) {
  FConnection->OnError = Bind(this, &THTTPClient::ConnectionError);
  FConnection->SetPort(L"80");
  // An 8 KiB socket buffer pins the TCP window and throttles bodies to a fraction of what
  // the link carries; let the system keep a large one for downloads.
  FConnection->Socket().ReceiveBufferSize = kSocketReceiveBuffer;
}

THTTPClient::~THTTPClient() {
  FClosed = true;
  FConnection->Disconnect();
}

// Deliberately empty: the methods learn of failures from the results of their calls and from
// Active().
void THTTPClient::ConnectionError(TObject*, int) {}

void THTTPClient::ResetResponse() {
  FHeaders.clear();
  FContentLength = 0;
  FStatusCode = 0;
  FClosed = false;
}

void THTTPClient::CloseConnection() {
  // Set first, because SendRequest looks at this flag before it retries on a fresh connection and
  // must not reopen what was closed meanwhile.
  FClosed = true;
  FState = hsClosed;
  // The thread that last entered Request owns the connection and disconnects it in the normal way.
  // Any other thread only aborts it. Before the first request the owner is 0 and Disconnect is
  // used.
  DWORD owner = FOwnerThread;
  if (owner != 0 && owner != GetCurrentThreadId())
    FConnection->Abort();
  else
    FConnection->Disconnect();
}

void THTTPClient::FireProgress(int Position, int Total) {
  if (OnProgress) OnProgress(this, Position, Total);
}

bool THTTPClient::WaitForData() {
  // Only a wait that ran out on a live connection becomes hsTimedOut; after other failures FState
  // keeps its value and callers see just false.
  if (FConnection->WaitForData(Timeout)) return true;
  if (FConnection->Active() && FConnection->LastWaitEnd() == TQzTCPClient::weTimedOut)
    FState = hsTimedOut;
  return false;
}

void THTTPClient::DropConnection() {
  // Unlike CloseConnection this leaves FState alone.
  FClosed = true;
  FConnection->Disconnect();
}

void THTTPClient::DropUnreadBody(bool HeadOnly) {
  // Answers to HEAD and 304 answers carry no body whatever their length header says, so only the
  // keep-alive header matters.
  if (HeadOnly || FStatusCode == 304) {
    if (!IsKeepAlive()) DropConnection();
    return;
  }
  // The connection is kept only when nothing can follow the header lines. With "Content-Length:
  // 512" it is dropped, or those 512 bytes would be read as the start of the next answer.
  if (!IsKeepAlive() || IsChunked() || GetResponseHeaderInt(hkContentLength, 0) != 0)
    DropConnection();
}

bool THTTPClient::Request(const UnicodeString& Address, const TMultiPartList& Parts,
                          bool HeadOnly, int RangeLength, int RangeStart, bool UseRange,
                          TDateTime IfModifiedSince) {
  // CloseConnection compares its caller with this thread to choose between Disconnect and Abort.
  FOwnerThread = GetCurrentThreadId();
  UnicodeString hostPort, path, host, port, hostHeader;
  bool absolute = SplitURL(Address, hostPort, path, host, port);
  if (absolute) {
    // Fills an empty Referer once; the value then stays for later requests, redirected ones
    // included.
    if (AutoReferer && Referer.empty()) Referer = ExtractURLDir(Address);
    if (host.empty()) host = FConnection->Host();
    hostHeader = hostPort;
    if (hostHeader.empty())
      hostHeader = !port.empty() && port != L"80" ? host + L":" + port : host;
    if (port.empty()) port = L"80";
  } else {
    // An address without a scheme goes to the server of the last request: "a.htm" becomes
    // "/a.htm".
    path = !Address.empty() && Address[0] == L'/' ? Address : L"/" + Address;
    host = FConnection->Host();
    port = FConnection->Port();
    // The same server as the last request, so the same Host value (with its port).
    hostHeader = FHostHeader.empty() ? host : FHostHeader;
  }

  FState = hsBusy;
  FConnection->SetHost(host);
  FConnection->SetPort(port);
  if (absolute) {
    // The scheme decides TLS for this connection in both directions.
    bool wantTLS = LowerCase(Address).rfind(L"https://", 0) == 0;
    // A live connection cannot change between plain and TLS, so it is closed before the mode is
    // switched. Relative addresses keep the mode in use.
    if (FConnection->UseTLS() != wantTLS) {
      FConnection->Disconnect();
      FConnection->SetUseTLS(wantTLS);
    }
  }
  // Keep-Alive is read from the previous answer, so this must come before ResetResponse clears the
  // headers. With timeout=5 an idle time of 3 seconds keeps the connection and 5 seconds drop it;
  // without a stated timeout the limit is 0 and the connection is always renewed.
  if (FConnection->Active()) {
    int max = 0;
    int timeout = KeepAliveParams(max);
    if (RoundSeconds(Now() - FConnection->LastActivity()) >= timeout) FConnection->Disconnect();
  }
  // Must be taken before Connect: it records that the connection was open already, the only case
  // in which SendRequest repeats a failed exchange.
  FReused = FConnection->Active();
  ResetResponse();
  FConnection->Connect();
  if (!FConnection->Active()) return false;
  FHostHeader = hostHeader;
  return SendRequest(hostHeader, path, Parts, HeadOnly, RangeLength, RangeStart, UseRange,
                     IfModifiedSince);
}

bool THTTPClient::SendRequest(const UnicodeString& HostHeader, const UnicodeString& Path,
                              const TMultiPartList& Parts, bool HeadOnly, int RangeLength,
                              int RangeStart, bool UseRange, TDateTime IfModifiedSince) {
  bool result = false;
  FState = hsBusy;
  std::string path = Ansi(EscapeURLSpaces(Path));
  UnicodeString escapedPath = EscapeURLSpaces(Path);
  // A retry must send the single part's body again from where it started.
  std::vector<int64_t> starts;
  for (auto& p : Parts) starts.push_back(p.Stream ? p.Stream->Position() : 0);
  auto rewindParts = [&] {
    for (size_t i = 0; i < Parts.size(); ++i)
      if (Parts[i].Stream) Parts[i].Stream->SetPosition(starts[i]);
  };
  int repeats304 = 0;
  // The path does not change inside the loop. A further round happens only through the continue of
  // an unrequested 304; every other outcome breaks out.
  while (!path.empty()) {
    ResetResponse();
    const char* method = HeadOnly ? "HEAD" : !Parts.empty() ? "POST" : "GET";
    std::string h = std::string(method) + " " + path + " HTTP/1." +
                    std::to_string(HttpMinorVersion) + "\r\n";
    h += "Host: " + Ansi(HostHeader) + "\r\n";
    h += "Accept: " + Ansi(Accept) + "\r\n";
    h += "Pragma: no-cache\r\n";
    h += "Cache-Control: no-cache\r\n";
    if (UseRange && RangeStart > 0) {
      if (RangeLength > 0)
        h += "Range: bytes=" + std::to_string(RangeStart) + "-" +
             std::to_string(static_cast<long long>(RangeStart) + RangeLength) + "\r\n";
      else
        h += "Range: bytes=" + std::to_string(RangeStart) + "-\r\n";
    }
    if (!Referer.empty()) h += "Referer: " + Ansi(Referer) + "\r\n";
    if (!UserAgent.empty()) h += "User-Agent: " + Ansi(UserAgent) + "\r\n";
    // The proxy's credentials go to the proxy only, in the CONNECT request; the request
    // itself travels inside the tunnel to the origin server.
    UnicodeString cookies =
        GetCookieManager()->GetCookieHeader(HostHeader, escapedPath, FConnection->TLSActive());
    if (!cookies.empty()) h += "Cookie: " + Ansi(cookies) + "\r\n";
    h += KeepAlive ? "Connection: Keep-Alive\r\n" : "Connection: close\r\n";
    if (AcceptEncoding) h += "Accept-Encoding: gzip,deflate\r\n";
    if (IfModifiedSince != 0)
      h += "If-Modified-Since:" + Ansi(FormatHttpDate(IfModifiedSince)) + "\r\n";
    bool multipart = false;
    if (Parts.empty()) {
      h += "\r\n";
    } else if (Parts.size() > 1 || !Parts[0].Name.empty()) {
      // The header block is left open here. SendBody computes the length, sends the Content-Length
      // line and then the empty line that ends the headers.
      multipart = true;
      h += std::string("Content-Type:multipart/form-data; boundary=") + kBoundaryHeader + "\r\n";
    } else {
      TStream* s = Parts[0].Stream;
      // A single nameless part is sent raw from its current position, so only the bytes behind
      // that position are counted.
      long long left = s ? s->Size() - s->Position() : 0;
      // The stream type selects the content type: PostText wraps its text in a TAnsiStringStream,
      // other streams are announced as binary.
      if (dynamic_cast<TAnsiStringStream*>(s))
        h += "Content-Type:application/x-www-form-urlencoded; charset=UTF-8\r\n";
      else
        h += "Content-Type:application/octet-stream\r\nContent-Transfer-Encoding: binary\r\n";
      h += FormatInt("Content-Length: %lld\r\n", left) + "\r\n";
    }
    (void)multipart;

    bool ok = false;
    // Runs at most twice: a failure is repeated only while FReused is set, and the retry clears it
    // first.
    for (;;) {
      DebugOut(L"Http Request Host: " + HostHeader + L", URL: " + escapedPath);
      bool sent = FConnection->SendBuffer(h.data(), static_cast<int>(h.size())) ==
                  static_cast<int>(h.size());
      if (sent && !Parts.empty()) sent = SendBody(Parts);
      if (sent)
        ok = ReadResponseHeaders();
      else
        FState = hsSendFailed;
      if (ok || !FReused || FClosed) break;
      // A kept-alive connection the server had already dropped: once more on a fresh one.
      FReused = false;
      CloseConnection();
      // CloseConnection has just set hsClosed, but the request is still under way.
      FState = hsBusy;
      rewindParts();
      FConnection->Connect();
      if (!FConnection->Active()) break;
    }
    if (!ok) break;

    if (!FHeaders.empty()) DebugOut(FHeaders[0]);
    // FStatusCode is 0 at this point, so GetResponseHeaderInt reads the status line itself. A
    // first line without a number gives 0, which falls through to the failure path at the end.
    FStatusCode = GetResponseHeaderInt(hkStatus, 0);
    // Success leaves the body unread on the connection for ReceiveBody.
    if (FStatusCode == 200 || FStatusCode == 206) {
      result = true;
      StoreCookies(HostHeader);
      break;
    }
    if (FStatusCode == 302) {
      UnicodeString location = GetHeaderValue(L"Location");
      DebugOut(L"Http Redirect to: " + location);
      // The rest of this answer must not be taken for the next one.
      DropUnreadBody(HeadOnly);
      // The depth is a member because each redirect calls Request again, which comes back to this
      // method. An empty Location ends the chain as a failure.
      if (FRedirectDepth >= kMaxRedirects || location.empty()) break;
      rewindParts();
      ++FRedirectDepth;
      {
        auto restoreState = ScopeExit([&] { --FRedirectDepth; });
        // The inner call replaces FHeaders, FStatusCode and possibly the connection, so afterwards
        // this object describes the last answer of the chain.
        result = Request(location, Parts, false, RangeLength, RangeStart, UseRange, IfModifiedSince);
      }
      break;
    }
    if (FStatusCode == 304) {
      // A 304 is the hoped-for answer when a date was sent. Without a date it is unexpected, and
      // the request is repeated once: the first makes the counter 1, the second 2, which exceeds
      // kMax304Repeats.
      if (IfModifiedSince != 0) {
        result = true;
        break;
      }
      StoreCookies(HostHeader);
      DropUnreadBody(HeadOnly);
      if (++repeats304 > kMax304Repeats) break;
      rewindParts();
      // DropUnreadBody closes the connection when the server did not offer keep-alive.
      if (!FConnection->Active()) {
        FConnection->Connect();
        if (!FConnection->Active()) break;
      }
      continue;
    }
    DropUnreadBody(HeadOnly);
    break;
  }
  // The length of a chunked answer stays 0 here and grows while the body is read. After a time-out
  // the connection goes, because a late answer would otherwise be read as that of the next
  // request.
  if (result)
    FContentLength = GetResponseHeaderInt(hkContentLength, 0);
  else if (FState == hsTimedOut)
    DropConnection();
  return result;
}

bool THTTPClient::SendBody(const TMultiPartList& Parts) {
  if (Parts.size() == 1 && Parts[0].Name.empty()) {
    // A nameless part without a stream is an empty body; the header has already announced length
    // 0.
    if (!Parts[0].Stream) return true;
    return FConnection->SendStream(*Parts[0].Stream) >= 0;
  }
  // Both counters serve the upload progress here. ReadResponseHeaders clears FContentLength and
  // ReceiveBody clears FReceived before they describe the answer.
  FReceived = 0;
  FContentLength = 0;
  std::vector<std::string> heads;
  // Must add up to exactly the bytes sent below: the opening boundary line, then head, data, CR LF
  // and boundary line for each part with a stream.
  long long length = static_cast<long long>(std::strlen(kBoundaryLine));
  for (auto& p : Parts) {
    if (!p.Stream) {
      // An empty entry keeps heads in step with Parts, since the sending loop uses one index for
      // both.
      heads.emplace_back();
      continue;
    }
    // Named parts are sent whole from the start, which is why Size() alone is their length.
    p.Stream->SetPosition(0);
    std::string head = "Content-Disposition: form-data; ";
    if (!p.FileName.empty())
      head += "name=\"" + Ansi(HtmlEscape(p.Name)) + "\"; filename=\"" +
              Ansi(HtmlEscape(p.FileName)) + "\"\r\nContent-Type:file\r\n\r\n";
    else
      head += "name=\"" + Ansi(HtmlEscape(p.Name)) + "\"\r\n\r\n\r\n";
    long long left = p.Stream->Size();
    // The 2 is the CR LF before the boundary line: a head of 60 and data of 100 bytes add 162 plus
    // the boundary line.
    length += static_cast<long long>(head.size()) + left +
              static_cast<long long>(std::strlen(kBoundaryLine)) + 2;
    FContentLength += static_cast<int>(left);
    heads.push_back(head);
  }
  // Finishes the header block SendRequest left open and opens the first part in the same send.
  std::string start = FormatInt("Content-Length:%lld\r\n\r\n", length) + kBoundaryLine;
  if (FConnection->SendBuffer(start.data(), static_cast<int>(start.size())) !=
      static_cast<int>(start.size()))
    return false;
  // At least 512 bytes, so a zero or negative BufferSize cannot stop the copying loop.
  std::vector<char> buf(static_cast<size_t>(std::max(BufferSize, 512)));
  for (size_t i = 0; i < Parts.size(); ++i) {
    TStream* s = Parts[i].Stream;
    if (!s) continue;
    const std::string& head = heads[i];
    if (FConnection->SendBuffer(head.data(), static_cast<int>(head.size())) !=
        static_cast<int>(head.size()))
      return false;
    long long left = s->Size() - s->Position();
    while (left > 0) {
      int n = s->Read(buf.data(), static_cast<int32_t>(std::min<long long>(left, static_cast<long long>(buf.size()))));
      if (n <= 0) break;
      if (FConnection->SendBuffer(buf.data(), n) != n) return false;
      left -= n;
      // Counts file data only, not heads and boundaries, to match the total in FContentLength.
      FReceived += n;
      FireProgress(FReceived, FContentLength);
    }
    std::string tail = std::string("\r\n") + kBoundaryLine;
    if (FConnection->SendBuffer(tail.data(), static_cast<int>(tail.size())) !=
        static_cast<int>(tail.size()))
      return false;
  }
  return true;
}

bool THTTPClient::ReadResponseHeaders() {
  FContentLength = 0;
  FStatusCode = 0;
  FHeaders.clear();
  // Waits for the first byte, so that a silent server ends as a time-out before any line is read.
  if (!WaitForData()) return false;
  for (int i = 0; i < kMaxHeaderLines; ++i) {
    std::string line;
    if (!FConnection->ReadLine(line, Timeout, "\r\n")) {
      if (FConnection->Active() && FConnection->LastWaitEnd() == TQzTCPClient::weTimedOut)
        FState = hsTimedOut;
      return false;
    }
    UnicodeString text = Trim(AnsiToString(line));
    // The empty line ends the headers. If it comes first there was no status line, and the answer
    // counts as failed.
    if (text.empty()) return !FHeaders.empty();
    FHeaders.push_back(text);
  }
  return false;
}

// The first matching line wins. Name is compared as a prefix, and the value starts behind the
// first colon after it.
UnicodeString THTTPClient::GetHeaderValue(const UnicodeString& Name) {
  for (auto& line : FHeaders) {
    if (!BeginsWithText(line, Name)) continue;
    size_t sep = line.find(L':', Name.size());
    return sep == UnicodeString::npos ? UnicodeString() : Trim(line.substr(sep + 1));
  }
  return UnicodeString();
}

UnicodeString THTTPClient::GetResponseHeader(int Kind) {
  if (Kind < 0 || Kind > hkLastModified) return UnicodeString();
  // Values already known take precedence over the text. After a chunked body the length is
  // therefore the sum of its chunks, although no such header was sent.
  if (Kind == hkStatus && FStatusCode != 0) return IntToStr(FStatusCode);
  if (Kind == hkContentLength && FContentLength != 0) return IntToStr(FContentLength);
  const HeaderKind& k = kHeaderKinds[Kind];
  size_t nameLen = std::wcslen(k.Name);
  for (auto& line : FHeaders) {
    if (!BeginsWithText(line, k.Name)) continue;
    size_t sep = line.find(k.Separator, nameLen);
    return sep == UnicodeString::npos ? UnicodeString() : Trim(line.substr(sep + 1));
  }
  return UnicodeString();
}

int THTTPClient::GetResponseHeaderInt(int Kind, int Default) {
  return FirstNumber(GetResponseHeader(Kind), Default);
}

bool THTTPClient::IsKeepAlive() {
  UnicodeString v = GetResponseHeader(hkConnection);
  // A missing Connection header counts as not kept alive, so the connection is closed once the
  // body has been read.
  return SameText(v, L"Keep-Alive");
}

bool THTTPClient::IsChunked() { return SameText(GetResponseHeader(hkTransferEncoding), L"chunked"); }

// Returns 1 for deflate, 2 for gzip and 0 for anything else, whose body is then passed on
// unchanged. ReceiveBody relies on these numbers.
int THTTPClient::ContentCoding() {
  UnicodeString v = GetResponseHeader(hkContentEncoding);
  if (SameText(v, L"deflate")) return 1;
  if (SameText(v, L"gzip")) return 2;
  return 0;
}

int THTTPClient::KeepAliveParams(int& Max) {
  UnicodeString v = GetResponseHeader(hkKeepAlive);
  int timeout = 0;
  Max = 0;
  size_t i = 0;
  // Takes items between commas and blanks: "timeout=5, max=100" returns 5 and sets Max to 100.
  // Items without "=" are skipped, and a value that is not a number counts as 0.
  while (i < v.size()) {
    while (i < v.size() && (v[i] == L',' || v[i] == L' ')) ++i;
    size_t j = i;
    while (j < v.size() && v[j] != L',' && v[j] != L' ') ++j;
    UnicodeString item = v.substr(i, j - i);
    i = j;
    size_t eq = item.find(L'=');
    if (eq == UnicodeString::npos) continue;
    UnicodeString name = item.substr(0, eq);
    int value = StrToIntDef(item.substr(eq + 1), 0);
    if (SameText(name, L"timeout")) timeout = value;
    else if (SameText(name, L"max")) Max = value;
  }
  return timeout;
}

int THTTPClient::KeepAliveSecondsLeft() {
  if (!FConnection->Active()) return 0;
  int max = 0;
  // A timeout of 15 with 4 idle seconds leaves 11; an overrun is reported as 0.
  int left = KeepAliveParams(max) - RoundSeconds(Now() - FConnection->LastActivity());
  return left > 0 ? left : 0;
}

TDateTime THTTPClient::LastModified() { return ParseHttpDate(GetResponseHeader(hkLastModified)); }

bool THTTPClient::StoreCookies(const UnicodeString& Host) {
  bool any = false;
  // Each Set-Cookie line is one cookie, so all matching lines are visited, not just the first. The
  // result tells that lines were handed over, not that the store accepted them.
  for (auto& line : FHeaders) {
    if (!BeginsWithText(line, L"SET-COOKIE")) continue;
    size_t sep = line.find(L':');
    if (sep == UnicodeString::npos) continue;
    GetCookieManager()->AddFromHeader(Host, Trim(line.substr(sep + 1)));
    any = true;
  }
  return any;
}

bool THTTPClient::PostText(const UnicodeString& Address, const UnicodeString& Post,
                           bool HeadOnly, int RangeLength, int RangeStart, bool UseRange,
                           TDateTime IfModifiedSince) {
  // Without text the part list is empty, which makes SendRequest use GET instead of POST.
  if (Post.empty())
    return Request(Address, {}, HeadOnly, RangeLength, RangeStart, UseRange, IfModifiedSince);
  // Sent as UTF-8, the charset the url-encoded Content-Type names.
  TAnsiStringStream body(StringToUtf8(Post));
  // The empty name selects the raw body in SendBody. The stream lives on this stack frame, which
  // outlasts Request and its redirects.
  TMultiPartList parts{{L"", L"", &body}};
  return Request(Address, parts, HeadOnly, RangeLength, RangeStart, UseRange, IfModifiedSince);
}

// Returns the bytes taken from the connection, before decompression. Success has to be read from
// FBodyComplete and FDecodeFailed.
int THTTPClient::ReceiveBody(TStream* Target) {
  FReceived = 0;
  FBodyComplete = false;
  FDecodeFailed = false;
  if (FStatusCode == 304) {
    FBodyComplete = true;
    FireProgress(100, 100);
    return 0;
  }
  int coding = ContentCoding();
  std::unique_ptr<TMemoryStream> coded;
  TStream* sink = Target;
  // A coded body is gathered in memory first: the decoders need to seek in it, and it is decoded
  // only when complete.
  if (coding != 0) {
    coded = std::make_unique<TMemoryStream>();
    sink = coded.get();
  }
  std::vector<char> big;
  char fixed[8192];
  char* buf = fixed;
  int bufLen = sizeof fixed;
  // Up to 8 KiB the stack buffer serves; only a larger BufferSize is allocated.
  if (BufferSize > 8192) {
    big.resize(static_cast<size_t>(BufferSize));
    buf = big.data();
    bufLen = BufferSize;
  }
  FBodyComplete = IsChunked() ? ReadChunkedBody(sink, buf, bufLen) : ReadPlainBody(sink, buf, bufLen);
  if (coding != 0 && FBodyComplete) {
    // The decoded body is held to the same limit: a small bomb must not fill memory.
    TLimitedStream limited(Target, MaxBodySize);
    TStream* out = MaxBodySize > 0 ? static_cast<TStream*>(&limited) : Target;
    try {
      // Too much decoded data raises EWriteError from the limited stream and ends as a decoding
      // failure, not as an exception for the caller.
      FDecodeFailed = coding == 1 ? !InflateDeflateBody(coded.get(), out)
                                  : !InflateGZipBody(coded.get(), out);
    } catch (const EWriteError&) {
      FDecodeFailed = true;
    }
  }
  if (!FBodyComplete)
    DropConnection();  // keeps a time-out visible in State
  else if (!IsKeepAlive())
    CloseConnection();
  return FReceived;
}

bool THTTPClient::ReadPlainBody(TStream* Target, char* Buf, int BufLen) {
  int length = FContentLength;
  // "Content-Length: 0" is an empty body, not an unknown length to wait out.
  if (length == 0 && !GetHeaderValue(L"Content-Length").empty()) return true;
  // An announced length above the limit is refused before any byte is read.
  if (MaxBodySize > 0 && length > MaxBodySize) return false;
  while (length <= 0 || FReceived < length) {
    if (!WaitForData()) {
      // Without a length only the server's close ends the body; a time-out cuts it.
      return length <= 0 && FConnection->LastWaitEnd() == TQzTCPClient::weClosed;
    }
    int want = BufLen;
    // Never asks for more than the body still lacks, so bytes of a following answer stay in the
    // connection.
    if (length > 0 && length - FReceived < want) want = length - FReceived;
    int n = FConnection->Receive(Buf, want);
    // Zero means the server closed: the regular end when no length was given, a cut-off body
    // otherwise.
    if (n <= 0) return length <= 0 && n == 0;
    // Compared by subtraction so that the sum cannot overflow: with a limit of 1000 and 900
    // received, 200 more fail because 200 > 100.
    if (MaxBodySize > 0 && n > MaxBodySize - FReceived) return false;
    Target->WriteBuffer(Buf, n);
    FReceived += n;
    if (FReceived <= FContentLength) FireProgress(FReceived, FContentLength);
  }
  return true;
}

bool THTTPClient::ReadChunkedBody(TStream* Target, char* Buf, int BufLen) {
  for (;;) {
    int size = 0;
    if (!ReadChunkSize(size)) return false;
    if (size > 0) {
      // FContentLength holds the sum of the chunk sizes read so far; the check keeps that sum
      // within int.
      if (FContentLength > INT_MAX - size) return false;
      FContentLength += size;
    }
    if (!ReceiveChunk(Target, size, Buf, BufLen)) return false;
    // A chunk of size 0 ends the data, but the trailer still has to be consumed.
    if (size == 0) break;
  }
  // Trailer lines up to the empty line that ends the message, so that a kept-alive
  // connection starts the next answer clean.
  for (int i = 0; i < kMaxHeaderLines; ++i) {
    std::string line;
    if (!FConnection->ReadLine(line, Timeout, "\r\n")) return false;
    if (line.empty()) return true;
  }
  return false;
}

bool THTTPClient::ReadChunkSize(int& Size) {
  DWORD tick = GetTickCount();
  int last = -1;
  char peek[52];
  // The bytes are only peeked at until a whole size line is there, and then exactly that line is
  // consumed, so chunk data stays for ReceiveChunk.
  while (WaitForData()) {
    int n = FConnection->Peek(peek, 51);
    if (n <= 0) return false;
    if (n == last) {
      // The clock restarts whenever the number of waiting bytes changes, so only a standstill
      // longer than Timeout fails. The unsigned subtraction also holds when the tick counter
      // wraps.
      if (GetTickCount() - tick > static_cast<DWORD>(Timeout)) return false;
    } else {
      tick = GetTickCount();
      last = n;
    }
    int used = 0;
    if (ParseChunkSizeLine(peek, n, Size, used)) return FConnection->Receive(peek, used) == used;
    // All 51 bytes are there and contain no size line, so waiting for more would not help.
    if (n > 50) return false;
    // The peeked bytes remain, so WaitForData can return at once; the pause keeps this from
    // becoming a busy loop.
    Sleep(1);
  }
  return false;
}

bool THTTPClient::ReceiveChunk(TStream* Target, int Size, char* Buf, int BufLen) {
  int got = 0;
  while (got < Size && WaitForData()) {
    // Stops at the end of the chunk, because the next size line follows directly behind it.
    int n = std::min(BufLen, Size - got);
    n = FConnection->Receive(Buf, n);
    if (n <= 0) break;
    if (MaxBodySize > 0 && n > MaxBodySize - FReceived) return false;
    Target->WriteBuffer(Buf, n);
    got += n;
    FReceived += n;
    if (FReceived <= FContentLength) FireProgress(FReceived, FContentLength);
  }
  // A time-out, a close or an error before the last byte of the chunk ends here.
  if (got != Size) return false;
  if (Size > 0) {
    // Takes only what has arrived; a CR LF that comes later is skipped by the next size line.
    std::string rest;
    FConnection->ReadLine(rest, 0, "\r\n");
  }
  return true;
}

bool THTTPClient::RequestToStream(const UnicodeString& Address, const UnicodeString& Post,
                                  int RangeLength, int RangeStart, bool UseRange,
                                  TDateTime IfModifiedSince, TStream* Target) {
  if (!PostText(Address, Post, false, RangeLength, RangeStart, UseRange, IfModifiedSince))
    return false;
  int raw = ReceiveBody(Target);
  // raw counts bytes before decompression, as Content-Length does, so the comparison holds for
  // compressed bodies too. On false, Target may already contain part of the data.
  if (!FBodyComplete || FDecodeFailed || raw < FContentLength) return false;
  // ReceiveBody may have left hsClosed after closing a connection that was not kept alive.
  FState = hsDone;
  return true;
}

bool THTTPClient::DownloadToFile(const UnicodeString& Address, const UnicodeString& Post,
                                 int RangeLength, int RangeStart, bool UseRange, bool CacheFlag1,
                                 bool CacheFlag2, const UnicodeString& FileName) {
  bool written = false;
  if (CacheFlag1 || CacheFlag2) {
    TDateTime ims = 0;
    if (WideFileExists(FileName)) {
      TDateTime created, accessed, modified;
      if (WideGetFileTimes(FileName, created, accessed, modified)) {
        // Checked today already, so no request is made: 45000.3 and 45000.9 both have the floor
        // 45000.
        if (std::floor(accessed) == std::floor(Now())) return true;
        ims = modified;
      }
    }
    // The answer is collected in memory, so the old file is deleted only after the transfer has
    // succeeded.
    TMemoryStream body;
    if (!RequestToStream(Address, Post, RangeLength, RangeStart, UseRange, ims, &body))
      return false;
    // An empty body, as after a 304, leaves the existing file in place.
    if (body.Size() > 0) {
      WideDeleteFile(FileName);
      try {
        TFileStream file(FileName, fmCreate);
        body.SetPosition(0);
        file.CopyFrom(&body, 0);
      } catch (const EFCreateError&) {
        return false;
      }
      written = true;
    }
  } else {
    // Without caching the old file goes before the request starts and data is written straight to
    // the new one. Success must be read from the result, not from the file being there.
    WideDeleteFile(FileName);
    std::unique_ptr<TFileStream> file;
    try {
      file = std::make_unique<TFileStream>(FileName, fmCreate);
    } catch (const EFCreateError&) {
      return false;
    }
    if (!RequestToStream(Address, Post, RangeLength, RangeStart, UseRange, 0, file.get()))
      return false;
    written = true;
  }
  // Last-access marks the day of the last check; last-write carries the server's date.
  TDateTime lastMod = LastModified();
  // The file streams of both branches have gone out of scope by now, so the file is closed before
  // its times are set.
  if (written) {
    if (lastMod != 0) WideSetFileTimes(FileName, nullptr, nullptr, &lastMod);
  } else {
    // Nothing new was written; today's access date lets the next cached call of the same day
    // return without a request.
    TDateTime now = Now();
    WideSetFileTimes(FileName, nullptr, &now, nullptr);
  }
  return true;
}
