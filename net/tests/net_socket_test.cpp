// TCP connections, proxies and TLS against the peers on 127.0.0.1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "QzSockets.h"
#include "net_support.h"
#include "rw_test.h"

namespace {

// How many /hang requests with Tag the peer holds now (-1 when it cannot be asked).
int HangingRequests(const char* Tag) {
  // Asks over a connection of its own, so the client under test can stay blocked on its own
  // request.
  TQzTCPClient probe;
  probe.SetHost(L"127.0.0.1");
  probe.SetPort(PeerPort("RW_HTTP_PORT"));
  if (!probe.Connect()) return -1;
  probe.SendText(std::string("GET /hanging?tag=") + Tag + " HTTP/1.0\r\nHost: x", "\r\n\r\n");
  std::string line;
  do {  // the head, up to its blank line; then the body's one line
    if (!probe.ReadLine(line, 5000, "\r\n")) return -1;
  } while (!line.empty());
  if (!probe.ReadLine(line, 5000, "\r\n")) return -1;
  return std::atoi(line.c_str());
}

// A client preset with host, port and TLS choice but not yet connected, so a test can still add a
// time-out or a proxy before it calls Connect.
struct Client {
  TQzTCPClient c;
  Client(const UnicodeString& host, const char* portName, bool tls = false) {
    c.SetHost(host);
    c.SetPort(PeerPort(portName));
    c.SetUseTLS(tls);
  }
};

// Sends a GET and reads the whole answer (the peers close after a request without
// keep-alive).
std::string Fetch(TQzTCPClient& c, const std::string& path) {
  std::string req = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  EXPECT_EQ(c.SendBuffer(req.data(), static_cast<int>(req.size())), static_cast<int>(req.size()));
  std::string all;
  char buf[4096];
  // Ends when a wait or a Receive yields nothing, whether the peer has closed or has been silent
  // for 5 seconds. A cut-off answer is returned as it stands, so callers must check its content.
  while (c.WaitForData(5000)) {
    int n = c.Receive(buf, sizeof buf);
    if (n <= 0) break;
    all.append(buf, static_cast<size_t>(n));
  }
  return all;
}

std::string Body(const std::string& response) {
  // For "HTTP/1.1 200 OK\r\n\r\nabc" the blank line is found at 15 and the body starts at 19,
  // giving "abc". An answer without a blank line gives an empty body.
  size_t p = response.find("\r\n\r\n");
  return p == std::string::npos ? std::string() : response.substr(p + 4);
}

// The tests pass kind 1 for an HTTP proxy and kind 2 for SOCKS5.
TQzProxyInfo Proxy(uint8_t kind, const char* portName, const UnicodeString& user = L"",
                   const UnicodeString& pass = L"") {
  TQzProxyInfo p;
  p.Kind = kind;
  p.Host = L"127.0.0.1";
  p.Port = PeerPort(portName);
  p.UserName = user;
  p.Password = pass;
  return p;
}

}  // namespace

TEST(TcpClient, ConnectSendAndReadLines) {
  Client k(L"127.0.0.1", "RW_HTTP_PORT");
  ASSERT_TRUE(k.c.Connect());
  EXPECT_TRUE(k.c.Active());
  EXPECT_TRUE(k.c.Connect());  // already open
  ASSERT_GT(k.c.SendText("GET /echo HTTP/1.1\r\nHost: x", "\r\n\r\n"), 0);
  std::string line;
  ASSERT_TRUE(k.c.ReadLine(line, 5000, "\r\n"));
  EXPECT_EQ(line, "HTTP/1.1 200 OK");
  k.c.Disconnect();
  EXPECT_FALSE(k.c.Active());
  EXPECT_FALSE(k.c.WaitForData(10));
}

TEST(TcpClient, ReadLineWaitsForADelimiterSplitAcrossArrivals) {
  Client k(L"127.0.0.1", "RW_HTTP_PORT");
  ASSERT_TRUE(k.c.Connect());
  k.c.SendText("GET /split HTTP/1.1\r\nHost: x", "\r\n\r\n");
  ASSERT_TRUE(k.c.WaitForData(5000));
  // "first line\r" has arrived; the peer holds the LF back for a while.
  ASSERT_TRUE(WaitUntil(
      [&] {
        // WaitForData only tells that something came, and the 11 bytes ("first line" is 10, plus
        // the CR) may arrive in pieces, so this polls until all are there. Peek leaves them for
        // ReadLine.
        char head[11];
        return k.c.Peek(head, 11) == 11;
      },
      5000));
  std::string line;
  // The data ends in a lone CR at first; ReadLine must go on waiting for the LF and still match
  // the pair.
  ASSERT_TRUE(k.c.ReadLine(line, 5000, "\r\n"));
  EXPECT_EQ(line, "first line");
  char rest[8] = {};
  ASSERT_TRUE(k.c.WaitForData(2000));
  // What follows the delimiter must still be unread; a ReadLine that took more than its line would
  // have swallowed "rest".
  EXPECT_EQ(k.c.Peek(rest, 4), 4);
  EXPECT_EQ(std::string(rest, 4), "rest");
}

