// The window driven by keyboard: Tab and Shift+Tab visit the buttons, the tab bar and
// the shown page's list, each once, in template order; a list is one stop (Tab leaves it
// instead of walking its cells); hidden pages (collapsed window, pages not selected)
// never take the focus.
#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QTableView>
#include <string>
#include <vector>

#include "WindowFixture.h"

namespace mendwell::test {
namespace {

class KeyboardTest : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }

  // The widgets that hold the focus, from start on, as key is pressed until the focus
  // comes back to start (at most 3 rounds of the expected cycle: a trap shows as more).
  static std::vector<QWidget*> FocusCycle(QWidget* start, Qt::Key key) {
    start->setFocus(Qt::TabFocusReason);
    std::vector<QWidget*> seen{QApplication::focusWidget()};
    for (int i = 0; i < 30; ++i) {
      QTest::keyClick(QApplication::focusWidget(), key);
      QWidget* now = QApplication::focusWidget();
      if (now == seen.front()) break;
      seen.push_back(now);
    }
    return seen;
  }

  static std::string Names(const std::vector<QWidget*>& widgets) {
    std::string names;
    for (QWidget* widget : widgets) {
      names += (widget ? widget->objectName().toStdString() : std::string("(none)")) + " ";
    }
    return names;
  }

  // Tab from the first widget visits exactly the widgets in order and comes back;
  // Shift+Tab goes the other way round.
  void ExpectCycle(const std::vector<QWidget*>& expected) {
    EXPECT_EQ(Names(FocusCycle(expected.front(), Qt::Key_Tab)), Names(expected));
    std::vector<QWidget*> backwards{expected.front()};
    backwards.insert(backwards.end(), expected.rbegin(), expected.rend() - 1);
    EXPECT_EQ(Names(FocusCycle(expected.front(), Qt::Key_Backtab)), Names(backwards));
  }

  void FillPage(int tab, int rows) {
    ui::ListView& list = dialog->controls.pages[tab]->listCtrl;
    for (int row = 0; row < rows; ++row) {
      list.InsertRow(row, "row " + std::to_string(row), row);
      list.SetCell(row, 1, "value " + std::to_string(row));
    }
    Settle();
  }
};

TEST_F(KeyboardTest, CollapsedWindowCyclesThroughItsButtonsOnly) {
  SetExpanded(false);
  EXPECT_FALSE(window->Tabs()->isVisible());
  // The pause button takes part once it is enabled (as in the download).
  ExpectCycle({window->CancelButton(), window->DetailsButton()});
  dialog->controls.pauseButton.Enable(true);
  Settle();
  ExpectCycle({window->PauseButton(), window->CancelButton(), window->DetailsButton()});
}

TEST_F(KeyboardTest, ExpandedWindowVisitsTheTabBarAndTheShownListOnce) {
  dialog->controls.pauseButton.Enable(true);
  SetExpanded(true);
  for (int tab = 0; tab < 4; ++tab) {
    SCOPED_TRACE(tab);
    FillPage(tab, 16);
    ClickTab(tab);
    ExpectCycle({window->PauseButton(), window->CancelButton(), window->DetailsButton(),
                 window->Tabs()->TabBar(), window->Page(tab)->Table()});
  }
}

TEST_F(KeyboardTest, TabLeavesAListInsteadOfWalkingItsCells) {
  SetExpanded(true);
  FillPage(1, 16);
  ClickTab(1);
  QTableView* table = window->Page(1)->Table();
  table->setFocus(Qt::TabFocusReason);
  table->setCurrentIndex(table->model()->index(3, 0));
  const QModelIndex before = table->currentIndex();
  QTest::keyClick(table, Qt::Key_Tab);
  EXPECT_NE(QApplication::focusWidget(), table);
  EXPECT_EQ(table->currentIndex(), before);
  table->setFocus(Qt::TabFocusReason);
  QTest::keyClick(table, Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), window->Tabs()->TabBar());
  EXPECT_EQ(table->currentIndex(), before);
  // Within the list the arrow keys move.
  table->setFocus(Qt::TabFocusReason);
  QTest::keyClick(table, Qt::Key_Down);
  EXPECT_EQ(table->currentIndex().row(), before.row() + 1);
}

