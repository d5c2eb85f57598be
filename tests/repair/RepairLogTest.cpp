// The log page: every line with its local time, newest on top, the same line in a row
// folded, at most kMaxLines rows; each row tagged with the sequence of its last line.
#include "repair/log/RepairLog.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace mendwell {
namespace {

using Clock = RepairLog::Clock;

std::vector<std::string> Texts(const ui::ListView& page) {
  std::vector<std::string> texts;
  for (const ui::ListRow& row : page.Rows()) texts.push_back(row.cells.at(1));
  return texts;
}

TEST(RepairLogTest, LinesWithTheirTimeNewestOnTopTheSameInARowFolded) {
  ui::ListView page;
  RepairLog log(page);
  std::vector<std::string> sunk;
  log.SetSink([&](const std::vector<RepairLogFile::Line>& lines) {
    for (const auto& line : lines) sunk.push_back(line.time + " " + line.text);
  });
  const Clock::time_point t0 = Clock::now();
  log.Add(t0, "peer connected");
  log.Add({{t0 + std::chrono::seconds(1), "tracker answered"},
           {t0 + std::chrono::seconds(2), "tracker answered"},
           {t0 + std::chrono::seconds(3), "tracker answered"}});
  log.Add(t0 + std::chrono::seconds(4), "peer connected");
  EXPECT_EQ(Texts(page), (std::vector<std::string>{"peer connected", "tracker answered (×3)",
                                                   "peer connected"}));
  // Each row shows the local time of its latest line.
  EXPECT_EQ(page.CellText(1, 0), LocalTimeText(t0 + std::chrono::seconds(3)));
  EXPECT_TRUE(
      std::regex_match(page.CellText(0, 0), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));
  // The sequence of each row's last line, so that a reader takes what it has not seen.
  EXPECT_EQ(page.Rows()[0].tag.source, 5u);
  EXPECT_EQ(page.Rows()[1].tag.source, 4u);
  EXPECT_EQ(page.Rows()[2].tag.source, 1u);
  // The sink gets every line as it came.
  ASSERT_EQ(sunk.size(), 5u);
  EXPECT_EQ(sunk[2], LocalTimeText(t0 + std::chrono::seconds(2)) + " tracker answered");
}

TEST(RepairLogTest, KeepsTheLastLinesOnly) {
  ui::ListView page;
  RepairLog log(page);
  const Clock::time_point t0 = Clock::now();
  for (size_t i = 0; i < RepairLog::kMaxLines + 10; ++i) log.Add(t0, "line " + std::to_string(i));
  ASSERT_EQ(page.RowCount(), static_cast<int>(RepairLog::kMaxLines));
  EXPECT_EQ(page.CellText(0, 1), "line " + std::to_string(RepairLog::kMaxLines + 9));
  EXPECT_EQ(page.CellText(static_cast<int>(RepairLog::kMaxLines) - 1, 1), "line 10");
}

// A batch of alert lines leaves the page as the same lines added one by one: folds into
// the row on top, folds inside the batch, and a batch longer than the page.
TEST(RepairLogTest, ABatchEndsLikeItsLinesOneByOne) {
  const Clock::time_point t0 = Clock::now();
  const auto lines = [&](std::vector<std::string> texts) {
    AlertLog log;
    for (size_t i = 0; i < texts.size(); ++i)
      log.push_back({t0 + std::chrono::seconds(i), std::move(texts[i])});
    return log;
  };
  std::vector<std::string> many;
  for (size_t i = 0; i < RepairLog::kMaxLines + 7; ++i)
    many.push_back(i % 3 == 0 ? "again" : "line " + std::to_string(i));
  const struct {
    const char* name;
    std::vector<std::string> before;
    std::vector<std::string> batch;
  } cases[] = {
      {"into the top row", {"a", "b"}, {"b", "b", "c"}},
      {"inside the batch", {"a"}, {"b", "c", "c", "c", "b"}},
      {"on an empty page", {}, {"x", "x"}},
      {"longer than the page", {"a"}, many},
  };
  for (const auto& c : cases) {
    ui::ListView onePage, batchPage;
    RepairLog one(onePage), batch(batchPage);
    for (const AlertLine& line : lines(c.before)) {
      one.Add(line.at, line.text);
      batch.Add(line.at, line.text);
    }
    for (const AlertLine& line : lines(c.batch)) one.Add(line.at, line.text);
    batch.Add(lines(c.batch));
    const auto rows = [](const ui::ListView& page) {
      std::vector<std::string> cells;
      for (const ui::ListRow& row : page.Rows())
        cells.push_back(row.cells.at(0) + "|" + row.cells.at(1) + "|" +
                        std::to_string(row.tag.source));
      return cells;
    };
    EXPECT_EQ(rows(batchPage), rows(onePage)) << c.name;
    EXPECT_LE(batchPage.RowCount(), static_cast<int>(RepairLog::kMaxLines)) << c.name;
  }
}

}  // namespace
}  // namespace mendwell
