// The installation's own check: every piece's bytes are read from the installed files and
// hashed with the library's SHA-1 on every core. The verdict says which pieces are right
// and what each file is on disk; the library later gets the right pieces as already had,
// so it only fetches the rest. The check writes nothing (a sink may keep the bytes of the
// pieces it finds bad); links are never read through.
#pragma once

#include <libtorrent/torrent_info.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/CheckedBytesSink.h"
#include "engine/CheckVerdict.h"
#include "engine/TorrentCatalog.h"

namespace mendwell {

// Why the repair cannot go on with a file of the installation.
struct CheckFailure {
  enum class Kind : uint8_t {
    Read,      // the file cannot be read
    Write,     // the file (or the folder that must receive it) cannot be written
    NotAFile,  // a folder or other non-file stands where the file must be
  };
  Kind kind = Kind::Read;
  std::string relativePath;
  std::error_code error = {};  // what failed (FileError.h); empty for a folder or non-file
};

class PieceCheck {
 public:
  // threads: readers to run (at least one). sink, when given, gets the bytes of every
  // piece found bad and of every over-long file's tail. only, when not empty, names the
  // pieces to check (one flag a piece); the others are not read and never count as good.
  PieceCheck(std::shared_ptr<const lt::torrent_info> info,
             std::shared_ptr<const TorrentCatalog> catalog, int threads,
             std::shared_ptr<CheckedBytesSink> sink = nullptr, std::vector<bool> only = {});
  ~PieceCheck();  // cancels and joins
  PieceCheck(const PieceCheck&) = delete;
  PieceCheck& operator=(const PieceCheck&) = delete;

  void Start();
  void Pause();
  void Resume();
  void Cancel();  // stops the readers and waits for them

  bool Done() const { return done.load(); }
  // After Done: the verdict, or the first file that could not be read (what a path holds
  // is a fact of the verdict; what a repair may change is the repair's to decide).
  std::shared_ptr<const CheckVerdict> Verdict() const;
  std::optional<CheckFailure> Failure() const;

  // While it runs: bytes of each file (catalog order) in pieces found right so far.
  std::vector<int64_t> FileBytesDone() const;

 private:
  enum PieceState : uint8_t { kUnknown, kGood, kBad };
  struct Reader;

  void Run(int reader);
  void CollectFacts(size_t begin, size_t end);
  bool CheckChunk(Reader& reader, int chunk);
  // Opens the catalog file for the reader unless it has it open; what failed, if it did.
  std::error_code OpenFile(Reader& reader, int index);
  // With a sink: hands on the bytes each over-long file holds beyond its length.
  void HandOverTails(Reader& reader);
  bool WaitWhilePaused();
  void Fail(CheckFailure failure);
  void Finish();

  const std::shared_ptr<const lt::torrent_info> info;
  const std::shared_ptr<const TorrentCatalog> catalog;
  const std::shared_ptr<CheckedBytesSink> sink;
  const int threadCount;
  std::vector<int> catalogIndexOf;  // library file index -> catalog index, -1 for pad files
  std::vector<int> chunkStart;      // first piece of each chunk, then the end piece
  const std::vector<bool> only;     // the pieces to check; empty: every piece

  std::vector<InstalledFile> facts;  // catalog order, written before hashing starts
  std::unique_ptr<std::atomic<uint8_t>[]> pieceStates;
  std::atomic<int> nextChunk{0};
  std::atomic<size_t> nextTail{0};
  std::atomic<int> factsLeft{0};
  std::atomic<int> readersLeft{0};

  mutable std::mutex mutex;
  std::condition_variable wake;
  bool paused = false;
  bool cancelled = false;
  std::optional<CheckFailure> failure;
  std::shared_ptr<const CheckVerdict> verdict;
  std::atomic<bool> done{false};
  std::vector<std::thread> threads;
};

// The readers a check runs: one per core the process may run on (at most 16).
int CheckThreadCount();

// Bytes of [offset, offset + size) of the torrent's data that lie in good pieces.
int64_t BytesInGoodPieces(int64_t offset, int64_t size, int64_t pieceLength,
                          const std::vector<bool>& goodPieces);
// Bytes of each catalog file that lie in good pieces.
std::vector<int64_t> FileBytesInGoodPieces(const TorrentCatalog& catalog, int64_t pieceLength,
                                           const std::vector<bool>& goodPieces);

}  // namespace mendwell
