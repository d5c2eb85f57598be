// A source of the download connecting or going, as the library shows it: a peer by its
// address, a web seed by its URL. The engine reports these facts; what a repair says of
// them is the repair's.
#pragma once

#include <cstdint>
#include <string>

namespace mendwell {

struct SourceEvent {
  enum class Kind : uint8_t {
    Connected,  // a peer finished its handshake, or a web seed answered
    Lost,       // the peer went, or the web seed failed (detail: the library's words)
  };
  Kind kind = Kind::Connected;
  std::string source;  // "127.0.0.1:6881 (client)" or a web seed's URL
  std::string detail;  // Lost: why, when the library says
};

}  // namespace mendwell
