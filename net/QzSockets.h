// The HTTP client's byte connection: one TCP connection to a host and port, directly or
// through an HTTP (CONNECT) or SOCKS5 proxy, optionally carrying TLS. All calls block on the
// calling thread; the one call allowed from another thread is Abort.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "SSLClient.h"
#include "Sockets.h"

RW_EXCEPTION(ESocksProxyError, Exception);

// Proxy settings; one process-wide instance that every new connection copies.
struct TQzProxyInfo {
  uint8_t Kind = 0;  // 0 direct, 1 HTTP proxy, 2 SOCKS5 proxy
  UnicodeString Host;
  UnicodeString Port;
  UnicodeString UserName;
  UnicodeString Password;
};
// Direct (kind 0) at start-up; read when a TQzTCPClient is created.
TQzProxyInfo& QzProxyInfo();

struct TQzLinger {
  uint16_t OnOff = 0;
  uint16_t Seconds = 0;
};

// The socket with buffer sizes, time-outs, Nagle and linger options and a connect with
// time-out.
class TTcpClientEx : public TTcpClient {
  RW_CLASS(TTcpClientEx, TTcpClient)
public:
  bool Open() override;

  int ConnectTimeout = 0;  // ms; 0 = none of our own (blocking, or see AbortFlag)
  bool NoDelay = false;
  int SendTimeout = 0;  // ms; 0 = not set
  int SendBufferSize = 8192;
  int ReceiveTimeout = 0;  // ms; 0 = not set
  int ReceiveBufferSize = 8192;
  const TQzLinger& Linger() const { return FLinger; }
  // Applied at once to an open socket.
  void SetLinger(const TQzLinger& Value);
  bool WouldBlock() const { return FWouldBlock; }
  // Set by the owner: a flag another thread raises to end a connect still under way. With
  // it the connect is made non-blocking (also when ConnectTimeout is 0, which then waits
  // for the system's own verdict) and its wait checks the flag between short slices.
  const std::atomic<bool>* AbortFlag = nullptr;

protected:
  void DoCreateHandle() override;
  void DoHandleError(int SocketError) override;

private:
  void ApplyLinger();
  bool Aborting() const { return AbortFlag && *AbortFlag; }
  bool FPendingConnect = false;
  bool FWouldBlock = false;
  TQzLinger FLinger;
};

class TQzTCPClient;

// Runs the proxy negotiation once the TCP connection to the proxy is up.
class TQzTCPProxy {
public:
  explicit TQzTCPProxy(TQzTCPClient* Owner) : FOwner(Owner) {}
  void Assign(const TQzProxyInfo& Info);
  // Connects the owner's socket to the target, directly or through the proxy. SOCKS5
  // failures raise ESocksProxyError (the socket is closed first).
  bool Connect(const UnicodeString& Host, const UnicodeString& Port);
  bool HasCredentials() const { return !FUserName.empty(); }
  uint8_t Kind() const { return FKind; }
  const UnicodeString& UserName() const { return FUserName; }
  const UnicodeString& Password() const { return FPassword; }

private:
  bool HttpTunnel(const UnicodeString& Host, const UnicodeString& Port);
  bool Socks5(const UnicodeString& Host, const UnicodeString& Port);
  // Exactly Count bytes, waiting up to the time-out for each arrival; false when short.
  bool ReceiveExact(void* Buf, int Count);
  void WaitOrTimeout();

  TQzTCPClient* FOwner;
  uint8_t FKind = 0;
  UnicodeString FHost;
  UnicodeString FPort;
  UnicodeString FUserName;
  UnicodeString FPassword;
  int FTimeout = 10000;
};

using TQzDataEvent = TEvent<void(const char* Buf, int Len)>;

class TQzTCPClient : public TObject {
  RW_CLASS(TQzTCPClient, TObject)
public:
  TQzTCPClient();
  ~TQzTCPClient() override;