TEST(TcpClient, ConnectTimeoutAndRefusal) {
  Client hole(L"127.0.0.1", "RW_BLACKHOLE_PORT");
  hole.c.SetConnectTimeout(1500);
  unsigned long t0 = TickMs();
  EXPECT_FALSE(hole.c.Connect());
  unsigned long spent = TickMs() - t0;
  // The bounds lie loosely around the 1500 ms set above, as the tick count is coarse and the
  // machine may be busy.
  EXPECT_GE(spent, 1300u);
  EXPECT_LT(spent, 3000u);
  // The timed-out socket is closed, so a second Connect does not pretend to be open.
  EXPECT_FALSE(hole.c.Active());
  hole.c.SetConnectTimeout(300);
  EXPECT_FALSE(hole.c.Connect());

  Client refused(L"127.0.0.1", "RW_CLOSED_PORT");
  refused.c.SetConnectTimeout(5000);
  t0 = TickMs();
  EXPECT_FALSE(refused.c.Connect());
  EXPECT_LT(TickMs() - t0, 2500u);  // a refusal does not sit out the time-out
  EXPECT_FALSE(refused.c.Active());

  Client plain(L"127.0.0.1", "RW_CLOSED_PORT");
  EXPECT_FALSE(plain.c.Connect());
  EXPECT_FALSE(plain.c.Active());
  // The .invalid domain is reserved and does not resolve, so the lookup fails although the port is
  // a live one.
  Client unknown(L"no-such-host.invalid", "RW_HTTP_PORT");
  EXPECT_FALSE(unknown.c.Connect());
}

// A connect that never completes ends soon after another thread aborts it, with or without
// a time-out of its own; the client can connect again afterwards.
TEST(TcpClient, AbortFromAnotherThreadEndsAPendingConnect) {
  // 15000 lies far above the 5000 ms bound below, so a prompt end points to the abort; 0 stands
  // for no time-out at all.
  for (int timeout : {15000, 0}) {
    SCOPED_TRACE(timeout);
    Client hole(L"127.0.0.1", "RW_BLACKHOLE_PORT");
    hole.c.SetConnectTimeout(timeout);
    std::thread t([&] {
      // Waits until the connect is under way; an earlier Abort would find nothing pending to end.
      if (WaitUntil([&] { return hole.c.Connecting(); })) hole.c.Abort();
    });
    unsigned long t0 = TickMs();
    EXPECT_FALSE(hole.c.Connect());
    EXPECT_LT(TickMs() - t0, 5000u);
    // The thread refers to hole, so it must finish before the client is pointed at another port
    // and used again.
    t.join();
    EXPECT_FALSE(hole.c.Active());
    hole.c.SetPort(PeerPort("RW_HTTP_PORT"));
    EXPECT_TRUE(hole.c.Connect());
  }
}

TEST(TcpClient, SameHostKeepsTheConnectionOtherHostDropsIt) {
  Client k(L"127.0.0.1", "RW_HTTP_PORT");
  ASSERT_TRUE(k.c.Connect());
  k.c.SetHost(L"127.0.0.1");
  k.c.SetPort(PeerPort("RW_HTTP_PORT"));
  EXPECT_TRUE(k.c.Active());
  // The names are compared, not the addresses behind them: localhost leads to the same machine,
  // yet the change closes the connection.
  k.c.SetHost(L"localhost");
  EXPECT_FALSE(k.c.Active());
  ASSERT_TRUE(k.c.Connect());
  k.c.SetPort(PeerPort("RW_HTTP2_PORT"));
  EXPECT_FALSE(k.c.Active());
}

