// The exit codes of mendwell-publish.
#pragma once

#include "publish/PublishError.h"

namespace mendwell::publish {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;   // anything unexpected
inline constexpr int kExitUsage = 2;     // a bad command line
inline constexpr int kExitBadInput = 3;  // missing or empty folder, bad metainfo, bad value
inline constexpr int kExitOutput = 4;    // the output file cannot be written
inline constexpr int kExitNetwork = 5;   // a port cannot be bound
inline constexpr int kExitMismatch = 6;  // the folder does not match the metainfo

inline constexpr const char* kExitCodesHelp =
    "Exit status:\n"
    "  0  done\n"
    "  1  an unexpected failure\n"
    "  2  the command line could not be used\n"
    "  3  bad input: a missing or empty folder, an unreadable metainfo, a bad value\n"
    "  4  the output file cannot be written\n"
    "  5  a port cannot be bound\n"
    "  6  the folder does not match the metainfo\n"
    "\n"
    "Files:\n"
    "  the metainfo (create -o, serve --torrent)\n"
    "      the .torrent of the correct client; players' repairs fetch it from the URL in\n"
    "      torrentURL of qn_mw_cfg.xml in their installation folder (mendwell-cli(1)\n"
    "      describes that file and what a repair leaves beside the client: zq5backup/\n"
    "      and zq5repair.log)\n"
    "  the whitelist (create --whitelist)\n"
    "      opentracker's list of info-hashes, one a line; create adds the new one\n"
    "  the ready file (serve --ready-file)\n"
    "      key=value lines once serving: torrent_url, web_seed_url, http_port,\n"
    "      seed_port, info_hash\n";

inline int ExitCodeOf(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::kBadInput:
      return kExitBadInput;
    case ErrorKind::kOutput:
      return kExitOutput;
    case ErrorKind::kNetwork:
      return kExitNetwork;
    case ErrorKind::kMismatch:
      return kExitMismatch;
  }
  return kExitFailure;
}

}  // namespace mendwell::publish
