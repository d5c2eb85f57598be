/*
 * Runs the benchmark in one pass and fills in its outcome on the way. The order is forced by what
 * each step needs: free ports go into the metainfo, its info-hash starts the tracker, the origin
 * yields the torrent URL, and that URL goes into the config of each damaged copy. While the
 * repairs run, a sampler thread watches the origin's process through its pid. Only afterwards are
 * the origin's byte counts read and the copies compared with the client. A failed setup step
 * throws, while a failed repair is recorded in the outcome.
 */
#include "RepairSwarm.h"

#include <signal.h>

#include <atomic>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "E2eClient.h"
#include "support/CliProcess.h"
#include "support/ClientFolder.h"
#include "support/FreePort.h"
#include "support/KeyValues.h"
#include "support/Nginx.h"
#include "support/Opentracker.h"
#include "support/ProcessUsage.h"
#include "support/TempDir.h"
#include "support/Wait.h"

namespace fs = std::filesystem;

namespace mendwell::test {

namespace {

using Clock = std::chrono::steady_clock;
// Also passed to create as --piece-size; the damage arithmetic holds only while both use the same
// value.
constexpr std::int64_t kPieceSize = 64 * 1024;
constexpr int kFiles = 8;

// Eight files of whole pieces, so that every file starts on a piece and damage counts exactly.
std::vector<ClientFile> SwarmLayout(std::int64_t clientBytes) {
  // Rounds down to whole pieces per file: 8 MiB over 8 files is 1 MiB each, so 16 pieces. The
  // floor of 4 keeps the cut to three quarters exact for tiny clients, which then come out larger
  // than asked for.
  const std::int64_t pieces = std::max<std::int64_t>(4, clientBytes / kFiles / kPieceSize);
  std::vector<ClientFile> layout;
  for (int i = 0; i < kFiles; ++i)
    layout.push_back({"data/part" + std::to_string(i) + ".pak", pieces * kPieceSize});
  return layout;
}

// The same damage to every copy, about a fifth of the client: the first of the eight files
// missing, the second cut to three quarters of its pieces, one byte changed in every sixteenth
// piece of the others. Returns the bytes of the damaged pieces.
std::int64_t DamageCopy(const fs::path& install, const std::vector<ClientFile>& layout) {
  std::int64_t damaged = 0;
  for (std::size_t i = 0; i < layout.size(); ++i) {
    const fs::path file = install / layout[i].path;
    const std::int64_t pieces = layout[i].size / kPieceSize;
    if (i == 0) {
      fs::remove(file);
      damaged += layout[i].size;
    } else if (i == 1) {
      // Multiplies before dividing, so the integer result is the number of whole pieces kept: 16
      // pieces leave 12 and count 4 as damaged.
      CutFile(file, pieces * 3 / 4 * kPieceSize);
      damaged += (pieces - pieces * 3 / 4) * kPieceSize;
    } else {
      // With 16 pieces per file only piece 1 is hit, so the six files add 6 pieces to the 16
      // missing and 4 cut ones: 26 of 128, about 20 %.
      for (std::int64_t piece = 1; piece < pieces; piece += 16) {
        FlipByte(file, piece * kPieceSize + 100);
        damaged += kPieceSize;
      }
    }
  }
  return damaged;
}

// A value that cannot be read stays empty, so a failure here never stops the benchmark.
std::string LoadAverages() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// Samples a process's CPU use on a thread of its own until destroyed.
class CpuSampler {
 public:
  explicit CpuSampler(pid_t pid)
      : thread([this, pid] {
          ProcessUsage last = ReadProcessUsage(pid);
          auto lastAt = Clock::now();
          while (!stop) {
            // Sleeping first gives each reading a window to be measured over; it also means the
            // destructor can block for about half a second.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            const ProcessUsage now = ReadProcessUsage(pid);
            const auto at = Clock::now();
            // The process is gone: sampling ends and the peak found so far stays.
            if (!now.valid) break;
            const double wall = std::chrono::duration<double>(at - lastAt).count();
            // CPU time over wall time: 0.75 s used in a 0.5 s window is 150 %, so several busy
            // threads exceed 100. Only this thread writes the peak, so load and store need not be
            // one atomic step.
            if (wall > 0)
              peakPercent =
                  std::max(peakPercent.load(), 100 * (now.cpuSeconds - last.cpuSeconds) / wall);
            last = now;
            lastAt = at;
          }
        }) {}
  ~CpuSampler() {
    // Must come before the join, or the loop would go on for as long as the process lives.
    stop = true;
    thread.join();
  }
  double PeakPercent() const { return peakPercent; }

