/*
 * Builds a metainfo in memory from a folder on disk, and offers the file helpers its callers use
 * around that. Build checks the options, lists the folder, feeds the listing to libtorrent for
 * hashing, sets the final name in the generated dictionary, encodes it and decodes the bytes again
 * to fill in the summary. It writes no output itself: a caller runs CheckWritable before the slow
 * hashing and WriteFileAtomically after it. Problems are reported as PublishError, with the kind
 * telling bad input from an output that cannot be written.
 */
#include "publish/MetainfoBuilder.h"

#include <fstream>

#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/file_storage.hpp>
#include <libtorrent/posix_disk_io.hpp>
#include <libtorrent/settings_pack.hpp>

#include "fs/File.h"
#include "fs/PathText.h"
#include "publish/ClientFolder.h"
#include "publish/PieceSize.h"
#include "publish/PublishError.h"
#include "publish/TorrentFiles.h"

namespace mendwell::publish {

namespace fs = std::filesystem;

namespace {

void CheckOptions(const MetainfoOptions& options) {
  // 0 passes because it asks Build to choose the size.
  if (options.pieceSize != 0 && !IsValidPieceSize(options.pieceSize))
    throw PublishError(ErrorKind::kBadInput,
                       "piece size must be a power of two from 16384 to 67108864 bytes, not " +
                           std::to_string(options.pieceSize));
  const std::string& name = options.name;
  // The name has to be a single path element, hence no separators, no ".." and no embedded NUL;
  // "." is let through on purpose as the default.
  if (name.empty() || name == ".." || name.find_first_of("/\\") != std::string::npos ||
      name.find('\0') != std::string::npos)
    throw PublishError(ErrorKind::kBadInput,
                       "name must be \".\" or a plain folder name, not \"" + name + "\"");
  for (const auto& url : options.trackers)
    if (url.empty()) throw PublishError(ErrorKind::kBadInput, "empty tracker URL");
  for (const auto& url : options.webSeeds)
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0)
      throw PublishError(ErrorKind::kBadInput, "web seed must be an http(s) URL: " + url);
}

}  // namespace

MetainfoBuilder::MetainfoBuilder(MetainfoOptions options) : options_(std::move(options)) {}

Metainfo MetainfoBuilder::Build(const Progress& progress) const {
  CheckOptions(options_);
  std::error_code ec;
  // Normalising matters for the name taken below: "games/client/." becomes a path ending in
  // "client", whereas its raw last element would be ".".
  const fs::path folder = fs::weakly_canonical(fs::absolute(options_.folder, ec), ec);
  const ClientFolderListing listing = ListClientFolder(folder, options_.excluded);

  // The library takes the first path element as the torrent's name and hashes the files below
  // save path / name, so the files are added under the folder's own name and hashed from its
  // parent; the name of the finished info dictionary is set before anything is hashed from it.
  const std::string placeholder = folder.filename().string();
  // A root such as "/" has no last element, so it cannot be split into a parent and a name.
  if (placeholder.empty())
    throw PublishError(ErrorKind::kBadInput,
                       "cannot publish a file-system root: " + folder.string());
  lt::file_storage storage;
  for (const auto& file : listing.files)
    storage.add_file(placeholder + "/" + file.relativePath, file.size);

  const int pieceSize =
      options_.pieceSize != 0 ? options_.pieceSize : ChoosePieceSize(listing.totalSize);
  lt::create_torrent creator(storage, pieceSize,
                             options_.hybrid ? lt::create_flags_t{} : lt::create_torrent::v1_only);
  int tier = 0;
  for (const auto& url : options_.trackers) creator.add_tracker(url, tier++);
  for (const auto& url : options_.webSeeds) creator.add_url_seed(url);
  if (!options_.comment.empty()) creator.set_comment(options_.comment.c_str());
  if (!options_.creator.empty()) creator.set_creator(options_.creator.c_str());

  const int numPieces = creator.num_pieces();
  int done = 0;
  lt::settings_pack settings;
  settings.set_int(lt::settings_pack::hashing_threads, 2);
  lt::error_code hashError;
  // The piece index is ignored and the calls are counted instead, so the reported number rises by
  // one each time, whichever piece was finished.
  lt::set_piece_hashes(
      creator, folder.parent_path().string(), settings, lt::posix_disk_io_constructor,
      [&](lt::piece_index_t) {
        ++done;
        if (progress) progress(done, numPieces);
      },
      hashError);
  if (hashError)
    throw PublishError(ErrorKind::kBadInput, "cannot hash the client: " + hashError.message());

  lt::entry metainfo = creator.generate();
  // Piece hashes cover file contents and not the name, so replacing the placeholder here leaves
  // them valid. The info-hash does cover the name, so it must be taken after this line.
  metainfo["info"]["name"] = options_.name;

  Metainfo result;
  lt::bencode(std::back_inserter(result.bytes), metainfo);
  // Hash, piece length and piece count are read back from the encoded bytes, so they describe
  // exactly what the caller will write.
  const auto loaded = DecodeMetainfo(result.bytes);
  result.infoHashHex = InfoHashHex(*loaded);
  result.pieceSize = loaded->piece_length();
  result.numPieces = loaded->num_pieces();
  // Counted from the listing, since a hybrid torrent's own file list would include pad files.
  result.numFiles = static_cast<int>(listing.files.size());
  result.totalSize = listing.totalSize;
  result.skipped = listing.skipped;
  return result;
}

void CheckWritable(const fs::path& file) {
  std::error_code ec;
  if (fs::is_directory(file, ec))
    throw PublishError(ErrorKind::kOutput, "output is a folder: " + file.string());
  // Probing a sibling name leaves an existing output untouched, and tests what the later write
  // needs: creating a new file in that folder.
  const fs::path probe = file.string() + ".probe";
  if (!File::Open(Utf8Of(probe),
                  {.access = FileAccess::Write,
                   .creation = FileCreation::CreateNew,
                   .regularOnly = false,
                   .rights = NewFileRights::OthersRead},
                  ec)
           .IsOpen())
    throw PublishError(ErrorKind::kOutput, "cannot write " + file.string() + ": " + ec.message());
  fs::remove(probe, ec);
}

void WriteFileAtomically(const fs::path& file, const std::vector<char>& bytes) {
  const fs::path temporary = file.string() + ".part";
  {
    // The inner block closes the stream before the rename, which on Windows can fail while the
    // file is open.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushed before the state is tested, so that buffered data failing to reach a full disk is
    // noticed here and not lost in the destructor.
    out.flush();
    if (!out) {
      std::error_code ec;
      fs::remove(temporary, ec);
      throw PublishError(ErrorKind::kOutput, "cannot write " + file.string());
    }
  }
  std::error_code ec;
  // The rename replaces an existing file; if it fails, the previous one is still in place.
  fs::rename(temporary, file, ec);
  if (ec) {
    fs::remove(temporary, ec);
    throw PublishError(ErrorKind::kOutput, "cannot write " + file.string() + ": " + ec.message());
  }
}

}  // namespace mendwell::publish