TEST(TcpClient, AbortFromAnotherThreadEndsABlockedWait) {
  Client k(L"127.0.0.1", "RW_HTTP_PORT");
  ASSERT_TRUE(k.c.Connect());
  k.c.SendText("GET /hang?delay=20&tag=abort HTTP/1.1\r\nHost: x", "\r\n\r\n");
  std::thread aborter([&] {
    // The peer holds the request, so the wait below has nothing to end it but the abort.
    WaitUntil([] { return HangingRequests("abort") == 1; });
    k.c.Abort();
  });
  unsigned long t0 = TickMs();
  // Ending well before 15000 ms shows that the abort, not the time-out, woke the wait.
  EXPECT_FALSE(k.c.WaitForData(15000));
  EXPECT_LT(TickMs() - t0, 5000u);
  // Joined first, so that a late Abort cannot strike the new connection below.
  aborter.join();
  EXPECT_FALSE(k.c.Active());
  // The owner thread tidies up and can connect again.
  ASSERT_TRUE(k.c.Connect());
  EXPECT_NE(Fetch(k.c, "/conn").find("200 OK"), std::string::npos);
}

TEST(Proxy, HttpTunnelWithBasicAuthorisation) {
  Client k(L"127.0.0.1", "RW_HTTP_PORT");
  // PeerPort returns the text of whichever variable it is given, so it serves for the user and
  // password too.
  k.c.Proxy().Assign(Proxy(1, "RW_PROXY_PORT", PeerPort("RW_PROXY_USER"), PeerPort("RW_PROXY_PASS")));
  EXPECT_TRUE(k.c.UsesProxy());
  EXPECT_TRUE(k.c.IsHttpProxy());
  ASSERT_TRUE(k.c.Connect());
  std::string r = Fetch(k.c, "/echo");
  EXPECT_NE(r.find("200 OK"), std::string::npos);
  EXPECT_EQ(r.find("Proxy-Authorization"), std::string::npos);

  // A refused tunnel makes Connect answer false, unlike the SOCKS failures further down, which
  // raise ESocksProxyError.
  Client bad(L"127.0.0.1", "RW_HTTP_PORT");
  bad.c.Proxy().Assign(Proxy(1, "RW_PROXY_PORT", PeerPort("RW_PROXY_USER"), L"wrong"));
  EXPECT_FALSE(bad.c.Connect());
  EXPECT_FALSE(bad.c.Active());
  Client none(L"127.0.0.1", "RW_HTTP_PORT");
  none.c.Proxy().Assign(Proxy(1, "RW_PROXY_PORT"));
  EXPECT_FALSE(none.c.Connect());
  // Kind 7 is neither of the kinds used elsewhere here. The target itself is reachable, so a
  // Connect that ignored the proxy and went straight to it would fail this check.
  Client kind(L"127.0.0.1", "RW_HTTP_PORT");
  kind.c.Proxy().Assign(Proxy(7, "RW_PROXY_PORT"));
  EXPECT_FALSE(kind.c.Connect());
}

TEST(Proxy, Socks5RelaysWithAndWithoutAuthentication) {
  Client open(L"localhost", "RW_HTTP_PORT");
  open.c.Proxy().Assign(Proxy(2, "RW_SOCKS_PORT"));
  ASSERT_TRUE(open.c.Connect());
  EXPECT_NE(Fetch(open.c, "/conn").find("200 OK"), std::string::npos);

  Client auth(L"127.0.0.1", "RW_HTTP_PORT");
  auth.c.Proxy().Assign(
      Proxy(2, "RW_SOCKS_AUTH_PORT", PeerPort("RW_SOCKS_USER"), PeerPort("RW_SOCKS_PASS")));
  ASSERT_TRUE(auth.c.Connect());
  EXPECT_NE(Fetch(auth.c, "/conn").find("200 OK"), std::string::npos);
}

// A SOCKS5 reply ends in an address whose type sets its length: 10 bytes in all for IPv4, 22 for
// IPv6, 7 plus the name's length for a host name. Reading too little leaves reply bytes in front
// of the 'Z', reading too much swallows it.
TEST(Proxy, Socks5ReplyLengthsLeaveTheNextByte) {
  for (const wchar_t* host : {L"atyp1.test", L"atyp3.test", L"atyp4.test"}) {
    TQzTCPClient c;
    c.SetHost(host);
    c.SetPort(L"8080");
    c.Proxy().Assign(Proxy(2, "RW_SOCKS_PORT"));
    ASSERT_TRUE(c.Connect()) << host;
    char z = 0;
    ASSERT_TRUE(c.WaitForData(3000));
    EXPECT_EQ(c.Receive(&z, 1), 1);
    EXPECT_EQ(z, 'Z') << host;
  }
}

