// What a check of the installation found, file by file, in the terms a person acts on:
// damaged, missing, short or over-long. Made from the engine check's verdict; read-only
// files are no damage (the repair makes them writable without changing their bytes).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/CheckVerdict.h"

namespace mendwell {

// One kind per file, the first that holds: missing, short, over-long, damaged.
enum class FileProblem : uint8_t {
  Missing,   // no regular file at the path (nothing, a link, a folder or another non-file)
  Short,     // shorter than the metainfo says
  OverLong,  // longer than the metainfo says (its bytes up to that length may be right)
  Damaged,   // the right length, but some of its bytes lie in bad pieces
};

// What stands at a file's path.
enum class FoundAtPath : uint8_t {
  File,      // a regular file
  Nothing,   // no entry (or a file where one of its folders belongs)
  Link,      // a symbolic link: never read through
  NotAFile,  // a folder, pipe, socket or device
};

// The texts are views into the verdict the report was made from: a report lives no longer
// than its verdict (a copy of 50,000 paths would double the check's memory).
struct ProblemFile {
  std::string_view relativePath;
  uint32_t file = 0;  // its index in the verdict's files (torrent order)
  FileProblem problem = FileProblem::Damaged;
  FoundAtPath found = FoundAtPath::File;
  int64_t expectedSize = 0;
  int64_t size = 0;             // found File: its length; otherwise 0
  int64_t badBytes = 0;         // bytes of its expected length that lie in bad pieces
  std::string_view linkTarget;  // found Link: the text of the link
};

struct CheckReport {
  int fileCount = 0;
  int64_t expectedBytes = 0;  // bytes of every file of the metainfo
  int64_t pieceLength = 0;
  int pieceCount = 0;
  int badPieces = 0;
  int64_t badBytes = 0;               // bytes of the files' expected lengths in bad pieces
  std::vector<ProblemFile> problems;  // ascending path

  // The installation matches the metainfo: every piece is right and every file is a
  // regular file of its expected length.
  bool Matches() const { return problems.empty() && badPieces == 0; }
  int Count(FileProblem problem) const;
};

CheckReport MakeCheckReport(const CheckVerdict& verdict);

}  // namespace mendwell
