#pragma once
// Ports on 127.0.0.1 for servers a test or benchmark starts itself.

namespace testsupport {

// A port nobody listens on now (a socket bound to port 0, then closed); 0 on failure.
int freeLoopbackPort();
// True when something accepts TCP connections on 127.0.0.1:port.
bool acceptsConnections(int port);

}  // namespace testsupport
