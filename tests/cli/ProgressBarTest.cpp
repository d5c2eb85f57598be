#include "cli/ProgressBar.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <wchar.h>

#include <cstdlib>
#include <string>

namespace mendwell::cli {
namespace {

// The columns a terminal gives each text, by the Unicode character widths. Where the C
// library has a UTF-8 locale, its wcswidth must agree with every expected figure.
TEST(DisplayWidth, CountsColumnsByTheUnicodeWidths) {
  struct Case {
    std::string text;
    int width;
  } cases[] = {
      {"", 0},
      {"abc", 3},
      {"下载：12.5KB/S", 6 + 8},
      {"【1/5】 保存", 2 + 3 + 2 + 1 + 4},
      {"e\u0301", 1},           // a combining acute accent takes no column of its own
      {"\U0001F600", 2},        // an emoji is wide
      {"\u304B\u3099", 2},      // a combining voiced sound mark after a kana: none
      {"a\u200Bb", 2},          // a zero-width space: none
      {"\u4E2D\u6587", 4},      // CJK ideographs: two each
      {"\uFF01", 2},            // a full-width exclamation mark
      {"\U0001F44D\u200D", 2},  // a zero-width joiner after an emoji: none
      {"\u00E9", 1},            // a precomposed accented letter
  };
  for (const auto& c : cases) EXPECT_EQ(DisplayWidth(c.text), c.width) << c.text;

  // Text that is not (only) printable UTF-8: a control character none, a stray byte one.
  EXPECT_EQ(DisplayWidth("\t"), 0);
  EXPECT_EQ(DisplayWidth("\xff"), 1);
  EXPECT_EQ(DisplayWidth("a\xe4\xb8"), 3);  // a cut sequence: each byte one column

#ifdef _WIN32
  GTEST_SKIP() << "mingw's C library has no UTF-8 locale and no wcswidth to compare with";
#else
  locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  if (!utf8) GTEST_SKIP() << "no C.UTF-8 locale to compare with the C library's wcswidth";
  const locale_t before = uselocale(utf8);
  for (const auto& c : cases) {
    std::wstring wide(c.text.size() + 1, L'\0');
    const size_t length = std::mbstowcs(wide.data(), c.text.c_str(), wide.size());
    ASSERT_NE(length, static_cast<size_t>(-1)) << c.text;
    EXPECT_EQ(wcswidth(wide.c_str(), length), c.width) << "wcswidth of " << c.text;
  }
  uselocale(before);
  freelocale(utf8);
#endif
}

TEST(FitToWidth, CutsBetweenCodePointsWithinTheColumns) {
  EXPECT_EQ(FitToWidth("下载：abc", 5), "下载");  // the third wide character would need 6
  EXPECT_EQ(FitToWidth("下载：abc", 7), "下载：a");
  EXPECT_EQ(FitToWidth("abc", 10), "abc");
  EXPECT_EQ(FitToWidth("下载", 1), "");
  EXPECT_EQ(FitToWidth("e\u0301x", 1), "e\u0301");  // the accent stays with its letter
  EXPECT_EQ(FitToWidth("\U0001F600a", 1), "");      // the emoji needs two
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