  // True at once when open; else connects (through the proxy) and starts TLS when wanted.
  bool Connect();
  // Frees the TLS session and closes the socket. Owner thread only.
  void Disconnect();
  // From any thread: shuts the socket down so that a blocked transfer on the owner thread
  // fails at once. The owner frees the session and closes the socket on its next call.
  void Abort();
  // True while Connect runs; any thread may ask.
  bool Connecting() const { return FConnecting; }
  bool Active();
  int ConnectTimeout() const { return FSocket->ConnectTimeout; }
  void SetConnectTimeout(int Ms) { FSocket->ConnectTimeout = Ms; }
  bool UsesProxy() const { return FProxy.Kind() != 0; }
  bool IsHttpProxy() const { return FProxy.Kind() == 1; }
  TQzTCPProxy& Proxy() { return FProxy; }

  const UnicodeString& Host() const { return FHost; }
  const UnicodeString& Port() const { return FPort; }
  void SetHost(const UnicodeString& Value);
  void SetPort(const UnicodeString& Value);
  bool UseTLS() const { return FUseTLS; }
  void SetUseTLS(bool Value);
  bool StartTLS();
  void StopTLS();
  bool TLSActive() const { return FTLS != nullptr; }
  // The library's status of the last failed TLS start (0 when none).
  long LastTLSError() const { return FLastTLSError; }

  int Peek(void* Buf, int Size);
  int Receive(void* Buf, int Size);
  int SendBuffer(const void* Data, int Count);
  int SendText(const std::string& Text, const std::string& Delimiter);
  // Sends a stream from its position in 512-byte blocks; the total, or a negative send result.
  template <class TStreamLike>
  int SendStream(TStreamLike& Stream);
  bool WaitForData(int Ms);
  // How the last WaitForData ended when it answered false.
  enum TWaitEnd { weData, weTimedOut, weClosed, weError };
  TWaitEnd LastWaitEnd() const { return FLastWaitEnd; }
  // A line up to Delimiter (not included); false when none came within Ms at each wait, or
  // when the line grows past 1 MiB.
  bool ReadLine(std::string& Line, int Ms, const std::string& Delimiter);

  TTcpClientEx& Socket() { return *FSocket; }
  // When the connection last sent or received (0 before it did).
  TDateTime LastActivity() const;

  TSocketErrorEvent OnError;
  TSocketNotifyEvent OnDisconnect;
  TSocketNotifyEvent OnConnect;
  TQzDataEvent OnReceive;
  TQzDataEvent OnSend;

  // Fires OnConnect (the proxy negotiator calls it once the tunnel stands).
  void DoConnect();

private:
  void SocketConnect(TObject* Sender);
  void SocketDisconnect(TObject* Sender);
  void SocketError(TObject* Sender, int Code);
  void SocketReceive(const char* Buf, int Len);
  void SocketSend(const char* Buf, int Len);
  void TouchActivity();
  // Tidies up after a cross-thread Abort.
  void ReapAborted();
  // Plain connections read ahead in large blocks, so that small reads, peeks and waits on
  // data already received cost no socket call. Answers what one recv gave.
  int FillReadAhead(bool Append);
  size_t Buffered() const { return FAheadLen - FAheadPos; }

  std::unique_ptr<TTcpClientEx> FSocket;
  std::unique_ptr<TSSLClient> FTLS;
  TQzTCPProxy FProxy{this};
  UnicodeString FHost;
  UnicodeString FPort;
  bool FUseTLS = false;
  // Ticks of the last send or receive; the date-time is worked out when asked, so the hot
  // path pays no clock conversion.
  uint64_t FLastActivityTick = 0;
  long FLastTLSError = 0;
  // Guards the socket handle between the owner's close and another thread's Abort.
  std::mutex FHandleLock;
  std::atomic<bool> FAborted{false};
  // Set by the owner under FHandleLock around Connect: the socket handle is then being made
  // or replaced, so Abort only raises FAborted (which the connect wait checks) and leaves
  // the handle alone.
  std::atomic<bool> FConnecting{false};
  TWaitEnd FLastWaitEnd = weData;
  std::vector<char> FAhead;
  size_t FAheadPos = 0;
  size_t FAheadLen = 0;
};

template <class TStreamLike>
int TQzTCPClient::SendStream(TStreamLike& Stream) {
  char buf[512];
  int total = 0;
  for (;;) {
    int n = static_cast<int>(Stream.Read(buf, sizeof buf));
    if (n <= 0) return total;
    int sent = SendBuffer(buf, n);
    if (sent < 0) return sent;
    if (sent == 0) return total;
    total += sent;
  }
}
