// What the window shows during a real repair is true: the rate from the first seconds, a time
// left never 0 while bytes are missing, 分发数量 with one seed, the time left, the rates while
// paused and while no source is connected, the totals after the success, the pieces each file
// spans, the engine's connections and the log page's times. The only source is a `mendwell-publish
// serve` with an upload limit, so the download lasts long enough to look; it goes away in the
// middle and a new one comes back. The window runs in a fresh copy of this binary, since the repair
// can only end with the process.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDate>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "MainWindow.h"
#include "ScriptedFrontend.h"
#include "StatusLineView.h"
#include "config/RepairConfig.h"
#include "support/CliProcess.h"
#include "support/ClientFolder.h"
#include "support/DialogState.h"
#include "support/FreePort.h"
#include "support/TempDir.h"
#include "support/TestSwarm.h"
#include "support/Wait.h"

namespace mendwell::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFolderVariable = "MENDWELL_GUI_TRUTH_FOLDER";
constexpr const char* kPublisherVariable = "MENDWELL_GUI_TRUTH_PUBLISHER";
constexpr int kPieceSize = 16384;
constexpr int kFileSize = 1 << 20;        // every file spans 64 whole pieces
constexpr int kUploadLimit = 192 * 1024;  // the publisher's, bytes per second

std::vector<ClientFile> TruthLayout() {
  std::vector<ClientFile> layout;
  for (int i = 0; i < 8; ++i) layout.push_back({"data/p" + std::to_string(i) + ".pak", kFileSize});
  return layout;
}

// The publisher seeding the correct client, announced to the swarm's tracker.
std::unique_ptr<CliProcess> StartPublisher(const fs::path& root, const std::string& name) {
  const fs::path ready = root / (name + ".ready");
  auto publisher = std::make_unique<CliProcess>(
      std::vector<std::string>{"serve", (root / "correct").string(), "--torrent",
                               (root / "client.torrent").string(), "--http-port", "0",
                               "--seed-port", "0", "--seed-mode", "--upload-limit",
                               std::to_string(kUploadLimit), "--ready-file", ready.string()},
      CliProcess::Env{}, kMendwellPublish);
  if (!WaitUntil([&] { return fs::exists(ready); }, std::chrono::seconds(120),
                 std::chrono::milliseconds(20)))
    throw std::runtime_error("the publisher did not come up: " + publisher->Stderr());
  return publisher;
}

class TruthChild {
 public:
  explicit TruthChild(const fs::path& root) : root(root) {
    SetInstallDirOverride((root / "install").string());
    frontend = new ScriptedFrontend;
    frontend->Script({ui::MessageAnswer::Yes});
    dialog = new CMendwellDlg(*frontend);
    StateOf(*dialog).engine.session.settings.listenPort = FreePortRange(11);
    // An address of its own, as a player's machine has; the publishers (on 127.0.0.1) come
    // and go.
    StateOf(*dialog).engine.session.settings.bindToInterface = "127.0.0.2";
    window = new gui::MainWindow(*dialog);
    window->show();
    dialog->BeginStartUp();
  }

  [[noreturn]] void Fail(const std::string& why) const {
    std::fprintf(stderr, "window truth: %s\n  status: %s\n  caption: %s\n", why.c_str(),
                 Status().toStdString().c_str(), Caption().toStdString().c_str());
    for (const AskedMessage& box : frontend->Asked())
      std::fprintf(stderr, "  box: %s\n", box.text.c_str());
    std::fflush(nullptr);
    // A publisher this child started would hold the parent's pipe open after the exit.
    if (second) second->Signal(SIGKILL);
    std::_Exit(1);
  }
  void Require(bool holds, const std::string& why) const {
    if (!holds) Fail(why);
  }
  void WaitFor(const std::function<bool()>& condition, int milliseconds, const std::string& why) {
    if (!QTest::qWaitFor(condition, milliseconds)) Fail(why);
  }

  QString Status() const { return window->StatusText()->text(); }
  QString Caption() const { return window->StateCaption()->text(); }
  // The status line's time left: the text after 剩余时间：.
  QString StatusMinutes() const {
    const QString label = QString::fromUtf8("剩余时间：");
    const qsizetype at = Status().indexOf(label);
    return at < 0 ? QString() : Status().mid(at + label.size()).trimmed();
  }
  // A keyed page's value for a label, without its line end.
  QString PageValue(int page, const char* label) const {
    const QAbstractItemModel* model = window->Page(page)->Model();
    for (int row = 0; row < model->rowCount(); ++row)
      if (model->index(row, 0).data().toString() == QString::fromUtf8(label))
        return model->index(row, 1).data().toString().trimmed();
    return QStringLiteral("(no row)");
  }
  QString Download(const char* label) const { return PageValue(1, label); }
  bool LogHas(const char* text) const {
    const QAbstractItemModel* model = window->Page(3)->Model();
    for (int row = 0; row < model->rowCount(); ++row)
      if (model->index(row, 1).data().toString().contains(QString::fromUtf8(text))) return true;
    return false;
  }
  static QString U(const char* text) { return QString::fromUtf8(text); }