 private:
  std::atomic<bool> stop{false};
  std::atomic<double> peakPercent{0};
  // Declared last because members are initialized in this order: the thread starts at once and
  // reads both atomics.
  std::thread thread;
};

}  // namespace

SwarmOutcome RunRepairSwarm(const SwarmPlan& plan) {
  SwarmOutcome outcome;
  TempDir work;
  OpenToEveryone(work.Path());  // nginx runs as "nobody"
  const fs::path client = work.Path() / "client";
  const auto layout = SwarmLayout(plan.clientBytes);
  WriteClientFolder(client, layout);
  for (const auto& file : layout)
    fs::permissions(client / file.path, fs::perms::others_read, fs::perm_options::add);
  OpenToEveryone(client);
  OpenToEveryone(client / "data");

  // The metainfo names the tracker (and nginx's web seed), so their ports come first.
  const int trackerPort = FreePort();
  const int httpPort = FreePort();
  const fs::path metainfo = work.Path() / "client.torrent";
  std::vector<std::string> create = {
      "create",       client.string(),
      "-o",           metainfo.string(),
      "--piece-size", std::to_string(kPieceSize),
      "--tracker",    "http://127.0.0.1:" + std::to_string(trackerPort) + "/announce",
      "--whitelist",  (work.Path() / "whitelist.txt").string()};
  if (plan.origin == SwarmOrigin::kNginx) {
    create.push_back("--web-seed");
    create.push_back("http://127.0.0.1:" + std::to_string(httpPort) + "/files/");
  }
  const CliResult created =
      CliProcess(create, {}, kMendwellPublish).Wait(std::chrono::seconds(300));
  if (!created.exited || created.exitCode != 0)
    throw std::runtime_error("create failed: " + created.out + created.err);
  fs::permissions(metainfo, fs::perms::others_read, fs::perm_options::add);
  // The match points into created.out, which therefore has to outlive every use of hash below.
  std::smatch hash;
  if (!std::regex_search(created.out, hash, std::regex("info-hash ([0-9a-f]{40})")))
    throw std::runtime_error("create printed no info-hash: " + created.out);
  Opentracker tracker({hash[1]}, trackerPort);

  // Only one of the two is set, and the later branches test publisher to tell which. Declared
  // after work and tracker, they are destroyed first, while the folder they serve still exists.
  std::unique_ptr<CliProcess> publisher;
  std::unique_ptr<Nginx> nginx;
  std::string torrentUrl;
  pid_t origin = -1;
  if (plan.origin == SwarmOrigin::kPublisher) {
    const fs::path ready = work.Path() / "ready.txt";
    publisher = std::make_unique<CliProcess>(
        std::vector<std::string>{"serve", client.string(), "--torrent", metainfo.string(),
                                 "--http-port", "0", "--seed-port", "0", "--seed-mode",
                                 "--upload-limit", std::to_string(plan.uploadLimit), "--ready-file",
                                 ready.string()},
        CliProcess::Env{}, kMendwellPublish);
    // The publisher picks its own ports (0), so its torrent URL is known only from the ready file.
    if (!WaitUntil([&] { return fs::exists(ready); }, std::chrono::seconds(120),
                   std::chrono::milliseconds(20)))
      throw std::runtime_error("the publisher did not come up: " + publisher->Stderr());
    torrentUrl = ReadKeyValues(ready).at("torrent_url");
    origin = publisher->Pid();
  } else {
    NginxSite site{client, metainfo, hash[1]};
    site.layout = plan.nginxLayout;
    nginx = std::make_unique<Nginx>(site, httpPort);
    torrentUrl = nginx->Url("/stand_zq5.torrent");
    origin = nginx->Pid();
  }

  std::vector<fs::path> installs;
  for (int i = 0; i < plan.repairs; ++i) {
    installs.push_back(work.Path() / ("install" + std::to_string(i)));
    CopyFolder(client, installs.back());
    // Assigned, not added up: each copy gets the same damage, and the outcome reports that of one
    // installation.
    outcome.damagedBytes = DamageCopy(installs.back(), layout);
    WriteRepairConfig(installs.back(), torrentUrl);
  }

  std::vector<std::unique_ptr<CliProcess>> repairs;
  std::vector<CliResult> results;
  {
    // The block ends the sampler before the publisher is told to stop, so shutdown stays out of
    // the peak.
    CpuSampler sampler(origin);
    const auto start = Clock::now();
    // All are started before the first wait, otherwise they would run one after another and never
    // share pieces.
    for (int i = 0; i < plan.repairs; ++i)
      repairs.push_back(std::make_unique<CliProcess>(
          std::vector<std::string>{"--install-dir", installs[i].string()},
          LoopbackEngineEnv("127.0.0." + std::to_string(2 + i))));
    const auto deadline = start + plan.timeout;
    for (auto& repair : repairs) {
      // One deadline for all: if the first repair takes 590 of 600 seconds, the next has 10 left.
      // The minimum of one second still lets a repair that has already finished be collected after
      // the deadline.
      const auto left = std::chrono::duration_cast<std::chrono::seconds>(deadline - Clock::now());
      results.push_back(repair->Wait(std::max(left, std::chrono::seconds(1))));
    }
    // Taken before the pause below, which would otherwise add two seconds to the result.
    outcome.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    outcome.load = LoadAverages();
    // The library adds up the seeder's upload counters once a second.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    // Read while the origin still runs. The CPU time is the process's running total, so work done
    // before the repairs started is included.
    const ProcessUsage usage = ReadProcessUsage(origin);
    outcome.originCpuSeconds = usage.cpuSeconds;
    outcome.originPeakRssBytes = usage.peakRssBytes;
    outcome.originPeakCpuPercent = sampler.PeakPercent();
  }

  if (publisher) {
    // The totals are parsed from the output gathered once it has stopped; without a matching line
    // originBytes stays 0.
    publisher->Signal(SIGTERM);
    const CliResult stopped = publisher->Wait(std::chrono::seconds(60));
    std::smatch served;
    if (std::regex_search(stopped.out, served,
                          std::regex("served: ([0-9]+) bytes of files over HTTP, ([0-9]+) bytes")))
      outcome.originBytes = std::stoll(served[1]) + std::stoll(served[2]);
  } else {
    outcome.originBytes = nginx->BodyBytesSent("/files/");
  }

  const auto expected = FolderFiles(client);
  for (int i = 0; i < plan.repairs; ++i) {
    const CliResult& result = results[i];
    std::smatch downloaded;
    // Takes the exact count after the parenthesis, not the rounded figure: "downloaded 1.5 MiB
    // (1572864" adds 1572864. Failed repairs count too.
    if (std::regex_search(result.out, downloaded, std::regex("downloaded [^(]*\\(([0-9]+)")))
      outcome.downloadedBytes += std::stoll(downloaded[1]);
    const std::string differences = Differences(expected, FolderFiles(installs[i]));
    // The exit code alone is not enough: the files must match the client as well.
    if (result.exited && result.exitCode == 0 && differences.empty()) {
      ++outcome.repaired;
      continue;
    }
    // Keeps the last 2000 characters of the output. The size is checked first because the unsigned
    // subtraction would wrap for shorter output.
    outcome.failures.push_back(
        "repair " + std::to_string(i) + " (127.0.0." + std::to_string(2 + i) + "): exit " +
        std::to_string(result.exitCode) + ", differs: " + differences + "\n" +
        result.out.substr(result.out.size() > 2000 ? result.out.size() - 2000 : 0) + result.err);
  }
  return outcome;
}

}  // namespace mendwell::test
