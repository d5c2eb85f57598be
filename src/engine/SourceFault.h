// A source that sent data failing its hash check, as the library reports it. The engine
// reports these facts; what a repair makes of them is the repair's to decide.
#pragma once

#include <cstdint>
#include <string>

namespace mendwell {

struct SourceFault {
  enum class Kind : uint8_t {
    PieceFailed,    // a piece failed its hash check; source names who sent it
    SourceDropped,  // the library dropped a source for sending damaged data
  };
  Kind kind = Kind::PieceFailed;
  int piece = -1;      // PieceFailed: the piece's index
  std::string source;  // "127.0.0.1:6881 (client)" or a web seed's URL; "" when unknown
};

}  // namespace mendwell
