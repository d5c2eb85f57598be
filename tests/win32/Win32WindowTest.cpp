// The Windows window (mendwell.exe of the Windows build) under wine on a virtual display: it
// starts and says it fetches the metainfo; with a metainfo server that never answers, the
// keyboard (Esc, Space, Alt-F4, then Enter for 是) ends it with -1; a real repair of a
// small client from the Linux publisher (mendwell-publish serve with opentracker, on loopback)
// shows the five steps and 修复成功完成, 取消修复 with 是 leaves with 0 and every file is as
// the publisher's; the pages show what the Qt window's pages show for the same repair (the
// Linux mendwell on a twin copy). The
// Windows build is scripts/windows-build's; without it the tests say so and skip.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "gui/ProgramRun.h"
#include "gui/VirtualDesktop.h"
#include "repair/RepairTexts.h"
#include "support/CliProcess.h"
#include "support/ClientFolder.h"
#include "support/SilentServer.h"
#include "support/TempDir.h"
#include "support/TestSwarm.h"
#include "support/Wait.h"
#include "ui/WindowTexts.h"

namespace mendwell::test {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

const fs::path kWindowsBuild = MENDWELL_WINDOWS_BUILD_DIR;
const fs::path kWindowProgram = kWindowsBuild / "win32" / "mendwell.exe";
const fs::path kWinePrefix = kWindowsBuild / "wine";
const std::string kWine = "/usr/lib/wine/wine64";
const std::string kTitle = ui::kWindowTitle;
const std::string kQtWindow = MENDWELL_BINARY_DIR "/gui/mendwell";

// Why the Windows window cannot be run here; empty when it can.
std::string Missing() {
  if (!fs::exists(kWine)) return "wine64 is not installed (scripts/install-deps windows)";
  if (!fs::exists(kWindowProgram))
    return "no Windows build in " + kWindowsBuild.string() + " (scripts/windows-build)";
  if (!fs::exists(kWinePrefix / ".mendwell-ready"))
    return "the Windows build's wine prefix is not made (scripts/windows/wine-session start)";
  // A session booted without a display shows no window: the runner boots it on one.
  if (!std::getenv("MENDWELL_WINE_SESSION_DISPLAY"))
    return "run by scripts/windows/window-tests, which boots the wine session on a display";
  for (const char* tool : {"xdotool", "Xvfb"})
    if (RunShellCommand(std::string("command -v ") + tool).exitCode != 0)
      return std::string(tool) + " is missing (scripts/install-deps)";
  return {};
}

// A Linux path as a Windows program under wine names it.
std::string WinePath(const fs::path& path) {
  std::string text = "Z:" + fs::absolute(path).string();
  for (char& c : text)
    if (c == '/') c = '\\';
  return text;
}

// The window title as a pattern of xdotool's search: its brackets and dots as themselves.
std::string TitlePattern() {
  std::string pattern;
  for (char c : kTitle) {
    if (c == '(' || c == ')' || c == '.') pattern += '\\';
    pattern += c;
  }
  return pattern;
}

struct Picture {
  uint32_t width = 0, height = 0;
  size_t colours = 0;  // distinct colours among its pixels
};

// The window's own PNG (8-bit RGB, rows unfiltered, as mendwell.exe writes it).
Picture ReadPicture(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto big32 = [&](size_t at) {
    return static_cast<uint32_t>(
        static_cast<uint8_t>(bytes[at]) << 24 | static_cast<uint8_t>(bytes[at + 1]) << 16 |
        static_cast<uint8_t>(bytes[at + 2]) << 8 | static_cast<uint8_t>(bytes[at + 3]));
  };
  Picture picture;
  std::string packed;
  for (size_t at = 8; at + 8 <= bytes.size();) {
    const uint32_t length = big32(at);
    const std::string type = bytes.substr(at + 4, 4);
    if (type == "IHDR") {
      picture.width = big32(at + 8);
      picture.height = big32(at + 12);
    }
    if (type == "IDAT") packed += bytes.substr(at + 8, length);
    at += 12 + length;
  }
  const size_t row = 1 + static_cast<size_t>(picture.width) * 3;
  std::string raw(row * picture.height, '\0');
  uLongf rawSize = static_cast<uLongf>(raw.size());
  if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &rawSize,
                 reinterpret_cast<const Bytef*>(packed.data()),
                 static_cast<uLong>(packed.size())) != Z_OK)
    return {};
  std::set<uint32_t> colours;
  for (size_t y = 0; y < picture.height; ++y)
    for (size_t x = 0; x < picture.width; ++x) {
      const char* pixel = raw.data() + y * row + 1 + x * 3;
      colours.insert(static_cast<uint8_t>(pixel[0]) << 16 | static_cast<uint8_t>(pixel[1]) << 8 |
                     static_cast<uint8_t>(pixel[2]));
    }
  picture.colours = colours.size();
  return picture;
}

