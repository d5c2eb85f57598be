/*
 * Checks how the contents of a ui::ListView reach a Qt table through ListViewModel. The first
 * tests write to a bare list and call Refresh by hand, with signal spies telling whether the model
 * reported a change of cells, an insertion or a full reset. The kind of signal matters because a
 * reset makes a view drop its selection and current cell. The later tests write to the dialog's
 * lists and let Settle bring the changes into the real window.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "ListViewModel.h"
#include "WindowFixture.h"

namespace mendwell::test {
namespace {

using gui::ListViewModel;

// A cell without data and a cell outside the model both come back as an empty string, so a test
// should check the row count before it trusts an empty result.
QString CellOf(const QAbstractItemModel& model, int row, int column) {
  return model.index(row, column).data().toString();
}

// Appends count rows in a single Update, each with four cells and its index as the row's number.
// The list should be empty beforehand, or row i is no longer file i.
void FillFiles(ui::ListView& list, int count) {
  list.Update([count](std::vector<ui::ListRow>& rows) {
    for (int i = 0; i < count; ++i) {
      rows.push_back({{"/game/data/file" + std::to_string(i) + ".pak", "1.5", "0", "12.3"}, i});
    }
  });
}

TEST(ListViewModelTest, ShowsColumnsRowsAndCells) {
  ui::ListView list;
  list.SetColumns({{"标题", 3}, {"相关信息", 7}});
  list.InsertRow(0, "保存路径", 0);
  list.SetCell(0, 1, "/srv/game\r\n");
  list.InsertRow(1, "文件数量", 1);
  ListViewModel model(list);
  model.Refresh();
  ASSERT_EQ(model.columnCount(), 2);
  ASSERT_EQ(model.rowCount(), 2);
  EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QString::fromUtf8("标题"));
  EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QString::fromUtf8("相关信息"));
  EXPECT_EQ(CellOf(model, 0, 0), QString::fromUtf8("保存路径"));
  EXPECT_EQ(CellOf(model, 0, 1), QStringLiteral("/srv/game"));  // the line end is not drawn
  EXPECT_EQ(CellOf(model, 1, 1), QString());                    // a cell never written
}

TEST(ListViewModelTest, RewrittenCellsAreOneChangedBand) {
  ui::ListView list;
  list.SetColumns({{"a", 5}, {"b", 2}, {"c", 1}, {"d", 2}});
  FillFiles(list, 1000);
  ListViewModel model(list);
  model.Refresh();
  // The spies are attached after the first Refresh, so the signals of the initial fill are not
  // counted.
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);

  model.Refresh();  // nothing new
  EXPECT_EQ(changed.count(), 0);

  list.SetCell(10, 3, "50");
  list.SetCell(700, 1, "9.9");
  model.Refresh();
  // Two distant writes give one signal over the range that encloses them: rows 10 to 700,
  // including the untouched ones between, with column 3 as the right edge because it is the larger
  // of 3 and 1.
  ASSERT_EQ(changed.count(), 1);
  const auto topLeft = changed.at(0).at(0).value<QModelIndex>();
  const auto bottomRight = changed.at(0).at(1).value<QModelIndex>();
  EXPECT_EQ(topLeft.row(), 10);
  EXPECT_EQ(bottomRight.row(), 700);
  EXPECT_EQ(bottomRight.column(), 3);
  EXPECT_EQ(CellOf(model, 10, 3), QStringLiteral("50"));
  EXPECT_EQ(CellOf(model, 700, 1), QStringLiteral("9.9"));
  EXPECT_EQ(reset.count(), 0);
  EXPECT_EQ(inserted.count(), 0);
}

TEST(ListViewModelTest, RowsAddedOnTopAreAnInsertion) {
  struct Case {
    const char* name;
    int position;  // where the new rows go
    int before;
    int added;
  };
  // A new row i goes to position + i, so three lines on top take rows 0 to 2 and the old first row
  // moves to row 3. Appending two rows to four gives rows 4 to 5.
  const Case cases[] = {
      {"log lines on top", 0, 5, 3},
      {"first fill", 0, 0, 200},
      {"a keyed row in the middle", 2, 4, 1},
      {"appended", 4, 4, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::ListView list;
    list.SetColumns({{"time", 3}, {"text", 7}});
    for (int i = 0; i < c.before; ++i) list.InsertRow(i, "old " + std::to_string(i), i);
    ListViewModel model(list);
    model.Refresh();
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    for (int i = 0; i < c.added; ++i) {
      // Numbers from 100 up keep the new rows distinct from the old ones, which are numbered from
      // 0 and are at most five.
      list.InsertRow(c.position + i, "new " + std::to_string(i), 100 + i);
    }
    model.Refresh();
    ASSERT_EQ(inserted.count(), 1);
    // The arguments of rowsInserted are the parent, the first row and the last row, with the last
    // one included; hence the - 1 below.
    EXPECT_EQ(inserted.at(0).at(1).toInt(), c.position);
    EXPECT_EQ(inserted.at(0).at(2).toInt(), c.position + c.added - 1);
    EXPECT_EQ(reset.count(), 0);
    ASSERT_EQ(model.rowCount(), c.before + c.added);
    // A right signal can still come with wrong contents, so each row is compared with the list
    // itself.
    for (int row = 0; row < model.rowCount(); ++row) {
      EXPECT_EQ(CellOf(model, row, 0).toStdString(), list.CellText(row, 0));
    }
  }
}

TEST(ListViewModelTest, ResortedRowsAreShownInTheirNewOrder) {
  ui::ListView list;
  list.SetColumns({{"name", 5}});
  FillFiles(list, 50);
  ListViewModel model(list);
  model.Refresh();
  // The row count stays at 50, so a model that looked for growth alone would miss this change.
  list.Update([](std::vector<ui::ListRow>& rows) { std::reverse(rows.begin(), rows.end()); });
  model.Refresh();
  ASSERT_EQ(model.rowCount(), 50);
  EXPECT_EQ(CellOf(model, 0, 0), QStringLiteral("/game/data/file49.pak"));
  EXPECT_EQ(CellOf(model, 49, 0), QStringLiteral("/game/data/file0.pak"));
}

using ListViewInWindowTest = WindowFixture;

TEST_F(ListViewInWindowTest, ListViewsShowTheModelsRows) {
  FillFiles(dialog->controls.fileInfoPage.listCtrl, 3);
  dialog->controls.torrentInfoPage.listCtrl.InsertRow(0, "保存路径", 0);
  dialog->controls.torrentInfoPage.listCtrl.SetCell(0, 1, "/srv/game\r\n");
  dialog->controls.downInfoPage.listCtrl.InsertRow(0, "分发数量", 0);
  dialog->controls.msgInfoPage.listCtrl.InsertRow(0, "2008-05-13", 0);
  dialog->controls.msgInfoPage.listCtrl.SetCell(0, 1, "torrent checked");
  Settle();

  const QAbstractItemModel* files = window->Page(2)->Table()->model();
  ASSERT_EQ(files->rowCount(), 3);
  EXPECT_EQ(files->index(2, 0).data().toString(), QStringLiteral("/game/data/file2.pak"));
  EXPECT_EQ(files->index(2, 3).data().toString(), QStringLiteral("12.3"));
  const QAbstractItemModel* torrent = window->Page(0)->Table()->model();
  ASSERT_EQ(torrent->rowCount(), 1);
  EXPECT_EQ(torrent->index(0, 0).data().toString(), QString::fromUtf8("保存路径"));
  EXPECT_EQ(torrent->index(0, 1).data().toString(), QStringLiteral("/srv/game"));
  EXPECT_EQ(window->Page(1)->Table()->model()->rowCount(), 1);
  EXPECT_EQ(window->Page(3)->Table()->model()->index(0, 1).data().toString(),
            QStringLiteral("torrent checked"));
}

// The writes run on the window's own thread with no event handled in between, so the window cannot
// refresh until Settle, and by then it finds all 2000 changes at once.
TEST_F(ListViewInWindowTest, ABurstOfWritesIsRenderedOnce) {
  FillFiles(dialog->controls.fileInfoPage.listCtrl, 2000);
  Settle();
  QSignalSpy changed(window->Page(2)->Model(), &QAbstractItemModel::dataChanged);
  for (int i = 0; i < 2000; ++i) dialog->controls.fileInfoPage.listCtrl.SetCell(i, 3, "100");
  Settle();
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(window->Page(2)->Model()->index(1999, 3).data().toString(), QStringLiteral("100"));
}

}  // namespace
}  // namespace mendwell::test
