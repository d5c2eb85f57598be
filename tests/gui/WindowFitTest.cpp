// The window fits the available area of its screen at any scale factor: the model's
// pixel sizes where they fit, a shrunk layout (the pages giving up height first) where
// they do not, and a window that grows stays on the screen. The real window runs in a
// fresh copy of this binary on a screen of the size asked for: the offscreen platform
// with a screen of that size, or Xvfb with openbox where the window manager matters.
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QHeaderView>
#include <QScreen>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MainWindow.h"
#include "ScriptedFrontend.h"
#include "VirtualDesktop.h"
#include "WindowFit.h"
#include "XcbConnection.h"
#include "support/DialogState.h"
#include "support/TempDir.h"

namespace mendwell::test {
namespace {

using gui::FitWindow;
using gui::WindowFit;

constexpr const char* kChildVariable = "MENDWELL_GUI_FIT_CHILD";
constexpr const char* kFitsMark = "the window fits its screen";

TEST(FitWindowTest, KeepsTheWantedSizeWhenItFitsAndShrinksOtherwise) {
  struct Case {
    const char* name;
    QSize wanted, available;
    int pagesSlack;
    WindowFit expected;
  };
  const Case cases[] = {
      {"fits", {662, 172}, {1024, 768}, 0, {1, 0, {662, 172}}},
      {"fits exactly", {662, 535}, {662, 535}, 213, {1, 0, {662, 535}}},
      {"too narrow: all shrinks", {662, 172}, {512, 300}, 0, {512.0 / 662, 0, {512, 133}}},
      {"too low: the pages give up height", {662, 535}, {1024, 500}, 213, {1, 35, {662, 500}}},
      {"too narrow and too low: shrunk, then the pages give",
       {662, 535},
       {512, 300},
       213,
       {512.0 / 662, 114, {512, 300}}},
      {"pages at their least: all shrinks further",
       {662, 535},
       {1000, 200},
       213,
       {200.0 / 322, 132, {411, 200}}},
      {"collapsed and too low: all shrinks", {662, 172}, {1024, 86}, 0, {0.5, 0, {331, 86}}},
      {"nothing known of the screen", {662, 172}, {}, 0, {1, 0, {662, 172}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WindowFit fit = FitWindow(c.wanted, c.available, c.pagesSlack);
    EXPECT_DOUBLE_EQ(fit.scale, c.expected.scale);
    EXPECT_EQ(fit.pagesCut, c.expected.pagesCut);
    EXPECT_EQ(fit.client, c.expected.client);
  }
}

TEST(FitWindowTest, NeverLargerThanTheAvailableArea) {
  const QSize wantedSizes[] = {{662, 172}, {662, 535}, {1324, 1070}};
  for (const QSize wanted : wantedSizes) {
    for (int width = 120; width <= 1400; width += 37) {
      for (int height = 60; height <= 1100; height += 29) {
        for (const int slack : {0, 213}) {
          const WindowFit fit = FitWindow(wanted, {width, height}, slack);
          SCOPED_TRACE(testing::Message() << wanted.width() << "x" << wanted.height() << " in "
                                          << width << "x" << height << " slack " << slack);
          ASSERT_LE(fit.client.width(), width);
          ASSERT_LE(fit.client.height(), height);
          ASSERT_GT(fit.scale, 0);
          ASSERT_LE(fit.scale, 1);
          ASSERT_LE(fit.pagesCut, slack * fit.scale + 1);  // the pages keep their least height
          if (wanted.width() <= width && wanted.height() <= height) {
            ASSERT_EQ(fit.client, wanted);  // the model's size where it fits
          }
        }
      }
    }
  }
}

struct ScreenCase {
  const char* name;
  QSize screen;  // device pixels
  const char* scaleFactor;
  bool expanded;
  bool placedLow;  // moved to the screen's bottom right corner before it grows
};

void PrintTo(const ScreenCase& c, std::ostream* out) { *out << c.name; }

// Where the window is, in device pixels: on X11 as the server has it (free of the
// rounding of fractional scale factors), elsewhere as the platform tells.
struct Placement {
  QRect frame;   // the window with the frame the window manager draws
  QRect client;  // the window's own area, all its controls
};

Placement DevicePlacement(QWidget* window) {
  const qreal ratio = window->devicePixelRatio();
  const auto device = [ratio](const QRect& r) {
    return QRect(r.topLeft() * ratio, r.size() * ratio);
  };
  const Placement logical{device(window->frameGeometry()), device(window->geometry())};
  xcb_connection_t* connection = gui::XcbConnection();
  if (!connection) return logical;
  const auto client = static_cast<xcb_window_t>(window->winId());
  const auto geometryOf = [connection](xcb_window_t id) {
    return std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)>(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr), &std::free);
  };
  xcb_window_t frame = client;
  xcb_window_t root = 0;
  for (int depth = 0; depth < 16; ++depth) {
    const std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, frame), nullptr), &std::free);
    if (!tree) return logical;
    root = tree->root;
    if (tree->parent == tree->root) break;
    frame = tree->parent;
  }
  const auto frameGeometry = geometryOf(frame);
  const auto clientGeometry = geometryOf(client);
  const std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> at(
      xcb_translate_coordinates_reply(
          connection, xcb_translate_coordinates(connection, client, root, 0, 0), nullptr),
      &std::free);
  if (!frameGeometry || !clientGeometry || !at) return logical;
  const int border = frameGeometry->border_width;
  return {QRect(frameGeometry->x, frameGeometry->y, frameGeometry->width + 2 * border,
                frameGeometry->height + 2 * border),
          QRect(at->dst_x, at->dst_y, clientGeometry->width, clientGeometry->height)};
}

