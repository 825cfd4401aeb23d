// THTTPClient against the scripted peers on 127.0.0.1.
#include <gtest/gtest.h>

#include <thread>

#include "CookieMgr.h"
#include "GlobalUtils.h"
#include "HTTPClient.h"
#include "WideFileUtils.h"
#include "net_support.h"
#include "rw_test.h"
#include "typinfo.h"

namespace {

// The sentence with its trailing space is 45 characters, so 40 copies make 1800 bytes. The body
// limit test depends on that size.
const std::string kText = [] {
  std::string s;
  for (int i = 0; i < 40; ++i) s += "The quick brown fox jumps over the lazy dog. ";
  return s;
}();

// The bytes repeat every 251, a prime that does not divide the usual buffer sizes, so a block that
// is lost, doubled or moved by a power of two changes the result.
std::string Pattern(int n) {
  std::string s(static_cast<size_t>(n), '\0');
  for (int i = 0; i < n; ++i) s[static_cast<size_t>(i)] = static_cast<char>(i % 251);
  return s;
}

UnicodeString Http(const UnicodeString& path) { return PeerUrl("http", "RW_HTTP_PORT", path); }
UnicodeString Https(const UnicodeString& path) { return PeerUrl("https", "RW_HTTPS_PORT", path); }

struct Fetched {
  bool ok;
  std::string body;
};

// Returns the body even when the request fails, so a test can also check what was written before
// the failure.
Fetched Get(THTTPClient& c, const UnicodeString& url, const UnicodeString& post = L"",
            TDateTime ims = 0) {
  TAnsiStringStream s;
  bool ok = c.RequestToStream(url, post, 0, 0, false, ims, &s);
  return {ok, s.DataString()};
}

// Keeps everything up to and including the first blank line; an echo without one comes back whole,
// so a failed comparison shows it.
std::string Head(const std::string& echo) {
  size_t p = echo.find("\r\n\r\n");
  return p == std::string::npos ? echo : echo.substr(0, p + 4);
}

// Records each progress event as a pair of position and total, in order of arrival. It must
// outlive the client's use of OnProgress, which is bound to this object.
class ProgressLog : public TObject {
  RW_CLASS(ProgressLog, TObject)
public:
  void Progress(TObject*, int pos, int total) { Calls.emplace_back(pos, total); }
  std::vector<std::pair<int, int>> Calls;
};
RW_REGISTER(ProgressLog) {}

UnicodeString TempFile(const wchar_t* name) {
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  return UnicodeString(dir) + name;
}

std::string ReadFileBytes(const UnicodeString& name) {
  std::string out;
  HANDLE h = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  // A marker instead of an empty string, so a file that cannot be opened is told apart from an
  // empty one.
  if (h == INVALID_HANDLE_VALUE) return "<missing>";
  char buf[4096];
  DWORD n;
  while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) out.append(buf, n);
  CloseHandle(h);
  return out;
}

}  // namespace

TEST(HttpUrl, SplitEscapeAndDir) {
  // A missing port stays empty for http but becomes 443 for https. Colons after the first slash
  // belong to the path and do not start a port. Without a slash after the host, a query stays in
  // the host text and the path is "/".
  struct Case {
    const wchar_t *url, *hostPort, *host, *port, *path;
  } cases[] = {
      {L"http://example.test", L"example.test", L"example.test", L"", L"/"},
      {L"HTTP://Example.test/", L"Example.test", L"Example.test", L"", L"/"},
      {L"https://h.test:8443/a/b?x=1:2", L"h.test:8443", L"h.test", L"8443", L"/a/b?x=1:2"},
      {L"https://h.test/a", L"h.test", L"h.test", L"443", L"/a"},
      {L"http://h.test/a:b/c", L"h.test", L"h.test", L"", L"/a:b/c"},
      {L"http://h.test?q=a:b", L"h.test?q=a:b", L"h.test?q=a:b", L"", L"/"},
  };
  for (auto& c : cases) {
    UnicodeString hp, path, host, port;
    ASSERT_TRUE(SplitURL(c.url, hp, path, host, port)) << c.url;
    EXPECT_EQ(hp, c.hostPort) << c.url;
    EXPECT_EQ(host, c.host) << c.url;
    EXPECT_EQ(port, c.port) << c.url;
    EXPECT_EQ(path, c.path) << c.url;
  }
  UnicodeString a, b, c, d;
  EXPECT_FALSE(SplitURL(L"ftp://h/x", a, b, c, d));
  EXPECT_FALSE(SplitURL(L"/just/a/path", a, b, c, d));
  // Each space is escaped on its own, so two in a row give two escapes.
  EXPECT_EQ(EscapeURLSpaces(L"/a b/c  d"), L"/a%20b/c%20%20d");
  // The cut is at the last slash, which is dropped too; a text without one comes back unchanged.
  EXPECT_EQ(ExtractURLDir(L"http://h/a/b.xml"), L"http://h/a");
  EXPECT_EQ(ExtractURLDir(L"nothing"), L"nothing");
}

