// The window during the start-up. While the metainfo server takes the connection and
// never answers, the window says it fetches (a busy bar and its caption, from the first
// frame), it paints, and Esc or the close box ends the process with 255 through the exit
// question, without waiting for the download to give up. A fetch that fails shows its
// reason in the failure box. The window runs in a fresh copy of this binary, since those
// ends are the end of the process.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "MainWindow.h"
#include "PaintCounter.h"
#include "QtFrontend.h"
#include "config/DownloadTorrentFile.h"
#include "config/RepairConfig.h"
#include "repair/ReasonTexts.h"
#include "support/DialogState.h"
#include "support/FreePort.h"
#include "support/HttpTestServer.h"
#include "support/RecordingFrontend.h"
#include "support/SilentServer.h"
#include "support/TempDir.h"

namespace mendwell::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSharedFolderVariable = "MENDWELL_GUI_START_UP_FOLDER";
constexpr const char* kPaintedMark = "the window paints while the metainfo server is silent";
constexpr const char* kFetchShownMark = "every frame shows the fetch";
constexpr const char* kReasonShownMark = "the failure box shows why";

// The folder the parent shares with the child it starts: made by the parent, found by
// the child through the variable.
class SharedRoot {
 public:
  SharedRoot() {
    if (const char* shared = std::getenv(kSharedFolderVariable)) {
      root = shared;
      return;
    }
    temp = std::make_unique<TempDir>();
    root = temp->Path();
    setenv(kSharedFolderVariable, root.c_str(), 1);
  }
  ~SharedRoot() {
    if (temp) unsetenv(kSharedFolderVariable);
  }
  SharedRoot(const SharedRoot&) = delete;
  SharedRoot& operator=(const SharedRoot&) = delete;
  const fs::path& Path() const { return root; }
  bool InParent() const { return temp != nullptr; }

 private:
  std::unique_ptr<TempDir> temp;
  fs::path root;
};

// The installation below root with its configuration naming url, as the repair's folder.
void UseInstallation(const fs::path& root, const std::string& url) {
  const fs::path install = root / "install";
  WriteFile(install / "qn_mw_cfg.xml", "<root><torrentURL>" + url +
                                           "</torrentURL><torrentSavename>client.torrent"
                                           "</torrentSavename></root>");
  SetInstallDirOverride(install.string());
}

// The main dialog with its engine on loopback ports, and its window, as the program makes them.
std::pair<CMendwellDlg*, gui::MainWindow*> MakeWindow(ui::Frontend& frontend) {
  auto* dialog = new CMendwellDlg(frontend);
  StateOf(*dialog).engine.session.settings.listenPort = FreePortRange(11);
  StateOf(*dialog).engine.session.settings.bindToInterface = "127.0.0.1";
  return {dialog, new gui::MainWindow(*dialog)};
}

bool Busy(const QProgressBar* bar) { return bar->minimum() == 0 && bar->maximum() == 0; }

// Whether every paint of the window showed the fetch of the metainfo: a busy bar and its
// caption.
class FetchShown : public QObject {
 public:
  explicit FetchShown(gui::MainWindow* window) : window(window) {
    window->installEventFilter(this);
  }
  int paints = 0;
  bool always = true;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::Paint || !window->isVisible()) return false;
    ++paints;
    always = always && Busy(window->ProgressBar()) &&
             window->StateCaption()->text() == QString::fromUtf8(ui::kFetchingMetainfoCaption);
    return false;
  }

 private:
  gui::MainWindow* window;
};

// The child: the program's start-up against a silent server, then the cancel command
// given the way the case says, answered Yes. Meanwhile the window says it fetches.
[[noreturn]] void CancelDuringSilentStartUp(const fs::path& root, bool byEscape) {
  SilentServer silent;
  UseInstallation(root, silent.Url("/client.torrent"));
  auto* frontend = new RecordingFrontend((root / "record.txt").string());
  frontend->ScriptAnswers({ui::MessageAnswer::Yes});
  const auto [dialog, window] = MakeWindow(*frontend);
  PaintCounter paints(window);
  FetchShown fetch(window);
  window->show();
  dialog->BeginStartUp();  // as the program does

  if (!QTest::qWaitFor([&] { return silent.Connections() > 0; }, 60000)) std::_Exit(3);
  const int before = paints.Count();
  window->update();
  if (!QTest::qWaitFor([&] { return paints.Count() > before; }, 30000)) std::_Exit(4);
  std::fprintf(stderr, "%s\n", kPaintedMark);
  // From the first frame to the hung fetch: the busy bar and the caption.
  if (fetch.paints == 0 || !fetch.always) std::_Exit(6);
  std::fprintf(stderr, "%s\n", kFetchShownMark);
  std::fflush(stderr);
  if (byEscape) {
    QTest::keyClick(window, Qt::Key_Escape);
  } else {
    window->close();  // what the close box sends
  }
  QTest::qWait(60000);
  std::_Exit(5);
}

