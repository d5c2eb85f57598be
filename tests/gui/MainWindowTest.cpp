/*
 * Drives the main window and the dialog behind it with clicks, keys and window state changes, and
 * checks that the two agree. Control runs both ways: input on a widget has to arrive in the
 * dialog's controls, and a write to those controls has to show in the widgets once Settle or
 * WaitUntil has let the window catch up. Questions go to a scripted frontend, which gives queued
 * answers and can hold back an answer or the end of the process. Tests in which the process ends
 * run that part in a death test, so the exit code and stderr carry the result.
 */
#include <QCloseEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QSignalSpy>
#include <QStyle>
#include <QTableView>
#include <thread>

#include "PaintCounter.h"
#include "WindowFixture.h"
#include "config/RepairConfig.h"

namespace mendwell::test {
namespace {

using ui::MessageAnswer;
using ui::MessageButtons;

// Both sizes include the window manager's frame: they are compared with frameGeometry() and with
// the size in the dialog's window model. Only the height differs, so expanding must not change the
// width.
constexpr QSize kCollapsed(662, 172);
constexpr QSize kExpanded(662, 535);

// The expected texts are UTF-8 literals, while the widgets return QString. Decoding them here
// keeps each comparison between two QStrings.
QString Utf8(const char* text) { return QString::fromUtf8(text); }

using MainWindowTest = WindowFixture;

TEST_F(MainWindowTest, ControlsOfTheTemplateAtTheirPlaces) {
  struct Case {
    QWidget* widget;
    QRect units;  // position and size in dialog units
    const char* text;
  };
  const Case cases[] = {
      {window->PauseButton(), {99, 59, 50, 16}, "暂停修复"},
      {window->CancelButton(), {181, 59, 50, 16}, "取消修复"},
      {window->StateCaption(), {18, 21, 67, 11}, ui::kFetchingMetainfoCaption},  // start-up
      {window->ProgressBar(), {18, 36, 403, 14}, nullptr},
      {window->StatusText(), {93, 21, 325, 8}, ""},
      {window->DetailsButton(), {266, 60, 50, 15}, " 详细信息"},
      {window->findChild<QGroupBox*>("infoGroup"), {7, 3, 423, 76}, nullptr},
      {window->Tabs(), {7, 94, 423, 211}, nullptr},
  };
  // The expected pixels are computed with the window's own units, because those follow the font in
  // use. Fixed pixel values would hold for one font only.
  const gui::DialogUnits& units = window->Units();
  for (const Case& c : cases) {
    // findChild returns null when no child has the given name. The fatal check stops the test
    // before objectName() below would dereference it.
    ASSERT_NE(c.widget, nullptr);
    SCOPED_TRACE(c.widget->objectName().toStdString());
    EXPECT_EQ(c.widget->geometry(),
              units.Rect(c.units.x(), c.units.y(), c.units.width(), c.units.height()));
    // A null text means that only the geometry is checked here, as for the progress bar, the group
    // box and the tabs.
    if (!c.text) continue;
    if (auto* button = qobject_cast<QPushButton*>(c.widget)) {
      EXPECT_EQ(button->text(), Utf8(c.text));
    } else if (auto* label = qobject_cast<QLabel*>(c.widget)) {
      EXPECT_EQ(label->text(), Utf8(c.text));
    }
  }
  EXPECT_EQ(window->findChild<QGroupBox*>("infoGroup")->title(), Utf8("信息区域"));
  // Once the start-up is over the caption has its template text until its model is written.
  dialog->progress.EnterPhase(ui::Phase::Snapshot);
  // The widgets are read only after this, since a change in the dialog has to be carried over to
  // the window first.
  Settle();
  EXPECT_EQ(window->StateCaption()->text(), Utf8("下载进度"));
  EXPECT_FALSE(window->PauseButton()->isEnabled());
  // The button is the default one even while disabled. That is what lets Enter reach it as soon as
  // it is enabled, without the window changing its default button.
  EXPECT_TRUE(window->PauseButton()->isDefault());
  EXPECT_TRUE(window->CancelButton()->isEnabled());
  EXPECT_TRUE(window->DetailsButton()->isEnabled());
  EXPECT_EQ(window->windowTitle(), Utf8(ui::kWindowTitle));

  // The pages inside the tab control, 10 pixels in, 25 at the top below the tabs.
  for (int i = 0; i < 4; ++i) {
    // A page's geometry is relative to the tab control, so it is compared with the control's
    // rect(), which starts at 0,0, and not with its geometry() in the window.
    EXPECT_EQ(window->Page(i)->geometry(), window->Tabs()->rect().adjusted(10, 25, -10, -10));
  }
  QTabBar* bar = window->Tabs()->TabBar();
  ASSERT_EQ(bar->count(), 4);
  const char* tabTexts[] = {"种子信息", "下载信息", "文件信息", "日志信息"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(bar->tabText(i), Utf8(tabTexts[i]));
}

// Checks the conversion from dialog units to pixels in two ways: relative to the font, where only
// "larger" can be promised, and with given base units, where exact pixels can.
TEST_F(MainWindowTest, DialogUnitsFollowTheFont) {
  // The base units come from the font in use: a larger font gives a larger layout.
  QFont big = gui::DialogFont();
  big.setPixelSize(big.pixelSize() * 2);
  const gui::DialogUnits small(gui::DialogFont());
  const gui::DialogUnits large(big);
  EXPECT_GT(small.BaseX(), 0);
  EXPECT_GT(small.BaseY(), 0);
  EXPECT_GT(large.BaseX(), small.BaseX());
  EXPECT_GT(large.BaseY(), small.BaseY());
  // X is units * baseX / 4 and Y is units * baseY / 8, rounded to the nearest pixel with a half
  // going up. So 99 * 6 / 4 = 148.5 gives 149, 59 * 13 / 8 = 95.875 gives 96, and 314 * 13 / 8 =
  // 510.25 gives 510. Plain truncation would fail on 99, 59 and 437.
  const gui::DialogUnits classic(6, 13);  // the classic 8 point dialog font
  EXPECT_EQ(classic.Rect(99, 59, 50, 16), QRect(149, 96, 75, 26));
  EXPECT_EQ(classic.X(437), 656);
  EXPECT_EQ(classic.Y(314), 510);
}

TEST_F(MainWindowTest, DetailsExpandsThenCollapses) {
  // A fresh process starts collapsed; the toggle state is process-wide, so when the
  // whole binary runs in one process another test may have left it expanded.
  SetExpanded(false);
  ASSERT_EQ(window->frameGeometry().size(), kCollapsed);
  QTest::mouseClick(window->DetailsButton(), Qt::LeftButton);
  Settle();
  // The size is checked twice, in the dialog's model and on the real window, because the command
  // changes the model and the window has to follow it.
  EXPECT_EQ(QSize(dialog->controls.window.Width(), dialog->controls.window.Height()), kExpanded);
  EXPECT_EQ(window->frameGeometry().size(), kExpanded);
  EXPECT_TRUE(window->Tabs()->isVisible());
  // QRect::bottom() is the last row inside the rectangle, so this says that the tab control is not
  // cut off by the window's lower edge.
  EXPECT_GE(window->height(), window->Tabs()->geometry().bottom());

  QTest::mouseClick(window->DetailsButton(), Qt::LeftButton);
  Settle();
  EXPECT_EQ(QSize(dialog->controls.window.Width(), dialog->controls.window.Height()), kCollapsed);
  EXPECT_EQ(window->frameGeometry().size(), kCollapsed);
  // The group box with the progress area and the buttons fits the collapsed window.
  EXPECT_LE(window->findChild<QGroupBox*>("infoGroup")->geometry().bottom(), window->height());
  // The window cannot be resized by hand.
  EXPECT_EQ(window->minimumSize(), window->maximumSize());
}

TEST_F(MainWindowTest, ExactlyTheSelectedTabsPageIsVisible) {
  SetExpanded(true);
  EXPECT_EQ(VisiblePage(), 0);
  // The order goes both forwards and backwards and repeats 3 and 2, so a click on the tab already
  // selected must leave its page visible.
  const int sequence[] = {2, 0, 3, 3, 1, 2, 0, 1, 3, 2, 2, 1, 0};
  for (int tab : sequence) {
    SCOPED_TRACE(tab);
    ClickTab(tab);
    EXPECT_EQ(window->Tabs()->TabBar()->currentIndex(), tab);
    EXPECT_EQ(dialog->controls.infoTabs.CurSel(), tab);
    EXPECT_EQ(dialog->controls.currentPage.load(), tab);
    EXPECT_EQ(VisiblePage(), tab);
    // The real page and its model must agree on visibility, in addition to the index held by the
    // tab bar, the tab model and currentPage.
    EXPECT_EQ(window->Page(tab)->isVisible(), dialog->controls.pages[tab]->shown.IsVisible());
  }
}

TEST_F(MainWindowTest, PauseButtonAlternatesAndFollowsPaused) {
  RepairConfig& config = GetRepairConfig();
  // The presses below toggle this flag, so the expected texts and values hold only when it starts
  // out false. The second press also puts it back to false.
  ASSERT_FALSE(config.paused.load());
  dialog->controls.pauseButton.Enable(true);  // as a refresh in "downloading" does
  Settle();
  ASSERT_TRUE(window->PauseButton()->isEnabled());

  QTest::mouseClick(window->PauseButton(), Qt::LeftButton);
  Settle();
  EXPECT_EQ(window->PauseButton()->text(), Utf8("恢复修复"));
  EXPECT_TRUE(config.paused.load());

  QTest::mouseClick(window->PauseButton(), Qt::LeftButton);
  Settle();
  EXPECT_EQ(window->PauseButton()->text(), Utf8("暂停修复"));
  EXPECT_FALSE(config.paused.load());
}

TEST_F(MainWindowTest, EnterPressesPauseOnlyWhileEnabled) {
  RepairConfig& config = GetRepairConfig();
  ASSERT_FALSE(config.paused.load());
  window->CancelButton()->setFocus();  // Enter goes to the default button wherever the focus is

  // The key goes to the window with the pause button still disabled. It must do nothing at all:
  // neither pause nor fall through to the focused cancel button, which would ask the exit
  // question.
  QTest::keyClick(window.get(), Qt::Key_Return);
  Settle();
  EXPECT_FALSE(config.paused.load());
  EXPECT_TRUE(frontend.Asked().empty());  // and not to the cancel button

  dialog->controls.pauseButton.Enable(true);
  Settle();
  // This time the key goes to the widget with the focus, the cancel button, and must still press
  // pause. The keypad's Enter further down is a different key code and has to resume in the same
  // way.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  Settle();
  EXPECT_TRUE(config.paused.load());
  EXPECT_EQ(window->PauseButton()->text(), Utf8("恢复修复"));
  QTest::keyClick(window.get(), Qt::Key_Enter, Qt::KeypadModifier);
  Settle();
  EXPECT_FALSE(config.paused.load());
  EXPECT_TRUE(frontend.Asked().empty());
}

// The three ways to leave have to run the same command: one question each, and after "no" the
// window, its texts, the pause flag and the last state are as before.
TEST_F(MainWindowTest, CancelAnsweredNoChangesNothing) {
  struct Trigger {
    const char* name;
    std::function<void(gui::MainWindow&)> fire;
  };
  const Trigger triggers[] = {
      {"cancel button",
       [](gui::MainWindow& w) { QTest::mouseClick(w.CancelButton(), Qt::LeftButton); }},
      {"escape key", [](gui::MainWindow& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
      {"close box", [](gui::MainWindow& w) { w.close(); }},
  };
  dialog->controls.pauseButton.Enable(true);
  dialog->controls.statusText.SetText("数据下载中...");
  StateOf(*dialog).SetLastState("downloading");
  Settle();
  const bool pausedBefore = GetRepairConfig().paused.load();
  const QSize sizeBefore = window->frameGeometry().size();
  // Asked() keeps the questions of earlier rounds, so the expected count grows with each trigger:
  // 1, 2, then 3.
  size_t asks = 0;
  for (const Trigger& trigger : triggers) {
    SCOPED_TRACE(trigger.name);
    frontend.Script({MessageAnswer::No});
    trigger.fire(*window);
    // The command runs on a thread of its own; wait for it to return.
    ++asks;
    // Both conditions are needed. The question is recorded while the command is still waiting for
    // its answer, so the count alone would let the checks run before the command has finished with
    // it.
    ASSERT_TRUE(
        WaitUntil([&] { return frontend.Asked().size() == asks && !window->CancelRunning(); }));
    Settle();
    const auto asked = frontend.Asked();
    ASSERT_EQ(asked.size(), asks);
    EXPECT_EQ(asked.back().text, "您确定退出修复吗？");
    EXPECT_EQ(asked.back().caption, ui::kWindowTitle);
    EXPECT_EQ(asked.back().buttons, MessageButtons::YesNo);
    EXPECT_TRUE(asked.back().owned);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->frameGeometry().size(), sizeBefore);
    EXPECT_EQ(window->StatusText()->text(), Utf8("数据下载中..."));
    EXPECT_TRUE(window->PauseButton()->isEnabled());
    EXPECT_EQ(window->PauseButton()->text(), Utf8("暂停修复"));
    EXPECT_EQ(GetRepairConfig().paused.load(), pausedBefore);
    EXPECT_EQ(StateOf(*dialog).LastState(), "downloading");
  }
}

// An exit status keeps only the low 8 bits, so a process ending with -1 is seen as 255. If the
// process is still alive after the wait, the child ends with 0 and the test fails.
TEST_F(MainWindowTest, CancelAnsweredYesEndsTheProcessWithMinusOne) {
  EXPECT_EXIT(
      {
        frontend.Script({MessageAnswer::Yes});
        QTest::mouseClick(window->CancelButton(), Qt::LeftButton);
        QTest::qWait(60000);  // the end sequence runs beside the event loop
        std::fprintf(stderr, "still running\n");
        std::_Exit(0);
      },
      testing::ExitedWithCode(255), "");
}

TEST_F(MainWindowTest, CancelRunsOnceAtATime) {
  // The first request waits for its answer; every request meanwhile is dropped.
  frontend.HoldAnswers(true);
  // Two answers for five requests: the first request takes one, the three made while it waits must
  // take none, and the last one takes the other.
  frontend.Script({MessageAnswer::No, MessageAnswer::No});
  QTest::mouseClick(window->CancelButton(), Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&] { return frontend.Asked().size() == 1; }));
  EXPECT_TRUE(window->CancelRunning());
  QTest::mouseClick(window->CancelButton(), Qt::LeftButton);
  QTest::keyClick(window.get(), Qt::Key_Escape);
  window->close();
  Settle();
  // Only after the held answer is released can it be seen that the three requests were dropped and
  // not queued: a queued one would raise the count to 2.
  frontend.HoldAnswers(false);
  ASSERT_TRUE(WaitUntil([&] { return !window->CancelRunning(); }));
  EXPECT_EQ(frontend.Asked().size(), 1u);
  // Once it has returned, the command can be given again.
  QTest::mouseClick(window->CancelButton(), Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&] { return frontend.Asked().size() == 2 && !window->CancelRunning(); }));
  EXPECT_TRUE(window->isVisible());
}

