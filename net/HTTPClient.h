// The program's own HTTP/1.1 client over one TQzTCPClient connection: TLS for "https://"
// addresses, keep-alive, cookies through the process-wide store, chunked bodies, gzip and
// deflate content, 302 redirects, conditional requests and downloads into files with a
// once-a-day cache rule. Every call blocks on the calling thread (an HTTP worker); only
// CloseConnection may come from another thread, to abort a transfer.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "QzSockets.h"  // winsock2.h before windows.h
#include "QzClasses.h"
#include "streams.h"

// One body part of a request; the stream is the caller's and is sent from its position.
struct TMultiPartFormData {
  UnicodeString Name;
  UnicodeString FileName;
  TStream* Stream = nullptr;
};
using TMultiPartList = std::vector<TMultiPartFormData>;

using THttpProgressEvent = TEvent<void(TObject* Sender, int Position, int Total)>;

// Response header kinds of GetResponseHeader.
enum : int {
  hkStatus = 0,
  hkConnection,
  hkContentLength,
  hkContentRange,
  hkTransferEncoding,
  hkDate,
  hkContentEncoding,
  hkKeepAlive,
  hkLastModified
};

// State values.
enum : uint8_t { hsDone = 0, hsSendFailed = 1, hsTimedOut = 2, hsClosed = 3, hsBusy = 4 };

class THTTPClient : public TObject {
  RW_CLASS(THTTPClient, TObject)
public:
  THTTPClient();
  ~THTTPClient() override;

  // Opens or reuses the connection, sends the request and reads status and headers (not the
  // body). True for a usable status (200, 206, a 304 answering IfModifiedSince, or the
  // result of following a 302). Address is absolute ("http://", "https://") or a path on the
  // server the client is connected to. IfModifiedSince is a local date-time, 0 for none.
  bool Request(const UnicodeString& Address, const TMultiPartList& Parts, bool HeadOnly,
               int RangeLength, int RangeStart, bool UseRange, TDateTime IfModifiedSince);
  // Request with no parts (GET) or one unnamed part holding the post text (POST).
  bool PostText(const UnicodeString& Address, const UnicodeString& Post, bool HeadOnly,
                int RangeLength, int RangeStart, bool UseRange, TDateTime IfModifiedSince);
  // PostText, then the whole body (decoded) into Target. True when the body arrived
  // complete and decoded; State is then hsDone.
  bool RequestToStream(const UnicodeString& Address, const UnicodeString& Post, int RangeLength,
                       int RangeStart, bool UseRange, TDateTime IfModifiedSince,
                       TStream* Target);
  // Downloads into FileName. With a cache flag a file checked today is not fetched again and
  // an older one is fetched conditionally; it is replaced only by a complete, non-empty body.
  bool DownloadToFile(const UnicodeString& Address, const UnicodeString& Post, int RangeLength,
                      int RangeStart, bool UseRange, bool CacheFlag1, bool CacheFlag2,
                      const UnicodeString& FileName);
  // The body of the response just read into Target; answers the raw bytes received.
  int ReceiveBody(TStream* Target);
  // Closes the connection (State hsClosed). From a thread other than the one running the
  // transfer it only aborts the socket; that thread closes it on its next call.
  void CloseConnection();

  UnicodeString GetResponseHeader(int Kind);
  int GetResponseHeaderInt(int Kind, int Default);
  // Any header by name ("Location"), the text after its ":", trimmed.
  UnicodeString GetHeaderValue(const UnicodeString& Name);
  bool IsKeepAlive();
  bool IsChunked();
  int ContentCoding();  // 0 none, 1 deflate, 2 gzip
  // The Keep-Alive timeout; Max gets its max (0 when absent).
  int KeepAliveParams(int& Max);
  int KeepAliveSecondsLeft();
  TDateTime LastModified();
  const std::vector<UnicodeString>& ResponseHeaders() const { return FHeaders; }

  uint8_t State() const { return FState; }
  int StatusCode() const { return FStatusCode; }
  int ContentLength() const { return FContentLength; }
  int Received() const { return FReceived; }
  bool Reused() const { return FReused; }
  TQzTCPClient& Connection() { return *FConnection; }

  UnicodeString Referer;
  UnicodeString Accept = L"*/*";
  UnicodeString UserAgent = L"Mozilla/4.0 (compatible; MSIE 6.00)";
  int Timeout = 60000;  // ms, the longest wait for incoming data at each read step
  THttpProgressEvent OnProgress;
  int BufferSize = 8192;
  // The most body bytes (as received, and again as decoded) a request takes before it
  // fails; 0 for no limit. Bounds what a hostile server can make us hold.
  int MaxBodySize = 0;
  int HttpMinorVersion = 1;
  bool AutoReferer = false;
  bool KeepAlive = true;
  bool AcceptEncoding = true;
  // Redirects followed for one request before it fails.
  static constexpr int kMaxRedirects = 10;
  // SO_RCVBUF of the client's connection.
  static constexpr int kSocketReceiveBuffer = 1024 * 1024;

private:
  bool SendRequest(const UnicodeString& HostHeader, const UnicodeString& Path,
                   const TMultiPartList& Parts, bool HeadOnly, int RangeLength, int RangeStart,
                   bool UseRange, TDateTime IfModifiedSince);
  bool SendBody(const TMultiPartList& Parts);
  bool ReadResponseHeaders();
  bool WaitForData();
  void ResetResponse();
  // Closes the connection without touching State (a time-out stays visible).
  void DropConnection();
  // After an answer whose body will not be read: a connection with bytes left is dropped.
  void DropUnreadBody(bool HeadOnly);
  bool StoreCookies(const UnicodeString& Host);
  void FireProgress(int Position, int Total);
  void ConnectionError(TObject* Sender, int Code);
  // Body readers: raw bytes into Target; false when the body did not arrive complete.
  bool ReadPlainBody(TStream* Target, char* Buf, int BufLen);
  bool ReadChunkedBody(TStream* Target, char* Buf, int BufLen);
  bool ReadChunkSize(int& Size);
  bool ReceiveChunk(TStream* Target, int Size, char* Buf, int BufLen);

  std::unique_ptr<TQzTCPClient> FConnection;
  int FReceived = 0;
  int FContentLength = 0;
  std::atomic<bool> FClosed{false};
  int FStatusCode = 0;
  std::atomic<uint8_t> FState{hsDone};
  std::vector<UnicodeString> FHeaders;
  bool FReused = false;
  // The thread that runs the current transfer; CloseConnection from any other aborts.
  std::atomic<DWORD> FOwnerThread{0};
  UnicodeString FHostHeader;  // of the last request, for addresses that are bare paths
  int FRedirectDepth = 0;
  bool FBodyComplete = false;  // set by ReceiveBody
  bool FDecodeFailed = false;  // set by ReceiveBody
};

// Splits an "http://" or "https://" address. HostPort is the host and port as written;
// Port gets the scheme's default when none is written ("" for http, "443" for https).
bool SplitURL(const UnicodeString& Address, UnicodeString& HostPort, UnicodeString& Path,
              UnicodeString& Host, UnicodeString& Port);
UnicodeString EscapeURLSpaces(const UnicodeString& Text);
UnicodeString ExtractURLDir(const UnicodeString& Address);
// Inflates a whole zlib stream from Source's position into Target. False at the first
// inflate error (Target keeps what was produced) or when the stream does not end.
bool InflateStream(TStream* Source, TStream* Target);