TEST(HttpClient, RequestHeadInOrder) {
  THTTPClient c;
  c.Referer = L"http://ref.test/page";
  auto r = Get(c, Http(L"/echo"));
  ASSERT_TRUE(r.ok);
  std::string host = "127.0.0.1:" + PeerEnv("RW_HTTP_PORT");
  // The whole head is compared, so a header that is added, dropped or moved fails the test, not
  // just a wrong value.
  EXPECT_EQ(Head(r.body),
            "GET /echo HTTP/1.1\r\nHost: " + host +
                "\r\nAccept: */*\r\nPragma: no-cache\r\nCache-Control: no-cache\r\n"
                "Referer: http://ref.test/page\r\n"
                "User-Agent: Mozilla/4.0 (compatible; MSIE 6.00)\r\nConnection: Keep-Alive\r\n"
                "Accept-Encoding: gzip,deflate\r\n\r\n");

  THTTPClient bare;
  // An empty user agent leaves its header out altogether. The other settings turn the request into
  // HTTP/1.0 with "Connection: close" and no Accept-Encoding.
  bare.UserAgent = L"";
  bare.KeepAlive = false;
  bare.AcceptEncoding = false;
  bare.HttpMinorVersion = 0;
  r = Get(bare, Http(L"/echo?a b"));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(Head(r.body), "GET /echo?a%20b HTTP/1.0\r\nHost: " + host +
                              "\r\nAccept: */*\r\nPragma: no-cache\r\nCache-Control: no-cache\r\n"
                              "Connection: close\r\n\r\n");
  EXPECT_FALSE(bare.Connection().Active());  // "Connection: close" answer
}

TEST(HttpClient, RangeConditionalAndPost) {
  THTTPClient c;
  TAnsiStringStream s;
  // The two numbers are a size and a start: the range ends at 500 + 100 = 600. A size of 0, as in
  // the next request, leaves the end open and gives "7-".
  ASSERT_TRUE(c.RequestToStream(Http(L"/echo"), L"", 100, 500, true, 0, &s));
  EXPECT_NE(s.DataString().find("\r\nRange: bytes=500-600\r\n"), std::string::npos);
  TAnsiStringStream s2;
  ASSERT_TRUE(c.RequestToStream(Http(L"/echo"), L"", 0, 7, true, 0, &s2));
  EXPECT_NE(s2.DataString().find("\r\nRange: bytes=7-\r\n"), std::string::npos);
  TAnsiStringStream s3;
  // The condition is passed as local time, hence the offset; the header must show the GMT time
  // again.
  TDateTime ims = EncodeDate(1994, 11, 6) + EncodeTime(8, 49, 37, 0) + LocalZoneOffset();
  ASSERT_TRUE(c.RequestToStream(Http(L"/echo"), L"", 0, 0, false, ims, &s3));
  EXPECT_NE(s3.DataString().find("\r\nIf-Modified-Since:SUN, 06 Nov 1994 08:49:37 GMT\r\n"),
            std::string::npos);

  // The length counts UTF-8 bytes, not characters: six for "a=1&b=" and three for the euro sign
  // make 9.
  auto r = Get(c, Http(L"/echo"), L"a=1&b=\x20ac");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.body.substr(0, 16), "POST /echo HTTP/");
  EXPECT_NE(r.body.find("\r\nContent-Type:application/x-www-form-urlencoded; charset=UTF-8\r\n"
                        "Content-Length: 9\r\n\r\na=1&b=\xe2\x82\xac"),
            std::string::npos);

  struct Other : TMemoryStream {} bin;
  bin.WriteBuffer("xyz", 3);
  bin.SetPosition(1);
  // A single part with neither a field name nor a file name goes out as the bare body, without
  // multipart framing. Sending starts at the stream's position: three bytes with the position at 1
  // leave "yz", length 2.
  TMultiPartList parts{{L"", L"", &bin}};
  ASSERT_TRUE(c.Request(Http(L"/echo"), parts, false, 0, 0, false, 0));
  TAnsiStringStream body;
  c.ReceiveBody(&body);
  EXPECT_NE(body.DataString().find("Content-Type:application/octet-stream\r\n"
                                   "Content-Transfer-Encoding: binary\r\nContent-Length: 2\r\n\r\n"
                                   "yz"),
            std::string::npos);
}