// One way into the end sequence. The last state decides how many questions come before the end, so
// answers must hold one entry for each: one for "checking", two for "downloading".
struct EndCase {
  const char* title;
  const char* lastState;
  std::vector<MessageAnswer> answers;
};

TEST_F(MainWindowTest, WindowPaintsWhileTheEndRuns) {
  // 是 on the exit question, and on the restore question during the download: the end
  // sequence runs off the window's thread, which keeps painting until the process ends.
  const EndCase cases[] = {
      {"exit question", "checking", {MessageAnswer::Yes}},
      {"restore question", "downloading", {MessageAnswer::Yes, MessageAnswer::Yes}},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.title);
    // Each exit code names the step that failed: 4 when the end was not requested in time, 5 when
    // no paint came while it was held, 6 when the process outlived the release. The paint count is
    // taken only after the end has been requested, so earlier paints cannot satisfy the check.
    EXPECT_EXIT(
        {
          frontend.Script(c.answers);
          frontend.HoldEnd(true);
          StateOf(*dialog).SetLastState(c.lastState);
          PaintCounter paints(window.get());
          QTest::mouseClick(window->CancelButton(), Qt::LeftButton);
          if (!WaitUntil([&] { return frontend.EndRequested(); })) std::_Exit(4);
          const int before = paints.Count();
          window->update();
          if (!WaitUntil([&] { return paints.Count() > before; })) std::_Exit(5);
          std::fprintf(stderr, "painted while the end ran\n");
          frontend.HoldEnd(false);
          QTest::qWait(60000);
          std::_Exit(6);
        },
        testing::ExitedWithCode(255), "painted while the end ran");
  }
}

