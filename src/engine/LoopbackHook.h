// The test hook that keeps the engine on loopback, for tests, benchmarks and demos:
// MENDWELL_TEST_LISTEN_PORT=N makes it listen on ports N..N+10 of 127.0.0.1 instead of every
// interface; MENDWELL_TEST_LISTEN_ADDRESS=A (with the port) on another loopback address, which
// then is also the source of its connections, so that repairs on one machine are distinct peers.
#pragma once

#include <optional>
#include <string>

#include "config/RepairConfig.h"

namespace mendwell {

inline constexpr const char* kLoopbackHookHelp =
    "Test hook: the environment variable MENDWELL_TEST_LISTEN_PORT=N makes the engine listen\n"
    "on 127.0.0.1 ports N..N+10 instead of all interfaces, ports 7991..8001; with it,\n"
    "MENDWELL_TEST_LISTEN_ADDRESS=A (e.g. 127.0.0.5) listens and connects from address A.";

struct LoopbackHook {
  int port = 0;
  std::string address = "127.0.0.1";
};

// The hook as the environment sets it; nothing without MENDWELL_TEST_LISTEN_PORT.
std::optional<LoopbackHook> LoopbackHookFromEnvironment();

// Points the engine's settings at the hook's address and ports.
void ApplyLoopbackHook(const LoopbackHook& hook, BtDownloadParam& settings);

}  // namespace mendwell
