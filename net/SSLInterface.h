// Binds our TLS library "SSL.dll" at run time, by name. Its one export, CreateSSLInterface,
// fills a table of 17 client-side operations (cdecl, opaque handles, 32-bit counts):
//    0 init, 3 client method, 6 new context, 7 free context, 8 new session, 9 free session,
//   10 attach socket, 11 handshake, 12 write, 13 read, 14 shut down, 16 peek;
// and, in slots the table leaves free:
//    1 set host name (session, 8-bit UTF-8 host): the name the server's certificate must carry;
//    2 pending (session): takes in, without blocking, what has arrived on the socket and
//      answers the decrypted bytes a read returns at once; -1 once the peer ended the session
//      and nothing is left (so a wait never sits on an empty socket while data is held);
//   15 last error (session): the last SChannel or certificate status, for diagnostics.
#pragma once

#include <cstdint>

struct TSSLInterfaceTable {
  void* Entry[17];
};
static_assert(sizeof(TSSLInterfaceTable) == 17 * sizeof(void*), "17 entries");

using TSSLInitProc = int(__cdecl*)();
using TSSLSetHostProc = int(__cdecl*)(void* Session, const char* Host);
using TSSLPendingProc = int(__cdecl*)(void* Session);
using TSSLMethodProc = void*(__cdecl*)();
using TSSLNewContextProc = void*(__cdecl*)(void* Method);
using TSSLFreeProc = void(__cdecl*)(void* Handle);
using TSSLNewSessionProc = void*(__cdecl*)(void* Context);
using TSSLSetSocketProc = int(__cdecl*)(void* Session, uintptr_t Socket);
using TSSLSessionProc = int(__cdecl*)(void* Session);
using TSSLWriteProc = int(__cdecl*)(void* Session, const void* Data, int Count);
using TSSLReadProc = int(__cdecl*)(void* Session, void* Buffer, int Size);
using TSSLLastErrorProc = long(__cdecl*)(void* Session);
using TCreateSSLInterfaceProc = int(__cdecl*)(TSSLInterfaceTable* Table);

// Loads the library once per process (safe when two threads arrive together), then calls
// entry 0 when it is filled. Null when the library or its export is missing.
const TSSLInterfaceTable* SSLInterface();
// Releases the library; call only after every connection and worker thread has ended.
void UnloadSSLInterface();

template <class F>
F SSLEntry(const TSSLInterfaceTable* t, int index) {
  return t ? reinterpret_cast<F>(t->Entry[index]) : nullptr;
}