// An X server of its own, without a window manager: wine draws its windows' frames itself.
class Display {
 public:
  explicit Display(const std::string& screen = "1280x800x24") {
    const std::string numberFile = temp.Join("display");
    server = std::make_unique<Child>(std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen",
                                                              "0", screen, "-nolisten", "tcp"},
                                     numberFile);
    WaitUntil(
        [&] {
          std::ifstream in(numberFile);
          std::string number;
          if (in >> number) name = ":" + number;
          return !name.empty();
        },
        seconds(20), std::chrono::milliseconds(50));
  }
  const std::string& Name() const { return name; }
  // A shell command with this display.
  ProgramRun Run(const std::string& command) const {
    return RunShellCommand("DISPLAY=" + name + " " + command);
  }
  // The X windows titled with the window title, newest last.
  std::vector<std::string> Windows() const {
    std::istringstream ids(Run("xdotool search --name '^" + TitlePattern() + "$'").output);
    std::vector<std::string> found;
    for (std::string id; ids >> id;)
      if (id.find_first_not_of("0123456789") == std::string::npos) found.push_back(id);
    return found;
  }

 private:
  TempDir temp;
  std::unique_ptr<Child> server;
  std::string name;
};

// mendwell.exe under wine on the display, its engine on loopback.
std::unique_ptr<CliProcess> StartWindow(const Display& display, const fs::path& install,
                                        std::vector<std::string> options = {},
                                        CliProcess::Env extra = {}) {
  std::vector<std::string> args = {kWindowProgram.string(), "--install-dir", WinePath(install)};
  args.insert(args.end(), options.begin(), options.end());
  CliProcess::Env env = LoopbackEngineEnv();
  env.insert(
      env.end(),
      {{"WINEPREFIX", kWinePrefix.string()}, {"WINEDEBUG", "-all"}, {"DISPLAY", display.Name()}});
  env.insert(env.end(), extra.begin(), extra.end());
  return std::make_unique<CliProcess>(args, env, kWine);
}

// Waits until count windows with the title exist; false when they do not come in time.
bool WaitForWindows(const Display& display, size_t count, seconds timeout = seconds(60)) {
  return WaitUntil([&] { return display.Windows().size() >= count; }, timeout,
                   std::chrono::milliseconds(100));
}

// The keys as a player presses them on the main window: the first, then, once the question
// box is up, the second on the box (focused as a window manager would: the session's other
// windows, of other tests, may hold wine's foreground).
void PressAndAnswer(const Display& display, const std::string& key, const std::string& answer) {
  const std::string main = display.Windows().front();
  // wine takes the focus a moment after X gives it; a key before that is lost, so the key
  // is pressed again while no question came (a press while the command asks is dropped).
  bool asked = false;
  for (int attempt = 0; attempt < 4 && !asked; ++attempt) {
    display.Run("xdotool windowfocus --sync " + main + " sleep 0.3 key " + key);
    asked = WaitForWindows(display, 2, seconds(5));
  }
  ASSERT_TRUE(asked) << "no question after " << key;
  std::vector<std::string> windows = display.Windows();
  std::erase(windows, main);
  ASSERT_FALSE(windows.empty());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the box is drawn
  display.Run("xdotool windowfocus --sync " + windows.back() + " sleep 0.3 key " + answer);
}

