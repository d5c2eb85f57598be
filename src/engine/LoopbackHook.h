// The test hook that keeps the engine on loopback, for tests, benchmarks and demos (the README
// describes it for developers; a user's --help and man page leave it out):
// MENDWELL_TEST_LISTEN_PORT=N makes it listen on ports N..N+10 of 127.0.0.1 instead of every
// interface, ports 7991..8001; MENDWELL_TEST_LISTEN_ADDRESS=A (with the port) on another
// loopback address, which then is also the source of its connections, so that repairs on one
// machine are distinct peers.
#pragma once

#include <optional>
#include <string>

#include "config/RepairConfig.h"

namespace mendwell {

struct LoopbackHook {
  int port = 0;
  std::string address = "127.0.0.1";
};

// The hook as the environment sets it; nothing without MENDWELL_TEST_LISTEN_PORT.
std::optional<LoopbackHook> LoopbackHookFromEnvironment();

// Points the engine's settings at the hook's address and ports.
void ApplyLoopbackHook(const LoopbackHook& hook, BtDownloadParam& settings);

}  // namespace mendwell