TEST(HttpClient, MultipartBodyLayout) {
  THTTPClient c;
  ProgressLog log;
  c.OnProgress = Bind(&log, &ProgressLog::Progress);
  TMemoryStream file, field;
  file.WriteBuffer("FILEDATA", 8);
  field.WriteBuffer("v", 1);
  // The names carry characters that need escaping: the quote must arrive as &quot; and the angle
  // brackets as &lt; and &gt;. The second part has no file name, so its head has no filename and
  // no Content-Type.
  TMultiPartList parts{{L"up", L"a\"b.txt", &file}, {L"f<1>", L"", &field}};
  ASSERT_TRUE(c.Request(Http(L"/echo"), parts, false, 0, 0, false, 0));
  TAnsiStringStream body;
  c.ReceiveBody(&body);
  // Two dashes longer than the boundary named in the header, as multipart delimiters are.
  const std::string line = "-----------------------------7d7da1b60556\r\n";
  std::string want =
      "Content-Type:multipart/form-data; boundary=---------------------------7d7da1b60556\r\n"
      "Content-Length:";
  const std::string& got = body.DataString();
  size_t at = got.find(want);
  ASSERT_NE(at, std::string::npos) << got;
  std::string expectedBody =
      line + "Content-Disposition: form-data; name=\"up\"; filename=\"a&quot;b.txt\"\r\n"
             "Content-Type:file\r\n\r\nFILEDATA\r\n" + line +
      "Content-Disposition: form-data; name=\"f&lt;1&gt;\"\r\n\r\n\r\nv\r\n" + line;
  // The declared length is what the server read as the body.
  EXPECT_NE(got.find("Content-Length:" + std::to_string(expectedBody.size()) + "\r\n"),
            std::string::npos);
  // The echo ends with the request body, so the tail of that length must equal it byte for byte.
  EXPECT_EQ(got.substr(got.size() - expectedBody.size()), expectedBody);
  ASSERT_FALSE(log.Calls.empty());
  // Eight bytes of "FILEDATA" and one of "v" make 9; delimiters and part heads are not counted.
  EXPECT_EQ(log.Calls[1], std::make_pair(9, 9));  // sent bytes of the part streams
}

namespace {
// The peer closed the client's kept-alive connection: readable, and nothing to read.
bool PeerClosed(THTTPClient& c) {
  SOCKET h = c.Connection().Socket().Handle();
  if (h == INVALID_SOCKET) return true;
  fd_set rd;
  FD_ZERO(&rd);
  FD_SET(h, &rd);
  // A zero timeout makes select a poll, so WaitUntil can call this again and again without
  // blocking.
  timeval none{0, 0};
  if (select(0, &rd, nullptr, nullptr, &none) != 1) return false;
  char b;
  // Peeking leaves data in place for the client. A result of 0 is an orderly end and a negative
  // one an error such as a reset; both count as closed.
  return recv(h, &b, 1, MSG_PEEK) <= 0;
}
}  // namespace

