// Rate limits that hold for every peer. The library puts peers on the local network and on
// loopback in a class of their own that no limit reaches; this puts every address in the
// global class, which the session's download and upload limits govern. Header only, so that
// the tests' seeders use it too.
#pragma once

#include <libtorrent/ip_filter.hpp>
#include <libtorrent/session.hpp>

#include <cstdint>

namespace mendwell {

inline void LimitEveryPeer(lt::session& session) {
  lt::ip_filter classes;
  const auto global = 1u << static_cast<std::uint32_t>(lt::session::global_peer_class_id);
  classes.add_rule(lt::make_address("0.0.0.0"), lt::make_address("255.255.255.255"), global);
  classes.add_rule(lt::make_address("::"),
                   lt::make_address("ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"), global);
  session.set_peer_class_filter(classes);
}

}  // namespace mendwell