// The cases fail at different stages: method choice, login and the connect reply. Reply codes 1, 5
// and 8 have a meaning in SOCKS5 and a text of their own; 9 has none and gets the catch-all text.
TEST(Proxy, Socks5FailuresRaiseTheirTexts) {
  struct Case {
    const char* port;
    const wchar_t* host;
    const wchar_t* user;
    const wchar_t* pass;
    const wchar_t* text;
  } cases[] = {
      {"RW_SOCKS_AUTH_PORT", L"127.0.0.1", L"", L"", L"Invalid socks authentication method."},
      {"RW_SOCKS_AUTH_PORT", L"127.0.0.1", L"socksuser", L"nope",
       L"Authentication error to socks server."},
      {"RW_SOCKS_PORT", L"fail1.test", L"", L"", L"General SOCKS server failure."},
      {"RW_SOCKS_PORT", L"fail5.test", L"", L"", L"Connection refused."},
      {"RW_SOCKS_PORT", L"fail8.test", L"", L"", L"Address type not supported."},
      {"RW_SOCKS_PORT", L"fail9.test", L"", L"", L"Unknown socks error."},
  };
  for (auto& k : cases) {
    TQzTCPClient c;
    c.SetHost(k.host);
    c.SetPort(PeerPort("RW_HTTP_PORT"));
    c.Proxy().Assign(Proxy(2, k.port, k.user, k.pass));
    // Stays empty when Connect returns without raising, so the comparison below fails then too.
    UnicodeString got;
    try {
      c.Connect();
    } catch (const ESocksProxyError& e) {
      got = e.Message();
    }
    EXPECT_EQ(got, k.text) << k.host;
    // No half-negotiated socket is left for the next Connect to take as ready.
    EXPECT_FALSE(c.Active()) << k.host;
  }
}

// The plain answer is the reference. A TLS record carries at most 16384 bytes, so 70000 bytes need
// five or more and the reads must cross record borders without loss. The certificate has to match
// both an address and a name.
TEST(Tls, ValidCertificateReadsTheSameBytesAsPlain) {
  Client plain(L"127.0.0.1", "RW_HTTP_PORT");
  ASSERT_TRUE(plain.c.Connect());
  std::string want = Body(Fetch(plain.c, "/len?n=70000"));
  ASSERT_EQ(want.size(), 70000u);
  for (const wchar_t* host : {L"127.0.0.1", L"localhost"}) {
    Client tls(host, "RW_HTTPS_PORT", true);
    ASSERT_TRUE(tls.c.Connect()) << std::hex << tls.c.LastTLSError();
    EXPECT_TRUE(tls.c.TLSActive());
    EXPECT_EQ(Body(Fetch(tls.c, "/len?n=70000")), want);
  }
}

// LastTLSError must outlive the failed Connect, as it is what tells the causes apart. The
// wrong-host certificate is tried by name and by address, since both kinds of host need the name
// check.
TEST(Tls, BadCertificatesAreRefused) {
  struct Case {
    const char* port;
    const wchar_t* host;
    long error;
  } cases[] = {{"RW_HTTPS_EXPIRED_PORT", L"localhost", static_cast<long>(CERT_E_EXPIRED)},
               {"RW_HTTPS_UNTRUSTED_PORT", L"localhost", static_cast<long>(CERT_E_UNTRUSTEDROOT)},
               {"RW_HTTPS_WRONGHOST_PORT", L"localhost", static_cast<long>(CERT_E_CN_NO_MATCH)},
               {"RW_HTTPS_WRONGHOST_PORT", L"127.0.0.1", static_cast<long>(CERT_E_CN_NO_MATCH)}};
  for (auto& k : cases) {
    Client c(k.host, k.port, true);
    EXPECT_FALSE(c.c.Connect()) << k.port;
    EXPECT_FALSE(c.c.Active()) << k.port;
    EXPECT_EQ(c.c.LastTLSError(), k.error) << k.port << std::hex << " got " << c.c.LastTLSError();
  }
}

