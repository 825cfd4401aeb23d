// SSL.dll: client-side TLS sessions over Windows SChannel, reached through one export,
// CreateSSLInterface, that fills a table of operations.
//
// SChannel is asked for manual credential validation and this library authenticates the
// server itself: the presented chain must verify against the system's trusted roots (SSL
// policy: trust, time, usage) and the leaf certificate must name the host given through the
// host-name entry. Wine's SChannel left to itself accepts any certificate.
//
// Table entries (cdecl; handles are opaque pointers; counts are 32-bit signed):
//    0 library init ()                      -> 1
//    1 set host name (session, host)        -> 1, or 0 when the session is empty
//    2 pending (session)                    -> decrypted bytes ready, after taking in without
//                                              blocking what has arrived; -1 once the peer
//                                              has ended the session and nothing is left
//    3 client method ()                     -> method handle
//    6 new context (method)                 -> context handle, null on failure
//    7 free context (context)
//    8 new session (context)                -> session handle, null on failure
//    9 free session (session)
//   10 attach socket (session, socket)      -> 1
//   11 client handshake (session)           -> 1 up, <= 0 failed
//   12 write (session, bytes, count)        -> count written, negative on error
//   13 read (session, buffer, size)         -> count read, 0 at the end, negative on error
//   14 shutdown (session)                   -> 1 (close_notify sent when possible)
//   15 last error (session)                 -> the last SECURITY_STATUS or certificate error
//   16 peek (session, buffer, size)         -> like read, without consuming
// Entries 4 and 5 stay empty.
#include <winsock2.h>
#include <windows.h>
#define SECURITY_WIN32
#include <security.h>
#include <schannel.h>
#include <wincrypt.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

struct SSLTable {
  void* Entry[17];
};
static_assert(sizeof(SSLTable) == 17 * sizeof(void*));

struct Method {
  int Kind = 1;  // client
};
Method gClientMethod;

struct Context {
  CredHandle Cred{};
  bool HasCred = false;
};

struct Session {
  Context* Ctx = nullptr;
  SOCKET Sock = INVALID_SOCKET;
  std::wstring Host;
  CtxtHandle Ctxt{};
  bool HasCtxt = false;
  bool Up = false;
  bool PeerClosed = false;
  SecPkgContext_StreamSizes Sizes{};
  std::vector<char> In;  // received, not yet decrypted: InLen bytes from InStart
  size_t InStart = 0;
  size_t InLen = 0;
  std::vector<char> Plain;  // decrypted, not yet read
  size_t PlainPos = 0;
  long LastError = 0;

  size_t PlainAvail() const { return Plain.size() - PlainPos; }
  char* Held() { return In.data() + InStart; }
  void DropHeld() { InStart = InLen = 0; }
};

constexpr DWORD kIscFlags = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT |
                            ISC_REQ_CONFIDENTIALITY | ISC_REQ_EXTENDED_ERROR |
                            ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM |
                            ISC_REQ_MANUAL_CRED_VALIDATION;