TEST_F(MainWindowTest, FilePageKeepsTheFileNamesOfLongPaths) {
  // An installation under a realistic path: the file names stay readable.
  const std::string install = "/home/player/Games/Quillon Online 游戏客户端 (正式版)";
  // The full path that goes into the list, and the file name that must still be readable once the
  // cell has shortened it.
  const std::vector<std::pair<std::string, std::string>> files = {
      {install + "/data/maps/c.map", "c.map"},
      {install + "/sound/d.snd", "d.snd"},
      {install + "/readme.txt", "readme.txt"},
  };
  ui::ListView& list = dialog->controls.fileInfoPage.listCtrl;
  for (size_t i = 0; i < files.size(); ++i) {
    list.InsertRow(static_cast<int>(i), files[i].first, static_cast<int64_t>(i));
    list.SetCell(static_cast<int>(i), 1, "1.2");
    list.SetCell(static_cast<int>(i), 2, "0");
    list.SetCell(static_cast<int>(i), 3, "100");
  }
  SetExpanded(true);
  ClickTab(2);
  Settle();
  QTableView* table = window->Page(2)->Table();
  const QAbstractItemModel* model = table->model();
  ASSERT_EQ(model->rowCount(), static_cast<int>(files.size()));
  // As the item delegate draws a cell: the text inside the focus margins, elided by the
  // view's mode.
  const int margin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
  for (int row = 0; row < model->rowCount(); ++row) {
    SCOPED_TRACE(files[row].first);
    const QModelIndex cell = model->index(row, 0);
    const QString full = cell.data().toString();
    EXPECT_EQ(full, QString::fromStdString(files[row].first));  // the model keeps the path
    EXPECT_EQ(cell.data(Qt::ToolTipRole).toString(), full);
    const int width = table->visualRect(cell).width() - 2 * margin;
    // A path that fits would not be shortened, and the check on the ending would then pass
    // whatever the elide mode. This makes sure that the mode is really put to the test.
    ASSERT_GT(table->fontMetrics().horizontalAdvance(full), width) << "the path fits whole";
    // Cutting the end, as Qt::ElideRight does, would lose the name. With the view's own mode the
    // first row must still end in "/c.map".
    const QString shown = table->fontMetrics().elidedText(full, table->textElideMode(), width);
    EXPECT_TRUE(shown.endsWith(QString::fromStdString("/" + files[row].second)))
        << shown.toStdString();
  }
}

