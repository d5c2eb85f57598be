#include "MainWindow.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>

#include "AppIcon.h"
#include "FocusStyle.h"
#include "FrameExtents.h"
#include "MapBackground.h"
#include "ShownText.h"

namespace mendwell::gui {
namespace {

// Template 102: size of the client area and the places of the controls, in dialog units.
constexpr int kTemplateWidth = 437;
constexpr int kTemplateHeight = 314;
constexpr QRect kPauseButtonPlace(99, 59, 50, 16);
constexpr QRect kCancelButtonPlace(181, 59, 50, 16);
constexpr QRect kStateCaptionPlace(18, 21, 67, 11);
constexpr QRect kProgressBarPlace(18, 36, 403, 14);
constexpr QRect kStatusTextPlace(93, 21, 325, 8);
constexpr QRect kDetailsButtonPlace(266, 60, 50, 15);
constexpr QRect kInfoGroupPlace(7, 3, 423, 76);
constexpr QRect kTabsPlace(7, 94, 423, 211);
// The least height of the tab control when the pages give up height to fit the screen.
constexpr int kLeastTabsHeight = 80;
// Where the status line's columns start, in dialog units from its left: each wide enough
// for its field at its longest ("下载：99999.9KB/S", "99999/99999MB [100%]", ...).
constexpr int kStatusColumns[] = {0, 80, 160, 245};

QPushButton* MakeButton(const char* name, int id, QWidget* parent) {
  auto* button = new QPushButton(parent);
  button->setObjectName(QLatin1String(name));
  button->setProperty("controlId", id);
  button->setAutoDefault(false);
  button->setStyle(ButtonStyle());  // the focus looks unlike the default button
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
    : QDialog(parent), dialog(dialog), baseUnits(DialogFont()), units(baseUnits) {
  setObjectName(QStringLiteral("mainWindow"));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFont(DialogFont());
  setWindowIcon(AppIcon());
  setSizeGripEnabled(false);
  CreateControls();
  Layout(placedFit);
  BindModels();
}

MainWindow::~MainWindow() = default;

void MainWindow::CreateControls() {
  // Template order, which is also the keyboard order.
  pauseButton = MakeButton("pauseButton", 1005, this);
  pauseButton->setDefault(true);  // Enter presses it while it is enabled
  connect(pauseButton, &QPushButton::clicked, this, [this] { dialog.OnPauseResume(); });

  cancelButton = MakeButton("cancelButton", 2, this);
  connect(cancelButton, &QPushButton::clicked, this, [this] { RunCancel(); });

  stateCaption = MakeStatic("stateCaption", 1003, this);

  progressBar = new QProgressBar(this);
  progressBar->setObjectName(QStringLiteral("progressBar"));
  progressBar->setProperty("controlId", 1002);
  progressBar->setTextVisible(false);

  statusText = new StatusLineView(this);
  statusText->setObjectName(QStringLiteral("statusText"));
  statusText->setProperty("controlId", 1006);

  detailsButton = MakeButton("detailsButton", 1007, this);
  connect(detailsButton, &QPushButton::clicked, this, [this] { dialog.OnDetails(); });

  infoGroup = new QGroupBox(QString::fromUtf8(ui::kInfoGroupText), this);
  infoGroup->setObjectName(QStringLiteral("infoGroup"));
  infoGroup->lower();  // a frame behind the controls it surrounds

  tabs = new TabControlView(this);
  tabs->setObjectName(QStringLiteral("infoTabs"));
  tabs->setProperty("controlId", 1008);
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
}

void MainWindow::Layout(const WindowFit& fit) {
  placedFit = fit;
  units = baseUnits.Scaled(fit.scale);
  setFont(DialogFont(fit.scale));
  const std::pair<QWidget*, QRect> places[] = {
      {pauseButton, kPauseButtonPlace},   {cancelButton, kCancelButtonPlace},
      {stateCaption, kStateCaptionPlace}, {progressBar, kProgressBarPlace},
      {statusText, kStatusTextPlace},     {detailsButton, kDetailsButtonPlace},
      {infoGroup, kInfoGroupPlace}};
  for (auto [widget, place] : places) widget->setGeometry(units.Rect(place));
  QRect tabsRect = units.Rect(kTabsPlace);
  tabsRect.setHeight(std::max(0, tabsRect.height() - fit.pagesCut));
  tabs->SetScale(fit.scale);
  tabs->setGeometry(tabsRect);
  QList<int> columnStarts;
  for (int column : kStatusColumns) columnStarts.append(units.X(column));
  statusText->SetColumnStarts(columnStarts);
  for (InfoPageView* view : pageViews) {
    view->setGeometry(tabs->PageRect());
    view->Place(units);
  }
}

void MainWindow::BindModels() {
  binding.Bind(dialog.controls.window, [this] {
    const std::string title = dialog.controls.window.Title();
    setWindowTitle(QString::fromStdString(title.empty() ? ui::kWindowTitle : title));
    ApplyWindowSize();
  });
  binding.Bind(dialog.controls.stateCaption, [this] { RenderCaption(); });
  binding.Bind(dialog.controls.statusText, [this] {
    if (dialog.controls.statusText.Version() > 0) {
      statusText->setText(ShownText(dialog.controls.statusText.Text()));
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
    stateCaption->setText(QString::fromUtf8(ui::kFetchingMetainfoCaption));
  } else if (dialog.controls.stateCaption.Version() > 0) {
    stateCaption->setText(ShownText(dialog.controls.stateCaption.Text()));
  } else {
    // A static text keeps its template text until its model is first written.
    stateCaption->setText(QString::fromUtf8(ui::kTemplateCaption));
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

QMargins MainWindow::FrameMargins() const {
  // The frame a window manager draws. Until the platform knows the frame of the shown
  // window, the one the window manager announced stands in.
  const QRect outer = frameGeometry();
  const QRect inner = geometry();
  const QMargins known(inner.left() - outer.left(), inner.top() - outer.top(),
                       outer.right() - inner.right(), outer.bottom() - inner.bottom());
  return known.isNull() ? predictedFrame : known;
}

QSize MainWindow::FrameSize() const {
  const QMargins frame = FrameMargins();
  return QSize(frame.left() + frame.right(), frame.top() + frame.bottom()).expandedTo(QSize(0, 0));
}

void MainWindow::ApplyWindowSize() {
  // The model gives the outer size; the frame is taken off to get the client size Qt
  // works with. The pages are there only while the details are shown: collapsed, they
  // are hidden (no focus, no clipped sliver) and give no height.
  const bool expanded = !dialog.controls.detailsCollapsed.load();
  const QSize frame = FrameSize();
  const QSize available = screen() ? screen()->availableGeometry().size() - frame : QSize();
  const int pagesSlack = expanded ? baseUnits.Y(kTabsPlace.height() - kLeastTabsHeight) : 0;
  const WindowFit fit = FitWindow(ModelSize() - frame, available, pagesSlack);
  if (fit.scale != placedFit.scale || fit.pagesCut != placedFit.pagesCut) Layout(fit);
  placedFit.client = fit.client;
  tabs->setVisible(expanded);
  setFixedSize(fit.client);
  KeepOnScreen(fit.client + frame);
}

void MainWindow::KeepOnScreen(QSize outer) {
  if (!isVisible() || !screen()) return;
  // A window that grows (the details shown) stays on the screen: it moves up or left.
  const QRect area = screen()->availableGeometry();
  const QPoint at = frameGeometry().topLeft();
  const QPoint kept(std::max(area.left(), std::min(at.x(), area.right() + 1 - outer.width())),
                    std::max(area.top(), std::min(at.y(), area.bottom() + 1 - outer.height())));
  if (kept != at) move(kept);
}

void MainWindow::PlaceCentred() {
  if (!screen()) return;
  // Centred with its frame, which a dialog's own placement does not know before the
  // first show. The position set is the client's: the frame goes around it.
  const QRect area = screen()->availableGeometry();
  const QMargins frame = FrameMargins();
  const QSize outer = placedFit.client.grownBy(frame);
  const QPoint client(area.x() + std::max(0, (area.width() - outer.width()) / 2) + frame.left(),
                      area.y() + std::max(0, (area.height() - outer.height()) / 2) + frame.top());
  setGeometry(QRect(client, placedFit.client));
}

void MainWindow::WatchScreen(QScreen* watched) {
  disconnect(screenWatch);
  if (!watched) return;
  screenWatch =
      connect(watched, &QScreen::availableGeometryChanged, this, [this] { ApplyWindowSize(); });
}

void MainWindow::setVisible(bool visible) {
  if (visible && !framePredicted) {
    framePredicted = true;
    predictedFrame = PredictFrameExtents(this).value_or(QMargins());
    ApplyWindowSize();
    if (!testAttribute(Qt::WA_Moved)) PlaceCentred();
    // The window fits the screen it is on; on another screen it fits that one.
    create();
    WatchScreen(screen());
    connect(windowHandle(), &QWindow::screenChanged, this, [this](QScreen* now) {
      WatchScreen(now);
      ApplyWindowSize();
    });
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