class StartUpWindowTest : public testing::TestWithParam<bool> {};

TEST_P(StartUpWindowTest, PaintsAndEndsWith255OnCancel) {
  const bool byEscape = GetParam();
  const SharedRoot shared;
  const fs::path& root = shared.Path();
  EXPECT_EXIT(CancelDuringSilentStartUp(root, byEscape), testing::ExitedWithCode(255),
              std::string(kPaintedMark) + "\n" + kFetchShownMark);

  ASSERT_TRUE(shared.InParent());
  const FrontendRecord seen = RecordingFrontend::ReadRecord((root / "record.txt").string());
  // The exit question, answered Yes, and nothing of a failed download.
  ASSERT_EQ(seen.boxes.size(), 1u);
  EXPECT_EQ(seen.boxes[0].text, "您确定退出修复吗？");
  EXPECT_TRUE(seen.boxes[0].owned);
  EXPECT_TRUE(seen.reasons.empty());
  EXPECT_EQ(seen.exitCode, -1);
  EXPECT_FALSE(fs::exists(root / "install" / "client.torrent"));
}

INSTANTIATE_TEST_SUITE_P(Cancel, StartUpWindowTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Escape" : "CloseBox");
                         });

// The child: a start-up whose metainfo cannot be fetched, with the window's own front
// end. The failure box must show the reason the same download gives; then 确定 ends it.
[[noreturn]] void ReadFailureBox(const fs::path& root, bool refused) {
  HttpTestServer server;
  server.ServeText("/client.torrent", 404, "no such file");
  server.Start();
  const std::string url = refused
                              ? "http://127.0.0.1:" + std::to_string(FreePort()) + "/client.torrent"
                              : server.Url("/client.torrent");
  UseInstallation(root, url);
  const DownloadResult probe =
      FetchTorrentFile(url, (root / "probe.torrent").string(), DownloadLimits{});
  if (probe.ok || probe.reason.empty()) std::_Exit(3);
  const QString expected = QString::fromStdString(DownloadFailureReason(url, probe));
  // The reason is the player's own language: the cause in Chinese, libcurl's words after it.
  const char* cause = refused ? "：无法连接服务器（" : "：服务器上没有这个文件（HTTP 404）";
  if (!expected.contains(QString::fromUtf8(cause))) std::_Exit(4);

  auto* frontend = new gui::QtFrontend;
  const auto [dialog, window] = MakeWindow(*frontend);
  frontend->SetMainWindow(window);
  window->show();
  auto* poll = new QTimer(window);
  QObject::connect(poll, &QTimer::timeout, [poll, expected] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    poll->stop();
    std::fprintf(stderr, "box: %s / %s\n", box->text().toStdString().c_str(),
                 box->informativeText().toStdString().c_str());
    if (box->text() == QString::fromUtf8("连接BT服务器下载.torrent文件失败！") &&
        box->informativeText() == expected) {
      std::fprintf(stderr, "%s\n", kReasonShownMark);
    }
    std::fflush(stderr);
    box->button(QMessageBox::Ok)->click();  // 确定: the end with -1
  });
  poll->start(20);
  dialog->BeginStartUp();
  QTest::qWait(60000);
  std::_Exit(5);
}

class FailureBoxTest : public testing::TestWithParam<bool> {};

TEST_P(FailureBoxTest, ShowsWhyTheMetainfoCouldNotBeFetched) {
  const SharedRoot shared;
  EXPECT_EXIT(ReadFailureBox(shared.Path(), GetParam()), testing::ExitedWithCode(255),
              kReasonShownMark);
  EXPECT_FALSE(fs::exists(shared.Path() / "install" / "client.torrent"));
}

INSTANTIATE_TEST_SUITE_P(Fetch, FailureBoxTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Refused" : "HttpStatus");
                         });

}  // namespace
}  // namespace mendwell::test
