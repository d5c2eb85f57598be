/*
 * Checks the column arithmetic of the progress line: how wide a text is on a terminal, where it
 * may be cut, and how a bar and its label share the columns given.
 */
#include "cli/ProgressBar.h"

#include <gtest/gtest.h>

namespace mendwell::cli {
namespace {

TEST(DisplayWidth, CountsWideCharactersTwice) {
  struct Case {
    std::string text;
    // The sums follow the text: three wide characters and eight narrow ones make 6 + 8.
    int width;
  } cases[] = {
      {"", 0},   {"abc", 3},  {"下载：12.5KB/S", 6 + 8}, {"【1/5】 保存", 2 + 3 + 2 + 1 + 4},
      {"\t", 0}, {"\xff", 1},  // a malformed byte is one column
  };
  for (const auto& c : cases) EXPECT_EQ(DisplayWidth(c.text), c.width) << c.text;
}

TEST(FitToWidth, CutsBetweenCodePointsWithinTheColumns) {
  EXPECT_EQ(FitToWidth("下载：abc", 5), "下载");  // the third wide character would need 6
  EXPECT_EQ(FitToWidth("下载：abc", 7), "下载：a");
  EXPECT_EQ(FitToWidth("abc", 10), "abc");
  // A wide character does not fit into one column, so nothing is left.
  EXPECT_EQ(FitToWidth("下载", 1), "");
}

TEST(TextProgressBar, FillsInProportionAndShowsThePercentage) {
  TextProgressBar bar(10);
  // Cells and percentage are both cut off, not rounded: 0.375 fills 3 of 10 cells and reads 37%.
  // Values outside 0 to 1 are clamped, and 0.0 / 0.0, a NaN, counts as 0.
  struct Case {
    double fraction;
    int filled;
    std::string percent;
  } cases[] = {{0.0, 0, "0%"},    {0.375, 3, "37%"}, {1.0, 10, "100%"},
               {1.7, 10, "100%"}, {-0.5, 0, "0%"},   {0.0 / 0.0, 0, "0%"}};
  for (const auto& c : cases) {
    const std::string line = bar.Render(c.fraction, "", 200);
    int filled = 0, empty = 0;
    for (size_t pos = line.find("\u2588"); pos != std::string::npos;
         pos = line.find("\u2588", pos + 1))
      ++filled;
    for (size_t pos = line.find("\u2591"); pos != std::string::npos;
         pos = line.find("\u2591", pos + 1))
      ++empty;
    EXPECT_EQ(filled, c.filled) << c.fraction;
    EXPECT_EQ(filled + empty, 10) << c.fraction;
    EXPECT_NE(line.find(c.percent), std::string::npos) << line;
  }
}

TEST(TextProgressBar, NeverExceedsTheLineWidth) {
  TextProgressBar bar(30);
  const std::string label =
      "数据下载中...  下载：12.5KB/S  上传：3KB/S  120/800MB [15%]  剩余时间：928.4分钟";
  for (int columns : {1, 8, 12, 20, 40, 79, 120}) {
    const std::string line = bar.Render(0.15, label, columns);
    // Below 8 columns the line may still take up to 8.
    EXPECT_LE(DisplayWidth(line), std::max(columns, 8)) << columns << ": " << line;
  }
  // With room enough, the whole label is there.
  EXPECT_NE(bar.Render(0.15, label, 200).find(label), std::string::npos);
}

}  // namespace
}  // namespace mendwell::cli