// A click on the column already sorted by flips its direction; a click on another column selects
// that column with direction 1. From the initial 3 with direction 1, three clicks on column 3 give
// 0, 1, 0.
TEST_F(MainWindowTest, FilePageSortStateFollowsHeaderClicks) {
  SetExpanded(true);
  ClickTab(2);
  QHeaderView* header = window->Page(2)->Table()->horizontalHeader();
  ASSERT_EQ(header->count(), 4);
  ASSERT_EQ(window->Page(2)->Model()->headerData(3, Qt::Horizontal).toString(), Utf8("完成率(%)"));
  ASSERT_EQ(window->Page(2)->Model()->headerData(0, Qt::Horizontal).toString(), Utf8("文件名称"));
  // Clicks the middle of the section, away from its edges, where a press could start a resize
  // instead. The event goes to the viewport because the header is a scroll area and its section
  // positions are viewport coordinates.
  auto clickHeader = [&](int column) {
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    Settle();
  };
  const ui::CDialogFileInfo& page = dialog->controls.fileInfoPage;
  ASSERT_EQ(page.SortColumn(), 3);

  clickHeader(3);  // "完成率(%)" on a fresh page
  EXPECT_EQ(page.SortColumn(), 3);
  EXPECT_EQ(page.SortDirectionOf(3), 0);
  clickHeader(3);
  EXPECT_EQ(page.SortColumn(), 3);
  EXPECT_EQ(page.SortDirectionOf(3), 1);
  clickHeader(3);  // column 3 ascending (0) before the click elsewhere
  EXPECT_EQ(page.SortDirectionOf(3), 0);

  clickHeader(0);  // "文件名称"
  EXPECT_EQ(page.SortColumn(), 0);
  EXPECT_EQ(page.SortDirectionOf(0), 1);
  // Column 3 was left at 0. A result of 1 shows that returning to a column neither restores its
  // old direction nor flips it: a remembered 0 would fail here.
  clickHeader(3);  // back to "完成率(%)": direction 1 again, whatever it was
  EXPECT_EQ(page.SortColumn(), 3);
  EXPECT_EQ(page.SortDirectionOf(3), 1);
}