TEST(HttpClient, KeepAliveReuseAndExpiry) {
  THTTPClient c;
  auto a = Get(c, Http(L"/conn"));
  auto b = Get(c, Http(L"/conn"));
  ASSERT_TRUE(a.ok && b.ok);
  EXPECT_TRUE(c.Reused());
  // The answer names the connection before the semicolon and the request's number on it after. The
  // same name with number 2 proves the reuse from the server's side, independent of Reused.
  EXPECT_EQ(b.body.substr(b.body.find(';')), ";req=2");
  EXPECT_EQ(a.body.substr(0, a.body.find(';')), b.body.substr(0, b.body.find(';')));
  EXPECT_GT(c.KeepAliveSecondsLeft(), 3);

  // A kept-alive connection the server dropped: sent once more on a new connection.
  auto d = Get(c, Http(L"/ka-drop"));
  ASSERT_TRUE(d.ok);
  // The close must have reached this end before the next request, otherwise the test would not
  // reliably meet a dropped connection.
  ASSERT_TRUE(WaitUntil([&] { return PeerClosed(c); }));
  auto e = Get(c, Http(L"/conn"));
  ASSERT_TRUE(e.ok);
  EXPECT_FALSE(c.Reused());
  EXPECT_EQ(e.body.substr(e.body.find(';')), ";req=1");

  // The server's keep-alive time has run out: a new connection without a failed attempt.
  auto f = Get(c, Http(L"/echo?ka=1"));
  ASSERT_TRUE(f.ok);
  // Waits for the client's own count to run out, since that count decides whether the connection
  // is still used. Number 1 below then shows a fresh connection.
  ASSERT_TRUE(WaitUntil([&] { return c.KeepAliveSecondsLeft() == 0; }));
  auto g = Get(c, Http(L"/conn"));
  ASSERT_TRUE(g.ok);
  EXPECT_EQ(g.body.substr(g.body.find(';')), ";req=1");
  EXPECT_EQ(c.KeepAliveSecondsLeft() > 0, true);
}

TEST(HttpClient, ChunkedBodies) {
  THTTPClient c;
  auto a = Get(c, Http(L"/chunked"));
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(a.body, "abcdefghijklmnopqrstuvwxyz");
  // For a chunked body the length is known only at the end and is the sum of the chunks, here 26.
  EXPECT_EQ(c.ContentLength(), 26);
  // Trailer lines are read up to the end of the message, so the connection is reusable.
  auto t = Get(c, Http(L"/chunked?trailer=1"));
  ASSERT_TRUE(t.ok);
  EXPECT_EQ(t.body, "abcdefghijklmnopqrstuvwxyz");
  auto n = Get(c, Http(L"/conn"));
  ASSERT_TRUE(n.ok) << n.body;
  EXPECT_TRUE(c.Reused());
  auto late = Get(c, Http(L"/chunked-late"));
  ASSERT_TRUE(late.ok);
  EXPECT_EQ(late.body, "hello world");
  auto many = Get(c, Http(L"/chunked-many?n=300&size=1000"));
  ASSERT_TRUE(many.ok);
  std::string want;
  std::string pat = Pattern(1300);
  // Chunk i holds 1000 bytes starting at offset i of the pattern, so a missing or swapped chunk
  // shows. The last one ends at 299 + 1000 = 1299, within the 1300 bytes made above.
  for (int i = 0; i < 300; ++i) want += pat.substr(static_cast<size_t>(i), 1000);
  EXPECT_EQ(many.body, want);
  EXPECT_EQ(c.ContentLength(), 300000);
}

TEST(HttpClient, CompressedBodies) {
  // A body fails when its checksum, its stated length or its data is wrong, even if the bytes
  // decoded so far look right. Deflate is expected with a zlib header, so the raw form fails too.
  struct Case {
    const wchar_t* path;
    bool ok;
  } cases[] = {{L"/gzip", true},           {L"/gzip?fname=1", true},
               {L"/deflate", true},        {L"/gzip?bad=crc", false},
               {L"/gzip?bad=len", false},  {L"/gzip?bad=data&fname=1", false},
               {L"/deflate?bad=1", false}, {L"/deflate?raw=1", false}};
  THTTPClient c;
  for (auto& k : cases) {
    auto r = Get(c, Http(k.path));
    EXPECT_EQ(r.ok, k.ok) << k.path;
    if (k.ok) {
      EXPECT_EQ(r.body, kText) << k.path;
    }
  }
  // Not a zlib header: nothing is written.
  auto raw = Get(c, Http(L"/deflate?raw=1"));
  EXPECT_EQ(raw.body, "");
  // After a failed decode the next request still works.
  EXPECT_TRUE(Get(c, Http(L"/gzip")).ok);
}

