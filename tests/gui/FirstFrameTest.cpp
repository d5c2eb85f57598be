// The window's first frame on a real X server with a window manager (Xvfb and openbox,
// started here): every frame the window paints has the collapsed size, frame included,
// from the first one on. The window runs in a fresh copy of this binary on that display.
#include <gtest/gtest.h>

#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "MainWindow.h"
#include "ScriptedFrontend.h"
#include "VirtualDesktop.h"
#include "app/CMendwellDlg.h"

namespace mendwell::test {
namespace {

constexpr const char* kDisplayVariable = "MENDWELL_GUI_FIRST_FRAME_DISPLAY";

class PaintedSizes : public QObject {
 public:
  explicit PaintedSizes(QWidget* widget) : widget(widget) { widget->installEventFilter(this); }
  std::vector<QSize> outer;  // the frame geometry at each paint

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) outer.push_back(widget->frameGeometry().size());
    return false;
  }

 private:
  QWidget* widget;
};

// The child: shows the window as the program does and reports every painted size.
[[noreturn]] void ShowAndReport() {
  ScriptedFrontend frontend;
  auto* dialog = new CMendwellDlg(frontend);
  dialog->SetupInfoTabs();
  auto* window = new gui::MainWindow(*dialog);
  PaintedSizes painted(window);
  window->show();
  if (!QTest::qWaitForWindowExposed(window, 30000)) std::_Exit(3);
  QTest::qWait(1500);  // the manager's later adjustments, if any, get painted too
  bool allCollapsed = !painted.outer.empty();
  for (const QSize& size : painted.outer) {
    std::fprintf(stderr, "painted at %dx%d\n", size.width(), size.height());
    allCollapsed = allCollapsed && size == QSize(kWindowWidth, kCollapsedHeight);
  }
  const QSize frame = window->frameGeometry().size() - window->size();
  std::fprintf(stderr, "frame %dx%d\n", frame.width(), frame.height());
  if (frame.isNull()) std::_Exit(4);  // no window manager frame: nothing was shown
  if (allCollapsed) std::fprintf(stderr, "every frame collapsed\n");
  std::fflush(stderr);
  std::_Exit(allCollapsed ? 0 : 1);
}

TEST(FirstFrameTest, WindowShowsItselfAtItsCollapsedSize) {
  const DesktopForChild desktop(kDisplayVariable, "1024x768x24");
  ASSERT_TRUE(desktop.Ready()) << "Xvfb and openbox are needed (scripts/install-deps): "
                               << desktop.Problem();
  EXPECT_EXIT(ShowAndReport(), testing::ExitedWithCode(0), "every frame collapsed");
}

}  // namespace
}  // namespace mendwell::test