// Clicks a header on page 0 and then looks at the file page, whose sort state must still be the
// initial one, column 3 with direction 1.
TEST_F(MainWindowTest, OtherPagesIgnoreHeaderClicks) {
  SetExpanded(true);
  ClickTab(0);
  QHeaderView* header = window->Page(0)->Table()->horizontalHeader();
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2));
  Settle();
  EXPECT_EQ(dialog->controls.fileInfoPage.SortColumn(), 3);
  EXPECT_EQ(dialog->controls.fileInfoPage.SortDirectionOf(3), 1);
}

TEST_F(MainWindowTest, ColumnsTakeTheirTenthsOfTheListWidth) {
  struct Case {
    int tab;
    std::vector<std::pair<const char*, int>> columns;
  };
  // The shares on each page add up to 10, so the columns together fill the list except for what
  // the division by ten leaves over.
  const Case cases[] = {
      {0, {{"标题", 3}, {"相关信息", 7}}},
      {1, {{"标   题", 3}, {"相关信息", 7}}},
      {2, {{"文件名称", 5}, {"大小(MB)", 2}, {"区块数", 1}, {"完成率(%)", 2}}},
      {3, {{"时    间", 3}, {"日志信息", 7}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tab);
    QTableView* table = window->Page(c.tab)->Table();
    // The tenth is rounded down before it is multiplied. A list 625 pixels wide gives 62, so
    // shares of 3 and 7 become 186 and 434, and 5 pixels stay free. Computing 625 * 7 / 10 = 437
    // instead would not match.
    const int unit = table->width() / 10;
    ASSERT_GT(unit, 0);
    ASSERT_EQ(table->model()->columnCount(), static_cast<int>(c.columns.size()));
    for (int i = 0; i < static_cast<int>(c.columns.size()); ++i) {
      EXPECT_EQ(table->model()->headerData(i, Qt::Horizontal).toString(), Utf8(c.columns[i].first));
      EXPECT_EQ(table->columnWidth(i), c.columns[i].second * unit);
    }
    EXPECT_EQ(table->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_TRUE(table->showGrid());
  }
}

TEST_F(MainWindowTest, StaticControlsShowTheirModels) {
  // The start-up has to be left first: while it lasts, the window shows a busy bar and the
  // fetching caption in place of what these models hold.
  dialog->progress.EnterPhase(ui::Phase::Download);  // as the refresh pass finds it
  dialog->controls.statusText.SetText("初始化BT运行环境成功!\r\n");
  dialog->controls.stateCaption.SetText("数据下载中...");
  dialog->controls.progressBar.SetRange(0, 10000);
  dialog->controls.progressBar.SetPos(3750);
  dialog->controls.window.SetTitle("数据下载中 37%");
  dialog->controls.cancelButton.Enable(false);
  Settle();
  // The model's text ends in a line break, which the one-line label must not show.
  EXPECT_EQ(window->StatusText()->text(), Utf8("初始化BT运行环境成功!"));
  EXPECT_EQ(window->StateCaption()->text(), Utf8("数据下载中..."));
  EXPECT_EQ(window->ProgressBar()->minimum(), 0);
  EXPECT_EQ(window->ProgressBar()->maximum(), 10000);
  EXPECT_EQ(window->ProgressBar()->value(), 3750);
  EXPECT_EQ(window->windowTitle(), Utf8("数据下载中 37%"));
  EXPECT_FALSE(window->CancelButton()->isEnabled());
}

// QProgressBar shows a moving busy indicator instead of a percentage when its minimum and maximum
// are both 0.
bool Busy(const QProgressBar* bar) { return bar->minimum() == 0 && bar->maximum() == 0; }

TEST_F(MainWindowTest, StartUpShowsABusyBarAndItsCaption) {
  // A dialog not started yet is in its start-up: the metainfo is being fetched.
  ASSERT_EQ(dialog->progress.CurrentPhase(), ui::Phase::StartUp);
  EXPECT_TRUE(Busy(window->ProgressBar()));
  EXPECT_EQ(window->StateCaption()->text(), Utf8(ui::kFetchingMetainfoCaption));
  // The start-up sets the bar's range; the fetch still shows as busy.
  dialog->controls.progressBar.SetRange(0, ui::kProgressScale);
  dialog->controls.progressBar.SetPos(0);
  Settle();
  EXPECT_TRUE(Busy(window->ProgressBar()));

  // Step 1 on: the bar and the caption of the models.
  dialog->progress.EnterPhase(ui::Phase::Snapshot);
  Settle();
  EXPECT_FALSE(Busy(window->ProgressBar()));
  // The range written during the start-up was held back by the busy display but not lost: nobody
  // sets it again, yet it shows as soon as the phase changes.
  EXPECT_EQ(window->ProgressBar()->maximum(), ui::kProgressScale);
  // No caption has been written to the model so far, so the template's text appears.
  EXPECT_EQ(window->StateCaption()->text(), Utf8("下载进度"));
  dialog->progress.EnterPhase(ui::Phase::Download);
  dialog->controls.stateCaption.SetText(kDownloadingCaption);
  dialog->controls.progressBar.SetPos(2500);
  Settle();
  EXPECT_EQ(window->StateCaption()->text(), Utf8(kDownloadingCaption));
  EXPECT_EQ(window->ProgressBar()->value(), 2500);
}

TEST_F(MainWindowTest, StartUpThatEndsStopsTheBusyBar) {
  // A start-up ended by a failure or a cancel shows no fetch any more.
  for (const ui::Phase end : {ui::Phase::Failed, ui::Phase::Cancelled}) {
    SCOPED_TRACE(ui::PhaseName(end));
    // A new dialog for each end phase, since each one has to begin in the start-up. It is declared
    // before the window built on it, so the window is destroyed first and does not outlive its
    // dialog.
    CMendwellDlg other(frontend);
    other.SetupInfoTabs();
    gui::MainWindow shown(other);
    shown.show();
    Settle();
    ASSERT_TRUE(Busy(shown.ProgressBar()));
    other.progress.EnterPhase(end);
    Settle();
    EXPECT_FALSE(Busy(shown.ProgressBar()));
    EXPECT_NE(shown.StateCaption()->text(), Utf8(ui::kFetchingMetainfoCaption));
  }
}

TEST_F(MainWindowTest, MinimiseAndRestoreReachTheDialog) {
  ASSERT_FALSE(StateOf(*dialog).minimized.load());
  window->setWindowState(Qt::WindowMinimized);
  Settle();
  EXPECT_TRUE(StateOf(*dialog).minimized.load());
  window->setWindowState(Qt::WindowNoState);
  Settle();
  EXPECT_FALSE(StateOf(*dialog).minimized.load());
}

// Progress and log rows are written off the window's thread, and the window has to end up with the
// last position and with the rows complete and in order.
TEST_F(MainWindowTest, WritesFromAnotherThreadReachTheWindow) {
  dialog->progress.EnterPhase(ui::Phase::Download);
  dialog->controls.progressBar.SetRange(0, 10000);
  std::thread writer([&] {
    for (int i = 0; i < 500; ++i) {
      dialog->controls.progressBar.SetPos(i);
      dialog->controls.msgInfoPage.listCtrl.InsertRow(0, "line " + std::to_string(i), i);
      dialog->controls.msgInfoPage.listCtrl.SetCell(0, 1, "text " + std::to_string(i));
    }
  });
  // The window's thread is blocked here until the writer is done, so the writes must complete
  // without it. The window takes them over only in the wait that follows.
  writer.join();
  ASSERT_TRUE(WaitUntil([&] { return window->Page(3)->Model()->rowCount() == 500; }));
  EXPECT_EQ(window->ProgressBar()->value(), 499);
  const QAbstractItemModel* model = window->Page(3)->Model();
  EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("line 499"));
  EXPECT_EQ(model->index(0, 1).data().toString(), QStringLiteral("text 499"));
  EXPECT_EQ(model->index(499, 0).data().toString(), QStringLiteral("line 0"));
}

}  // namespace
}  // namespace mendwell::test
