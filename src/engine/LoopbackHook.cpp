/*
 * Reads the hook from the environment and copies it into the engine's settings; without the port
 * variable an address alone has no effect.
 */
#include "engine/LoopbackHook.h"

#include <cstdlib>

namespace mendwell {

std::optional<LoopbackHook> LoopbackHookFromEnvironment() {
  const char* port = std::getenv("MENDWELL_TEST_LISTEN_PORT");
  if (!port) return std::nullopt;
  LoopbackHook hook;
  hook.port = std::atoi(port);
  // An address set but empty keeps the default.
  if (const char* address = std::getenv("MENDWELL_TEST_LISTEN_ADDRESS"); address && *address)
    hook.address = address;
  return hook;
}

void ApplyLoopbackHook(const LoopbackHook& hook, BtDownloadParam& settings) {
  settings.listenPort = hook.port;
  settings.bindToInterface = hook.address;
}

}  // namespace mendwell
