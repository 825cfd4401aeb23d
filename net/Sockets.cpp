/*
 * Wraps one Winsock IPv4 stream socket and turns its results into events. Open resolves, creates
 * the handle, runs the creation hook and connects; SendBuf, ReceiveBuf, Select and SetBlocking
 * then work on that handle and refuse when there is none. Failed Winsock calls go through
 * ErrorCheck, which reads the error code and passes it to DoHandleError.
 */
#include "Sockets.h"

#include "typinfo.h"

#include <mutex>

RW_REGISTER(TTcpClient) {}

void EnsureWinsock() {
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  });
}

TTcpClient::TTcpClient() { EnsureWinsock(); }

TTcpClient::~TTcpClient() {
  // Closes the handle directly, so destruction fires no OnDisconnect, unlike Close.
  if (FHandle != INVALID_SOCKET) closesocket(FHandle);
}

bool TTcpClient::Open() {
  // A client that has a handle is not connected again. A failed connect keeps its handle, so call
  // Close before the next attempt.
  if (FHandle != INVALID_SOCKET) return FConnected;
  std::string host = StringToUtf8(FRemoteHost);
  std::string port = StringToUtf8(FRemotePort);
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* res = nullptr;
  if (host.empty() || getaddrinfo(host.c_str(), port.empty() ? "0" : port.c_str(), &hints, &res) != 0 ||
      !res) {
    DoHandleError(WSAHOST_NOT_FOUND);
    return false;
  }
  FHandle = socket(res->ai_family, res->ai_socktype, res->ai_protocol);
  if (FHandle == INVALID_SOCKET) {
    freeaddrinfo(res);
    ErrorCheck(SOCKET_ERROR);
    return false;
  }
  FBlocking = true;
  // Runs between creation and connect, so socket options set by a descendant are in force for the
  // connect itself.
  DoCreateHandle();
  int rc = connect(FHandle, res->ai_addr, static_cast<int>(res->ai_addrlen));
  freeaddrinfo(res);
  if (rc == 0)
    DoConnected();
  else
    ErrorCheck(rc);
  return FConnected;
}

void TTcpClient::Close() {
  if (FHandle == INVALID_SOCKET) return;
  bool was = FConnected;
  FConnected = false;
  SOCKET h = FHandle;
  // The state is reset before the event, so a handler sees a closed client and a nested Close
  // returns at once.
  FHandle = INVALID_SOCKET;
  closesocket(h);
  if (was && OnDisconnect) OnDisconnect(this);
}

int TTcpClient::SendBuf(const void* Buf, int Count) {
  if (FHandle == INVALID_SOCKET) return -1;
  int r = send(FHandle, static_cast<const char*>(Buf), Count, 0);
  if (!ErrorCheck(r)) return -1;
  if (r > 0 && OnSend) OnSend(static_cast<const char*>(Buf), r);
  return r;
}

int TTcpClient::ReceiveBuf(void* Buf, int Count, int Flags) {
  if (FHandle == INVALID_SOCKET) return -1;
  int r = recv(FHandle, static_cast<char*>(Buf), Count, Flags);
  if (!ErrorCheck(r)) return -1;
  // Peeked bytes stay queued and come again with a later read, so they are not reported here.
  if (r > 0 && !(Flags & MSG_PEEK) && OnReceive) OnReceive(static_cast<const char*>(Buf), r);
  return r;
}

bool TTcpClient::Select(bool* ReadReady, bool* WriteReady, bool* ExceptFlag, int TimeoutMs) {
  if (FHandle == INVALID_SOCKET) return false;
  fd_set rs, ws, es;
  FD_ZERO(&rs);
  FD_ZERO(&ws);
  FD_ZERO(&es);
  if (ReadReady) FD_SET(FHandle, &rs);
  if (WriteReady) FD_SET(FHandle, &ws);
  if (ExceptFlag) FD_SET(FHandle, &es);
  timeval tv{};
  if (TimeoutMs < 0) TimeoutMs = 0;
  // Splits milliseconds into seconds and microseconds: 2500 gives 2 and 500000.
  tv.tv_sec = TimeoutMs / 1000;
  tv.tv_usec = (TimeoutMs % 1000) * 1000;
  int r = select(0, ReadReady ? &rs : nullptr, WriteReady ? &ws : nullptr,
                 ExceptFlag ? &es : nullptr, &tv);
  if (r == SOCKET_ERROR) {
    ErrorCheck(r);
    return false;
  }
  if (ReadReady) *ReadReady = FD_ISSET(FHandle, &rs) != 0;
  if (WriteReady) *WriteReady = FD_ISSET(FHandle, &ws) != 0;
  if (ExceptFlag) *ExceptFlag = FD_ISSET(FHandle, &es) != 0;
  return true;
}

bool TTcpClient::SetBlocking(bool Blocking) {
  if (FHandle == INVALID_SOCKET) return false;
  u_long arg = Blocking ? 0 : 1;
  if (!ErrorCheck(ioctlsocket(FHandle, FIONBIO, &arg))) return false;
  FBlocking = Blocking;
  return true;
}

void TTcpClient::DoHandleError(int SocketError) {
  if (OnError) OnError(this, SocketError);
}

bool TTcpClient::ErrorCheck(int Result) {
  if (Result != SOCKET_ERROR) return true;
  DoHandleError(WSAGetLastError());
  return false;
}

void TTcpClient::DoConnected() {
  FConnected = true;
  if (OnConnect) OnConnect(this);
}
