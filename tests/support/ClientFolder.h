// Deterministic client folders for the tests, and the ways to damage a copy.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace mendwell::test {

struct ClientFile {
  std::string path;  // relative, '/' separators
  int64_t size = 0;
};

// A small client: nested folders, a file of 0 bytes, sizes that do not fall on
// piece boundaries. About 1.3 MB.
std::vector<ClientFile> DefaultClientLayout();

// The deterministic content of one file (depends on its path and size only).
std::string ClientFileContent(const std::string& path, int64_t size);

// Writes every file of the layout below root.
void WriteClientFolder(const std::filesystem::path& root, const std::vector<ClientFile>& layout);

// Copies a folder with everything below it (overwriting), links as links.
void CopyFolder(const std::filesystem::path& from, const std::filesystem::path& to);

// Damage: xor one byte, cut to a size, append bytes.
void FlipByte(const std::filesystem::path& file, int64_t offset);
void CutFile(const std::filesystem::path& file, int64_t size);
void AppendBytes(const std::filesystem::path& file, int64_t count);

// SHA-1 (hex) of a file's content; "" when it cannot be read.
std::string FileSha1(const std::filesystem::path& file);

// Writes qn_mw_cfg.xml with the metainfo URL, a refresh every 100 ms and, unless
// repairLog is false, the log file.
void WriteRepairConfig(const std::filesystem::path& install, const std::string& torrentUrl,
                       bool repairLog = true);

}  // namespace mendwell::test
