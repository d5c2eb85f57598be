// The JSON of --check-only on hand-made outcomes: paths in another code page and the
// fields of a failure.
#include "cli/CheckReportJson.h"

#include <gtest/gtest.h>

#include <memory>

#include "repair/report/InstallCheck.h"

namespace mendwell::cli {
namespace {

// The JSON of a hand-made outcome of a check of /install against http://x/c.torrent.
nlohmann::ordered_json JsonOf(const InstallCheckOutcome& outcome) {
  return CheckOutcomeJson(
      CheckView(std::make_shared<InstallCheckOutcome>(outcome), "/install", "http://x/c.torrent"));
}

TEST(CheckReportJson, APathThatIsNoUtf8StillGivesOneLineOfJson) {
  InstallCheckOutcome outcome;
  outcome.report.emplace();
  ProblemFile file;
  file.relativePath = "data/\xff\xfe.pak";  // bytes that are never UTF-8
  file.problem = FileProblem::Missing;
  file.found = FoundAtPath::Nothing;
  file.expectedSize = file.badBytes = 10;
  outcome.report->problems.push_back(file);
  outcome.report->badPieces = 1;

  const std::string line = JsonLine(JsonOf(outcome));
  EXPECT_EQ(line.find('\n'), std::string::npos);
  const auto parsed = nlohmann::json::parse(line);
  EXPECT_EQ(parsed["result"], "differs");
  EXPECT_EQ(parsed["problems"][0]["path"], "data/\xef\xbf\xbd\xef\xbf\xbd.pak");  // U+FFFD
  EXPECT_EQ(parsed["problems"][0]["found"], "nothing");
  EXPECT_FALSE(parsed["problems"][0].contains("size"));
}

TEST(CheckReportJson, AFailureCarriesItsKindAndFigures) {
  InstallCheckOutcome fetch;
  fetch.failure.emplace();
  fetch.failure->kind = InstallCheckFailure::Kind::Fetch;
  fetch.failure->download.httpStatus = 404;
  fetch.failure->download.reason = "the server answered HTTP status 404";
  const auto fetchJson = JsonOf(fetch);
  EXPECT_EQ(fetchJson["result"], "failed");
  EXPECT_EQ(fetchJson["error"]["kind"], "fetch");
  EXPECT_EQ(fetchJson["error"]["httpStatus"], 404);
  EXPECT_EQ(fetchJson["error"]["curlCode"], 0);
  // The message is the player's reason: the cause in Chinese, the status after it.
  EXPECT_EQ(fetchJson["error"]["message"],
            "从http://x/c.torrent下载.torrent文件失败：服务器上没有这个文件（HTTP 404）");
  EXPECT_FALSE(fetchJson.contains("infoHash"));

  InstallCheckOutcome file;
  file.infoHash = "0123456789abcdef0123456789abcdef01234567";
  file.failure.emplace();
  file.failure->kind = InstallCheckFailure::Kind::File;
  file.failure->file = {CheckFailure::Kind::Read, "data/a.pak",
                        std::make_error_code(std::errc::permission_denied)};
  const auto fileJson = JsonOf(file);
  EXPECT_EQ(fileJson["infoHash"], file.infoHash);
  EXPECT_EQ(fileJson["error"]["kind"], "file");
  EXPECT_EQ(fileJson["error"]["path"], "data/a.pak");
  EXPECT_EQ(fileJson["error"]["message"],
            "读取文件data/a.pak失败：没有访问权限（Permission denied）");
}

// The plan's figures go out as they are, with the reason the repair could not start, and
// only beside a report.
TEST(CheckReportJson, ThePlanCarriesItsFiguresAndWhyARepairCouldNotStart) {
  struct Case {
    PlanRefusal refusal;
    bool canStart;
    const char* name;  // "" : no refusal field
  } cases[] = {{PlanRefusal::None, true, ""},
               {PlanRefusal::NoSpace, false, "no-space"},
               {PlanRefusal::NotAFile, false, "not-a-file"}};
  for (const Case& c : cases) {
    InstallCheckOutcome outcome;
    outcome.report.emplace();
    outcome.plan = RepairPlan{5000000000, 123, 15000000003, 42, c.refusal};
    const auto parsed = nlohmann::json::parse(JsonLine(JsonOf(outcome)));
    const auto& plan = parsed["plan"];
    EXPECT_EQ(plan["downloadBytes"], 5000000000);
    EXPECT_EQ(plan["journalBytes"], 123);
    EXPECT_EQ(plan["neededFreeBytes"], 15000000003u);
    EXPECT_EQ(plan["freeBytes"], 42u);
    EXPECT_EQ(plan["canStart"], c.canStart);
    if (*c.name) {
      EXPECT_EQ(plan["refusal"], c.name);
    } else {
      EXPECT_FALSE(plan.contains("refusal"));
    }
  }
  InstallCheckOutcome failed;
  failed.failure.emplace();
  EXPECT_FALSE(JsonOf(failed).contains("plan"));
}

}  // namespace
}  // namespace mendwell::cli
