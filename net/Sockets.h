// A small blocking TCP client over Winsock in the shape of the platform's TTcpClient: it
// owns the socket handle, the remote host and port, the blocking mode and the connected
// state, and fires connect, disconnect, error, receive and send events. Descendants hook
// handle creation (socket options) and error handling.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include "system.h"

using TSocketNotifyEvent = TEvent<void(TObject* Sender)>;
using TSocketErrorEvent = TEvent<void(TObject* Sender, int SocketError)>;
using TSocketDataEvent = TEvent<void(const char* Buf, int Len)>;

class TTcpClient : public TObject {
  RW_CLASS(TTcpClient, TObject)
public:
  TTcpClient();
  ~TTcpClient() override;

  // Creates the socket and connects to RemoteHost:RemotePort (IPv4). True when connected.
  virtual bool Open();
  // Closes the socket (fires OnDisconnect when it was connected).
  virtual void Close();
  bool Active() const { return FHandle != INVALID_SOCKET; }
  bool Connected() const { return FConnected; }
  SOCKET Handle() const { return FHandle; }

  const UnicodeString& RemoteHost() const { return FRemoteHost; }
  const UnicodeString& RemotePort() const { return FRemotePort; }
  void SetRemoteHost(const UnicodeString& v) { FRemoteHost = v; }
  void SetRemotePort(const UnicodeString& v) { FRemotePort = v; }
  bool BlockMode() const { return FBlocking; }

  // Counts, or -1 after a socket error (reported through the error event).
  int SendBuf(const void* Buf, int Count);
  int ReceiveBuf(void* Buf, int Count, int Flags = 0);
  // Waits up to TimeoutMs (0: poll) for the socket to become readable / writable / show an
  // error. False when select itself fails.
  bool Select(bool* ReadReady, bool* WriteReady, bool* ExceptFlag, int TimeoutMs);
  // Switches blocking mode on an open socket; false on failure.
  bool SetBlocking(bool Blocking);

  TSocketNotifyEvent OnConnect;
  TSocketNotifyEvent OnDisconnect;
  TSocketErrorEvent OnError;
  TSocketDataEvent OnReceive;
  TSocketDataEvent OnSend;

protected:
  // Runs right after the socket handle was made, before connecting.
  virtual void DoCreateHandle() {}
  // A socket error: fires OnError.
  virtual void DoHandleError(int SocketError);
  // Checks a Winsock result; SOCKET_ERROR goes to DoHandleError. True when no error.
  bool ErrorCheck(int Result);
  // Marks the client connected and fires OnConnect.
  void DoConnected();

private:
  SOCKET FHandle = INVALID_SOCKET;
  bool FConnected = false;
  bool FBlocking = true;
  UnicodeString FRemoteHost;
  UnicodeString FRemotePort;
};

// Makes sure Winsock is started in this process.
void EnsureWinsock();