class Win32WindowTest : public testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = Missing(); !why.empty()) GTEST_SKIP() << why;
  }
};

// A repair whose metainfo never comes: the window is up, fetching, until the keyboard ends it.
struct SilentRepair {
  TempDir temp;
  fs::path install = temp.Path() / "install";
  SilentServer server;
  SilentRepair() {
    WriteClientFolder(install, DefaultClientLayout());
    WriteRepairConfig(install, server.Url("/client.torrent"));
  }
};

TEST_F(Win32WindowTest, StartsAndWaitsForTheMetainfo) {
  SilentRepair repair;
  Display display;
  ASSERT_FALSE(display.Name().empty());
  auto window = StartWindow(
      display, repair.install,
      {"--screenshot", WinePath(repair.temp.Path() / "start.png"), "--screenshot-delay", "3"});
  ASSERT_TRUE(WaitForWindows(display, 1)) << window->Stderr();
  // The picture is taken while the fetch hangs: the window answered for 3 s and wrote it.
  const CliResult result = window->Wait(seconds(60));
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // The expanded window, drawn: its controls and Chinese texts in many shades, not a blank.
  const Picture picture = ReadPicture(repair.temp.Path() / "start.png");
  EXPECT_GE(picture.width, 600u);
  EXPECT_GE(picture.height, 450u);
  EXPECT_GE(picture.colours, 16u);
  EXPECT_GE(repair.server.Connections(), 1) << "the window did not ask for the metainfo";
}

TEST_F(Win32WindowTest, FitsItsScreenAtTwiceTheDpi) {
  // At 200 % the expanded window wants 1324 x 1070 pixels: it shrinks its layout (the pages
  // first) to the monitor's work area and stays whole on it. (Under wine the monitor is the
  // session's display: scripts/windows/window-tests boots the session on 1024 x 600.)
  SilentRepair repair;
  Display display("1024x600x24");
  const fs::path file = repair.temp.Path() / "small.png";
  auto window = StartWindow(display, repair.install,
                            {"--screenshot", WinePath(file), "--screenshot-delay", "3"},
                            {{"MENDWELL_TEST_DPI", "192"}});
  const CliResult result = window->Wait(seconds(60));
  ASSERT_TRUE(result.exited);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  long width = 0, height = 0, areaWidth = 0, areaHeight = 0;
  int dpi = 0;
  double scale = 0;
  const size_t at = result.err.find("mendwell: picture ");
  ASSERT_NE(at, std::string::npos) << result.err;
  ASSERT_EQ(std::sscanf(result.err.c_str() + at,
                        "mendwell: picture %ldx%ld in a work area of %ldx%ld, %d dpi, scale %lf",
                        &width, &height, &areaWidth, &areaHeight, &dpi, &scale),
            6)
      << result.err;
  EXPECT_EQ(dpi, 192);
  EXPECT_LT(scale, 1.0) << "the layout did not shrink in " << areaWidth << "x" << areaHeight;
  EXPECT_LE(width, areaWidth);
  EXPECT_LE(height, areaHeight);
  EXPECT_GE(height, areaHeight - 2) << "the window is smaller than its screen lets it be";
  const Picture picture = ReadPicture(file);
  EXPECT_EQ(picture.width, static_cast<uint32_t>(width));
  EXPECT_EQ(picture.height, static_cast<uint32_t>(height));
  EXPECT_GE(picture.colours, 16u);
}