// Whole on the screen as far as a player needs it: no larger than the screen, the window's
// own area (every control) and the title bar with its close box inside it. A window
// manager may leave a border of a window as wide as the screen just outside it.
bool OnScreen(const Placement& placed, const QRect& screen) {
  const QRect titleBar(placed.client.left(), placed.frame.top(), placed.client.width(),
                       placed.client.top() - placed.frame.top());
  return placed.frame.width() <= screen.width() && placed.frame.height() <= screen.height() &&
         screen.contains(placed.client) && (titleBar.isEmpty() || screen.contains(titleBar));
}

// The whole widget inside each of its parents up to the window: nothing of it is cut.
bool WholeInWindow(const QWidget* widget, const QWidget* window) {
  for (const QWidget* w = widget; w != window; w = w->parentWidget()) {
    if (!w->parentWidget() || !w->parentWidget()->rect().contains(w->geometry())) return false;
  }
  return true;
}

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

std::string Text(const QRect& rect) {
  return std::to_string(rect.x()) + "," + std::to_string(rect.y()) + " " +
         std::to_string(rect.width()) + "x" + std::to_string(rect.height());
}

// The child: the window on the screen of the case; every control whole and on the screen.
[[noreturn]] void ShowOnScreen(const ScreenCase& c) {
  ScriptedFrontend frontend;
  auto* dialog = new CMendwellDlg(frontend);
  dialog->SetupInfoTabs();
  auto* window = new gui::MainWindow(*dialog);
  window->show();
  if (!QTest::qWaitForWindowExposed(window, 30000)) Fail("never shown");
  QTest::qWait(300);  // the window manager's placement
  const QRect area = window->screen()->availableGeometry();
  if (c.placedLow) {
    const QSize outer = window->frameGeometry().size();
    window->move(area.right() + 1 - outer.width(), area.bottom() + 1 - outer.height());
    if (!QTest::qWaitFor([&] { return window->frameGeometry().bottom() == area.bottom(); }, 5000))
      Fail("not moved to the bottom of the screen");
  }
  if (c.expanded) dialog->OnDetails();
  // The window manager applies sizes and places later: wait for it, then check.
  const qreal ratio = window->devicePixelRatio();
  const QRect screen(area.topLeft() * ratio, area.size() * ratio);
  (void)QTest::qWaitFor([&] { return OnScreen(DevicePlacement(window), screen); }, 5000);
  QTest::qWait(300);

  const QRect outer = window->frameGeometry();
  const Placement placed = DevicePlacement(window);
  std::fprintf(stderr, "screen %s: frame %s, client %s (device pixels), scale %.3f, cut %d\n",
               Text(screen).c_str(), Text(placed.frame).c_str(), Text(placed.client).c_str(),
               window->Fit().scale, window->Fit().pagesCut);
  if (!OnScreen(placed, screen)) Fail("the window leaves the screen");
  const QSize model = window->ModelSize();
  const bool modelFits = model.width() <= area.width() && model.height() <= area.height();
  if (modelFits && outer.size() != model) Fail("the model's size fits but is not kept");
  if (!modelFits && window->Fit().scale == 1 && window->Fit().pagesCut == 0)
    Fail("too large for the screen, yet not shrunk");

  std::vector<QWidget*> controls = {window->PauseButton(),
                                    window->CancelButton(),
                                    window->DetailsButton(),
                                    window->StateCaption(),
                                    window->StatusText(),
                                    window->ProgressBar(),
                                    window->findChild<QGroupBox*>("infoGroup")};
  if (c.expanded) {
    const int page = dialog->controls.currentPage.load();
    controls.insert(controls.end(),
                    {window->Tabs(), window->Tabs()->TabBar(), window->Page(page)->Table()});
    // The list keeps room for a few rows.
    const QTableView* table = window->Page(page)->Table();
    if (table->viewport()->height() < 3 * table->verticalHeader()->defaultSectionSize())
      Fail("the list has no room for three rows");
    // The page lies below the tabs, covering none of them.
    if (window->Page(page)->geometry().top() <= window->Tabs()->TabBar()->geometry().bottom())
      Fail("the page covers the tabs");
  }
  if (window->Tabs()->isVisible() != c.expanded) Fail("the pages' visibility");
  for (QWidget* control : controls) {
    const std::string name = control->objectName().toStdString();
    if (!control->isVisible()) Fail(name + " is not shown");
    // Whole in a window that is whole on the screen.
    if (!WholeInWindow(control, window)) Fail(name + " is cut: " + Text(control->geometry()));
  }
  std::fprintf(stderr, "%s\n", kFitsMark);
  std::fflush(stderr);
  std::_Exit(0);
}

