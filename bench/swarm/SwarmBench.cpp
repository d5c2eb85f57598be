// Many repairs at once (20 by default), each with its own installation copy and loopback
// address: first against the publisher seeding with a modest upload limit, then against nginx
// alone (web seed only). Prints, for each: the total time, what the origin sent against the
// repairs times the damaged bytes, and the origin's CPU and peak memory, with the machine's load.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>

#include "RepairSwarm.h"

namespace {

using namespace mendwell::test;

double MiB(std::int64_t bytes) { return static_cast<double>(bytes) / 1048576.0; }

void Print(const char* origin, const SwarmPlan& plan, const SwarmOutcome& outcome) {
  const double needed =
      static_cast<double>(plan.repairs) * static_cast<double>(outcome.damagedBytes);
  std::printf(
      "%-28s %3d/%-3d %8.1f s %10.1f MiB %10.1f MiB %7.2f %10.1f MiB %8.2f s %7.0f %% %6.0f MiB  "
      "%s\n",
      origin, outcome.repaired, plan.repairs, outcome.seconds, MiB(outcome.originBytes),
      needed / 1048576.0, static_cast<double>(outcome.originBytes) / needed,
      MiB(outcome.downloadedBytes), outcome.originCpuSeconds, outcome.originPeakCpuPercent,
      MiB(outcome.originPeakRssBytes), outcome.load.c_str());
  for (const auto& failure : outcome.failures) std::printf("  FAILED %s\n", failure.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app("Many repairs at once against the publisher, then against nginx alone.");
  int repairs = 20;
  int clientMiB = 40;
  int uploadKiB = 1024;
  int timeout = 900;
  bool publisherOnly = false, nginxOnly = false;
  app.add_option("--repairs", repairs, "repairs at once (127.0.0.2 on)")->check(CLI::Range(1, 200));
  app.add_option("--client-mib", clientMiB, "client size; about 20 % of it is damaged")
      ->check(CLI::Range(1, 4096));
  app.add_option("--upload-kib", uploadKiB, "the publisher's upload limit, KiB/s")
      ->check(CLI::Range(1, 1048576));
  app.add_option("--timeout", timeout, "seconds for all the repairs of one run");
  app.add_flag("--publisher-only", publisherOnly);
  app.add_flag("--nginx-only", nginxOnly);
  CLI11_PARSE(app, argc, argv);

  std::printf("%d repairs at once of a %d MiB client, publisher upload limit %d KiB/s\n", repairs,
              clientMiB, uploadKiB);
  std::printf("%-28s %7s %10s %14s %14s %7s %14s %10s %9s %10s  %s\n", "origin", "ok", "time",
              "origin sent", "N x damaged", "ratio", "downloaded", "origin CPU", "peak CPU",
              "peak RSS", "load (1 5 15 min) at the end");
  int failed = 0;
  for (const SwarmOrigin origin : {SwarmOrigin::kPublisher, SwarmOrigin::kNginx}) {
    if ((origin == SwarmOrigin::kPublisher && nginxOnly) ||
        (origin == SwarmOrigin::kNginx && publisherOnly))
      continue;
    SwarmPlan plan;
    plan.origin = origin;
    plan.repairs = repairs;
    plan.clientBytes = static_cast<std::int64_t>(clientMiB) * 1048576;
    plan.uploadLimit = uploadKiB * 1024;
    plan.timeout = std::chrono::seconds(timeout);
    const SwarmOutcome outcome = RunRepairSwarm(plan);
    Print(
        origin == SwarmOrigin::kPublisher ? "publisher (seeder, limited)" : "nginx (web seed only)",
        plan, outcome);
    failed += plan.repairs - outcome.repaired;
  }
  return failed == 0 ? 0 : 1;
}
