/*
 * Creates a uniquely named folder and deletes its whole tree on destruction, with helpers that
 * write and read whole files as raw bytes. Creation and writing throw on failure, while cleanup
 * and reading do not.
 */
#include "support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace mendwell::test {

TempDir::TempDir() {
#ifdef _WIN32
  // A new name tried until one is free: creating the folder is the test.
  std::random_device seed;
  // A name already taken makes create_directory return false, so path stays empty and the next
  // number is tried.
  for (int attempt = 0; attempt < 100 && path.empty(); ++attempt) {
    const std::filesystem::path candidate = std::filesystem::temp_directory_path() /
                                            ("mendwell-" + std::to_string(seed() % 100000000u));
    std::error_code error;
    if (std::filesystem::create_directory(candidate, error)) path = candidate;
  }
  if (path.empty()) throw std::runtime_error("no temporary folder");
#else
  std::string pattern = (std::filesystem::temp_directory_path() / "mendwell-XXXXXX").string();
  // mkdtemp replaces the X's in the buffer itself, so pattern holds the real name afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path = pattern;
#endif
}

TempDir::~TempDir() {
  std::error_code ec;
  // Give back the owner's permissions first, so that read-only entries go too.
  for (auto it = std::filesystem::recursive_directory_iterator(path, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Changing permissions follows links, so a symlink could alter a target outside the folder.
    if (!it->is_symlink())
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path, ec);
}

void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
  // A bare file name has no parent, and there is nothing to create.
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream content;
  // An unopened file inserts nothing, leaving the result empty.
  content << in.rdbuf();
  return content.str();
}

}  // namespace mendwell::test