TEST(HttpClient, BodyLimitHoldsForRawAndDecodedBytes) {
  // The limit is inclusive: 1000 bytes pass at 1000 and 1001 do not. Ten chunks of 1000 make
  // 10000, which fails at 9999 and passes at 10000, although no length was announced. A limit of 0
  // turns the check off.
  struct Case {
    const wchar_t* path;
    int limit;
    bool ok;
  } cases[] = {
      {L"/len?n=1000", 1000, true},       {L"/len?n=1001", 1000, false},     // announced length
      {L"/nolen?n=5000", 4096, false},    {L"/chunked-many?n=10&size=1000", 9999, false},
      {L"/chunked-many?n=10&size=1000", 10000, true},
      {L"/gzip", 1000, false},            // small on the wire, 1800 bytes decoded
      {L"/gzip", 1800, true},             {L"/big?n=3000000", 0, true},        // no limit
  };
  for (auto& k : cases) {
    THTTPClient c;
    c.MaxBodySize = k.limit;
    auto r = Get(c, Http(k.path));
    EXPECT_EQ(r.ok, k.ok) << k.path << " " << k.limit;
  }
  THTTPClient c;
  c.MaxBodySize = 1000;
  EXPECT_FALSE(Get(c, Http(L"/gzip")).ok);
  EXPECT_TRUE(Get(c, Http(L"/len?n=900")).ok);  // the client goes on after a refused body
}

TEST(HttpClient, RedirectsAreFollowedAndBounded) {
  THTTPClient c;
  auto a = Get(c, Http(L"/redirect?n=3"));
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(a.body, "arrived");
  // Ten redirects are the most that are followed; the eleventh makes the request fail.
  auto ten = Get(c, Http(L"/redirect?n=10"));
  EXPECT_TRUE(ten.ok);
  EXPECT_FALSE(Get(c, Http(L"/redirect?n=11")).ok);
  unsigned long t0 = TickMs();
  EXPECT_FALSE(Get(c, Http(L"/loop")).ok);
  // After giving up, the status is still that of the last redirect answer, so a caller can tell
  // why the request failed.
  EXPECT_EQ(c.StatusCode(), 302);
  EXPECT_LT(TickMs() - t0, 5000u);

  // The target decodes to "echo?via=rel", with no leading slash and no host. It must be resolved
  // against the current address, giving /echo on the same server.
  auto rel = Get(c, Http(L"/redirect-to?to=echo%3Fvia%3Drel"));
  ASSERT_TRUE(rel.ok);
  EXPECT_EQ(rel.body.substr(0, 23), "GET /echo?via=rel HTTP/");
  EXPECT_NE(rel.body.find("Host: 127.0.0.1:" + PeerEnv("RW_HTTP_PORT")), std::string::npos);
  UnicodeString other = PeerUrl("http", "RW_HTTP2_PORT", L"/echo?via=abs");
  std::string enc;
  for (wchar_t ch : other) {
    // The address travels as one query value, so its reserved characters are escaped: ":" becomes
    // "%3A". The buffer holds those three characters and the terminator.
    if (ch == L':' || ch == L'/' || ch == L'?' || ch == L'=') {
      char b[4];
      snprintf(b, 4, "%%%02X", ch);
      enc += b;
    } else {
      enc += static_cast<char>(ch);
    }
  }
  auto abs = Get(c, Http(L"/redirect-to?to=" + Utf8ToString(enc)));
  ASSERT_TRUE(abs.ok);
  EXPECT_NE(abs.body.find("Host: 127.0.0.1:" + PeerEnv("RW_HTTP2_PORT")), std::string::npos);
}

