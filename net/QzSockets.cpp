/*
 * Carries one blocking TCP byte stream to a host and port, directly or through a CONNECT or SOCKS5
 * proxy, with TLS on top when wanted. Connecting runs in layers: the socket opens, the proxy
 * negotiation then talks over it through the client's own send, wait and read calls, and TLS
 * starts last. Without TLS, received bytes pass through a read-ahead buffer that peeks, reads,
 * waits and line reads share; with TLS they come from the session instead. A mutex and two atomic
 * flags let another thread break a blocked call while only the owner thread closes the socket.
 */
#include "QzSockets.h"

#include "typinfo.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Base64.h"

RW_REGISTER(TQzTCPClient) {}
RW_REGISTER(TTcpClientEx) {}

// Built on first use, so it is ready however early a client is constructed. Callers get the live
// object, but each client copies it in its constructor, so a later change does not reach existing
// clients by itself.
TQzProxyInfo& QzProxyInfo() {
  static TQzProxyInfo info;
  return info;
}

namespace {

const wchar_t* const kSocksTimeout = L"timeout";
const wchar_t* const kSocksBadMethod = L"Invalid socks authentication method.";
const wchar_t* const kSocksAuthError = L"Authentication error to socks server.";

// Takes the second byte of a SOCKS5 reply. Zero means success and is filtered out by the caller;
// here it would fall into the default text.
const wchar_t* SocksReplyText(int code) {
  switch (code) {
    case 1: return L"General SOCKS server failure.";
    case 2: return L"Connection not allowed by ruleset.";
    case 3: return L"Network unreachable.";
    case 4: return L"Host unreachable.";
    case 5: return L"Connection refused.";
    case 6: return L"TTL expired.";
    case 7: return L"Command not supported.";
    case 8: return L"Address type not supported.";
    default: return L"Unknown socks error.";
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// TTcpClientEx

void TTcpClientEx::DoCreateHandle() {
  SOCKET h = Handle();
  // Winsock takes these time-outs as a DWORD of milliseconds, so the int field can be passed as it
  // is.
  if (SendTimeout != 0)
    ErrorCheck(setsockopt(h, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&SendTimeout),
                          sizeof SendTimeout));
  if (ReceiveTimeout != 0)
    ErrorCheck(setsockopt(h, SOL_SOCKET, SO_RCVTIMEO,
                          reinterpret_cast<const char*>(&ReceiveTimeout), sizeof ReceiveTimeout));
  ErrorCheck(setsockopt(h, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&SendBufferSize),
                        sizeof SendBufferSize));
  ErrorCheck(setsockopt(h, SOL_SOCKET, SO_RCVBUF,
                        reinterpret_cast<const char*>(&ReceiveBufferSize),
                        sizeof ReceiveBufferSize));
  // The option is read as a four-byte BOOL, so the one-byte bool cannot be passed directly.
  BOOL nodelay = NoDelay ? TRUE : FALSE;
  ErrorCheck(setsockopt(h, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&nodelay),
                        sizeof nodelay));
  ApplyLinger();
  // Makes the coming connect return at once with a would-block error, which Open then waits out in
  // slices before it restores blocking mode.
  if (FPendingConnect && BlockMode()) SetBlocking(false);
}

void TTcpClientEx::ApplyLinger() {
  if (!Active()) return;
  linger l{};
  l.l_onoff = FLinger.OnOff;
  l.l_linger = FLinger.Seconds;
  ErrorCheck(setsockopt(Handle(), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l),
                        sizeof l));
}

void TTcpClientEx::SetLinger(const TQzLinger& Value) {
  FLinger = Value;
  ApplyLinger();
}

// Would-block is the normal start of a non-blocking connect, so while one is pending it is only
// noted in FWouldBlock for Open to see. Other errors go on to the base handler.
void TTcpClientEx::DoHandleError(int SocketError) {
  FWouldBlock = SocketError == WSAEWOULDBLOCK || SocketError == WSAEINPROGRESS;
  if (FPendingConnect && FWouldBlock) return;
  TTcpClient::DoHandleError(SocketError);
}

