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
    "Exit codes: 0 done, 1 unexpected failure, 2 bad command line, 3 bad input (missing or empty\n"
    "folder, unreadable metainfo, bad value), 4 output cannot be written, 5 a port cannot be\n"
    "bound, 6 the folder does not match the metainfo.";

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
