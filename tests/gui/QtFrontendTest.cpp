#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "QtFrontend.h"
#include "support/TempDir.h"

namespace mendwell::test {
namespace {

using ui::MessageAnswer;
using ui::MessageButtons;

// Gives null while no message box is visible, which is normal for the first timer ticks, so
// callers simply try again on the next one.
QMessageBox* OpenBox() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) return box;
  }
  return nullptr;
}

// One message and its expected outcome; owned says whether the box must have the main window as
// its parent.
struct BoxCase {
  const char* name;
  ui::MessageKind kind;
  MessageButtons buttons;
  bool owned;
  QMessageBox::StandardButton press;
  MessageAnswer expected;
};

const BoxCase kBoxCases[] = {
    {"question answered yes", ui::MessageKind::ConfirmExit, MessageButtons::YesNo, true,
     QMessageBox::Yes, MessageAnswer::Yes},
    {"question answered no", ui::MessageKind::AskRestore, MessageButtons::YesNo, true,
     QMessageBox::No, MessageAnswer::No},
    {"failure box", ui::MessageKind::Failure, MessageButtons::Ok, false, QMessageBox::Ok,
     MessageAnswer::Ok},
    {"restored box", ui::MessageKind::Restored, MessageButtons::Ok, true, QMessageBox::Ok,
     MessageAnswer::Ok},
};

class QtFrontendTest : public testing::Test {
 protected:
  gui::QtFrontend frontend;
  QWidget mainWindow;
  void SetUp() override {
    mainWindow.show();
    frontend.SetMainWindow(&mainWindow);
  }
  // What the open box shows; then presses the button.
  void CheckAndPress(QMessageBox* box, const BoxCase& c) {
    EXPECT_EQ(box->windowTitle(), QString::fromUtf8("修复工具"));
    EXPECT_EQ(box->text(), QString::fromUtf8("数据恢复失败 <b>x</b>"));
    EXPECT_EQ(box->parentWidget(), c.owned ? &mainWindow : nullptr);
    const auto expectedButtons = c.buttons == MessageButtons::YesNo
                                     ? QMessageBox::Yes | QMessageBox::No
                                     : QMessageBox::StandardButtons(QMessageBox::Ok);
    EXPECT_EQ(box->standardButtons(), expectedButtons);
    // Chinese like the window, whatever the locale; a question or a warning.
    if (c.buttons == MessageButtons::YesNo) {
      EXPECT_EQ(box->button(QMessageBox::Yes)->text(), QString::fromUtf8("是"));
      EXPECT_EQ(box->button(QMessageBox::No)->text(), QString::fromUtf8("否"));
      EXPECT_EQ(box->icon(), QMessageBox::Question);
    } else {
      EXPECT_EQ(box->button(QMessageBox::Ok)->text(), QString::fromUtf8("确定"));
      // A failure warns; that the installation is as before is news, not a warning.
      EXPECT_EQ(box->icon(), c.kind == ui::MessageKind::Restored ? QMessageBox::Information
                                                                 : QMessageBox::Warning);
    }
    ASSERT_NE(box->button(c.press), nullptr);
    box->button(c.press)->click();
  }
};

TEST_F(QtFrontendTest, OtherThreadWaitsForTheAnswer) {
  for (const BoxCase& c : kBoxCases) {
    SCOPED_TRACE(c.name);
    std::atomic<bool> answered{false};
    bool pressed = false;
    // Starts as true so that the check after the join also fails if no box was ever pressed.
    bool answeredBeforePress = true;
    // The box runs its own event loop on this thread; the timer answers it from there.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      // The timer keeps firing after the click, so the flag limits the test to one press per case.
      if (QMessageBox* box = OpenBox(); box && !pressed) {
        pressed = true;
        // Read before the click: a true value here would mean ShowMessage returned while its box
        // was still open.
        answeredBeforePress = answered.load();
        CheckAndPress(box, c);
      }
    });
    poll.start(10);
    // A plain variable is enough, because this thread reads it only after joining the one that
    // writes it.
    MessageAnswer answer{};
    std::thread asker([&] {
      answer = frontend.ShowMessage({c.kind, "数据恢复失败 <b>x</b>\r\n", "修复工具"});
      answered = true;
    });
    // Handles events while it waits, so the timer and the box can run on this thread; joining
    // straight away would block both and the answer would never come.
    EXPECT_TRUE(QTest::qWaitFor([&] { return answered.load(); }, 30000));
    asker.join();
    EXPECT_TRUE(pressed);
    EXPECT_FALSE(answeredBeforePress);  // the asking thread waited for the box
    EXPECT_EQ(answer, c.expected);
  }
}

TEST_F(QtFrontendTest, GuiThreadGetsItsAnswerDirectly) {
  for (const BoxCase& c : kBoxCases) {
    SCOPED_TRACE(c.name);
    bool pressed = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (QMessageBox* box = OpenBox(); box && !pressed) {
        pressed = true;
        CheckAndPress(box, c);
      }
    });
    // Has to run before ShowMessage, which holds this thread until the box is answered; only the
    // box's own event loop can then deliver the ticks.
    poll.start(10);
    const MessageAnswer answer =
        frontend.ShowMessage({c.kind, "数据恢复失败 <b>x</b>", "修复工具"});
    EXPECT_TRUE(pressed);
    EXPECT_EQ(answer, c.expected);
  }
}

