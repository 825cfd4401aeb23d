// One client-side TLS session over a socket that is already connected, run through the
// table of SSL.dll. The session authenticates the server: chain to a trusted root and a
// certificate that names the host given here.
#pragma once

#include <winsock2.h>

#include <string>

#include "SSLInterface.h"
#include "sysutils.h"

class TSSLClient {
public:
  // Stores the socket (not owned) and the host; loads the library; makes method and context.
  TSSLClient(SOCKET Socket, const UnicodeString& Host);
  ~TSSLClient();
  TSSLClient(const TSSLClient&) = delete;
  TSSLClient& operator=(const TSSLClient&) = delete;

  // Session, host name, socket, handshake: true when the session is up and the server
  // authenticated. False (never a crash) when the library or an entry is missing.
  bool Connect();
  void Close();
  int Peek(void* Buffer, int Size);
  int Read(void* Buffer, int Size);
  int Write(const void* Data, int Count);
  // Decrypted bytes ready at once (arrived records taken in without blocking); -1 once the
  // peer has ended the session and nothing is left.
  int Pending();

  int LastResult() const { return FLastResult; }
  // The library's status of the last failure (SChannel or certificate error).
  long LastError() const;

private:
  SOCKET FSocket = INVALID_SOCKET;
  UnicodeString FHost;
  void* FSession = nullptr;
  void* FContext = nullptr;
  void* FMethod = nullptr;
  int FLastResult = 0;
  const TSSLInterfaceTable* FTable = nullptr;
};