TEST(HttpClient, StatusesAndConditionalAnswers) {
  THTTPClient c;
  EXPECT_FALSE(Get(c, Http(L"/status?code=404")).ok);
  // A failed request still leaves its status and headers readable.
  EXPECT_EQ(c.StatusCode(), 404);
  EXPECT_EQ(c.GetResponseHeader(hkStatus), L"404");
  EXPECT_EQ(c.GetResponseHeader(hkConnection), L"Keep-Alive");
  EXPECT_EQ(c.GetResponseHeaderInt(hkKeepAlive, -1), 5);
  int max = 0;
  // The time in seconds is the result, and the request count comes back through the argument: 5
  // and 100.
  EXPECT_EQ(c.KeepAliveParams(max), 5);
  EXPECT_EQ(max, 100);
  EXPECT_FALSE(Get(c, Http(L"/status?code=301")).ok);
  EXPECT_TRUE(Get(c, Http(L"/status?code=206")).ok);

  ProgressLog log;
  c.OnProgress = Bind(&log, &ProgressLog::Progress);
  // The condition is later than the resource's date in 1994, so the server answers 304. That
  // counts as success with an empty body, and progress still finishes at 100 of 100.
  TDateTime ims = EncodeDate(2000, 1, 1);
  auto nm = Get(c, Http(L"/lastmod"), L"", ims);
  ASSERT_TRUE(nm.ok);
  EXPECT_EQ(c.StatusCode(), 304);
  EXPECT_EQ(nm.body, "");
  ASSERT_FALSE(log.Calls.empty());
  EXPECT_EQ(log.Calls.back(), std::make_pair(100, 100));
  c.OnProgress = nullptr;

  // 304 without having asked: one more try, then a failure instead of an endless loop.
  unsigned long t0 = TickMs();
  EXPECT_FALSE(Get(c, Http(L"/always304")).ok);
  EXPECT_LT(TickMs() - t0, 5000u);
  auto lm = Get(c, Http(L"/lastmod"));
  ASSERT_TRUE(lm.ok);
  EXPECT_EQ(c.LastModified(), EncodeDate(1994, 11, 6) + EncodeTime(8, 49, 37, 0) + LocalZoneOffset());
}

TEST(HttpClient, TimeOutsCutBodiesAndUnknownLengths) {
  THTTPClient c;
  // The client waits one second and the server takes three. Finishing under 2.9 seconds shows that
  // the client's own limit ended the wait, not the server's answer.
  c.Timeout = 1000;
  unsigned long t0 = TickMs();
  EXPECT_FALSE(Get(c, Http(L"/slow?delay=3")).ok);
  EXPECT_EQ(c.State(), hsTimedOut);
  EXPECT_LT(TickMs() - t0, 2900u);
  EXPECT_FALSE(c.Connection().Active());
  // The head arrives in time here and the body does not, so the limit has to hold while the body
  // is read as well.
  EXPECT_FALSE(Get(c, Http(L"/slowbody?delay=3")).ok);
  EXPECT_EQ(c.State(), hsTimedOut);

  c.Timeout = 5000;
  // The connection ends before the announced length is reached, which must not pass as a complete
  // body.
  EXPECT_FALSE(Get(c, Http(L"/cut")).ok);
  EXPECT_NE(c.State(), hsDone);
  // With no length announced, the end of the connection is the end of the body, so here the close
  // means success.
  auto n = Get(c, Http(L"/nolen?n=5000"));
  ASSERT_TRUE(n.ok);
  EXPECT_EQ(n.body, Pattern(5000));
  EXPECT_EQ(c.State(), hsDone);
  auto big = Get(c, Http(L"/len?n=300000"));
  ASSERT_TRUE(big.ok);
  EXPECT_EQ(big.body, Pattern(300000).substr(0, 300000));
}

TEST(HttpClient, ProgressAndLargeBuffers) {
  THTTPClient c;
  ProgressLog log;
  c.OnProgress = Bind(&log, &ProgressLog::Progress);
  c.BufferSize = 65536;
  auto r = Get(c, Http(L"/len?n=200000"));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.body.size(), 200000u);
  // 200000 bytes in buffers of 65536 need at least four reads, so fewer events would mean that
  // progress was skipped.
  ASSERT_GE(log.Calls.size(), 4u);
  // Positions must rise strictly: no event may repeat or step back.
  for (size_t i = 1; i < log.Calls.size(); ++i) EXPECT_GT(log.Calls[i].first, log.Calls[i - 1].first);
  EXPECT_EQ(log.Calls.back(), std::make_pair(200000, 200000));
}

TEST(HttpClient, CookiesTravelBetweenRequests) {
  // The cookie store is shared by the whole process, so it is emptied before and after; otherwise
  // cookies from one test would show up in the requests of another.
  GetCookieManager()->Clear();
  THTTPClient c;
  // Decoded, the server sets three cookies: sid for the whole site, sec marked secure, and evil
  // for a domain that is not the server's own.
  ASSERT_TRUE(Get(c, Http(L"/setcookie?c=sid%3Dabc%3B%20path%3D%2F&c=sec%3D1%3B%20path%3D%2F%3B%20secure"
                          L"&c=evil%3D1%3B%20domain%3Dother.test")).ok);
  auto r = Get(c, Http(L"/echo"));
  EXPECT_NE(r.body.find("\r\nCookie: sid=abc\r\n"), std::string::npos) << r.body;
  EXPECT_EQ(r.body.find("evil"), std::string::npos);
  // Cookies are kept per host without the port, and secure ones only go over TLS.
  THTTPClient t;
  auto s = Get(t, Https(L"/echo"));
  ASSERT_TRUE(s.ok);
  EXPECT_NE(s.body.find("\r\nCookie: sid=abc; sec=1\r\n"), std::string::npos) << s.body;
  GetCookieManager()->Clear();
}

