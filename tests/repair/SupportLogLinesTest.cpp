// The support log's own lines: the settings with what became of the configuration file, why
// a file that exists was not used, and the bound on the files named one by one.
#include "repair/log/SupportLogLines.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace mendwell {
namespace {

using Kind = ConfigFileState::Kind;

TEST(SupportLogLinesTest, SettingsAndTheConfigurationFilesFate) {
  struct Case {
    ConfigFileState file;
    const char* settingsEnd;  // how the settings line ends
    const char* problem;      // the line of its own; "" for none
  } cases[] = {
      {{Kind::Read}, "qn_mw_cfg.xml已读取", ""},
      {{Kind::NotFound}, "qn_mw_cfg.xml不存在，使用默认设置", ""},
      {{Kind::NoFolder}, "无从查找（安装目录未知），使用默认设置", ""},
      {{Kind::Unreadable, std::make_error_code(std::errc::permission_denied)},
       "qn_mw_cfg.xml无法使用，使用默认设置",
       "配置文件qn_mw_cfg.xml无法读取：没有访问权限（Permission denied），全部使用默认设置"},
      {{Kind::NotAFile},
       "qn_mw_cfg.xml无法使用，使用默认设置",
       "配置文件qn_mw_cfg.xml不是普通文件（符号链接、目录或其他），没有读取，全部使用默认设置"},
      {{Kind::Malformed, {}, "XML_ERROR_MISMATCHED_ELEMENT", 3},
       "qn_mw_cfg.xml无法使用，使用默认设置",
       "配置文件qn_mw_cfg.xml不是有效的XML（第3行：XML_ERROR_MISMATCHED_"
       "ELEMENT），全部使用默认设置"},
      {{Kind::NoRoot},
       "qn_mw_cfg.xml无法使用，使用默认设置",
       "配置文件qn_mw_cfg.xml中没有root元素，全部使用默认设置"},
  };
  for (const Case& c : cases) {
    const std::string settings = SettingsLine(200, ui::RateLimits{0, 256}, c.file);
    // rfind from position 0 can match only at the start, so this checks the prefix. The pair {0,
    // 256} is download then upload: 0 prints as no limit, 256 as 256KB/S.
    EXPECT_EQ(settings.rfind("设置：刷新间隔200毫秒，下载上限不限速，上传上限256KB/S；配置文件", 0),
              0u)
        << settings;
    EXPECT_TRUE(settings.ends_with(c.settingsEnd)) << settings;
    // A case without a problem line gives no value, which value_or turns into the "" of the table.
    EXPECT_EQ(ConfigFileProblemLine(c.file).value_or(""), c.problem);
  }
}

TEST(SupportLogLinesTest, ProblemFilesAreNamedOneByOneUpToTheBound) {
  CheckReport report;
  const std::string path = "data/file.pak";
  // Seven entries over the bound, so the closing line has to count exactly 7.
  for (size_t i = 0; i < kMostListedProblems + 7; ++i)
    report.problems.push_back({path,
                               static_cast<uint32_t>(i),
                               FileProblem::Damaged,
                               FoundAtPath::File,
                               100,
                               100,
                               10,
                               {}});
  const auto lines = ProblemFileLines(report);
  // One line for each entry up to the bound, and one more for the rest together.
  ASSERT_EQ(lines.size(), kMostListedProblems + 1);
  EXPECT_EQ(lines.front(), "damaged   data/file.pak: 10 of 100 bytes in bad pieces");
  EXPECT_EQ(lines.back(),
            "... and 7 more files that differ from the metainfo, not listed one by one");
  // Below the bound the closing line goes: three entries give three lines, not four.
  report.problems.resize(3);
  EXPECT_EQ(ProblemFileLines(report).size(), 3u);
}

TEST(SupportLogLinesTest, BoxesMetainfoAndTheRestoresOutcome) {
  // The message's trailing line break is dropped, which keeps the entry on one line, and the box's
  // title "t" does not appear.
  EXPECT_EQ(MessageBoxLine({ui::MessageKind::Failure, "Torrent文件不存在。\r\n", "t"},
                           ui::MessageAnswer::Ok),
            "消息框：Torrent文件不存在。；回答：确定");
  EXPECT_EQ(MetainfoLine({"client", "b77a08915559239121fd98e873dbf3653f9dc945", 8, 4611235, 65536}),
            "种子client：info-hash b77a08915559239121fd98e873dbf3653f9dc945，8个文件，4611235字节，"
            "分块65536字节");
  // The same result serves both calls below: with Failed its path is named, with None the line is
  // empty although failedPath is set, so the outcome decides.
  ReplayResult failed;
  failed.failedPath = "maps/a.pak";
  EXPECT_EQ(RestoreOutcomeLine(ui::RestoreOutcome::Failed, failed),
            "数据恢复失败：maps/a.pak无法恢复；zq5backup目录中的撤销日志保留");
  EXPECT_EQ(RestoreOutcomeLine(ui::RestoreOutcome::None, failed), "");
}

}  // namespace
}  // namespace mendwell
