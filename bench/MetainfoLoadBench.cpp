// The start-up's metainfo work on a client of 50,000 files: decoding the bytes (the
// library's parse and the repair's own reading of the named paths), then the repair's
// rules and the catalog (UseForRepair). The metainfo is made in memory: 100 folders of
// 500 files, piece hashes of zeros, 4 MiB pieces, unless MENDWELL_BENCH_METAINFO names a file.
#include <benchmark/benchmark.h>
#include <libtorrent/bencode.hpp>
#include <libtorrent/entry.hpp>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/MetainfoLoader.h"
#include "engine/RepairMetainfo.h"

namespace {

using namespace mendwell;

std::string ManyFileMetainfo(int count) {
  constexpr int64_t kPieceLength = 4 << 20;
  lt::entry::list_type files;
  int64_t total = 0;
  for (int i = 0; i < count; ++i) {
    const int64_t length = 1000 + (i * 7919) % 20000;
    lt::entry file;
    file["length"] = length;
    file["path"] = lt::entry::list_type{lt::entry("data" + std::to_string(i % 100)),
                                        lt::entry("asset_" + std::to_string(i) + ".pak")};
    files.push_back(std::move(file));
    total += length;
  }
  lt::entry root;
  lt::entry& info = root["info"];
  info["name"] = "client";
  info["piece length"] = kPieceLength;
  info["pieces"] =
      std::string(static_cast<size_t>((total + kPieceLength - 1) / kPieceLength) * 20, '\0');
  info["files"] = std::move(files);
  std::vector<char> bytes;
  lt::bencode(std::back_inserter(bytes), root);
  return std::string(bytes.begin(), bytes.end());
}

// MENDWELL_BENCH_METAINFO names a metainfo file to use in place of the made one.
const std::string& Metainfo() {
  static const std::string bytes = [] {
    const char* path = std::getenv("MENDWELL_BENCH_METAINFO");
    if (!path) return ManyFileMetainfo(50000);
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  return bytes;
}

void BM_DecodeMetainfo(benchmark::State& state) {
  for (auto _ : state) {
    auto loaded = DecodeMetainfo(Metainfo());
    if (!loaded) state.SkipWithError("not decoded");
    benchmark::DoNotOptimize(loaded);
  }
}
BENCHMARK(BM_DecodeMetainfo)->Unit(benchmark::kMillisecond);

void BM_DecodeAndUseForRepair(benchmark::State& state) {
  for (auto _ : state) {
    auto used = UseForRepair(DecodeMetainfo(Metainfo()), "/srv/games/client");
    if (!used.usable) state.SkipWithError("refused");
    benchmark::DoNotOptimize(used);
  }
}
BENCHMARK(BM_DecodeAndUseForRepair)->Unit(benchmark::kMillisecond);

}  // namespace
