/*
 * Hashes a torrent's pieces from the files on disk with several threads and sums up the outcome in
 * one verdict. Start launches the readers; each looks up its share of the files, waits until all
 * facts are in, then draws chunks of pieces from a shared counter and, with a sink, the tails of
 * over-long files. Piece results go into atomics that FileBytesDone can read meanwhile, while
 * pause, cancel, failure and verdict sit under one mutex. The last reader to end builds the
 * verdict in Finish. The first failure stops the other readers and leaves no verdict.
 */
#include "engine/PieceCheck.h"

#include <libtorrent/hasher.hpp>

#include <algorithm>

#include "fs/File.h"
#include "fs/FileError.h"
#include "fs/FileHelpers.h"
#include "fs/FolderCursor.h"
#include "fs/Paths.h"
#include "fs/System.h"

namespace mendwell {

namespace {

// Contiguous pieces one reader takes at a time: large enough for long sequential reads,
// small enough that the readers finish together.
constexpr int64_t kChunkBytes = int64_t{32} << 20;
// Shrinks the chunks of a small torrent, so that no reader is left with one big chunk while the
// others are idle.
constexpr int kChunksPerReader = 8;

std::string RelativeTo(const std::string& fullPath, const std::string& dir) {
  if (fullPath.size() > dir.size() + 1 && fullPath.compare(0, dir.size(), dir) == 0)
    return fullPath.substr(dir.size() + 1);
  return fullPath;
}

}  // namespace

int CheckThreadCount() { return static_cast<int>(std::min(UsableCoreCount(), 16u)); }

// One reader's open file and piece buffer: a file is opened once per run of pieces.
struct PieceCheck::Reader {
  File file;
  int catalogIndex = -1;
  std::vector<char> buffer;
  std::vector<CheckedSlice> slices;  // of the piece read last, for the sink
  FolderCursor folders;
  void Close() {
    file.Close();
    // Without this reset OpenFile would take the closed file for the one still open.
    catalogIndex = -1;
  }
};

PieceCheck::PieceCheck(std::shared_ptr<const lt::torrent_info> info,
                       std::shared_ptr<const TorrentCatalog> catalog, int threads,
                       std::shared_ptr<CheckedBytesSink> sink, std::vector<bool> only)
    : info(std::move(info)),
      catalog(std::move(catalog)),
      sink(std::move(sink)),
      threadCount(std::max(1, threads)),
      only(std::move(only)) {
  // The parameters of the same names were moved from above, so the members are reached through
  // this.
  const lt::file_storage& fs = this->info->files();
  catalogIndexOf.assign(static_cast<size_t>(fs.num_files()), -1);
  const auto& files = this->catalog->files;
  for (size_t i = 0; i < files.size(); ++i)
    catalogIndexOf[static_cast<size_t>(static_cast<int>(files[i].index))] = static_cast<int>(i);

  const int pieces = fs.num_pieces();
  // For 4 readers and 320 MiB the share is 320 / (4 * 8) = 10 MiB, below the 32 MiB cap; with 4
  // MiB pieces that makes 2 pieces a chunk. Pieces larger than the share still give 1, without
  // which the loop below would not advance.
  const int64_t perChunk = std::max<int64_t>(
      1, std::min<int64_t>(kChunkBytes, fs.total_size() / (threadCount * kChunksPerReader)) /
             fs.piece_length());
  for (int64_t p = 0; p < pieces; p += perChunk) chunkStart.push_back(static_cast<int>(p));
  // Chunk c ends where c + 1 starts, so the last one needs this end: 20 pieces at 8 a chunk give
  // 0, 8, 16, 20.
  chunkStart.push_back(pieces);

  pieceStates = std::make_unique<std::atomic<uint8_t>[]>(static_cast<size_t>(pieces));
  for (int p = 0; p < pieces; ++p) pieceStates[p].store(kUnknown);
  // Sized once, before a thread runs: readers fill separate elements without the mutex, and the
  // slices keep pointers into it.
  facts.resize(files.size());
}

PieceCheck::~PieceCheck() { Cancel(); }

// Runs at most once: the thread list stays filled after the readers end, and a cancelled check
// cannot be started again. Both counters must be set before the first thread counts them down.
void PieceCheck::Start() {
  std::lock_guard lock(mutex);
  if (!threads.empty() || cancelled) return;
  factsLeft.store(threadCount);
  readersLeft.store(threadCount);
  for (int r = 0; r < threadCount; ++r) threads.emplace_back([this, r] { Run(r); });
}

// Readers notice a pause before their next piece or tail block; collecting the facts is not held
// up by it.
void PieceCheck::Pause() {
  std::lock_guard lock(mutex);
  paused = true;
}

void PieceCheck::Resume() {
  {
    std::lock_guard lock(mutex);
    paused = false;
  }
  wake.notify_all();
}

void PieceCheck::Cancel() {
  std::vector<std::thread> running;
  {
    std::lock_guard lock(mutex);
    cancelled = true;
    // The threads are joined outside the lock, since readers need the mutex to see the cancel and
    // end. A reader must therefore not call Cancel itself: it would join its own thread.
    running.swap(threads);
  }
  wake.notify_all();
  for (std::thread& t : running)
    if (t.joinable()) t.join();
}

std::shared_ptr<const CheckVerdict> PieceCheck::Verdict() const {
  std::lock_guard lock(mutex);
  return verdict;
}

std::optional<CheckFailure> PieceCheck::Failure() const {
  std::lock_guard lock(mutex);
  return failure;
}

// False tells the reader to stop, after a cancel or after a failure in any reader. A failure alone
// does not end a pause: the waiting readers see it once resumed or cancelled.
bool PieceCheck::WaitWhilePaused() {
  std::unique_lock lock(mutex);
  wake.wait(lock, [this] { return !paused || cancelled; });
  return !cancelled && !failure;
}

void PieceCheck::Fail(CheckFailure newFailure) {
  std::lock_guard lock(mutex);
  if (!failure) failure = std::move(newFailure);
}

// Fills facts[begin, end) without the lock, as the ranges of the readers do not overlap. An
// unreadable entry is noted as a failure, but the loop goes on to the remaining files.
void PieceCheck::CollectFacts(size_t begin, size_t end) {
  const std::string& installDir = catalog->installDir;
  FolderCursor folders;
  for (size_t i = begin; i < end; ++i) {
    const CatalogFile& file = catalog->files[i];
    InstalledFile& fact = facts[i];
    fact.relativePath = RelativeTo(file.fullPath, installDir);
    fact.expectedSize = file.size;
    fact.offset = file.offset;
    const char* name = nullptr;
    std::error_code error;
    const Folder* folder = folders.Enter(file.fullPath, name, error);
    const std::optional<EntryInfo> info =
        folder ? folder->LookUp(name, LinkRule::NoFollow, error) : std::nullopt;
    if (!info) {
      const FileFault fault = FaultOf(error);
      if (fault == FileFault::NotFound || fault == FileFault::NotAFolder) {
        fact.kind = InstalledFile::Kind::Missing;  // NotAFolder: a file in a folder's place
      } else {
        fact.kind = InstalledFile::Kind::Other;
        Fail({CheckFailure::Kind::Read, fact.relativePath, error});
      }
      continue;
    }
    fact.attributes = info->attributes;
    if (info->kind == EntryKind::Regular) {
      fact.kind = InstalledFile::Kind::Regular;
      fact.sizeOnDisk = info->size;
    } else if (info->kind == EntryKind::Link) {
      fact.kind = InstalledFile::Kind::Link;
      fact.linkTarget = ReadLink(file.fullPath);
    } else {
      fact.kind = InstalledFile::Kind::Other;
      fact.folder = info->kind == EntryKind::Folder;
    }
  }
}

// An empty result means the file is open. After a failed open the index stays -1, so the next call
// for the same file tries again.
std::error_code PieceCheck::OpenFile(Reader& reader, int index) {
  if (reader.catalogIndex == index) return {};
  reader.Close();
  const char* name = nullptr;
  std::error_code error;
  const Folder* folder = reader.folders.Enter(catalog->files[index].fullPath, name, error);
  // The facts say a regular file stands there: no second look before the open.
  const OpenOptions toRead{.regularOnly = false,
                           .sequentialBytes = facts[static_cast<size_t>(index)].sizeOnDisk};
  if (folder) reader.file = folder->OpenFile(name, toRead, error);
  if (!reader.file.IsOpen()) return error;
  reader.catalogIndex = index;
  return {};
}

void PieceCheck::HandOverTails(Reader& reader) {
  constexpr int64_t kBlock = int64_t{1} << 20;
  // The shared counter gives each file to one reader. A file of 5 MiB that holds 7.5 MiB on disk
  // is handed on as blocks at 5, 6 and 7 MiB, the last one half a MiB long.
  for (size_t i = nextTail.fetch_add(1); i < facts.size(); i = nextTail.fetch_add(1)) {
    const InstalledFile& fact = facts[i];
    if (fact.kind != InstalledFile::Kind::Regular || fact.sizeOnDisk <= fact.expectedSize)
      continue;
    // A tail that cannot be read is left to whoever keeps the bytes: the check's verdict
    // does not depend on it.
    if (OpenFile(reader, static_cast<int>(i))) continue;
    for (int64_t at = fact.expectedSize; at < fact.sizeOnDisk; at += kBlock) {
      if (!WaitWhilePaused()) return;
      const int64_t size = std::min(kBlock, fact.sizeOnDisk - at);
      reader.buffer.resize(static_cast<size_t>(size));
      std::error_code error;
      if (!reader.file.ReadAt(at, reader.buffer.data(), static_cast<size_t>(size), error)) break;
      reader.slices.assign(1, CheckedSlice{static_cast<int>(i), &fact, at, size, 0});
      sink->TakeBytes(reader.slices, reader.buffer.data());
    }
  }
}

// False ends the reader's piece loop: the check was cancelled or has failed. A bad piece is an
// ordinary result and does not stop it.
bool PieceCheck::CheckChunk(Reader& reader, int chunk) {
  const lt::file_storage& fs = info->files();
  for (int p = chunkStart[chunk]; p < chunkStart[chunk + 1]; ++p) {
    if (!WaitWhilePaused()) return false;
    if (!only.empty() && (static_cast<size_t>(p) >= only.size() || !only[static_cast<size_t>(p)]))
      continue;  // not asked for: stays unknown
    const lt::piece_index_t piece(p);
    const int size = fs.piece_size(piece);
    reader.buffer.resize(static_cast<size_t>(size));
    reader.slices.clear();
    // A piece missing bytes is bad. Without a sink the rest of it need not be read; with
    // one, every byte that exists is read for it.
    bool complete = true;
    const auto missingBytes = [&] {
      complete = false;
      return sink == nullptr;  // stop reading the piece
    };
    int64_t at = 0;
    for (const lt::file_slice& slice : fs.map_block(piece, 0, size)) {
      char* out = reader.buffer.data() + at;
      const auto sliceAt = static_cast<size_t>(at);
      // Moved on before any of the skips below, so that the next slice still lands at its own
      // place in the buffer.
      at += slice.size;
      if (fs.pad_file_at(slice.file_index)) {
        // Pad files are not on disk but count in the hash as zeros; the reused buffer may hold
        // bytes of an earlier piece here.
        std::fill(out, out + slice.size, 0);
        continue;
      }
      const int index = catalogIndexOf[static_cast<size_t>(static_cast<int>(slice.file_index))];
      const InstalledFile& fact = facts[static_cast<size_t>(index)];
      // The part of the slice that exists: with 1000 bytes on disk, a slice at 900 of 300 bytes
      // has 100, and one at 1200 has 0 instead of -200.
      const int64_t onDisk =
          fact.kind == InstalledFile::Kind::Regular
              ? std::clamp<int64_t>(fact.sizeOnDisk - slice.offset, 0, slice.size)
              : 0;
      if (onDisk < slice.size && missingBytes()) break;
      if (onDisk == 0) continue;
      if (const std::error_code error = OpenFile(reader, index);
          FaultOf(error) == FileFault::NotFound) {
        if (missingBytes()) break;  // gone since it was seen: its pieces are bad
        continue;
      } else if (error) {
        Fail({CheckFailure::Kind::Read, fact.relativePath, error});
        return false;
      }
      std::error_code error;
      if (!reader.file.ReadAt(slice.offset, out, static_cast<size_t>(onDisk), error)) {
        // A failed read without an error code is taken as a short file, which makes the piece bad;
        // a real error fails the whole check.
        if (error) {
          Fail({CheckFailure::Kind::Read, fact.relativePath, error});
          return false;
        }
        if (missingBytes()) break;  // the file got shorter: its bytes are not handed on
        continue;
      }
      if (sink) reader.slices.push_back({index, &fact, slice.offset, onDisk, sliceAt});
    }
    bool good = false;
    // An incomplete piece is not hashed, because the gaps in the buffer hold leftovers rather than
    // file data.
    if (complete) {
      lt::hasher hash(reader.buffer.data(), size);
      good = hash.final() == info->hash_for_piece(piece);
    }
    pieceStates[p].store(good ? kGood : kBad);
    if (!good && sink && !reader.slices.empty())
      sink->TakeBytes(reader.slices, reader.buffer.data());
  }
  return true;
}

void PieceCheck::Run(int readerNumber) {
  // First every file's facts, shared out among the readers; then the pieces.
  const size_t files = facts.size();
  const size_t n = static_cast<size_t>(threadCount);
  const size_t r = static_cast<size_t>(readerNumber);
  // The division leaves no gap or overlap: 10 files among 4 readers give 0-2, 2-5, 5-7 and 7-10,
  // each end excluded.
  CollectFacts(files * r / n, files * (r + 1) / n);
  if (factsLeft.fetch_sub(1) == 1) {
    // The counter changes outside the mutex, so the lock is taken before notifying: otherwise a
    // reader that had just tested the count but was not yet asleep would miss the wake-up.
    std::lock_guard lock(mutex);
    wake.notify_all();
  } else {
    std::unique_lock lock(mutex);
    wake.wait(lock, [this] { return factsLeft.load() == 0 || cancelled; });
  }

  Reader reader;
  for (int chunk = nextChunk.fetch_add(1); chunk + 1 < static_cast<int>(chunkStart.size());
       chunk = nextChunk.fetch_add(1)) {
    if (!CheckChunk(reader, chunk)) break;
  }
  if (sink) HandOverTails(reader);
  reader.Close();
  if (readersLeft.fetch_sub(1) == 1) Finish();
}

void PieceCheck::Finish() {
  {
    std::lock_guard lock(mutex);
    // Done stays false in this case, so a caller that cancels must not wait for it.
    if (cancelled && !failure) return;  // no verdict after a cancel
  }
  auto result = std::make_shared<CheckVerdict>();
  const lt::file_storage& fs = info->files();
  result->installDir = catalog->installDir;
  result->pieceLength = fs.piece_length();
  result->totalSize = fs.total_size();
  result->goodPieces.resize(static_cast<size_t>(fs.num_pieces()));
  // Pieces left unknown, such as those not asked for, count as not good.
  for (int p = 0; p < fs.num_pieces(); ++p) result->goodPieces[p] = pieceStates[p].load() == kGood;
  result->files = std::move(facts);  // every reader is done with them

  {
    std::lock_guard lock(mutex);
    if (!failure) verdict = std::move(result);
  }
  // Set last, so that whoever sees Done finds the verdict or the failure in place.
  done.store(true);
}

// With pieces of 100 bytes, the range 250 to 550 touches pieces 2 to 5; if only 4 is bad, the sum
// is 50 + 100 + 50 = 200. Pieces beyond the end of goodPieces count as bad.
int64_t BytesInGoodPieces(int64_t offset, int64_t size, int64_t pieceLength,
                          const std::vector<bool>& goodPieces) {
  if (pieceLength <= 0 || offset < 0) return 0;
  int64_t good = 0;
  const int64_t end = offset + size;
  for (int64_t p = offset / pieceLength; p * pieceLength < end; ++p) {
    if (static_cast<size_t>(p) >= goodPieces.size() || !goodPieces[static_cast<size_t>(p)])
      continue;
    good += std::min(end, (p + 1) * pieceLength) - std::max(offset, p * pieceLength);
  }
  return good;
}

std::vector<int64_t> FileBytesInGoodPieces(const TorrentCatalog& catalog, int64_t pieceLength,
                                           const std::vector<bool>& goodPieces) {
  std::vector<int64_t> done(catalog.files.size(), 0);
  for (size_t i = 0; i < catalog.files.size(); ++i)
    done[i] =
        BytesInGoodPieces(catalog.files[i].offset, catalog.files[i].size, pieceLength, goodPieces);
  return done;
}

std::vector<int64_t> PieceCheck::FileBytesDone() const {
  const int pieces = info->num_pieces();
  std::vector<bool> good(static_cast<size_t>(pieces));
  // Copied once, so that two files sharing a piece are counted from the same state while readers
  // go on.
  for (int p = 0; p < pieces; ++p) good[static_cast<size_t>(p)] = pieceStates[p].load() == kGood;
  return FileBytesInGoodPieces(*catalog, info->piece_length(), good);
}

}  // namespace mendwell
