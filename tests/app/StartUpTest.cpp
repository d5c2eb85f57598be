// The start-up beside a front end's loop: a confirmed cancel ends a metainfo download the
// server never answers, and a failed download says why on the log page and to the front
// end while its message box keeps its text. Each case runs in a child process.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "config/RepairConfig.h"
#include "support/DialogState.h"
#include "support/HttpTestServer.h"
#include "support/RecordingFrontend.h"
#include "support/RepairChild.h"
#include "support/SilentServer.h"
#include "support/TempDir.h"
#include "support/Wait.h"

namespace mendwell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ReadFile;
using test::RecordingFrontend;
using test::WriteFile;

constexpr const char* kDownloadFailed = "连接BT服务器下载.torrent文件失败！\r\n";
constexpr const char* kConfirm = "您确定退出修复吗？";

void WriteConfig(const fs::path& install, const std::string& url, const std::string& savename) {
  WriteFile(install / "qn_mw_cfg.xml", "<root><torrentURL>" + url +
                                           "</torrentURL><torrentSavename>" + savename +
                                           "</torrentSavename></root>");
}

TEST(StartUpTest, ConfirmedCancelEndsADownloadTheServerNeverAnswers) {
  test::TempDir dir;
  const std::string record = dir.Join("record.txt");
  EXPECT_EXIT(
      {
        test::SilentServer silent;
        WriteConfig(dir.Path(), silent.Url("/client.torrent"), "client.torrent");
        SetInstallDirOverride(dir.Str());
        RecordingFrontend frontend(record);
        frontend.ScriptAnswers({ui::MessageAnswer::Yes});
        CMendwellDlg dlg(frontend);
        dlg.BeginStartUp();
        if (!test::WaitUntil([&] { return silent.Connections() > 0; }, 60s)) std::_Exit(3);
        dlg.OnCancelRepair();
        std::_Exit(7);
      },
      ::testing::ExitedWithCode(255), "");
  const test::FrontendRecord seen = RecordingFrontend::ReadRecord(record);
  // The exit question and nothing else: no download failure, no reason.
  ASSERT_EQ(seen.boxes.size(), 1u);
  EXPECT_EQ(seen.boxes[0].text, kConfirm);
  EXPECT_TRUE(seen.reasons.empty());
  EXPECT_EQ(seen.exitCode, -1);
  EXPECT_FALSE(fs::exists(dir.Path() / "client.torrent"));
}

TEST(StartUpTest, FailedDownloadSaysWhyOnTheLogPageAndToTheFrontEnd) {
  struct Case {
    const char* title;
    std::string path;     // on the test's server; empty: a port where nothing listens
    bool folderInTheWay;  // a folder stands where the metainfo must be written
    std::string reasonPart;
  };
  const Case cases[] = {
      {"not found", "/missing.torrent", false, "服务器上没有这个文件（HTTP 404）"},
      {"refused", "", false, "无法连接服务器（"},
      {"local write error", "/client.torrent", true, "无法保存种子文件：同名目录已存在（"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    test::TempDir dir;
    const std::string record = dir.Join("record.txt");
    const std::string logPage = dir.Join("log-page.txt");
    const fs::path go = dir.Path() / "go";
    if (c.folderInTheWay) fs::create_directory(dir.Path() / "client.torrent");
    // The child is forked before the server's threads exist: a fork beside running
    // threads can leave the child a lock that no thread will release.
    test::RepairChild child(go, [&] {
      SetInstallDirOverride(dir.Str());
      RecordingFrontend frontend(record);
      CMendwellDlg dlg(frontend);
      // While the failure box is up, the log page already tells why.
      frontend.SetAnswerer([&](const test::RecordedBox&) {
        const ui::ListView& log = dlg.controls.msgInfoPage.listCtrl;
        WriteFile(logPage, log.CellText(0, 1) + "\n" + log.CellText(1, 1));
        return ui::MessageAnswer::Ok;
      });
      dlg.OnInitDialog();
      std::_Exit(7);
    });
    test::HttpTestServer server;
    server.ServeText("/missing.torrent", 404, "not here");
    server.ServeText("/client.torrent", 200, "d4:infod4:name1:xee");
    server.Start();
    const std::string url =
        c.path.empty() ? std::string("http://127.0.0.1:9/client.torrent") : server.Url(c.path);
    WriteConfig(dir.Path(), url, "client.torrent");
    WriteFile(go, "go");
    ASSERT_EQ(child.Wait(120s), 255);

    const test::FrontendRecord seen = RecordingFrontend::ReadRecord(record);
    ASSERT_EQ(seen.boxes.size(), 1u);
    EXPECT_EQ(seen.boxes[0].text, kDownloadFailed);  // the box keeps its text
    ASSERT_EQ(seen.reasons.size(), 1u);
    const std::string expectedStart = "从" + url + "下载.torrent文件失败：";
    EXPECT_EQ(seen.reasons[0].rfind(expectedStart, 0), 0u) << seen.reasons[0];
    EXPECT_NE(seen.reasons[0].find(c.reasonPart), std::string::npos) << seen.reasons[0];
    // While the box is up the reason is on top of the page.
    const std::string page = ReadFile(logPage);
    EXPECT_EQ(page.substr(0, page.find('\n')), seen.reasons[0]) << page;

    // The support log: the program and its settings first, the reason, the box with its
    // answer, the summary last.
    const std::string log = ReadFile(dir.Path() / "zq5repair.log");
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = log.find('\n', at)) != std::string::npos; at = end + 1)
      lines.push_back(log.substr(at + 20, end - at - 20));  // without the time
    ASSERT_EQ(lines.size(), 6u) << log;
    EXPECT_EQ(lines[0].rfind("程序：", 0), 0u) << lines[0];
    EXPECT_EQ(
        lines[1].rfind(
            "设置：刷新间隔200毫秒，下载上限不限速，上传上限不限速；配置文件qn_mw_cfg.xml已读取",
            0),
        0u)
        << lines[1];
    EXPECT_EQ(lines[2].rfind("修复开始：安装目录" + dir.Str(), 0), 0u) << lines[2];
    EXPECT_EQ(lines[3], seen.reasons[0]);
    EXPECT_EQ(lines[4], "消息框：连接BT服务器下载.torrent文件失败！；回答：确定");
    EXPECT_EQ(lines[5].rfind("修复结束：失败；", 0), 0u) << lines[5];
  }
}

