// The status line keeps its fields in place: the download line's tab-separated fields
// start at fixed columns whatever their digits, and each fits its column at its longest.
#include <QImage>
#include <string>
#include <vector>

#include "WindowFixture.h"

namespace mendwell::test {
namespace {

class StatusLineTest : public WindowFixture {
 protected:
  // Shows a line on the status line and returns its picture.
  QImage Show(const std::string& line) {
    dialog->controls.statusText.SetText(line);
    Settle();
    return window->StatusText()->grab().toImage();
  }
  static QList<int> Lefts(const QList<QRect>& rects) {
    QList<int> lefts;
    for (const QRect& rect : rects) lefts.append(rect.left());
    return lefts;
  }
};

// Download lines as the refresh pass writes them, short and long digits mixed.
const std::vector<std::string> kLines = {
    "下载：0.0KB/S\t上传：0.0KB/S\t0/112MB [0%]\t剩余时间：-",
    "下载：12.5KB/S\t上传：3KB/S\t120/800MB [15%]\t剩余时间：928.4分钟",
    "下载：1121.5KB/S\t上传：522KB/S\t55/112MB [49%]\t剩余时间：0.5分钟",
    "下载：9.4KB/S\t上传：10240.7KB/S\t2861/2861MB [100%]\t剩余时间：86分钟",
};

TEST_F(StatusLineTest, FieldsStartAtFixedColumnsWhateverTheirDigits) {
  const gui::StatusLineView* line = window->StatusText();
  const QList<int> columns = {0, window->Units().X(80), window->Units().X(160),
                              window->Units().X(245)};
  for (const std::string& text : kLines) {
    SCOPED_TRACE(text);
    Show(text);
    EXPECT_EQ(line->text(), QString::fromStdString(text));  // the text itself is kept
    ASSERT_EQ(line->Fields().size(), 4);
    EXPECT_EQ(Lefts(line->FieldRects()), columns);
  }
}

TEST_F(StatusLineTest, AFieldsPixelsDependOnItsOwnTextOnly) {
  // Only the first field's digits change: the three others are drawn pixel for pixel
  // alike; then only the third's: the fourth stays alike.
  const QImage base = Show("下载：1.0KB/S\t上传：3KB/S\t120/800MB [15%]\t剩余时间：928.4分钟");
  const QImage wider = Show("下载：10240.5KB/S\t上传：3KB/S\t120/800MB [15%]\t剩余时间：928.4分钟");
  const QList<QRect> fields = window->StatusText()->FieldRects();
  const qreal ratio = base.devicePixelRatio();
  const auto region = [&](const QImage& image, int from) {
    const QRect rect(QPoint(fields[from].left(), 0) * ratio,
                     QPoint(image.width() - 1, image.height() - 1));
    return image.copy(rect);
  };
  EXPECT_NE(base, wider);  // the first field did change
  EXPECT_EQ(region(base, 1), region(wider, 1));
  const QImage longer =
      Show("下载：1.0KB/S\t上传：3KB/S\t12000/80000MB [100%]\t剩余时间：928.4分钟");
  EXPECT_EQ(region(base, 3), region(longer, 3));
}

TEST_F(StatusLineTest, EachFieldFitsItsColumnAtItsLongest) {
  // The longest each field gets: rates and amounts of six digits, the time left in
  // minutes with a tenth.
  Show("下载：99999.9KB/S\t上传：99999.9KB/S\t99999/99999MB [100%]\t剩余时间：99999.9分钟");
  const gui::StatusLineView* line = window->StatusText();
  const QStringList fields = line->Fields();
  const QList<QRect> rects = line->FieldRects();
  ASSERT_EQ(fields.size(), rects.size());
  for (int i = 0; i < fields.size(); ++i) {
    SCOPED_TRACE(fields[i].toStdString());
    EXPECT_LE(line->fontMetrics().horizontalAdvance(fields[i]), rects[i].width());
  }
  EXPECT_LE(rects.last().right(), line->contentsRect().right());
}

TEST_F(StatusLineTest, OtherLinesAreOneField) {
  const std::string texts[] = {"修复成功完成，请点击【取消修复】按钮退出程序！",
                               "【2/5】 获取本地文件的损坏信息......", ""};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    Show(text);
    EXPECT_EQ(window->StatusText()->Fields(), QStringList{QString::fromStdString(text)});
    EXPECT_EQ(window->StatusText()->FieldRects().size(), 1);
  }
  // More fields than columns join the last column.
  Show("a\tb\tc\td\te");
  EXPECT_EQ(window->StatusText()->Fields(), (QStringList{"a", "b", "c", "d e"}));
}

}  // namespace
}  // namespace mendwell::test
