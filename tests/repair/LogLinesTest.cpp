// The repair's own lines on the log page: each damaged file once it is repaired, by its
// path; each source that connects or goes; each hash failure with the files of its piece.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "repair/log/SourceFaultText.h"
#include "repair/refresh/RefreshPass.h"
#include "support/RecordingFrontend.h"

namespace mendwell {
namespace {

// Four files in pieces of 100 bytes: a.pak [0, 150), an empty file, b.pak [150, 250),
// c.pak [250, 400).
std::shared_ptr<TorrentCatalog> Catalog() {
  auto catalog = std::make_shared<TorrentCatalog>();
  catalog->installDir = "/g";
  catalog->pieceLength = 100;
  catalog->files = {{"/g/data/a.pak", 150, 0, {}},
                    {"/g/empty.dat", 0, 150, {}},
                    {"/g/data/b.pak", 100, 150, {}},
                    {"/g/c.pak", 150, 250, {}}};
  catalog->totalSize = 400;
  return catalog;
}

TEST(LogLinesTest, AHashFailureNamesTheFilesOfItsPieceAndASourceItsAddress) {
  const auto catalog = Catalog();
  const SourceFault piece1{SourceFault::Kind::PieceFailed, 1, "127.0.0.1:6881 (x)"};
  EXPECT_EQ(SourceFaultLogText(piece1, catalog.get()),
            "文件data/a.pak、data/b.pak的数据（区块1）校验失败，数据来源：127.0.0.1:6881 (x)");
  EXPECT_EQ(SourceFaultLogText({SourceFault::Kind::PieceFailed, 3, ""}, catalog.get()),
            "文件c.pak的数据（区块3）校验失败，数据来源：未知");
  EXPECT_EQ(SourceFaultLogText(piece1), "区块1校验失败，数据来源：127.0.0.1:6881 (x)");
  EXPECT_EQ(SourceFaultLogText({SourceFault::Kind::SourceDropped, -1, "http://m/f/"}),
            "下载源http://m/f/发送的数据已损坏，已断开");

  EXPECT_EQ(SourceEventLogText({SourceEvent::Kind::Connected, "127.0.0.1:6881 (x)", ""}),
            "已连接下载源127.0.0.1:6881 (x)");
  EXPECT_EQ(SourceEventLogText({SourceEvent::Kind::Lost, "127.0.0.1:6881 (x)", ""}),
            "下载源127.0.0.1:6881 (x)已断开");
  EXPECT_EQ(SourceEventLogText({SourceEvent::Kind::Lost, "http://m/f/", "404 Not Found"}),
            "下载源http://m/f/不可用（404 Not Found）");
}

TEST(LogLinesTest, EachDamagedFileIsSaidOnceWhenItIsRight) {
  test::RecordingFrontend frontend;
  RepairState state(frontend);
  state.damagedFiles = {0, 2, 3};  // a.pak and c.pak broken; b.pak only too long
  FilePageFigures files;
  files.catalog = Catalog();
  const auto pass = [&](std::vector<float> progress, bool succeeded) {
    files.progress = std::move(progress);
    return FollowRepairedFiles(state, files, succeeded);
  };
  const auto lines = [&] {
    std::vector<std::string> texts;  // oldest first
    const ui::ListView& page = state.controls.msgInfoPage.listCtrl;
    for (int row = page.RowCount() - 1; row >= 0; --row) texts.push_back(page.CellText(row, 1));
    return texts;
  };
  EXPECT_EQ(pass({0.2f, 1, 1, 0}, false), 1);  // b.pak right already: trimmed by step 5
  EXPECT_EQ(lines(), std::vector<std::string>{});
  EXPECT_EQ(pass({1, 1, 1, 0.5f}, false), 2);
  EXPECT_EQ(lines(), std::vector<std::string>{"文件data/a.pak已修复"});
  EXPECT_EQ(pass({1, 1, 1, 1}, false), 3);
  EXPECT_EQ(pass({1, 1, 1, 1}, false), 3);
  EXPECT_EQ(lines(), (std::vector<std::string>{"文件data/a.pak已修复", "文件c.pak已修复"}));
  EXPECT_EQ(pass({1, 1, 1, 1}, true), 3);  // the success: the file step 5 trimmed
  EXPECT_EQ(pass({1, 1, 1, 1}, true), 3);
  EXPECT_EQ(lines(), (std::vector<std::string>{"文件data/a.pak已修复", "文件c.pak已修复",
                                               "文件data/b.pak已修复"}));
}

}  // namespace
}  // namespace mendwell