  // Looked at every 20 ms through the whole repair, whatever else the run does: while bytes
  // are missing no time left reads 0; with the one seed connected and sending 分发数量 is 1;
  // the rate 3 s after the first byte is within a fifth of the publisher's limit.
  void WatchEveryMoment() {
    auto* watch = new QTimer(window);
    QObject::connect(watch, &QTimer::timeout, [this] {
      const bool missing = window->ProgressBar()->value() < window->ProgressBar()->maximum();
      for (const QString& left : {StatusMinutes(), Download("剩余时间")}) {
        static const QRegularExpression zero("^0(\\.0)?(秒|分钟)$");
        if (missing && zero.match(left).hasMatch())
          Fail("time left " + left.toStdString() + " with bytes missing");
      }
      // The library counts a peer a seed from the tracker's word, before the peer has told
      // its pieces (a second or so for a new one, longer on a loaded machine): once its bytes
      // arrive they are known, so the figure is held to 1 only while the one source's bytes
      // are arriving (the downloaded amount grew since the last look).
      const QString done = Download("下载数量");
      const bool arriving = !lastDone.isEmpty() && done != lastDone;
      lastDone = done;
      if (arriving && Caption() == U("数据下载中...") && Download("有效peer数量") == U("1") &&
          Download("有效seed数量") == U("1") && Download("分发数量") != U("1"))
        Fail("分发数量 " + Download("分发数量").toStdString() + " with one seed connected");
      const auto now = std::chrono::steady_clock::now();
      if (!firstByte && !Download("下载数量").startsWith(U("0MB")) &&
          Download("下载数量") != U("(no row)"))
        firstByte = now;
      if (firstByte && !rateSeen && now - *firstByte >= std::chrono::seconds(3)) {
        rateSeen = true;
        const double shown = Download("下载速度").section(U("KB/S"), 0, 0).toDouble();
        const double limit = kUploadLimit / 1024.0;
        std::fprintf(stderr, "3 s after the first byte: %.1f KB/S of the limit's %.1f\n", shown,
                     limit);
        if (std::abs(shown - limit) > limit / 5)
          Fail("the rate 3 s after the first byte: " + Download("下载速度").toStdString());
      }
    });
    watch->start(20);
  }

  [[noreturn]] void Run() {
    WatchEveryMoment();
    // The first download line: bytes have not arrived steadily yet, so no time left.
    WaitFor([&] { return Status().startsWith(U("下载：")); }, 240000, "no download line");
    Require(StatusMinutes() == U("-"), "time left at the first download line");
    // The step's own caption, not the check's.
    Require(Caption() != U("检测中"), "the check's caption during the download");

    // Once the rate is steady, the status line and the download page give one time left.
    WaitFor([&] { return StatusMinutes() != U("-") && StatusMinutes() == Download("剩余时间"); },
            30000,
            "status line and page never agreed on a time left (page: " +
                Download("剩余时间").toStdString() + ")");
    Require(Download("有效conn数量").toInt() >= 1, "no connection while downloading");

    // The only source goes away: the window says it waits for one (its 5 s rule is
    // SourceWatchTest's).
    const pid_t publisher = static_cast<pid_t>(std::atoll(std::getenv(kPublisherVariable)));
    ::kill(publisher, SIGTERM);
    WaitFor([&] { return Caption() == U("等待下载源..."); }, 20000, "no wait for a source");
    Require(LogHas("没有可用的下载源"), "no log line for the lost source");
    WaitFor([&] { return Status().startsWith(U("下载：0KB/S")) && StatusMinutes() == U("-"); },
            2000, "a rate or a time left without a source");
    WaitFor([&] { return Download("有效conn数量") == U("0"); }, 5000,
            "connections without a source: " + Download("有效conn数量").toStdString());

    // A new source: the repair goes on by itself.
    second = StartPublisher(root, "second");
    WaitFor([&] { return Caption() == U("数据下载中..."); }, 180000,
            "no download after the source came back");

    // Paused: nothing arrives, so the rate is 0 and there is no time left, for as long as it stays.
    QTest::mouseClick(window->PauseButton(), Qt::LeftButton);
    WaitFor([&] { return Caption() == U("暂停数据下载中..."); }, 30000, "no pause");
    WaitFor([&] { return Status().startsWith(U("下载：0KB/S")) && StatusMinutes() == U("-"); },
            3000, "a rate or a time left while paused");
    QTest::qWait(2000);
    Require(Status().startsWith(U("下载：0KB/S")) && StatusMinutes() == U("-"),
            "a rate or a time left later in the pause");
    Require(Download("下载速度").startsWith(U("0KB/S")), "the page's rate while paused");
    Require(Download("剩余时间") == U("-"), "the page's time left while paused");
    QTest::mouseClick(window->PauseButton(), Qt::LeftButton);

    WaitFor([&] { return Status() == QString::fromUtf8(kRepairSucceededText); }, 240000,
            "no success");
    Require(rateSeen, "no rate 3 s after the first byte");

    // After the success: the totals of the whole repair, a distribution or "-", never -1.
    const QString downloaded = Download("下载数量");
    Require(downloaded.endsWith(U("MB")) && downloaded.chopped(2).toDouble() >= 2.0,
            "下载数量 " + downloaded.toStdString());
    Require(Download("分发数量") != U("-1"), "分发数量 -1");
    // Each file spans 64 pieces.
    const QAbstractItemModel* files = window->Page(2)->Model();
    Require(files->rowCount() == static_cast<int>(TruthLayout().size()), "file page rows");
    for (int row = 0; row < files->rowCount(); ++row)
      Require(files->index(row, 2).data().toString() == QStringLiteral("64"),
              "区块数 of row " + std::to_string(row) + ": " +
                  files->index(row, 2).data().toString().toStdString());
    // The log page: local times of today, and more than one of them.
    const QAbstractItemModel* log = window->Page(3)->Model();
    const QRegularExpression stamp("^(\\d{4}-\\d\\d-\\d\\d) \\d\\d:\\d\\d:\\d\\d$");
    QStringList times;
    for (int row = 0; row < log->rowCount(); ++row) {
      const QString time = log->index(row, 0).data().toString();
      const QRegularExpressionMatch match = stamp.match(time);
      Require(match.hasMatch(), "log time " + time.toStdString());
      const QDate date = QDate::fromString(match.captured(1), Qt::ISODate);
      Require(std::abs(date.daysTo(QDate::currentDate())) <= 1, "log date " + time.toStdString());
      if (!times.contains(time)) times.append(time);
    }
    Require(times.size() > 1, "every log line has one time");

    second->Signal(SIGTERM);
    second->Wait(std::chrono::seconds(30));
    std::fprintf(stderr, "the window told the truth\n");
    std::fflush(nullptr);
    QTest::mouseClick(window->CancelButton(), Qt::LeftButton);  // Yes: ends with 0
    QTest::qWait(60000);
    Fail("the cancel did not end the process");
  }

