// Shared by the network tests: the ports of the peers that run_with_peers.py started on
// 127.0.0.1, and the test certificate authority installed as a trusted root for the run.
#pragma once

#include <functional>
#include <string>

#include "sysutils.h"

// The value of an environment variable the wrapper exported; fails the test when missing.
std::string PeerEnv(const char* Name);
UnicodeString PeerPort(const char* Name);  // e.g. PeerPort("RW_HTTP_PORT")
// "http://127.0.0.1:<port>" + Path for the named port.
UnicodeString PeerUrl(const char* Scheme, const char* PortName, const UnicodeString& Path);
// The size of a file in bytes; -1 when it can not be opened.
int64_t FileSizeOf(const UnicodeString& Path);
// Milliseconds since an arbitrary start.
unsigned long TickMs();

// Serves the main thread's synchronize calls until Done() answers true (true) or Ms have
// passed (false).
bool SynchronizeUntil(const std::function<bool()>& Done, unsigned long Ms);
// Serves them for Ms.
void SynchronizeFor(unsigned long Ms);
