// The settings every library session started by a test begins with: listening only where
// it is told, with DHT, local peer discovery, UPnP and NAT-PMP off.
#pragma once

#include <libtorrent/alert.hpp>
#include <libtorrent/settings_pack.hpp>

#include <string>

#include "engine/DiscoveryOff.h"

namespace mendwell::test {

// listenInterfaces: "" for no listening socket, or e.g. "127.0.0.1:0".
inline lt::settings_pack LoopbackSessionPack(const std::string& listenInterfaces,
                                             lt::alert_category_t alerts) {
  lt::settings_pack pack = DiscoveryOffSettings();
  pack.set_str(lt::settings_pack::listen_interfaces, listenInterfaces);
  pack.set_int(lt::settings_pack::alert_mask, alerts);
  return pack;
}

}  // namespace mendwell::test