 private:
  fs::path root;
  ScriptedFrontend* frontend = nullptr;
  CMendwellDlg* dialog = nullptr;
  gui::MainWindow* window = nullptr;
  std::optional<std::chrono::steady_clock::time_point> firstByte;
  bool rateSeen = false;
  QString lastDone;                    // the download page's 下载数量 at the last look
  std::unique_ptr<CliProcess> second;  // the publisher that comes back
};

// The parent's part: the correct client, a damaged copy, the tracker and the metainfo
// server, and the first publisher.
struct TruthSetUp {
  TempDir temp;
  fs::path root = temp.Path();
  fs::path correct = root / "correct";
  fs::path install = root / "install";
  std::unique_ptr<TestSwarm> swarm;
  std::unique_ptr<CliProcess> publisher;

  TruthSetUp() {
    WriteClientFolder(correct, TruthLayout());
    CopyFolder(correct, install);
    fs::remove(install / "data/p0.pak");
    fs::remove(install / "data/p1.pak");
    CutFile(install / "data/p2.pak", kFileSize / 4);
    CutFile(install / "data/p3.pak", kFileSize / 2);
    FlipByte(install / "data/p4.pak", 5000);
    SwarmOptions options;
    options.pieceSize = kPieceSize;
    options.seeder = false;  // the publishers are the only sources
    swarm = std::make_unique<TestSwarm>(correct, options);
    swarm->WriteMetainfo(root / "client.torrent");
    publisher = StartPublisher(root, "first");
    WriteRepairConfig(install, swarm->MetainfoUrl());
  }
};

TEST(WindowTruthTest, EveryFigureTellsWhatIsTrue) {
  std::unique_ptr<TruthSetUp> setUp;
  fs::path root;
  if (const char* shared = std::getenv(kFolderVariable)) {
    root = shared;  // the child: straight to the window
  } else {
    setUp = std::make_unique<TruthSetUp>();
    root = setUp->root;
    setenv(kFolderVariable, root.c_str(), 1);
    setenv(kPublisherVariable, std::to_string(setUp->publisher->Pid()).c_str(), 1);
  }
  EXPECT_EXIT(TruthChild(root).Run(), testing::ExitedWithCode(0), "the window told the truth");
  unsetenv(kFolderVariable);
  unsetenv(kPublisherVariable);

  ASSERT_TRUE(setUp);
  setUp->publisher->Wait(std::chrono::seconds(30));
  for (const ClientFile& file : TruthLayout()) {
    SCOPED_TRACE(file.path);
    EXPECT_EQ(FileSha1(setUp->install / file.path), FileSha1(setUp->correct / file.path));
  }
  EXPECT_FALSE(fs::exists(setUp->install / "zq5backup"));
}

}  // namespace
}  // namespace mendwell::test
