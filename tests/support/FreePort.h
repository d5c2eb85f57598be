// Free loopback ports for servers started by a test.
#pragma once

namespace mendwell::test {

// A TCP port on 127.0.0.1 that was free a moment ago (bound to port 0 and read back).
int FreePort();
// The first of count consecutive ports that are free for TCP and UDP on 127.0.0.1.
int FreePortRange(int count);
// True when the port can be bound for TCP and UDP on 127.0.0.1 right now.
bool PortIsFree(int port);

}  // namespace mendwell::test