TEST(HttpClient, HttpsAndSchemeSwitches) {
  THTTPClient c;
  auto a = Get(c, Https(L"/len?n=100000"));
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(a.body, Pattern(100000));
  EXPECT_TRUE(c.Connection().TLSActive());
  auto b = Get(c, Https(L"/chunked-many?n=50&size=3000"));
  ASSERT_TRUE(b.ok);
  EXPECT_EQ(b.body.size(), 150000u);
  EXPECT_TRUE(Get(c, Https(L"/gzip?fname=1")).ok);
  // A plain address after a TLS one on the same client.
  auto p = Get(c, Http(L"/conn"));
  EXPECT_TRUE(p.ok);
  EXPECT_FALSE(c.Connection().TLSActive());
  // An expired certificate, an untrusted one and one for another host must each end the request
  // before any HTTP answer is read, hence status 0.
  for (const char* bad : {"RW_HTTPS_EXPIRED_PORT", "RW_HTTPS_UNTRUSTED_PORT",
                          "RW_HTTPS_WRONGHOST_PORT"}) {
    THTTPClient k;
    EXPECT_FALSE(Get(k, L"https://localhost:" + PeerPort(bad) + L"/conn").ok) << bad;
    EXPECT_EQ(k.StatusCode(), 0);
  }
}

TEST(HttpClient, ThroughProxies) {
  TQzProxyInfo http;
  http.Kind = 1;
  http.Host = L"127.0.0.1";
  http.Port = PeerPort("RW_PROXY_PORT");
  // PeerPort serves here only to read an environment variable as wide text; these two values are
  // not ports.
  http.UserName = PeerPort("RW_PROXY_USER");
  http.Password = PeerPort("RW_PROXY_PASS");
  THTTPClient c;
  c.Connection().Proxy().Assign(http);
  auto r = Get(c, Http(L"/echo"));
  ASSERT_TRUE(r.ok);
  // The credentials went to the proxy only, never through the tunnel to the server.
  EXPECT_EQ(r.body.find("Proxy-Authorization"), std::string::npos) << r.body;
  // The same client moves from a plain request to a TLS one through the proxy, so it has to set up
  // a new connection with the same proxy settings.
  auto s = Get(c, Https(L"/conn"));
  EXPECT_TRUE(s.ok);

  TQzProxyInfo socks;
  socks.Kind = 2;
  socks.Host = L"127.0.0.1";
  socks.Port = PeerPort("RW_SOCKS_PORT");
  THTTPClient k;
  k.Connection().Proxy().Assign(socks);
  EXPECT_TRUE(Get(k, Http(L"/conn")).ok);
  socks.Port = PeerPort("RW_SOCKS_AUTH_PORT");
  THTTPClient bad;
  bad.Connection().Proxy().Assign(socks);
  // No user name or password is set for this proxy, and the failure reaches the caller as an
  // exception, not as a false result.
  EXPECT_THROW(Get(bad, Http(L"/conn")), ESocksProxyError);
}

TEST(HttpClient, CloseFromAnotherThreadAbortsTheTransfer) {
  THTTPClient c;
  c.Timeout = 15000;
  std::thread t([&] {
    // The peer holds the request: the transfer waits for its answer.
    THTTPClient probe;
    // A second client polls until the server reports one held request with this tag. Closing
    // earlier could hit the client before its request was sent and would test something else.
    WaitUntil([&] {
      auto r = Get(probe, Http(L"/hanging?tag=close"));
      return r.ok && r.body == "1\r\n";
    });
    c.CloseConnection();
  });
  unsigned long t0 = TickMs();
  EXPECT_FALSE(Get(c, Http(L"/hang?delay=20&tag=close")).ok);
  // The client would wait 15 seconds and the server 20, so an end within five can only come from
  // the close.
  EXPECT_LT(TickMs() - t0, 5000u);
  // Joined before the client is used again, so the other thread can no longer touch it. The last
  // request shows that a closed client can start afresh.
  t.join();
  EXPECT_EQ(c.State(), hsClosed);
  EXPECT_TRUE(Get(c, Http(L"/conn")).ok);
}

