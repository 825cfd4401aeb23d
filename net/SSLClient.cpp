/*
 * Runs one TLS session over a socket that is already connected, calling the TLS library through
 * numbered entries of a function table. The constructor makes the context, Connect makes the
 * session and does the handshake, and the transfer calls then work on that session until Close.
 * The socket stays the caller's and is not closed here. Entries are looked up at each use, and a
 * missing one gives a failure or neutral result instead of a call through null.
 */
#include "SSLClient.h"

TSSLClient::TSSLClient(SOCKET Socket, const UnicodeString& Host) : FSocket(Socket), FHost(Host) {
  FTable = SSLInterface();
  // A missing entry or method means no context is made. The constructor does not report this;
  // Connect does, by failing.
  if (auto method = SSLEntry<TSSLMethodProc>(FTable, 3)) FMethod = method();
  if (auto newCtx = SSLEntry<TSSLNewContextProc>(FTable, 6); newCtx && FMethod)
    FContext = newCtx(FMethod);
}

TSSLClient::~TSSLClient() {
  // The session was made from the context, so it is ended first.
  Close();
  if (FContext) {
    if (auto freeCtx = SSLEntry<TSSLFreeProc>(FTable, 7)) freeCtx(FContext);
    FContext = nullptr;
  }
}

bool TSSLClient::Connect() {
  auto newSession = SSLEntry<TSSLNewSessionProc>(FTable, 8);
  auto setHost = SSLEntry<TSSLSetHostProc>(FTable, 1);
  auto setSocket = SSLEntry<TSSLSetSocketProc>(FTable, 10);
  auto handshake = SSLEntry<TSSLSessionProc>(FTable, 11);
  // All entries are checked before a session exists, so nothing is half made. A session already
  // present also fails the call; Close must come first.
  if (!FContext || !newSession || !setHost || !setSocket || !handshake || FSession) {
    FLastResult = -1;
    return false;
  }
  FSession = newSession(FContext);
  if (!FSession) {
    FLastResult = -1;
    return false;
  }
  std::string host = StringToUtf8(FHost);
  // The name must be in place before the handshake. A failure here or later keeps the session, so
  // that LastError can still ask it; Close or the destructor frees it.
  if (!setHost(FSession, host.c_str())) {
    FLastResult = -1;
    return false;
  }
  setSocket(FSession, static_cast<uintptr_t>(FSocket));
  FLastResult = handshake(FSession);
  return FLastResult > 0;
}

void TSSLClient::Close() {
  if (!FSession) return;
  if (auto shut = SSLEntry<TSSLSessionProc>(FTable, 14)) shut(FSession);
  if (auto freeSession = SSLEntry<TSSLFreeProc>(FTable, 9)) freeSession(FSession);
  // Makes a repeated Close return at once, as when the destructor calls it again.
  FSession = nullptr;
}

int TSSLClient::Peek(void* Buffer, int Size) {
  auto peek = SSLEntry<TSSLReadProc>(FTable, 16);
  int r = FSession && peek ? peek(FSession, Buffer, Size) : -1;
  // Only negative results are kept; a zero goes back to the caller without being recorded.
  if (r < 0) FLastResult = r;
  return r;
}

int TSSLClient::Read(void* Buffer, int Size) {
  auto read = SSLEntry<TSSLReadProc>(FTable, 13);
  int r = FSession && read ? read(FSession, Buffer, Size) : -1;
  if (r < 0) FLastResult = r;
  return r;
}

int TSSLClient::Write(const void* Data, int Count) {
  auto write = SSLEntry<TSSLWriteProc>(FTable, 12);
  int r = FSession && write ? write(FSession, Data, Count) : -1;
  if (r < 0) FLastResult = r;
  return r;
}

// Zero also stands for no session. TQzTCPClient::WaitForData takes zero as a reason to wait on the
// socket and a negative value as closed.
int TSSLClient::Pending() {
  auto pending = SSLEntry<TSSLPendingProc>(FTable, 2);
  return FSession && pending ? pending(FSession) : 0;
}

// Needs the live session, so ask before Close; afterwards the answer is 0.
long TSSLClient::LastError() const {
  auto last = SSLEntry<TSSLLastErrorProc>(FTable, 15);
  return FSession && last ? last(FSession) : 0;
}