// Values of the configuration that gave way to their defaults are named on the log page
// by the start-up, before anything else happens (here: a metainfo that is not found); the
// engine takes its caps from the configuration.
TEST(StartUpTest, BadConfigurationValuesAreNamedOnTheLogPage) {
  test::TempDir dir;
  const std::string record = dir.Join("record.txt");
  const std::string logPage = dir.Join("log-page.txt");
  const std::string capsFile = dir.Join("caps.txt");
  const fs::path go = dir.Path() / "go";
  test::RepairChild child(go, [&] {
    SetInstallDirOverride(dir.Str());
    RecordingFrontend frontend(record);
    CMendwellDlg dlg(frontend);
    frontend.SetAnswerer([&](const test::RecordedBox&) {
      const ui::ListView& log = dlg.controls.msgInfoPage.listCtrl;
      std::string rows;
      for (int row = 0; row < log.RowCount(); ++row) rows += log.CellText(row, 1) + "\n";
      WriteFile(logPage, rows);
      const ui::RateLimits caps = StateOf(dlg).engine.RateLimitsInUse();
      WriteFile(capsFile, std::to_string(caps.downloadRateLimit) + " " +
                              std::to_string(caps.uploadRateLimit));
      return ui::MessageAnswer::Ok;
    });
    dlg.OnInitDialog();
    std::_Exit(7);
  });
  test::HttpTestServer server;
  server.Start();
  WriteFile(dir.Path() / "qn_mw_cfg.xml",
            "<root><torrentURL>" + server.Url("/missing.torrent") +
                "</torrentURL><downloadRateLimit>2 MB</downloadRateLimit>"
                "<uploadRateLimit>64</uploadRateLimit><infoRefreshInt>1</infoRefreshInt></root>");
  WriteFile(go, "go");
  ASSERT_EQ(child.Wait(120s), 255);

  // Newest on top: the download's reason, then the start-up's first lines: the warnings,
  // which installation and metainfo the repair is for, the settings in use and, first of
  // all, the program and what it runs on.
  const std::string page = ReadFile(logPage);
  const std::string firstLines =
      "配置文件qn_mw_cfg.xml中downloadRateLimit的值“2 MB”无效，使用默认值0（不限速）\n"
      "配置文件qn_mw_cfg.xml中infoRefreshInt的值“1”超出范围50～10000，使用50\n"
      "修复开始：安装目录" +
      dir.Str() + "，种子" + server.Url("/missing.torrent") +
      "\n"
      "设置：刷新间隔50毫秒，下载上限不限速，上传上限64KB/S；配置文件qn_mw_cfg.xml已读取\n";
  const size_t firstAt = page.find(firstLines);
  ASSERT_NE(firstAt, std::string::npos) << page;
  const std::string programLine = page.substr(firstAt + firstLines.size());
  EXPECT_EQ(programLine.rfind("程序：", 0), 0u) << page;
  EXPECT_NE(programLine.find("libtorrent 2."), std::string::npos) << programLine;
  EXPECT_EQ(std::count(programLine.begin(), programLine.end(), '\n'), 1) << "the oldest line";
  EXPECT_EQ(page.rfind("从" + server.Url("/missing.torrent") + "下载.torrent文件失败：", 0), 0u)
      << page;
  EXPECT_EQ(std::count(page.begin(), page.end(), '\n'), 6) << page;
  // The engine runs with the configuration's caps: the bad one none, the good one as read.
  EXPECT_EQ(ReadFile(capsFile), "0 64");
}

}  // namespace
}  // namespace mendwell