TEST_F(KeyboardTest, ArrowsOnTheTabBarChooseThePageTabThenEntersIt) {
  SetExpanded(true);
  ClickTab(0);
  QTabBar* bar = window->Tabs()->TabBar();
  bar->setFocus(Qt::TabFocusReason);
  for (int tab = 1; tab < 4; ++tab) {
    SCOPED_TRACE(tab);
    QTest::keyClick(bar, Qt::Key_Right);
    Settle();
    EXPECT_EQ(dialog->controls.currentPage.load(), tab);
    EXPECT_EQ(VisiblePage(), tab);
    QTest::keyClick(bar, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), window->Page(tab)->Table());
    bar->setFocus(Qt::TabFocusReason);
  }
}

TEST_F(KeyboardTest, CollapsingTakesTheFocusOutOfThePages) {
  SetExpanded(true);
  FillPage(0, 4);
  ClickTab(0);
  window->Page(0)->Table()->setFocus(Qt::TabFocusReason);
  ASSERT_EQ(QApplication::focusWidget(), window->Page(0)->Table());
  dialog->OnDetails();  // collapsed by the command, the focus where it was
  Settle();
  ASSERT_EQ(dialog->controls.window.Height(), 172);
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  EXPECT_FALSE(window->Tabs()->isAncestorOf(focus)) << focus->objectName().toStdString();
  EXPECT_TRUE(focus->isVisible());
}

// The pixels along a button's frame, `inset` pixels in from its edge (corners left out).
std::vector<QRgb> Ring(const QImage& image, int inset) {
  std::vector<QRgb> pixels;
  const int right = image.width() - 1 - inset;
  const int bottom = image.height() - 1 - inset;
  for (int x = inset + 3; x <= right - 3; ++x) {
    pixels.push_back(image.pixel(x, inset));
    pixels.push_back(image.pixel(x, bottom));
  }
  for (int y = inset + 3; y <= bottom - 3; ++y) {
    pixels.push_back(image.pixel(inset, y));
    pixels.push_back(image.pixel(right, y));
  }
  return pixels;
}

// Two buttons never look focused at once: the default button keeps its ring, the focused
// one shows a ring of its own inside its frame.
TEST_F(KeyboardTest, TheFocusedButtonLooksUnlikeTheDefaultOne) {
  dialog->controls.pauseButton.Enable(true);  // the default button, as while downloading
  Settle();
  QPushButton* pause = window->PauseButton();
  QPushButton* cancel = window->CancelButton();
  ASSERT_TRUE(pause->isDefault());
  ASSERT_EQ(pause->size(), cancel->size());
  // By the keyboard, as a player moves it (the style shows a focus the keyboard moved).
  cancel->setFocus(Qt::TabFocusReason);
  QTest::keyClick(cancel, Qt::Key_Backtab);
  Settle();
  ASSERT_EQ(QApplication::focusWidget(), pause);
  const QImage pauseFocused = pause->grab().toImage();
  const QImage cancelPlain = cancel->grab().toImage();
  QTest::keyClick(pause, Qt::Key_Tab);
  Settle();
  ASSERT_EQ(QApplication::focusWidget(), cancel);
  const QImage pauseDefault = pause->grab().toImage();
  const QImage cancelFocused = cancel->grab().toImage();
  for (const int inset : {0, 1}) {  // the outline
    SCOPED_TRACE(inset);
    EXPECT_NE(Ring(pauseDefault, inset), Ring(cancelFocused, inset)) << "both look focused";
    EXPECT_EQ(Ring(cancelFocused, inset), Ring(cancelPlain, inset));  // the focus is no outline
  }
  EXPECT_NE(Ring(cancelFocused, 3), Ring(cancelPlain, 3));  // it is the ring inside
  EXPECT_NE(Ring(pauseFocused, 3), Ring(pauseDefault, 3));  // on the default button too
}

}  // namespace
}  // namespace mendwell::test
