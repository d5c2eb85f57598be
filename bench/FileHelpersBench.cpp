// Throughput of the file helpers the repair runs over whole installations: the prefix copy
// of the integration step, the whole-file copy of the backup, and the directory listing.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fs/BrowseDir.h"
#include "fs/FileHelpers.h"

namespace {

namespace fs = std::filesystem;

// A fresh folder under the temporary folder, removed at the end of the benchmark.
struct ScratchDir {
  fs::path path;
  ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "mendwell-bench-XXXXXX").string();
    path = mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
  }
  ~ScratchDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

void WriteBytes(const fs::path& file, int64_t size) {
  std::ofstream out(file, std::ios::binary);
  std::string block(1 << 20, 'm');
  for (int64_t left = size; left > 0; left -= static_cast<int64_t>(block.size()))
    out.write(block.data(), static_cast<std::streamsize>(std::min<int64_t>(left, block.size())));
}

void BM_CopyFilePrefix(benchmark::State& state) {
  ScratchDir dir;
  const int64_t size = state.range(0) << 20;
  const std::string source = (dir.path / "src.bin").string();
  const std::string destination = (dir.path / "dst.bin").string();
  WriteBytes(source, size);
  for (auto _ : state) {
    if (mendwell::CopyFilePrefix(source, destination, size) != size)
      state.SkipWithError("copy failed");
  }
  state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_CopyFilePrefix)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

void BM_CopyFileOver(benchmark::State& state) {
  ScratchDir dir;
  const int64_t size = state.range(0) << 20;
  const std::string source = (dir.path / "src.bin").string();
  const std::string destination = (dir.path / "dst.bin").string();
  WriteBytes(source, size);
  for (auto _ : state) {
    if (!mendwell::CopyFileOver(source, destination)) state.SkipWithError("copy failed");
  }
  state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_CopyFileOver)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

class ListingWalker final : public mendwell::CBrowseDir {
 public:
  size_t count = 0;

 protected:
  bool VisitFile(const std::string&) override {
    ++count;
    return true;
  }
};

// A tree of range(0) folders with 100 small files each, listed as the snapshot does.
void BM_ListFiles(benchmark::State& state) {
  ScratchDir dir;
  const int folders = static_cast<int>(state.range(0));
  for (int f = 0; f < folders; ++f) {
    fs::path folder = dir.path / ("d" + std::to_string(f % 10)) / ("sub" + std::to_string(f));
    fs::create_directories(folder);
    for (int i = 0; i < 100; ++i) std::ofstream(folder / ("f" + std::to_string(i) + ".dat")) << i;
  }
  size_t listed = 0;
  for (auto _ : state) {
    ListingWalker walker;
    walker.SetStartFolder(dir.path.string());
    walker.StartWalk();
    listed = walker.count;
  }
  state.counters["files"] = static_cast<double>(listed);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(listed));
}
BENCHMARK(BM_ListFiles)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