bool TTcpClientEx::Open() {
  if (Active()) return Connected();
  FWouldBlock = false;
  if (Aborting()) return false;
  // Must be set before the base Open, because DoCreateHandle and DoHandleError read it. An
  // AbortFlag alone is enough, so a TQzTCPClient socket, which has one, takes this path even
  // without a time-out.
  FPendingConnect = ConnectTimeout != 0 || AbortFlag != nullptr;
  bool ok = TTcpClient::Open();
  if (FPendingConnect && FWouldBlock && Active()) {
    FPendingConnect = false;
    // A refused connect shows in the error set; waiting for it too avoids sitting out the
    // whole time-out. The wait goes in slices so that an abort from another thread ends it.
    constexpr int kSlice = 50;
    DWORD start = GetTickCount();
    bool selected = false, writable = false, failed = false;
    for (;;) {
      int left = kSlice;
      if (ConnectTimeout != 0) {
        // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 it
        // gives 32 ms. With a ConnectTimeout of 120 the slices are about 50, 50 and 20 ms.
        DWORD spent = GetTickCount() - start;
        left = spent < static_cast<DWORD>(ConnectTimeout)
                   ? ConnectTimeout - static_cast<int>(spent)
                   : 0;
        if (left > kSlice) left = kSlice;
      }
      selected = Select(nullptr, &writable, &failed, left);
      if (!selected || writable || failed || Aborting()) break;
      if (ConnectTimeout != 0 && GetTickCount() - start >= static_cast<DWORD>(ConnectTimeout)) break;
    }
    if (selected && failed) {
      // The result of a non-blocking connect is kept on the socket and fetched with SO_ERROR. If
      // that reads zero, the failure is still reported, as a refusal.
      int err = 0;
      int len = sizeof err;
      getsockopt(Handle(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len);
      TTcpClient::DoHandleError(err ? err : WSAECONNREFUSED);
    }
    // SetBlocking(true) stands last so that it runs only after a successful connect; the rest of
    // the code relies on blocking calls, so its failure counts as a failed connect.
    if (!selected || failed || !writable || Aborting() || !SetBlocking(true)) {
      // A socket left open here would make the next Connect answer true.
      Close();
      return false;
    }
    // The connection stands only now, after the base Open has returned, so the notification is
    // raised from here.
    DoConnected();
    return true;
  }
  FPendingConnect = false;
  if (!ok && Active()) Close();
  return ok;
}

// ---------------------------------------------------------------------------------------
// TQzTCPProxy

void TQzTCPProxy::Assign(const TQzProxyInfo& Info) {
  FKind = Info.Kind;
  FHost = Info.Host;
  FPort = Info.Port;
  FUserName = Info.UserName;
  FPassword = Info.Password;
}

bool TQzTCPProxy::Connect(const UnicodeString& Host, const UnicodeString& Port) {
  TTcpClientEx& sock = FOwner->Socket();
  // This limit applies to each wait of the negotiation, not to the negotiation as a whole.
  FTimeout = sock.ConnectTimeout != 0 ? sock.ConnectTimeout : 10000;
  if (FKind == 0) {
    sock.SetRemoteHost(Host);
    sock.SetRemotePort(Port);
    sock.Open();
    return sock.Connected();
  }
  if (FKind != 1 && FKind != 2) return false;
  // The socket dials the proxy; the real target travels only inside the negotiation messages.
  sock.SetRemoteHost(FHost);
  sock.SetRemotePort(FPort);
  sock.Open();
  if (!sock.Connected()) return false;
  bool ok;
  try {
    ok = FKind == 1 ? HttpTunnel(Host, Port) : Socks5(Host, Port);
  } catch (...) {
    // Never leave a half-negotiated socket that the next Connect would take as ready.
    sock.Close();
    throw;
  }
  // OnConnect fires here, before TQzTCPClient::Connect starts TLS, so its handler sees a plain
  // connection.
  if (ok) {
    FOwner->DoConnect();
    return true;
  }
  sock.Close();
  return false;
}

bool TQzTCPProxy::HttpTunnel(const UnicodeString& Host, const UnicodeString& Port) {
  if (!FOwner->Socket().Active()) return false;
  // For host example.com and port 443 this gives "CONNECT example.com:443 HTTP/1.0"; the empty
  // line added below ends the request.
  std::string req = "CONNECT " + StringToAnsi(Host) + ":" + StringToAnsi(Port) + " HTTP/1.0\r\n";
  if (HasCredentials())
    req += "Proxy-Authorization: Basic " +
           Base64EncodeBytes(StringToAnsi(FUserName + L":" + FPassword), false) + "\r\n";
  req += "\r\n";
  bool ok = false;
  if (FOwner->SendBuffer(req.data(), static_cast<int>(req.size())) > 0 &&
      FOwner->WaitForData(FTimeout)) {
    std::string line;
    FOwner->ReadLine(line, FTimeout, "\r\n");
    // In "HTTP/1.0 200 OK" the blank is at 8 and the digits start at 9, giving 200. The bound on
    // status keeps a long run of digits from overflowing: it stops at 999999 or below. An empty
    // line, as after a failed read, has no blank and leaves ok false.
    size_t blank = line.find(' ');
    if (blank != std::string::npos) {
      size_t p = line.find_first_of("0123456789", blank);
      int status = 0;
      while (p != std::string::npos && p < line.size() && line[p] >= '0' && line[p] <= '9' &&
             status < 100000)
        status = status * 10 + (line[p++] - '0');
      ok = status == 200;
    }
    // The rest of the proxy's answer.
    while (FOwner->WaitForData(10)) {
      std::string rest;
      if (!FOwner->ReadLine(rest, 0, "\r\n")) break;
      if (rest.empty()) break;
    }
  }
  return ok;
}

// Throws instead of answering false, which unwinds Socks5 to Connect, where the socket is closed
// before the exception goes on.
void TQzTCPProxy::WaitOrTimeout() {
  if (!FOwner->WaitForData(FTimeout)) throw ESocksProxyError(kSocksTimeout);
}

// The first receive does not wait by itself, so callers run WaitOrTimeout beforehand. It asks only
// for the bytes still missing, which leaves those of the next message unread.
bool TQzTCPProxy::ReceiveExact(void* Buf, int Count) {
  char* p = static_cast<char*>(Buf);
  int got = 0;
  while (got < Count) {
    if (got > 0 && !FOwner->WaitForData(FTimeout)) return false;
    int r = FOwner->Receive(p + got, Count - got);
    if (r <= 0) return false;
    got += r;
  }
  return true;
}

bool TQzTCPProxy::Socks5(const UnicodeString& Host, const UnicodeString& Port) {
  if (!FOwner->Socket().Active()) return false;
  // Offers exactly one method, 2 for user name and password or 0 for none, so the server's choice
  // must equal it. An answer of 0xFF means it accepts none.
  uint8_t method = HasCredentials() ? 0x02 : 0x00;
  uint8_t greet[3] = {0x05, 0x01, method};
  if (FOwner->SendBuffer(greet, 3) != 3) return false;
  WaitOrTimeout();
  uint8_t ans[2];
  if (!ReceiveExact(ans, 2)) return false;
  if (ans[1] != method || ans[1] == 0xFF) throw ESocksProxyError(kSocksBadMethod);
  if (HasCredentials()) {
    std::string user = StringToAnsi(FUserName), pass = StringToAnsi(FPassword);
    // Each length travels in a single byte, so a longer string could not be described. User "bob"
    // with password "pw" becomes 01 03 b o b 02 p w, eight bytes.
    if (user.size() > 255 || pass.size() > 255) throw ESocksProxyError(kSocksAuthError);
    std::string auth;
    auth += '\x01';
    auth += static_cast<char>(user.size());
    auth += user;
    auth += static_cast<char>(pass.size());
    auth += pass;
    if (FOwner->SendBuffer(auth.data(), static_cast<int>(auth.size())) !=
        static_cast<int>(auth.size()))
      return false;
    WaitOrTimeout();
    if (!ReceiveExact(ans, 2)) return false;
    if (ans[1] != 0) throw ESocksProxyError(kSocksAuthError);
  }
  std::string host = StringToAnsi(Host);
  if (host.size() > 255) throw ESocksProxyError(SocksReplyText(8));
  // A port that is no number or out of range becomes 0. Port 443 is sent high byte first, as 0x01
  // 0xBB.
  int port = StrToIntDef(Port, 0);
  if (port < 0 || port > 65535) port = 0;
  // Version 5, command connect, a reserved zero, then address type 3: the host goes as a name with
  // a length byte, so the proxy resolves it.
  std::string req = {'\x05', '\x01', '\x00', '\x03', static_cast<char>(host.size())};
  req += host;
  req += static_cast<char>((port >> 8) & 0xFF);
  req += static_cast<char>(port & 0xFF);
  if (FOwner->SendBuffer(req.data(), static_cast<int>(req.size())) !=
      static_cast<int>(req.size()))
    return false;
  WaitOrTimeout();
  // Version, reply code, reserved byte, address type and the first byte of the address. That fifth
  // byte is needed to size a name, whose length it holds.
  uint8_t head[5];
  if (!ReceiveExact(head, 5)) return false;
  if (head[1] != 0) throw ESocksProxyError(SocksReplyText(head[1]));
  // What is left after those five bytes, with two for the port: IPv4 has 4 + 2 - 1 = 5, IPv6 has
  // 16 + 2 - 1 = 17, and a name has its length plus 2.
  int more;
  switch (head[3]) {
    case 1: more = 5; break;
    case 3: more = head[4] + 2; break;
    case 4: more = 17; break;
    // No other address type exists; an answer we cannot size leaves the stream unusable.
    default: throw ESocksProxyError(SocksReplyText(8));
  }
  WaitOrTimeout();
  // The bound address is not used, but it must be taken off the stream, or it would be read as the
  // target's first bytes.
  std::vector<uint8_t> rest(static_cast<size_t>(more));
  return ReceiveExact(rest.data(), more);
}

// ---------------------------------------------------------------------------------------
// TQzTCPClient

TQzTCPClient::TQzTCPClient() : FSocket(std::make_unique<TTcpClientEx>()) {
  FSocket->OnConnect = Bind(this, &TQzTCPClient::SocketConnect);
  FSocket->OnDisconnect = Bind(this, &TQzTCPClient::SocketDisconnect);
  FSocket->OnError = Bind(this, &TQzTCPClient::SocketError);
  FSocket->OnReceive = Bind(this, &TQzTCPClient::SocketReceive);
  FSocket->OnSend = Bind(this, &TQzTCPClient::SocketSend);
  FSocket->AbortFlag = &FAborted;
  FProxy.Assign(QzProxyInfo());
}

// Going through Disconnect ends the TLS session before its socket closes, while the members that
// the socket's handlers use still exist.
TQzTCPClient::~TQzTCPClient() { Disconnect(); }

// Behind a proxy this event means only that the proxy was reached, so OnConnect is held back until
// TQzTCPProxy::Connect calls DoConnect.
void TQzTCPClient::SocketConnect(TObject*) {
  if (!UsesProxy() && OnConnect) OnConnect(this);
}
void TQzTCPClient::SocketDisconnect(TObject*) {
  if (OnDisconnect) OnDisconnect(this);
}
void TQzTCPClient::SocketError(TObject*, int Code) {
  if (OnError) OnError(this, Code);
}
void TQzTCPClient::SocketReceive(const char* Buf, int Len) {
  if (OnReceive) OnReceive(Buf, Len);
}
void TQzTCPClient::SocketSend(const char* Buf, int Len) {
  if (OnSend) OnSend(Buf, Len);
}

void TQzTCPClient::DoConnect() {
  if (OnConnect) OnConnect(this);
}

void TQzTCPClient::TouchActivity() { FLastActivityTick = GetTickCount64(); }

TDateTime TQzTCPClient::LastActivity() const {
  if (FLastActivityTick == 0) return 0;
  // A TDateTime counts days, so the elapsed milliseconds are divided by those in a day: 43200000
  // ms ago is half a day back.
  return Now() - static_cast<double>(GetTickCount64() - FLastActivityTick) / 86400000.0;
}

// Taking the flag and clearing it is one atomic step. The owner does the closing here because
// Abort leaves the handle open.
void TQzTCPClient::ReapAborted() {
  if (FAborted.exchange(false)) Disconnect();
}

bool TQzTCPClient::Connect() {
  ReapAborted();
  if (FSocket->Active()) return true;
  {
    std::lock_guard<std::mutex> lock(FHandleLock);
    // Set under the lock, so Abort sees either a settled handle it may shut down or a connect it
    // may only flag.
    FConnecting = true;
  }
  bool ok = false;
  try {
    ok = FProxy.Connect(FHost, FPort);
  } catch (...) {
    std::lock_guard<std::mutex> lock(FHandleLock);
    FConnecting = false;
    // An abort mid-negotiation is a failed connect, not a proxy fault.
    if (!FAborted) throw;
  }
  {
    // Clearing FConnecting and reading FAborted under one lock leaves no gap: an Abort before this
    // point is seen here, and a later one finds an active socket and shuts it down.
    std::lock_guard<std::mutex> lock(FHandleLock);
    FConnecting = false;
    if (FAborted) ok = false;
  }
  // TLS starts after FConnecting is cleared, since the handshake does not check the flag: an Abort
  // must be able to shut the socket down to break it.
  if (ok && FUseTLS && !StartTLS()) ok = false;
  if (!ok) Disconnect();
  return ok;
}

// The session goes first because ending it may still use the socket. Dropping the read-ahead
// positions keeps old bytes out of the next connection. The close happens under the lock so that
// Abort cannot act on a handle already closed and perhaps reused.
void TQzTCPClient::Disconnect() {
  FTLS.reset();
  FAheadPos = FAheadLen = 0;
  std::lock_guard<std::mutex> lock(FHandleLock);
  if (FSocket->Active()) FSocket->Close();
  FAborted = false;
}

// Does nothing when neither connecting nor open, so that no stale flag is left to fail a later
// Connect.
void TQzTCPClient::Abort() {
  std::lock_guard<std::mutex> lock(FHandleLock);
  if (FConnecting) {
    // The owner is making the socket: the connect wait sees the flag within a slice.
    FAborted = true;
  } else if (FSocket->Active()) {
    FAborted = true;
    shutdown(FSocket->Handle(), SD_BOTH);
    // A shutdown alone does not wake a select or recv blocked on the socket under Wine.
    CancelIoEx(reinterpret_cast<HANDLE>(FSocket->Handle()), nullptr);
  }
}

// After an Abort the socket may still be open, yet this already answers false; the next Connect or
// Disconnect tidies up.
bool TQzTCPClient::Active() { return FSocket->Active() && !FAborted; }

void TQzTCPClient::SetHost(const UnicodeString& Value) {
  // Setting the same host again keeps the connection; a different one closes it, because it leads
  // to the old host.
  if (Value == FHost) return;
  Disconnect();
  FHost = Value;
}

void TQzTCPClient::SetPort(const UnicodeString& Value) {
  if (Value == FPort) return;
  Disconnect();
  FPort = Value;
}

// While closed this only records the wish for the next Connect. On an open connection it acts at
// once, and FUseTLS then holds whether the handshake succeeded.
void TQzTCPClient::SetUseTLS(bool Value) {
  if (Value == FUseTLS) return;
  FUseTLS = Value;
  if (Active()) {
    if (Value)
      FUseTLS = StartTLS();
    else
      StopTLS();
  }
}

bool TQzTCPClient::StartTLS() {
  if (FTLS) return true;
  if (!Active()) return false;
  // Bytes already read ahead would be lost to the TLS library: a peer that sent them before
  // the handshake is not one to talk TLS with.
  if (Buffered() > 0) return false;
  // Held locally until the handshake succeeds, because the other methods pick their path by FTLS.
  // On failure the status is read before the object goes, and a zero becomes -1 so that it still
  // reads as a failure.
  auto tls = std::make_unique<TSSLClient>(FSocket->Handle(), FHost);
  if (!tls->Connect()) {
    FLastTLSError = tls->LastError();
    if (FLastTLSError == 0) FLastTLSError = -1;
    return false;
  }
  FLastTLSError = 0;
  FTLS = std::move(tls);
  return true;
}

void TQzTCPClient::StopTLS() {
  FTLS.reset();
  FUseTLS = false;
}

namespace {
constexpr size_t kReadAhead = 1024 * 1024;
constexpr size_t kMaxLine = 1024 * 1024;
}

// Without Append the buffer is reset, so callers pass false only when nothing is buffered. With
// it, unread bytes move to the front to make room: position 100 and length 300 become 0 and 200. A
// full buffer answers 0 without a socket call.
int TQzTCPClient::FillReadAhead(bool Append) {
  if (!Append || FAheadPos == FAheadLen) {
    FAheadPos = FAheadLen = 0;
  } else if (FAheadPos > 0) {
    std::memmove(FAhead.data(), FAhead.data() + FAheadPos, FAheadLen - FAheadPos);
    FAheadLen -= FAheadPos;
    FAheadPos = 0;
  }
  // The block is allocated on first use and then kept across reconnects.
  if (FAhead.size() < kReadAhead) FAhead.resize(kReadAhead);
  if (FAheadLen == FAhead.size()) return 0;
  int r = FSocket->ReceiveBuf(FAhead.data() + FAheadLen, static_cast<int>(FAhead.size() - FAheadLen));
  if (r > 0) FAheadLen += static_cast<size_t>(r);
  return r;
}

int TQzTCPClient::Peek(void* Buf, int Size) {
  if (FTLS) return FTLS->Peek(Buf, Size);
  if (Size <= 0) return 0;
  // An empty buffer means one receive that may block; with bytes in hand the call reads more only
  // when FIONREAD reports some, so it does not block. The count returned can be below Size.
  if (Buffered() == 0) {
    int r = FillReadAhead(false);
    if (r <= 0) return r;
  } else if (Buffered() < static_cast<size_t>(Size)) {
    // Take in what has already arrived, so a caller peeking again sees later bytes.
    u_long ready = 0;
    if (ioctlsocket(FSocket->Handle(), FIONREAD, &ready) == 0 && ready > 0) FillReadAhead(true);
  }
  size_t n = std::min(Buffered(), static_cast<size_t>(Size));
  std::memcpy(Buf, FAhead.data() + FAheadPos, n);
  return static_cast<int>(n);
}

int TQzTCPClient::Receive(void* Buf, int Size) {
  int r;
  if (FTLS) {
    // Hands out what is buffered without waiting for the rest, so the count may be short and
    // callers needing an exact number must loop or check.
    r = FTLS->Read(Buf, Size);
  } else if (Buffered() > 0) {
    size_t n = std::min(Buffered(), static_cast<size_t>(Size > 0 ? Size : 0));
    std::memcpy(Buf, FAhead.data() + FAheadPos, n);
    FAheadPos += n;
    r = static_cast<int>(n);
  } else if (Size >= static_cast<int>(kReadAhead / 2)) {
    r = FSocket->ReceiveBuf(Buf, Size);
  } else {
    r = FillReadAhead(false);
    if (r > 0) {
      size_t n = std::min(Buffered(), static_cast<size_t>(Size));
      std::memcpy(Buf, FAhead.data() + FAheadPos, n);
      FAheadPos += n;
      r = static_cast<int>(n);
    }
  }
  TouchActivity();
  return r;
}

int TQzTCPClient::SendBuffer(const void* Data, int Count) {
  int r;
  if (FTLS) {
    r = FTLS->Write(Data, Count);
  } else {
    const char* p = static_cast<const char*>(Data);
    r = 0;
    // One send may take only part of the data, so the loop goes on from where it stopped. An error
    // replaces the count already sent; a zero ends the loop with the partial count.
    while (r < Count) {
      int n = FSocket->SendBuf(p + r, Count - r);
      if (n < 0) {
        r = n;
        break;
      }
      if (n == 0) break;
      r += n;
    }
  }
  TouchActivity();
  return r;
}

int TQzTCPClient::SendText(const std::string& Text, const std::string& Delimiter) {
  // Joined first so that text and delimiter leave in one send call.
  std::string all = Text + Delimiter;
  return SendBuffer(all.data(), static_cast<int>(all.size()));
}

bool TQzTCPClient::WaitForData(int Ms) {
  // Preset, so that the exits below that set nothing count as errors.
  FLastWaitEnd = weError;
  if (!Active()) return false;
  // Data may already sit read ahead, or decrypted in the TLS library, while the socket is
  // empty.
  if (Buffered() > 0) {
    FLastWaitEnd = weData;
    return true;
  }
  if (FTLS) {
    int p = FTLS->Pending();
    if (p != 0) {
      FLastWaitEnd = p > 0 ? weData : weClosed;
      return p > 0;
    }
  }
  // Waits in slices, so an Abort that lands just before the select still ends the wait soon.
  DWORD start = GetTickCount();
  for (;;) {
    bool readable = false, failed = false;
    DWORD spent = GetTickCount() - start;
    // An Ms of 0 or less makes this a single poll. With 600 the slices are about 250, 250 and 100
    // ms.
    int left = Ms > 0 && spent < static_cast<DWORD>(Ms) ? Ms - static_cast<int>(spent) : 0;
    if (!FSocket->Select(&readable, nullptr, &failed, left < 250 ? left : 250)) return false;
    if (FAborted || failed) return false;
    if (readable) {
      if (!FTLS) {
        // Reading at once is what tells data, close and error apart, and the bytes stay buffered
        // for the next Peek or Receive.
        int got = FillReadAhead(false);
        FLastWaitEnd = got > 0 ? weData : got == 0 ? weClosed : weError;
        return got > 0;
      }
      // Readable with nothing to read: the peer has closed.
      u_long ready = 0;
      if (ioctlsocket(FSocket->Handle(), FIONREAD, &ready) != 0) return false;
      if (ready == 0) {
        FLastWaitEnd = weClosed;
        return false;
      }
      // The bytes may be a partial record or one without application data: wait on.
      int p = FTLS->Pending();
      if (p != 0) {
        FLastWaitEnd = p > 0 ? weData : weClosed;
        return p > 0;
      }
    }
    // The remaining time fitted into this slice, so it was the last one.
    if (left <= 250) {
      FLastWaitEnd = weTimedOut;
      return false;
    }
  }
}

// Peeks at up to 511 bytes, looks for the delimiter and consumes only through it, so whatever
// follows the line stays for the next read. Ms limits each wait, not the whole line.
bool TQzTCPClient::ReadLine(std::string& Line, int Ms, const std::string& Delimiter) {
  Line.clear();
  if (Delimiter.empty()) return false;
  const size_t dlen = Delimiter.size();
  char buf[512];
  for (;;) {
    if (!WaitForData(Ms)) return false;
    int n = Peek(buf, 511);
    if (n <= 0) return false;
    buf[n] = '\0';
    size_t textLen = std::strlen(buf);  // a zero byte ends the text
    const char* hit = nullptr;
    if (textLen >= dlen) {
      std::string_view view(buf, textLen);
      size_t at = view.find(Delimiter);
      if (at != std::string_view::npos) hit = buf + at;
    }
    if (hit) {
      // For "abc\r\nxyz" the hit is at 3 and take is 5: the line is "abc" and "xyz" stays unread.
      // Receive writes the peeked bytes over themselves, so buf still holds the text afterwards.
      int take = static_cast<int>(hit - buf + dlen);
      if (Receive(buf, take) != take) return false;
      Line.append(buf, static_cast<size_t>(hit - buf));
      return true;
    }
    size_t un = static_cast<size_t>(n);
    if (un <= dlen - 1 && textLen == un && Delimiter.compare(0, un, buf, un) == 0) {
      // Only the start of a delimiter has arrived: wait for the rest instead of taking it
      // as text.
      if (Ms <= 0) return false;
      DWORD start = GetTickCount();
      int m = n;
      // Peek leaves the bytes in place, so a larger count shows that more has arrived; the outer
      // loop then searches again from the same start.
      while (m == n && GetTickCount() - start < static_cast<DWORD>(Ms)) {
        Sleep(1);
        m = Peek(buf, 511);
        if (m <= 0) return false;
      }
      if (m == n) return false;
      continue;
    }
    // The last dlen - 1 bytes are held back, since they may begin a delimiter that is still
    // arriving: of "abc\r" only "abc" is taken when the delimiter is "\r\n".
    size_t take = un > dlen - 1 ? un - (dlen - 1) : un;
    // Text after a zero byte is left out of the line although take still consumes it.
    size_t keep = take < textLen ? take : textLen;
    // A peer that never ends its line cannot make the text grow without bound.
    if (Line.size() + keep > kMaxLine) return false;
    Line.append(buf, keep);
    if (Receive(buf, static_cast<int>(take)) != static_cast<int>(take)) return false;
  }
}
