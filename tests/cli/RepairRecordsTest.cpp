// The records a launcher acts on: the first names the program and the installation, the
// metainfo's once it is loaded, a failure's carry its reason, and the summary's counts hold
// after a restore.
#include "cli/RepairRecords.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace mendwell::cli {
namespace {

using nlohmann::json;

// Every record written to out so far.
std::vector<json> Records(std::FILE* out) {
  // The stream was last written to, so it is flushed and repositioned before reading. Starting
  // from the beginning also means that each call returns all the records, not just the new ones.
  std::fflush(out);
  std::rewind(out);
  std::vector<json> records;
  // fgets stops after 8191 characters, so a longer record would be split and json::parse would
  // throw on the first half. Records in these tests must stay below that.
  char line[8192];
  while (std::fgets(line, sizeof line, out)) records.push_back(json::parse(line));
  return records;
}

const json* First(const std::vector<json>& records, const std::string& type) {
  for (const json& record : records)
    if (record["type"] == type) return &record;
  return nullptr;
}

TEST(RepairRecordsTest, StartMetainfoAndAFailuresReasonInItsRecords) {
  std::FILE* out = std::tmpfile();
  ui::RepairProgress progress;
  // A start given here as version, installation directory and metainfo address should appear in
  // the first record and in no later phase record.
  RepairRecords records(out, std::chrono::milliseconds(0),
                        {"1.0.0", "/games/client", "http://127.0.0.1:8080/client.torrent"});
  records.OnProgress(progress.Get());
  progress.SetMetainfo({"client", std::string(40, 'a'), 13, 296747008, 262144});
  records.OnProgress(progress.Get());
  records.OnProgress(progress.Get());  // no second metainfo record
  progress.SetFailure(ui::FailureReason::Fetch(
      "从http://127.0.0.1:8080/client.torrent下载.torrent文件失败：...", 404, 0));
  // The first failure wins: this one is set before the next record is written, yet both the failed
  // record and the summary must still carry the fetch error.
  progress.SetFailure({ui::FailureKind::Error, "a later failure is not the reason"});
  progress.EnterPhase(ui::Phase::Failed);
  records.OnProgress(progress.Get());
  records.Summary(progress.Get(), 255);

  const std::vector<json> all = Records(out);
  std::fclose(out);
  // Four calls to OnProgress and one to Summary give four records: start-up, metainfo, failed and
  // summary. The repeated call with unchanged progress writes nothing.
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0]["phase"], "start-up");
  EXPECT_EQ(all[0]["version"], "1.0.0");
  EXPECT_EQ(all[0]["installDir"], "/games/client");
  EXPECT_EQ(all[0]["metainfoUrl"], "http://127.0.0.1:8080/client.torrent");
  // The whole object is compared, so a field added to the metainfo record breaks this test until
  // it is listed here. Key order does not matter to the comparison.
  EXPECT_EQ(all[1], json::parse(R"({"type":"metainfo","name":"client","infoHash":")" +
                                std::string(40, 'a') +
                                R"(","files":13,"bytes":296747008,"pieceLength":262144})"));
  const json error = json::parse(
      R"({"kind":"fetch","message":"从http://127.0.0.1:8080/client.torrent下载.torrent文件失败：...","httpStatus":404,"curlCode":0})");
  EXPECT_EQ(all[2]["phase"], "failed");
  EXPECT_EQ(all[2]["error"], error);
  EXPECT_FALSE(all[2].contains("version")) << "only the first record names the start";
  EXPECT_EQ(all[3]["type"], "summary");
  EXPECT_EQ(all[3]["error"], error);
  EXPECT_EQ(all[3]["infoHash"], std::string(40, 'a'));
  // No restore outcome was set, so the field is left out rather than given an empty value.
  EXPECT_FALSE(all[3].contains("restore"));
}

// Each way the journal can end, and what the summary says of the installation then.
TEST(RepairRecordsTest, SummaryCountsAreTrueAfterTheJournalIsSettled) {
  // The last two members are the figures the summary must show. Only Restored takes them back:
  // repaired goes from 2 to 0 and bytesDone from 900 to 600. Kept and Failed leave both as the
  // download set them.
  struct Case {
    ui::RestoreOutcome outcome;
    const char* restore;
    int repaired;
    int64_t bytesDone;
  } cases[] = {
      {ui::RestoreOutcome::Restored, "restored", 0, 600},  // every byte back: the check's figures
      {ui::RestoreOutcome::Kept, "kept", 2, 900},          // as the download left them
      {ui::RestoreOutcome::Failed, "failed", 2, 900},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.restore);
    ui::RepairProgress progress;
    ui::TransferFigures figures;
    figures.bytesTotal = 1000;
    figures.bytesDone = 600;  // what the check found present and right
    progress.EnterPhase(ui::Phase::Check);
    progress.SetTransfer(figures);
    progress.SetChecked(5);
    progress.SetDamaged(3);
    progress.EnterPhase(ui::Phase::Backup);
    progress.SetBackedUp(3);
    progress.EnterPhase(ui::Phase::Download);
    // 600 bytes found by the check plus 300 downloaded make 900. The 600 must be remembered from
    // the earlier phase, since this call replaces the transfer figures and a restored installation
    // has to report it again.
    figures.bytesDone = 900;
    figures.bytesDownloaded = 300;
    progress.SetTransfer(figures);
    progress.SetRepaired(2);
    progress.EnterPhase(ui::Phase::Cancelled);
    progress.SetRestore(c.outcome);

    std::FILE* out = std::tmpfile();
    // Summary is the only call on this object, so exactly one record is expected, with no start or
    // phase record before it.
    RepairRecords(out, std::chrono::milliseconds(0)).Summary(progress.Get(), 255);
    const std::vector<json> all = Records(out);
    std::fclose(out);
    ASSERT_EQ(all.size(), 1u);
    const json& summary = all[0];
    EXPECT_EQ(summary["result"], "cancelled");
    EXPECT_EQ(summary["restore"], c.restore);
    EXPECT_EQ(summary["files"], json::parse(R"({"checked":5,"damaged":3,"backedUp":3,"repaired":)" +
                                            std::to_string(c.repaired) + "}"));
    EXPECT_EQ(summary["bytesDone"], c.bytesDone);
    // After a restore bytesDone falls back to 600, but the traffic did happen, so this stays 300
    // in all three cases.
    EXPECT_EQ(summary["bytesDownloaded"], 300) << "bytes that came stay counted";
    EXPECT_FALSE(summary.contains("error")) << "a cancel is no failure";
  }
}

}  // namespace
}  // namespace mendwell::cli
