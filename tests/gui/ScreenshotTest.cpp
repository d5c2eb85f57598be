// The expanded window with sample content, saved as a PNG. Set MENDWELL_SCREENSHOT to
// a file name to keep the picture (scripts/screenshot does).
#include <QImage>

#include "WindowFixture.h"
#include "support/TempDir.h"

namespace mendwell::test {
namespace {

// Puts fixed sample text straight into the dialog's controls, then grabs the window and checks the
// picture before and after it is saved. FillSampleContent writes through dialog.controls, while
// the test looks at the same content from the other side, through the window's widgets. The
// content goes in first, then the window is expanded and a tab chosen, so the grab comes after all
// three.
void FillSampleContent(CMendwellDlg& dialog) {
  const std::pair<const char*, const char*> torrentRows[] = {
      {"保存路径", "/opt/quillon\r\n"},       {"文件数量", "1342\r\n"},
      {"种子创建者", "mendwell-publish\r\n"}, {"种子块大小", "256KB\r\n"},
      {"种子名字", "quillon-client\r\n"},     {"种子注释", "full client 1.0\r\n"},
      {"种子总尺寸", "2861.0MB\r\n"}};
  const std::pair<const char*, const char*> downloadRows[] = {
      {"分发数量", "1.0\r\n"},       {"服务器名字", "http://127.0.0.1:6969/announce\r\n"},
      {"上传数量", "0.5MB\r\n"},     {"上传速度", "3KB/S\r\n"},
      {"剩余时间", "928.4分钟\r\n"}, {"失败数量", "0.0MB\r\n"},
      {"下载数量", "120.0MB\r\n"},   {"下载速度", "12.5KB/S\r\n"},
      {"已完成进度", "37.5%\r\n"},   {"已完成下载", "1072.8MB\r\n"},
      {"有效conn数量", "1\r\n"},     {"有效peer数量", "3\r\n"},
      {"有效seed数量", "2\r\n"},     {"种子的状态", "downloading\r\n"}};
  int row = 0;
  for (auto [label, value] : torrentRows) {
    dialog.controls.torrentInfoPage.listCtrl.InsertRow(row, label, row);
    // The increment waits until this call, so the label and its value land in the same row.
    dialog.controls.torrentInfoPage.listCtrl.SetCell(row++, 1, value);
  }
  row = 0;
  for (auto [label, value] : downloadRows) {
    dialog.controls.downInfoPage.listCtrl.InsertRow(row, label, row);
    dialog.controls.downInfoPage.listCtrl.SetCell(row++, 1, value);
  }
  const char* files[] = {"data/maps/城镇.map", "data/sound/bgm01.ogg", "bin/client.exe",
                         "data/ui/字体.pak",   "data/models/角色.pak", "patch/notes.txt"};
  const char* sizes[] = {"512.0", "48.2", "12.5", "3.1", "804.7", "0.0"};
  const char* done[] = {"37.5", "100", "0", "100", "12.8", "100"};
  // The three arrays run in parallel: i = 0 gives /opt/quillon/data/maps/城镇.map, 512.0, 0 and
  // 37.5. Each needs an entry for every i below the loop's bound.
  dialog.controls.fileInfoPage.listCtrl.Update([&](std::vector<ui::ListRow>& rows) {
    for (int i = 0; i < 6; ++i) {
      rows.push_back({{std::string("/opt/quillon/") + files[i], sizes[i], "0", done[i]}, i});
    }
  });
  dialog.controls.msgInfoPage.listCtrl.InsertRow(0, "2008-05-13", 0);
  dialog.controls.msgInfoPage.listCtrl.SetCell(0, 1, "quillon-client resumed\r\n");

  dialog.progress.EnterPhase(ui::Phase::Download);
  dialog.controls.stateCaption.SetText("数据下载中...");
  dialog.controls.statusText.SetText(
      "下载：12.5KB/S\t上传：3KB/S\t1072/2861MB [37%]\t剩余时间：928.4分钟");
  dialog.controls.progressBar.SetRange(0, 10000);
  // 3750 of 10000 is 37.5%, in step with the progress row above.
  dialog.controls.progressBar.SetPos(3750);
  dialog.controls.pauseButton.Enable(true);
}

// Dark pixels inside rect: something was drawn there.
int DarkPixels(const QImage& image, const QRect& rect) {
  int dark = 0;
  // QRect's bottom() and right() are the last row and column inside it, hence <=.
  for (int y = rect.top(); y <= rect.bottom(); ++y) {
    for (int x = rect.left(); x <= rect.right(); ++x) {
      if (qGray(image.pixel(x, y)) < 96) ++dark;
    }
  }
  return dark;
}

using WindowScreenshot = WindowFixture;

TEST_F(WindowScreenshot, ExpandedWindowWithSampleContent) {
  FillSampleContent(*dialog);
  SetExpanded(true);
  ClickTab(1);
  ASSERT_EQ(window->frameGeometry().size(), QSize(662, 535));
  const QImage image = window->grab().toImage();  // the client area, without the frame
  // Equal sizes mean one image pixel per widget unit, so widget geometry can index the image
  // directly below.
  ASSERT_EQ(image.size(), window->size());
  EXPECT_GT(DarkPixels(image, window->StatusText()->geometry()), 20);
  EXPECT_GT(DarkPixels(image, window->PauseButton()->geometry()), 20);
  // A widget's geometry is relative to its parent, so the page's offset in the window is added.
  const QRect list = window->Page(1)->Table()->geometry().translated(
      window->Page(1)->mapTo(window.get(), QPoint(0, 0)));
  EXPECT_GT(DarkPixels(image, list), 200);

  TempDir temp;
  QString path = QString::fromLocal8Bit(qgetenv("MENDWELL_SCREENSHOT"));
  // An unset variable and an empty one both end up here.
  if (path.isEmpty()) path = QString::fromStdString(temp.Join("window.png"));
  ASSERT_TRUE(image.save(path, "PNG"));
  // A file that cannot be read back gives a null image of size 0x0, which fails here.
  EXPECT_EQ(QImage(path).size(), window->size());
}

}  // namespace
}  // namespace mendwell::test
