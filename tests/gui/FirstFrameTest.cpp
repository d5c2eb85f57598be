// The window's first frame on a real X server with a window manager (Xvfb and openbox,
// started here): every frame the window paints has the collapsed size, frame included,
// from the first one on. The window runs in a fresh copy of this binary on that display.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "MainWindow.h"
#include "ScriptedFrontend.h"
#include "VirtualDesktop.h"
#include "XcbConnection.h"
#include "support/DialogState.h"

namespace mendwell::test {
namespace {

constexpr const char* kDisplayVariable = "MENDWELL_GUI_FIRST_FRAME_DISPLAY";

class PaintedSizes : public QObject {
 public:
  explicit PaintedSizes(QWidget* widget) : widget(widget) { widget->installEventFilter(this); }
  std::vector<QSize> outer;  // the frame geometry at each paint

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // A paint while the window is hidden (its picture for the map) is no frame on screen.
    if (event->type() == QEvent::Paint && widget->isVisible())
      outer.push_back(widget->frameGeometry().size());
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
    allCollapsed = allCollapsed && size == QSize(ui::kWindowWidth, ui::kCollapsedHeight);
  }
  const QSize frame = window->frameGeometry().size() - window->size();
  std::fprintf(stderr, "frame %dx%d\n", frame.width(), frame.height());
  if (frame.isNull()) std::_Exit(4);  // no window manager frame: nothing was shown
  if (allCollapsed) std::fprintf(stderr, "every frame collapsed\n");
  std::fflush(stderr);
  std::_Exit(allCollapsed ? 0 : 1);
}

// The window's pixels as the X server holds them, read on a connection of this child's own.
QImage ReadWindowPixels(xcb_connection_t* connection, xcb_window_t id, QSize size) {
  const std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
      xcb_get_image_reply(connection,
                          xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, id, 0, 0,
                                        static_cast<uint16_t>(size.width()),
                                        static_cast<uint16_t>(size.height()), ~0u),
                          nullptr),
      &std::free);
  const int bytes = reply ? xcb_get_image_data_length(reply.get()) : 0;
  if (!reply || (reply->depth != 24 && reply->depth != 32) ||
      bytes != size.width() * size.height() * 4) {
    return {};
  }
  return QImage(xcb_get_image_data(reply.get()), size.width(), size.height(), size.width() * 4,
                QImage::Format_RGB32)
      .copy();
}

// The child: shows the window and, before it has handled a single event (so before it
// has painted anything), reads what the X server shows in it the moment it is mapped.
// That first frame must be the window's own picture, not what was under it.
[[noreturn]] void CaptureFirstFrame() {
  ScriptedFrontend frontend;
  auto* dialog = new CMendwellDlg(frontend);
  dialog->SetupInfoTabs();
  auto* window = new gui::MainWindow(*dialog);
  window->show();
  xcb_flush(gui::XcbConnection());

  xcb_connection_t* own = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(own)) std::_Exit(3);
  const auto id = static_cast<xcb_window_t>(window->winId());
  bool viewable = false;
  for (int i = 0; i < 3000 && !viewable; ++i) {
    const std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(own, xcb_get_window_attributes(own, id), nullptr),
        &std::free);
    viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    if (!viewable) usleep(10000);
  }
  if (!viewable) std::_Exit(4);
  const QSize size = window->size() * window->devicePixelRatio();
  const QImage shown = ReadWindowPixels(own, id, size);
  if (shown.isNull()) std::_Exit(5);
  const QImage painted = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
  if (painted.size() != size) std::_Exit(6);
  int differing = 0;
  for (int y = 0; y < size.height(); ++y) {
    for (int x = 0; x < size.width(); ++x) {
      if ((shown.pixel(x, y) & 0xffffff) != (painted.pixel(x, y) & 0xffffff)) ++differing;
    }
  }
  const int all = size.width() * size.height();
  std::fprintf(stderr, "%d of %d pixels of the first frame differ from the window's picture\n",
               differing, all);
  if (differing * 100 <= all) std::fprintf(stderr, "first frame painted\n");
  std::fflush(stderr);
  std::_Exit(differing * 100 <= all ? 0 : 1);
}

TEST(FirstFrameTest, FirstFrameShowsTheWindowsPicture) {
  const DesktopForChild desktop(kDisplayVariable, "1024x768x24");
  ASSERT_TRUE(desktop.Ready()) << "Xvfb and openbox are needed (scripts/install-deps): "
                               << desktop.Problem();
  EXPECT_EXIT(CaptureFirstFrame(), testing::ExitedWithCode(0), "first frame painted");
}

TEST(FirstFrameTest, WindowShowsItselfAtItsCollapsedSize) {
  const DesktopForChild desktop(kDisplayVariable, "1024x768x24");
  ASSERT_TRUE(desktop.Ready()) << "Xvfb and openbox are needed (scripts/install-deps): "
                               << desktop.Problem();
  EXPECT_EXIT(ShowAndReport(), testing::ExitedWithCode(0), "every frame collapsed");
}

}  // namespace
}  // namespace mendwell::test
