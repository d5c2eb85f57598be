// The settings every libtorrent session of this project starts from: no DHT, no local
// peer discovery, no UPnP and no NAT-PMP. Peers come from the metainfo's trackers and web
// seeds only, and no traffic leaves for addresses nobody named. Header only, so that tools
// outside the repair core (the benchmark's bare client, the publisher's seeder) start from
// it too.
#pragma once

#include <libtorrent/settings_pack.hpp>

namespace mendwell {

inline lt::settings_pack DiscoveryOffSettings() {
  lt::settings_pack pack;
  pack.set_bool(lt::settings_pack::enable_dht, false);
  pack.set_bool(lt::settings_pack::enable_lsd, false);
  pack.set_bool(lt::settings_pack::enable_upnp, false);
  pack.set_bool(lt::settings_pack::enable_natpmp, false);
  return pack;
}

}  // namespace mendwell
