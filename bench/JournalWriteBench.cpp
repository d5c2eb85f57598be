// Step 3's undo journal against writing the same bytes once: WriteJournal for 200 MiB of
// damaged ranges in 200 files of 1 MiB (read, checksummed, written into one file and
// sealed with fdatasync), against `cat` of the same 200 files into one file, with and
// without an fdatasync of that file. A second journal takes every other 256 KiB of 400
// files. The source files stay in the page cache, as after the check of step 2. On a
// shared machine compare medians of interleaved runs:
//   bench_JournalWriteBench --benchmark_repetitions=6 --benchmark_enable_random_interleaving=true
//                           --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "repair/journal/JournalPlan.h"
#include "repair/journal/UndoJournal.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using mendwell::CheckVerdict;
using mendwell::InstalledFile;

constexpr int64_t kMiB = int64_t{1} << 20;
constexpr int64_t kFileSize = kMiB;

// An installation of count files of 1 MiB of varied bytes, and the check's verdict with
// every piece of the given length bad (goodEveryOther: every other piece good).
struct Installation {
  fs::path dir;
  fs::path install;
  std::vector<std::string> files;
  mendwell::JournalPlan plan;

  Installation(int count, int64_t pieceLength, bool goodEveryOther) {
    std::string pattern = (fs::temp_directory_path() / "mendwell-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    dir = pattern;
    install = dir / "game";
    fs::create_directories(install / "data");
    std::vector<char> bytes(kFileSize);
    CheckVerdict verdict;
    verdict.installDir = install.string();
    verdict.pieceLength = pieceLength;
    for (int i = 0; i < count; ++i) {
      for (size_t at = 0; at < bytes.size(); at += 64) bytes[at] = static_cast<char>(i * 7 + at);
      const std::string relative = "data/file" + std::to_string(i) + ".pak";
      files.push_back((install / relative).string());
      std::ofstream(files.back(), std::ios::binary).write(bytes.data(), kFileSize);
      InstalledFile file;
      file.relativePath = relative;
      file.expectedSize = kFileSize;
      file.offset = verdict.totalSize;
      file.kind = InstalledFile::Kind::Regular;
      file.sizeOnDisk = kFileSize;
      file.attributes = {0644};
      verdict.files.push_back(file);
      verdict.totalSize += kFileSize;
    }
    for (int64_t piece = 0; piece * pieceLength < verdict.totalSize; ++piece)
      verdict.goodPieces.push_back(goodEveryOther && piece % 2 == 1);
    plan = mendwell::MakeJournalPlan(install.string(), verdict, {});
  }
  ~Installation() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

Installation& WholeFiles() {
  static Installation installation(200, kMiB, false);
  return installation;
}

Installation& HalfOfEachFile() {
  static Installation installation(400, 256 * 1024, true);
  return installation;
}

void WriteJournalOf(benchmark::State& state, Installation& installation) {
  for (auto _ : state) {
    state.PauseTiming();
    mendwell::DeleteJournal(installation.install.string());
    state.ResumeTiming();
    if (mendwell::WriteJournal(installation.plan).status != mendwell::JournalWriteStatus::Sealed)
      state.SkipWithError("journal not written");
  }
  state.SetBytesProcessed(state.iterations() * installation.plan.journalBytes);
}

void BM_Journal_Write_200MiB_WholeFiles(benchmark::State& state) {
  WriteJournalOf(state, WholeFiles());
}
BENCHMARK(BM_Journal_Write_200MiB_WholeFiles)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Journal_Write_200MiB_HalfOf400Files(benchmark::State& state) {
  WriteJournalOf(state, HalfOfEachFile());
}
BENCHMARK(BM_Journal_Write_200MiB_HalfOf400Files)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// cat of every file into one output file; sync adds an fdatasync of it.
void CatInto(benchmark::State& state, bool sync) {
  Installation& installation = WholeFiles();
  const std::string output = (installation.dir / "cat.out").string();
  std::vector<const char*> argv = {"cat"};
  for (const std::string& file : installation.files) argv.push_back(file.c_str());
  argv.push_back(nullptr);
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(output);
    state.ResumeTiming();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    int status = 0;
    const bool ran = posix_spawnp(&pid, "cat", &actions, nullptr,
                                  const_cast<char* const*>(argv.data()), environ) == 0 &&
                     waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
                     WEXITSTATUS(status) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!ran) state.SkipWithError("cat failed");
    if (sync) {
      const int fd = ::open(output.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd < 0 || ::fdatasync(fd) != 0) state.SkipWithError("fdatasync failed");
      if (fd >= 0) ::close(fd);
    }
  }
  state.SetBytesProcessed(state.iterations() * 200 * kMiB);
}

void BM_Journal_Cat_200MiB(benchmark::State& state) { CatInto(state, false); }
BENCHMARK(BM_Journal_Cat_200MiB)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Journal_CatThenFdatasync_200MiB(benchmark::State& state) { CatInto(state, true); }
BENCHMARK(BM_Journal_CatThenFdatasync_200MiB)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
