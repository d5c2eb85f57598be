// A real main window over a real main dialog that is constructed but not started:
// no start-up, so no network and no repair threads.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <memory>

#include "MainWindow.h"
#include "ScriptedFrontend.h"
#include "support/DialogState.h"

namespace mendwell::test {

class WindowFixture : public testing::Test {
 protected:
  void SetUp() override {
    dialog = std::make_unique<CMendwellDlg>(frontend);
    // The start-up's steps that need no network: window size, tabs and pages.
    dialog->controls.window.Resize(ui::kWindowWidth, ui::kCollapsedHeight);
    dialog->SetupInfoTabs();
    dialog->controls.progressBar.SetRange(0, ui::kProgressScale);
    window = std::make_unique<gui::MainWindow>(*dialog);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    Settle();
  }
  void TearDown() override {
    window.reset();  // the window detaches from the models before they go
    dialog.reset();
  }

  // Delivers the renders the models have posted.
  static void Settle() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
  // Polls until done() holds; false after timeoutMs.
  static bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 30000) {
    return QTest::qWaitFor(done, timeoutMs);
  }
  // Index of the one visible page, -1 when none or several are visible.
  int VisiblePage() const {
    int found = -1;
    for (int i = 0; i < 4; ++i) {
      if (!window->Page(i)->isVisible()) continue;
      if (found != -1) return -1;
      found = i;
    }
    return found;
  }
  // Presses " 详细信息" until the window has the wanted size. The toggle state is
  // process-wide, so a test cannot assume the state a former test left.
  void SetExpanded(bool expanded) {
    for (int i = 0; i < 2 && (dialog->controls.window.Height() == 535) != expanded; ++i) {
      QTest::mouseClick(window->DetailsButton(), Qt::LeftButton);
      Settle();
    }
    ASSERT_EQ(dialog->controls.window.Height(), expanded ? 535 : 172);
  }
  void ClickTab(int index) {
    QTabBar* bar = window->Tabs()->TabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    Settle();
  }

  ScriptedFrontend frontend;
  std::unique_ptr<CMendwellDlg> dialog;
  std::unique_ptr<gui::MainWindow> window;
};

}  // namespace mendwell::test