TEST_F(Win32WindowTest, TabSpaceAndArrowsWalkTheDialog) {
  // First Esc, answered 否 (N): the question goes and the repair goes on, with the keyboard
  // known to reach the window (wine now and then drops the first keys to a window that has
  // just been given the focus). Then from 取消修复 (the first control that takes the focus
  // while 暂停修复 is grey): Tab to 详细信息, Space shows the pages, Tab into the list of the
  // torrent page, Tab to the row of tabs, Right chooses 下载信息, Shift-Tab goes back into that
  // page's list.
  SilentRepair repair;
  Display display;
  auto window = StartWindow(
      display, repair.install,
      {"--screenshot", WinePath(repair.temp.Path() / "keys.png"), "--screenshot-delay", "20"});
  ASSERT_TRUE(WaitForWindows(display, 1)) << window->Stderr();
  const std::string main = display.Windows().front();
  PressAndAnswer(display, "Escape", "n");
  ASSERT_TRUE(WaitUntil([&] { return display.Windows().size() == 1; }, seconds(20),
                        std::chrono::milliseconds(100)))
      << "the question stayed after 否";
  display.Run("xdotool windowfocus --sync " + main +
              " sleep 0.5 key Tab sleep 0.3 key space sleep 0.5 key Tab sleep 0.3 key Tab " +
              "sleep 0.3 key Right sleep 0.5 key shift+Tab");
  const CliResult result = window->Wait(seconds(60));
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.exitCode, 0) << "no picture: " << result.err;
  EXPECT_NE(result.err.find("mendwell: before the picture: details shown, page 1, focus on 1012"),
            std::string::npos)
      << result.err;
}

TEST_F(Win32WindowTest, TheKeyboardEndsAHungFetchWithMinusOne) {
  // Esc, Space on the focused 取消修复 (暂停修复, the default button, is grey), the close box's
  // Alt-F4; then Enter presses the question's default button 是.
  for (const char* key : {"Escape", "space", "alt+F4"}) {
    SCOPED_TRACE(key);
    SilentRepair repair;
    Display display;
    auto window = StartWindow(display, repair.install);
    ASSERT_TRUE(WaitForWindows(display, 1)) << window->Stderr();
    ASSERT_TRUE(WaitUntil([&] { return repair.server.Connections() >= 1; }, seconds(30),
                          std::chrono::milliseconds(50)));
    PressAndAnswer(display, key, "Return");
    const CliResult result = window->Wait(seconds(20));
    ASSERT_TRUE(result.exited) << "the window did not end";
    EXPECT_EQ(result.exitCode, 255) << result.err;  // -1
  }
}

// The publisher seeding the correct client, announced to the swarm's tracker.
std::unique_ptr<CliProcess> StartPublisher(const fs::path& root) {
  const fs::path ready = root / "publisher.ready";
  auto publisher = std::make_unique<CliProcess>(
      std::vector<std::string>{"serve", (root / "correct").string(), "--torrent",
                               (root / "client.torrent").string(), "--http-port", "0",
                               "--seed-port", "0", "--seed-mode", "--ready-file", ready.string()},
      CliProcess::Env{}, kMendwellPublish);
  if (!WaitUntil([&] { return fs::exists(ready); }, seconds(120), std::chrono::milliseconds(20)))
    throw std::runtime_error("the publisher did not come up: " + publisher->Stderr());
  return publisher;
}

// What the window wrote once the repair succeeded: the texts its status line showed, and each
// page's rows as its list view shows them.
struct ShownPages {
  std::vector<std::string> status;
  std::array<std::vector<std::vector<std::string>>, 4> rows;
};

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> cells;
  size_t start = 0;
  for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
    cells.push_back(line.substr(start, tab - start));
  cells.push_back(line.substr(start));
  return cells;
}

ShownPages ReadPages(const fs::path& file) {
  ShownPages pages;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> cells = SplitTabs(line);
    if (cells.size() < 2) continue;
    if (cells[0] == "status") {
      pages.status.push_back(cells[1]);
    } else if (cells[0].size() == 1 && cells[0][0] >= '0' && cells[0][0] <= '3') {
      cells.erase(cells.begin());
      pages.rows[static_cast<size_t>(line[0] - '0')].push_back(cells);
    }
  }
  return pages;
}