// Sets a variable for the fresh process and restores it afterwards.
class ChildVariable {
 public:
  ChildVariable(const char* name, const std::string& value) : name(name) {
    if (const char* old = std::getenv(name)) before = old;
    setenv(name, value.c_str(), 1);
  }
  ~ChildVariable() {
    if (before) {
      setenv(name, before->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ChildVariable(const ChildVariable&) = delete;
  ChildVariable& operator=(const ChildVariable&) = delete;

 private:
  const char* name;
  std::optional<std::string> before;
};

std::string CaseName(const testing::TestParamInfo<ScreenCase>& info) {
  std::string name = info.param.name;
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}

class OffscreenFitTest : public testing::TestWithParam<ScreenCase> {};

TEST_P(OffscreenFitTest, WindowFitsItsScreen) {
  const ScreenCase& c = GetParam();
  std::unique_ptr<TempDir> temp;
  std::vector<std::unique_ptr<ChildVariable>> variables;
  if (!std::getenv(kChildVariable)) {
    temp = std::make_unique<TempDir>();
    const std::string config = temp->Join("screen.json");
    WriteFile(config, "{\"screens\": [{\"name\": \"fit\", \"x\": 0, \"y\": 0, \"width\": " +
                          std::to_string(c.screen.width()) +
                          ", \"height\": " + std::to_string(c.screen.height()) +
                          ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}");
    variables.push_back(std::make_unique<ChildVariable>(kChildVariable, "1"));
    variables.push_back(
        std::make_unique<ChildVariable>("QT_QPA_PLATFORM", "offscreen:configfile=" + config));
    variables.push_back(std::make_unique<ChildVariable>("QT_SCALE_FACTOR", c.scaleFactor));
  }
  EXPECT_EXIT(ShowOnScreen(c), testing::ExitedWithCode(0), kFitsMark);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, OffscreenFitTest,
    testing::Values(ScreenCase{"1024x600 at 2 collapsed", {1024, 600}, "2", false, false},
                    ScreenCase{"1024x600 at 2 expanded", {1024, 600}, "2", true, false},
                    ScreenCase{"1024x768 expanded from low", {1024, 768}, "1", true, true},
                    ScreenCase{"1024x600 expanded from low", {1024, 600}, "1", true, true},
                    ScreenCase{"800x600 at 1_5 expanded", {800, 600}, "1.5", true, false},
                    ScreenCase{"1280x1024 expanded", {1280, 1024}, "1", true, false}),
    CaseName);

class DesktopFitTest : public testing::TestWithParam<ScreenCase> {};

TEST_P(DesktopFitTest, WindowFitsItsScreen) {
  const ScreenCase& c = GetParam();
  const DesktopForChild desktop(kChildVariable, std::to_string(c.screen.width()) + "x" +
                                                    std::to_string(c.screen.height()) + "x24");
  ASSERT_TRUE(desktop.Ready()) << "Xvfb and openbox are needed (scripts/install-deps): "
                               << desktop.Problem();
  const ChildVariable scale("QT_SCALE_FACTOR", c.scaleFactor);
  EXPECT_EXIT(ShowOnScreen(c), testing::ExitedWithCode(0), kFitsMark);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, DesktopFitTest,
    testing::Values(ScreenCase{"1024x600 at 2 collapsed", {1024, 600}, "2", false, false},
                    ScreenCase{"1024x600 at 2 expanded", {1024, 600}, "2", true, false},
                    ScreenCase{"1024x768 expanded", {1024, 768}, "1", true, false},
                    ScreenCase{"1024x768 expanded from low", {1024, 768}, "1", true, true}),
    CaseName);

}  // namespace
}  // namespace mendwell::test
