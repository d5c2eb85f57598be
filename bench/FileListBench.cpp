// The file list and the refresh pass over torrents of many tiny files: GetFileList with
// each sort word on 1,000 and 50,000 files, and one refresh pass on 50,000
// files (target: under 20 ms). The torrent is added paused, checked and paused again,
// as after repair step 2; a few files are missing so that progress values differ.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/torrent_info.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/FileEntry.h"
#include "repair/RepairState.h"
#include "repair/refresh/RefreshPass.h"
#include "ui/Frontend.h"

namespace {

namespace fs = std::filesystem;
using namespace mendwell;

class SilentFrontend final : public ui::Frontend {
 public:
  ui::MessageAnswer ShowMessage(const ui::MessageBox& box) override {
    return box.Buttons() == ui::MessageButtons::Ok ? ui::MessageAnswer::Ok : ui::MessageAnswer::No;
  }
  [[noreturn]] void EndProcess(int exitCode) override { std::_Exit(exitCode & 0xff); }
};

// An installation of count tiny files (1 to 256 bytes) in 100 folders, its metainfo, and
// a repair state whose engine has checked it. Every 500th file is deleted after hashing.
struct CheckedInstallation {
  fs::path root;
  SilentFrontend frontend;
  std::unique_ptr<RepairState> state;

  // handedOver: the checked torrent is handed to the library (paused), as in the download.
  CheckedInstallation(int count, bool handedOver) {
    std::string pattern = (fs::temp_directory_path() / "mendwell-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    root = pattern;
    const fs::path client = root / "client";
    std::vector<char> bytes(256);
    for (int i = 0; i < count; ++i) {
      const fs::path folder = client / ("data" + std::to_string(i % 100));
      if (i < 100) fs::create_directories(folder);
      const size_t size = 1 + (static_cast<size_t>(i) * 37) % 256;
      for (size_t b = 0; b < size; ++b) bytes[b] = static_cast<char>((i + b) * 31);
      std::FILE* f = std::fopen((folder / ("file" + std::to_string(i) + ".dat")).c_str(), "wb");
      if (!f) std::abort();
      std::fwrite(bytes.data(), 1, size, f);
      std::fclose(f);
    }
    lt::file_storage storage;
    lt::add_files(storage, client.string());
    lt::create_torrent maker(storage, 16384, lt::create_torrent::v1_only);
    lt::set_piece_hashes(maker, root.string());
    std::vector<char> metainfo;
    lt::bencode(std::back_inserter(metainfo), maker.generate());
    const std::string torrentPath = (root / "bench.torrent").string();
    std::FILE* f = std::fopen(torrentPath.c_str(), "wb");
    std::fwrite(metainfo.data(), 1, metainfo.size(), f);
    std::fclose(f);
    for (int i = 0; i < count; i += 500)
      fs::remove(client / ("data" + std::to_string(i % 100)) /
                 ("file" + std::to_string(i) + ".dat"));

    state = std::make_unique<RepairState>(frontend);
    TorrentEngine& engine = state->engine;
    engine.SetInstallDir(root.string());
    engine.session.settings.listenPort = 0;  // any free port
    engine.session.settings.bindToInterface = "127.0.0.1";
    engine.InitEnvironment();
    if (!engine.AddTorrent(torrentPath)) std::abort();
    engine.ResumeTorrent();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (!engine.IsCheckingDone()) {
      if (std::chrono::steady_clock::now() > deadline) std::abort();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    engine.PauseTorrent();
    if (handedOver && !engine.BeginDownload()) std::abort();
  }
  ~CheckedInstallation() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

CheckedInstallation& Installation(int count, bool handedOver = false) {
  static std::map<std::pair<int, bool>, std::unique_ptr<CheckedInstallation>> made;
  auto& slot = made[{count, handedOver}];
  if (!slot) slot = std::make_unique<CheckedInstallation>(count, handedOver);
  return *slot;
}

const std::map<int64_t, const char*> kSortWords = {
    {sortByPath | sortAscending, "path-asc"},
    {sortByPath | sortDescending, "path-desc"},
    {sortBySize | sortAscending, "size-asc"},
    {sortBySize | sortDescending, "size-desc"},
    {sortByTorrentOrder | sortAscending, "torrent-order"},
    {sortByProgress | sortAscending, "progress-asc"},
    {sortByProgress | sortDescending, "progress-desc"},
};

void BM_GetFileList(benchmark::State& bench) {
  const int count = static_cast<int>(bench.range(0));
  const uint32_t sortWord = static_cast<uint32_t>(bench.range(1));
  TorrentEngine& engine = Installation(count).state->engine;
  size_t rows = 0;
  for (auto _ : bench) {
    FileList list = engine.GetFileList(sortWord);
    rows = list.size();
    benchmark::DoNotOptimize(list);
  }
  if (rows != static_cast<size_t>(count)) bench.SkipWithError("wrong number of rows");
  bench.SetLabel(kSortWords.at(sortWord));
  bench.SetItemsProcessed(bench.iterations() * count);
}

void FileListArgs(benchmark::internal::Benchmark* b) {
  for (int count : {1000, 50000})
    for (const auto& [word, name] : kSortWords) b->Args({count, word});
}
BENCHMARK(BM_GetFileList)->Apply(FileListArgs)->Unit(benchmark::kMillisecond);

// One refresh pass of the window: every page rebuilt, the file page rewritten in place.
// The second argument is the file page's sort column (3 progress, the default; 0 path); the
// third 1 for a pass of the download (the torrent in the library: its status, per-file
// progress and piece counts asked for), 0 for one of the check.
void BM_RefreshPass(benchmark::State& bench) {
  const int count = static_cast<int>(bench.range(0));
  const int column = static_cast<int>(bench.range(1));
  const bool handedOver = bench.range(2) != 0;
  RepairState& state = *Installation(count, handedOver).state;
  if (state.controls.fileInfoPage.SortColumn() != column) state.controls.fileInfoPage.OnColumnClickFileList(column);
  RunRefreshPass(state);  // the first pass fills the empty file page
  for (auto _ : bench) RunRefreshPass(state);
  bench.counters["rows"] = static_cast<double>(state.controls.fileInfoPage.listCtrl.RowCount());
  bench.SetLabel(std::string(column == 0 ? "by path" : "by progress") +
                 (handedOver ? ", downloading" : ", checking"));
}
BENCHMARK(BM_RefreshPass)
    ->Args({1000, 3, 0})
    ->Args({50000, 3, 0})
    ->Args({50000, 0, 0})
    ->Args({1000, 3, 1})
    ->Args({50000, 3, 1})
    ->Args({50000, 0, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