std::vector<std::string> Column(const std::vector<std::vector<std::string>>& rows, size_t column) {
  std::vector<std::string> cells;
  for (const auto& row : rows) cells.push_back(column < row.size() ? row[column] : "(none)");
  return cells;
}

// A damaged copy of a small client, the tracker, the publisher seeding the correct one and
// the metainfo on HTTP.
struct PublishedRepair {
  TempDir temp;
  fs::path root = temp.Path();
  fs::path correct = root / "correct";
  fs::path install = root / "install";
  std::vector<ClientFile> layout = DefaultClientLayout();
  std::unique_ptr<TestSwarm> swarm;
  std::unique_ptr<CliProcess> publisher;

  // The same damage in a second copy, which the Qt window repairs.
  fs::path qtInstall = root / "install-qt";

  PublishedRepair() {
    WriteClientFolder(correct, layout);
    for (const fs::path& copy : {install, qtInstall}) {
      CopyFolder(correct, copy);
      // A file missing, one cut short, one with a wrong byte.
      fs::remove(copy / layout[0].path);
      CutFile(copy / layout[1].path, layout[1].size / 3);
      FlipByte(copy / layout[2].path, layout[2].size / 2);
    }
    SwarmOptions options;
    options.seeder = false;  // the publisher is the only source
    swarm = std::make_unique<TestSwarm>(correct, options);
    swarm->WriteMetainfo(root / "client.torrent");
    publisher = StartPublisher(root);
    WriteRepairConfig(install, swarm->MetainfoUrl());
    WriteRepairConfig(qtInstall, swarm->MetainfoUrl());
  }

  // The files of the layout that differ from the publisher's.
  std::vector<std::string> WrongFiles() const {
    std::vector<std::string> wrong;
    for (const ClientFile& file : layout)
      if (FileSha1(install / file.path) != FileSha1(correct / file.path))
        wrong.push_back(file.path);
    return wrong;
  }
};

