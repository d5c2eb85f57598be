#include "MainWindow.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QTimer>
#include <algorithm>

#include "AppIcon.h"
#include "FrameExtents.h"
#include "MapBackground.h"

namespace mendwell::gui {
namespace {

// Template 102: size of the client area in dialog units.
constexpr int kTemplateWidth = 437;
constexpr int kTemplateHeight = 314;
// Where the status line's columns start, in dialog units from its left: each wide enough
// for its field at its longest ("下载：99999.9KB/S", "99999/99999MB [100%]", ...).
constexpr int kStatusColumns[] = {0, 80, 160, 245};
// The state caption's template text.
constexpr const char* kTemplateCaption = "下载进度";

// A static text as the window shows it: one line, line breaks left out.
QString StaticDisplay(const std::string& text) {
  QString shown = QString::fromStdString(text);
  shown.remove(QLatin1Char('\r'));
  while (shown.endsWith(QLatin1Char('\n'))) shown.chop(1);
  return shown;
}

QPushButton* MakeButton(const char* name, int id, QWidget* parent) {
  auto* button = new QPushButton(parent);
  button->setObjectName(QLatin1String(name));
  button->setProperty("controlId", id);
  button->setAutoDefault(false);
  return button;
}

QLabel* MakeStatic(const char* name, int id, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(QLatin1String(name));
  label->setProperty("controlId", id);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setWordWrap(false);
  return label;
}

}  // namespace

MainWindow::MainWindow(CMendwellDlg& dialog, QWidget* parent)
    : QDialog(parent), dialog(dialog), units(DialogFont()) {
  setObjectName(QStringLiteral("mainWindow"));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFont(DialogFont());
  setWindowIcon(AppIcon());
  setSizeGripEnabled(false);
  CreateControls();
  BindModels();
}

MainWindow::~MainWindow() = default;

void MainWindow::CreateControls() {
  // Template order, which is also the keyboard order.
  pauseButton = MakeButton("pauseButton", 1005, this);
  pauseButton->setGeometry(units.Rect(99, 59, 50, 16));
  pauseButton->setDefault(true);  // Enter presses it while it is enabled
  connect(pauseButton, &QPushButton::clicked, this, [this] { dialog.OnPauseResume(); });

  cancelButton = MakeButton("cancelButton", 2, this);
  cancelButton->setGeometry(units.Rect(181, 59, 50, 16));
  connect(cancelButton, &QPushButton::clicked, this, [this] { RunCancel(); });

  stateCaption = MakeStatic("stateCaption", 1003, this);
  stateCaption->setGeometry(units.Rect(18, 21, 67, 11));

  progressBar = new QProgressBar(this);
  progressBar->setObjectName(QStringLiteral("progressBar"));
  progressBar->setProperty("controlId", 1002);
  progressBar->setGeometry(units.Rect(18, 36, 403, 14));
  progressBar->setTextVisible(false);

  statusText = new StatusLineView(this);
  statusText->setObjectName(QStringLiteral("statusText"));
  statusText->setProperty("controlId", 1006);
  statusText->setGeometry(units.Rect(93, 21, 325, 8));
  QList<int> columnStarts;
  for (int column : kStatusColumns) columnStarts.append(units.X(column));
  statusText->SetColumnStarts(columnStarts);

  detailsButton = MakeButton("detailsButton", 1007, this);
  detailsButton->setGeometry(units.Rect(266, 60, 50, 15));
  connect(detailsButton, &QPushButton::clicked, this, [this] { dialog.OnDetails(); });

  infoGroup = new QGroupBox(QStringLiteral("信息区域"), this);
  infoGroup->setObjectName(QStringLiteral("infoGroup"));
  infoGroup->setGeometry(units.Rect(7, 3, 423, 76));
  infoGroup->lower();  // a frame behind the controls it surrounds

  tabs = new TabControlView(this);
  tabs->setObjectName(QStringLiteral("infoTabs"));
  tabs->setProperty("controlId", 1008);
  tabs->setGeometry(units.Rect(7, 94, 423, 211));
  connect(tabs, &TabControlView::selectionChanged, this, [this](int index) {
    dialog.controls.infoTabs.SetCurSel(index);  // the tab control's own selection, as on Windows
    dialog.OnTabSelChange(index);
  });

  const auto& tabOrder = dialog.controls.pages;
  for (int i = 0; i < 4; ++i) {
    pageViews[i] = new InfoPageView(*tabOrder[i], units, tabs);
    pageViews[i]->hide();
  }
  connect(pageViews[2], &InfoPageView::columnClicked, this,
          [this](int column) { dialog.OnColumnClickFileList(column); });
  PlacePages();
}

void MainWindow::BindModels() {
  binding.Bind(dialog.controls.window, [this] {
    const std::string title = dialog.controls.window.Title();
    setWindowTitle(QString::fromStdString(title.empty() ? kWindowTitle : title));
    ApplyWindowSize();
  });
  binding.Bind(dialog.controls.stateCaption, [this] { RenderCaption(); });
  binding.Bind(dialog.controls.statusText, [this] {
    if (dialog.controls.statusText.Version() > 0) {
      statusText->setText(StaticDisplay(dialog.controls.statusText.Text()));
    }
  });
  binding.Bind(dialog.controls.progressBar, [this] { RenderProgressBar(); });
  binding.Bind(dialog.progress, [this] {
    RenderCaption();
    RenderProgressBar();
  });
  const std::array<std::pair<ui::PushButton*, QPushButton*>, 3> buttons{
      {{&dialog.controls.pauseButton, pauseButton},
       {&dialog.controls.cancelButton, cancelButton},
       {&dialog.controls.detailsButton, detailsButton}}};
  for (auto [model, button] : buttons) {
    binding.Bind(*model, [model = model, button = button] {
      button->setText(QString::fromStdString(model->Text()));
      button->setEnabled(model->IsEnabled());
    });
  }
  binding.Bind(dialog.controls.infoTabs, [this] {
    tabs->SetTabs(dialog.controls.infoTabs.Items(), dialog.controls.infoTabs.CurSel());
  });
  const auto& tabOrder = dialog.controls.pages;
  for (int i = 0; i < 4; ++i) {
    ui::CInfoPage* page = tabOrder[i];
    InfoPageView* view = pageViews[i];
    binding.Bind(page->shown, [page, view] { view->setVisible(page->shown.IsVisible()); });
    binding.Bind(page->listCtrl, [view] { view->RefreshList(); });
  }
}

void MainWindow::RenderCaption() {
  if (dialog.progress.CurrentPhase() == ui::Phase::StartUp) {
    stateCaption->setText(QString::fromUtf8(kFetchingMetainfoCaption));
  } else if (dialog.controls.stateCaption.Version() > 0) {
    stateCaption->setText(StaticDisplay(dialog.controls.stateCaption.Text()));
  } else {
    // A static text keeps its template text until its model is first written.
    stateCaption->setText(QString::fromUtf8(kTemplateCaption));
  }
}

void MainWindow::RenderProgressBar() {
  if (dialog.progress.CurrentPhase() == ui::Phase::StartUp) {
    progressBar->setRange(0, 0);  // busy: how long the fetch takes is unknown
    return;
  }
  const int low = dialog.controls.progressBar.Low();
  const int high = dialog.controls.progressBar.High();
  progressBar->setRange(low, high > low ? high : low + 1);  // an empty range would animate
  progressBar->setValue(std::clamp(dialog.controls.progressBar.Pos(), low, std::max(low, high)));
}

QSize MainWindow::ModelSize() const {
  const int width = dialog.controls.window.Width();
  const int height = dialog.controls.window.Height();
  // Before the first resize the window has its template's size.
  if (width <= 0 || height <= 0) return QSize(units.X(kTemplateWidth), units.Y(kTemplateHeight));
  return QSize(width, height);
}

void MainWindow::ApplyWindowSize() {
  // The model gives the outer size; the frame (when a window manager draws one) is
  // taken off to get the client size Qt works with. Until the platform knows the frame
  // of the shown window, the one the window manager announced stands in.
  QSize frame = frameGeometry().size() - geometry().size();
  frame = frame.expandedTo(QSize(0, 0));
  if (frame.isNull()) {
    frame = QSize(predictedFrame.left() + predictedFrame.right(),
                  predictedFrame.top() + predictedFrame.bottom());
  }
  setFixedSize(ModelSize() - frame);
  // The pages are there only while the details are shown: collapsed, they are hidden
  // (no focus, no clipped sliver).
  tabs->setVisible(!dialog.detailsCollapsed.load());
}

void MainWindow::setVisible(bool visible) {
  if (visible && !framePredicted) {
    framePredicted = true;
    predictedFrame = PredictFrameExtents(this).value_or(QMargins());
    ApplyWindowSize();
    create();  // the native window, not mapped yet
    mapBackgroundSet = SetMapBackground(this);
  }
  QDialog::setVisible(visible);
}

void MainWindow::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  if (mapBackgroundSet) {
    mapBackgroundSet = false;
    ClearMapBackground(this);
  }
}

void MainWindow::PlacePages() {
  for (InfoPageView* view : pageViews) view->setGeometry(tabs->PageRect());
}

void MainWindow::RunCancel() {
  cancelCommand.Run([this] { dialog.OnCancelRepair(); });
}

void MainWindow::reject() { RunCancel(); }

void MainWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  RunCancel();
}

void MainWindow::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange) return;
  const bool nowMinimized = isMinimized();
  if (nowMinimized == minimizedShown) return;
  minimizedShown = nowMinimized;
  dialog.OnMinimize(nowMinimized);
}

void MainWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The frame is known only once a window manager has decorated the window.
  QTimer::singleShot(0, this, [this] { ApplyWindowSize(); });
}

void MainWindow::mousePressEvent(QMouseEvent* event) {
  setFocus();
  QDialog::mousePressEvent(event);
}

}  // namespace mendwell::gui