// Sends the whole buffer on a blocking socket.
bool SendAll(SOCKET s, const char* p, size_t n) {
  while (n > 0) {
    int chunk = n > 0x100000 ? 0x100000 : static_cast<int>(n);
    int r = send(s, p, chunk, 0);
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

// Appends what one recv gives to the encrypted buffer: > 0 bytes, 0 end, < 0 error.
int ReceiveMore(Session* s) {
  // Held bytes move to the front only when the end runs out of room.
  if (s->In.size() - (s->InStart + s->InLen) < 16384 && s->InStart > 0) {
    std::memmove(s->In.data(), s->Held(), s->InLen);
    s->InStart = 0;
  }
  if (s->In.size() - (s->InStart + s->InLen) < 16384) s->In.resize(s->InStart + s->InLen + 65536);
  size_t end = s->InStart + s->InLen;
  int r = recv(s->Sock, s->In.data() + end, static_cast<int>(s->In.size() - end), 0);
  if (r > 0) s->InLen += static_cast<size_t>(r);
  return r;
}

// Keeps the trailing `extra` bytes of the encrypted buffer, drops the rest.
void KeepExtra(Session* s, size_t extra) {
  if (extra > s->InLen) extra = s->InLen;
  s->InStart += s->InLen - extra;
  s->InLen = extra;
  if (extra == 0) s->InStart = 0;
}

void SendToken(Session* s, SecBuffer& tok, bool& ok) {
  if (tok.pvBuffer && tok.cbBuffer > 0) {
    if (!SendAll(s->Sock, static_cast<const char*>(tok.pvBuffer), tok.cbBuffer)) ok = false;
  }
  if (tok.pvBuffer) FreeContextBuffer(tok.pvBuffer);
  tok.pvBuffer = nullptr;
  tok.cbBuffer = 0;
}

// Drives InitializeSecurityContext until the context is complete; bytes already held in the
// encrypted buffer are fed before the socket is read again.
bool RunHandshake(Session* s, bool first) {
  SECURITY_STATUS st;
  bool ok = true;
  if (first) {
    SecBuffer out{0, SECBUFFER_TOKEN, nullptr};
    SecBufferDesc outDesc{SECBUFFER_VERSION, 1, &out};
    DWORD attrs = 0;
    st = InitializeSecurityContextW(&s->Ctx->Cred, nullptr, const_cast<wchar_t*>(s->Host.c_str()),
                                    kIscFlags, 0, 0, nullptr, 0, &s->Ctxt, &outDesc, &attrs,
                                    nullptr);
    if (st != SEC_I_CONTINUE_NEEDED && st != SEC_E_OK) {
      s->LastError = st;
      return false;
    }
    s->HasCtxt = true;
    SendToken(s, out, ok);
    if (!ok) {
      s->LastError = SEC_E_INTERNAL_ERROR;
      return false;
    }
    if (st == SEC_E_OK) return true;
  }
  // After the first token the server must answer; after a renegotiate signal the held
  // bytes (possibly none) go to SChannel before anything is read.
  bool needRead = first && s->InLen == 0;
  for (int rounds = 0; rounds < 1000; ++rounds) {
    if (needRead) {
      int r = ReceiveMore(s);
      if (r <= 0) {
        s->LastError = SEC_E_INTERNAL_ERROR;
        return false;
      }
    }
    SecBuffer in[2] = {{static_cast<unsigned long>(s->InLen), SECBUFFER_TOKEN, s->Held()},
                       {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc inDesc{SECBUFFER_VERSION, 2, in};
    SecBuffer out[1] = {{0, SECBUFFER_TOKEN, nullptr}};
    SecBufferDesc outDesc{SECBUFFER_VERSION, 1, out};
    DWORD attrs = 0;
    st = InitializeSecurityContextW(&s->Ctx->Cred, &s->Ctxt,
                                    const_cast<wchar_t*>(s->Host.c_str()), kIscFlags, 0, 0,
                                    &inDesc, 0, nullptr, &outDesc, &attrs, nullptr);
    if (st == SEC_E_INCOMPLETE_MESSAGE) {
      needRead = true;
      continue;
    }
    SendToken(s, out[0], ok);
    if (!ok) {
      s->LastError = SEC_E_INTERNAL_ERROR;
      return false;
    }
    if (in[1].BufferType == SECBUFFER_EXTRA && in[1].cbBuffer > 0)
      KeepExtra(s, in[1].cbBuffer);
    else
      s->DropHeld();
    if (st == SEC_E_OK) return true;
    if (st == SEC_I_CONTINUE_NEEDED || st == SEC_I_INCOMPLETE_CREDENTIALS) {
      needRead = s->InLen == 0;
      continue;
    }
    s->LastError = st;
    return false;
  }
  s->LastError = SEC_E_INTERNAL_ERROR;
  return false;
}

// Left-most-label wildcard match of one DNS name from a certificate against the host.
bool DnsNameMatches(std::wstring pattern, std::wstring host) {
  for (auto& c : pattern) c = static_cast<wchar_t>(towlower(c));
  for (auto& c : host) c = static_cast<wchar_t>(towlower(c));
  if (!pattern.empty() && pattern.back() == L'.') pattern.pop_back();
  if (!host.empty() && host.back() == L'.') host.pop_back();
  if (pattern.empty() || host.empty()) return false;
  if (pattern.size() > 2 && pattern[0] == L'*' && pattern[1] == L'.') {
    std::wstring rest = pattern.substr(1);  // ".example.com"
    // The wildcard covers exactly one label and never a whole public suffix like "*.com".
    if (rest.find(L'.', 1) == std::wstring::npos) return false;
    size_t dot = host.find(L'.');
    if (dot == std::wstring::npos || dot == 0) return false;
    return host.compare(dot, std::wstring::npos, rest) == 0;
  }
  return pattern == host;
}

bool ParseIPv4(const std::wstring& text, BYTE out[4]) {
  int part = 0, value = -1;
  for (size_t i = 0; i <= text.size(); ++i) {
    wchar_t c = i < text.size() ? text[i] : L'.';
    if (c >= L'0' && c <= L'9') {
      value = (value < 0 ? 0 : value * 10) + (c - L'0');
      if (value > 255) return false;
    } else if (c == L'.') {
      if (value < 0 || part >= 4) return false;
      out[part++] = static_cast<BYTE>(value);
      value = -1;
    } else {
      return false;
    }
  }
  return part == 4;
}

// The leaf names the host: a subjectAltName dNSName or iPAddress entry when the extension is
// there, else the subject's common name.
bool CertificateNamesHost(PCCERT_CONTEXT cert, const std::wstring& host) {
  BYTE ip[4];
  bool hostIsIp = ParseIPv4(host, ip);
  PCERT_EXTENSION ext = CertFindExtension(szOID_SUBJECT_ALT_NAME2, cert->pCertInfo->cExtension,
                                          cert->pCertInfo->rgExtension);
  if (ext) {
    CERT_ALT_NAME_INFO* info = nullptr;
    DWORD size = 0;
    if (!CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME, ext->Value.pbData,
                             ext->Value.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, &info, &size))
      return false;
    bool found = false;
    for (DWORD i = 0; i < info->cAltEntry && !found; ++i) {
      const CERT_ALT_NAME_ENTRY& e = info->rgAltEntry[i];
      if (e.dwAltNameChoice == CERT_ALT_NAME_DNS_NAME && !hostIsIp && e.pwszDNSName)
        found = DnsNameMatches(e.pwszDNSName, host);
      else if (e.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS && hostIsIp &&
               e.IPAddress.cbData == 4)
        found = std::memcmp(e.IPAddress.pbData, ip, 4) == 0;
    }
    LocalFree(info);
    return found;
  }
  wchar_t cn[256] = {};
  if (CertGetNameStringW(cert, CERT_NAME_ATTR_TYPE, 0, const_cast<char*>(szOID_COMMON_NAME), cn,
                         256) <= 1)
    return false;
  return !hostIsIp && DnsNameMatches(cn, host);
}

// Chain to a trusted root, valid now, usable for server authentication; then the host name.
bool AuthenticateServer(Session* s) {
  PCCERT_CONTEXT remote = nullptr;
  SECURITY_STATUS st = QueryContextAttributesW(&s->Ctxt, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &remote);
  if (st != SEC_E_OK || !remote) {
    s->LastError = st != SEC_E_OK ? st : SEC_E_CERT_UNKNOWN;
    return false;
  }
  LPSTR usages[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
  CERT_CHAIN_PARA para{};
  para.cbSize = sizeof(para);
  para.RequestedUsage.dwType = USAGE_MATCH_TYPE_OR;
  para.RequestedUsage.Usage.cUsageIdentifier = 1;
  para.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  bool ok = false;
  if (CertGetCertificateChain(nullptr, remote, nullptr, remote->hCertStore, &para, 0, nullptr,
                              &chain)) {
    // Policy without a server name: the name is checked below, also for IP addresses.
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA extra{};
    extra.cbSize = sizeof(extra);
    extra.dwAuthType = AUTHTYPE_SERVER;
    CERT_CHAIN_POLICY_PARA pp{};
    pp.cbSize = sizeof(pp);
    pp.pvExtraPolicyPara = &extra;
    CERT_CHAIN_POLICY_STATUS ps{};
    ps.cbSize = sizeof(ps);
    constexpr DWORD kFatal = CERT_TRUST_IS_NOT_TIME_VALID | CERT_TRUST_IS_REVOKED |
                             CERT_TRUST_IS_NOT_SIGNATURE_VALID |
                             CERT_TRUST_IS_NOT_VALID_FOR_USAGE | CERT_TRUST_IS_UNTRUSTED_ROOT |
                             CERT_TRUST_IS_CYCLIC | CERT_TRUST_IS_PARTIAL_CHAIN |
                             CERT_TRUST_INVALID_EXTENSION |
                             CERT_TRUST_INVALID_BASIC_CONSTRAINTS;
    if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &pp, &ps)) {
      s->LastError = static_cast<long>(GetLastError());
    } else if (ps.dwError != 0) {
      s->LastError = static_cast<long>(ps.dwError);
    } else if (chain->TrustStatus.dwErrorStatus & kFatal) {
      s->LastError = (chain->TrustStatus.dwErrorStatus & CERT_TRUST_IS_NOT_TIME_VALID)
                         ? CERT_E_EXPIRED
                         : CERT_E_UNTRUSTEDROOT;
    } else if (!CertificateNamesHost(remote, s->Host)) {
      s->LastError = CERT_E_CN_NO_MATCH;
    } else {
      ok = true;
    }
    CertFreeCertificateChain(chain);
  } else {
    s->LastError = static_cast<long>(GetLastError());
  }
  CertFreeCertificateContext(remote);
  return ok;
}

// Decrypts complete records already held, without reading the socket: until plaintext is
// ready, or every complete record with All. Returns > 0 when plaintext is ready, 0 when
// more input is needed, -1 on error, -2 when the peer closed.
int DecryptHeld(Session* s, bool All = false) {
  while ((All || s->PlainAvail() == 0) && s->InLen > 0) {
    SecBuffer b[4] = {{static_cast<unsigned long>(s->InLen), SECBUFFER_DATA, s->Held()},
                      {0, SECBUFFER_EMPTY, nullptr},
                      {0, SECBUFFER_EMPTY, nullptr},
                      {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc desc{SECBUFFER_VERSION, 4, b};
    SECURITY_STATUS st = DecryptMessage(&s->Ctxt, &desc, 0, nullptr);
    if (st == SEC_E_INCOMPLETE_MESSAGE) return s->PlainAvail() > 0 ? 1 : 0;
    if (st != SEC_E_OK && st != SEC_I_RENEGOTIATE && st != SEC_I_CONTEXT_EXPIRED) {
      s->LastError = st;
      return -1;
    }
    size_t extra = 0;
    for (auto& x : b) {
      if (x.BufferType == SECBUFFER_DATA && x.cbBuffer > 0) {
        // The consumed front goes only once it is the larger part (amortised moves).
        if (s->PlainPos > 0 && s->PlainPos >= s->Plain.size() / 2) {
          s->Plain.erase(s->Plain.begin(), s->Plain.begin() + static_cast<ptrdiff_t>(s->PlainPos));
          s->PlainPos = 0;
        }
        const char* p = static_cast<const char*>(x.pvBuffer);
        s->Plain.insert(s->Plain.end(), p, p + x.cbBuffer);
      } else if (x.BufferType == SECBUFFER_EXTRA) {
        extra = x.cbBuffer;
      }
    }
    KeepExtra(s, extra);
    if (st == SEC_I_CONTEXT_EXPIRED) {
      s->PeerClosed = true;
      return s->PlainAvail() > 0 ? 1 : -2;
    }
    if (st == SEC_I_RENEGOTIATE) {
      // Post-handshake messages: hand the rest back to the handshake.
      if (!RunHandshake(s, false)) return -1;
    }
  }
  return s->PlainAvail() > 0 ? 1 : 0;
}

// Blocks until plaintext is ready: > 0 ready, 0 clean end, < 0 error.
int FillPlain(Session* s) {
  for (;;) {
    if (s->PlainAvail() > 0) return 1;
    if (s->PeerClosed) return 0;
    int d = DecryptHeld(s);
    if (d > 0) return 1;
    if (d == -2) return 0;
    if (d < 0) return -1;
    int r = ReceiveMore(s);
    if (r == 0) return 0;
    if (r < 0) {
      s->LastError = WSAGetLastError();
      return -1;
    }
  }
}

// A peek answers what is available: records that have already arrived on the socket are
// taken in too (without blocking), so a caller peeking again sees later bytes.
void TopUp(Session* s, size_t want) {
  while (s->PlainAvail() < want && !s->PeerClosed) {
    if (DecryptHeld(s, true) < 0) return;
    if (s->PlainAvail() >= want) return;
    u_long ready = 0;
    if (ioctlsocket(s->Sock, FIONREAD, &ready) != 0 || ready == 0) return;
    if (ReceiveMore(s) <= 0) return;
  }
}

int TakePlain(Session* s, void* buf, int size, bool consume) {
  if (!s || !s->Up || !buf || size < 0) return -1;
  if (size == 0) return 0;
  int f = FillPlain(s);
  if (f <= 0) return f;
  if (!consume) TopUp(s, static_cast<size_t>(size));
  size_t n = s->PlainAvail();
  if (n > static_cast<size_t>(size)) n = static_cast<size_t>(size);
  std::memcpy(buf, s->Plain.data() + s->PlainPos, n);
  if (consume) {
    s->PlainPos += n;
    if (s->PlainPos == s->Plain.size()) {
      s->Plain.clear();
      s->PlainPos = 0;
    }
  }
  return static_cast<int>(n);
}

// ---- table entries; none lets an exception out ----

int __cdecl SslLibraryInit() { return 1; }

int __cdecl SslSetHostName(void* session, const char* host) {
  auto* s = static_cast<Session*>(session);
  if (!s || !host) return 0;
  try {
    int n = MultiByteToWideChar(CP_UTF8, 0, host, -1, nullptr, 0);
    std::wstring w(n > 0 ? static_cast<size_t>(n) : 0u, L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, host, -1, w.data(), n);
    if (!w.empty()) w.pop_back();
    s->Host = std::move(w);
    return 1;
  } catch (...) {
    return 0;
  }
}

int __cdecl SslPending(void* session) {
  auto* s = static_cast<Session*>(session);
  if (!s || !s->Up) return 0;
  try {
    // Takes in whatever has arrived on the socket, without blocking, and decrypts it.
    TopUp(s, 1 << 20);
    if (s->PlainAvail() > 0) return static_cast<int>(s->PlainAvail());
    return s->PeerClosed ? -1 : 0;
  } catch (...) {
    return 0;
  }
}

void* __cdecl SslClientMethod() { return &gClientMethod; }

void* __cdecl SslNewContext(void* method) {
  if (method != &gClientMethod) return nullptr;
  auto* c = new (std::nothrow) Context;
  if (!c) return nullptr;
  SCHANNEL_CRED cred{};
  cred.dwVersion = SCHANNEL_CRED_VERSION;
  cred.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
  TimeStamp expiry{};
  SECURITY_STATUS st =
      AcquireCredentialsHandleW(nullptr, const_cast<wchar_t*>(UNISP_NAME_W), SECPKG_CRED_OUTBOUND,
                                nullptr, &cred, nullptr, nullptr, &c->Cred, &expiry);
  if (st != SEC_E_OK) {
    delete c;
    return nullptr;
  }
  c->HasCred = true;
  return c;
}

void __cdecl SslFreeContext(void* context) {
  auto* c = static_cast<Context*>(context);
  if (!c) return;
  if (c->HasCred) FreeCredentialsHandle(&c->Cred);
  delete c;
}

void* __cdecl SslNewSession(void* context) {
  auto* c = static_cast<Context*>(context);
  if (!c || !c->HasCred) return nullptr;
  auto* s = new (std::nothrow) Session;
  if (s) s->Ctx = c;
  return s;
}

void __cdecl SslFreeSession(void* session) {
  auto* s = static_cast<Session*>(session);
  if (!s) return;
  if (s->HasCtxt) DeleteSecurityContext(&s->Ctxt);
  delete s;
}

int __cdecl SslSetSocket(void* session, uintptr_t sock) {
  auto* s = static_cast<Session*>(session);
  if (!s) return 0;
  s->Sock = static_cast<SOCKET>(sock);
  return 1;
}

int __cdecl SslConnect(void* session) {
  auto* s = static_cast<Session*>(session);
  if (!s || s->Sock == INVALID_SOCKET || s->HasCtxt) return -1;
  // Without a host name the server cannot be authenticated.
  if (s->Host.empty()) {
    s->LastError = CERT_E_CN_NO_MATCH;
    return -1;
  }
  try {
    if (!RunHandshake(s, true)) return -1;
    if (!AuthenticateServer(s)) return -1;
    if (QueryContextAttributesW(&s->Ctxt, SECPKG_ATTR_STREAM_SIZES, &s->Sizes) != SEC_E_OK)
      return -1;
    s->Up = true;
    return 1;
  } catch (...) {
    s->LastError = SEC_E_INSUFFICIENT_MEMORY;
    return -1;
  }
}

int __cdecl SslWrite(void* session, const void* data, int count) {
  auto* s = static_cast<Session*>(session);
  if (!s || !s->Up || count < 0 || (!data && count > 0)) return -1;
  try {
    const char* p = static_cast<const char*>(data);
    size_t maxMsg = s->Sizes.cbMaximumMessage ? s->Sizes.cbMaximumMessage : 16384;
    std::vector<char> rec(s->Sizes.cbHeader + maxMsg + s->Sizes.cbTrailer);
    int done = 0;
    while (done < count) {
      size_t n = static_cast<size_t>(count - done);
      if (n > maxMsg) n = maxMsg;
      std::memcpy(rec.data() + s->Sizes.cbHeader, p + done, n);
      SecBuffer b[4] = {
          {s->Sizes.cbHeader, SECBUFFER_STREAM_HEADER, rec.data()},
          {static_cast<unsigned long>(n), SECBUFFER_DATA, rec.data() + s->Sizes.cbHeader},
          {s->Sizes.cbTrailer, SECBUFFER_STREAM_TRAILER, rec.data() + s->Sizes.cbHeader + n},
          {0, SECBUFFER_EMPTY, nullptr}};
      SecBufferDesc desc{SECBUFFER_VERSION, 4, b};
      SECURITY_STATUS st = EncryptMessage(&s->Ctxt, 0, &desc, 0);
      if (st != SEC_E_OK) {
        s->LastError = st;
        return -1;
      }
      if (!SendAll(s->Sock, rec.data(), b[0].cbBuffer + b[1].cbBuffer + b[2].cbBuffer)) {
        s->LastError = WSAGetLastError();
        return -1;
      }
      done += static_cast<int>(n);
    }
    return done;
  } catch (...) {
    s->LastError = SEC_E_INSUFFICIENT_MEMORY;
    return -1;
  }
}

int __cdecl SslRead(void* session, void* buffer, int size) {
  try {
    return TakePlain(static_cast<Session*>(session), buffer, size, true);
  } catch (...) {
    return -1;
  }
}

int __cdecl SslPeek(void* session, void* buffer, int size) {
  try {
    return TakePlain(static_cast<Session*>(session), buffer, size, false);
  } catch (...) {
    return -1;
  }
}

int __cdecl SslShutdown(void* session) {
  auto* s = static_cast<Session*>(session);
  if (!s || !s->HasCtxt) return 0;
  try {
    if (s->Up) {
      DWORD type = SCHANNEL_SHUTDOWN;
      SecBuffer tb{sizeof(type), SECBUFFER_TOKEN, &type};
      SecBufferDesc td{SECBUFFER_VERSION, 1, &tb};
      if (ApplyControlToken(&s->Ctxt, &td) == SEC_E_OK) {
        SecBuffer out{0, SECBUFFER_TOKEN, nullptr};
        SecBufferDesc outDesc{SECBUFFER_VERSION, 1, &out};
        DWORD attrs = 0;
        SECURITY_STATUS st = InitializeSecurityContextW(
            &s->Ctx->Cred, &s->Ctxt, const_cast<wchar_t*>(s->Host.c_str()), kIscFlags, 0, 0,
            nullptr, 0, nullptr, &outDesc, &attrs, nullptr);
        bool ok = true;
        if (st == SEC_E_OK || st == SEC_I_CONTEXT_EXPIRED) SendToken(s, out, ok);
        else if (out.pvBuffer) FreeContextBuffer(out.pvBuffer);
      }
      s->Up = false;
    }
    return 1;
  } catch (...) {
    return 0;
  }
}

long __cdecl SslLastError(void* session) {
  auto* s = static_cast<Session*>(session);
  return s ? s->LastError : 0;
}

template <typename F>
void* Fn(F f) {
  return reinterpret_cast<void*>(f);
}

}  // namespace

extern "C" __declspec(dllexport) int __cdecl CreateSSLInterface(void* table) {
  if (!table) return 0;
  auto* t = static_cast<SSLTable*>(table);
  std::memset(t, 0, sizeof(*t));
  t->Entry[0] = Fn(&SslLibraryInit);
  t->Entry[1] = Fn(&SslSetHostName);
  t->Entry[2] = Fn(&SslPending);
  t->Entry[3] = Fn(&SslClientMethod);
  t->Entry[6] = Fn(&SslNewContext);
  t->Entry[7] = Fn(&SslFreeContext);
  t->Entry[8] = Fn(&SslNewSession);
  t->Entry[9] = Fn(&SslFreeSession);
  t->Entry[10] = Fn(&SslSetSocket);
  t->Entry[11] = Fn(&SslConnect);
  t->Entry[12] = Fn(&SslWrite);
  t->Entry[13] = Fn(&SslRead);
  t->Entry[14] = Fn(&SslShutdown);
  t->Entry[15] = Fn(&SslLastError);
  t->Entry[16] = Fn(&SslPeek);
  return 1;
}