TEST_F(Win32WindowTest, RepairsFromThePublisherAndLeavesWithZero) {
  PublishedRepair repair;
  Display display;
  const fs::path pagesFile = repair.root / "pages.tsv";
  // Each step lasts long enough to be drawn: the short ones pause (a repair of 1.3 MB takes
  // its step 3 in milliseconds, which the window's next render would pass over).
  auto window = StartWindow(display, repair.install, {"--pages-file", WinePath(pagesFile)},
                            {{"MENDWELL_TEST_PAUSE_MS", "300"}});
  ASSERT_TRUE(WaitForWindows(display, 1)) << window->Stderr();
  // The Qt window repairs the twin copy from the same publisher, offscreen.
  const fs::path qtPagesFile = repair.root / "pages-qt.tsv";
  CliProcess::Env qtEnv = LoopbackEngineEnv();
  qtEnv.push_back({"QT_QPA_PLATFORM", "offscreen"});
  CliProcess qtWindow(
      {"--install-dir", repair.qtInstall.string(), "--pages-file", qtPagesFile.string()}, qtEnv,
      kQtWindow);
  // The rows are written once the repair has succeeded; the window stays until the player
  // leaves.
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(pagesFile); }, seconds(180),
                        std::chrono::milliseconds(100)))
      << "no success; " << window->Stderr();
  EXPECT_TRUE(repair.WrongFiles().empty()) << repair.WrongFiles().front();

  const ShownPages shown = ReadPages(pagesFile);
  // The five steps and the success, in this order, among what the status line showed.
  std::vector<std::string> expected(std::begin(kStepTexts), std::end(kStepTexts));
  expected.push_back(kRepairSucceededText);
  for (std::string& text : expected) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  }
  size_t next = 0;
  for (const std::string& text : shown.status)
    if (next < expected.size() && text == expected[next]) ++next;
  std::string seen;
  for (const std::string& text : shown.status) seen += "\n  " + text;
  EXPECT_EQ(next, expected.size())
      << "missing from the status line: " << (next < expected.size() ? expected[next] : "")
      << "; it showed:" << seen;

  const auto& torrent = shown.rows[0];
  EXPECT_EQ(Column(torrent, 0),
            (std::vector<std::string>{"保存路径", "文件数量", "种子创建者", "种子块大小",
                                      "种子名字", "种子注释", "种子总尺寸"}));
  ASSERT_EQ(torrent.size(), 7u);
  EXPECT_EQ(torrent[0][1], WinePath(repair.install));
  EXPECT_EQ(torrent[1][1], std::to_string(repair.layout.size()));
  EXPECT_EQ(torrent[3][1], "16KB");
  const auto& download = shown.rows[1];
  EXPECT_EQ(
      Column(download, 0),
      (std::vector<std::string>{"分发数量", "服务器名字", "上传数量", "上传速度", "剩余时间",
                                "失败数量", "下载数量", "下载速度", "已完成进度", "已完成下载",
                                "有效conn数量", "有效peer数量", "有效seed数量", "种子的状态"}));
  ASSERT_EQ(download.size(), 14u);
  EXPECT_EQ(download[8][1], "100%");
  EXPECT_EQ(download[13][1].rfind("seeding", 0), 0u) << download[13][1];
  const auto& files = shown.rows[2];
  ASSERT_EQ(files.size(), repair.layout.size());
  for (const auto& row : files) {
    ASSERT_EQ(row.size(), 4u);
    EXPECT_EQ(row[3], "100") << row[0];
    EXPECT_EQ(row[0].rfind(WinePath(repair.install) + "\\", 0), 0u) << row[0];
  }
  EXPECT_FALSE(shown.rows[3].empty()) << "an empty log page";

  // The Qt window's rows for the same repair: the same but for the installation's own path
  // and the figures of the moment (rates, time left, peers and connections).
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(qtPagesFile); }, seconds(180),
                        std::chrono::milliseconds(100)))
      << "the Qt window did not succeed; " << qtWindow.Stderr();
  const ShownPages qt = ReadPages(qtPagesFile);
  ASSERT_EQ(qt.rows[0].size(), torrent.size());
  for (size_t i = 1; i < torrent.size(); ++i) EXPECT_EQ(qt.rows[0][i], torrent[i]);
  EXPECT_EQ(qt.rows[0][0][1], repair.qtInstall.string());
  ASSERT_EQ(Column(qt.rows[1], 0), Column(download, 0));
  for (size_t i : {5, 8, 9}) EXPECT_EQ(qt.rows[1][i], download[i]);  // failed, progress, done
  EXPECT_EQ(qt.rows[1][13][1].rfind("seeding", 0), 0u);
  // The file page: the same files in the same order, with the same figures, each named below
  // its installation with the system's separators.
  ASSERT_EQ(qt.rows[2].size(), files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    std::vector<std::string> windows = files[i], linux = qt.rows[2][i];
    windows[0] = windows[0].substr(WinePath(repair.install).size());
    std::replace(windows[0].begin(), windows[0].end(), '\\', '/');
    linux[0] = linux[0].substr(repair.qtInstall.string().size());
    EXPECT_EQ(windows, linux);
  }
  EXPECT_FALSE(qt.rows[3].empty());

  // 取消修复 (Esc) and 是: the leave after the success.
  PressAndAnswer(display, "Escape", "Return");
  const CliResult result = window->Wait(seconds(30));
  ASSERT_TRUE(result.exited) << "the window did not end";
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(repair.WrongFiles().empty());
  EXPECT_FALSE(fs::exists(repair.install / "zq5backup")) << "the backup folder stayed";
}

}  // namespace
}  // namespace mendwell::test