// Copies of the box's contents, still readable after the box has closed.
struct ShownBox {
  QString text;
  QString reason;  // the informative text
  Qt::TextFormat reasonFormat = Qt::AutoText;
};

// Shows the box from another thread, as the repair does, and reads it before pressing
// its first button.
ShownBox ShowAndRead(gui::QtFrontend& frontend, const ui::MessageBox& message) {
  ShownBox seen;
  bool pressed = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QMessageBox* box = OpenBox();
    if (!box || pressed) return;
    pressed = true;
    seen.text = box->text();
    seen.reason = box->informativeText();
    // Finds Qt's informative label by its object name. Without such a label the format stays
    // AutoText, so a test expecting PlainText fails instead of passing unnoticed.
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
      seen.reasonFormat = label->textFormat();
    box->buttons().front()->click();
  });
  poll.start(10);
  std::atomic<bool> answered{false};
  std::thread asker([&] {
    frontend.ShowMessage(message);
    answered = true;
  });
  EXPECT_TRUE(QTest::qWaitFor([&] { return answered.load(); }, 30000));
  asker.join();
  return seen;
}

TEST_F(QtFrontendTest, FailureBoxShowsTheReasonsReportedBeforeIt) {
  const std::string first = "从http://127.0.0.1:9/client.torrent下载.torrent文件失败：HTTP 404\r\n";
  const std::string second = "<b>not markup</b>";
  std::thread reporter([&] { frontend.ReportReason(first); });  // any thread reports
  // Joining before the second report fixes the order of the two reasons that the failure box is
  // compared with.
  reporter.join();
  frontend.ReportReason(second);

  // A question is no failure: it leaves the reasons for the failure box.
  const ShownBox question =
      ShowAndRead(frontend, {ui::MessageKind::ConfirmExit, "您确定退出修复吗？", "修复工具"});
  EXPECT_TRUE(question.reason.isEmpty());

  const ShownBox failure = ShowAndRead(
      frontend, {ui::MessageKind::Failure, "连接BT服务器下载.torrent文件失败！\r\n", "修复工具"});
  EXPECT_EQ(failure.text, QString::fromUtf8("连接BT服务器下载.torrent文件失败！"));
  // The reasons appear in the order reported, one per line: the first one's closing CR LF is gone
  // and a single line feed separates it from the second.
  EXPECT_EQ(failure.reason,
            QString::fromUtf8("从http://127.0.0.1:9/client.torrent下载.torrent文件失败：HTTP 404\n"
                              "<b>not markup</b>"));
  EXPECT_EQ(failure.reasonFormat, Qt::PlainText);  // shown as it is, never as markup

  // Shown once: the next failure without a new reason has none.
  const ShownBox later =
      ShowAndRead(frontend, {ui::MessageKind::Failure, "Torrent文件不存在。", "修复工具"});
  EXPECT_TRUE(later.reason.isEmpty());
}

TEST(QtFrontendEndTest, EndProcessEndsWithTheCode) {
  gui::QtFrontend frontend;
  // The statement runs in a child process, so ending it leaves the test program alive. An exit
  // status keeps only the low eight bits, so -1 arrives as 255.
  EXPECT_EXIT(frontend.EndProcess(-1), testing::ExitedWithCode(255), "");
  EXPECT_EXIT(frontend.EndProcess(0), testing::ExitedWithCode(0), "");
}

TEST(QtFrontendEndTest, EndProcessDoesNotWaitForOtherThreads) {
  EXPECT_EXIT(
      {
        gui::QtFrontend frontend;
        std::thread busy([] {
          // This thread never finishes, so an orderly end that joined it would hang. If EndProcess
          // returned, destroying the still joinable thread would call std::terminate, and the
          // child would not exit with 255.
          for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        });
        frontend.EndProcess(-1);
      },
      testing::ExitedWithCode(255), "");
}

}  // namespace
}  // namespace mendwell::test

namespace mendwell::test {
namespace {

// The folder chooser of a window started without an installation: its title asks for the
// installation folder; the folder chosen comes back, a cancel gives none.
TEST(QtFrontendFolderTest, AsksForTheInstallationFolder) {
  TempDir chosen;
  for (const bool accept : {true, false}) {
    SCOPED_TRACE(accept ? "chosen" : "cancelled");
    gui::QtFrontend frontend;
    QString title;
    QTimer::singleShot(0, [&] {
      QTest::qWaitFor([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); },
                      30000);
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      title = dialog->windowTitle();
      if (!accept) return dialog->reject();
      dialog->setDirectory(QString::fromStdString(chosen.Str()));
      static_cast<QDialog*>(dialog)->accept();  // the chooser's own accept, with its checks
    });
    const std::optional<std::string> folder = frontend.AskInstallationFolder();
    EXPECT_EQ(title, QString::fromUtf8("请选择要修复的游戏客户端安装目录"));
    if (accept) {
      ASSERT_TRUE(folder.has_value());
      EXPECT_EQ(std::filesystem::path(*folder), chosen.Path());
    } else {
      EXPECT_FALSE(folder.has_value());
    }
  }
}

}  // namespace
}  // namespace mendwell::test
