// The main window: the controls of dialog template 102 laid out in dialog units,
// rendering the control models of the main dialog and forwarding the user's commands
// to it. It holds no repair logic.
#pragma once

#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <array>

#include "CommandThread.h"
#include "ControlBinding.h"
#include "DialogUnits.h"
#include "InfoPageView.h"
#include "StatusLineView.h"
#include "TabControlView.h"
#include "WindowFit.h"
#include "app/CMendwellDlg.h"

namespace mendwell::gui {

class MainWindow : public QDialog {
  Q_OBJECT

 public:
  // The dialog must outlive the window.
  explicit MainWindow(CMendwellDlg& dialog, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The dialog units of the current layout: the font's own, scaled when the window
  // shrinks to fit its screen.
  const DialogUnits& Units() const { return units; }
  QPushButton* PauseButton() const { return pauseButton; }
  QPushButton* CancelButton() const { return cancelButton; }
  QPushButton* DetailsButton() const { return detailsButton; }
  QLabel* StateCaption() const { return stateCaption; }
  StatusLineView* StatusText() const { return statusText; }
  QProgressBar* ProgressBar() const { return progressBar; }
  TabControlView* Tabs() const { return tabs; }
  // The page widgets in tab order: torrent, download, files, log.
  InfoPageView* Page(int tab) const { return pageViews.at(tab); }

  // The window size the model asks for, as the outer size of the window.
  QSize ModelSize() const;
  // How the window fits its screen now: the model's size, or a shrunk layout.
  const WindowFit& Fit() const { return placedFit; }

  // The cancel command ("取消修复", Esc, the close box) on a thread of its own: the window
  // paints and answers while the command asks, waits for a start-up under way and ends
  // the process. A request while it runs is dropped.
  void RunCancel();
  bool CancelRunning() const { return cancelCommand.Running(); }

  // The first show comes at the outer size of the model: the frame the window manager
  // will draw is asked for before.
  void setVisible(bool visible) override;

  // Esc: the cancel command. The window never closes itself.
  void reject() override;
  void accept() override {}
  void done(int) override {}

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void CreateControls();
  void BindModels();
  // The state caption and the progress bar: their models, except during the start-up
  // (the metainfo is fetched), which shows its own caption and a busy bar.
  void RenderCaption();
  void RenderProgressBar();
  // Sizes the window to the model within its screen's available area, shrinking the
  // layout when it does not fit, and keeps the whole window on the screen.
  void ApplyWindowSize();
  // Places every control at its template position in the units of fit.
  void Layout(const WindowFit& fit);
  QMargins FrameMargins() const;
  QSize FrameSize() const;
  void KeepOnScreen(QSize outer);
  void PlaceCentred();
  void WatchScreen(QScreen* screen);

  CMendwellDlg& dialog;
  const DialogUnits baseUnits;
  DialogUnits units;
  WindowFit placedFit;
  QPushButton* pauseButton = nullptr;
  QPushButton* cancelButton = nullptr;
  QLabel* stateCaption = nullptr;
  QProgressBar* progressBar = nullptr;
  StatusLineView* statusText = nullptr;
  QPushButton* detailsButton = nullptr;
  QGroupBox* infoGroup = nullptr;
  TabControlView* tabs = nullptr;
  std::array<InfoPageView*, 4> pageViews{};
  bool minimizedShown = false;
  bool framePredicted = false;
  QMargins predictedFrame;        // until the platform knows the frame of the shown window
  bool mapBackgroundSet = false;  // the window's picture is its X background until it paints
  QMetaObject::Connection screenWatch;
  ControlBinding binding{this};
  // Last, so that it is gone (a running command waited for) before anything it uses.
  CommandThread cancelCommand;
};

}  // namespace mendwell::gui
