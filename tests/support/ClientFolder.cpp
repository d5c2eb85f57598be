/*
 * Builds reproducible client folders on disk, copies them, damages single files and hashes them.
 * Content is computed from the path, so two folders written from one layout are identical and a
 * test needs no stored data. The damage helpers change a file in place, so they belong on a copy
 * whenever the original is still needed.
 */
#include "support/ClientFolder.h"

#include <libtorrent/hasher.hpp>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/TempDir.h"

namespace mendwell::test {

std::vector<ClientFile> DefaultClientLayout() {
  return {
      {"game.exe", 200000},    {"readme.txt", 1234},        {"data/a.pak", 300000},
      {"data/b.pak", 65536},   {"data/maps/c.map", 500001}, {"data/maps/empty.dat", 0},
      {"sound/d.snd", 250000},
  };
}

// The path is hashed into a 64-bit state, which a xorshift generator then steps once per byte.
// Files with different paths therefore get different streams, while the same path with a smaller
// size gives a prefix of the longer content.
std::string ClientFileContent(const std::string& path, int64_t size) {
  uint64_t state = 1469598103934665603ull;
  for (unsigned char c : path) state = (state ^ c) * 1099511628211ull;
  std::string bytes(static_cast<size_t>(size), '\0');
  for (auto& byte : bytes) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    byte = static_cast<char>(state >> 24);
  }
  return bytes;
}

void WriteClientFolder(const std::filesystem::path& root, const std::vector<ClientFile>& layout) {
  for (const auto& file : layout)
    WriteFile(root / file.path, ClientFileContent(file.path, file.size));
}

// Files already in the target that the source lacks stay there.
void CopyFolder(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::filesystem::create_directories(to);
  std::filesystem::copy(from, to,
                        std::filesystem::copy_options::recursive |
                            std::filesystem::copy_options::overwrite_existing |
                            std::filesystem::copy_options::copy_symlinks);
}

void FlipByte(const std::filesystem::path& file, int64_t offset) {
  // Opening for both reading and writing keeps the other bytes and does not create a missing file.
  std::fstream io(file, std::ios::binary | std::ios::in | std::ios::out);
  io.seekg(offset);
  char byte = 0;
  io.read(&byte, 1);
  // The mask is not zero, so the byte always changes, and a second flip at the same offset
  // restores it.
  byte = static_cast<char>(byte ^ 0x5a);
  io.seekp(offset);
  io.write(&byte, 1);
  // One check covers all steps, since a failed open, seek or read makes the later ones fail too.
  // An offset at or past the end ends here.
  if (!io) throw std::runtime_error("cannot damage " + file.string());
}

// A size above the present one lengthens the file with zeros.
void CutFile(const std::filesystem::path& file, int64_t size) {
  std::filesystem::resize_file(file, static_cast<std::uintmax_t>(size));
}

void AppendBytes(const std::filesystem::path& file, int64_t count) {
  std::ofstream out(file, std::ios::binary | std::ios::app);
  const std::string extra(static_cast<size_t>(count), 'x');
  out.write(extra.data(), static_cast<std::streamsize>(extra.size()));
}

std::string FileSha1(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  lt::hasher hasher;
  std::vector<char> buffer(1 << 16);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // The last read is usually short and sets the fail state, yet its bytes count: 200000 bytes
    // come as three reads of 65536 and one of 3392.
    if (in.gcount() > 0) hasher.update(buffer.data(), static_cast<int>(in.gcount()));
  }
  std::ostringstream hex;
  hex << hasher.final();
  return hex.str();
}

// The URL goes into the XML as it is, so it must already be escaped.
void WriteRepairConfig(const std::filesystem::path& install, const std::string& torrentUrl,
                       bool repairLog) {
  WriteFile(install / "qn_mw_cfg.xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n"
            "  <infoRefreshInt>100</infoRefreshInt>\n"
            "  <torrentURL>" +
                torrentUrl +
                "</torrentURL>\n"
                "  <torrentSavename>tmpTorrent.torrent</torrentSavename>\n" +
                (repairLog ? "" : "  <repairLog>0</repairLog>\n") + "</root>\n");
}

}  // namespace mendwell::test
