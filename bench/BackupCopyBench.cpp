// The backup copy of one 1 GiB file (CopyFileOver, as step 3 copies a damaged file into
// the backup folder) against the system's plain copy command (cp) of the same file.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fs/FileHelpers.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
constexpr int64_t kSize = int64_t{1} << 30;

// One 1 GiB file of varied bytes in a scratch folder, made once for both benchmarks.
struct BigFile {
  fs::path dir;
  std::string source;
  std::string destination;
  BigFile() {
    std::string pattern = (fs::temp_directory_path() / "mendwell-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    dir = pattern;
    source = (dir / "client.pak").string();
    destination = (dir / "zq5backup-client.pak").string();
    std::vector<unsigned char> block(1 << 20);
    std::FILE* f = std::fopen(source.c_str(), "wb");
    for (int64_t done = 0; done < kSize; done += static_cast<int64_t>(block.size())) {
      for (size_t i = 0; i < block.size(); i += 64) block[i] = static_cast<unsigned char>(done + i);
      std::fwrite(block.data(), 1, block.size(), f);
    }
    std::fclose(f);
  }
  ~BigFile() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

BigFile& File() {
  static BigFile file;
  return file;
}

void BM_BackupCopy_CopyFileOver_1GiB(benchmark::State& state) {
  BigFile& file = File();
  for (auto _ : state) {
    if (!mendwell::CopyFileOver(file.source, file.destination)) state.SkipWithError("copy failed");
  }
  state.SetBytesProcessed(state.iterations() * kSize);
}
BENCHMARK(BM_BackupCopy_CopyFileOver_1GiB)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_BackupCopy_cp_1GiB(benchmark::State& state) {
  BigFile& file = File();
  for (auto _ : state) {
    const char* argv[] = {"cp", "-f", file.source.c_str(), file.destination.c_str(), nullptr};
    pid_t pid = 0;
    int status = 0;
    if (posix_spawnp(&pid, "cp", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0 ||
        waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      state.SkipWithError("cp failed");
  }
  state.SetBytesProcessed(state.iterations() * kSize);
}
BENCHMARK(BM_BackupCopy_cp_1GiB)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
