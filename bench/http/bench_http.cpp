// Times a download of RW_BENCH_BYTES bytes from http://127.0.0.1:RW_HTTP_PORT/big with our
// HTTP client and with WinINet (best of RW_BENCH_RUNS each, in turns), and prints the ratio
// lines; with RW_CURL_MS (the native curl's time for the same download) one more. The same
// over TLS (RW_HTTPS_PORT, RW_BENCH_TLS_BYTES), with the run's test CA (RW_TEST_CA) trusted
// for the while.
#include <winsock2.h>  // before windows.h, which the toolkit headers bring

#include "HTTPClient.h"
#include "rw_trust_ca.h"
#include "typinfo.h"

#include <windows.h>
#include <wincrypt.h>
#include <wininet.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "rw_bench.h"

namespace {

using namespace rwbench;

// Counts what is written and keeps nothing.
class TNullStream : public TStream {
  // The using line below keeps the base class's other Seek overloads visible, which the override
  // would otherwise hide.
  RW_CLASS(TNullStream, TStream)
public:
  using TStream::Seek;
  int32_t Read(void*, int32_t) override { return 0; }
  // Reports the full count as written, as a smaller one would look like a failed or partial write
  // to the caller.
  int32_t Write(const void*, int32_t Count) override {
    FSize += Count;
    return Count;
  }
  // Ignores the offset and origin and answers with the bytes counted so far, so a seek never
  // disturbs the total.
  int64_t Seek(int64_t, TSeekOrigin) override { return FSize; }
  int64_t Written() const { return FSize; }

private:
  int64_t FSize = 0;
};
RW_REGISTER(TNullStream) {}

// Uses a new client for each call and starts the clock after constructing it.
double Ours(const std::wstring& url, long long bytes) {
  THTTPClient client;
  TNullStream sink;
  double t0 = NowMs();
  bool ok = client.RequestToStream(url, L"", 0, 0, false, 0, &sink);
  double t = NowMs() - t0;
  // A download cut short would look fast, so a wrong byte count ends the whole run with status 1
  // rather than giving a figure.
  if (!ok || sink.Written() != bytes) {
    std::fprintf(stderr, "ours: failed (%lld of %lld bytes)\n", sink.Written(), bytes);
    std::exit(1);
  }
  return t;
}

// Connects directly, without a proxy, and the flags keep the cache out of it, so each run fetches
// the bytes from the server again. Opening and closing the handles is part of the time.
double WinInet(const std::wstring& url, long long bytes) {
  double t0 = NowMs();
  HINTERNET net = InternetOpenW(L"bench", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  HINTERNET req = net ? InternetOpenUrlW(net, url.c_str(), nullptr, 0,
                                         INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                                             INTERNET_FLAG_PRAGMA_NOCACHE,
                                         0)
                      : nullptr;
  static char buf[65536];
  long long total = 0;
  // A successful read of zero bytes marks the end of the body. If opening failed, the loop does
  // not run and total stays 0, which the size check below catches.
  DWORD n = 0;
  while (req && InternetReadFile(req, buf, sizeof buf, &n) && n > 0) total += n;
  if (req) InternetCloseHandle(req);
  if (net) InternetCloseHandle(net);
  double t = NowMs() - t0;
  if (total != bytes) {
    std::fprintf(stderr, "WinINet: failed (%lld of %lld bytes)\n", total, bytes);
    std::exit(1);
  }
  return t;
}

// Alternates the two clients so that a slow spell on the machine touches both, and keeps the
// fastest run of each.
void Report(const char* what, long long bytes, int runs, const std::wstring& url, bool curl) {
  // Larger than any real time, so the first run always replaces it.
  double ours = 1e30, inet = 1e30;
  for (int i = 0; i < runs; ++i) {
    ours = std::min(ours, Ours(url, bytes));
    inet = std::min(inet, WinInet(url, bytes));
  }
  // Whole mebibytes, rounded down: 209715200 bytes give 200, and 1500000 give 1.
  int mb = static_cast<int>(bytes / (1024 * 1024));
  // A ratio below 1 means our client was faster: 90 ms against 100 ms prints 0.90.
  std::printf("http %s-%dMB: ratio %.2f (ours %.0f ms, WinINet %.0f ms)\n", what, mb, ours / inet,
              ours, inet);
  // The curl time belongs to the plain download, so the TLS report passes false here.
  const char* curlMs = curl ? std::getenv("RW_CURL_MS") : nullptr;
  // atof returns 0 for text that is not a number, so such a value skips the line instead of
  // dividing by zero.
  if (curlMs && std::atof(curlMs) > 0) {
    double c = std::atof(curlMs);
    std::printf("http %s-%dMB-vs-curl: ratio %.2f (ours %.0f ms, curl %.0f ms)\n", what, mb,
                ours / c, ours, c);
  }
  std::fflush(stdout);
}

}  // namespace

int main() {
  const char* port = std::getenv("RW_HTTP_PORT");
  if (!port) {
    std::fprintf(stderr, "RW_HTTP_PORT is not set (run through bench/http/run.sh)\n");
    return 2;
  }
  long long bytes = std::getenv("RW_BENCH_BYTES") ? std::atoll(std::getenv("RW_BENCH_BYTES"))
                                                  : 200LL * 1024 * 1024;
  int runs = std::getenv("RW_BENCH_RUNS") ? std::atoi(std::getenv("RW_BENCH_RUNS")) : 3;
  // The size goes into the query and is also the count both clients are checked against, so the
  // server has to send exactly that many bytes.
  std::wstring url = L"http://127.0.0.1:" + Utf8ToString(port) + L"/big?n=" + std::to_wstring(bytes);
  Report("download", bytes, runs, url, true);
  const char* tlsPort = std::getenv("RW_HTTPS_PORT");
  long long tlsBytes = std::getenv("RW_BENCH_TLS_BYTES") ? std::atoll(std::getenv("RW_BENCH_TLS_BYTES"))
                                                         : 50LL * 1024 * 1024;
  // Stays in scope until main returns, so it covers the TLS downloads of both clients; the plain
  // ones are already done by then.
  TTrustCA trust(std::getenv("RW_TEST_CA"));
  // Without a port or a usable CA, or with a size of 0, the TLS part is left out and the run still
  // ends with status 0.
  if (tlsPort && trust.Ok() && tlsBytes > 0) {
    std::wstring tls = L"https://127.0.0.1:" + Utf8ToString(tlsPort) + L"/big?n=" +
                       std::to_wstring(tlsBytes);
    Report("tls-download", tlsBytes, runs, tls, false);
  }
  return 0;
}