// Without the TLS argument Connect stops at plain TCP, even on a TLS port, so the expired
// certificate further down goes unnoticed until the handshake. SetUseTLS on an open connection
// runs that handshake at once.
TEST(Tls, SwitchingOnAnOpenConnectionRunsTheHandshake) {
  Client k(L"127.0.0.1", "RW_HTTPS_PORT");
  ASSERT_TRUE(k.c.Connect());
  EXPECT_FALSE(k.c.TLSActive());
  k.c.SetUseTLS(true);
  EXPECT_TRUE(k.c.UseTLS());
  EXPECT_TRUE(k.c.TLSActive());
  EXPECT_NE(Fetch(k.c, "/conn").find("200 OK"), std::string::npos);

  Client bad(L"localhost", "RW_HTTPS_EXPIRED_PORT");
  ASSERT_TRUE(bad.c.Connect());
  bad.c.SetUseTLS(true);
  EXPECT_FALSE(bad.c.UseTLS());  // the flag takes the failed start's result
  EXPECT_FALSE(bad.c.StartTLS());
}

TEST(Tls, PeekThenReadGivesTheSameBytesOnce) {
  Client k(L"127.0.0.1", "RW_HTTPS_PORT", true);
  ASSERT_TRUE(k.c.Connect());
  k.c.SendText("GET /len?n=300 HTTP/1.1\r\nHost: x", "\r\n\r\n");
  ASSERT_TRUE(k.c.WaitForData(5000));
  char a[16], b[16], c[16];
  ASSERT_EQ(k.c.Peek(a, 16), 16);
  ASSERT_EQ(k.c.Receive(b, 16), 16);
  EXPECT_EQ(std::string(a, 16), std::string(b, 16));
  EXPECT_EQ(std::string(a, 16), "HTTP/1.1 200 OK\r");
  ASSERT_EQ(k.c.Receive(c, 16), 16);
  // The first 16 bytes are "HTTP/1.1 200 OK" (15) plus the CR, so the next 16 begin with the LF.
  // They can match only if the peeked bytes were delivered twice.
  EXPECT_NE(std::string(b, 16), std::string(c, 16));
}

TEST(Tls, WaitForDataSeesBytesHeldDecryptedInTheLibrary) {
  Client k(L"127.0.0.1", "RW_HTTPS_PORT", true);
  ASSERT_TRUE(k.c.Connect());
  // Kept alive, the peer writes the answer as one record and nothing after it.
  k.c.SendText("GET /len?n=2000 HTTP/1.1\r\nHost: x\r\nConnection: keep-alive", "\r\n\r\n");
  ASSERT_TRUE(k.c.WaitForData(5000));
  char buf[64];
  ASSERT_EQ(k.c.Receive(buf, 10), 10);
  // Reading took the whole record: the rest sits decrypted in the library and the socket
  // itself is empty.
  u_long onSocket = 1;
  // FIONREAD counts what the system still holds for the socket. onSocket starts at 1, so a value
  // left unset cannot pass for an empty socket.
  ASSERT_EQ(ioctlsocket(k.c.Socket().Handle(), FIONREAD, &onSocket), 0);
  ASSERT_EQ(onSocket, 0u) << "bytes still on the socket: the case needs them all in the library";
  unsigned long t0 = TickMs();
  // A wait that asked only the socket would sit out the 3000 ms and answer false; the decrypted
  // rest must end it at once.
  EXPECT_TRUE(k.c.WaitForData(3000));
  EXPECT_LT(TickMs() - t0, 500u);
}

// The exchange with the proxy has to finish before the handshake begins, as the TLS session runs
// inside the tunnel.
TEST(Tls, ThroughTheHttpProxyTunnel) {
  Client k(L"127.0.0.1", "RW_HTTPS_PORT", true);
  k.c.Proxy().Assign(Proxy(1, "RW_PROXY_PORT", PeerPort("RW_PROXY_USER"), PeerPort("RW_PROXY_PASS")));
  ASSERT_TRUE(k.c.Connect()) << std::hex << k.c.LastTLSError();
  EXPECT_TRUE(k.c.TLSActive());
  EXPECT_NE(Fetch(k.c, "/conn").find("200 OK"), std::string::npos);
}

TEST(Tls, StalledServerEndsTheWaitAtTheTimeOut) {
  Client k(L"127.0.0.1", "RW_HTTPS_PORT", true);
  ASSERT_TRUE(k.c.Connect());
  k.c.SendText("GET /hang?delay=10 HTTP/1.1\r\nHost: x", "\r\n\r\n");
  unsigned long t0 = TickMs();
  // The session is up but silent, so the time-out has to end this wait; it must not block inside a
  // TLS read.
  EXPECT_FALSE(k.c.WaitForData(1500));
  unsigned long spent = TickMs() - t0;
  EXPECT_LT(spent, 4000u);
}
