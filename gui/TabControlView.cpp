/*
 * Keeps a child tab bar in step with the texts it is given and paints the pane's frame beneath it.
 * A change of tab goes from the bar out through selectionChanged, while SetTabs blocks the bar's
 * signals. SetTabs, SetScale and a resize give the bar its width and preferred height again,
 * because PageRect and paintEvent both measure from that height.
 */
#include "TabControlView.h"

#include <QSignalBlocker>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>
#include <algorithm>

#include "DialogUnits.h"

namespace mendwell::gui {

TabControlView::TabControlView(QWidget* parent) : QWidget(parent), tabBar(new QTabBar(this)) {
  tabBar->setDrawBase(false);
  tabBar->setExpanding(false);
  tabBar->setUsesScrollButtons(true);
  connect(tabBar, &QTabBar::currentChanged, this, [this](int index) {
    // The bar reports -1 once its last tab is gone, which is no selection to pass on.
    if (index >= 0) emit selectionChanged(index);
  });
}

void TabControlView::SetTabs(const std::vector<std::string>& texts, int selection) {
  // Adding the first tab or removing the current one moves the bar's selection; unblocked, that
  // would look like a user's choice.
  const QSignalBlocker blocker(tabBar);
  for (int i = 0; i < static_cast<int>(texts.size()); ++i) {
    const QString text = QString::fromStdString(texts[i]);
    if (i < tabBar->count()) {
      if (tabBar->tabText(i) != text) tabBar->setTabText(i, text);
    } else {
      tabBar->addTab(text);
    }
  }
  while (tabBar->count() > static_cast<int>(texts.size())) tabBar->removeTab(tabBar->count() - 1);
  // An index outside the tabs, such as -1, leaves the bar's own current tab.
  if (selection >= 0 && selection < tabBar->count()) tabBar->setCurrentIndex(selection);
  tabBar->resize(width(), tabBar->sizeHint().height());
  update();
}

void TabControlView::SetScale(double factor) {
  scale = factor;
  tabBar->resize(width(), tabBar->sizeHint().height());
  update();
}

QRect TabControlView::PageRect() const {
  const int side = ScaledPixels(10, scale);
  // Below the row of tabs, whose height follows the font, not the scale.
  const int top = std::max(ScaledPixels(25, scale), tabBar->height());
  // At scale 1 a tab row 30 pixels high puts the top at 30, not 25.
  return rect().adjusted(side, top, -side, -side);
}

void TabControlView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  tabBar->resize(width(), tabBar->sizeHint().height());
}

void TabControlView::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionTabWidgetFrame frame;
  frame.initFrom(this);
  // The frame starts on the tab row's last pixel line so that the two join: a row of 30 gives 29.
  const int top = tabBar->count() > 0 ? tabBar->height() - 1 : 0;
  frame.rect = rect().adjusted(0, top, 0, 0);
  frame.shape = QTabBar::RoundedNorth;
  frame.tabBarSize = tabBar->size();
  painter.drawPrimitive(QStyle::PE_FrameTabWidget, frame);
}

}  // namespace mendwell::gui