TEST(HttpClient, CloseFromAnotherThreadEndsAConnectUnderWay) {
  THTTPClient c;
  c.Timeout = 15000;
  // Both limits are far above the five seconds allowed below, so neither can end the connect in
  // place of the close.
  c.Connection().SetConnectTimeout(15000);
  std::thread t([&] {
    // Closes only once a connect is seen under way; if none is seen, nothing is closed and the
    // checks below fail.
    if (WaitUntil([&] { return c.Connection().Connecting(); })) c.CloseConnection();
  });
  unsigned long t0 = TickMs();
  EXPECT_FALSE(Get(c, PeerUrl("http", "RW_BLACKHOLE_PORT", L"/conn")).ok);
  EXPECT_LT(TickMs() - t0, 5000u);
  t.join();
  EXPECT_EQ(c.State(), hsClosed);
  EXPECT_TRUE(Get(c, Http(L"/conn")).ok);
}

TEST(HttpClient, DownloadToFileWithTheDailyCache) {
  UnicodeString plain = TempFile(L"rw-net-plain.bin");
  UnicodeString cached = TempFile(L"rw-net-cached.txt");
  // Files left by an earlier run could pass for fresh downloads or count as a valid cache, so both
  // are removed first.
  WideDeleteFile(plain);
  WideDeleteFile(cached);
  THTTPClient c;
  ASSERT_TRUE(c.DownloadToFile(Http(L"/len?n=12345"), L"", 0, 0, false, false, false, plain));
  EXPECT_EQ(ReadFileBytes(plain), Pattern(12345));
  EXPECT_FALSE(c.DownloadToFile(Http(L"/cut"), L"", 0, 0, false, false, false, plain));

  ASSERT_TRUE(c.DownloadToFile(Http(L"/lastmod"), L"", 0, 0, false, true, true, cached));
  EXPECT_EQ(ReadFileBytes(cached), kText);
  TDateTime created, accessed, written;
  ASSERT_TRUE(WideGetFileTimes(cached, created, accessed, written));
  TDateTime lastMod = EncodeDate(1994, 11, 6) + EncodeTime(8, 49, 37, 0) + LocalZoneOffset();
  // The cached file takes over the server's modification time. Dates count in days, so 2.0 / 86400
  // allows two seconds.
  EXPECT_NEAR(written, lastMod, 2.0 / 86400);

  // Checked today already: no request at all (the address would fail).
  EXPECT_TRUE(c.DownloadToFile(Http(L"/status?code=500"), L"", 0, 0, false, true, true, cached));

  // Checked yesterday: a conditional request, answered 304; the file stays, its
  // last-access time becomes now.
  TDateTime yesterday = Now() - 1;
  // The access time records the last check, so moving it back one day makes the cached copy due
  // for a check again.
  ASSERT_TRUE(WideSetFileTimes(cached, nullptr, &yesterday, nullptr));
  ASSERT_TRUE(c.DownloadToFile(Http(L"/lastmod"), L"", 0, 0, false, true, true, cached));
  EXPECT_EQ(c.StatusCode(), 304);
  EXPECT_EQ(ReadFileBytes(cached), kText);
  ASSERT_TRUE(WideGetFileTimes(cached, created, accessed, written));
  // Within a minute of now: the 304 answer renewed the access time, and the copy counts as checked
  // today.
  EXPECT_NEAR(accessed, Now(), 60.0 / 86400);
  // A failed check keeps the file.
  ASSERT_TRUE(WideSetFileTimes(cached, nullptr, &yesterday, nullptr));
  EXPECT_FALSE(c.DownloadToFile(Http(L"/cut"), L"", 0, 0, false, true, true, cached));
  EXPECT_EQ(ReadFileBytes(cached), kText);

  // The server's answer is fine, but the target cannot be created, and that alone must make the
  // download fail.
  EXPECT_FALSE(c.DownloadToFile(Http(L"/len"), L"", 0, 0, false, false, false,
                                L"Z:\\no\\such\\folder\\x.bin"));
  WideDeleteFile(plain);
  WideDeleteFile(cached);
}
